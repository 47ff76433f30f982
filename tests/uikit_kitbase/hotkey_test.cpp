// Global hot keys: real key presses reach OnKeyDown through WM_HOTKEY while
// a window of ours has the focus (Wine delivers hot keys only then).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "forms.h"
#include "hotkey.h"
#include "pump.h"

namespace {

using orvo::test::IsMessageOnly;
using orvo::test::PumpUntil;

// Drives a hot key component from registration to event. The fixture shows a form and waits until
// it is in the foreground; MakeKey then builds a component that records its events in presses, and
// PressAndCount injects keystrokes and pumps messages until the records arrive. KeyIsFree asks
// Windows itself whether a combination is taken, so registration and release are checked apart
// from the component's own Registered flag.
void Press(std::initializer_list<WORD> keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  // Keys go up in reverse order, so modifiers enclose the main key: Ctrl, Alt, P down, then P,
  // Alt, Ctrl up. The iterator starts past the end, hence the decrement before each read.
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *--it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

struct Press_ {
  WORD key;
  TShiftState shift;
  TObject* sender;
};

struct HotKeyTest : ::testing::Test {
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
  TForm* form = nullptr;
  std::vector<Press_> presses;

  void SetUp() override {
    form = new TForm(app.get());
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    SetForegroundWindow(form->Handle());
    form->SetFocus();
    // The foreground change may take effect late, so messages are pumped until it does. A fatal
    // failure here keeps the test body from running.
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
  }

  // The form is passed as owner, so tests use the returned pointer without freeing it. The handler
  // is in place before the key is set, so no press can arrive unrecorded.
  TJovGlobalHotKey* MakeKey(TShortCut key) {
    auto* hot = new TJovGlobalHotKey(form);
    hot->SetOnKeyDown([this](TObject* Sender, WORD& Key, TShiftState Shift) {
      presses.push_back({Key, Shift, Sender});
    });
    hot->SetHotKey(key);
    return hot;
  }

  // Presses the keys and waits a while for the hot key.
  size_t PressAndCount(std::initializer_list<WORD> keys, size_t expect) {
    Press(keys);
    // The expected number is a total since the test began, because presses is not cleared between
    // calls.
    PumpUntil([&] { return presses.size() >= expect; }, expect > presses.size() ? 2000 : 300);
    return presses.size();
  }
};

// Windows refuses a combination that is already registered, so a trial registration on a throwaway
// window shows whether someone holds it. A successful trial is undone at once, or the probe itself
// would hold the key.
bool KeyIsFree(UINT modifiers, UINT key) {
  HWND probe = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  bool free = RegisterHotKey(probe, 0x7001, modifiers, key) != FALSE;
  if (free) UnregisterHotKey(probe, 0x7001);
  DestroyWindow(probe);
  return free;
}

}  // namespace

TEST(HotKeyModifiers, FromShortCutFlags) {
  EXPECT_EQ(HotKeyModifiers(VK_F9), 0u);
  EXPECT_EQ(HotKeyModifiers(scCtrl | scAlt | 'P'), UINT(MOD_CONTROL | MOD_ALT));
  // MOD_ALT is 1 and MOD_CONTROL is 2, which makes 3; the letter adds nothing to the result.
  EXPECT_EQ(HotKeyModifiers(scCtrl | scAlt | 'P'), 3u);
  EXPECT_EQ(HotKeyModifiers(scShift | VK_F1), UINT(MOD_SHIFT));
}

TEST_F(HotKeyTest, DefaultsRegisterNothing) {
  TJovGlobalHotKey hot(nullptr);
  EXPECT_TRUE(hot.Active());
  EXPECT_EQ(hot.HotKey(), 0);
  EXPECT_FALSE(hot.Registered());
  EXPECT_NE(hot.Ident(), 0);
  EXPECT_NE(hot.WindowHandle(), nullptr);
  EXPECT_TRUE(IsMessageOnly(hot.WindowHandle())) << "a hot key needs no window the display tracks";
  hot.SetActive(false);  // no key: nothing to release
  EXPECT_FALSE(hot.Registered());

  // Each component has its own identifier.
  TJovGlobalHotKey other(nullptr);
  EXPECT_NE(other.Ident(), hot.Ident());
}

TEST_F(HotKeyTest, F9FiresWithItsKeyAndNoShift) {
  TJovGlobalHotKey* hot = MakeKey(VK_F9);
  EXPECT_TRUE(hot->Registered());
  ASSERT_EQ(PressAndCount({VK_F9}, 1), 1u);
  // VK_F9 is 0x78, which is 120.
  EXPECT_EQ(presses[0].key, 120);
  EXPECT_TRUE(presses[0].shift.Empty());
  EXPECT_EQ(presses[0].sender, hot);
}

TEST_F(HotKeyTest, CtrlAltPFiresWithItsModifiers) {
  MakeKey(scCtrl | scAlt | 'P');
  EXPECT_FALSE(KeyIsFree(MOD_CONTROL | MOD_ALT, 'P'));
  ASSERT_EQ(PressAndCount({VK_CONTROL, VK_MENU, 'P'}, 1), 1u);
  EXPECT_EQ(presses[0].key, 'P');
  EXPECT_EQ(presses[0].shift, (TShiftState{ssCtrl, ssAlt}));
  // The plain key is no hot key.
  EXPECT_EQ(PressAndCount({'P'}, 1), 1u);
}

TEST_F(HotKeyTest, InactiveKeysAreReleased) {
  TJovGlobalHotKey* hot = MakeKey(VK_F9);
  hot->SetActive(false);
  EXPECT_TRUE(KeyIsFree(0, VK_F9));
  EXPECT_EQ(PressAndCount({VK_F9}, 0), 0u);
  // The key survives deactivation: switching back on registers F9 again without another SetHotKey.
  hot->SetActive(true);
  EXPECT_EQ(PressAndCount({VK_F9}, 1), 1u);
}

TEST_F(HotKeyTest, ANewKeyReplacesTheOldOne) {
  TJovGlobalHotKey* hot = MakeKey(VK_F9);
  hot->SetHotKey(VK_F10);
  EXPECT_TRUE(KeyIsFree(0, VK_F9));
  EXPECT_FALSE(KeyIsFree(0, VK_F10));
  EXPECT_EQ(PressAndCount({VK_F9}, 0), 0u);
  ASSERT_EQ(PressAndCount({VK_F10}, 1), 1u);
  EXPECT_EQ(presses[0].key, VK_F10);
  // Zero means no key, so F10 is given back although the component stays active.
  hot->SetHotKey(0);
  EXPECT_TRUE(KeyIsFree(0, VK_F10));
}

TEST_F(HotKeyTest, FreeingTheComponentReleasesItsKey) {
  TJovGlobalHotKey* hot = MakeKey(VK_F11);
  EXPECT_FALSE(KeyIsFree(0, VK_F11));
  delete hot;
  EXPECT_TRUE(KeyIsFree(0, VK_F11));
}

TEST_F(HotKeyTest, AKeyTakenElsewhereLeavesTheComponentQuiet) {
  HWND other = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // The other window takes F12 first. The component's own attempt then fails without an exception
  // and shows only in Registered.
  ASSERT_TRUE(RegisterHotKey(other, 0x7002, 0, VK_F12));
  TJovGlobalHotKey* hot = MakeKey(VK_F12);
  EXPECT_FALSE(hot->Registered());
  UnregisterHotKey(other, 0x7002);
  DestroyWindow(other);
}

TEST_F(HotKeyTest, AHandlerThatRaisesGoesToTheApplication) {
  std::vector<TObject*> senders;
  app->OnException = [&](TObject* Sender, const std::exception&) { senders.push_back(Sender); };
  auto* hot = new TJovGlobalHotKey(form);
  // MakeKey is not used here because its handler only records; this one must throw, and the wait
  // below watches senders instead of presses.
  hot->SetOnKeyDown([](TObject*, WORD&, TShiftState) { throw Exception("no capture today"); });
  hot->SetHotKey(VK_F9);
  Press({VK_F9});
  ASSERT_TRUE(PumpUntil([&] { return !senders.empty(); }));
  EXPECT_EQ(senders[0], hot);
}

TEST_F(HotKeyTest, LoadedInactiveKeepsTheKeyUnregistered) {
  TJovGlobalHotKey* hot;
  {
    TReader reader(form);
    hot = new TJovGlobalHotKey(form);
    // Active is stored before the key, so the key that follows must not be registered, neither
    // when it is set nor when loading finishes.
    SetOrdProp(hot, "Active", 0);
    SetOrdProp(hot, "HotKey", VK_F9);
    reader.Finish();
  }
  EXPECT_FALSE(hot->Registered());
  EXPECT_TRUE(KeyIsFree(0, VK_F9));
  hot->SetActive(true);
  EXPECT_TRUE(hot->Registered());
}
