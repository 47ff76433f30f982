/*
 * Opens and closes the animated popup menus, stands in for a form's native window menu and keeps
 * menu item changes in step with the menu bar. Popup hands the items, font, animations and delay
 * to the menu's window and has it open. Menus() holds the shared CurrentPopup: Popup sets it
 * before calling out, a failed opening or CloseCurrentPopup clears it, and code that ran a handler
 * reads it again. The form turns caption messages into ShowSystemMenuAt, which stores an anchor;
 * PopupSystemMenu then rebuilds the items from the native menu and calls Popup. The menu item
 * setters all go through Change.
 */
#include "popupmenu98.h"

#include <algorithm>
#include <vector>

#include "mainmenu98.h"
#include "menubutton98.h"
#include "menuunit.h"

namespace AnimatedMenus98 {

namespace {

// The items BuildSystemMenu makes: they know their system command, which
// names their bitmap.
class TSystemMenuItem : public TMenuItem {
  ORVO_CLASS(TSystemMenuItem, TMenuItem)
  TSystemMenuItem(TComponent* AOwner, WPARAM Command) : TMenuItem(AOwner), command_(Command) {}
  WPARAM SystemCommand() const { return command_; }

 private:
  WPARAM command_;
};

ORVO_CLASS_INFO(TSystemMenuItem)

}  // namespace

::TForm* OwnerFormOf(TComponent* Component) {
  // The walk starts at the component itself, so a form is its own owner form. Null comes back for
  // a null component or an owner chain without a form.
  for (TComponent* c = Component; c; c = c->Owner())
    if (auto* form = dynamic_cast<::TForm*>(c)) return form;
  return nullptr;
}

// The bitmap name of an item BuildSystemMenu made ("" for any other).
std::string SystemItemBitmapName(::TMenuItem* Item) {
  auto* item = dynamic_cast<TSystemMenuItem*>(Item);
  // The cast separates built items from ordinary ones. A built item whose command is not in
  // SystemItems ends with the same empty name.
  if (!item) return {};
  for (const auto& system : Unit().SystemItems)
    if (system.Command == item->SystemCommand()) return system.Name;
  return {};
}

// ---------------------------------------------------------------------------
// TPopupMenu98

TClass TPopupMenu98::StaticClassType() {
  using P = TPopupMenu98;
  static const TClassInfo info = TClassInfo::Of<TPopupMenu98>(
      "TPopupMenu98", {Published("StatusBar", &P::StatusBar, &P::SetStatusBar),
                       Published("StatusBarIndex", &P::StatusBarIndex, &P::SetStatusBarIndex),
                       Published("Options", &P::Options, &P::SetOptions),
                       Published("Submenus", &P::Submenus, &P::SetSubmenus),
                       Published("ShowHint", &P::ShowHint, &P::SetShowHint),
                       Published("ParentShowHint", &P::ParentShowHint, &P::SetParentShowHint),
                       Published("Font", &P::Font, &P::SetFont),
                       Published("ParentFont", &P::ParentFont, &P::SetParentFont),
                       Published("SystemFont", &P::SystemFont, &P::SetSystemFont),
                       PublishedField("OnMenuCommand", &P::OnMenuCommand),
                       PublishedField("OnMenuClose", &P::OnMenuClose)});
  return &info;
}

TPopupMenu98::TPopupMenu98(TComponent* AOwner)
    : ::TPopupMenu(AOwner), options_(new TOptions), submenus_(new TSubMenus(this)), font_(new TFont) {
  // At design time no window is made, so window_ stays null and every use of it has to allow for
  // that. At run time the window belongs to AOwner, not to the menu; the free notification tells
  // the menu when the owner releases it first.
  if (!ComponentState().Contains(csDesigning)) {
    window_ = new TPopupMenu98Form(AOwner);
    window_->FreeNotification(this);
    window_->SetMenu(this);
  }
}

TPopupMenu98::~TPopupMenu98() {
  Destroying();
  TMenusState& state = Menus();
  // Cleared first, so that nothing reached from here on finds a half-destroyed menu through the
  // shared state.
  if (state.CurrentPopup == this) state.CurrentPopup = nullptr;
  if (window_) {
    window_->RemoveFreeNotification(this);
    // The window may outlive the menu when it has an owner, so its pointer back to the menu is cut
    // before it is hidden.
    window_->SetMenu(nullptr);
    if (window_->HandleAllocated()) window_->HideWindow();
    // A window without owner is the menu's own.
    if (!window_->Owner()) delete window_;
    window_ = nullptr;
  }
  delete font_;
  delete submenus_;
  delete options_;
}

void TPopupMenu98::Notification(TComponent* AComponent, TOperation Operation) {
  ::TPopupMenu::Notification(AComponent, Operation);
  // Each pointer below may refer to a component that dies before the menu; forgetting it here
  // keeps it from dangling. The submenus get the same news for the references they hold.
  if (Operation != opRemove) return;
  if (AComponent == window_) window_ = nullptr;
  if (AComponent == statusBar_) statusBar_ = nullptr;
  if (AComponent == menuItem_) menuItem_ = nullptr;
  if (submenus_) submenus_->ComponentRemoved(AComponent);
}

void TPopupMenu98::SetStatusBar(TStatusBar* Value) {
  if (statusBar_ == Value) return;
  // The notification moves along with the pointer: the old bar is released from it, the new one
  // registered, so Notification can clear statusBar_ when the bar goes.
  if (statusBar_) statusBar_->RemoveFreeNotification(this);
  statusBar_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu98::SetShowHint(bool Value) {
  // Assigning the value already held returns early and leaves ParentShowHint as it was; only a
  // real change cuts the tie to the parent.
  if (showHint_ == Value) return;
  showHint_ = Value;
  parentShowHint_ = false;
}

void TPopupMenu98::SetParentFont(bool Value) {
  // ParentFont and SystemFont exclude each other: turning one on turns the other off. Turning one
  // off does not turn the other on, and with both off Popup uses the menu's own font.
  parentFont_ = Value;
  if (Value) systemFont_ = false;
}

void TPopupMenu98::SetSystemFont(bool Value) {
  systemFont_ = Value;
  if (Value) parentFont_ = false;
}

// A menu item set here takes the place of the menu's own Items in ShownItems, so one popup can
// show the subitems of a foreign item. Null goes back to Items.
void TPopupMenu98::SetMenuItem(::TMenuItem* Value) {
  if (menuItem_ == Value) return;
  if (menuItem_) menuItem_->RemoveFreeNotification(this);
  menuItem_ = Value;
  if (Value) Value->FreeNotification(this);
}

::TMenuItem* TPopupMenu98::ShownItems() const { return menuItem_ ? menuItem_ : Items(); }

// Null for any invoker that is not a TToolbarButton98, which makes it the test for a menu opened
// from a menu bar button. ClosePopupChain depends on it.
TToolbarButton98* TPopupMenu98::MenuBarButton() const { return dynamic_cast<TToolbarButton98*>(PopupComponent()); }

// A window with zero width or height counts as closed, so a menu can be the current popup without
// being open.
bool TPopupMenu98::IsOpen() const { return window_ && window_->IsShowing(); }

void TPopupMenu98::Popup(int X, int Y) {
  TComponent* invoker = PopupComponent();
  // Only a TToolbarButton97 that is not also a TToolbarButton98 counts as plain. It gets the
  // toggle here and the waiting loop at the end; other invokers get neither.
  const bool plainButton = dynamic_cast<TToolbarButton97*>(invoker) && !dynamic_cast<TToolbarButton98*>(invoker);
  if (plainButton && IsOpen()) {
    // A drop-down button toggles its menu.
    window_->CloseAnimated();
    CloseCurrentPopup(false);
    return;
  }
  CloseCurrentPopup(false);
  if (!window_) return;
  // Set before DoPopup so that the menu's popup handler already finds this menu as the current
  // one.
  Menus().CurrentPopup = this;
  DoPopup(this);
  // The handler may have closed this menu, opened another or caused the window to be released. In
  // each case the opening stops here.
  if (Menus().CurrentPopup != this || !window_) return;
  if (auto* owner = dynamic_cast<::TForm*>(Owner()); owner && owner->Visible() && owner->HandleAllocated())
    SetWindowPos(owner->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  TPopupMenu98Form* w = window_;
  w->EnsureShown();
  // A submenu window left from an earlier showing is released before the window gets new items;
  // otherwise it would belong to entries no longer shown.
  w->DetachChild();
  w->SetParentWindow(nullptr);
  ::TMenuItem* items = ShownItems();
  w->SetItems(items);
  // The handle is fetched after DoPopup, so items the handler added, hid or renamed are part of
  // what the window measures.
  w->SetMenuHandle(items->Handle());
  if (TToolbarButton98* button = MenuBarButton()) w->SetCursor(button->Cursor());
  // The system font is tried first, then the owner form's font, then the menu's own. With
  // ParentFont on but no owner form found, the window keeps the font it has.
  if (systemFont_) {
    TFont stock;
    stock.SetHandle(static_cast<HFONT>(GetStockObject(ANSI_VAR_FONT)));
    w->SetFont(&stock);
  } else if (parentFont_) {
    if (::TForm* form = OwnerFormOf(w->Owner())) w->SetFont(form->Font());
  } else {
    w->SetFont(font_);
  }
  w->SetOpenAnimation(options_->OpenAnimation());
  w->SetCloseAnimation(options_->CloseAnimation());
  w->SetMenu(this);
  w->SetChanged(true);
  w->Timer()->SetInterval(unsigned(EffectivePopupDelay()));
  ApplyMenuItemBitmaps(w->Owner());
  if (!w->Enabled()) w->SetEnabled(true);
  // Zero size keeps the window closed while it already stands at the requested point; ShowAnimated
  // then places it and gives it its size.
  w->SetBounds(X, Y, 0, 0);
  w->BringChainToFront();

  bool shown = false;
  try {
    shown = w->ShowAnimated();
  } catch (...) {
    shown = false;
    ApplicationHandleException(this);
  }
  if (!shown) {
    // The window may have been released while the animation ran, so the member is read again
    // instead of using w. CurrentPopup is cleared only if it is still this menu; another popup may
    // have taken over.
    if (window_) window_->HideWindow();
    if (Menus().CurrentPopup == this) Menus().CurrentPopup = nullptr;
    return;
  }
  if (!plainButton) return;
  // A plain toolbar button's menu: Popup returns once it has closed.
  try {
    // Messages are handled here until the menu closes, another popup becomes current or the
    // application ends. Without the last test the loop could hold up the shutdown with the menu
    // still showing.
    TApplication* app = TApplicationRef::Get();
    while (IsOpen() && Menus().CurrentPopup == this && !app->Terminated()) app->HandleMessage();
  } catch (...) {
    if (window_) window_->HideWindow();
    if (Menus().CurrentPopup == this) Menus().CurrentPopup = nullptr;
  }
}

// ---------------------------------------------------------------------------
// TSystemMenu98

TClass TSystemMenu98::StaticClassType() {
  using S = TSystemMenu98;
  static const TClassInfo info = TClassInfo::Of<TSystemMenu98>(
      "TSystemMenu98", {Published("Enabled", &S::Enabled, &S::SetEnabled),
                        Published("AllowAdjust", &S::AllowAdjust, &S::SetAllowAdjust),
                        PublishedField("OnShow", &S::OnShow)});
  return &info;
}

TSystemMenu98::TSystemMenu98(TComponent* AOwner) : TPopupMenu98(AOwner) {
  // The form is not looked for at design time, so the component can be created there on an owner
  // that is not the interposer form.
  if (ComponentState().Contains(csDesigning)) return;
  auto* form = dynamic_cast<TForm*>(AOwner);
  if (!form)
    throw Exception(
        "Error: Owner if TSystemMenu98 component is not an AnimatedMenus98.TForm. Possible reason: "
        "AnimatedMenus98 unit doesn't placed at the end of uses clause of your form's unit");
  form->SetSystemMenu(this);
}

TSystemMenu98::~TSystemMenu98() {
  // The form is touched only if it still names this menu, since another system menu may have
  // replaced it. If the owner is already running a base class destructor, the cast gives null and
  // nothing is done.
  if (auto* form = dynamic_cast<TForm*>(Owner()); form && form->SystemMenu() == this) form->SetSystemMenu(nullptr);
}

// ---------------------------------------------------------------------------
// The interposer form

ORVO_CLASS_INFO(TForm)

TForm::~TForm() {
  // Whatever the menus hold of this form goes first.
  Destroying();
  // The owner walk also finds menus owned by a component inside the form. A popup that belongs to
  // another form stays open.
  if (IsPopupOpen() && OwnerFormOf(Menus().CurrentPopup) == this) CloseCurrentPopup(false);
}

void TForm::SetSystemMenu(TSystemMenu98* Value) { systemMenu_ = Value; }

void TForm::SetSavedMenu(TMainMenu* Value) {
  if (savedMenu_ == Value) return;
  if (savedMenu_) savedMenu_->RemoveFreeNotification(this);
  savedMenu_ = Value;
  if (Value) Value->FreeNotification(this);
}

void TForm::Notification(TComponent* AComponent, TOperation Operation) {
  ::TForm::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == savedMenu_) savedMenu_ = nullptr;
  if (AComponent == systemMenu_) systemMenu_ = nullptr;
}

void TForm::Loaded() {
  ::TForm::Loaded();
  // The result of new is not kept because the constructor registers itself through SetSystemMenu
  // and the form, as owner, releases it. A system menu already placed on the form is left in use.
  if (!systemMenu_ && !ComponentState().Contains(csDesigning)) new TSystemMenu98(this);
}

bool TForm::SystemMenuEnabled() const { return systemMenu_ && systemMenu_->Enabled(); }

void TForm::ShowSystemMenuAt(int X, int Y, bool FromCaption) {
  // An open popup blocks the system menu, so callers that want to replace it must close it first,
  // as NCLButtonDown does.
  if (IsPopupOpen()) return;
  fromCaption_ = FromCaption;
  if (FromCaption) {
    const TPoint origin = ClientOrigin();
    // The menu hangs from the client area's top left corner, one pixel up: an origin of (100, 130)
    // gives (100, 129). For a minimised window the anchor is 20 pixels below the origin instead,
    // here (100, 150).
    anchor_ = TPoint{origin.x, IsIconic(Handle()) ? origin.y + 20 : origin.y - 1};
  } else {
    anchor_ = TPoint{X, Y};
  }
  PopupSystemMenu();
}

void TForm::PopupSystemMenu() {
  if (!systemMenu_) return;
  TComponent* owner = Owner();
  // The items belong to the form's owner, except when there is none or it is the application; then
  // the form owns them itself.
  if (!owner || owner == TApplicationRef::Peek()) owner = this;
  TPopupMenu98* menu = BuildSystemMenu(owner, this, systemMenu_);
  if (!menu) return;
  // Neither value is a toolbar button, so Popup does not wait for the menu to close and
  // MenuBarButton stays null.
  menu->SetPopupComponent(fromCaption_ ? this : nullptr);
  if (systemMenu_->OnShow) systemMenu_->OnShow(this);
  // Must come before Popup, which copies the animation from the options to the window. With
  // AllowAdjust off, the animation set by the user stands.
  if (systemMenu_->AllowAdjust()) systemMenu_->Options()->SetOpenAnimation(fromCaption_ ? anSmart : anPopup);
  menu->Popup(anchor_.x, anchor_.y);
}

void TForm::NCLButtonDown(TMessage& Message) {
  // The flag swallows exactly one button press and is reset at once, so the next press is handled
  // as usual.
  if (Menus().CaptionReentry) {
    Menus().CaptionReentry = false;
    Message.Result = 0;
    return;
  }
  if (SystemMenuEnabled()) {
    // Closing comes first because ShowSystemMenuAt does nothing while a popup is open.
    if (systemMenu_->IsOpen()) CloseCurrentPopup(false);
    if (Message.WParam == HTSYSMENU) {
      const TPoint p = MessagePoint(Message.LParam);
      ShowSystemMenuAt(p.x, p.y, true);
      Message.Result = 0;
      return;
    }
  }
  // The caption drags the window as usual; a click that opens the
  // system's own window menu (a minimised window) comes back as
  // SC_MOUSEMENU, which opens the animated one instead.
  ::TForm::Dispatch(Message);
}

void TForm::NCLButtonUp(TMessage& Message) {
  // The release is swallowed for the same areas whose menu the form handles itself, so default
  // handling does not act on half of a click.
  if (SystemMenuEnabled() && (Message.WParam == HTSYSMENU || Message.WParam == HTCAPTION)) {
    Message.Result = 0;
    return;
  }
  ::TForm::Dispatch(Message);
}

void TForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCLBUTTONDOWN:
      NCLButtonDown(Message);
      return;
    case WM_NCLBUTTONUP:
      NCLButtonUp(Message);
      return;
    case WM_NCLBUTTONDBLCLK:
      // Closes the popup and then breaks rather than returns, so the double click still reaches
      // the default handling, such as maximising.
      CloseCurrentPopup(false);
      break;
    case WM_NCRBUTTONDOWN:
      // The press is only swallowed; the menu opens on the release, at the pointer.
      if (SystemMenuEnabled() && (Message.WParam == HTSYSMENU || Message.WParam == HTCAPTION)) {
        Message.Result = 0;
        return;
      }
      break;
    case WM_NCRBUTTONUP:
      if (SystemMenuEnabled() && (Message.WParam == HTSYSMENU || Message.WParam == HTCAPTION)) {
        const TPoint p = MessagePoint(Message.LParam);
        ShowSystemMenuAt(p.x, p.y, false);
        Message.Result = 0;
        return;
      }
      break;
    case WM_SYSCOMMAND:
      // The system's own window menu, by mouse or by Alt+Space.
      if (SystemMenuEnabled() && ((Message.WParam & 0xFFF0) == SC_MOUSEMENU ||
                                  ((Message.WParam & 0xFFF0) == SC_KEYMENU && Message.LParam == ' '))) {
        // Alt+Space and a click on a normal window use the caption anchor; only a mouse request on
        // a minimised window opens at the pointer. The mask drops the low four bits, which Windows
        // uses internally in system commands.
        const bool fromCaption = (Message.WParam & 0xFFF0) == SC_KEYMENU || !IsIconic(Handle());
        POINT p{};
        GetCursorPos(&p);
        ShowSystemMenuAt(p.x, p.y, fromCaption);
        Message.Result = 0;
        return;
      }
      break;
    default:
      break;
  }
  ::TForm::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// The interposer menu item

ORVO_CLASS_INFO(TMenuItem)

template <class Store>
void TMenuItem::Change(bool Rebuild, Store Body) {
  // Runs a setter's change with the item's menu bar held in update mode. If the bar is already
  // updating, the caller who began that update is responsible for finishing it, so began stays
  // false and the bar is not refreshed here. Rebuild selects a refresh of the whole bar over one
  // of the item's button alone.
  TMainMenu98* bar = FindMenuBarOfItem(this);
  bool began = false;
  if (bar && !bar->Updating()) {
    bar->BeginMenuUpdate();
    began = true;
  }
  // The bodies call the base class setter by its qualified name; an unqualified call would come
  // back into Change without end.
  Body();
  if (bar && began) {
    if (Rebuild) bar->EndMenuUpdate();
    else UpdateButtonFromItem(bar, this);
  }
  if (CurrentMenuBar())
    if (auto* form = dynamic_cast<::TForm*>(Owner())) HideFormMenu(form);
  // Bitmaps are applied again after the change. An item without owner, such as one fresh from
  // NewMenuItem, skips this step.
  if (Owner()) ApplyMenuItemBitmaps(Owner());
}

void TMenuItem::SetBreak(TMenuBreak Value) {
  Change(false, [&] { ::TMenuItem::SetBreak(Value); });
}
void TMenuItem::SetCaption(const std::string& Value) {
  Change(false, [&] { ::TMenuItem::SetCaption(Value); });
}
void TMenuItem::SetChecked(bool Value) {
  Change(false, [&] { ::TMenuItem::SetChecked(Value); });
}
void TMenuItem::SetDefault(bool Value) {
  Change(false, [&] { ::TMenuItem::SetDefault(Value); });
}
void TMenuItem::SetEnabled(bool Value) {
  Change(false, [&] { ::TMenuItem::SetEnabled(Value); });
}
void TMenuItem::SetGroupIndex(unsigned char Value) {
  // Group index and visibility pass true, as they can affect which items the bar shows and not
  // just how one button looks.
  Change(true, [&] { ::TMenuItem::SetGroupIndex(Value); });
}
void TMenuItem::SetHint(const std::string& Value) {
  Change(false, [&] { ::TMenuItem::SetHint(Value); });
}
void TMenuItem::SetRadioItem(bool Value) {
  Change(false, [&] { ::TMenuItem::SetRadioItem(Value); });
}
void TMenuItem::SetShortCut(TShortCut Value) {
  Change(false, [&] { ::TMenuItem::SetShortCut(Value); });
}
void TMenuItem::SetVisible(bool Value) {
  Change(true, [&] { ::TMenuItem::SetVisible(Value); });
}
void TMenuItem::SetOnClick(TNotifyEvent Value) {
  // Value can be moved because Change runs the body exactly once.
  Change(false, [&] { ::TMenuItem::SetOnClick(std::move(Value)); });
}

// ---------------------------------------------------------------------------
// Module routines

bool IsPopupOpen() {
  TPopupMenu98* popup = Menus().CurrentPopup;
  return popup && popup->IsOpen();
}

void ClosePopupChain(bool Animated) {
  TPopupMenu98* popup = Menus().CurrentPopup;
  // Only menus opened from a menu bar button go further. For all others CloseCurrentPopup hides
  // the window itself, without animation and without OnMenuClose.
  if (!popup || !popup->MenuBarButton() || !popup->Window()) return;
  // The chain is collected first because closing a window unlinks it. Walking it backwards closes
  // the deepest submenu before its parent.
  std::vector<TPopupMenu98Form*> chain;
  for (TPopupMenu98Form* w = popup->Window(); w; w = w->Child()) chain.push_back(w);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TPopupMenu98Form* w = *it;
    if (Animated) w->CloseAnimated();
    else w->SetBounds(w->Left(), w->Top(), w->Width(), 0);
    // The top window has no parent and is kept for the next Popup. A submenu window still linked
    // is released by its parent's DetachChild; one the parent has forgotten has to be released
    // here.
    if (TPopupMenu98Form* parent = w->ParentWindow()) {
      if (parent->Child() == w) parent->DetachChild();
      else w->Release();
    }
  }
  if (popup->OnMenuClose) {
    // The handler is copied before the call, so it stays valid if it assigns a new OnMenuClose
    // while running.
    TNotifyEvent handler = popup->OnMenuClose;
    handler(nullptr);
  }
  if (TToolbarButton98* button = popup->MenuBarButton()) {
    button->MouseExited();
    button->SetDown(false);
    button->Invalidate();
  }
}

void CloseCurrentPopup(bool Animated) {
  TMenusState& state = Menus();
  try {
    if (IsPopupOpen()) {
      // Done while CurrentPopup is still set, because the popup's own status bar takes precedence
      // over the menu bar's.
      ShowStatusText("");
      TPopupMenu98* popup = state.CurrentPopup;
      popup->Window()->Timer()->SetEnabled(false);
      ClosePopupChain(Animated);
      // Read again, since the OnMenuClose handler may have changed the current popup.
      // LastMenuButton becomes null for a menu that no menu bar button opened.
      if ((popup = state.CurrentPopup) && popup->Window()) {
        popup->Window()->SetClosed(true);
        popup->Window()->HideWindow();
        state.LastMenuButton = popup->MenuBarButton();
      }
    }
  } catch (...) {
    // Closing never fails for the caller.
  }
  // Outside the try block, so the popup is forgotten even when closing it threw.
  state.CurrentPopup = nullptr;
}

void ShowStatusText(const std::string& Hint) {
  // As an example, "Open&#13;file" becomes "Open file". A code cut off at the end, as in
  // "Open&#1", has only three characters left, and the minimum keeps the replacement within the
  // text.
  std::string text = Trim(GetLongHint(Hint));
  // The hint window's line code "&#13;" (any "&#" and the three characters
  // after it) is one blank here.
  for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 1))
    text.replace(at, std::min<size_t>(5, text.size() - at), " ");
  TStatusBar* bar = nullptr;
  int index = 0;
  if (TPopupMenu98* popup = Menus().CurrentPopup; popup && popup->StatusBar()) {
    bar = popup->StatusBar();
    index = popup->StatusBarIndex();
  } else if (TMainMenu98* menuBar = CurrentMenuBar(); menuBar && menuBar->StatusBar()) {
    bar = menuBar->StatusBar();
    index = menuBar->StatusBarIndex();
  }
  if (!bar) return;
  // A bar with panels needs a valid index; with any other the text is dropped.
  if (bar->SimplePanel()) bar->SetSimpleText(text);
  else if (index >= 0 && index < bar->Panels()->Count()) bar->Panels()->Items(index)->SetText(text);
}

void SelectItemHint(::TMenuItem* Item, bool WithHintWindow) {
  if (!Item) return;
  TPopupMenu98* popup = Menus().CurrentPopup;
  // Without a status bar of the popup's own, the hint goes to the application, even for a disabled
  // item. The status text and the hint window below are for enabled items only.
  if (popup && !popup->StatusBar()) Application->SetHint(Item->Hint());
  if (!popup || !Item->Enabled()) return;
  if (popup->StatusBar()) ShowStatusText(Item->Hint());
  if (WithHintWindow && popup->ShowHint()) {
    const std::string text = Trim(GetShortHint(Item->Hint()));
    Application->CancelHint();
    if (THintWindow98* hint = HintWindow()) {
      hint->HideHint();
      hint->ShowHintText(text);
    }
  }
}

void PumpMouseMoves() {
  MSG msg;
  // PeekMessage returns WM_QUIT whatever the filter range, so it is posted again for the main
  // loop, which would otherwise never see it. The limit of 1000 ends the loop if handling the
  // moves keeps producing new ones.
  for (int n = 0; n < 1000 && PeekMessageA(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE); ++n) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    DispatchMessageA(&msg);
  }
}

namespace {

void BuildLevel(TComponent* Owner, ::TForm* Window, ::TMenuItem* Parent, HMENU Menu, bool& DefaultSeen) {
  // GetMenuItemCount gives -1 on failure, which becomes an empty level.
  const int count = std::max(GetMenuItemCount(Menu), 0);
  HWND wnd = Window->Handle();
  const bool maximized = IsZoomed(wnd) != 0, minimized = IsIconic(wnd) != 0;
  for (int i = 0; i < count; ++i) {
    TMenuEntry entry;
    if (!ReadMenuEntry(Menu, i, entry)) continue;
    const WPARAM command = entry.Id & 0xFFF0;
    auto* item = new TSystemMenuItem(Owner, entry.Separator() ? 0 : entry.Id);
    bool enabled = !entry.Grayed();
    // The states follow the window as it is now: a normal window cannot be restored, a maximised
    // one cannot be sized, moved or maximised, a minimised one cannot be minimised or sized.
    // Restore is switched on for a minimised window even if the native entry is grayed.
    if (!maximized && !minimized && command == SC_RESTORE) enabled = false;
    if (maximized && (command == SC_SIZE || command == SC_MOVE || command == SC_MAXIMIZE)) enabled = false;
    if (minimized && (command == SC_MINIMIZE || command == SC_SIZE)) enabled = false;
    if (minimized && command == SC_RESTORE) enabled = true;
    item->SetEnabled(enabled);
    // DefaultSeen is shared by all levels of the recursion. Close becomes the default only when no
    // entry read before it was marked as such.
    if (entry.State & MFS_DEFAULT) {
      item->SetDefault(true);
      DefaultSeen = true;
    } else if (command == SC_CLOSE && !DefaultSeen) {
      item->SetDefault(true);
    }
    // The tag carries the full identifier, not the masked one, and the click handler posts it back
    // as WM_SYSCOMMAND. Posting lets the handler return before the command runs.
    item->SetTag(int(entry.Id));
    item->SetOnClick([wnd](TObject* Sender) {
      if (auto* c = dynamic_cast<TComponent*>(Sender)) PostMessageA(wnd, WM_SYSCOMMAND, WPARAM(c->Tag()), 0);
    });
    if (entry.Separator()) {
      item->SetCaption("-");
    } else {
      // "Close\tAlt+F4" gives the caption "Close" and the shortcut Alt+F4. Without a tab the whole
      // text is the caption.
      const size_t tab = entry.Text.find('\t');
      item->SetCaption(entry.Text.substr(0, tab));
      if (tab != std::string::npos) item->SetShortCut(TextToShortCut(entry.Text.substr(tab + 1)));
    }
    if (entry.SubMenu) BuildLevel(Owner, Window, item, entry.SubMenu, DefaultSeen);
    Parent->Add(item);
  }
}

}  // namespace

TPopupMenu98* BuildSystemMenu(TComponent* Owner, ::TForm* Window, TPopupMenu98* Existing) {
  if (!Owner || !Window || !Window->HandleAllocated()) return nullptr;
  // FALSE asks for the window's current menu; TRUE would reset it to the Windows default and lose
  // the program's own entries.
  HMENU system = GetSystemMenu(Window->Handle(), FALSE);
  if (!system) return nullptr;
  // An existing menu is emptied and filled again at each showing, so its items match the window's
  // present state. Otherwise a new one is made, owned by Owner.
  TPopupMenu98* menu = Existing ? Existing : new TPopupMenu98(Owner);
  menu->Items()->Clear();
  bool defaultSeen = false;
  BuildLevel(Owner, Window, menu->Items(), system, defaultSeen);
  return menu;
}

void ApplyMenuItemBitmaps(TComponent* Owner) {
  if (!Owner) return;
  // Only components owned directly are looked at, not those of nested owners.
  for (int i = 0; i < Owner->ComponentCount(); ++i)
    if (auto* bitmaps = dynamic_cast<TMenuItemBitmaps*>(Owner->Components(i))) bitmaps->Apply();
}

TMenuItem* NewMenuItem(const std::string& Caption, TShortCut ShortCut, bool Checked, const std::string& Name,
                       int HelpContext, TNotifyEvent OnClick, bool Enabled) {
  // The item has no owner, so whoever receives it must place it in a menu or release it. An empty
  // name leaves it unnamed.
  auto* item = new TMenuItem(nullptr);
  item->SetCaption(Caption);
  item->SetShortCut(ShortCut);
  item->SetOnClick(std::move(OnClick));
  item->SetHelpContext(HelpContext);
  item->SetChecked(Checked);
  item->SetEnabled(Enabled);
  if (!Name.empty()) item->SetName(Name);
  return item;
}

}  // namespace AnimatedMenus98
