// The window hook manager: shared thread hooks counted by their users, sinks
// by reference, dispatch by kind; and the list sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hooks97.h"
#include "sysutils.h"

namespace {

// The hook tests register plain functions as sinks, send or post real messages to one window made
// for each test, and compare the strings the sinks push into a shared list. The fixture notes the
// hook counts before each test, so most expectations are relative to what other users of the
// thread already hold. Sinks, counts and hooks outlive a single test, so each test must give back
// what it took, with TearDown dropping leftover sink references. The sort tests at the end share
// none of this state: they store integers directly in the list's pointers and sort them through a
// counting comparison.
std::vector<std::string> events;
// Stays null until SetUp has made the window. The sinks compare against it because the hooks cover
// the whole thread and also report other windows.
HWND watched = nullptr;

// Sinks record only what concerns the test's own window.
void Record(const char* Who, THookSinkKind Kind, HWND Wnd, WPARAM WParam) {
  if (Wnd != watched) return;
  // An entry reads sink, kind number, wParam: "A 0 1" is SinkA told of hkActivateApp with wParam
  // 1. The expected strings fix the kinds as 0 activate, 1 position changed, 2 destroy and 3 mouse
  // move.
  events.push_back(Format("%s %d %d", Who, int(Kind), int(WParam)));
}
void SinkA(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM) { Record("A", Kind, Wnd, WParam); }
void SinkB(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM) { Record("B", Kind, Wnd, WParam); }
void SinkC(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM) { Record("C", Kind, Wnd, WParam); }
void Throwing(THookSinkKind Kind, HWND Wnd, WPARAM, LPARAM) {
  // Throws only for the activation a test sends, so creating, moving or destroying the window
  // never raises it.
  if (Wnd == watched && Kind == hkActivateApp) throw EInvalidOperation("sink failed");
}
// Removes the sink before it in the list while a dispatch runs.
void RemovesA(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM) {
  if (Wnd != watched || Kind != hkActivateApp) return;
  // Logged before the removal, so the entry shows that this sink ran. The loop is needed because
  // one RemoveHookSink call drops one reference, not the whole entry.
  events.push_back(Format("removesA %d", int(WParam)));
  while (HookSinkRefCount(SinkA)) RemoveHookSink(SinkA);
}
// Removes every sink while a dispatch runs.
void Remover(THookSinkKind Kind, HWND Wnd, WPARAM, LPARAM) {
  if (Wnd != watched || Kind != hkActivateApp) return;
  // SinkA goes first and Remover last, so when these two are the only sinks the list loses its
  // final entry while the dispatch is still walking it.
  events.push_back("remover");
  while (HookSinkRefCount(SinkA)) RemoveHookSink(SinkA);
  while (HookSinkRefCount(Remover)) RemoveHookSink(Remover);
}

struct Counts {
  int callWnd, cbt, getMsg;
  bool operator==(const Counts&) const = default;
};
// The slots are read in the order of the fields of Counts; the brace lists in the tests rely on
// the same order.
Counts Now() { return {HookUseCount(hsCallWndProc), HookUseCount(hsCBT), HookUseCount(hsGetMessage)}; }

class HookManager : public ::testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    // Taken before a test installs anything, so a count held elsewhere on the thread shifts the
    // expectations instead of failing them.
    base = Now();
    watched = CreateWindowExA(0, "STATIC", "hooked", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // Drops every reference of the six test sinks, however a test ended. A count that no sink
    // entry owns is not given back here, so a test that leaves one must release it itself.
    for (THookSinkProc s : {SinkA, SinkB, SinkC, Throwing, Remover, RemovesA})
      while (HookSinkRefCount(s)) RemoveHookSink(s);
    // The sinks are gone by now, so this destruction is not recorded. One test destroys the window
    // itself, hence the IsWindow check.
    if (IsWindow(watched)) DestroyWindow(watched);
    watched = nullptr;
  }
  Counts base{};
};

// Two kinds can share one slot, so the result is a union: activation and position change together
// still need only hsCallWndProc, and no kinds need no slot.
TEST_F(HookManager, KindsMapToTheirSlots) {
  struct Case {
    THookSinkKinds kinds;
    THookSlots slots;
  } cases[] = {
      {{hkActivateApp}, {hsCallWndProc}},
      {{hkWindowPosChanged}, {hsCallWndProc}},
      {{hkActivateApp, hkWindowPosChanged}, {hsCallWndProc}},
      {{hkDestroyWindow}, {hsCBT}},
      {{hkMouseMove}, {hsGetMessage}},
      {{hkActivateApp, hkWindowPosChanged, hkDestroyWindow}, {hsCallWndProc, hsCBT}},
      {{hkActivateApp, hkMouseMove}, {hsCallWndProc, hsGetMessage}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(HookTypesOfKinds(c.kinds).Mask(), c.slots.Mask());
}

TEST_F(HookManager, ASinkRegisteredTwiceIsOneEntryCountedTwice) {
  InstallHookSink(SinkA, {hkActivateApp, hkDestroyWindow}, false);
  EXPECT_EQ(HookSinkRefCount(SinkA), 1);
  EXPECT_NE(HookHandle(hsCallWndProc), nullptr);
  EXPECT_NE(HookHandle(hsCBT), nullptr);
  // The second registration counts the hooks of the kinds it passes; the
  // entry keeps its first kinds.
  InstallHookSink(SinkA, {hkMouseMove}, false);
  EXPECT_EQ(HookSinkRefCount(SinkA), 2);
  // From a base of 0, 0, 0 the first call gives 1, 1, 0, and the second adds only the mouse slot,
  // giving 1, 1, 1.
  EXPECT_EQ(Now(), (Counts{base.callWnd + 1, base.cbt + 1, base.getMsg + 1}));
  EXPECT_NE(HookHandle(hsGetMessage), nullptr);

  // Each removal counts down the entry's own kinds.
  RemoveHookSink(SinkA);
  EXPECT_EQ(HookSinkRefCount(SinkA), 1);
  // The reference dropped was added for mouse moves, yet the activation and destroy counts go
  // down: 1, 1, 1 becomes 0, 0, 1.
  EXPECT_EQ(Now(), (Counts{base.callWnd, base.cbt, base.getMsg + 1}));
  RemoveHookSink(SinkA);
  EXPECT_EQ(HookSinkRefCount(SinkA), 0);
  // The last removal is checked in detail only when nobody else holds these two slots; otherwise
  // the handles and the list could rightly remain.
  if (base.callWnd == 0 && base.cbt == 0) {
    EXPECT_EQ(Now(), (Counts{0, 0, base.getMsg + 1}));
    EXPECT_EQ(HookHandle(hsCallWndProc), nullptr);
    EXPECT_EQ(HookHandle(hsCBT), nullptr);
    EXPECT_FALSE(HookSinkListExists()) << "the last entry frees the list";
  }
  // The mouse hook counted by the second registration stays counted (the
  // entry's kinds did not hold it): it goes with its own release.
  UninstallHooks({hsGetMessage}, false);
  EXPECT_EQ(Now(), base);
}

TEST_F(HookManager, RegisterOnlyInstallsNothing) {
  InstallHookSink(SinkB, {hkActivateApp, hkDestroyWindow, hkMouseMove}, true);
  EXPECT_EQ(HookSinkRefCount(SinkB), 1);
  EXPECT_TRUE(HookSinkListExists());
  EXPECT_EQ(Now(), base);
  // With hooks held elsewhere the handles would not be null, so these checks need a base of all
  // zeros.
  if (base == Counts{0, 0, 0}) {
    EXPECT_EQ(HookHandle(hsCallWndProc), nullptr);
    // The removal counts down only counts above 0.
    RemoveHookSink(SinkB);
    EXPECT_EQ(Now(), (Counts{0, 0, 0}));
    EXPECT_FALSE(HookSinkListExists());
  }
}

TEST_F(HookManager, RemovingAnUnknownRoutineChangesNothing) {
  InstallHookSink(SinkA, {hkActivateApp}, false);
  // Taken after SinkA is installed, so the comparison would show if removing the unknown SinkC
  // released A's hook.
  const Counts before = Now();
  RemoveHookSink(SinkC);
  EXPECT_EQ(Now(), before);
  EXPECT_EQ(HookSinkRefCount(SinkA), 1);
  EXPECT_EQ(HookSinkCount(), 1 + (HookSinkRefCount(SinkC) ? 1 : 0));
}

TEST_F(HookManager, TheListIsMadeAgainAfterItWasFreed) {
  // Another registered sink would keep the list alive after SinkA leaves, and the freed state
  // could not be reached.
  if (HookSinkListExists()) GTEST_SKIP() << "other sinks are registered";
  InstallHookSink(SinkA, {hkActivateApp}, false);
  RemoveHookSink(SinkA);
  EXPECT_FALSE(HookSinkListExists());
  InstallHookSink(SinkB, {hkActivateApp}, false);
  EXPECT_TRUE(HookSinkListExists());
  EXPECT_EQ(HookSinkCount(), 1);
  // The window belongs to this thread, so SendMessageA runs the hook before it returns and the
  // events can be checked at once.
  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"B 0 1"}));
}

TEST_F(HookManager, EachKindReachesOnlyTheSinksThatAskedForIt) {
  InstallHookSink(SinkA, {hkActivateApp}, false);
  InstallHookSink(SinkB, {hkWindowPosChanged, hkDestroyWindow}, false);
  InstallHookSink(SinkC, {hkMouseMove}, false);

  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"A 0 1"}));
  events.clear();
  // SetWindowPos sends WM_WINDOWPOSCHANGED with wParam 0, hence "B 1 0". SWP_NOACTIVATE keeps
  // activation out of the record.
  SetWindowPos(watched, nullptr, 5, 5, 20, 20, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(events, (std::vector<std::string>{"B 1 0"}));
  events.clear();
  // Other messages reach nobody.
  SendMessageA(watched, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x"));
  SendMessageA(watched, WM_NULL, 0, 0);
  SendMessageA(watched, WM_SIZE, 0, 0);
  EXPECT_TRUE(events.empty());

  // A mouse move that is only peeked is reported, as is its removal.
  PostMessageA(watched, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(3, 4));
  MSG msg;
  // The hook runs when a message is retrieved, not when it is posted. PM_NOREMOVE leaves the
  // message queued, so the second peek finds it again and makes a second event.
  ASSERT_TRUE(PeekMessageA(&msg, watched, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));
  EXPECT_EQ(events, (std::vector<std::string>{Format("C 3 %d", MK_LBUTTON)}));
  ASSERT_TRUE(PeekMessageA(&msg, watched, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
  EXPECT_EQ(events.size(), 2u);
  events.clear();

  DestroyWindow(watched);
  // Counts the one expected entry instead of comparing the whole list, so other reports during the
  // destruction do no harm.
  EXPECT_EQ(std::count(events.begin(), events.end(), "B 2 0"), 1);
  EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e[0] == 'C'; }), 0);
}

TEST_F(HookManager, AFailingSinkDoesNotStopTheOthers) {
  InstallHookSink(SinkA, {hkActivateApp}, false);
  InstallHookSink(Throwing, {hkActivateApp}, false);
  InstallHookSink(SinkB, {hkActivateApp}, false);
  const LRESULT r = SendMessageA(watched, WM_ACTIVATEAPP, 0, 0);
  (void)r;
  // Throwing stands between the two recording sinks, so "B 0 0" proves that the dispatch went on
  // after the exception and did not let it out to the caller.
  EXPECT_EQ(events, (std::vector<std::string>{"A 0 0", "B 0 0"}));
}

TEST_F(HookManager, SinksRemovedDuringADispatchEndItSafely) {
  InstallHookSink(Remover, {hkActivateApp}, false);
  InstallHookSink(SinkA, {hkActivateApp}, false);
  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  // SinkA is registered after Remover and is gone before its turn, so it must not be called even
  // though it was listed when the dispatch began.
  EXPECT_EQ(events, (std::vector<std::string>{"remover"}));
  EXPECT_EQ(HookSinkRefCount(SinkA), 0);
}

TEST_F(HookManager, ASinkRemovingAnEarlierOneSkipsNoneAfterIt) {
  InstallHookSink(SinkA, {hkActivateApp}, false);
  InstallHookSink(RemovesA, {hkActivateApp}, false);
  InstallHookSink(SinkC, {hkActivateApp}, false);
  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  // The sinks start at positions 0, 1 and 2. Once RemovesA at 1 deletes the entry at 0, SinkC
  // moves down to 1; a walk that simply went on to 2 would miss it.
  EXPECT_EQ(events, (std::vector<std::string>{"A 0 1", "removesA 1", "C 0 1"}));
}

TEST_F(HookManager, ARegisterOnlyReferenceReleasesNoHook) {
  // A installed normally, B register-only for the same kind: removing B
  // leaves A's hook in place.
  InstallHookSink(SinkA, {hkActivateApp}, false);
  InstallHookSink(SinkB, {hkActivateApp}, true);
  const Counts held = Now();
  RemoveHookSink(SinkB);
  EXPECT_EQ(Now(), held);
  EXPECT_NE(HookHandle(hsCallWndProc), nullptr);
  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"A 0 1"}));
  // One sink registered both ways: its register-only reference goes first.
  InstallHookSink(SinkC, {hkActivateApp}, true);
  InstallHookSink(SinkC, {hkActivateApp}, false);
  // Two references to SinkC, but only the second took a hook, so hsCallWndProc stands one above
  // held. The first removal must leave it there and the second brings it back.
  const Counts both = Now();
  RemoveHookSink(SinkC);
  EXPECT_EQ(Now(), both);
  RemoveHookSink(SinkC);
  EXPECT_EQ(Now(), held);
}

TEST_F(HookManager, FinalizationRemovesEveryHookWhateverTheCounts) {
  if (base != Counts{0, 0, 0} || HookSinkListExists()) GTEST_SKIP() << "other users hold hooks";
  InstallHookSink(SinkA, {hkActivateApp, hkDestroyWindow, hkMouseMove}, false);
  InstallHookSink(SinkA, {hkActivateApp}, false);
  // At this point SinkA has two references and the slots count 2, 1 and 1. Finalization must
  // unhook all three without waiting for matching removals.
  FinalizeHookManager();
  EXPECT_EQ(HookHandle(hsCallWndProc), nullptr);
  EXPECT_EQ(HookHandle(hsCBT), nullptr);
  EXPECT_EQ(HookHandle(hsGetMessage), nullptr);
  EXPECT_FALSE(HookSinkListExists());
  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(events.empty());
  // Counts and sinks start afresh.
  UninstallHooks({hsCallWndProc, hsCBT, hsGetMessage}, true);
  while (HookUseCount(hsCallWndProc)) UninstallHooks({hsCallWndProc}, false);
  while (HookUseCount(hsCBT)) UninstallHooks({hsCBT}, false);
  while (HookUseCount(hsGetMessage)) UninstallHooks({hsGetMessage}, false);
  InstallHookSink(SinkB, {hkActivateApp}, false);
  // The counts were brought down to 0 just before, so this registration has to set a new hook.
  EXPECT_NE(HookHandle(hsCallWndProc), nullptr);
  SendMessageA(watched, WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"B 0 1"}));
}

TEST_F(HookManager, ActiveWindowOfTheThread) {
  HWND wnd = CreateWindowExA(0, "STATIC", "active", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                             nullptr);
  SetActiveWindow(wnd);
  EXPECT_TRUE(ThreadHasActiveWindow());
  DestroyWindow(wnd);
  // Windows may activate another window of the thread after the destruction, so the negative
  // answer is checked only when none is active.
  if (!GetActiveWindow()) {
    EXPECT_FALSE(ThreadHasActiveWindow());
  }
}

// ---------------------------------------------------------------------------

int comparisons = 0;
// The pointers are the numbers themselves and are never dereferenced. A negative result puts A
// first; Data 1 swaps the operands for descending order. The subtraction cannot overflow with the
// small values used here.
int CompareInts(void* A, void* B, intptr_t Data) {
  ++comparisons;
  const int a = int(reinterpret_cast<intptr_t>(A)), b = int(reinterpret_cast<intptr_t>(B));
  return Data == 1 ? b - a : a - b;
}

TEST(QuickSortList, SortsByTheComparisonAndHandsDataOn) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The values lie between 0 and 49, so 257 items must contain duplicates, while 2 and 3 are the
  // smallest lists that need sorting.
  for (int n : {2, 3, 10, 257}) {
    for (intptr_t descending : {0, 1}) {
      TList list;
      std::vector<int> values;
      for (int i = 0; i < n; ++i) {
        values.push_back(int(random() % 50));
        list.Add(reinterpret_cast<void*>(intptr_t(values.back())));
      }
      QuickSortList(&list, CompareInts, descending);
      if (descending) std::sort(values.rbegin(), values.rend());
      else std::sort(values.begin(), values.end());
      for (int i = 0; i < n; ++i) ASSERT_EQ(int(reinterpret_cast<intptr_t>(list[i])), values[size_t(i)]) << n;
    }
  }
}

TEST(QuickSortList, ShortListsAreNotCompared) {
  for (int n : {0, 1}) {
    TList list;
    for (int i = 0; i < n; ++i) list.Add(reinterpret_cast<void*>(intptr_t(5)));
    // The counter is shared with the previous test and must be cleared before each sort.
    comparisons = 0;
    QuickSortList(&list, CompareInts, 0);
    EXPECT_EQ(comparisons, 0);
  }
}

}  // namespace
