/*
 * The button draws its face into an off-screen bitmap, makes a quarter-turned copy of it when
 * vertical, and repaints these only after their valid flags are cleared. Click closes the open
 * popup, runs the button's click handler and opens the button's own popup below or beside it;
 * MouseMove gets there too when the pointer crosses to another button while a menu is open. The
 * buttons work together through the shared Menus() state (last button, open popup, pending switch,
 * last mouse point) and HotButton, so a change to one path has to keep these in step for the
 * others.
 */
#include "menubutton98.h"

#include <algorithm>
#include <vector>

#include "mainmenu98.h"
#include "menuglyphs.h"
#include "menuunit.h"
#include "popupmenu98.h"
#include "toolbar97.h"

namespace AnimatedMenus98 {

TClass TToolbarButton98::StaticClassType() {
  using B = TToolbarButton98;
  static const TClassInfo info = TClassInfo::Of<TToolbarButton98>(
      "TToolbarButton98", {Published("Orientation", &B::Orientation, &B::SetOrientation),
                           Published("AutoSize", &B::AutoSize, &B::SetAutoSize)});
  return &info;
}

TToolbarButton98::TToolbarButton98(TComponent* AOwner)
    : TToolbarButton97(AOwner), normal_(new TBitmap), rotated_(new TBitmap) {}

// LastMenuButton and HotButton are shared and outlive this button, so they are cleared here before
// they could dangle. Setting the item to null also takes back the free notification.
TToolbarButton98::~TToolbarButton98() {
  Destroying();
  SetItem(nullptr);
  TMenusState& state = Menus();
  if (state.LastMenuButton == this) state.LastMenuButton = nullptr;
  if (HotButton == this) EndHotTracking();
  delete rotated_;
  delete normal_;
}

// The free notification moves along with the pointer, so that Notification can null item_ when the
// menu item is destroyed before the button.
void TToolbarButton98::SetItem(::TMenuItem* Value) {
  if (item_ == Value) return;
  if (item_) item_->RemoveFreeNotification(this);
  item_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TToolbarButton98::Notification(TComponent* AComponent, TOperation Operation) {
  TToolbarButton97::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == item_) item_ = nullptr;
}

void TToolbarButton98::SetOrientation(TButtonOrientation Value) {
  if (orientation_ == Value) return;
  orientation_ = Value;
  InvalidateCaches();
  Invalidate();
}

void TToolbarButton98::SetAutoSize(bool Value) {
  autoSize_ = Value;
  // Passing the current bounds again is enough, because SetBounds replaces the size with the
  // measured one.
  if (Value) SetBounds(Left(), Top(), Width(), Height());
}

bool TToolbarButton98::IsVertical() const {
  // A square button counts as horizontal under orAutomatic, since the width must be strictly
  // smaller.
  return orientation_ == orVertical || (orientation_ == orAutomatic && Width() < Height());
}

void TToolbarButton98::InvalidateCaches() { normalValid_ = rotatedValid_ = false; }

// ---------------------------------------------------------------------------
// Size.

void TToolbarButton98::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  auto* bar = dynamic_cast<TCustomToolbar97*>(Parent());
  if (!autoSize_ || !bar || !GlyphObject()) {
    TToolbarButton97::SetBounds(ALeft, ATop, AWidth, AHeight);
    return;
  }
  // The system button keeps this fixed size; for other buttons both values are replaced by the
  // measured ones.
  int w = 20, h = 19;
  if (!system_) {
    // "&&" is one ampersand on the button; a single one marks the key.
    const std::string text = StripHotkey(Caption());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // The old font goes back in first, so that the font's handle is not still selected when the DC
    // is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    const int glyph = Glyph()->Empty() ? 0 : Glyph()->Height();
    // A caption 40 pixels wide in a font 13 high gives 56 by 19 without a glyph, and 72 by 19 with
    // a glyph 16 high.
    w = size.cx + glyph + 16;
    h = metrics.tmHeight + 6;
  }
  TDock97* dock = bar->IsDocked() ? bar->DockedTo() : nullptr;
  if (dock && (dock->Position() == dpLeft || dock->Position() == dpRight)) {
    // On a side dock 56 by 19 becomes 19 by 56, which IsVertical then reads as vertical under
    // orAutomatic.
    std::swap(w, h);
  } else if (dock) {
    // In the other docks the button sticks to the bar's top edge whatever ATop says; on a floating
    // bar ATop is kept.
    ATop = 0;
  }
  // The cached images have the button's size. The comparison must come before the inherited call,
  // which changes Width() and Height().
  if (w != Width() || h != Height()) InvalidateCaches();
  TToolbarButton97::SetBounds(ALeft, ATop, w, h);
}

// ---------------------------------------------------------------------------
// Painting.

void TToolbarButton98::PaintNormalImage() {
  const bool vertical = IsVertical();
  // The face is painted lying flat even for a vertical button: one of 19 by 56 gets an image of 56
  // by 19, which PaintRotatedImage turns afterwards.
  const int w = vertical ? Height() : Width(), h = vertical ? Width() : Height();
  normal_->SetSize(std::max(w, 1), std::max(h, 1));
  TCanvas* c = normal_->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(TRect{0, 0, w, h});
  HBITMAP glyph = Glyph()->Empty() ? nullptr : Glyph()->Handle();
  const int glyphLeft = system_ ? 2 : 6, glyphTop = h / 2 - 7;
  const int glyphWidth = glyph ? Glyph()->Width() : 0;
  // The caption is centred in the space right of the glyph's width, or across the whole button
  // when there is no glyph.
  RECT text{glyphWidth, 0, w, h};
  const std::string caption = DisplayMode() == dmGlyphOnly ? std::string() : Caption();
  c->SetFont(Font());
  // The text is drawn with bare GDI calls that bypass the canvas, so its handle must exist and its
  // font be selected before they run.
  c->RequiredState({csHandleValid, csFontValid});
  c->Changing();
  HDC dc = c->Handle();
  SetBkMode(dc, TRANSPARENT);
  const UINT format = DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOCLIP;
  c->Changed();
  if (Enabled()) {
    if (glyph) DrawGlyphTransparent(c, glyphLeft, glyphTop, glyph);
    c->Changing();
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    DrawTextA(dc, caption.c_str(), int(caption.size()), &text, format);
    c->Changed();
  } else {
    if (glyph) DrawGlyphEmbossed(c, glyphLeft, glyphTop, glyph);
    c->Changing();
    // Disabled text is drawn twice, a light copy one pixel down and right and then the dark one
    // over it, which makes it look engraved.
    RECT shadow = text;
    OffsetRect(&shadow, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawTextA(dc, caption.c_str(), int(caption.size()), &shadow, format);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
    DrawTextA(dc, caption.c_str(), int(caption.size()), &text, format);
    c->Changed();
  }
  normalValid_ = true;
}

// The normal image turned a quarter clockwise: (x, y) goes to (h - y - 1, x).
void TToolbarButton98::PaintRotatedImage() {
  int w = 0, h = 0;
  std::vector<DWORD> from;
  rotated_->SetSize(std::max(normal_->Height(), 1), std::max(normal_->Width(), 1));
  // On failure rotatedValid_ stays false, so the next paint tries again.
  if (!ReadBitmapPixels(normal_->Handle(), w, h, from)) return;
  const COLORREF back = ColorToRGB(Color());
  // A COLORREF holds red in its low byte and the pixels hold it in bits 16 to 23, so the colour is
  // repacked before it is compared with them.
  const DWORD backPixel = (DWORD(GetRValue(back)) << 16) | (DWORD(GetGValue(back)) << 8) | GetBValue(back);
  std::vector<DWORD> to(size_t(w) * size_t(h), backPixel);
  // With w = 56 and h = 19, pixel (0, 0) lands at (18, 0), index 18, and pixel (5, 18) at (0, 5),
  // index 95. Background pixels are skipped because the target is already filled with that colour.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (const DWORD p = from[size_t(y) * size_t(w) + size_t(x)]; p != backPixel)
        to[size_t(x) * size_t(h) + size_t(h - y - 1)] = p;
  WriteBitmapPixels(rotated_->Handle(), h, w, to);
  rotated_->Changed(rotated_);
  rotatedValid_ = true;
}

void TToolbarButton98::Paint() {
  if (isHot_ && IsPopupOpen()) {
    // The open menu is the mark; no hot frame meanwhile.
    isHot_ = false;
    if (state_ == bsHot) state_ = bsUp;
  }
  // The system button is never drawn sunken, even while its menu is open.
  if (system_ && state_ != bsUp) state_ = bsUp;
  TMainMenu98* bar = dynamic_cast<TMainMenu98*>(Parent());
  // In keyboard mode no mouse message makes a button hot, so the last used one takes the highlight
  // while it is painted, provided no other button holds it.
  if ((state_ == bsUp || state_ == bsHot) && bar && bar->KeyboardMode() && ThreadHasActiveWindow() &&
      Menus().LastMenuButton == this && !HotButton) {
    HotButton = this;
    isHot_ = true;
    state_ = bsHot;
  }
  const bool designing = ComponentState().Contains(csDesigning);
  if (designing) InvalidateCaches();
  if (!normalValid_) {
    PaintNormalImage();
    // The turned image is derived from the normal one, so it is out of date as well.
    rotatedValid_ = false;
  }
  TBitmap* image = normal_;
  if (IsVertical()) {
    if (!rotatedValid_) PaintRotatedImage();
    image = rotated_;
  }
  image->SetTransparentMode(tmFixed);
  image->SetTransparentColor(Color());
  image->SetTransparent(!Opaque());
  const bool pushed = state_ == bsDown || state_ == bsExclusive;
  TCanvas* canvas = Canvas();
  if (Opaque()) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->FillRect(TRect{0, 0, Width(), Height()});
  }
  canvas->Draw(pushed ? 1 : 0, pushed ? 1 : 0, image);
  RECT r{0, 0, Width(), Height()};
  if (pushed || isHot_ || designing) {
    canvas->Changing();
    // The edge goes on the button's own canvas and not into the cached image, so hovering or
    // pressing needs no new image.
    DrawEdge(canvas->Handle(), &r, pushed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    canvas->Changed();
  }
}

// ---------------------------------------------------------------------------
// Clicks.

void TToolbarButton98::Click() {
  TMenusState& state = Menus();
  TMainMenu98* bar = dynamic_cast<TMainMenu98*>(Parent());
  if (TMainMenu98* current = CurrentMenuBar()) current->SetKeyboardMode(false);
  TPopupMenu98* popup = dynamic_cast<TPopupMenu98*>(DropdownMenu());

  if ((Down() || system_) && IsPopupOpen() && popup && state.CurrentPopup == popup) {
    // A second press closes the menu; the button stays hot.
    CloseCurrentPopup(true);
    SetDown(false);
    RecheckHot();
    ShowMenuCaret();
    return;
  }
  CloseCurrentPopup(true);
  if (HotButton && HotButton != this) HotButton->MouseExited();
  state.LastMenuButton = this;
  // The handler runs before the popup opens, so it can still change the subitems that are about to
  // show.
  TGraphicControl::Click();  // OnClick: the item's

  if (!DropdownMenu()) {
    ShowMenuCaret();
    MouseExited();
    EndHotTracking();
    PlayMenuSound(Unit().CommandSound);
    RecheckHot();
    return;
  }
  SetDown(true);
  // The pressed look has to be on screen before the popup opens below.
  Repaint();
  if (!popup) {
    ShowMenuCaret();
    return;
  }
  MouseExited();
  // Capture is given up so that mouse messages can reach the popup and the other buttons.
  SetMouseCapture(false);
  ReleaseCapture();
  popup->SetPopupComponent(this);
  if (bar) CopyMenuBarLook(bar, popup);
  TPoint at{0, Height()};
  if (auto* window = dynamic_cast<TCustomToolWindow97*>(Parent()); window && CurrentMenuBar()) {
    TMainMenu98* current = CurrentMenuBar();
    const bool sideDock = window->IsDocked() && DockOrientation(window->DockedTo()) == 2;
    // A floating bar counts as a column when there is room under the button and the bar is too
    // narrow for a second one beside it: a button of 60 by 19 at (2, 0) needs a bar higher than 44
    // and narrower than 122. The menu then opens to the right and leaves the buttons below
    // uncovered.
    const bool floatingColumn = !window->IsDocked() && Top() + Height() + 25 < current->Height() &&
                                current->Width() < 2 * Width() + Left();
    if (sideDock || floatingColumn) at = TPoint{Width(), 0};
  }
  // The point is kept in a field because ShowSystemMenu opens its popup there too.
  popupPoint_ = ClientToScreen(at);
  if (system_) {
    PumpPaintMessages();
    ShowSystemMenu();
  } else {
    popup->Popup(popupPoint_.x, popupPoint_.y);
  }
  // The menu may have closed and the bar been rebuilt meanwhile.
  if (!ComponentState().Contains(csDestroying)) SetDown(popup->IsOpen());
}

void TToolbarButton98::ShowSystemMenu() {
  ::TForm* form = OwnerFormOf(Owner());
  if (!form) return;
  ::TForm* child = form->ActiveMDIChild();
  if (!child) return;
  auto* existing = dynamic_cast<TPopupMenu98*>(DropdownMenu());
  TPopupMenu98* popup = BuildSystemMenu(form, child, existing);
  if (!popup) return;
  // BuildSystemMenu may return the popup it was given, so only a different one is set.
  if (popup != existing) SetDropdownMenu(popup);
  auto* bar = dynamic_cast<TMainMenu98*>(Owner());
  if (bar) CopyMenuBarLook(bar, popup);
  // An enabled system menu of the child form supplies the options, otherwise the bar does. This
  // follows CopyMenuBarLook so that these options have the last word.
  auto* interposer = dynamic_cast<TForm*>(child);
  if (interposer && interposer->SystemMenu() && interposer->SystemMenu()->Enabled())
    popup->Options()->Assign(interposer->SystemMenu()->Options());
  else if (bar)
    popup->Options()->Assign(bar->Options());
  popup->SetPopupComponent(this);
  popup->Popup(popupPoint_.x, popupPoint_.y);
}

// ---------------------------------------------------------------------------
// The mouse.

void TToolbarButton98::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A closed popup can still have its window, so an old selection is cleared before the menu opens
  // again.
  if (auto* popup = dynamic_cast<TPopupMenu98*>(DropdownMenu()); popup && popup->Window() && !popup->IsOpen())
    popup->Window()->ClearSelection();
  TToolbarButton97::MouseDown(Button, Shift, X, Y);
}

void TToolbarButton98::MouseMove(TShiftState Shift, int X, int Y) {
  TMenusState& state = Menus();
  // Second half of a menu switch: an earlier move closed the other menu and set the flag, and this
  // move opens the menu of the button now under the mouse. The flag is used up even if that button
  // is disabled.
  if (state.SwitchPending) {
    state.SwitchPending = false;
    if (auto* popup = dynamic_cast<TPopupMenu98*>(DropdownMenu()); popup && popup->Window())
      popup->Window()->ClearSelection();
    if (Enabled()) Click();
    return;
  }
  const TPoint at = ClientToScreen(TPoint{X, Y});
  // Windows can send mouse moves when the pointer has not really moved. From (100, 50) a move to
  // (102, 52) is ignored and one to (103, 50) counts; ignored moves leave the stored point alone,
  // so slow movement still adds up.
  if (std::abs(at.x - state.LastBarMouse.x) <= 2 && std::abs(at.y - state.LastBarMouse.y) < 3) return;
  state.LastBarMouse = at;
  TPopupMenu98* open = state.CurrentPopup;
  if (!Down() && DropdownMenu() && IsPopupOpen() && open && open->MenuBarButton() && open->MenuBarButton() != this) {
    CloseCurrentPopup(true);
    state.SwitchPending = true;
  }
  TToolbarButton97::MouseMove(Shift, X, Y);
  if (TMainMenu98* bar = CurrentMenuBar(); bar && bar->StatusBar()) ShowStatusText(Hint());
  state.LastMenuButton = this;
}

// ---------------------------------------------------------------------------
// Messages.

void TToolbarButton98::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_MOUSELEAVE:
      // Returning without the inherited handling keeps the highlight where the keyboard put it.
      if (TMainMenu98* bar = CurrentMenuBar(); bar && bar->KeyboardMode()) return;
      break;
    case CM_MOUSEENTER:
      TToolbarButton97::Dispatch(Message);
      // A move is made by hand for a disabled button, so that crossing it still closes a
      // neighbour's menu and shows its hint.
      if (!Enabled()) MouseMove({}, -1, -1);
      return;
    case CM_DIALOGCHAR:
      // Bit 29 is set while Alt is held. Without Alt a letter works as an accelerator only while
      // some button is hot.
      if (!(Message.LParam & 0x20000000)) {
        if (!HotButton) return;
        if (IsAccel(unsigned(Message.WParam), Caption()) && Enabled() && Visible()) HotButton->MouseExited();
      }
      break;
    case CM_SYSCOLORCHANGE:
      InvalidateCaches();
      // The pattern is made of system colours; MakeCheckPattern builds it again when next asked.
      FreeCheckPattern();
      break;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
      // The cached face depends on font, caption, enabled state and colour, so a change to one of
      // them makes it stale.
      InvalidateCaches();
      break;
    case WM_LBUTTONDBLCLK:
      if (system_) {
        // A double click on the system button closes the active child, as it does on a window's
        // own system icon; the menu opened by the first press goes first.
        CloseCurrentPopup(false);
        if (TMainMenu98* bar = CurrentMenuBar())
          if (::TForm* form = OwnerFormOf(bar->Owner()))
            if (::TForm* child = form->ActiveMDIChild()) child->Close();
        return;
      }
      break;
    default:
      break;
  }
  TToolbarButton97::Dispatch(Message);
}

}  // namespace AnimatedMenus98
