/*
 * Runs and paints a toolbar button that has no window of its own, with a hot look under the mouse,
 * stay-down groups, auto-repeat and drop-down menus. Mouse messages change state_ and a few flags,
 * RefreshButton invalidates, and Paint draws from those fields. One button at a time is hot; a
 * shared timer and a hook sink end that state when the mouse leaves. A click toggles the group,
 * runs the handler or shows the menu, whose messages go to the window of one shared TDropdownList.
 * Handlers may free the button, so methods hold a copy of life_ and test it after calling out.
 */
#include "button97.h"

#include <algorithm>

#include "toolwindow97.h"
#include "typinfo.h"

// The button that owns hot tracking, or null. EndHotTracking clears it, also from the destructor,
// so it does not outlive its button.
TToolbarButton97* HotButton = nullptr;

namespace {

// Shared by every button: created by the first, freed with the last.
TTimer* hotTrackTimer = nullptr;
// Raised at the end of the constructor and lowered in the destructor; at zero the shared timer and
// the checker pattern are freed.
int liveButtonCount = 0;

// The pattern of an exclusive (stay-down) button.
struct TCheckerPattern {
  TBitmap* bitmap = nullptr;
  // The system colours the pattern was drawn with, compared on CM_SYSCOLORCHANGE to see whether it
  // is out of date.
  COLORREF face = 0, highlight = 0;
} checker;

// Created when a button is first given a menu, and kept after the last button is gone.
TDropdownList* menuRouter = nullptr;

// The router goes at program end.
struct TRouterFinalizer {
  ~TRouterFinalizer() {
    delete menuRouter;
    menuRouter = nullptr;
  }
} routerFinalizer;

// Built on first use and kept until the colours change or the last button goes. A pixel is lit
// where x and y are both even or both odd: (0,0) and (1,1) are lit, (1,0) keeps the face colour.
// The 8 by 8 tile repeats without a seam when used as a brush.
TBitmap* CheckerBitmap() {
  if (!checker.bitmap) {
    auto* b = new TBitmap;
    b->SetSize(8, 8);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect{0, 0, 8, 8});
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if ((x % 2) == (y % 2)) c->SetPixels(x, y, clBtnHighlight);
    checker.bitmap = b;
    checker.face = GetSysColor(COLOR_BTNFACE);
    checker.highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  }
  return checker.bitmap;
}

void FreeCheckerBitmap() {
  delete checker.bitmap;
  checker.bitmap = nullptr;
}

TControl* ControlUnderCursor() {
  POINT p{};
  GetCursorPos(&p);
  return FindDragTarget(p, true);
}

// Width of the arrow part at the right of a combo button. Painting, hit testing and
// SetDropdownCombo must agree on it.
constexpr int kComboArrowWidth = 11;

}  // namespace

int LiveButtonCount() { return liveButtonCount; }

TDropdownList* MenuRouter() { return menuRouter; }

// ---------------------------------------------------------------------------
// The hook sink of every button: the hot state ends when the application
// is deactivated or the mouse moves onto something else.

void ButtonHookSink(THookSinkKind Kind, HWND, WPARAM WParam, LPARAM) {
  // With no hot button there is nothing to end, which keeps the hook cheap on each mouse move.
  if (!HotButton) return;
  if (Kind == hkActivateApp) {
    // WParam is 0 when the application is being deactivated.
    if (WParam == 0 && !HotButton->ShowBorderWhenInactive()) HotButton->MouseExited();
  } else if (Kind == hkMouseMove) {
    if (ControlUnderCursor() != HotButton) HotButton->MouseExited();
  }
}

// ---------------------------------------------------------------------------
// TToolbarButton97

TClass TToolbarButton97::StaticClassType() {
  using B = TToolbarButton97;
  static const TClassInfo info = TClassInfo::Of<TToolbarButton97>(
      "TToolbarButton97",
      {Published("Alignment", &B::Alignment, &B::SetAlignment),
       Published("AllowAllUp", &B::AllowAllUp, &B::SetAllowAllUp),
       Published("DisplayMode", &B::DisplayMode, &B::SetDisplayMode), Published("Down", &B::Down, &B::SetDown),
       Published("DropdownArrow", &B::DropdownArrow, &B::SetDropdownArrow),
       Published("DropdownCombo", &B::DropdownCombo, &B::SetDropdownCombo),
       Published("DropdownMenu", &B::DropdownMenu, &B::SetDropdownMenu), Published("Flat", &B::Flat, &B::SetFlat),
       Published("Glyph", &B::Glyph, &B::SetGlyph), Published("GlyphMask", &B::GlyphMask, &B::SetGlyphMask),
       Published("GroupIndex", &B::GroupIndex, &B::SetGroupIndex),
       Published("ImageIndex", &B::ImageIndex, &B::SetImageIndex), Published("Images", &B::Images, &B::SetImages),
       Published("Layout", &B::Layout, &B::SetLayout), Published("Margin", &B::Margin, &B::SetMargin),
       Published("ModalResult", &B::ModalResult, &B::SetModalResult),
       Published("NoBorder", &B::NoBorder, &B::SetNoBorder),
       Published("NumGlyphs", &B::NumGlyphs, &B::SetNumGlyphs),
       Published("OldDisabledStyle", &B::OldDisabledStyle, &B::SetOldDisabledStyle),
       Published("Opaque", &B::Opaque, &B::SetOpaque), Published("Repeating", &B::Repeating, &B::SetRepeating),
       Published("RepeatDelay", &B::RepeatDelay, &B::SetRepeatDelay),
       Published("RepeatInterval", &B::RepeatInterval, &B::SetRepeatInterval),
       Published("ShowBorderWhenInactive", &B::ShowBorderWhenInactive, &B::SetShowBorderWhenInactive),
       Published("Spacing", &B::Spacing, &B::SetSpacing), Published("WordWrap", &B::WordWrap, &B::SetWordWrap),
       PublishedField("OnMouseEnter", &B::OnMouseEnter), PublishedField("OnMouseExit", &B::OnMouseExit)});
  return &info;
}

TToolbarButton97::TToolbarButton97(TComponent* AOwner) : TGraphicControl(AOwner), glyph_(new TButtonGlyph) {
  if (!hotTrackTimer) {
    // One timer serves all buttons, as just one can be hot. It stays off until a button turns hot,
    // then looks at the cursor every 125 ms.
    hotTrackTimer = new TTimer(nullptr);
    hotTrackTimer->SetEnabled(false);
    hotTrackTimer->SetInterval(125);
  }
  // Paired with RemoveHookSink in the destructor.
  InstallHookSink(ButtonHookSink, {hkActivateApp, hkMouseMove}, ComponentState().Contains(csDesigning));
  SetBounds(Left(), Top(), 23, 22);
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  glyph_->OnChange = TNotifyEvent(this, &TToolbarButton97::GlyphChangedNotify);
  SetParentFont(true);
  SetColor(clBtnFace);
  ++liveButtonCount;
}

TToolbarButton97::~TToolbarButton97() {
  *life_ = false;
  // The order matters. life_ is already false, so a method of this button still on the stack
  // returns without touching it. Hot tracking ends before the rest goes, so that neither the timer
  // nor HotButton leads back here.
  Destroying();
  EndHotTracking();
  delete autoRepeatTimer_;
  autoRepeatTimer_ = nullptr;
  // Detached first, so that the dying glyph cannot call back into the button. The pointer is set
  // to null afterwards because Notification tests it.
  glyph_->OnChange = nullptr;
  delete glyph_;
  glyph_ = nullptr;
  RemoveHookSink(ButtonHookSink);
  if (--liveButtonCount == 0) {
    FreeCheckerBitmap();
    delete hotTrackTimer;
    hotTrackTimer = nullptr;
  }
}

// Properties.

void TToolbarButton97::GlyphChangedNotify(TObject*) {
  if (!ComponentState().Contains(csDestroying)) RefreshButton(true);
}

// A flat button that is not opaque lets its parent show through, so it must not claim csOpaque.
// Paint and RefreshButton use the same condition, and the three have to stay in step.
void TToolbarButton97::UpdateOpaqueStyle() {
  TControlStyle style = ControlStyle();
  if (opaque_ || !flat_) style.Include(csOpaque);
  else style.Exclude(csOpaque);
  SetControlStyle(style);
}

void TToolbarButton97::SetAlignment(TAlignment Value) {
  if (alignment_ == Value) return;
  alignment_ = Value;
  RefreshButton(true);
}

void TToolbarButton97::SetAllowAllUp(bool Value) {
  if (allowAllUp_ == Value) return;
  allowAllUp_ = Value;
  // Hands the new setting to the rest of the group.
  ReleaseGroupSiblings();
}

void TToolbarButton97::SetDisplayMode(TButtonDisplayMode Value) {
  if (displayMode_ == Value) return;
  displayMode_ = Value;
  RefreshButton(true);
}

void TToolbarButton97::SetDown(bool Value) {
  // A button outside a group cannot stay down.
  if (groupIndex_ == 0) Value = false;
  if (Value == down_) return;
  // With AllowAllUp off, a button that is down cannot be raised by this call. It comes up when
  // another one of its group goes down, because ReleaseGroupSiblings writes the fields directly.
  if (down_ && !allowAllUp_) return;
  down_ = Value;
  // A disabled button keeps the disabled look but remembers down_; CM_ENABLEDCHANGED brings the
  // exclusive state back from it.
  if (!Enabled()) state_ = bsDisabled;
  else state_ = Value ? bsExclusive : bsUp;
  RefreshButton(true);
  if (Value) ReleaseGroupSiblings();
}

void TToolbarButton97::SetDropdownArrow(bool Value) {
  if (dropdownArrow_ == Value) return;
  dropdownArrow_ = Value;
  RefreshButton(true);
}

void TToolbarButton97::SetDropdownCombo(bool Value) {
  if (dropdownCombo_ == Value) return;
  dropdownCombo_ = Value;
  // During loading the width is left alone, so that a stored width does not grow by the arrow a
  // second time. Otherwise 23 becomes 34 when switched on and 23 again when switched off; below 12
  // the result is 1, so the width stays positive.
  if (!ComponentState().Contains(csLoading)) {
    int w = Width();
    if (Value) w += kComboArrowWidth;
    else w = w < 12 ? 1 : w - kComboArrowWidth;
    SetBounds(Left(), Top(), w, Height());
  }
  RefreshButton(true);
}

void TToolbarButton97::SetDropdownMenu(TPopupMenu* Value) {
  if (dropdownMenu_ == Value) return;
  // Only this button's interest in the old menu ends. The router keeps the menu on its list until
  // the menu is freed.
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  dropdownMenu_ = Value;
  hasDropdown_ = Value != nullptr;
  if (Value) {
    // Tells the button when the menu is freed, so that Notification can clear the pointer.
    Value->FreeNotification(this);
    if (!menuRouter) menuRouter = new TDropdownList(nullptr);
    menuRouter->RegisterMenu(Value);
  }
  if (dropdownArrow_) RefreshButton(true);
}

void TToolbarButton97::SetFlat(bool Value) {
  if (flat_ == Value) return;
  flat_ = Value;
  UpdateOpaqueStyle();
  RefreshButton(true);
}

void TToolbarButton97::SetGlyph(TBitmap* Value) {
  glyph_->SetGlyph(Value);
  RefreshButton(true);
}

void TToolbarButton97::SetGlyphMask(TBitmap* Value) {
  glyph_->SetGlyphMask(Value);
  RefreshButton(true);
}

void TToolbarButton97::SetGroupIndex(int Value) {
  if (groupIndex_ == Value) return;
  groupIndex_ = Value;
  ReleaseGroupSiblings();
}

void TToolbarButton97::SetImageIndex(int Value) {
  if (glyph_->ImageIndex() == Value) return;
  glyph_->SetImageIndex(Value);
  RefreshButton(true);
}

void TToolbarButton97::SetImages(TCustomImageList* Value) {
  if (glyph_->Images() == Value) return;
  // The old list must stop notifying this button before the new one takes its place.
  if (glyph_->Images()) glyph_->Images()->RemoveFreeNotification(this);
  glyph_->SetImages(Value);
  if (Value) Value->FreeNotification(this);
  RefreshButton(true);
}

void TToolbarButton97::SetLayout(TButtonLayout Value) {
  if (layout_ == Value) return;
  layout_ = Value;
  RefreshButton(true);
}

void TToolbarButton97::SetMargin(int Value) {
  // -1 is the lowest value accepted; a smaller one is ignored, not clamped.
  if (Value < -1 || margin_ == Value) return;
  margin_ = Value;
  RefreshButton(true);
}

void TToolbarButton97::SetNoBorder(bool Value) {
  if (noBorder_ == Value) return;
  noBorder_ = Value;
  Invalidate();
}

void TToolbarButton97::SetNumGlyphs(TNumGlyphs97 Value) {
  // Clamped before the comparison, so setting 9 on a button that has 5 glyphs changes nothing and
  // does not repaint.
  Value = std::clamp(Value, 1, 5);
  if (glyph_->NumGlyphs() == Value) return;
  glyph_->SetNumGlyphs(Value);
  RefreshButton(true);
}

void TToolbarButton97::SetOldDisabledStyle(bool Value) {
  if (glyph_->OldDisabledStyle() == Value) return;
  glyph_->SetOldDisabledStyle(Value);
  RefreshButton(true);
}

void TToolbarButton97::SetOpaque(bool Value) {
  if (opaque_ == Value) return;
  opaque_ = Value;
  UpdateOpaqueStyle();
  Invalidate();
}

void TToolbarButton97::SetSpacing(int Value) {
  if (spacing_ == Value) return;
  spacing_ = Value;
  RefreshButton(true);
}

void TToolbarButton97::SetWordWrap(bool Value) {
  if (wordWrap_ == Value) return;
  wordWrap_ = Value;
  RefreshButton(true);
}

HPALETTE TToolbarButton97::GetPalette() { return glyph_->Glyph()->Palette(); }

// Groups.

void TToolbarButton97::ReleaseGroupSiblings() {
  // A group is the buttons of one parent with the same non-zero GroupIndex. Without a parent there
  // are no siblings to look through.
  if (groupIndex_ == 0 || !Parent()) return;
  TWinControl* parent = Parent();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto* other = dynamic_cast<TToolbarButton97*>(parent->Controls(i));
    if (!other || other == this || other->groupIndex_ != groupIndex_) continue;
    // When this button is down, the others come up. The fields are written directly because
    // SetDown would refuse to raise a button while AllowAllUp is off.
    if (down_ && other->down_) {
      other->down_ = false;
      other->state_ = bsUp;
      other->RefreshButton(true);
    }
    // The whole group takes over the setting of the button that changed, also when that button has
    // just joined by a new GroupIndex.
    other->allowAllUp_ = allowAllUp_;
  }
}

// Painting.

void TToolbarButton97::RefreshButton(bool Erase) {
  // A see-through button has to be erased by its parent, or the old picture would shine through.
  // With Erase false it is painted over what is there, which is enough when something is merely
  // added, such as the hot border.
  if (flat_ && !opaque_ && Erase) {
    Invalidate();
    return;
  }
  // The parent does not erase behind an opaque repaint.
  const TControlStyle style = ControlStyle();
  SetControlStyle(style + TControlStyle{csOpaque});
  Invalidate();
  SetControlStyle(style);
}

void TToolbarButton97::Paint() {
  // An opaque or raised button is composed in a bitmap and copied in one go, so no half-drawn
  // state is seen. A see-through one draws straight onto the parent's background.
  const bool offScreen = opaque_ || !flat_;
  TBitmap buffer;
  TCanvas* canvas = Canvas();
  if (offScreen) {
    // At least one pixel each way, even for a button of zero size.
    buffer.SetSize(std::max(Width(), 1), std::max(Height(), 1));
    canvas = buffer.Canvas();
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(TRect{0, 0, Width(), Height()});
  }
  canvas->SetFont(Font());
  const bool designing = ComponentState().Contains(csDesigning);
  TRect r{0, 0, Width(), Height()};
  const bool pushed = state_ == bsDown || state_ == bsExclusive;
  const bool combo = dropdownCombo_ && hasDropdown_;
  // The designer shows a border in every case. At run time NoBorder rules it out; a flat button
  // has one while it is pressed, stays down or is hot and enabled, and a button that is not flat
  // has one all the time.
  const bool border = designing || (!noBorder_ && (!flat_ || pushed || (isHot_ && state_ != bsDisabled)));
  HDC dc = canvas->Handle();
  if (border) {
    const UINT raised = flat_ ? BDR_RAISEDINNER : EDGE_RAISED;
    const UINT sunken = flat_ ? BDR_SUNKENOUTER : EDGE_SUNKEN;
    const UINT flags = flat_ ? BF_RECT : (BF_RECT | BF_MIDDLE | BF_SOFT);
    // DrawEdge draws on the device context behind the canvas's back, so Changing and Changed are
    // called by hand around it.
    canvas->Changing();
    if (combo) {
      // For a combo 34 wide the arrow box runs from 23 to 32 and the main part ends at 23. Each
      // part gets its own edge, and only the pressed one is sunken.
      RECT arrow{Width() - kComboArrowWidth, 0, Width() - 2, Height()};
      DrawEdge(dc, &arrow, (pushed && arrowPressed_) ? sunken : raised, flags);
      r.right -= kComboArrowWidth;
    }
    DrawEdge(dc, &r, (pushed && !(combo && arrowPressed_)) ? sunken : raised, flags);
    canvas->Changed();
  } else if (combo) {
    // The arrow's strip is set aside without a border too, so that the content does not move when
    // the border appears.
    r.right -= kComboArrowWidth;
  }
  // Room for the edge, 1 pixel when flat and 2 otherwise. It is taken even while no edge is drawn,
  // so the content stays put when the button turns hot.
  if (!noBorder_) InflateRect(&r, flat_ ? -1 : -2, flat_ ? -1 : -2);
  TPoint offset{0, 0};
  if (pushed && !(combo && arrowPressed_)) {
    // The pattern marks a button that stays down, not one that is just being pressed. A flat one
    // loses it while hot.
    if (state_ == bsExclusive && (!flat_ || !isHot_)) {
      canvas->Brush()->SetBitmap(CheckerBitmap());
      canvas->FillRect(r);
      // The brush must not keep hold of the shared pattern, which can be freed later.
      canvas->Brush()->SetBitmap(nullptr);
    }
    // Glyph and text move one pixel right and down along with the sunken edge.
    offset = TPoint{1, 1};
  }
  TRect textRect{};
  const bool plainDropdown = hasDropdown_ && !dropdownCombo_ && dropdownArrow_;
  glyph_->PaintContent(canvas, r, offset, displayMode_ != dmTextOnly, displayMode_ != dmGlyphOnly, Caption(),
                       wordWrap_, alignment_, layout_, margin_, spacing_, plainDropdown, state_, textRect);
  if (combo) glyph_->PaintDropArrow(canvas, Width() - 13, Height() / 2 - 1, state_);
  if (offScreen) {
    Canvas()->Changing();
    BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
    Canvas()->Changed();
  }
}

// Hot tracking.

bool TToolbarButton97::UnderCursor() { return ControlUnderCursor() == this; }

void TToolbarButton97::MouseEntered() {
  // Sets the look and calls the handler, but does not claim HotButton; callers that want tracking
  // do that first.
  if (!Enabled() || isHot_) return;
  isHot_ = true;
  // A pressed or stay-down button keeps its state; just isHot_ tells that the mouse is over it.
  if (state_ == bsUp) state_ = bsHot;
  // A new border can be drawn over the old picture. A button that is down must be erased, because
  // Paint leaves the checker pattern out once it is hot, and with five glyphs the erasing repaint
  // is used as well.
  if (flat_ || NumGlyphs() == 5) RefreshButton(down_ || NumGlyphs() == 5);
  if (OnMouseEnter) OnMouseEnter(this);
}

void TToolbarButton97::MouseExited() {
  // While a press is tracked the button stays hot, even with the mouse outside. Callers that end a
  // press must therefore clear trackingPress_ first.
  if (!Enabled() || !isHot_ || trackingPress_) return;
  isHot_ = false;
  EndHotTracking();
  const TButtonState old = state_;
  // Inside Click the pressed state is kept, so that the button looks pressed while its handler
  // runs.
  if (state_ == bsHot || (state_ == bsDown && !insideClick_)) state_ = (down_ && groupIndex_ != 0) ? bsExclusive : bsUp;
  if (flat_ || NumGlyphs() == 5 || (old != bsHot && old != state_)) RefreshButton(true);
  // Called last, since the handler may free the button. Callers test life_ before they go on.
  if (OnMouseExit) OnMouseExit(this);
}

void TToolbarButton97::EndHotTracking() {
  // The timer belongs to whichever button is hot, so another button must not stop it.
  if (HotButton != this) return;
  if (hotTrackTimer) hotTrackTimer->SetEnabled(false);
  HotButton = nullptr;
}

void TToolbarButton97::HotTimerTick() {
  // Notices a mouse that left without a message reaching this button.
  if (!UnderCursor()) MouseExited();
}

void TToolbarButton97::RecheckHot() {
  if (!Enabled()) return;
  const bool over = UnderCursor();
  // Set to the opposite on purpose: MouseEntered returns early when isHot_ is true and MouseExited
  // when it is false. With the mouse over the button it becomes false here, and MouseEntered then
  // sets it to true and updates the look.
  isHot_ = !over;
  if (over) {
    // Hot tracking resumes, so that leaving the button ends the hot state.
    if (HotButton != this && (showBorderWhenInactive_ || ThreadHasActiveWindow())) {
      if (HotButton) HotButton->MouseExited();
      HotButton = this;
      if (hotTrackTimer) {
        hotTrackTimer->SetOnTimer([this](TObject*) { HotTimerTick(); });
        hotTrackTimer->SetEnabled(true);
      }
    }
    MouseEntered();
  } else {
    MouseExited();
  }
}

void TToolbarButton97::MouseMove(TShiftState Shift, int X, int Y) {
  // A copy of the shared pointer, so that the flag can still be read after a handler has freed the
  // button.
  const std::shared_ptr<bool> life = life_;
  TGraphicControl::MouseMove(Shift, X, Y);
  if (!*life) return;
  // Once this button is hot the cursor lookup is skipped on further moves.
  if (HotButton != this && UnderCursor()) {
    // The previous button gives up its hot state first, because its MouseExited stops the shared
    // timer that is started below.
    if (HotButton) HotButton->MouseExited();
    if (!*life) return;
    // In a thread without an active window buttons do not turn hot, unless ShowBorderWhenInactive
    // asks for it.
    if (showBorderWhenInactive_ || ThreadHasActiveWindow()) {
      HotButton = this;
      if (hotTrackTimer) {
        hotTrackTimer->SetOnTimer([this](TObject*) { HotTimerTick(); });
        hotTrackTimer->SetEnabled(true);
      }
      MouseEntered();
      if (!*life) return;
    }
  }
  if (trackingPress_) {
    const bool inside = IsInsideButton(X, Y);
    // RepeatTick stops the timer when the mouse slides off; coming back starts it again.
    if (inside && autoRepeatTimer_) autoRepeatTimer_->SetEnabled(true);
    // Sliding off raises the button and sliding back presses it, while one that is down stays
    // exclusive throughout.
    const TButtonState next = down_ ? bsExclusive : inside ? bsDown : bsUp;
    if (next != state_) {
      state_ = next;
      RefreshButton(true);
    }
  }
}

// Presses.

bool TToolbarButton97::IsInsideButton(int X, int Y) {
  // The arrow strip of a combo does not count: with a client width of 34, X from 0 to 22 is
  // inside.
  int right = ClientWidth();
  if (dropdownCombo_ && hasDropdown_) right -= kComboArrowWidth;
  return X >= 0 && X < right && Y >= 0 && Y < ClientHeight();
}

void TToolbarButton97::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Enabled()) {
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  const std::shared_ptr<bool> life = life_;
  // Other mouse buttons make the button hot but do not press it.
  if (Button != mbLeft) {
    MouseEntered();
    if (*life) TGraphicControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  // A press can arrive without a move before it, so the enter event is made up for here.
  if (!isHot_) {
    isHot_ = true;
    if (OnMouseEnter) OnMouseEnter(this);
    if (!*life) return;
  }
  // Without the combo style the whole button opens the menu. On a combo 34 wide it takes X of 23
  // or more.
  arrowPressed_ = hasDropdown_ && (!dropdownCombo_ || X >= Width() - kComboArrowWidth);
  // Cleared at the end of the press, unless a handler freed the button.
  struct Clear {
    const std::shared_ptr<bool>& life;
    bool& flag;
    ~Clear() {
      if (*life) flag = false;
    }
  } clear{life, arrowPressed_};
  if (!down_) {
    state_ = bsDown;
    RefreshButton(true);
  } else if (allowAllUp_) {
    RefreshButton(true);
  }
  // A press that opens a menu is not tracked, so the later MouseUp neither clicks nor changes the
  // state. The flag is set before the inherited call, whose handler may already end the press.
  if (!arrowPressed_) trackingPress_ = true;
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!*life) return;
  if (arrowPressed_) {
    // The menu drops down on the press.
    Click();
  } else if (repeating_) {
    // The inherited Click runs the handler without toggling the group or opening a menu. A
    // repeating button thus fires at once on the press, again after RepeatDelay, and then at each
    // RepeatInterval.
    TGraphicControl::Click();
    if (!*life) return;
    if (!autoRepeatTimer_) {
      autoRepeatTimer_ = new TTimer(this);
      autoRepeatTimer_->SetEnabled(false);
    }
    // Kept at 1 or more, as a negative delay would turn into a huge unsigned number.
    autoRepeatTimer_->SetInterval(unsigned(std::max(repeatDelay_, 1)));
    autoRepeatTimer_->SetOnTimer(TNotifyEvent(this, &TToolbarButton97::RepeatTick));
    autoRepeatTimer_->SetEnabled(true);
  }
}

void TToolbarButton97::RepeatTick(TObject*) {
  // The first tick came after the delay; from here on the shorter or longer repeat interval
  // applies.
  autoRepeatTimer_->SetInterval(unsigned(std::max(repeatInterval_, 1)));
  POINT p{};
  GetCursorPos(&p);
  const TPoint local = ScreenToClient(p);
  // The timer can tick after the mouse has moved off or lost its capture, so the press is checked
  // again each time. Nothing of the button is used after the click, which may free it.
  if (repeating_ && trackingPress_ && MouseCapture() && IsInsideButton(local.x, local.y)) {
    TGraphicControl::Click();
  } else {
    autoRepeatTimer_->SetEnabled(false);
  }
}

void TToolbarButton97::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Auto-repeat ends with the release of any mouse button, before a handler runs.
  FreeAndNil(autoRepeatTimer_);
  const std::shared_ptr<bool> life = life_;
  if (Button == mbRight && Enabled()) {
    // Cleared first, or MouseExited would return at once.
    trackingPress_ = false;
    MouseExited();
    if (!*life) return;
  }
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  // Arrow presses and presses already cancelled were not tracked and end here.
  if (!*life || Button != mbLeft || !trackingPress_) return;
  trackingPress_ = false;
  // A release inside makes the click, except for a repeating button, which has clicked since the
  // press. Otherwise the button goes back to up or exclusive and its hot state is worked out anew.
  if (IsInsideButton(X, Y) && !repeating_) {
    Click();
  } else {
    if (state_ == bsDown) state_ = (down_ && groupIndex_ != 0) ? bsExclusive : bsUp;
    RefreshButton(true);
    RecheckHot();
  }
}

void TToolbarButton97::DblClick() {
  // OnDblClick only for a button that is down (see WM_LBUTTONDBLCLK).
  if (inDblClickMessage_) return;
  TGraphicControl::DblClick();
}

void TToolbarButton97::Click() {
  // Every handler below may free the button: each step checks.
  const std::shared_ptr<bool> life = life_;
  // Tells MouseExited below to leave bsDown alone. It is reset on each way out, unless the button
  // is gone by then.
  insideClick_ = true;
  struct Leave {
    const std::shared_ptr<bool>& life;
    bool& flag;
    ~Leave() {
      if (*life) flag = false;
    }
  } leave{life, insideClick_};
  // For a button that is down in a group without AllowAllUp, SetDown refuses and it stays down.
  if (groupIndex_ != 0) SetDown(!down_);
  // The case of a click from an accelerator key or from code; after a mouse press the state is
  // already bsDown.
  if (state_ == bsUp || state_ == bsHot) {
    // Pressed while its click runs.
    state_ = bsDown;
    RefreshButton(true);
  }
  // The hot state ends before the handler runs, and RecheckHot works it out again afterwards.
  MouseExited();
  if (!*life) return;

  if (!hasDropdown_ || (dropdownCombo_ && !arrowPressed_)) {
    // Set before the handler, which can therefore still change the form's result.
    if (TForm* form = GetParentForm(this)) form->SetModalResult(modalResult_);
    TGraphicControl::Click();
  } else {
    // A plain menu button runs its handler first, so the handler can fill or replace the menu. The
    // arrow of a combo opens the menu alone.
    if (!dropdownCombo_) TGraphicControl::Click();
    if (!*life) return;
    DropDownMenu();
  }
  if (!*life) return;
  // An exclusive state set by SetDown above is left in place.
  if (state_ == bsDown) state_ = bsUp;
  if (!ComponentState().Contains(csDestroying)) {
    RefreshButton(true);
    RecheckHot();
  }
}

// Shows the drop-down menu below the button (beside it in a vertical dock)
// and waits until it closes.
void TToolbarButton97::DropDownMenu() {
  // The click's handler may have freed the menu.
  TPopupMenu* menu = dropdownMenu_;
  if (!menu) return;
  const std::shared_ptr<bool> life = life_;
  // The menu needs the mouse, so the button lets go of its capture.
  SetMouseCapture(false);
  ReleaseCapture();
  const TPopupAlignment alignment = menu->Alignment();
  menu->SetAlignment(paLeft);
  TPoint at{0, Height()};
  // In a left dock the menu opens from the button's right edge; in the other vertical dock it is
  // right-aligned to the left edge, so it unfolds away from the side of the window.
  if (auto* bar = dynamic_cast<TCustomToolWindow97*>(Parent());
      bar && bar->IsDocked() && DockOrientation(bar->DockedTo()) == 2) {
    if (bar->DockedTo()->Position() == dpLeft) {
      at = TPoint{Width(), 0};
    } else {
      at = TPoint{0, 0};
      menu->SetAlignment(paRight);
    }
  }
  at = ClientToScreen(at);
  menu->SetPopupComponent(this);
  // The menu, too, may be freed while it is shown (then the button has
  // forgotten it).
  struct Restore {
    TToolbarButton97* button;
    TPopupMenu* menu;
    const std::shared_ptr<bool>& life;
    TPopupAlignment value;
    ~Restore() {
      if (*life && button->dropdownMenu_ == menu) menu->SetAlignment(value);
    }
  } restore{this, menu, life, alignment};
  // Just the plain TPopupMenu class is shown through the router's window. A derived class may have
  // a Popup of its own, so that one is called.
  if (menu->ClassType() == TPopupMenu::StaticClassType() && menuRouter && menuRouter->Window()) {
    // Showing the menu directly bypasses Popup, so its event is raised here. The handler may free
    // the button or the menu, hence the test that follows.
    if (menu->OnPopup) menu->OnPopup(menu);
    if (!*life || dropdownMenu_ != menu) return;
    // Read after OnPopup, so an alignment chosen by the handler counts.
    UINT flags = menu->Alignment() == paRight    ? TPM_RIGHTALIGN
                 : menu->Alignment() == paCenter ? TPM_CENTERALIGN
                                                 : TPM_LEFTALIGN;
    if (!NewStyleWindows()) flags |= TPM_RIGHTBUTTON;
    // Returns when the menu closes. The chosen item comes to the router's window as a WM_COMMAND
    // message.
    TrackPopupMenu(menu->Handle(), flags, at.x, at.y, 0, menuRouter->Window(), nullptr);
  } else {
    menu->Popup(at.x, at.y);
  }
  if (*life) RemoveQueuedPresses();
}

// The press that closed the menu must not open it again: the presses queued
// on this button, in front of any other press of its window, are dropped.
// Presses elsewhere stay queued as they are, with their time and place.
void TToolbarButton97::RemoveQueuedPresses() {
  if (!Parent() || !Parent()->HandleAllocated()) return;
  HWND window = Parent()->Handle();
  // The button has no window, so its bounds and the message's position are both in the parent's
  // client coordinates.
  const TRect r = BoundsRect();
  MSG msg;
  // Looks without removing, so that a press outside the button stays at its place in the queue and
  // ends the loop.
  while (PeekMessageA(&msg, window, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_NOREMOVE | PM_NOYIELD)) {
    const TPoint p = MessagePoint(msg.lParam);
    if (!PtInRect(&r, p)) break;
    PeekMessageA(&msg, window, msg.message, msg.message, PM_REMOVE | PM_NOYIELD);
  }
}

// Messages.

void TToolbarButton97::Loaded() {
  TGraphicControl::Loaded();
  // Prepares the image for the starting state once the properties have been loaded.
  glyph_->MakeStateImage(Enabled() ? bsUp : bsDisabled);
}

void TToolbarButton97::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Goes through the setter, so that hasDropdown_ changes together with the pointer.
  if (AComponent == dropdownMenu_) SetDropdownMenu(nullptr);
  // glyph_ is null once the destructor has freed it.
  if (glyph_ && AComponent == glyph_->Images()) SetImages(nullptr);
}

void TToolbarButton97::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDBLCLK: {
      const std::shared_ptr<bool> life = life_;
      // While set, DblClick does nothing, so the second press of a double-click acts as an
      // ordinary press. The double-click event follows afterwards if the button is then down.
      inDblClickMessage_ = true;
      try {
        TGraphicControl::Dispatch(Message);
      } catch (...) {
        // Cleared on an exception as well, or later double-clicks would stay suppressed.
        if (*life) inDblClickMessage_ = false;
        throw;
      }
      if (!*life) return;
      inDblClickMessage_ = false;
      if (down_) TGraphicControl::DblClick();
      return;
    }
    case WM_CANCELMODE: {
      const std::shared_ptr<bool> life = life_;
      // The press is abandoned without a click. trackingPress_ has to be false before MouseExited,
      // which ignores a tracked press.
      FreeAndNil(autoRepeatTimer_);
      if (trackingPress_) {
        trackingPress_ = false;
        MouseExited();
        if (!*life) return;
      }
      TGraphicControl::Dispatch(Message);
      return;
    }
    case CM_ENABLEDCHANGED:
      if (!Enabled()) {
        const std::shared_ptr<bool> life = life_;
        state_ = bsDisabled;
        // The fields are reset directly because MouseExited does nothing on a disabled button, so
        // OnMouseExit is not raised.
        isHot_ = false;
        trackingPress_ = false;
        EndHotTracking();
        // Lets the inherited code give up a press under way and frees the repeat timer.
        Perform(WM_CANCELMODE);
        if (!*life) return;
      } else if (state_ == bsDisabled) {
        // down_ was kept while the button was disabled, so a stay-down button comes back
        // exclusive.
        state_ = (down_ && groupIndex_ != 0) ? bsExclusive : bsUp;
      }
      RefreshButton(true);
      return;
    case CM_DIALOGCHAR:
      // With the glyph alone on show the caption is not visible, so its accelerator does not work
      // either.
      if (IsAccel(unsigned(Message.WParam), Caption()) && Enabled() && Visible() && displayMode_ != dmGlyphOnly) {
        Click();
        Message.Result = 1;
        return;
      }
      TGraphicControl::Dispatch(Message);
      return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
      RefreshButton(true);
      return;
    case CM_SYSCOLORCHANGE:
      TGraphicControl::Dispatch(Message);
      // The pattern is shared: the first button to get the message frees it if a colour has
      // changed, and the next paint that needs it builds a new one.
      if (checker.bitmap &&
          (GetSysColor(COLOR_BTNFACE) != checker.face || GetSysColor(COLOR_BTNHIGHLIGHT) != checker.highlight))
        FreeCheckerBitmap();
      // Glyph images are rebuilt for the new colours in every case, starting with the current
      // state.
      glyph_->DropImages();
      glyph_->MakeStateImage(state_);
      return;
    default:
      TGraphicControl::Dispatch(Message);
  }
}

// ---------------------------------------------------------------------------
// TDropdownList

ORVO_CLASS_INFO(TDropdownList)

TDropdownList::TDropdownList(TComponent* AOwner) : TComponent(AOwner) {}

TDropdownList::~TDropdownList() {
  Destroying();
  // A menu that lives longer than the list must not notify it afterwards.
  for (TPopupMenu* menu : menus_) menu->RemoveFreeNotification(this);
  menus_.clear();
  if (window_) DeallocateHWnd(window_);
  window_ = nullptr;
}

void TDropdownList::RegisterMenu(TPopupMenu* Menu) {
  // Several buttons may share a menu; it is listed once. Null is ignored.
  if (!Menu || std::find(menus_.begin(), menus_.end(), Menu) != menus_.end()) return;
  // The window exists while menus are listed. The first one creates it, and Notification frees it
  // with the last.
  if (menus_.empty() && !window_) window_ = AllocateHWnd([this](TMessage& M) { MenuRouterWndProc(M); });
  Menu->FreeNotification(this);
  menus_.push_back(Menu);
}

void TDropdownList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  auto it = std::find(menus_.begin(), menus_.end(), AComponent);
  if (it == menus_.end()) return;
  menus_.erase(it);
  if (menus_.empty() && window_) {
    DeallocateHWnd(window_);
    window_ = nullptr;
  }
}

void TDropdownList::MenuRouterWndProc(TMessage& Message) {
  // A copy: a menu's handler may free menus.
  const std::vector<TPopupMenu*> menus = menus_;
  // Tested before each use of a menu from the copy, since an earlier handler may have freed it.
  auto listed = [&](TPopupMenu* Menu) { return std::find(menus_.begin(), menus_.end(), Menu) != menus_.end(); };
  switch (Message.Msg) {
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(Message.LParam);
      for (TPopupMenu* menu : menus) {
        if (!listed(menu) || reinterpret_cast<HANDLE>(menu->Handle()) != info->hItemHandle) continue;
        // The item is looked up by command first; one that opens a submenu is then found by its
        // handle. Without a match the help context is 0.
        TMenuItem* item = menu->FindItem(UINT_PTR(info->iCtrlId), fkCommand);
        if (!item) item = menu->FindItem(reinterpret_cast<UINT_PTR>(info->hItemHandle), fkHandle);
        const int context = item ? item->HelpContext() : 0;
        TForm* form = TScreenRef::Get()->ActiveForm();
        if (!form) return;
        if (form->BorderIcons().Contains(biHelp)) Application->HelpCommand(HELP_CONTEXTPOPUP, context);
        else Application->HelpContext(context);
        return;
      }
      break;
    }
    case WM_COMMAND:
      // The first listed menu that knows the command handles it, and default processing is
      // skipped.
      for (TPopupMenu* menu : menus)
        if (listed(menu) && menu->DispatchCommand(LOWORD(Message.WParam))) return;
      break;
    case WM_INITMENUPOPUP:
      for (TPopupMenu* menu : menus)
        if (listed(menu) && menu->DispatchPopup(reinterpret_cast<HMENU>(Message.WParam))) return;
      break;
    case WM_MENUSELECT: {
      const UINT flags = HIWORD(Message.WParam);
      HMENU handle = reinterpret_cast<HMENU>(Message.LParam);
      for (TPopupMenu* menu : menus) {
        if (!listed(menu)) continue;
        TMenuItem* item = nullptr;
        if (flags & MF_POPUP) {
          // For an entry that opens a submenu the low word is its position, not a command, so the
          // position is first turned into the submenu's handle.
          if (HMENU sub = GetSubMenu(handle, LOWORD(Message.WParam)))
            item = menu->FindItem(reinterpret_cast<UINT_PTR>(sub), fkHandle);
        } else {
          item = menu->FindItem(LOWORD(Message.WParam), fkCommand);
        }
        if (item) {
          Application->SetHint(GetLongHint(item->Hint()));
          return;
        }
      }
      // No menu knows the entry. This is also how the hint disappears when a menu closes: Windows
      // then sends flags of 0xFFFF and a null handle, so GetSubMenu finds nothing.
      Application->SetHint("");
      break;
    }
    default:
      break;
  }
  // Reached by messages that no menu handled.
  Message.Result = DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
}
