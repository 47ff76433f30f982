/*
 * Draws text labels that can pass focus to another control by accelerator key or act as links.
 * Property, font and text changes lead to AdjustBounds, which fits the control to its measured
 * text, and then to a repaint; while the component is loading most of this is held back, and
 * Loaded catches up once. The simple label measures and draws with the same 3D text settings, so
 * size and picture agree. A click on a link goes through the replaceable opener that JovShellOpen
 * returns.
 */
#include "jovlabel.h"

#include <shellapi.h>

#include "forms.h"
#include "jovdraw.h"
#include "menus.h"
#include "sysutils.h"

UINT AlignmentDrawFlags(TJovAlignment Alignment) {
  // Three rows (top, middle, bottom) of three columns (left, center, right), indexed by the enum's
  // value: 4 gives DT_VCENTER with DT_CENTER. A value outside 0 to 8 yields 0, which is the same
  // as top left.
  static constexpr UINT kFlags[] = {DT_LEFT | DT_TOP, DT_CENTER,           DT_RIGHT,
                                    DT_VCENTER,       DT_VCENTER | DT_CENTER, DT_VCENTER | DT_RIGHT,
                                    DT_BOTTOM,        DT_BOTTOM | DT_CENTER,  DT_BOTTOM | DT_RIGHT};
  const int i = int(Alignment);
  return i >= 0 && i < 9 ? kFlags[i] : 0;
}

TJovShellOpen& JovShellOpen() {
  // Returned by reference, so a caller can assign another opener that all links then use. A
  // replacement must keep ShellExecute's convention that a result above 32 means success.
  static TJovShellOpen open = [](HWND Window, const std::string& Target) -> INT_PTR {
    return INT_PTR(ShellExecuteA(Window, nullptr, Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  };
  return open;
}

// ---------------------------------------------------------------------------
// TJovBaseLabel

TClass TJovBaseLabel::StaticClassType() {
  using L = TJovBaseLabel;
  static const TClassInfo info = TClassInfo::Of<TJovBaseLabel>(
      "TJovBaseLabel", {Published("Alignment", &L::Alignment, &L::SetAlignment),
                        Published("AutoSize", &L::AutoSize, &L::SetAutoSize),
                        Published("FocusControl", &L::FocusControl, &L::SetFocusControl),
                        Published("MultiLine", &L::MultiLine, &L::SetMultiLine),
                        Published("ShowAccelChar", &L::ShowAccelChar, &L::SetShowAccelChar)});
  return &info;
}

TJovBaseLabel::TJovBaseLabel(TComponent* AOwner) : TJovBaseGraphicControl(AOwner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
}

void TJovBaseLabel::SetShowAccelChar(bool Value) {
  if (showAccelChar_ == Value) return;
  showAccelChar_ = Value;
  Invalidate();
}

void TJovBaseLabel::SetAutoSize(bool Value) {
  if (autoSize_ == Value) return;
  autoSize_ = Value;
  // Turning the option on has to fit the label at once; no other change may follow to trigger it.
  AdjustBounds();
}

void TJovBaseLabel::SetMultiLine(bool Value) {
  if (multiLine_ == Value) return;
  multiLine_ = Value;
  Changed(this);
}

void TJovBaseLabel::SetAlignment(TJovAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  Changed(this);
}

void TJovBaseLabel::SetFocusControl(TWinControl* Value) {
  if (focusControl_ == Value) return;
  // The free notification follows the control, so that Notification can clear the pointer when
  // that control is destroyed.
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = Value;
  if (focusControl_) focusControl_->FreeNotification(this);
}

void TJovBaseLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TJovBaseGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}

void TJovBaseLabel::Changed(TObject* Sender) {
  // Sizes worked out from half-loaded properties would be wrong; Loaded calls AdjustBounds when
  // they are all in.
  if (ComponentState().Contains(csLoading)) return;
  AdjustBounds();
  TJovBaseGraphicControl::Changed(Sender);
}

bool TJovBaseLabel::NothingToPaint() { return Transparent() && Caption().empty(); }

void TJovBaseLabel::Loaded() {
  TJovBaseGraphicControl::Loaded();
  // FontChanged does nothing during loading, so the canvas gets the final font here, before the
  // text is measured.
  Canvas()->SetFont(Font());
  AdjustBounds();
}

void TJovBaseLabel::FontChanged(TObject* Font) {
  if (ComponentState().Contains(csLoading)) return;
  // A font of the label's own, not one copied in from the parent.
  if (Font == this->Font() && !parentFontChanging_) SetParentFont(false);
  if (!ComponentState().Contains(csReading)) Canvas()->SetFont(this->Font());
  Changed(this);
}

void TJovBaseLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_DIALOGCHAR:
      // IsAccel matches the typed character against the one marked in the caption. Any failed test
      // lets the message go on to the inherited handling, so another control may claim it.
      if (showAccelChar_ && focusControl_ && Enabled() && IsAccel(unsigned(Message.WParam), Caption()) &&
          focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        Message.Result = 1;
        return;
      }
      break;
    case CM_PARENTFONTCHANGED: {
      // While the parent's font is being copied in, FontChanged must not read it as the label's
      // own choice and switch ParentFont off. The guard resets the flag even on an exception.
      parentFontChanging_ = true;
      struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
      } reset{parentFontChanging_};
      TJovBaseGraphicControl::Dispatch(Message);
      return;
    }
    case CM_FONTCHANGED:
      TJovBaseGraphicControl::Dispatch(Message);
      FontChanged(Font());
      return;
    case CM_TEXTCHANGED:
      // The bounds are fitted first, so the repaint already uses the new size.
      AdjustBounds();
      RepaintNow();
      return;
    default:
      break;
  }
  TJovBaseGraphicControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// TJovCustomSimpleLabel

TClass TJovCustomSimpleLabel::StaticClassType() {
  using L = TJovCustomSimpleLabel;
  static const TClassInfo info = TClassInfo::Of<TJovCustomSimpleLabel>(
      "TJovCustomSimpleLabel",
      {Published("Font3D", &L::Font3D, &L::SetFont3D),
       Published("Jump", &L::Jump, &L::SetJump),
       Published("ActiveColor", &L::ActiveColor, &L::SetActiveColor, ColorTypeInfo()),
       Published("InActiveColor", &L::InActiveColor, &L::SetInActiveColor, ColorTypeInfo()),
       Published("JumpUnderline", &L::JumpUnderline, &L::SetJumpUnderline),
       Published("JumpMode", &L::JumpMode, &L::SetJumpMode)});
  return &info;
}

ORVO_CLASS_INFO(TJovSimpleLabel)

TJovCustomSimpleLabel::TJovCustomSimpleLabel(TComponent* AOwner) : TJovBaseLabel(AOwner) {
  font3D_ = new TJov3DCaption;
  // Changes inside the 3D settings can alter the text's extent, so they take the same path as a
  // font change.
  font3D_->OnChange = TNotifyEvent(this, &TJovCustomSimpleLabel::Font3DChanged);
}

TJovCustomSimpleLabel::~TJovCustomSimpleLabel() {
  // Deleting the settings must not call back into a label that is being destroyed.
  font3D_->OnChange = nullptr;
  delete font3D_;
}

void TJovCustomSimpleLabel::Font3DChanged(TObject* Sender) { FontChanged(Sender); }

void TJovCustomSimpleLabel::SetJumpMode(TJovJumpModes Value) {
  if (jumpMode_ == Value) return;
  jumpMode_ = Value;
  const bool designing = ComponentState().Contains(csDesigning);
  if (Value == jmNone) {
    // The mode is stored, but the color and style coming from the stream are not overwritten.
    if (ComponentState().Contains(csLoading)) return;
    // At design time the cursor is left alone, both here and when a link mode is set.
    if (!designing) SetCursor(crDefault);
    Font()->SetColor(clBlack);
    if (jumpUnderline_) Font()->SetStyle(Font()->Style() - TFontStyles{fsUnderline});
    return;
  }
  Font()->SetColor(inActiveColor_);
  if (jumpUnderline_) Font()->SetStyle(Font()->Style() + TFontStyles{fsUnderline});
  if (!designing) SetCursor(crJovHand);
}

void TJovCustomSimpleLabel::DefineProperties(TFiler* Filer) {
  TJovBaseLabel::DefineProperties(Filer);
  // Older streams mark a link this way; it is never written.
  Filer->DefineProperty(
      "UseAsJump", [this](TReader* Reader) { legacyJump_ = Reader->ReadBoolean(); }, nullptr, false);
}

void TJovCustomSimpleLabel::Loaded() {
  TJovBaseLabel::Loaded();
  // Goes through the setter so that an old link also gets its color, underline and cursor; it
  // returns early if the mode is jmInternet already.
  if (legacyJump_) SetJumpMode(jmInternet);
}

void TJovCustomSimpleLabel::AdjustBounds() {
  if (!AutoSize() || ComponentState().Contains(csLoading)) return;
  // The current client area goes in as the starting rectangle and comes back as the text's extent.
  // Since it begins at 0, 0, its right and bottom serve directly as width and height.
  TRect r = ClientRect();
  Measure3DText(Caption(), font3D_, r, Font(), MultiLine(), ShowAccelChar(), 0);
  SetBounds(Left(), Top(), r.right, r.bottom);
}

void TJovCustomSimpleLabel::Paint() {
  if (painting_ || ComponentState().Contains(csLoading)) return;
  TCanvas* canvas = Canvas();
  if (NothingToPaint()) {
    if (Designing()) DrawDesignFrame(canvas);
    return;
  }
  // Setting up fonts and drawing may cause another paint request; the flag stops it from nesting
  // and is cleared on every way out.
  painting_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{painting_};
  TRect r = ClientRect();
  if (!Transparent()) FillBackground(canvas);
  UINT flags = AlignmentDrawFlags(Alignment()) | DT_WORDBREAK | DT_EXPANDTABS;
  if (!MultiLine()) flags |= DT_SINGLELINE;
  if (!ShowAccelChar()) flags |= DT_NOPREFIX;
  // DrawText honors DT_VCENTER and DT_BOTTOM only for single-line text. For several lines in the
  // middle or bottom rows, the rectangle itself is therefore moved to where the text belongs.
  if (MultiLine() && Alignment() >= agCenterLeft) {
    const TRect box = r;
    Calc3DTextRect(int(Alignment()), Caption(), font3D_, box, Font(), true, ShowAccelChar(), r);
  }
  canvas->SetFont(Font());
  canvas->Brush()->SetColor(Color());
  canvas->Font()->SetColor(Font()->Color());
  Draw3DText(canvas, Caption(), font3D_, r, flags, Enabled() ? kTextEnabled : 0);
}

void TJovCustomSimpleLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && (jumpMode_ == jmInternet || jumpMode_ == jmApplication || jumpMode_ == jmCustom))
    Font()->SetColor(activeColor_);
  TJovBaseLabel::MouseDown(Button, Shift, X, Y);
}

void TJovCustomSimpleLabel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft && legacyJump_) Font()->SetColor(inActiveColor_);
  TJovBaseLabel::MouseUp(Button, Shift, X, Y);
}

std::string TJovCustomSimpleLabel::Target(bool MailTo) const {
  // Trimming serves only to test for a blank jump_; the text is returned with its spaces. Without
  // one the caption is the target, and an '@' in it makes a mail link if MailTo is set.
  if (!Trim(jump_).empty()) return jump_;
  const std::string caption = Caption();
  if (MailTo && caption.find('@') != std::string::npos) return "mailto:" + caption;
  return caption;
}

void TJovCustomSimpleLabel::Click() {
  // The inherited click comes first, so the mode and target read below include changes made by it.
  TJovBaseLabel::Click();
  HWND window = Application->Handle();
  if (jumpMode_ == jmInternet) {
    // A result of 32 or less means the target did not open. The link is then switched off and the
    // label disabled; writing the field directly skips the setter, so font and cursor stay as they
    // are.
    if (JovShellOpen()(window, Target(true)) <= 32) {
      jumpMode_ = jmNone;
      SetEnabled(false);
    }
  } else if (jumpMode_ == jmApplication) {
    // Here the result is ignored, so the label stays usable after a failure. In jmCustom nothing
    // is opened at all and only the inherited click takes place.
    JovShellOpen()(window, Target(false));
  }
}
