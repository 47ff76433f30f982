/*
 * Drives popup menus with simulated mouse and keyboard input and reads the outcome back from the
 * screen. Each test gets its own application object and unit, while the menu state and the list of
 * sounds are shared and are reset between tests. RunWithInput plays a script on a second thread
 * while the calling thread goes on dispatching messages, so the Send functions can sleep without
 * stalling the menu.
 */
#include "fixture.h"

namespace menus98test {

namespace {
void RecordSound(const std::string& Name) { MenuTest::Sounds().push_back(Name); }
}  // namespace

std::vector<std::string>& MenuTest::Sounds() {
  static std::vector<std::string> sounds;
  return sounds;
}

void MenuTest::SetUp() {
  app_ = std::make_unique<TApplication>(nullptr);
  app_->OnException = [](TObject*, const std::exception& E) {
    ADD_FAILURE() << "unexpected exception reached the application: " << E.what();
  };
  unit_ = std::make_unique<TUnit>();
  Sounds().clear();
  // The previous procedure is kept so that TearDown can put it back.
  oldSound_ = SetMenuSoundProc(RecordSound);
  Menus().PopupDelay = 50;
  MouseAway();
}

void MenuTest::TearDown() {
  // The popup closes first, while the application and the unit still exist. After that the handler
  // is silenced, so an exception during the clean-up does not fail the test.
  CloseCurrentPopup(false);
  app_->OnException = [](TObject*, const std::exception&) {};
  app_.reset();
  unit_.reset();
  SetMenuSoundProc(oldSound_);
  Menus() = TMenusState{};
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  ReleaseCapture();
  // Key state outlives the test, so a script that stopped halfway could leave a modifier held down
  // for the next one.
  for (WORD key : {VK_MENU, VK_CONTROL, VK_SHIFT}) KeyEvent(key, true);
}

void MenuTest::MouseAway() { MoveMouse(GetSystemMetrics(SM_CXSCREEN) - 3, GetSystemMetrics(SM_CYSCREEN) - 3); }

AnimatedMenus98::TForm* MenuTest::ShowForm(int X, int Y, int W, int H) {
  // Owned by the application object, which frees the form when TearDown resets it.
  form = new AnimatedMenus98::TForm(app());
  form->SetBounds(X, Y, W, H);
  form->Show();
  PumpUntil([&] { return IsWindowVisible(form->Handle()) != 0; });
  SetForegroundWindow(form->Handle());
  SetActiveWindow(form->Handle());
  PumpUntil([&] { return GetActiveWindow() == form->Handle() && app()->Active(); }, 2000);
  return form;
}

AnimatedMenus98::TMenuItem* AddItem(::TMenuItem* Parent, const std::string& Caption, TShortCut ShortCut,
                                    TNotifyEvent OnClick) {
  // Owned as a form's items are: by the form that holds the menu.
  TComponent* owner = Parent->Owner();
  if (!owner && Parent->GetParentMenu()) owner = Parent->GetParentMenu()->Owner();
  auto* item = new AnimatedMenus98::TMenuItem(owner);
  item->SetCaption(Caption);
  item->SetShortCut(ShortCut);
  item->SetOnClick(std::move(OnClick));
  Parent->Add(item);
  return item;
}

TPopupMenu98* SampleMenu(TComponent* Owner) {
  auto* menu = new TPopupMenu98(Owner);
  // Without animation the window need not pass through intermediate stages before its pixels are
  // compared.
  menu->Options()->SetOpenAnimation(anNone);
  menu->Options()->SetCloseAnimation(anNone);
  ::TMenuItem* root = menu->Items();
  AddItem(root, "&Open", scCtrl | 'O');
  AddItem(root, "&Save");
  AddItem(root, "-");
  AddItem(root, "&Disabled")->SetEnabled(false);
  AddItem(root, "C&hecked")->SetChecked(true);
  auto* more = AddItem(root, "&More");
  AddItem(more, "Sub &one");
  AddItem(more, "Sub &two");
  return menu;
}

Image ScreenImage(const RECT& R) {
  const int w = R.right - R.left, h = R.bottom - R.top;
  if (w <= 0 || h <= 0) return Image();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP copy = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(memory, copy);
  BitBlt(memory, 0, 0, w, h, screen, R.left, R.top, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  Image image = ImageFromBitmap(copy);
  DeleteObject(copy);
  return image;
}

RECT WindowRect(HWND Wnd) {
  RECT r{};
  GetWindowRect(Wnd, &r);
  return r;
}

Image WindowImage(HWND Wnd) {
  UpdateWindow(Wnd);
  PumpFor(10);
  return ScreenImage(WindowRect(Wnd));
}

Rgba ScreenColor(TColor Color) {
  // As the screen stores it: a 16-bit screen rounds.
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetNearestColor(screen, ColorToRGB(Color));
  ReleaseDC(nullptr, screen);
  return Rgba{GetRValue(c), GetGValue(c), GetBValue(c), 255};
}

int CountColor(const Image& Image, const RECT& R, Rgba Colour) {
  int n = 0;
  // Right and bottom are exclusive, and the rectangle is clipped to the image, so one that reaches
  // outside is counted in part.
  for (int y = std::max<int>(R.top, 0); y < std::min<int>(R.bottom, Image.height); ++y)
    for (int x = std::max<int>(R.left, 0); x < std::min<int>(R.right, Image.width); ++x)
      if (Image.at(x, y) == Colour) ++n;
  return n;
}

void RunWithInput(const std::function<void()>& Script, int TimeoutMs) {
  struct Call {
    static DWORD WINAPI Run(LPVOID P) {
      (*static_cast<const std::function<void()>*>(P))();
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, &Call::Run, const_cast<std::function<void()>*>(&Script), 0, nullptr);
  PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, TimeoutMs);
  // Waits on even after the timeout, because the thread still uses the caller's Script. From here
  // on no messages are dispatched.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  PumpFor(50);
}

void SendMove(int X, int Y) {
  SendMouseTo(X, Y);
  const DWORD start = GetTickCount();
  // Injected input takes effect with a delay, so the cursor is polled until it arrives, for at
  // most a second; a point it cannot reach raises no error.
  for (POINT p{}; GetCursorPos(&p) && (p.x != X || p.y != Y) && GetTickCount() - start < 1000;) Sleep(5);
  Sleep(30);
}

void SendButton(bool Left, bool Down) {
  MouseButton(Left, Down);
  Sleep(30);
}

void SendKey(WORD Key, bool Up) {
  KeyEvent(Key, Up);
  Sleep(30);
}

bool WaitOpen(TPopupMenu98* Menu, bool Open, int TimeoutMs) {
  return PumpUntil([&] { return Menu->IsOpen() == Open; }, TimeoutMs);
}

TPopupMenu98Form* DeepestWindow() {
  TPopupMenu98* popup = Menus().CurrentPopup;
  if (!popup || !popup->Window()) return nullptr;
  TPopupMenu98Form* w = popup->Window();
  while (w->Child() && w->Child()->IsShowing()) w = w->Child();
  return w;
}

POINT RowPoint(TPopupMenu98Form* Window, int Position) {
  TBaseOptions* options = Window->Options();
  // With ItemSpace 1, ItemHeight 20 and SeparatorHeight 8, position 3 of the sample menu starts at
  // 4 + 21 + 21 + 9 = 55, and its middle is at 65.
  int top = options->ItemSpace() + 3;
  for (int i = 0; i < Position; ++i) {
    MENUITEMINFOA mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE;
    GetMenuItemInfoA(Window->MenuHandle(), UINT(i), TRUE, &mii);
    top += ((mii.fType & MFT_SEPARATOR) ? options->SeparatorHeight() : options->ItemHeight()) + options->ItemSpace();
  }
  MENUITEMINFOA mii{};
  mii.cbSize = sizeof mii;
  mii.fMask = MIIM_FTYPE;
  GetMenuItemInfoA(Window->MenuHandle(), UINT(Position), TRUE, &mii);
  const int h = (mii.fType & MFT_SEPARATOR) ? options->SeparatorHeight() : options->ItemHeight();
  return Window->ClientToScreen(TPoint{Window->Width() / 2, top + h / 2});
}

}  // namespace menus98test
