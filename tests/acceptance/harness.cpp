/*
 * Drives other processes' windows as a user would and reads back what they show. Lookups enumerate
 * windows by process, class and text; the handles found feed the input functions, which go through
 * the system's input queue, and the screen captures. As another process handles that input later,
 * the code polls with WaitUntil() for the effect instead of trusting a call's return. Control
 * messages that carry pointers go through memory allocated in the target process. Registry keys
 * are saved and emptied for a test and put back afterwards, and Program owns the process it
 * started or attached to, which it ends when destroyed.
 */
#include "harness.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include "hosttools.h"
#include "pixels.h"
#include "pump.h"
#include "sendinput.h"
#include "wait.h"

namespace orvo::acceptance {

namespace {

// The cast matters: std::tolower is undefined for a negative value, which a plain char above 127
// can be.
std::string Lower(std::string Text) {
  for (char& c : Text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

// Undoes the mnemonic marks of a caption: an ampersand is dropped and the character after it kept
// as it is, so "&Yes" gives "Yes" and "A && B" gives "A & B". A lone ampersand at the very end
// stays.
std::string WithoutAmpersands(const std::string& Text) {
  std::string plain;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '&' && i + 1 < Text.size()) ++i;
    plain += Text[i];
  }
  return plain;
}

// Sends one half of a key press; a caller that sends the press must send the release too, or the
// key stays down for whatever is typed next. The scan code is filled in beside the virtual key for
// programs that read it.
void SendKey(WORD Key, bool Up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = Key;
  in.ki.wScan = WORD(MapVirtualKeyA(Key, MAPVK_VK_TO_VSC));
  in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
  // Keys of the navigation block: extended, as on the keyboard.
  switch (Key) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT:
    case VK_HOME: case VK_END: case VK_INSERT: case VK_DELETE:
      in.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  SendInput(1, &in, sizeof in);
}


// Input goes through the system's queue; this gives it time to get there
// without a fixed wait per event.
void LetInputArrive() { Sleep(10); }

}  // namespace

// ---------------------------------------------------------------------------
// Waiting

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
  return orvo::test::WaitFor(Done, DWORD(TimeoutMs), 15);
}

// ---------------------------------------------------------------------------
// Windows

std::string TextOf(HWND Window) {
  // Zeroed, so that a window without text gives an empty string. Text beyond 1023 characters is
  // cut off. A time-out also gives "", so an empty result does not prove that the window has no
  // text.
  char text[1024] = {};
  DWORD_PTR length = 0;
  // A hung program must not hang the test.
  if (!SendMessageTimeoutA(Window, WM_GETTEXT, sizeof text, LPARAM(text), SMTO_ABORTIFHUNG, 5000, &length))
    return "";
  return text;
}

std::string ClassOf(HWND Window) {
  char name[256] = {};
  GetClassNameA(Window, name, sizeof name);
  return name;
}

DWORD ProcessOf(HWND Window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(Window, &pid);
  return pid;
}

RECT WindowRect(HWND Window) {
  RECT r{};
  GetWindowRect(Window, &r);
  return r;
}

// The client area in screen coordinates. GetClientRect gives {0, 0, width, height};
// MapWindowPoints then shifts both corners, taking the RECT as two POINTs, so that captures and
// mouse moves can use the result directly.
RECT ClientRect(HWND Window) {
  RECT r{};
  GetClientRect(Window, &r);
  MapWindowPoints(Window, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

POINT Centre(const RECT& Rect) { return POINT{(Rect.left + Rect.right) / 2, (Rect.top + Rect.bottom) / 2}; }

namespace {
// Window enumerations: every window goes to the search's test.
struct Search {
  // Decides for one window whether it goes into found; found keeps the order of the enumeration,
  // on which "the first match" in the callers rests.
  std::function<bool(HWND)> wanted;
  std::vector<HWND> found;
};

// Param points at a Search on the caller's stack, which works because the enumeration ends before
// the calling function goes on. Returning TRUE keeps the enumeration going after a match.
BOOL CALLBACK Collect(HWND Window, LPARAM Param) {
  auto* s = reinterpret_cast<Search*>(Param);
  if (s->wanted(Window)) s->found.push_back(Window);
  return TRUE;
}

std::vector<HWND> TopWindowsWhere(std::function<bool(HWND)> Wanted) {
  Search search{std::move(Wanted), {}};
  EnumWindows(Collect, LPARAM(&search));
  return search.found;
}
}  // namespace

std::vector<HWND> TopWindows(DWORD ProcessId) {
  return TopWindowsWhere([&](HWND w) { return ProcessOf(w) == ProcessId && IsWindowVisible(w); });
}

// EnumChildWindows goes down through children of children, so nested controls are found as well.
// Hidden ones are included; callers that need visible ones test for that themselves.
std::vector<HWND> Descendants(HWND Parent) {
  Search search{[](HWND) { return true; }, {}};
  EnumChildWindows(Parent, Collect, LPARAM(&search));
  return search.found;
}

// The first descendant whose class name contains ClassPart, whatever the case, so "mdiclient"
// finds "MDIClient". Text, when given, must match completely. Hidden windows count here, unlike in
// FindChildren().
HWND FindChild(HWND Parent, const std::string& ClassPart, const std::optional<std::string>& Text) {
  const std::string part = Lower(ClassPart);
  for (HWND w : Descendants(Parent))
    if (Lower(ClassOf(w)).find(part) != std::string::npos && (!Text || TextOf(w) == *Text)) return w;
  return nullptr;
}

std::vector<HWND> FindChildren(HWND Parent, const std::string& ClassPart) {
  const std::string part = Lower(ClassPart);
  std::vector<HWND> found;
  for (HWND w : Descendants(Parent))
    if (IsWindowVisible(w) && Lower(ClassOf(w)).find(part) != std::string::npos) found.push_back(w);
  return found;
}

namespace {
// Items of a list or combo box of any process, asked for in wide
// characters: the system carries those across processes as they are.
std::vector<std::string> Items(HWND Control, UINT CountMessage, UINT LengthMessage, UINT TextMessage) {
  // A list box and a combo box differ here just in their message numbers, which the callers pass
  // in.
  std::vector<std::string> items;
  // A control that fails to answer gives a negative count, and then the loop does not run and the
  // result is empty.
  const LRESULT count = SendMessageW(Control, CountMessage, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(Control, LengthMessage, WPARAM(i), 0);
    // One character more than the reported length, for the terminating zero that the control
    // writes. An error comes back as a negative length and is taken as 0.
    std::wstring text(size_t(std::max<LRESULT>(length, 0)) + 1, L'\0');
    const LRESULT got = SendMessageW(Control, TextMessage, WPARAM(i), LPARAM(text.data()));
    // The control returns the characters copied without the zero, or a negative number on error.
    // The clamp turns an error into an empty text and keeps the resize within the buffer.
    text.resize(size_t(std::clamp<LRESULT>(got, 0, LRESULT(text.size()))));
    char narrow[1024] = {};
    // The size passed leaves out the last byte, which stays zero and ends the text. For an empty
    // item the conversion fails on length 0 and narrow stays empty, as it should.
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), narrow, sizeof narrow - 1, nullptr, nullptr);
    items.push_back(narrow);
  }
  return items;
}
}  // namespace

std::vector<std::string> ListBoxItems(HWND ListBox) {
  return Items(ListBox, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

// Counted from 0; LB_ERR, which is -1, when nothing is selected.
int ListBoxSelection(HWND ListBox) { return int(SendMessageA(ListBox, LB_GETCURSEL, 0, 0)); }

std::vector<std::string> ComboBoxItems(HWND ComboBox) {
  return Items(ComboBox, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

// For messages: {"a.bmp", "b.bmp"} gives "[a.bmp, b.bmp]", and an empty list gives "[]".
std::string Joined(const std::vector<std::string>& Texts) {
  std::string all;
  for (const std::string& t : Texts) all += (all.empty() ? "" : ", ") + t;
  return "[" + all + "]";
}

std::string ShownWindows(DWORD ProcessId) {
  std::vector<std::string> shown;
  for (HWND w : TopWindows(ProcessId))
    if (IsWindowVisible(w)) shown.push_back(ClassOf(w) + " \"" + TextOf(w) + "\"");
  return Joined(shown);
}

namespace {

// A block of memory in the process of a window, for the messages whose
// arguments point at memory the receiving control reads or fills.
class RemoteMemory {
 public:
  // Does not throw: if the process cannot be opened or the memory not allocated, address_ stays
  // null. Callers must test the object as a bool before they use it.
  RemoteMemory(HWND Window, SIZE_T Size) : size_(Size) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, ProcessOf(Window));
    if (process_) address_ = VirtualAllocEx(process_, nullptr, Size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteMemory() {
    // The memory goes first, since freeing it needs the process handle that is closed next.
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  // Not copyable: two objects holding the same address and handle would release them twice.
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;

  explicit operator bool() const { return address_ != nullptr; }
  // An address in the other process. It may be put into a message or a structure sent there, but
  // must not be dereferenced here.
  char* At(SIZE_T Offset = 0) const { return static_cast<char*>(address_) + Offset; }
  bool Write(const void* Data, SIZE_T Size, SIZE_T Offset = 0) const {
    return Offset + Size <= size_ && WriteProcessMemory(process_, At(Offset), Data, Size, nullptr);
  }
  // Zeroes the whole block, so that text read back later ends where the control stopped writing
  // and nothing from an earlier call shows through.
  bool Clear() const {
    const std::vector<char> zero(size_);
    return Write(zero.data(), size_);
  }
  bool Read(void* Data, SIZE_T Size, SIZE_T Offset = 0) const {
    SIZE_T read = 0;
    // A partial read counts as a failure, so a true result means that Data is filled completely.
    return Offset + Size <= size_ && ReadProcessMemory(process_, At(Offset), Data, Size, &read) && read == Size;
  }
  // The zero-terminated text at Offset.
  std::string Text(SIZE_T Offset = 0) const {
    // One byte longer than what is read, so the text ends with a zero even when the block holds
    // none. Offset must not exceed size_, because the subtraction is unsigned and would wrap.
    std::vector<char> local(size_ - Offset + 1, '\0');
    return Read(local.data(), size_ - Offset, Offset) ? std::string(local.data()) : std::string();
  }

 private:
  SIZE_T size_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

}  // namespace

// One entry for each part, in order. A part that is empty or too long for the block still adds an
// empty string, so the index in the result remains the part's number.
std::vector<std::string> StatusTexts(HWND StatusBar) {
  std::vector<std::string> texts;
  const SIZE_T size = 4096;
  RemoteMemory remote(StatusBar, size);
  if (!remote) return texts;
  const LRESULT parts = SendMessageA(StatusBar, SB_GETPARTS, 0, 0);
  // Part 0 is asked for even when the bar reports no parts.
  for (LRESULT i = 0; i < std::max<LRESULT>(parts, 1); ++i) {
    remote.Clear();
    // The low word is the length; the high word holds how the text is drawn and must be masked
    // off.
    const LRESULT length = LOWORD(SendMessageA(StatusBar, SB_GETTEXTLENGTHA, WPARAM(i), 0));
    std::string text;
    // Strictly less than the block: of its 4096 bytes, one must remain for the terminating zero,
    // so 4095 characters is the longest text fetched.
    if (length > 0 && SIZE_T(length) < size) {
      SendMessageA(StatusBar, SB_GETTEXTA, WPARAM(i), LPARAM(remote.At()));
      text = remote.Text().substr(0, size_t(length));
    }
    texts.push_back(text);
  }
  return texts;
}

// An HTREEITEM belongs to the tree's process and is just passed back to that tree, so it can
// travel as a plain message argument. Null means that there is no such item.
HTREEITEM TreeItem(HWND Tree, UINT Relation, HTREEITEM Item) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(Tree, TVM_GETNEXTITEM, Relation, LPARAM(Item)));
}

std::string TreeItemText(HWND Tree, HTREEITEM Item) {
  if (!Item) return {};
  const SIZE_T textSize = 1024;
  // One block holds both parts: the TVITEMA at offset 0 and the text buffer right after it. The
  // structure is written with this process's layout, pointers included, so test and program must
  // have the same pointer size.
  RemoteMemory remote(Tree, sizeof(TVITEMA) + textSize);
  if (!remote || !remote.Clear()) return {};
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = Item;
  // This must be the remote address, as the control follows the pointer in its own process.
  item.pszText = remote.At(sizeof item);
  // One less than the buffer, so its last byte stays zero from Clear().
  item.cchTextMax = int(textSize - 1);
  if (!remote.Write(&item, sizeof item) || !SendMessageA(Tree, TVM_GETITEMA, 0, LPARAM(remote.At()))) return {};
  return remote.Text(sizeof item);
}

// Takes the first child, then follows its siblings until there are none. Grandchildren are not
// included; call it again on a child to go deeper.
std::vector<HTREEITEM> TreeChildren(HWND Tree, HTREEITEM Parent) {
  std::vector<HTREEITEM> children;
  for (HTREEITEM child = TreeItem(Tree, TVGN_CHILD, Parent); child; child = TreeItem(Tree, TVGN_NEXT, child))
    children.push_back(child);
  return children;
}

// The rectangle of the item's text in screen coordinates, ready for Centre() and Click(). Nothing
// is returned when the tree has no rectangle to give, as for an item under a collapsed parent.
std::optional<RECT> TreeItemRect(HWND Tree, HTREEITEM Item) {
  RemoteMemory remote(Tree, sizeof(RECT));
  // The item goes in where the rectangle comes out.
  RECT rect{};
  static_assert(sizeof(RECT) >= sizeof(HTREEITEM));
  // TVM_GETITEMRECT reads the item handle from the first bytes of the same RECT that it then
  // fills.
  std::memcpy(&rect, &Item, sizeof Item);
  if (!remote || !remote.Write(&rect, sizeof rect) ||
      !SendMessageA(Tree, TVM_GETITEMRECT, TRUE, LPARAM(remote.At())) || !remote.Read(&rect, sizeof rect))
    return std::nullopt;
  // The tree answers in its own client coordinates; both corners are shifted to the screen.
  MapWindowPoints(Tree, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Wine keeps each window's X window in this property.
UINT_PTR XWindowOf(HWND Window) { return reinterpret_cast<UINT_PTR>(GetPropA(Window, "__wine_x11_whole_window")); }

namespace {

std::string Trimmed(std::string Text) {
  while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r')) Text.pop_back();
  return Text;
}

// The X window with the X focus, as a number; 0 when none is known.
UINT_PTR XFocus() {
  // The output is a decimal window id. Output that is not a number gives 0 too, the same as a
  // failed run.
  const auto r = orvo::test::RunHost("xdotool getwindowfocus", 20000);
  return r.exitCode == 0 ? UINT_PTR(std::strtoull(r.output.c_str(), nullptr, 10)) : 0;
}

}  // namespace

::testing::AssertionResult WaitKeyboardOnForeground(int TimeoutMs) {
  UINT_PTR focus = 0, front = 0;
  // The test against 0 comes first: XFocus() gives 0 on failure, and two zeros would otherwise
  // pass as a match. It also spares running xdotool while the foreground window has no X window.
  if (WaitUntil([&] { return (front = XWindowOf(GetForegroundWindow())) != 0 && (focus = XFocus()) == front; },
                TimeoutMs))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the X focus stays off the foreground window; in front: " << ForegroundText();
}

// Built for failure messages. It names three things that can disagree when keys go astray: the
// Win32 foreground window, the window with the X focus, and the control with the keyboard focus
// inside the foreground program.
std::string ForegroundText() {
  HWND front = GetForegroundWindow();
  std::string text = front ? ClassOf(front) + " \"" + TextOf(front) + "\"" : "no foreground window";
  // And where the X server sends the keys.
  const auto r = orvo::test::RunHost("xdotool getwindowfocus getwindowname", 20000);
  const std::string focus = r.exitCode == 0 ? Trimmed(r.output) : "none";
  // And the window of the program in front that has the keyboard.
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is set beforehand.
  info.cbSize = sizeof info;
  std::string keyboard = "none";
  if (front && GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) && info.hwndFocus)
    keyboard = ClassOf(info.hwndFocus) + " \"" + TextOf(info.hwndFocus) + "\"";
  return text + " (X focus: \"" + focus + "\", keyboard focus: " + keyboard + ")";
}

// The focus is kept per thread, so the result may be another window than the one passed, such as
// an edit field in a dialog. Null when the thread has no focus or cannot be asked.
HWND FocusOf(HWND Window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(Window, nullptr), &info) ? info.hwndFocus : nullptr;
}

// ---------------------------------------------------------------------------
// Input

bool Activate(HWND Window) {
  if (GetForegroundWindow() == Window) return true;
  // The system hands the foreground to another process only after an
  // input event of this one.
  SendKey(VK_SHIFT, false);
  SendKey(VK_SHIFT, true);
  SetForegroundWindow(Window);
  // Without a window manager the foreground does not raise the window.
  SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // SetForegroundWindow can be refused or take effect later, so the answer comes from looking at
  // the foreground window itself.
  return WaitUntil([&] { return GetForegroundWindow() == Window; }, 5000);
}

bool WaitProcessInFront(DWORD ProcessId, int TimeoutMs) {
  return WaitUntil(
      [&] {
        HWND front = GetForegroundWindow();
        return front && IsWindowVisible(front) && ProcessOf(front) == ProcessId;
      },
      TimeoutMs);
}

namespace {

// Wine sets the modifier keys to what the X keyboard holds each time one of
// its windows gets the X focus or the pointer, and there a key that
// SendInput pressed is up: a program that takes such an event between a
// modifier and its key gets the key alone (Alt+H typed as "h"). So the
// program in front first takes what is pending, and a modifier it has let
// go is pressed again.
void HoldModifiers(WORD Modifier1, WORD Modifier2) {
  // Read once: the attempts all settle the same window, even if another one comes to the front
  // meanwhile.
  HWND front = GetForegroundWindow();
  // A round that finds the modifiers down ends the loop. If Alt was let go, the first round
  // presses it again and the second, after settling, confirms it. After three rounds the caller
  // goes on regardless.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (front) Settle(front, 2000);
    bool held = true;
    for (WORD modifier : {Modifier1, Modifier2})
      if (modifier && GetAsyncKeyState(modifier) >= 0) {
        held = false;
        SendKey(modifier, false);
      }
    if (held) return;
  }
}

}  // namespace

// Presses the modifiers, then the key, and releases in the reverse order, so that the modifiers
// surround the whole key press. A modifier of 0 means none; with no modifiers the costly settling
// is skipped, which keeps TypeText() quick for plain letters.
void Shortcut(WORD Key, WORD Modifier1, WORD Modifier2) {
  if (Modifier1) SendKey(Modifier1, false);
  if (Modifier2) SendKey(Modifier2, false);
  if (Modifier1 || Modifier2) HoldModifiers(Modifier1, Modifier2);
  SendKey(Key, false);
  SendKey(Key, true);
  if (Modifier2) SendKey(Modifier2, true);
  if (Modifier1) SendKey(Modifier1, true);
  LetInputArrive();
}

void Keys(const std::vector<WORD>& Sequence) {
  for (WORD key : Sequence) Shortcut(key);
}

void TypeText(const std::string& Text) {
  for (char c : Text) {
    // The low byte is the virtual key and bit 0x100 says that Shift is needed. On a US layout 'A'
    // gives 0x141: key 0x41 with Shift. A character without a key on the layout gives -1 and is
    // left out.
    const SHORT scan = VkKeyScanA(c);
    if (scan == -1) continue;
    Shortcut(WORD(scan & 0xFF), (scan & 0x100) ? VK_SHIFT : 0);
  }
}

bool ReplaceText(HWND Field, const std::string& Text) {
  // A Shift that Wine let go (see HoldModifiers) between the check and the
  // key leaves a wrong text: it is typed again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The click gives the field the focus; Home and then Shift+End select the line, and the first
    // character typed replaces the selection.
    Click(ClientPoint(Field, 4, 4));
    Shortcut(VK_HOME);
    Shortcut(VK_END, VK_SHIFT);
    TypeText(Text);
    if (WaitUntil([&] { return TextOf(Field) == Text; }, 1000)) return true;
  }
  return false;
}

void MoveMouse(POINT At) { orvo::test::MoveMouse(At.x, At.y); }

namespace {

// Two clicks of one button on one spot within the double-click time make a
// double-click, which would open a file or a folder: a click waits that
// time out after the last one there.
void AvoidDoubleClick(POINT At, bool Right) {
  // Kept between calls, and so shared by the clicks of the whole test program. The starting
  // position lies far off the screen, so that the first click has nothing to match.
  static DWORD lastTime = 0;
  static POINT lastAt{-1000, -1000};
  static bool lastRight = false;
  // With a double-click time of 500 ms the gap is 600 ms: a click on the same spot 200 ms after
  // the last one sleeps for the remaining 400 ms.
  const DWORD gap = GetDoubleClickTime() + 100;
  // The unsigned subtraction stays right when the tick count wraps around to 0.
  const DWORD since = GetTickCount() - lastTime;
  if (Right == lastRight && std::abs(At.x - lastAt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
      std::abs(At.y - lastAt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) && since < gap)
    Sleep(gap - since);
  // Read again after the sleep, as the next gap counts from this click and not from when the
  // function was entered.
  lastTime = GetTickCount();
  lastAt = At;
  lastRight = Right;
}

}  // namespace

void Click(POINT At, bool Right) {
  AvoidDoubleClick(At, Right);
  MoveMouse(At);
  orvo::test::MouseButton(!Right, true);
  orvo::test::MouseButton(!Right, false);
  LetInputArrive();
}

// Does not go through Click(), whose waiting would pull the two clicks apart. Nothing pauses
// between them, so that they fall within the double-click time.
void DoubleClick(POINT At) {
  MoveMouse(At);
  for (int i = 0; i < 2; ++i) {
    orvo::test::MouseButton(true, true);
    orvo::test::MouseButton(true, false);
  }
  LetInputArrive();
}

void Drag(POINT From, POINT To) {
  MoveMouse(From);
  orvo::test::MouseButton(true, true);
  // The press is given time to arrive before the pointer moves away from the starting point.
  LetInputArrive();
  // In steps, as a hand moves: controls that follow the pointer see each.
  for (int step = 1; step <= 4; ++step)
    MoveMouse(POINT{From.x + (To.x - From.x) * step / 4, From.y + (To.y - From.y) * step / 4});
  orvo::test::MouseButton(true, false);
  LetInputArrive();
}

// Turns a point in the window's client area into the screen coordinates that the mouse functions
// take.
POINT ClientPoint(HWND Window, int X, int Y) {
  POINT p{X, Y};
  ClientToScreen(Window, &p);
  return p;
}

bool Settle(HWND Window, int TimeoutMs) {
  // Wine's SendMessageTimeout was seen, rarely, never to come back (the
  // program idle, its time-out long past), which held a whole test program
  // until ctest stopped it. So the sends run on a thread of their own, and
  // this one waits for them no longer than they may take, handling what is
  // sent to it meanwhile as the send would have.
  struct Call {
    // Shared by the sending thread and the waiting one through a shared_ptr. Whichever lets go
    // last destroys it and closes the event, so this function can give up and return while the
    // thread is still stuck in its send.
    HWND window;
    UINT timeout;
    std::atomic<bool> answered{false};
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Call() { CloseHandle(done); }
  };
  auto call = std::make_shared<Call>(Window, UINT(orvo::test::WaitMs(DWORD(TimeoutMs))));
  std::thread([call] {
    DWORD_PTR result = 0;
    // Twice: what the first one's handling posted is handled before the
    // second returns.
    bool answered = true;
    for (int i = 0; i < 2 && answered; ++i)
      answered = SendMessageTimeoutA(call->window, WM_NULL, 0, 0, SMTO_NORMAL, call->timeout, &result) != 0;
    // Stored before the event is set, so that the waiting thread finds the result once it wakes.
    call->answered = answered;
    SetEvent(call->done);
  }).detach();
  // Two sends may each use their whole time-out, and a second is added on top: a time-out of 2000
  // ms gives 5000 ms.
  const DWORD deadline = GetTickCount() + 2 * call->timeout + 1000;
  for (;;) {
    const DWORD now = GetTickCount();
    // The signed difference keeps the comparison right when the tick count wraps. Past the
    // deadline the wait is 0, which still notices an event that has just been set.
    const DWORD left = int(deadline - now) > 0 ? deadline - now : 0;
    const DWORD woke = MsgWaitForMultipleObjects(1, &call->done, FALSE, left, QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0) return call->answered;
    // WAIT_OBJECT_0 + 1 means that a message was sent to this thread. What remains is the time-out
    // or a failed wait, and both count as not settled.
    if (woke != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    // Peeking lets the system deliver the pending sent messages; posted ones are left in the
    // queue. Without it, a program that sends to this thread while handling WM_NULL would wait for
    // this thread, and this thread for the program.
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// ---------------------------------------------------------------------------
// Screen

Image CaptureScreen(const RECT& Rect) { return orvo::test::ImageFromScreen(Rect); }

// Just the rectangle is passed on, so whatever covers the window on the screen is in the picture
// too. Bring the window to the front and let it paint first.
Image CaptureWindow(HWND Window) { return CaptureScreen(WindowRect(Window)); }

Image CaptureClient(HWND Window) { return CaptureScreen(ClientRect(Window)); }

namespace {
// Compares channel by channel, with alpha left out; Tolerance is the largest difference allowed in
// a single channel.
bool Near(const Rgba& A, const Rgba& B, int Tolerance) {
  return std::abs(A.r - B.r) <= Tolerance && std::abs(A.g - B.g) <= Tolerance && std::abs(A.b - B.b) <= Tolerance;
}
}  // namespace

// The smallest rectangle around the pixels that differ from Background. Right and bottom lie one
// past the last such pixel: a single one at (3, 5) gives {3, 5, 4, 6}.
RECT ContentBox(const Image& Picture, Rgba Background, int Tolerance) {
  // Starts inside out, so that the first differing pixel sets all four sides. Left inside out at
  // the end, it means that the picture is plain background, and an empty rectangle is returned.
  RECT box{Picture.width, Picture.height, 0, 0};
  for (int y = 0; y < Picture.height; ++y)
    for (int x = 0; x < Picture.width; ++x)
      if (!Near(Picture.at(x, y), Background, Tolerance)) {
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
  if (box.right <= box.left) return RECT{0, 0, 0, 0};
  return box;
}

int CountColour(const Image& Picture, Rgba Colour, int Tolerance) {
  return int(std::count_if(Picture.pixels.begin(), Picture.pixels.end(),
                           [&](const Rgba& p) { return Near(p, Colour, Tolerance); }));
}

// ---------------------------------------------------------------------------
// Dialogs

std::string DialogText(HWND Dialog) {
  // Joins the non-empty static texts with line breaks, in the order of the enumeration. The class
  // must be exactly "static", so buttons and edit fields do not add to it.
  std::string text;
  for (HWND w : Descendants(Dialog)) {
    if (Lower(ClassOf(w)) != "static") continue;
    const std::string t = TextOf(w);
    if (t.empty()) continue;
    if (!text.empty()) text += '\n';
    text += t;
  }
  return text;
}

// Caption is given without ampersands and compared with case. Matching a part of the class name
// takes in derived button classes, and check boxes and radio buttons of class "Button" as well.
HWND DialogButton(HWND Dialog, const std::string& Caption) {
  for (HWND w : Descendants(Dialog))
    if (Lower(ClassOf(w)).find("button") != std::string::npos && IsWindowVisible(w) &&
        WithoutAmpersands(TextOf(w)) == Caption)
      return w;
  return nullptr;
}

namespace {

// Placed over two polls: the window and its rectangle the same as at the
// last one.
class Placed {
 public:
  // The first poll cannot succeed, as there is no earlier window to compare with; it records the
  // rectangle for the next. A hidden or unsettled window returns early and leaves the record as it
  // was.
  bool operator()(HWND Window) {
    if (!IsWindowVisible(Window) || !Settle(Window)) return false;
    const RECT now = WindowRect(Window);
    const bool same = Window == window_ && EqualRect(&now, &last_) != FALSE;
    window_ = Window;
    last_ = now;
    return same;
  }

 private:
  HWND window_ = nullptr;
  RECT last_{};
};

}  // namespace

bool WaitPlaced(HWND Window, int TimeoutMs) {
  Placed placed;
  return WaitUntil([&] { return placed(Window); }, TimeoutMs);
}

// False means that there is no such button. True means that the click was made, not that it had an
// effect: AnswerBox() and CheckButton() look for the effect and click again.
bool ClickButton(HWND Dialog, const std::string& Caption) {
  HWND button = DialogButton(Dialog, Caption);
  if (!button) return false;
  // Not placed after a long while: clicked all the same, as the caller
  // checks what the click does.
  WaitPlaced(Dialog);
  WaitUntil([&] { return IsWindowVisible(button) && IsWindowEnabled(button); }, 5000);
  Activate(Dialog);
  // The rectangle is read last, after the dialog has come to rest and to the front; read earlier,
  // it could be where the button no longer is.
  Click(Centre(WindowRect(button)));
  return true;
}

// Clicks only while the box is unchecked, since a click on a checked one would clear it. The state
// is polled for 3 seconds after a click before another is tried, at most three in all.
bool CheckButton(HWND Dialog, const std::string& Caption) {
  auto checked = [&] {
    DWORD_PTR state = 0;
    HWND button = DialogButton(Dialog, Caption);
    return button && SendMessageTimeoutA(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state) &&
           state == BST_CHECKED;
  };
  for (int attempt = 0; attempt < 3 && !checked(); ++attempt)
    if (!ClickButton(Dialog, Caption) || WaitUntil(checked, 3000)) break;
  return checked();
}

bool AnswerBox(HWND Box, const std::string& Button) {
  // Read while the box still exists: once it is destroyed, its handle no longer leads to a
  // process.
  const DWORD process = ProcessOf(Box);
  auto gone = [&] { return !IsWindow(Box) || !IsWindowVisible(Box); };
  // Up to four clicks, each given 5 seconds to close the box. The loop also ends when the button
  // is not found, and the check below then decides, since the box may have closed in between.
  for (int attempt = 0; attempt < 4 && !gone(); ++attempt)
    if (!ClickButton(Box, Button) || WaitUntil(gone, 5000)) break;
  if (!gone()) return false;
  // Not a failure when it does not: the caller checks where its keys went.
  WaitProcessInFront(process);
  return true;
}

void SetEditText(HWND Edit, const std::string& Text) {
  DWORD_PTR result = 0;
  // The system copies the text of WM_SETTEXT to the other process itself, so no RemoteMemory is
  // needed. Nothing is reported back: read the field to learn whether the text is there.
  SendMessageTimeoutA(Edit, WM_SETTEXT, 0, LPARAM(Text.c_str()), SMTO_ABORTIFHUNG, 5000, &result);
}

// ---------------------------------------------------------------------------
// Registry

std::optional<std::string> ReadString(HKEY Root, const std::string& Key, const std::string& Name) {
  // Missing values, values that are not strings and texts too long for the buffer come back as
  // nullopt, while a value that exists but is empty gives "". RRF_NOEXPAND returns an expandable
  // string with its %variables% as stored.
  char buffer[4096] = {};
  DWORD size = sizeof buffer - 1, type = 0;
  if (RegGetValueA(Root, Key.c_str(), Name.c_str(), RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type,
                   buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::string(buffer);
}

std::optional<DWORD> ReadDword(HKEY Root, const std::string& Key, const std::string& Name) {
  DWORD value = 0, size = sizeof value;
  if (RegGetValueA(Root, Key.c_str(), Name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

namespace {
// Creates the key and its missing parents. It throws when the key cannot be opened, so that a test
// does not run on with settings that were not made.
void WriteValue(HKEY Root, const std::string& Key, const std::string& Name, DWORD Type, const void* Data,
                DWORD Size) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot write the registry key " + Key);
  RegSetValueExA(k, Name.c_str(), 0, Type, static_cast<const BYTE*>(Data), Size);
  RegCloseKey(k);
}
}  // namespace

void WriteString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value) {
  // The size of a REG_SZ counts its terminating zero: "1" is stored as 2 bytes.
  WriteValue(Root, Key, Name, REG_SZ, Value.c_str(), DWORD(Value.size() + 1));
}

void WriteDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD Value) {
  WriteValue(Root, Key, Name, REG_DWORD, &Value, sizeof Value);
}

// A copy in memory of one key with its values and, nested, its subkeys. Value data is kept as raw
// bytes together with its type, so strings, numbers and binary values are written back just as
// they were read.
struct CleanKey::Tree {
  struct Value {
    std::string name;
    DWORD type;
    std::string data;
  };
  std::vector<Value> values;
  std::vector<std::pair<std::string, Tree>> keys;

  // Calls itself for the subkeys. The caller keeps ownership of Key and closes it; the handles
  // opened here are closed here.
  static std::optional<Tree> Read(HKEY Key) {
    Tree tree;
    char name[16384];
    for (DWORD i = 0;; ++i) {
      DWORD nameSize = sizeof name, type = 0, dataSize = 0;
      // Called without a data buffer, this gives the name and the size of the data; the second
      // call fetches the data into a string of that size.
      if (RegEnumValueA(Key, i, name, &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS) break;
      std::string data(dataSize, '\0');
      // The first call replaced nameSize with the length of the name, so the buffer's size must be
      // set again or the second call would find the buffer too small.
      nameSize = sizeof name;
      RegEnumValueA(Key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &dataSize);
      data.resize(dataSize);
      tree.values.push_back({std::string(name, nameSize), type, data});
    }
    for (DWORD i = 0;; ++i) {
      DWORD nameSize = sizeof name;
      if (RegEnumKeyExA(Key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      HKEY sub = nullptr;
      if (RegOpenKeyExA(Key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
      if (auto child = Read(sub)) tree.keys.emplace_back(std::string(name, nameSize), std::move(*child));
      RegCloseKey(sub);
    }
    return tree;
  }

  // Creates the key even when it holds no values, so that empty keys come back too. Subkeys are
  // opened from Root by their full path, which lets this key's handle be closed before going
  // deeper.
  void Write(HKEY Root, const std::string& Path) const {
    HKEY k = nullptr;
    if (RegCreateKeyExA(Root, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
      return;
    for (const Value& v : values)
      RegSetValueExA(k, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()), DWORD(v.data.size()));
    RegCloseKey(k);
    for (const auto& [name, child] : keys) child.Write(Root, Path + "\\" + name);
  }
};

// Copies the key if it exists, then deletes it with its subkeys, so that the test starts without
// settings. The copy must come first. If there was no key, saved_ stays null, and the destructor
// leaves none behind.
CleanKey::CleanKey(HKEY Root, std::string Path) : root_(Root), path_(std::move(Path)) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root_, path_.c_str(), 0, KEY_READ, &k) == ERROR_SUCCESS) {
    if (auto tree = Tree::Read(k)) saved_ = std::make_unique<Tree>(std::move(*tree));
    RegCloseKey(k);
  }
  SHDeleteKeyA(root_, path_.c_str());
}

CleanKey::~CleanKey() {
  // Removes what was written during the test before the copy goes back; otherwise values that were
  // not there at first would survive beside the restored ones. A program using the key should have
  // ended by now, or it could still write to it afterwards.
  SHDeleteKeyA(root_, path_.c_str());
  if (saved_) saved_->Write(root_, path_);
}

ProgramState BrowserState() {
  ProgramState state;
  state.Add(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer\\OrvoBrowser");
  state.Add(HKEY_CURRENT_USER, "SOFTWARE\\OrvoViewer\\OrvoBrowser");
  // The placement, under the key of the program's own title.
  state.Add(HKEY_CURRENT_USER, "Software\\OrvoBrowse");
  return state;
}

// The first two keys contain those of BrowserState() named OrvoBrowser, since registry names
// ignore case.
ProgramState ViewerState() {
  ProgramState state;
  state.Add(HKEY_LOCAL_MACHINE, "SOFTWARE\\OrvoViewer");
  state.Add(HKEY_CURRENT_USER, "Software\\OrvoViewer");
  state.Add(HKEY_CURRENT_USER, "Software\\OrvoBrowse");
  state.Add(HKEY_CURRENT_USER, "SOFTWARE\\Velmora\\OrvoZip");
  // The association question was answered before.
  WriteString(HKEY_CURRENT_USER, "SOFTWARE\\Velmora\\OrvoZip", "ShowAssocDialog", "1");
  return state;
}

// ---------------------------------------------------------------------------
// Programs

std::string BinDir() {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path = self;
  return path.substr(0, path.find_last_of('\\'));
}

// A bare name such as "OrvoView.exe" is taken from BinDir(); a name with a backslash in it is used
// as the path it is.
Program::Program(std::string ExeName)
    : path_(ExeName.find('\\') == std::string::npos ? BinDir() + "\\" + ExeName : std::move(ExeName)) {}

Program::~Program() { Stop(); }

// Can be called again without harm: the first call clears info_, and the next one returns at once.
void Program::Stop() {
  if (!info_.hProcess) return;
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(info_.hProcess, 3);
    // TerminateProcess returns before the process is gone, so its end is awaited here for up to 5
    // seconds before the handle is closed.
    WaitForSingleObject(info_.hProcess, 5000);
  }
  CloseHandle(info_.hProcess);
  // Null for a process taken over by Attach(), which opens no thread.
  if (info_.hThread) CloseHandle(info_.hThread);
  info_ = {};
}

// The path is quoted because it may contain spaces; Arguments is passed on as it stands, so
// callers quote file names themselves. The program runs in its own folder. info_ is overwritten,
// so Stop() must come before a second start.
bool Program::Start(const std::string& Arguments) {
  std::string line = "\"" + path_ + "\"" + (Arguments.empty() ? "" : " " + Arguments);
  const std::string dir = path_.substr(0, path_.find_last_of('\\'));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &startup, &info_))
    return true;
  // Seen once under load: the log then says why.
  std::fprintf(stderr, "CreateProcessA(%s) failed: error %lu\n", line.c_str(),
               static_cast<unsigned long>(GetLastError()));
  return false;
}

// Takes over a process that something else started. From then on it is treated like one started
// here, so Stop() and the destructor end it too.
void Program::Attach(DWORD ProcessId) {
  info_.dwProcessId = ProcessId;
  info_.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, ProcessId);
}

bool Program::Running() const { return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

// Returns the exit code, or -1 when there is no process or it is still running after the time-out.
// The handle stays open, so it can be asked again.
long Program::WaitExit(int TimeoutMs) {
  if (!info_.hProcess || orvo::test::WaitObject(info_.hProcess, DWORD(TimeoutMs)) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return long(code);
}

// The first visible top-level window whose caption begins with CaptionPrefix; an empty prefix
// matches any caption. Windows of class TApplication are passed over, because the VCL's
// application window can carry the same title as the main form.
HWND Program::WaitWindow(const std::string& CaptionPrefix, int TimeoutMs) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(Id()))
          if (ClassOf(w) != "TApplication" && TextOf(w).rfind(CaptionPrefix, 0) == 0) return (found = w) != nullptr;
        return false;
      },
      TimeoutMs);
  return found;
}

// Waits for the window and then for it to come to rest, each with the full TimeoutMs, so it can
// take twice that. Unlike WaitDialog(), it returns null for a window that is there but does not
// come to rest.
HWND Program::WaitPlacedWindow(const std::string& CaptionPrefix, int TimeoutMs) const {
  HWND found = WaitWindow(CaptionPrefix, TimeoutMs);
  return found && WaitPlaced(found, TimeoutMs) ? found : nullptr;
}

// "#32770" is the window class of system dialogs, message boxes among them; a program's own forms
// have other classes and are found with WaitWindow(). Caption must match completely, and without
// one the first dialog is taken.
HWND Program::WaitDialog(const std::optional<std::string>& Caption, int TimeoutMs) const {
  HWND found = nullptr;
  const DWORD start = GetTickCount();
  WaitUntil(
      [&] {
        for (HWND w : TopWindows(Id()))
          if (ClassOf(w) == "#32770" && (!Caption || TextOf(w) == *Caption)) return (found = w) != nullptr;
        return false;
      },
      TimeoutMs);
  // What is left of the time, and at least a moment, to be placed and
  // filled in; returned all the same when it is not: it is there.
  const int left = TimeoutMs - int((GetTickCount() - start) / orvo::test::WaitMs(1));
  // A TimeoutMs of 0 skips this wait, so that callers polling with 0 get their answer without
  // delay.
  if (found && TimeoutMs > 0) WaitPlaced(found, std::max(left, 2000));
  return found;
}

bool Program::CloseAndWait(HWND MainWindow, int TimeoutMs) {
  // Posted and not sent, so that a program that answers with a question box does not hold this
  // call. The process then keeps running, and the result is false after the time-out. An exit code
  // other than 0 gives false as well.
  PostMessageA(MainWindow, WM_CLOSE, 0, 0);
  return WaitExit(TimeoutMs) == 0;
}

// Looks through the windows of other processes, leaving out the test's own. A process with several
// matching windows is listed once, at the place of its first one.
std::vector<DWORD> ProcessesWithWindow(const std::string& CaptionPrefix) {
  std::vector<DWORD> found;
  for (HWND w : TopWindowsWhere([&](HWND w) {
         return ProcessOf(w) != GetCurrentProcessId() && IsWindowVisible(w) && ClassOf(w) != "TApplication" &&
                TextOf(w).rfind(CaptionPrefix, 0) == 0;
       }))
    if (std::find(found.begin(), found.end(), ProcessOf(w)) == found.end()) found.push_back(ProcessOf(w));
  return found;
}

}  // namespace orvo::acceptance
