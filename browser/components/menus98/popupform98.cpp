/*
 * Runs one popup window per menu level, from measuring and opening to selection, choice and
 * closing. The levels are linked through parent_ and child_, and a submenu window takes its fonts,
 * animations and menu from the level that opens it. ShowAnimated picks options_, sizes the window
 * from the native menu handle and grows it frame by frame; after that mouse moves set selected_
 * and restart the timer, whose tick opens the submenu. Messages are pumped during animations, so a
 * menu can be closed in the middle of one: closed_ asks a running loop to stop, and animating_
 * tells other code that such a loop exists.
 */
#include "popupform98.h"

#include <algorithm>
#include <memory>

#include "mainmenu98.h"
#include "menubutton98.h"
#include "menuhook.h"
#include "menuunit.h"
#include "popupmenu98.h"
#include "stdctrls.h"
#include "toolwindow97.h"

namespace AnimatedMenus98 {

TRect MenuWorkArea(HWND Window) { return HintWorkArea(Window); }

TAnimationSteps AnimationSteps(int W, int H, int ItemHeight, bool DoubleSpeed, TAnimation Animation) {
  // The base step is 0.6 or 1.2 of a row: 19 pixels give 11, or 23 at double speed.
  const int k = std::max(1, int(Round(ItemHeight * (DoubleSpeed ? 1.2 : 0.6))));
  int verticalFrames = 1, horizontalFrames = 1;
  if (Animation == anVSlide || Animation == anUnfold) verticalFrames = H / k + 1;
  if (Animation == anHSlide || Animation == anUnfold) horizontalFrames = W / k + 1;
  const int frames = std::max(verticalFrames, horizontalFrames);
  TAnimationSteps steps;
  // Both directions share the larger frame count, so an unfolding window grows evenly. With k =
  // 11, a window 160 wide and 200 high has max(19, 15) = 19 frames; the integer divisions give 10
  // and 8, so the steps are 15 down and 13 across. A direction that does not move still gets a
  // step, which closing may use.
  steps.Vertical = std::max(1, int(Round((H / frames) * 1.5)));
  steps.Horizontal = std::max(1, int(Round((W / frames) * 1.5)) + 1);
  return steps;
}

namespace {

void HideHintWindow() {
  if (THintWindow98* hint = HintWindow()) hint->HideHint();
}

// The form a popup window answers to.
::TForm* OwnerForm(TComponent* Window) { return OwnerFormOf(Window->Owner()); }

// An animation runs for the life of the object.
struct TAnimating {
  bool& flag;
  explicit TAnimating(bool& Flag) : flag(Flag) { flag = true; }
  // Clears the flag on early returns and exceptions too, so that a failed opening does not leave
  // the window deaf to the mouse.
  ~TAnimating() { flag = false; }
  TAnimating(const TAnimating&) = delete;
  TAnimating& operator=(const TAnimating&) = delete;
};

}  // namespace

ORVO_CLASS_INFO(TPopupMenu98Form)

TPopupMenu98Form::TPopupMenu98Form(TComponent* AOwner)
    : ::TForm(AOwner), image_(new TBitmap), timer_(new TTimer(nullptr)) {
  if (!Unit().Initialized) Initialize();
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  // The timer stays off until ShowAnimated has finished; a tick during the opening could start a
  // submenu of a half-grown window.
  timer_->SetEnabled(false);
  timer_->SetInterval(unsigned(EffectivePopupDelay()));
  timer_->SetOnTimer(TNotifyEvent(this, &TPopupMenu98Form::PopupTimer));
  image_->Canvas()->SetFont(Font());
  SetBounds(0, 0, 0, 0);
  Show();
  InstallMenuHook();
}

TPopupMenu98Form::~TPopupMenu98Form() {
  Destroying();
  items_ = nullptr;
  currentItem_ = nullptr;
  timer_->SetEnabled(false);
  HideHintWindow();
  // The parent may already have put another window in child_, so the link is cleared only if it
  // still names this one.
  if (parent_ && parent_->child_ == this) parent_->child_ = nullptr;
  parent_ = nullptr;
  if (child_) DetachChild();
  // The window goes while the fields its messages use still exist.
  DestroyHandle();
  delete timer_;
  delete image_;
}

void TPopupMenu98Form::Loaded() {
  ::TForm::Loaded();
  EnsureShown();
}

void TPopupMenu98Form::EnsureShown() {
  // While the form is loading nothing is shown; Loaded calls this again after the inherited Loaded
  // has run.
  if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
  if (!Visible()) SetVisible(true);
  UpdateControlState();
}

void TPopupMenu98Form::CreateParams(TCreateParams& Params) {
  ::TForm::CreateParams(Params);
  // The tool window style keeps the popup out of the taskbar and the Alt+Tab list.
  Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

void TPopupMenu98Form::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  ::TForm::SetBounds(ALeft, ATop, AWidth, AHeight);
  ShowWhenOpen();
}

// A closed menu keeps its window without a size: hidden, so that it is no
// window of the program's to activate or list.
void TPopupMenu98Form::ShowWhenOpen() {
  if (!HandleAllocated()) return;
  const bool open = Showing() && IsShowing();
  if (open == (IsWindowVisible(Handle()) != 0)) return;
  if (open) {
    // SW_SHOWNA and SWP_NOACTIVATE leave the activation with the form the menu belongs to.
    ShowWindow(Handle(), SW_SHOWNA);
    SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  } else {
    ShowWindow(Handle(), SW_HIDE);
  }
}

void TPopupMenu98Form::SetMenu(TPopupMenu98* Value) {
  if (menu_ == Value) return;
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = Value;
  // The notification is what lets menu_ be cleared when the menu component is destroyed before
  // this window.
  if (Value) Value->FreeNotification(this);
}

void TPopupMenu98Form::Notification(TComponent* AComponent, TOperation Operation) {
  ::TForm::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == menu_) {
    menu_ = nullptr;
    // options_ points into the menu component, so it goes together with menu_. The measuring
    // methods then return 0, and the animation loops end at their next look at menu_.
    options_ = nullptr;
    timer_->SetEnabled(false);
  }
}

// ---------------------------------------------------------------------------
// Measuring.

TControl* TPopupMenu98Form::ItemControl(const std::string& Text) {
  // A caption of the form "::Name" puts a control owned by this window in the row.
  // "::Edit1\tCtrl+E" looks up "Edit1"; a name that is not found, or is no control, gives nullptr
  // and the row is treated as text.
  if (Text.size() < 2 || Text.compare(0, 2, "::") != 0) return nullptr;
  std::string name = Text.substr(2);
  name = name.substr(0, name.find('\t'));
  return dynamic_cast<TControl*>(FindComponent(name));
}

bool TPopupMenu98Form::EntryText(int Position, TMenuEntry& Entry) {
  if (!ReadMenuEntry(menuHandle_, Position, Entry)) return false;
  // An owner-drawn entry yields no text from the native menu, so it is rebuilt from the item in
  // the same "caption, tab, shortcut" form that ContentWidth splits. Without a matching item the
  // text stays empty.
  if (Entry.Type & MFT_OWNERDRAW) {
    if (::TMenuItem* item = ItemAt(Position)) {
      Entry.Text = item->Caption();
      if (item->ShortCut()) Entry.Text += "\t" + ShortCutToText(item->ShortCut());
    }
  }
  return true;
}

int TPopupMenu98Form::RowHeight(int Position) {
  TMenuEntry entry;
  if (!options_ || !EntryText(Position, entry)) return 0;
  if (entry.Separator()) return options_->SeparatorHeight();
  if (TControl* control = ItemControl(entry.Text)) return control->Height();
  return options_->ItemHeight();
}

int TPopupMenu98Form::ContentHeight() {
  if (!menuHandle_ || !options_) return 0;
  // One gap above the first row and one below each row. Three rows of 19 and a separator of 11
  // without gaps make 68, to which ShowAnimated adds 6.
  int height = options_->ItemSpace();
  const int count = std::max(GetMenuItemCount(menuHandle_), 0);
  for (int i = 0; i < count; ++i) {
    TMenuEntry entry;
    if (!EntryText(i, entry)) continue;
    height += RowHeight(i) + options_->ItemSpace();
  }
  if (options_->FitToBackground() && !options_->Background()->Empty())
    height = std::max(height, options_->Background()->Height() - 3);
  return height;
}

int TPopupMenu98Form::ContentWidth() {
  if (!menuHandle_ || !options_) return 0;
  TCanvas* canvas = image_->Canvas();
  canvas->SetFont(Font());
  const TFontStyles plain = canvas->Font()->Style();
  int captionWidth = 0, shortcutWidth = 0;
  const int count = std::max(GetMenuItemCount(menuHandle_), 0);
  for (int i = 0; i < count; ++i) {
    TMenuEntry entry;
    if (!EntryText(i, entry) || entry.Separator()) continue;
    // The default entry is measured in bold, since bold text is wider; the plain style is put back
    // after the loop.
    canvas->Font()->SetStyle((entry.State & MFS_DEFAULT) ? plain + TFontStyles{fsBold} : plain);
    if (TControl* control = ItemControl(entry.Text)) {
      captionWidth = std::max(captionWidth, control->Width());
      continue;
    }
    const size_t tab = entry.Text.find('\t');
    captionWidth = std::max(captionWidth, canvas->TextWidth(StripHotkey(entry.Text.substr(0, tab))));
    if (tab != std::string::npos) shortcutWidth = std::max(shortcutWidth, canvas->TextWidth(entry.Text.substr(tab + 1)));
  }
  canvas->Font()->SetStyle(plain);
  captionColumnWidth_ = captionWidth;
  // Captions and shortcuts form two columns, so their widest entries are added even when they come
  // from different rows: captions of 80 and 50 with shortcuts of 0 and 40 need 120. The title band
  // counts at the top level only.
  int width = captionWidth + shortcutWidth;
  if (!parent_ && options_->Title()->Visible()) width += options_->Title()->Width();
  // The margins ShowAnimated adds later are taken off first. A background 200 wide with Indent 27
  // asks for 142 here, and the window becomes 142 + 54 + 10 = 206 wide.
  if (options_->FitToBackground() && !options_->Background()->Empty())
    width = std::max(width, options_->Background()->Width() - (2 * options_->Indent() + 4));
  return width;
}

// Leaves out the frame and the gap above the first row. A submenu placed at this height therefore
// has its own first row level with the selected one, as long as both levels use the same ItemSpace
// and the submenu is not moved to fit the screen.
int TPopupMenu98Form::SelectedItemTop() {
  if (!items_ || !options_ || selected_ < 0 || selected_ >= itemCount_) return 0;
  int top = 0;
  for (int i = 0; i < selected_; ++i) top += RowHeight(i) + options_->ItemSpace();
  return top;
}

int TPopupMenu98Form::ItemAtPoint(int X, int Y) {
  if (!menuHandle_ || !options_) return -1;
  // Rows are painted from 3 pixels below the top (the frame) on.
  int bottom = options_->ItemSpace() + 3;
  if (Y < bottom) return -1;
  if (!parent_ && options_->Title()->Visible()) {
    TTitle* title = options_->Title();
    if (title->Align() == alLeft && X < title->Width()) return -1;
    if (title->Align() == alRight && X >= image_->Width() - title->Width()) return -1;
  }
  const int count = std::max(GetMenuItemCount(menuHandle_), 0);
  for (int i = 0; i < count; ++i) {
    const int h = RowHeight(i);
    if (h <= 0) continue;
    // With ItemSpace 2 and rows of 19, the first row covers Y 5 to 23, 24 and 25 are a gap that
    // hits nothing, and the second row starts at 26.
    if (Y < bottom + h) return i;
    bottom += h;
    if (Y < bottom + options_->ItemSpace()) return -1;
    bottom += options_->ItemSpace();
  }
  return -1;
}

::TMenuItem* TPopupMenu98Form::ItemAt(int Position) const {
  if (!items_ || Position < 0) return nullptr;
  for (int i = 0, n = 0; i < items_->Count(); ++i) {
    ::TMenuItem* item = items_->Items(i);
    // Position counts visible items, as hidden ones have no entry in the native menu. With A, a
    // hidden B and C, position 1 is C.
    if (!item->Visible()) continue;
    if (n++ == Position) return item;
  }
  return nullptr;
}

::TMenuItem* TPopupMenu98Form::CurrentItem() {
  currentItem_ = ItemAt(selected_);
  return currentItem_;
}

// ---------------------------------------------------------------------------
// Selection.

void TPopupMenu98Form::SelectItem(int Position) {
  HideHintWindow();
  if (Position == selected_) return;
  previous_ = selected_;
  selected_ = Position;
  changed_ = true;
  if (!menuHandle_) return;
  // The caller passes a neighbour of the current row, possibly one past either end, and the sign
  // tells which way to go on. In a menu of four, 4 becomes -1 and then 0, while -1 becomes 3.
  // Grayed entries are not passed over.
  const int direction = Position > previous_ ? 1 : -1;
  const int count = std::max(GetMenuItemCount(menuHandle_), 0);
  // Separators and unreadable entries are passed over; all of them: back
  // where the selection was.
  int guard = 2 * count + 4;
  while (selected_ != previous_) {
    if (--guard < 0) {
      selected_ = previous_;
      break;
    }
    if (selected_ < 0) selected_ = count - 1;
    else if (selected_ >= count) selected_ = -1;
    TMenuEntry entry;
    if (selected_ < 0 || !ReadMenuEntry(menuHandle_, selected_, entry) || entry.Separator()) {
      selected_ += direction;
      continue;
    }
    break;
  }
  // Marks the selection as made by keys, so that PopupTimer does not open its submenu.
  keyboard_ = true;
  Paint();
  SelectItemHint(CurrentItem(), false);
}

void TPopupMenu98Form::PrepareKeyboardSelection() {
  previous_ = -1;
  selected_ = 0;
  changed_ = true;
  keyboard_ = true;
  // Makes MouseMove drop the next real move, so that a small push of the mouse does not take the
  // selection from the first row at once.
  skipMove_ = true;
}

// ---------------------------------------------------------------------------
// Submenus.

void TPopupMenu98Form::DetachChild() {
  TPopupMenu98Form* child = child_;
  if (!child) return;
  // The links are cut before HideWindow, which pumps messages: code run from there must not reach
  // the child through this window. An animating child is not hidden here; closed_ makes its own
  // loop stop.
  child_ = nullptr;
  child->parent_ = nullptr;
  child->closed_ = true;
  if (!child->animating_) child->HideWindow();
  child->Release();
}

void TPopupMenu98Form::OpenSubmenu() {
  if (child_) {
    TPopupMenu98Form* old = child_;
    child_ = nullptr;
    old->closed_ = true;
    old->parent_ = nullptr;
    if (!old->animating_) {
      old->CloseAnimated();
      old->Release();
    }
    // An opening one stops at its next frame and is released by its opener.
  }
  PumpPaintMessages();
  TMenuEntry entry;
  // The old submenu is already closed at this point, so selecting an entry without a submenu still
  // closes the one that was open.
  if (!ReadMenuEntry(menuHandle_, selected_, entry) || !entry.SubMenu || entry.Grayed()) return;
  auto* window = new TPopupMenu98Form(Owner());
  try {
    window->SetFont(Font());
    window->parent_ = this;
    window->openAnimation_ = openAnimation_;
    window->closeAnimation_ = closeAnimation_;
    window->SetMenu(menu_);
    window->menuHandle_ = entry.SubMenu;
    window->items_ = CurrentItem();
    // The link is set before any handler or animation runs, so that a close request arriving
    // meanwhile finds the new window and can stop it.
    child_ = window;
    // OnClick runs before ShowAnimated counts and measures the rows, so entries the handler
    // changes in this submenu are taken into account.
    if (window->items_ && window->items_->OnClick()) window->items_->Click();
    // The submenu overlaps the right edge by 7 pixels. It starts without a size, and ShowAnimated
    // may move it.
    const TPoint at = ClientToScreen(TPoint{Width() - 7, SelectedItemTop()});
    window->SetBounds(at.x, at.y, 0, 0);
    if (window->ShowAnimated()) return;
  } catch (...) {
    if (child_ == window) child_ = nullptr;
    window->parent_ = nullptr;
    window->HideWindow();
    window->Release();
    ApplicationHandleException(this);
    return;
  }
  // Closed while it opened.
  if (child_ == window) child_ = nullptr;
  window->parent_ = nullptr;
  window->HideWindow();
  window->Release();
}

// ---------------------------------------------------------------------------
// Showing and closing.

bool TPopupMenu98Form::ShowAnimated() {
  hStep_ = vStep_ = 1;
  int framesToSound = 3;
  TAnimating animating(animating_);
  closed_ = false;
  movedWhileOpening_ = false;
  if (!menu_) return false;
  TOptions* menuOptions = menu_->Options();
  const int frameTime = menuOptions->Timeout();
  int lag = 0;

  options_ = menuOptions;
  // Options for the item whose submenu this is replace the common ones; with several for one item
  // the last wins. The null test keeps a menu without items from matching options that have no
  // item set.
  for (int i = 0; i < menu_->Submenus()->Count(); ++i)
    if (TSubmenuOptions* sub = menu_->Submenus()->Items(i); sub->MenuItem() && sub->MenuItem() == items_) options_ = sub;

  const TRect work = MenuWorkArea(Handle());
  itemCount_ = std::max(GetMenuItemCount(menuHandle_), 0);
  // Captions of 100 and shortcuts of 40 with Indent 27 give 140 + 54 + 10 = 204.
  const int W = ContentWidth() + 2 * options_->Indent() + 10;
  const int H = ContentHeight() + 6;
  image_->SetSize(W, H);
  upward_ = leftward_ = false;

  // The button of the bar this menu drops from.
  TToolbarButton98* barButton = !parent_ && CurrentMenuBar() ? menu_->MenuBarButton() : nullptr;
  const int anchorX = barButton ? barButton->ClientToScreen(TPoint{0, 0}).x : 0;
  const bool verticalButton = barButton && barButton->IsVertical();
  int left = Left(), top = Top();

  if (work.right < left + W) {
    if (anchorX && verticalButton) {
      left = anchorX - W;
    } else if (parent_) {
      // A submenu without room on the right goes to the left of its parent. A vertical slide has
      // its full width from the start and needs the final left edge now; a window that opens
      // sideways starts at its right edge and moves left as it grows.
      left = openAnimation_ == anVSlide ? parent_->Left() - W + 6 : parent_->Left() + 6;
      leftward_ = true;
    } else {
      left = work.right - W;
    }
  }
  if (left <= 0) left = 1;

  TComponent* invoker = menu_->PopupComponent();
  // The menu opens upward when it would reach the bottom of the work area and fits above. With the
  // bottom at 1000 and top at 900, a height of 200 opens upward, while 950 does not and is shifted
  // up to 50 instead.
  upward_ = top + H >= work.bottom && top >= H && openAnimation_ != anHSlide;
  if (auto* control = dynamic_cast<TControl*>(invoker); control && control->Height() > top) upward_ = false;
  if (upward_) {
    auto* control = dynamic_cast<TControl*>(invoker);
    const bool button = dynamic_cast<TToolbarButton97*>(invoker) || dynamic_cast<TButton*>(invoker);
    auto* bar = dynamic_cast<TToolbarButton98*>(invoker);
    // Raises the starting edge by the button's height and 2 pixels, so that the menu grows upward
    // from above the button and does not cover it.
    if (button && control && (!bar || !bar->IsVertical())) top = top - control->Height() - 2;
    if (!anchorX && dynamic_cast<TSystemMenu98*>(menu_))
      if (auto* form = dynamic_cast<TForm*>(invoker)) top = form->Top() + 3;
  } else {
    if (work.bottom < top + H) {
      top = work.bottom - H;
      // Shifted up, the menu would cover the bar button it drops from, so it moves beside it: to
      // the right if there is room, else to the left.
      if (anchorX && barButton && !verticalButton) {
        if (work.right < left + W + barButton->Width()) left = anchorX - W;
        else left = left + barButton->Width();
      }
    }
  }
  if (top <= 0) top = 1;
  SetBounds(left, top, Width(), Height());

  TAnimation animation = openAnimation_;
  // anSmart and anPopup change openAnimation_ after choosing the animation for this level.
  // OpenSubmenu copies the field, so the top level slides down or unfolds and the submenus slide
  // sideways. anRandom stays, and each level draws anew.
  switch (openAnimation_) {
    case anRandom:
      animation = Random(2) ? anHSlide : anVSlide;
      break;
    case anSmart:
      animation = anVSlide;
      openAnimation_ = anHSlide;
      break;
    case anPopup:
      animation = anUnfold;
      openAnimation_ = anHSlide;
      break;
    default:
      break;
  }

  const TAnimationSteps steps = AnimationSteps(W, H, options_->ItemHeight(), menuOptions->DoubleSpeed(), animation);
  vStep_ = steps.Vertical;
  hStep_ = steps.Horizontal;

  // A direction that is animated starts at 0, the other at its full size.
  int w = (animation == anHSlide || animation == anUnfold) ? 0 : W;
  int h = (animation == anVSlide || animation == anUnfold) ? 0 : H;
  int x = Left(), y = Top();

  PumpMouseMoves();
  // The pumped messages may have closed the menu; false tells the caller to clean up.
  if (closed_ || !menu_) return false;
  fullRepaint_ = true;
  Paint();
  ActivateShown();

  while (w < W || h < H) {
    const DWORD t0 = GetTickCount();
    if (w < W) {
      // The step that would reach the full size is not made here: the loop ends and the exact size
      // is set below it. When unfolding, the first direction to get there ends both.
      if (w + hStep_ >= W) break;
      w += hStep_;
      // Moving left by as much as the width grows keeps the right edge still; upward_ does the
      // same for the bottom edge.
      if (leftward_) x = Left() - hStep_;
    }
    if (h < H) {
      if (h + vStep_ >= H) break;
      h += vStep_;
      if (upward_) y = Top() - vStep_;
    }
    SetBounds(x, y, w, h);
    Paint();
    PumpMouseMoves();
    if (closed_ || !menu_) return false;
    PumpPaintMessages();
    w = Width();
    h = Height();
    // The sound comes with the third frame. A shorter animation leaves the counter above 0, and
    // the sound is played after the loop instead.
    if (framesToSound >= 0 && --framesToSound == 0) PlayMenuSound(Unit().PopupSound);
    // With 20 ms per frame, one that took 35 leaves a lag of -15. Two following frames of 10 ms
    // bring it to -5 and then 0 without sleeping, and the next one sleeps again.
    int remaining = frameTime - int(GetTickCount() - t0);
    if (remaining < 0) {
      lag += remaining;
      remaining = 0;
    }
    if (lag == 0) {
      if (remaining > 0) Sleep(DWORD(remaining));
    } else {
      // Behind: no sleep until the frames have caught up.
      lag += remaining;
      if (lag > 0) lag = 0;
    }
  }

  // Top and Height still describe the last frame, so their sum is the fixed bottom edge: a frame
  // at 700 with height 180 ends at 680 for a full height of 200.
  if (upward_) y = Top() + Height() - H;
  if (leftward_) x = Left() + Width() - W;
  SetBounds(x, y, W, H);
  Paint();
  if (framesToSound > 0) PlayMenuSound(Unit().PopupSound);
  closed_ = false;
  if (menu_) timer_->SetEnabled(true);
  // A move made while the window unfolded was passed over; the row the
  // pointer rests on now is selected as if it had just moved there.
  if (movedWhileOpening_ && HandleAllocated()) {
    movedWhileOpening_ = false;
    POINT p{};
    GetCursorPos(&p);
    ::ScreenToClient(Handle(), &p);
    // The move is posted, not handled directly, because MouseMove ignores moves until animating_
    // falls at the end of this method.
    if (p.x >= 0 && p.y >= 0 && p.x < Width() && p.y < Height())
      PostMessageA(Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
  }
  return true;
}

bool TPopupMenu98Form::CloseAnimated() {
  timer_->SetEnabled(false);
  TAnimating animating(animating_);
  // From here on a closed_ that turns true means that someone wants the window gone at once, and
  // the loop skips its remaining frames.
  closed_ = false;
  if (menu_ && menu_->OnMenuClose) {
    TNotifyEvent handler = menu_->OnMenuClose;
    handler(CurrentItem());
  }
  TAnimation animation = closeAnimation_;
  switch (closeAnimation_) {
    case anRandom:
      animation = Random(2) ? anHSlide : anVSlide;
      break;
    case anSmart:
      animation = parent_ ? anHSlide : anVSlide;
      break;
    case anPopup:
      animation = parent_ ? anHSlide : anUnfold;
      break;
    default:
      break;
  }
  // A direction that does not shrink has its present size as target, so the loop leaves it alone.
  const int targetHeight = (animation == anVSlide || animation == anUnfold) ? 0 : Height();
  const int targetWidth = (animation == anHSlide || animation == anUnfold) ? 0 : Width();
  PlayMenuSound(Unit().CloseSound);
  // Closing reuses the steps of the opening; the minimum of 1 guarantees that the loop makes
  // progress.
  const int hStep = std::max(hStep_, 1), vStep = std::max(vStep_, 1);
  while (menu_ && (Width() > targetWidth || Height() > targetHeight)) {
    int x = Left(), y = Top(), w = Width(), h = Height();
    if (w > targetWidth) {
      const int old = w;
      w = std::max(w - hStep, 0);
      if (leftward_) x += old - w;
    }
    if (h > targetHeight) {
      const int old = h;
      h = std::max(h - vStep, 0);
      if (upward_) y += old - h;
    }
    if (closed_) {
      HideWindow();
      return true;
    }
    SetBounds(x, y, w, h);
    Paint();
    PumpPaintMessages();
  }
  closed_ = false;
  HideWindow();
  return true;
}

void TPopupMenu98Form::HideWindow() {
  timer_->SetEnabled(false);
  // The child does the same in turn, so the whole chain below closes. The zero size then hides the
  // native window through ShowWhenOpen.
  DetachChild();
  SetBounds(Left(), Top(), 0, 0);
  selected_ = -1;
  PumpPaintMessages();
}

void TPopupMenu98Form::ActivateShown() {
  // With the main form hidden the program may have no window in front, and PopupTimer would take
  // that for a switch to another program and close the menu.
  if (TApplication* app = TApplicationRef::Peek(); app && app->MainForm() && !app->MainForm()->Visible())
    SetForegroundWindow(Handle());
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  HideMenuCaret();
  SelectItemHint(CurrentItem(), false);
}

void TPopupMenu98Form::BringChainToFront() {
  if (closed_) return;
  // Going from parent to child leaves each submenu above the level that opened it, and the hint
  // comes last to stay above them all.
  for (TPopupMenu98Form* w = this; w; w = w->child_)
    if (w->HandleAllocated())
      SetWindowPos(w->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  if (THintWindow98* hint = HintWindow(); hint && hint->HandleAllocated() && IsWindowVisible(hint->Handle()))
    SetWindowPos(hint->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TPopupMenu98Form::PopupTimer(TObject*) {
  // Off while the tick is handled, because OpenSubmenu pumps messages and runs an animation. It is
  // switched on again at the end if the menu is still open.
  timer_->SetEnabled(false);
  if (changed_) {
    changed_ = false;
    ::TMenuItem* item = CurrentItem();
    // A selection made by keys opens its submenu by Right or Enter only.
    if (!keyboard_) {
      SelectItemHint(item, true);
      // A submenu already open for this item is left alone. For other items OpenSubmenu is called
      // even when they have no submenu, which closes the one left open by the previous row.
      if (!child_ || child_->items_ != item) OpenSubmenu();
    }
  }
  // Another program came to the front: the menu closes.
  if (HWND front = GetForegroundWindow()) {
    TApplication* app = TApplicationRef::Peek();
    THintWindow98* hint = HintWindow();
    const bool ours = dynamic_cast<::TForm*>(FindControl(front)) || (app && front == app->Handle()) ||
                      (hint && hint->HandleAllocated() && front == hint->Handle());
    if (!ours) {
      ShowMenuCaret();
      CloseCurrentPopup(false);
      if (TMainMenu98* bar = CurrentMenuBar()) bar->SetKeyboardMode(false);
      return;
    }
  }
  if (!closed_ && IsShowing()) timer_->SetEnabled(true);
}

// ---------------------------------------------------------------------------
// The mouse.

void TPopupMenu98Form::MouseMove(TShiftState Shift, int X, int Y) {
  ::TForm::MouseMove(Shift, X, Y);
  if (animating_ && !closed_) movedWhileOpening_ = true;
  if (animating_ || closed_) return;
  const TPoint at = ClientToScreen(TPoint{X, Y});
  TPoint& last = Menus().LastPopupMouse;
  // Windows also sends mouse moves when a window appears under a pointer at rest. Positions within
  // 2 pixels of the last one in both directions do not count, so they cannot override a selection
  // made by keys.
  if (std::abs(at.x - last.x) <= 2 && std::abs(at.y - last.y) < 3) return;
  last = at;
  if (skipMove_) {
    skipMove_ = false;
    return;
  }
  const int position = ItemAtPoint(X, Y);
  if (position == selected_) return;
  // Switching the timer off and on restarts its interval: a pointer that changes rows every 100 ms
  // at a delay of 250 opens nothing until it rests.
  timer_->SetEnabled(false);
  ShowStatusText("");
  HideHintWindow();
  previous_ = selected_;
  selected_ = position;
  changed_ = true;
  keyboard_ = false;
  Paint();
  SelectItemHint(CurrentItem(), false);
  timer_->SetEnabled(true);
}

void TPopupMenu98Form::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  ::TForm::MouseDown(Button, Shift, X, Y);
  HideHintWindow();
  BringChainToFront();
}

void TPopupMenu98Form::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  ::TForm::MouseUp(Button, Shift, X, Y);
  if (animating_ || closed_) return;
  ShowStatusText("");
  HideHintWindow();
  ::TMenuItem* item = CurrentItem();
  // A click on the item whose submenu is already open keeps it open and only returns the focus to
  // the form.
  if (child_ && child_->IsShowing() && child_->items_ == item) {
    if (::TForm* owner = OwnerForm(this); owner && owner->Visible() && owner->CanFocus()) owner->SetFocus();
    return;
  }
  // Either no row was hit or the menu is known by its handle alone; ReadMenuEntry refuses position
  // -1, so the first case does nothing.
  if (!item) {
    ChooseHandleOnly(selected_);
    return;
  }
  if (item->Count() > 0) {
    OpenSubmenu();
    return;
  }
  if (!item->Enabled() || item->IsLine()) return;
  Choose(item);
}

void TPopupMenu98Form::Choose(::TMenuItem* Item) {
  TPopupMenu98* menu = menu_;
  timer_->SetEnabled(false);
  // The menu closes before the handlers run, so a dialog opened by a command does not appear
  // beneath it. OnMenuCommand comes before the item's own click, and Item is nullptr for a menu
  // without items.
  CloseCurrentPopup(true);
  closed_ = true;
  if (::TForm* owner = OwnerForm(this); owner && owner->HandleAllocated())
    SendMessageA(owner->Handle(), WM_NCACTIVATE, TRUE, 0);
  ShowMenuCaret();
  PlayMenuSound(Unit().CommandSound);
  if (menu && menu->OnMenuCommand) {
    TNotifyEvent handler = menu->OnMenuCommand;
    handler(Item);
  }
  if (Item) Item->Click();
}

// A chosen entry of a menu known only by its handle.
void TPopupMenu98Form::ChooseHandleOnly(int Position) {
  TMenuEntry entry;
  // The entry is read before Choose closes the menu, since its Id is needed afterwards for
  // WM_COMMAND.
  if (!ReadMenuEntry(menuHandle_, Position, entry) || entry.Separator() || entry.Grayed() || entry.SubMenu) return;
  Choose(nullptr);
  if (::TForm* owner = OwnerForm(this); owner && owner->HandleAllocated())
    PostMessageA(owner->Handle(), WM_COMMAND, entry.Id, 0);
  if (TMainMenu98* bar = CurrentMenuBar()) bar->RefreshMdiButtons();
}

void TPopupMenu98Form::MouseLeft() {
  if (animating_) return;
  TMenuEntry entry;
  // A row with a submenu stays selected, so that it remains marked while the pointer moves on into
  // that submenu.
  if (!ReadMenuEntry(menuHandle_, selected_, entry) || !entry.SubMenu) {
    previous_ = selected_;
    selected_ = -1;
    changed_ = true;
    Paint();
  }
  ShowStatusText("");
  HideHintWindow();
}

// ---------------------------------------------------------------------------
// Messages.

void TPopupMenu98Form::WMMouseActivate(TMessage& Message) {
  // The click still arrives as a normal mouse message, but the popup does not become active.
  Message.Result = MA_NOACTIVATE;
  if (::TForm* owner = OwnerForm(this); owner && owner->HandleAllocated() && GetActiveWindow() != owner->Handle())
    SetActiveWindow(owner->Handle());
}

void TPopupMenu98Form::WMActivate(TMessage& Message) {
  ::TForm* owner = OwnerForm(this);
  if (LOWORD(Message.WParam) != WA_ACTIVE || !owner) {
    ::TForm::Dispatch(Message);
    return;
  }
  // The caption of the form the menu belongs to stays active.
  ::TForm* form = owner;
  // An MDI child is passed over for the form that owns it, as far up as needed.
  while (form->FormStyle() == fsMDIChild)
    if (auto* next = dynamic_cast<::TForm*>(form->Owner())) form = next;
    else break;
  if (form->Visible() && !form->ComponentState().Contains(csDestroying) && form->HandleAllocated())
    SendMessageA(form->Handle(), WM_NCACTIVATE, TRUE, 0);
}

void TPopupMenu98Form::SetZOrder(bool TopMost) {
  if (Parent()) {
    ::TForm::SetZOrder(TopMost);
    return;
  }
  if (!HandleAllocated()) return;
  HWND after = TopMost ? HWND_TOP : HWND_BOTTOM;
  // A window that stays on top has to be ordered within the topmost group; plain HWND_TOP is for
  // the other styles.
  if (FormStyle() == fsStayOnTop) after = TopMost ? HWND_TOPMOST : HWND_NOTOPMOST;
  SetWindowPos(Handle(), after, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TPopupMenu98Form::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEACTIVATE:
      WMMouseActivate(Message);
      return;
    case WM_ACTIVATE:
      WMActivate(Message);
      return;
    case WM_SETFOCUS:
      // Focus that arrives during an animation goes back to the form, so opening a menu does not
      // take the keyboard from its controls.
      if (::TForm* owner = OwnerForm(this); animating_ && owner && owner->Visible() && owner->CanFocus()) {
        owner->SetFocus();
        return;
      }
      break;
    case WM_ERASEBKGND:
      // Paint covers the window with the image.
      Message.Result = 1;
      return;
    case CM_MOUSELEAVE:
      ::TForm::Dispatch(Message);
      MouseLeft();
      return;
    case CM_SHOWINGCHANGED:
      // Shown without taking the activation from the form.
      ShowWhenOpen();
      return;
    default:
      break;
  }
  ::TForm::Dispatch(Message);
}

}  // namespace AnimatedMenus98
