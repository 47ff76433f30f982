// Acceptance harness: drives the real OrvoView.exe and OrvoBrowse.exe of the
// build's bin folder from a test program, as a user does, and reads back
// what the user sees. The test process owns no window: everything goes
// through the screen, the input queue, the files and the registry.
//
//   ProgramState state = BrowserState();      // its keys saved and cleared
//   Program browser("OrvoBrowse.exe");
//   ASSERT_TRUE(browser.Start());
//   HWND main = browser.WaitWindow("OrvoBrowser");
//   Activate(main);
//   Shortcut('O', VK_CONTROL);                 // File > Copy Image File...
//   HWND dialog = browser.WaitWindow("Select Folder");
//   ClickButton(dialog, "OK");
//   HWND box = browser.WaitDialog();           // a message box (#32770)
//   EXPECT_NE(DialogText(box).find("Delete"), std::string::npos);
//   ClickButton(box, "Yes");
//   EXPECT_TRUE(browser.CloseAndWait(main));
//
// Rules for scenarios:
// - Wait on conditions (WaitUntil and the Wait* calls), never on fixed
//   sleeps; each wait has a time-out after which the check fails.
// - Menus go through their keys (shortcuts, Alt+letter, arrows), so that a
//   scenario survives a new menu bar.
// - A scenario starts from a clean registry (the ProgramState of the
//   program, restored afterwards) and scratch folders (tests/support).
// - The scenarios own the desktop: the test programs run alone (SERIAL).
// - Assert what the user sees: captions, window rectangles, pixels, list
//   and status texts, files (checked with tests/support/hosttools'
//   decoders), registry values.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image.h"

namespace orvo::acceptance {

using orvo::test::Image;
using orvo::test::Rgba;

// ---------------------------------------------------------------------------
// Waiting

// Polls Done every few milliseconds until it holds or TimeoutMs pass;
// returns Done() at the end. Every time-out here is scaled for the machine
// (tests/support/wait.h).
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 10000);

// ---------------------------------------------------------------------------
// Windows of any process (texts go through WM_GETTEXT, which the system
// carries across processes)

std::string TextOf(HWND Window);
std::string ClassOf(HWND Window);
DWORD ProcessOf(HWND Window);
RECT WindowRect(HWND Window);
// The client area in screen coordinates.
RECT ClientRect(HWND Window);
// The centre of a screen rectangle.
POINT Centre(const RECT& Rect);
// The visible top-level windows of a process, front to back.
std::vector<HWND> TopWindows(DWORD ProcessId);
// Every child window under Parent, depth first in z order.
std::vector<HWND> Descendants(HWND Parent);
// The first descendant whose class name contains ClassPart (case-blind)
// and, when given, whose text equals Text; null when there is none.
HWND FindChild(HWND Parent, const std::string& ClassPart, const std::optional<std::string>& Text = std::nullopt);
// Every visible descendant whose class name contains ClassPart.
std::vector<HWND> FindChildren(HWND Parent, const std::string& ClassPart);

// List box and combo box contents.
std::vector<std::string> ListBoxItems(HWND ListBox);
int ListBoxSelection(HWND ListBox);  // -1: none
std::vector<std::string> ComboBoxItems(HWND ComboBox);

// Texts joined by ", " for failure messages.
std::string Joined(const std::vector<std::string>& Texts);
// The windows a process shows, by class and caption, for failure messages.
std::string ShownWindows(DWORD ProcessId);

// The texts of a status bar's parts (a control of another process: read
// through memory lent in that process).
std::vector<std::string> StatusTexts(HWND StatusBar);

// Tree views: an item related to another (TVGN_CARET for the selected one,
// TVGN_PARENT, TVGN_CHILD, TVGN_NEXT), its text, the children of an item,
// and the screen rectangle of an item's text (none when out of sight).
HTREEITEM TreeItem(HWND Tree, UINT Relation, HTREEITEM Item = nullptr);
std::string TreeItemText(HWND Tree, HTREEITEM Item);
std::vector<HTREEITEM> TreeChildren(HWND Tree, HTREEITEM Parent);
std::optional<RECT> TreeItemRect(HWND Tree, HTREEITEM Item);

// The window with the keyboard focus in the thread of Window.
HWND FocusOf(HWND Window);

// The X window Wine made for a top-level window (0 for none).
UINT_PTR XWindowOf(HWND Window);

// Waits until the X server sends the keys to the foreground window. Wine
// makes a window the foreground one before the X focus reaches it (from
// the window manager, or from Wine itself without one); a key typed
// between goes elsewhere, or loses its modifiers as the focus comes.
::testing::AssertionResult WaitKeyboardOnForeground(int TimeoutMs = 20000);

// The foreground window, for failure messages: class and caption, where
// the X server sends the keys, and which window of its program has them.
std::string ForegroundText();

// ---------------------------------------------------------------------------
// Input, as the user makes it (SendInput)

// Brings a top-level window to the foreground and waits until it has it.
bool Activate(HWND Window);
// Waits until a visible window of the process is in the foreground, where
// the next keys go: after a dialog of it closes, the system hands the
// foreground back in its own time.
bool WaitProcessInFront(DWORD ProcessId, int TimeoutMs = 5000);
// One key with modifiers held (VK_CONTROL, VK_SHIFT, VK_MENU): e.g.
// Shortcut(VK_F9), Shortcut('O', VK_CONTROL), Shortcut('V', VK_MENU).
void Shortcut(WORD Key, WORD Modifier1 = 0, WORD Modifier2 = 0);
// Keys pressed one after another: Keys({VK_DOWN, VK_DOWN, VK_RETURN}).
void Keys(const std::vector<WORD>& Sequence);
// Types text with the keyboard layout's keys (Shift where needed).
void TypeText(const std::string& Text);
// An edit field (or a combo box's edit) clicked, its text selected and
// typed over; true once it reads Text.
bool ReplaceText(HWND Field, const std::string& Text);
// Mouse: moves, clicks and drags at screen points.
// Two clicks of a button on one spot never make a double-click: the second
// waits until the double-click time has passed.
void MoveMouse(POINT At);
void Click(POINT At, bool Right = false);
void DoubleClick(POINT At);
void Drag(POINT From, POINT To);
// A point of a window's client area on the screen.
POINT ClientPoint(HWND Window, int X, int Y);
// Waits until the program of a window has handled what was sent before.
// Not proof that it is idle: a program that peeks at its queue in the
// middle of a task (the tool bars repainting their frames in a resize)
// answers from there. Wait on what is to be seen after such a task.
bool Settle(HWND Window, int TimeoutMs = 5000);

// ---------------------------------------------------------------------------
// What the screen shows

// The pixels of a screen rectangle, top row first (desktop BitBlt: what is
// on screen, windows in front included).
Image CaptureScreen(const RECT& Rect);
Image CaptureWindow(HWND Window);
Image CaptureClient(HWND Window);
// The bounding box of the pixels that differ from Background by more than
// Tolerance in any channel; an empty rectangle when none do.
RECT ContentBox(const Image& Picture, Rgba Background, int Tolerance = 8);
// How many pixels are within Tolerance of Colour.
int CountColour(const Image& Picture, Rgba Colour, int Tolerance = 8);

// ---------------------------------------------------------------------------
// Dialogs and message boxes of a program

// The static texts of a dialog, joined by '\n'.
std::string DialogText(HWND Dialog);
// The dialog's push button whose caption (without '&') is Caption; null
// when it has none.
HWND DialogButton(HWND Dialog, const std::string& Caption);
// Whether a window is up to take input: shown, handling its messages and
// in one place over two polls. Found as soon as it exists, a dialog is
// still being filled in and placed, and a click then is lost (seen under
// emulation). False when it is not so after TimeoutMs.
bool WaitPlaced(HWND Window, int TimeoutMs = 30000);
// Clicks the button with the mouse once the dialog is placed and the
// button enabled, after bringing the dialog forward.
bool ClickButton(HWND Dialog, const std::string& Caption);
// Clicks a radio or check button until it is checked (a click that came
// before the dialog took input is made again); false when it stays
// unchecked.
bool CheckButton(HWND Dialog, const std::string& Caption);
// Clicks Button of Box (a message box or a dialog) until the box is gone
// or hidden (a click that came while the box was still being placed is made
// again), then gives a window of its program time to take the foreground
// back, where the next keys go; false when the box stays.
bool AnswerBox(HWND Box, const std::string& Button);
// Puts a text into an edit control (WM_SETTEXT).
void SetEditText(HWND Edit, const std::string& Text);

// ---------------------------------------------------------------------------
// Registry

std::optional<std::string> ReadString(HKEY Root, const std::string& Key, const std::string& Name);
std::optional<DWORD> ReadDword(HKEY Root, const std::string& Key, const std::string& Name);
void WriteString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value);
void WriteDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD Value);

// A key tree that a scenario uses: saved and deleted when made, deleted and
// put back as it was when destroyed.
class CleanKey {
 public:
  CleanKey(HKEY Root, std::string Path);
  ~CleanKey();
  CleanKey(const CleanKey&) = delete;
  CleanKey& operator=(const CleanKey&) = delete;

  struct Tree;

 private:
  HKEY root_;
  std::string path_;
  std::unique_ptr<Tree> saved_;
};

// The keys of a program, all clean while the state lives.
class ProgramState {
 public:
  ProgramState() = default;
  ProgramState(ProgramState&&) = default;
  ProgramState& operator=(ProgramState&&) = default;
  void Add(HKEY Root, const std::string& Path) { keys_.push_back(std::make_unique<CleanKey>(Root, Path)); }

 private:
  std::vector<std::unique_ptr<CleanKey>> keys_;
};

// The browser's keys: its own values, its mask and menu dock, its window
// placement.
ProgramState BrowserState();
// The viewer's keys (its values, recent files, placement, the association
// question, which is answered as already asked) and the browser's, which
// lie beneath them.
ProgramState ViewerState();

// ---------------------------------------------------------------------------
// A program of the build's bin folder

// The folder of the test program, where the build puts the programs.
std::string BinDir();

class Program {
 public:
  // ExeName: a file of the bin folder ("OrvoBrowse.exe") or a full path.
  explicit Program(std::string ExeName);
  // Ends the process when it still runs.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& Path() const { return path_; }
  // Ends the process when it still runs and lets it go; Start may follow.
  void Stop();
  // Starts it with a command line tail (quoted by the caller as needed).
  bool Start(const std::string& Arguments = "");
  // Takes over a process started by someone else (found by its window).
  void Attach(DWORD ProcessId);
  DWORD Id() const { return info_.dwProcessId; }
  bool Running() const;
  // The exit code once it ended, -1 when it still runs after TimeoutMs.
  long WaitExit(int TimeoutMs = 15000);

  // A visible top-level window whose caption starts with CaptionPrefix
  // (the hidden application window excluded); null after TimeoutMs.
  HWND WaitWindow(const std::string& CaptionPrefix, int TimeoutMs = 20000) const;
  // The same window once it is placed and takes input (see WaitPlaced): a
  // dialog to type into or click on; null when it is not within TimeoutMs.
  HWND WaitPlacedWindow(const std::string& CaptionPrefix, int TimeoutMs = 20000) const;
  // A visible dialog or message box (#32770) of the program; with a
  // caption, one whose caption equals it. Once found it is given time to
  // be placed and filled in (see WaitPlaced) within TimeoutMs.
  HWND WaitDialog(const std::optional<std::string>& Caption = std::nullopt, int TimeoutMs = 10000) const;
  // Asks the window to close (WM_CLOSE) and waits for the program's end;
  // true when it ended with code 0.
  bool CloseAndWait(HWND MainWindow, int TimeoutMs = 20000);

 private:
  std::string path_;
  PROCESS_INFORMATION info_{};
};

// Every running process (but this one) whose top-level window caption
// starts with CaptionPrefix.
std::vector<DWORD> ProcessesWithWindow(const std::string& CaptionPrefix);

}  // namespace orvo::acceptance
