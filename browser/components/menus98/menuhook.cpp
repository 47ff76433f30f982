/*
 * Messages taken from the thread's queue pass through MenuGetMessageHook to HandleMenuMessage,
 * which sorts them in a fixed order: mouse presses, Alt+Space, item shortcuts, Alt+Minus, menu
 * keys, Alt with a letter, then plain keys. Context gathers the bar, its form and the innermost
 * open popup once for each key message, and PopupKey or BarKey acts on that snapshot. HotButton,
 * the bar's keyboard mode and the LastMenuButton and AltCancelled fields of Menus() carry the
 * state from one message to the next, so a key press often decides what its later release does.
 */
#include "menuhook.h"

#include "mainmenu98.h"
#include "menubutton98.h"
#include "menuunit.h"
#include "popupmenu98.h"

namespace AnimatedMenus98 {

namespace {

// A key went down while Alt was held: Alt's release then is no menu key.
bool altCombined = false;

// The message numbers are consecutive, so the first range (0x203 to 0x209) takes in right and
// middle releases as well as presses. The left release, 0x202, lies outside it.
bool IsMouseButton(UINT Message) {
  return Message == WM_LBUTTONDOWN || (Message >= WM_LBUTTONDBLCLK && Message <= WM_MBUTTONDBLCLK) ||
         Message == WM_NCLBUTTONDOWN || Message == WM_NCRBUTTONDOWN ||
         (Message >= WM_NCRBUTTONDBLCLK && Message <= WM_NCMBUTTONDBLCLK);
}

// What a key message meets.
struct TKeyContext {
  TMainMenu98* bar = nullptr;
  ::TForm* form = nullptr;
  // Stays false, like the other flags, when there is no bar or its form has no window handle yet.
  bool barFormActive = false;
  bool barEnabled = false;
  ::TForm* child = nullptr;
  bool childActive = false;
  // The innermost showing popup window, or null when none is open; HandleMenuMessage chooses
  // between popup keys and bar keys by it.
  TPopupMenu98Form* deepest = nullptr;
};

TKeyContext Context() {
  TKeyContext c;
  c.bar = CurrentMenuBar();
  HWND active = GetActiveWindow();
  if (c.bar) {
    c.form = OwnerFormOf(c.bar->Owner());
    if (c.form && c.form->HandleAllocated()) {
      TApplication* app = TApplicationRef::Peek();
      // A main form that is no MDI frame counts as active even while another window of the thread
      // is the active one, so its menu keys work from there too.
      c.barFormActive = c.form->Handle() == active ||
                        (c.form->FormStyle() != fsMDIForm && app && app->MainForm() == c.form);
      c.barEnabled = IsWindowEnabled(c.form->Handle()) && c.form->Enabled();
      if (c.form->FormStyle() == fsMDIForm) c.child = c.form->ActiveMDIChild();
      // GetActiveWindow returns the frame and not the MDI child, so the test compares the frame's
      // handle.
      c.childActive = c.child && c.form->Handle() == active;
    }
  }
  // Follows Child() only while the child is showing, so a submenu window that exists but is hidden
  // gets no keys.
  if (IsPopupOpen())
    for (c.deepest = Menus().CurrentPopup->Window(); c.deepest->Child() && c.deepest->Child()->IsShowing();)
      c.deepest = c.deepest->Child();
  return c;
}

TToolbarButton98* FirstMenuButton(TMainMenu98* Bar) {
  for (int i = 0; i < Bar->OrderCount(); ++i)
    if (auto* button = dynamic_cast<TToolbarButton98*>(Bar->OrderedControls(i)); button && !button->IsSystemButton())
      return button;
  return nullptr;
}

// The old button is left before the new one is entered, so two buttons are not hot together. Null
// just clears HotButton.
void MakeHot(TToolbarButton97* Button) {
  if (HotButton && HotButton != Button) HotButton->MouseExited();
  HotButton = Button;
  if (Button) Button->MouseEntered();
}

// Esc or Left in a submenu: only that window closes.
void CloseSubmenu(TPopupMenu98Form* Window) {
  TPopupMenu98Form* parent = Window->ParentWindow();
  // A top-level popup has no parent and is left alone; CloseCurrentPopup is the way to close that
  // one.
  if (!parent) return;
  if (parent->Child() == Window) {
    // Detached from its parent first, then animated closed and released.
    Window->SetParentWindow(nullptr);
    parent->ForgetChild();
  }
  Window->CloseAnimated();
  Window->Release();
}

// The window's popup came from a bar button.
TToolbarButton98* BarButtonOf(TPopupMenu98Form* Window) {
  return Window && Window->Menu() ? Window->Menu()->MenuBarButton() : nullptr;
}

// Returns true for every key, so while a popup is open no plain key press reaches the focused
// control.
bool PopupKey(const MSG& Message, TKeyContext& C) {
  TPopupMenu98Form* w = C.deepest;
  TMenusState& state = Menus();
  switch (Message.wParam) {
    // Enter is passed on as a left button release, so it takes the same path as a mouse choice.
    case VK_RETURN:
      w->MouseUp(mbLeft, {}, 1, 1);
      break;
    case VK_ESCAPE:
      if (w->ParentWindow()) {
        CloseSubmenu(w);
      } else {
        // With the whole popup closed, the bar button it belonged to becomes hot and keyboard mode
        // goes on, so the arrows can continue along the bar.
        CloseCurrentPopup(true);
        if (TToolbarButton98* last = state.LastMenuButton) {
          MakeHot(last);
          if (C.bar) C.bar->SetKeyboardMode(true);
          HideMenuCaret();
        }
      }
      break;
    case VK_LEFT:
      if (w->ParentWindow()) CloseSubmenu(w);
      else if (TToolbarButton98* button = BarButtonOf(w)) NextMenuBarButton(button, -1, true);
      else w->SelectItem(0);
      break;
    case VK_UP:
      w->SelectItem(w->Selected() - 1);
      w->Timer()->SetEnabled(false);
      break;
    case VK_RIGHT: {
      ::TMenuItem* item = w->CurrentItem();
      // An item with subitems opens them and selects the first; otherwise Right moves to the next
      // bar button, if the popup came from one.
      if (item && item->Count() > 0) {
        w->OpenSubmenu();
        if (w->Child()) w->Child()->SelectItem(0);
      } else if (TToolbarButton98* button = BarButtonOf(w)) {
        NextMenuBarButton(button, 1, true);
      } else {
        w->SelectItem(-1);
      }
      break;
    }
    case VK_DOWN:
      w->SelectItem(w->Selected() + 1);
      w->Timer()->SetEnabled(false);
      break;
    case VK_F1: {
      ::TMenuItem* item = w->CurrentItem();
      TApplication* app = TApplicationRef::Get();
      if (!app->HelpFile().empty() && item && item->HelpContext() != 0) {
        // Both values are read before the popup closes, so nothing after CloseCurrentPopup has to
        // touch the item.
        const int context = item->HelpContext();
        const bool popupHelp = C.form && C.form->BorderIcons().Contains(biHelp);
        CloseCurrentPopup(true);
        app->HelpCommand(popupHelp ? HELP_CONTEXTPOPUP : HELP_CONTEXT, context);
        // Only F1's own key-up goes; nothing else of the queue.
        MSG next;
        if (PeekMessageA(&next, Message.hwnd, WM_KEYUP, WM_KEYUP, PM_NOREMOVE) && next.wParam == VK_F1)
          PeekMessageA(&next, Message.hwnd, WM_KEYUP, WM_KEYUP, PM_REMOVE);
      }
      break;
    }
    // Without these cases a lone Shift or Ctrl would be looked up as an accelerator and beep.
    case VK_SHIFT:
    case VK_CONTROL:
      break;
    default:
      PopupAccelerator(w, unsigned(Message.wParam));
      break;
  }
  return true;
}

// Needs a bar and a non-null HotButton, both of which HandleMenuMessage checks before calling.
// Like PopupKey it consumes every key.
bool BarKey(const MSG& Message, TKeyContext& C) {
  TMenusState& state = Menus();
  TToolbarButton97* hot = HotButton;
  switch (Message.wParam) {
    case VK_RETURN:
    case VK_SPACE:
    case VK_UP:
    case VK_DOWN:
      C.bar->SetKeyboardMode(false);
      PrepareKeyboardPopup(hot);
      hot->Click();
      break;
    case VK_ESCAPE:
      ShowMenuCaret();
      C.bar->SetKeyboardMode(false);
      state.LastMenuButton = dynamic_cast<TToolbarButton98*>(hot);
      hot->MouseExited();
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      state.LastMenuButton = dynamic_cast<TToolbarButton98*>(hot);
      hot->MouseExited();
      // Cleared before the search, while the local hot keeps the old button; if no neighbour is
      // found, that one is made hot again.
      HotButton = nullptr;
      TToolbarButton98* next = NextMenuBarButton(hot, Message.wParam == VK_LEFT ? -1 : 1, false);
      MakeHot(next ? next : hot);
      break;
    }
    default:
      if (TToolbarButton98* button = FindAccelButton(unsigned(Message.wParam))) {
        hot->MouseExited();
        button->Click();
      } else if (Message.wParam != VK_SHIFT && Message.wParam != VK_CONTROL) {
        MessageBeep(0);
      }
      break;
  }
  return true;
}

}  // namespace

void InstallMenuHook() {
  TUnitState& u = Unit();
  // The stored handle makes a second call do nothing, so messages are not handled twice.
  if (!u.GetMessageHook)
    u.GetMessageHook = SetWindowsHookExA(WH_GETMESSAGE, MenuGetMessageHook, nullptr, GetCurrentThreadId());
}

bool IsInsideCurrentPopup(TControl* Control) {
  if (!Control) return false;
  // Climbs the parents, so a control nested at any depth in a popup window counts as inside it.
  for (TControl* c = Control; c; c = c->Parent())
    if (dynamic_cast<TPopupMenu98Form*>(c)) return true;
  TPopupMenu98* popup = Menus().CurrentPopup;
  return popup && popup->PopupComponent() == Control && dynamic_cast<TToolbarButton97*>(Control);
}

void PopupAccelerator(TPopupMenu98Form* Window, unsigned Key) {
  ::TMenuItem* items = Window ? Window->Items() : nullptr;
  if (!items) {
    MessageBeep(0);
    return;
  }
  // SelectItem counts visible items only, so position runs apart from i: with the second of three
  // items hidden, the third has i = 2 but at = 1.
  for (int i = 0, position = 0; i < items->Count(); ++i) {
    ::TMenuItem* item = items->Items(i);
    if (!item->Visible()) continue;
    const int at = position++;
    if (!IsAccel(Key, item->Caption())) continue;
    // A disabled match ends the search silently: no beep, and no later item with the same letter
    // is tried.
    if (!item->Enabled()) return;
    if (item->Count() == 0) {
      // Chosen as by the mouse or Enter.
      try {
        Window->Choose(item);
      } catch (...) {
        ApplicationHandleException(item);
      }
    } else {
      Window->SelectItem(at);
      Window->SetChanged(false);
      Window->OpenSubmenu();
      if (Window->Child()) Window->Child()->SelectItem(0);
    }
    return;
  }
  MessageBeep(0);
}

bool HandleMenuMessage(const MSG& Message) {
  TMenusState& state = Menus();
  const UINT msg = Message.message;

  // Mouse messages return false on every path, so the press that closes a menu still reaches the
  // window under it.
  if (IsMouseButton(msg)) {
    if (IsPopupOpen()) {
      POINT p{};
      GetCursorPos(&p);
      if (IsInsideCurrentPopup(FindDragTarget(p, true))) return false;
      CloseCurrentPopup(true);
      state.AltCancelled = false;
      ShowMenuCaret();
    } else if (TMainMenu98* bar = CurrentMenuBar(); bar && HotButton && bar->KeyboardMode()) {
      HotButton->MouseExited();
      bar->SetKeyboardMode(false);
      ShowMenuCaret();
    }
    return false;
  }

  if (msg == WM_SYSKEYDOWN && Message.wParam == VK_SPACE) {
    if (HWND active = GetActiveWindow()) {
      POINT p{};
      GetCursorPos(&p);
      PostMessageA(active, WM_NCLBUTTONDOWN, HTSYSMENU, MAKELPARAM(p.x, p.y));
    }
    return true;
  }
  if (msg != WM_KEYDOWN && msg != WM_KEYUP && msg != WM_SYSKEYDOWN && msg != WM_SYSKEYUP) return false;

  const WPARAM key = Message.wParam;
  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  // Bit 30 of lParam is set on auto-repeat, so only the first press of Alt clears the flag and
  // holding it down does not.
  if (down && key == VK_MENU && !(Message.lParam & 0x40000000)) altCombined = false;
  else if (down && key != VK_MENU && GetKeyState(VK_MENU) < 0) altCombined = true;

  TKeyContext c = Context();
  if (down && c.bar && c.barEnabled && (c.barFormActive || c.childActive) && DispatchShortCut(Message)) return true;

  if (msg == WM_SYSKEYDOWN && (key == VK_OEM_MINUS || key == VK_SUBTRACT) && c.childActive) {
    if (c.child->HandleAllocated()) PostMessageA(c.child->Handle(), WM_NCLBUTTONDOWN, HTSYSMENU, 0);
    return true;
  }

  const bool menuKeyDown = (msg == WM_SYSKEYDOWN && (key == VK_MENU || key == VK_F10)) || (msg == WM_KEYDOWN && key == VK_F10);
  // Alt or F10 leaves the keyboard mode or an open menu; a button that is
  // only hot under the resting pointer does not count.
  if (menuKeyDown && c.bar && c.barFormActive && c.barEnabled &&
      ((HotButton && c.bar->KeyboardMode()) || IsPopupOpen())) {
    CloseCurrentPopup(true);
    if (TToolbarButton98* last = state.LastMenuButton) {
      last->MouseExited();
      last->SetDown(false);
    }
    if (HotButton) HotButton->MouseExited();
    if (c.form->CanFocus()) c.form->SetFocus();
    ShowMenuCaret();
    c.bar->SetKeyboardMode(false);
    // Makes the release of this same key, handled below, leave keyboard mode off.
    state.AltCancelled = true;
    return true;
  }

  const bool menuKeyUp = (msg == WM_SYSKEYUP && (key == VK_MENU || key == VK_F10)) || (msg == WM_KEYUP && key == VK_F10);
  if (menuKeyUp && c.bar && c.barFormActive && c.barEnabled) {
    if (!state.LastMenuButton) state.LastMenuButton = FirstMenuButton(c.bar);
    TToolbarButton98* last = state.LastMenuButton;
    if (!last) return false;
    // For Alt+F4 the F4 press has set altCombined, so letting go of Alt does not enter the bar.
    // F10 ignores the flag.
    const bool combined = key == VK_MENU && altCombined;
    altCombined = false;
    if ((!last->IsHot() || !c.bar->KeyboardMode()) && !state.AltCancelled && !combined) {
      MakeHot(last);
      c.bar->SetKeyboardMode(true);
      HideMenuCaret();
    }
    state.AltCancelled = false;
    return true;
  }

  if (msg == WM_SYSKEYDOWN && key >= '0' && key <= 'Z' && (c.barFormActive || c.childActive) && c.barEnabled) {
    if (c.deepest) {
      PopupAccelerator(c.deepest, unsigned(key));
      return true;
    }
    if (TToolbarButton98* button = FindAccelButton(unsigned(key))) {
      state.LastMenuButton = button;
      if (HotButton) HotButton->MouseExited();
      HotButton = nullptr;
      button->Click();
      button->MouseExited();
      ShowMenuCaret();
      if (c.bar) c.bar->SetKeyboardMode(false);
      // Alt is still down here; its release must not turn keyboard mode on after the click.
      state.AltCancelled = true;
      return true;
    }
    return false;
  }

  if (msg != WM_KEYDOWN) return false;
  state.AltCancelled = false;
  if (c.bar && c.barEnabled && c.bar->KeyboardMode() && HotButton && !c.deepest) return BarKey(Message, c);
  if (c.deepest) return PopupKey(Message, c);
  return false;
}

LRESULT CALLBACK MenuGetMessageHook(int Code, WPARAM WParam, LPARAM LParam) {
  HHOOK hook = Unit().GetMessageHook;
  // A message peeked with PM_NOREMOVE comes round again when it is removed, so acting on both
  // would handle one key twice.
  if (Code < 0 || WParam != PM_REMOVE) return CallNextHookEx(hook, Code, WParam, LParam);
  TApplication* app = TApplicationRef::Peek();
  HWND active = GetActiveWindow();
  if (!app || !app->Active() || (active && IsIconic(active))) return CallNextHookEx(hook, Code, WParam, LParam);
  auto* message = reinterpret_cast<MSG*>(LParam);
  try {
    // If handling throws, the exception is reported here instead of leaving the hook callback, and
    // the message is passed on unemptied.
    if (HandleMenuMessage(*message)) ZeroMemory(message, sizeof *message);
  } catch (...) {
    ApplicationHandleException(nullptr);
  }
  return CallNextHookEx(hook, Code, WParam, LParam);
}

}  // namespace AnimatedMenus98
