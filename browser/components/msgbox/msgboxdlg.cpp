/*
 * Stores the settings of a message box and reports changes to them, without ever showing a box.
 * Changes in the owned fonts, captions, layout and string lists arrive through their OnChange
 * events and end in Changed. The image list and the wave list belong to others: the component
 * registers a change link with each and asks for a free notification, so it hears both of changes
 * and of destruction. Whoever swaps or drops a list must undo both registrations first. Streaming
 * adds one extra entry for the glyph list's reference.
 */
#include "msgboxdlg.h"

// ---------------------------------------------------------------------------
// TJovGlyphTextLayout

TClass TJovGlyphTextLayout::StaticClassType() {
  using L = TJovGlyphTextLayout;
  // The table is a function-local static, built on the first call and shared by all later ones.
  // Its entries name the setters, so a value stored through the type information takes the same
  // path as a direct call and raises the same notice.
  static const TClassInfo info = TClassInfo::Of<TJovGlyphTextLayout>(
      "TJovGlyphTextLayout", {Published("Alignment", &L::Alignment, &L::SetAlignment),
                              Published("AlignText2Glyph", &L::AlignText2Glyph, &L::SetAlignText2Glyph),
                              Published("OffsetX", &L::OffsetX, &L::SetOffsetX),
                              Published("OffsetY", &L::OffsetY, &L::SetOffsetY),
                              Published("Spacing", &L::Spacing, &L::SetSpacing)});
  return &info;
}

void TJovGlyphTextLayout::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TJovGlyphTextLayout*>(Source);
  // A null source or one of another type fails the cast and is left to the inherited Assign.
  if (!source) return TJovObject::Assign(Source);
  // Assigning a layout to itself changes nothing and raises no notice.
  if (source == this) return;
  // The fields are written directly, because going through the setters would raise a notice for
  // each value that differs, with the layout half copied.
  alignment_ = source->alignment_;
  alignText2Glyph_ = source->alignText2Glyph_;
  offsetX_ = source->offsetX_;
  offsetY_ = source->offsetY_;
  spacing_ = source->spacing_;
  Changed();
}

// ---------------------------------------------------------------------------
// TJovMessageBoxDlg

TClass TJovMessageBoxDlg::StaticClassType() {
  using D = TJovMessageBoxDlg;
  // Since the indices are published with their setters, a negative index coming in this way is
  // dropped too. OnHelpClick is a plain public field and is therefore published without accessors.
  static const TClassInfo info = TClassInfo::Of<TJovMessageBoxDlg>(
      "TJovMessageBoxDlg",
      {Published("ImageList", &D::ImageList, &D::SetImageList),
       Published("ListIndex", &D::ListIndex, &D::SetListIndex),
       Published("ImageIndex", &D::ImageIndex, &D::SetImageIndex),
       Published("DlgType", &D::DlgType, &D::SetDlgType),
       Published("Buttons", &D::Buttons, &D::SetButtons),
       Published("CaptionTitle", &D::CaptionTitle, &D::SetCaptionTitle),
       Published("CaptionAlignment", &D::CaptionAlignment, &D::SetCaptionAlignment),
       Published("CaptionFill", &D::CaptionFill, &D::SetCaptionFill),
       Published("CaptionFont", &D::CaptionFont, &D::SetCaptionFont),
       Published("MessageFont", &D::MessageFont, &D::SetMessageFont),
       Published("ButtonFont", &D::ButtonFont, &D::SetButtonFont),
       Published("CaptionFont3D", &D::CaptionFont3D, &D::SetCaptionFont3D),
       Published("MessageFont3D", &D::MessageFont3D, &D::SetMessageFont3D),
       Published("MessageAlignment", &D::MessageAlignment, &D::SetMessageAlignment),
       Published("ButtonTitles", &D::ButtonTitles, &D::SetButtonTitles),
       Published("Hints", &D::Hints, &D::SetHints),
       Published("ShowHints", &D::ShowHints, &D::SetShowHints),
       Published("ButtonStyle", &D::ButtonStyle, &D::SetButtonStyle),
       Published("Position", &D::Position, &D::SetPosition),
       Published("RelatePos", &D::RelatePos, &D::SetRelatePos),
       Published("BoxLeft", &D::BoxLeft, &D::SetBoxLeft),
       Published("BoxTop", &D::BoxTop, &D::SetBoxTop),
       Published("BoxWidth", &D::BoxWidth, &D::SetBoxWidth),
       Published("BoxHeight", &D::BoxHeight, &D::SetBoxHeight),
       Published("Colors", &D::Colors, &D::SetColors),
       Published("CustomGlyph", &D::CustomGlyph, &D::SetCustomGlyph),
       Published("CustomGlyphImageList", &D::CustomGlyphImageList, &D::SetCustomGlyphImageList),
       Published("CustomGlyphListIndex", &D::CustomGlyphListIndex, &D::SetCustomGlyphListIndex),
       Published("CustomGlyphImageIndex", &D::CustomGlyphImageIndex, &D::SetCustomGlyphImageIndex),
       Published("PlayWave", &D::PlayWave, &D::SetPlayWave),
       Published("WaveList", &D::WaveList, &D::SetWaveList),
       Published("WaveIndex", &D::WaveIndex, &D::SetWaveIndex),
       PublishedField("OnHelpClick", &D::OnHelpClick)});
  return &info;
}

TJovMessageBoxDlg::TJovMessageBoxDlg(TComponent* AOwner)
    : TJovContainerComponent(AOwner),
      captionFont_(new TFont),
      messageFont_(new TFont),
      buttonFont_(new TFont),
      captionFont3D_(new TJov3DCaption),
      messageFont3D_(new TJov3DCaption),
      messageAlignment_(new TJovGlyphTextLayout),
      buttonTitles_(new TStringList),
      hints_(new TStringList),
      glyphLink_(new TJovChangeLink),
      waveLink_(new TJovChangeLink) {
  // One handler serves all eight sub-objects, which already exist here because the initialiser
  // list made them.
  const TNotifyEvent changed(this, &TJovMessageBoxDlg::PartChanged);
  captionFont_->OnChange = changed;
  messageFont_->OnChange = changed;
  buttonFont_->OnChange = changed;
  captionFont3D_->OnChange = changed;
  messageFont3D_->OnChange = changed;
  messageAlignment_->OnChange = changed;
  buttonTitles_->OnChange = changed;
  hints_->OnChange = changed;
  // The links call the virtual refresh methods rather than PartChanged, so a descendant can react
  // to a list change in its own way. They capture this and must not stay registered once the
  // component is gone.
  glyphLink_->OnChange = [this](TObject*) { RefreshGlyph(); };
  waveLink_->OnChange = [this](TObject*) { RefreshWave(); };
}

TJovMessageBoxDlg::~TJovMessageBoxDlg() {
  // Leave the lists quietly: their free notifications must go too.
  if (glyphList_) {
    glyphList_->UnregisterChanges(glyphLink_);
    glyphList_->RemoveFreeNotification(this);
  }
  if (waveList_) {
    waveList_->UnregisterChanges(waveLink_);
    waveList_->RemoveFreeNotification(this);
  }
  // The links may be deleted only now that no list refers to them; a list still holding one would
  // call into freed memory.
  delete glyphLink_;
  delete waveLink_;
  delete buttonTitles_;
  delete hints_;
  delete captionFont_;
  delete messageFont_;
  delete buttonFont_;
  delete captionFont3D_;
  delete messageFont3D_;
  // With the handler cleared, nothing that happens while the layout is destroyed can reach
  // PartChanged on this half-destroyed component.
  messageAlignment_->OnChange = nullptr;
  delete messageAlignment_;
}

// Null is allowed and detaches the current list. The old list is released completely before the
// new one is linked, as the same link object serves both.
void TJovMessageBoxDlg::SetCustomGlyphImageList(TJovCustomImageList* Value) {
  if (Value == glyphList_) return;
  if (glyphList_) {
    glyphList_->UnregisterChanges(glyphLink_);
    glyphList_->RemoveFreeNotification(this);
  }
  glyphList_ = Value;
  if (glyphList_) {
    glyphList_->RegisterChanges(glyphLink_);
    glyphList_->FreeNotification(this);
  }
  // This also runs after detaching, so listeners learn that the list is gone.
  RefreshGlyph();
}

void TJovMessageBoxDlg::SetWaveList(TJovWaveList* Value) {
  if (Value == waveList_) return;
  if (waveList_) {
    waveList_->UnregisterChanges(waveLink_);
    waveList_->RemoveFreeNotification(this);
  }
  waveList_ = Value;
  if (waveList_) {
    waveList_->RegisterChanges(waveLink_);
    waveList_->FreeNotification(this);
  }
  RefreshWave();
}

void TJovMessageBoxDlg::SetCustomGlyphListIndex(int Value) {
  // There is no upper limit: the index is not compared with the size of the list, so it can be set
  // before a list is assigned.
  if (Value < 0 || Value == glyphListIndex_) return;
  glyphListIndex_ = Value;
  // Without a list the index is stored silently; assigning a list later raises the notice.
  if (glyphList_) RefreshGlyph();
}

void TJovMessageBoxDlg::SetCustomGlyphImageIndex(int Value) {
  if (Value < 0 || Value == glyphImageIndex_) return;
  glyphImageIndex_ = Value;
  if (glyphList_) RefreshGlyph();
}

void TJovMessageBoxDlg::SetWaveIndex(int Value) {
  // With the index at 3, passing -1 or 3 leaves it at 3 and raises nothing.
  if (Value < 0 || Value == waveIndex_) return;
  waveIndex_ = Value;
  if (waveList_) RefreshWave();
}

// The box is never shown here: what would be redrawn or reloaded is only
// reported to the component's listeners.
void TJovMessageBoxDlg::RefreshGlyph() { Changed(); }
void TJovMessageBoxDlg::RefreshWave() { Changed(); }

void TJovMessageBoxDlg::Notification(TComponent* AComponent, TOperation Operation) {
  TJovContainerComponent::Notification(AComponent, Operation);
  // Insertions need no action, since the lists are linked only by their setters.
  if (Operation != opRemove) return;
  // The list is going: drop it without touching it further.
  if (glyphList_ && AComponent == glyphList_) {
    // The link is only unregistered, not deleted, so it can be used for the next list. Unlike the
    // setter, this path raises no refresh.
    glyphList_->UnregisterChanges(glyphLink_);
    glyphList_ = nullptr;
  }
  if (waveList_ && AComponent == waveList_) {
    waveList_->UnregisterChanges(waveLink_);
    waveList_ = nullptr;
  }
}

void TJovMessageBoxDlg::DefineProperties(TFiler* Filer) {
  TJovContainerComponent::DefineProperties(Filer);
  // Reading goes through the setter, so a loaded reference gets its change link and free
  // notification. The last argument decides whether the entry is written at all; it is evaluated
  // at this call, for the list assigned at that moment.
  Filer->DefineProperty(
      "GlyphInternal", [this](TReader* Reader) { SetCustomGlyphImageList(ReadImageListRef(Reader)); },
      [this](TWriter* Writer) { WriteImageListRef(Writer, glyphList_); }, IsGlobalImageList(glyphList_));
}
