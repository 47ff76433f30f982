// Components that change how their owner form looks, through a subclass of
// its window: TJovFormStyler paints the caption bar itself (a gradient, the
// icon put back over it, the caption text in a chosen alignment, font and 3D
// effect); TJovCustomFormFill paints the client background through an event,
// and TJovBack tiles an image of a kit image list over it. CaptionRects and
// CaptionTextRect compute the caption geometry the styler paints into.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "graphics.h"
#include "jovcont.h"
#include "jovtextfx.h"
#include "stdctrls.h"
#include "typinfo.h"
#include "wndproccomponent.h"

// Caption geometry flags: in, out (set by the routines), or both.
inline constexpr uint16_t kCaptionToTextEnd = 0x0001;     // in: leave out the caption buttons
inline constexpr uint16_t kCaptionSkipIcon = 0x0002;      // in: leave out the icon
inline constexpr uint16_t kCaptionSmall = 0x0004;         // out: a tool window's small caption
inline constexpr uint16_t kCaptionIcon = 0x0008;          // out: the caption shows an icon
inline constexpr uint16_t kCaptionIconic = 0x0010;        // out: iconic, showing its icon
inline constexpr uint16_t kCaptionSingleBorder = 0x0020;  // in: the form's border is bsSingle

// The caption bar R and its text part T of a window, in window coordinates.
void CaptionRects(HWND Window, TRect& R, TRect& T, uint16_t& Flags);
// The text part of a caption bar R: T starts as given and is moved in.
void CaptionTextRect(HWND Window, const TRect& R, DWORD Style, DWORD ExStyle, uint16_t& Flags, TRect& T);

ORVO_ENUM(TJovPaintMode, pcNone, pcControl, pcOwnerDraw)
ORVO_ENUM(TJovFormStyleOption, fsAdjustRect, fsUseDefaultFont, fsUseFontColor, fsInactiveGradient,
          fsDrawCaptionEvent, fsUseFormCaption)
using TJovFormStyleOptions = TSet<TJovFormStyleOption>;
// 2 to 236.
using TJovColorCount = uint8_t;
using TJovPaintEvent = TEvent<void(TObject* Sender, TCanvas* aCanvas, TRect Dest)>;

class TJovFormStyler : public TJovWndProcComponent {
  ORVO_CLASS(TJovFormStyler, TJovWndProcComponent)
  // While designing: JovEOneInstError when the owner is no form or holds a
  // styler already.
  explicit TJovFormStyler(TComponent* AOwner);
  ~TJovFormStyler() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  TJovColorCount Colors() const { return colors_; }
  // Outside 2 to 236: ignored.
  void SetColors(TJovColorCount Value);
  TFont* Font() const { return font_; }
  void SetFont(TFont* Value) { font_->Assign(Value); }
  TJov3DCaption* Font3D() const { return font3D_; }
  void SetFont3D(TJov3DCaption* Value) { font3D_->Assign(Value); }
  TJovPaintMode PaintMode() const { return paintMode_; }
  void SetPaintMode(TJovPaintMode Value);
  TJovFormStyleOptions Options() const { return options_; }
  void SetOptions(TJovFormStyleOptions Value);

  TJovPaintEvent OnPaint;
  TJovPaintEvent OnCaptionPaint;

  // The caption as the last WM_NCACTIVATE left it.
  bool Active() const { return active_; }
  // The text the styler draws.
  const std::string& CaptionText() const { return caption_; }

  void Install() override;
  void Uninstall() override;
  void WndProc(TMessage& Message) override;
  // The font and effect changed.
  void Change() override;

  // Full: save the icon area again (a new frame), not just a repaint.
  void Paint(bool Full);
  // The platform redraws its own caption, active.
  void RestoreFrame();

 private:
  TForm* Form() const { return dynamic_cast<TForm*>(Owner()); }
  LRESULT PassOn(TMessage& Message);

  TAlignment alignment_ = taLeftJustify;
  TJovColorCount colors_ = 32;
  TFont* font_;
  TJov3DCaption* font3D_;
  TJovPaintMode paintMode_ = pcControl;
  TJovFormStyleOptions options_{fsAdjustRect, fsUseDefaultFont, fsUseFormCaption};
  std::string caption_;
  bool active_ = false;
  bool painting_ = false;
  TBitmap* icon_;
  TCanvas* canvas_;
};

class TJovCustomFormFill : public TJovWndProcComponent {
  ORVO_CLASS(TJovCustomFormFill, TJovWndProcComponent)
  explicit TJovCustomFormFill(TComponent* AOwner);
  ~TJovCustomFormFill() override;

  bool DefaultFill() const { return defaultFill_; }
  void SetDefaultFill(bool Value) { defaultFill_ = Value; }
  TJovCustomImageList* ImageList() const { return imageList_; }
  void SetImageList(TJovCustomImageList* Value);
  // Negative values are ignored.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int Value) { SetIndex(0, Value); }
  int ListIndex() const { return listIndex_; }
  void SetListIndex(int Value) { SetIndex(1, Value); }
  TJovPaintMode PaintMode() const { return paintMode_; }
  void SetPaintMode(TJovPaintMode Value);

  TJovPaintEvent OnPaint;

  void Install() override;
  void Uninstall() override;
  void WndProc(TMessage& Message) override;
  void Change() override;

  // Invalidates the whole window, erasing the background.
  virtual void Repaint(TObject* Sender = nullptr);
  // True when the background was painted on DC.
  virtual bool PaintBackground(HDC DC);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void DefineProperties(TFiler* Filer) override;
  // The owner form's client rectangle.
  TRect FormClientRect() const;

 private:
  void SetIndex(int Which, int Value);

  bool defaultFill_ = true;
  TJovCustomImageList* imageList_ = nullptr;
  int imageIndex_ = 0;
  int listIndex_ = 0;
  TJovPaintMode paintMode_ = pcControl;
  TJovChangeLink* link_;
};

// Tiles an image of its image list over the form's background.
class TJovBack : public TJovCustomFormFill {
  ORVO_CLASS(TJovBack, TJovCustomFormFill)
  explicit TJovBack(TComponent* AOwner) : TJovCustomFormFill(AOwner) {}
  bool PaintBackground(HDC DC) override;
};
