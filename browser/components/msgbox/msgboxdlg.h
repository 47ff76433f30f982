// The kit's configurable message box and the layout of a glyph beside a
// text. The browser only reads the box's Buttons, so the component is its
// property layer: defaults, setters, owned sub-objects, links to an image
// list and a wave list, and streaming.
#pragma once
#include <string>

#include "classes.h"
#include "dialogs.h"
#include "graphics.h"
#include "jovcont.h"
#include "jovctrl.h"
#include "jovlabel.h"
#include "jovtextfx.h"
#include "kitapp.h"
#include "stdctrls.h"
#include "typinfo.h"

// Where the text stands beside the glyph.
ORVO_ENUM(TJovTextArrange, taLeft, taRight, taTop, taBottom)

class TJovGlyphTextLayout : public TJovObject {
  ORVO_CLASS(TJovGlyphTextLayout, TJovObject)
  TJovGlyphTextLayout() = default;

  TJovAlignment Alignment() const { return alignment_; }
  void SetAlignment(TJovAlignment Value) { Store(alignment_, Value); }
  TJovTextArrange AlignText2Glyph() const { return alignText2Glyph_; }
  void SetAlignText2Glyph(TJovTextArrange Value) { Store(alignText2Glyph_, Value); }
  int OffsetX() const { return offsetX_; }
  void SetOffsetX(int Value) { Store(offsetX_, Value); }
  int OffsetY() const { return offsetY_; }
  void SetOffsetY(int Value) { Store(offsetY_, Value); }
  // Pixels between glyph and text.
  int Spacing() const { return spacing_; }
  // The offsets and the spacing are not range-checked; negative values are stored as given.
  void SetSpacing(int Value) { Store(spacing_, Value); }

  // From another layout: all five values, then one change notice.
  void Assign(TPersistent* Source) override;

 private:
  // Common path of all the setters. Both arguments deduce T, so the value must have exactly the
  // field's type.
  template <class T>
  void Store(T& Field, T Value) {
    // Storing an equal value stays silent: with a spacing of 2, setting 2 again does nothing,
    // while setting 5 raises one notice.
    if (Field == Value) return;
    // The field is written before the notice, so a handler that reads the layout sees the new
    // value.
    Field = Value;
    Changed();
  }

  // A new layout starts from these values without raising a notice, because initialisers bypass
  // Store.
  TJovAlignment alignment_ = agTopLeft;
  TJovTextArrange alignText2Glyph_ = taRight;
  int offsetX_ = 0;
  int offsetY_ = 0;
  int spacing_ = 2;
};

ORVO_ENUM(TJovBoxPosition, bpCustom, bpTopLeft, bpTopCenter, bpTopRight, bpCenterLeft, bpCenter, bpCenterRight,
          bpBottomLeft, bpBottomCenter, bpBottomRight)
ORVO_ENUM(TJovBoxPosRel, brScreen, brMainForm, brActiveWindow)
ORVO_ENUM(TJovNormalButtonStyle, nbsAutoDetect, nbsWin31, nbsWin40)

class TJovMessageBoxDlg : public TJovContainerComponent {
  ORVO_CLASS(TJovMessageBoxDlg, TJovContainerComponent)
  explicit TJovMessageBoxDlg(TComponent* AOwner);
  // Frees the sub-objects and the two links, but never the image list or the wave list.
  ~TJovMessageBoxDlg() override;

  TMsgDlgType DlgType() const { return dlgType_; }
  // Setters of plain values, here and below, only store: they neither compare nor call Changed, so
  // listeners hear nothing. Notices come from the sub-objects and from the two lists with their
  // indices.
  void SetDlgType(TMsgDlgType Value) { dlgType_ = Value; }
  TMsgDlgButtons Buttons() const { return buttons_; }
  void SetButtons(TMsgDlgButtons Value) { buttons_ = Value; }
  const std::string& CaptionTitle() const { return captionTitle_; }
  void SetCaptionTitle(const std::string& Value) { captionTitle_ = Value; }
  TAlignment CaptionAlignment() const { return captionAlignment_; }
  void SetCaptionAlignment(TAlignment Value) { captionAlignment_ = Value; }
  bool CaptionFill() const { return captionFill_; }
  void SetCaptionFill(bool Value) { captionFill_ = Value; }

  // The owned sub-objects; their setters copy the values in.
  TFont* CaptionFont() const { return captionFont_; }
  // The component keeps its own font object and the caller keeps Value. A pointer obtained from
  // the getter therefore remains valid for the component's lifetime, and the change handler set in
  // the constructor stays attached.
  void SetCaptionFont(TFont* Value) { captionFont_->Assign(Value); }
  TFont* MessageFont() const { return messageFont_; }
  void SetMessageFont(TFont* Value) { messageFont_->Assign(Value); }
  TFont* ButtonFont() const { return buttonFont_; }
  void SetButtonFont(TFont* Value) { buttonFont_->Assign(Value); }
  TJov3DCaption* CaptionFont3D() const { return captionFont3D_; }
  void SetCaptionFont3D(TJov3DCaption* Value) { captionFont3D_->Assign(Value); }
  TJov3DCaption* MessageFont3D() const { return messageFont3D_; }
  void SetMessageFont3D(TJov3DCaption* Value) { messageFont3D_->Assign(Value); }
  TJovGlyphTextLayout* MessageAlignment() const { return messageAlignment_; }
  // Copying from another layout raises one notice through the layout's OnChange; passing the
  // component's own layout raises none.
  void SetMessageAlignment(TJovGlyphTextLayout* Value) { messageAlignment_->Assign(Value); }
  TStrings* ButtonTitles() const { return buttonTitles_; }
  // The strings are copied, so later edits to Value do not reach the component.
  void SetButtonTitles(TStrings* Value) { buttonTitles_->Assign(Value); }
  TStrings* Hints() const { return hints_; }
  void SetHints(TStrings* Value) { hints_->Assign(Value); }

  bool ShowHints() const { return showHints_; }
  void SetShowHints(bool Value) { showHints_ = Value; }
  TJovNormalButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TJovNormalButtonStyle Value) { buttonStyle_ = Value; }
  TJovBoxPosition Position() const { return position_; }
  void SetPosition(TJovBoxPosition Value) { position_ = Value; }
  TJovBoxPosRel RelatePos() const { return relatePos_; }
  void SetRelatePos(TJovBoxPosRel Value) { relatePos_ = Value; }
  int BoxLeft() const { return boxLeft_; }
  void SetBoxLeft(int Value) { boxLeft_ = Value; }
  int BoxTop() const { return boxTop_; }
  void SetBoxTop(int Value) { boxTop_ = Value; }
  int BoxWidth() const { return boxWidth_; }
  void SetBoxWidth(int Value) { boxWidth_ = Value; }
  int BoxHeight() const { return boxHeight_; }
  void SetBoxHeight(int Value) { boxHeight_ = Value; }
  int Colors() const { return colors_; }
  void SetColors(int Value) { colors_ = Value; }

  bool CustomGlyph() const { return customGlyph_; }
  // Only the flag is stored; the glyph list and its indices stay as they are when it is switched
  // off.
  void SetCustomGlyph(bool Value) { customGlyph_ = Value; }
  TJovCustomImageList* CustomGlyphImageList() const { return glyphList_; }
  // The list is referenced, not owned, and null detaches it. A different value ends in
  // RefreshGlyph.
  void SetCustomGlyphImageList(TJovCustomImageList* Value);
  // Negative values and the current one are ignored.
  int CustomGlyphListIndex() const { return glyphListIndex_; }
  // A new index calls RefreshGlyph only while a glyph list is assigned.
  void SetCustomGlyphListIndex(int Value);
  int CustomGlyphImageIndex() const { return glyphImageIndex_; }
  void SetCustomGlyphImageIndex(int Value);

  bool PlayWave() const { return playWave_; }
  void SetPlayWave(bool Value) { playWave_ = Value; }
  TJovWaveList* WaveList() const { return waveList_; }
  // Works as the glyph list's setter does, with its own link and RefreshWave.
  void SetWaveList(TJovWaveList* Value);
  // Negative values and the current one are ignored.
  int WaveIndex() const { return waveIndex_; }
  void SetWaveIndex(int Value);

  TNotifyEvent OnHelpClick;

  // The glyph list or the wave list changed, or the choice in one did.
  virtual void RefreshGlyph();
  // Both base versions just call Changed. An override that does not call the base takes that
  // notice away from the listeners.
  virtual void RefreshWave();

 protected:
  // Clears the pointer to a list that is being destroyed; without this the component would keep a
  // dangling pointer, as it owns neither list.
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The glyph list's reference streams as "GlyphInternal" (the inherited
  // image list already streams as "Internal").
  void DefineProperties(TFiler* Filer) override;

 private:
  // Adapts the OnChange signature to Changed; the sender is ignored, so listeners cannot tell
  // which part changed.
  void PartChanged(TObject*) { Changed(); }

  TMsgDlgType dlgType_ = mtCustom;
  // A new box offers a single OK button.
  TMsgDlgButtons buttons_{mbOK};
  std::string captionTitle_;
  TAlignment captionAlignment_ = taLeftJustify;
  bool captionFill_ = false;
  // The pointers without an initialiser are set in the constructor's initialiser list, are never
  // null afterwards and are never replaced before the destructor.
  TFont* captionFont_;
  TFont* messageFont_;
  TFont* buttonFont_;
  TJov3DCaption* captionFont3D_;
  TJov3DCaption* messageFont3D_;
  TJovGlyphTextLayout* messageAlignment_;
  // Held as TStringList because the constructor needs its OnChange; the getter exposes the more
  // general TStrings.
  TStringList* buttonTitles_;
  TStringList* hints_;
  bool showHints_ = false;
  TJovNormalButtonStyle buttonStyle_ = nbsAutoDetect;
  TJovBoxPosition position_ = bpCenter;
  TJovBoxPosRel relatePos_ = brScreen;
  int boxLeft_ = 0;
  int boxTop_ = 0;
  int boxWidth_ = 0;
  int boxHeight_ = 0;
  int colors_ = 32;
  bool customGlyph_ = false;
  // Null while no list is assigned. When set, glyphLink_ is registered with this list and a free
  // notification is in place; the setter, Notification and the destructor keep these in step.
  TJovCustomImageList* glyphList_ = nullptr;
  // Owned, and reused for each list assigned in turn.
  TJovChangeLink* glyphLink_;
  // Kept when the list is swapped or removed, so the same index then applies to the next list.
  int glyphListIndex_ = 0;
  int glyphImageIndex_ = 0;
  bool playWave_ = false;
  // Follows the same rule as glyphList_, paired with waveLink_.
  TJovWaveList* waveList_ = nullptr;
  TJovChangeLink* waveLink_;
  int waveIndex_ = 0;
};
