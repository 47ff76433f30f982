// The folder dialog (its layout, the folder kept in the registry, closing
// with OK and Cancel) and the folder picker's properties.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

#include "browsefolder.h"
#include "scratch.h"
#include "selfolder.h"
#include "wait.h"

using orvo::test::ScratchDir;

namespace {

// Must name the same key and value as the dialog's IniOut1 entry, which the layout test spells
// out; otherwise the tests would prepare and read a place the dialog does not use.
constexpr const char* kKey = "SOFTWARE\\OrvoViewer\\OrvoBrowser";
constexpr const char* kValue = "LastCopyMoveFolder";

// Gives no value when the key or the value is missing or the read fails, which includes a value
// too long for the buffer. The zeroed buffer ends a shorter string even if it was stored without
// its terminator.
std::optional<std::string> ReadStored() {
  char buffer[MAX_PATH * 2] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  const LONG result = RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return std::string(buffer);
}

// An empty optional deletes the value but leaves the key in place, creating it if need be. Writing
// under HKEY_LOCAL_MACHINE normally takes administrator rights; a failed ASSERT here leaves this
// function, not the calling test.
void Store(const std::optional<std::string>& value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value)
    RegSetValueExA(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()), DWORD(value->size() + 1));
  else
    RegDeleteValueA(key, kValue);
  RegCloseKey(key);
}

std::string Upper(const std::string& s) { return UpperCase(s); }

// Left, top, right and bottom of a control.
std::array<long, 4> BoundsOf(TControl* control) {
  // As an array the four edges compare in a single EXPECT_EQ, which prints them all on failure.
  const TRect r = control->BoundsRect();
  return {r.left, r.top, r.right, r.bottom};
}

// What a modal dialog's message loop runs once it is up: shown, the one
// window of the thread that takes input. On a slow machine the timer comes
// due in a loop run while the dialog is still being made or shown; after
// 20 s (scaled, wait.h) it runs all the same, so a dialog that never shows
// fails, not hangs.
std::function<void()> whileModal;
// Sets the flag but does not clear it, so the caller must start with false. Returning TRUE carries
// the enumeration on to the thread's next window.
BOOL CALLBACK IsShownAndEnabled(HWND window, LPARAM found) {
  if (IsWindowVisible(window) && IsWindowEnabled(window)) *reinterpret_cast<bool*>(found) = true;
  return TRUE;
}
// Runs every 50 ms as a thread timer, so the dialog's own message loop calls it. Unscaled, the
// limit is 20000 / 50 = 400 tries; the count starts again at 0 once the body is due, ready for the
// next dialog.
void CALLBACK RunWhileModal(HWND, UINT, UINT_PTR id, DWORD) {
  static int tries = 0;
  bool up = false;
  EnumThreadWindows(GetCurrentThreadId(), IsShownAndEnabled, reinterpret_cast<LPARAM>(&up));
  if (!up && ++tries < int(orvo::test::WaitMs(20000) / 50)) return;
  tries = 0;
  // Stopped before the body runs, since the body may let messages through and would otherwise be
  // called a second time.
  KillTimer(nullptr, id);
  try {
    // Moved into a local, so the function being run stays alive even if whileModal is given a new
    // one. An exception is caught here because it must not travel through the system's callback.
    auto body = std::move(whileModal);
    if (body) body();
  } catch (...) {
    ADD_FAILURE() << "exception while the dialog was up";
  }
}

// The stored folder and the current directory are noted before a test changes them. TearDown puts
// them back even when an assertion in SetUp has failed.
struct FolderDialogTest : ::testing::Test {
  std::optional<std::string> saved = ReadStored();
  std::string savedDir = GetCurrentDir();
  ScratchDir dir;
  std::string folder = IncludeTrailingBackslash(dir.Path());

  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryA(dir.File("Copies").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dir.File("Moved").c_str(), nullptr));
  }
  void TearDown() override {
    Store(saved);
    SetCurrentDirectoryA(savedDir.c_str());
  }
};

TEST_F(FolderDialogTest, IsTheSelectFolderDialogWithItsTreeAndButtons) {
  // Removes a folder left by earlier use, so the layout is checked from a known start.
  Store(std::nullopt);
  TBrowseFolderDlg dlg(nullptr);
  EXPECT_EQ(dlg.Caption(), "Select Folder");
  EXPECT_EQ(dlg.BorderStyle(), bsDialog);
  EXPECT_EQ(dlg.Position(), poScreenCenter);
  EXPECT_EQ(dlg.ClientWidth(), 329);
  EXPECT_EQ(dlg.ClientHeight(), 303);
  EXPECT_EQ(dlg.Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(dlg.Font()->Height(), -11);
  // Building the dialog does not show it; that is left to ShowModal.
  EXPECT_FALSE(dlg.Visible());

  EXPECT_EQ(BoundsOf(dlg.Label1), (std::array<long, 4>{2, 8, 327, 25}));
  EXPECT_FALSE(dlg.Label1->AutoSize());
  EXPECT_EQ(BoundsOf(dlg.DirTree1), (std::array<long, 4>{0, 30, 329, 259}));
  EXPECT_TRUE(dlg.DirTree1->ReadOnStart());
  EXPECT_TRUE(dlg.DirTree1->FastLoad());
  EXPECT_TRUE(dlg.DirTree1->AllowNetwork());
  EXPECT_TRUE(dlg.DirTree1->GoBelowRecycleBin());
  EXPECT_FALSE(dlg.DirTree1->HideSelection());
  EXPECT_EQ(dlg.DirTree1->DirType(), (TDirType{dtReadOnly, dtHidden, dtSystem, dtArchive, dtNormal, dtAll}));

  EXPECT_EQ(dlg.Button1->Caption(), "&OK");
  // Both buttons are 75 by 25: 173 + 75 = 248 here, and 251 + 75 = 326 for Cancel, 3 pixels
  // further on.
  EXPECT_EQ(BoundsOf(dlg.Button1), (std::array<long, 4>{173, 269, 248, 294}));
  EXPECT_TRUE(dlg.Button1->Default());
  EXPECT_EQ(dlg.Button1->ModalResult(), mrOk);
  EXPECT_EQ(dlg.Button2->Caption(), "&Cancel");
  EXPECT_EQ(BoundsOf(dlg.Button2), (std::array<long, 4>{251, 269, 326, 294}));
  EXPECT_TRUE(dlg.Button2->Cancel());
  EXPECT_EQ(dlg.Button2->ModalResult(), mrCancel);

  EXPECT_EQ(dlg.IniOut1->RegistryRoot(), LOCAL_MACHINE);
  ASSERT_EQ(dlg.IniOut1->Items()->Count(), 1);
  // The entry ties the Directory property of DirTree1 to the key and value that ReadStored and
  // Store use. It refers to the component by name, so renaming the tree would break the link.
  EXPECT_EQ(dlg.IniOut1->Items()->Strings(0),
            "DirTree1;Directory;;SOFTWARE\\OrvoViewer\\OrvoBrowser;LastCopyMoveFolder;1;0");
  for (const char* name : {"Label1", "DirTree1", "Button1", "Button2", "IniOut1"})
    EXPECT_NE(dlg.FindComponent(name), nullptr) << name;
}

TEST_F(FolderDialogTest, OffersTheFolderChosenLastAndKeepsTheNewChoice) {
  // Stored without a trailing backslash; the tree gives the folder back with one, which is why the
  // comparisons below add it.
  Store(dir.File("Copies"));
  {
    TBrowseFolderDlg dlg(nullptr);
    EXPECT_EQ(Upper(dlg.DirTree1->Directory()), Upper(folder + "Copies\\"));
    EXPECT_EQ(dlg.Label1->Caption(), dlg.DirTree1->Directory());

    // The user picks another folder and confirms.
    whileModal = [&] {
      dlg.DirTree1->SetDirectory(folder + "Moved");
      EXPECT_EQ(dlg.Label1->Caption(), dlg.DirTree1->Directory());
      dlg.Button1->Click();
    };
    // Script and timer must both be set before ShowModal, which does not return until the script
    // has clicked a button.
    SetTimer(nullptr, 0, 50, RunWhileModal);
    EXPECT_EQ(dlg.ShowModal(), mrOk);
    EXPECT_EQ(Upper(dlg.DirTree1->Directory()), Upper(folder + "Moved\\"));
    // Stored when the dialog goes, at the end of the program.
    EXPECT_EQ(Upper(ReadStored().value_or("")), Upper(folder + "Copies"));

    // Shown again, it offers the same folder; Cancel closes it so.
    whileModal = [&] {
      EXPECT_EQ(Upper(dlg.DirTree1->Directory()), Upper(folder + "Moved\\"));
      dlg.Button2->Click();
    };
    SetTimer(nullptr, 0, 50, RunWhileModal);
    EXPECT_EQ(dlg.ShowModal(), mrCancel);
  }
  // The second showing ended with Cancel, yet the folder confirmed in the first is stored: what
  // counts is what the tree holds when the dialog is destroyed at the end of the block.
  EXPECT_EQ(Upper(ReadStored().value_or("")), Upper(folder + "Moved\\"));

  TBrowseFolderDlg again(nullptr);
  EXPECT_EQ(Upper(again.DirTree1->Directory()), Upper(folder + "Moved\\"));
}

TEST_F(FolderDialogTest, AFolderThatIsGoneOrAbsentSelectsTheCurrentDrivesRoot) {
  // Puts the current drive on that of the scratch folder. A path such as D:\Temp\x then makes the
  // expected root D:\.
  SetCurrentDirectoryA(dir.Path().c_str());
  const std::string root = Upper(dir.Path().substr(0, 1) + ":\\");
  for (const std::optional<std::string>& stored :
       {std::optional<std::string>(dir.File("Gone")), std::optional<std::string>()}) {
    Store(stored);
    TBrowseFolderDlg dlg(nullptr);
    EXPECT_EQ(Upper(dlg.DirTree1->Directory()), root) << stored.value_or("(none)");
    EXPECT_EQ(dlg.Label1->Caption(), dlg.DirTree1->Directory());
  }
}

TEST_F(FolderDialogTest, ShownWithNothingSelectedItOffersDriveC) {
  Store(std::string("?"));  // selects nothing
  TBrowseFolderDlg dlg(nullptr);
  // The unusable name stays in the tree after construction and is replaced when the dialog is
  // shown, so the script has to read the folder while the dialog is up.
  EXPECT_EQ(dlg.DirTree1->Directory(), "?");
  std::string shown;
  whileModal = [&] {
    shown = dlg.DirTree1->Directory();
    dlg.Button2->Click();
  };
  SetTimer(nullptr, 0, 50, RunWhileModal);
  EXPECT_EQ(dlg.ShowModal(), mrCancel);
  EXPECT_EQ(Upper(shown), "C:\\");
}

// The picker with a button window standing in for an open browser's.
class OpenPicker : public TBrowseFolder {
 public:
  using TBrowseFolder::TBrowseFolder;
  // Takes over the handle without owning it: the test detaches the window and destroys it itself.
  void Attach(HWND Button) { customButton_ = Button; }
};

TEST(BrowseFolder, HoldsItsSettings) {
  OpenPicker picker(nullptr);
  EXPECT_EQ(picker.Directory(), "");
  EXPECT_EQ(picker.RootFolder(), foDesktopExpanded);
  EXPECT_FALSE(picker.CustomButtonVisible());
  EXPECT_TRUE(picker.CustomButtonEnabled());
  EXPECT_EQ(picker.CustomButtonWidth(), 75);
  EXPECT_EQ(picker.CustomButtonHandle(), nullptr);

  for (int width : {0, -5}) {
    // Set to 120 first, so that 75 afterwards proves the fallback and not merely an unchanged
    // default.
    picker.SetCustomButtonWidth(120);
    picker.SetCustomButtonWidth(width);
    EXPECT_EQ(picker.CustomButtonWidth(), 75) << width;
  }
  picker.SetCustomButtonWidth(1);
  EXPECT_EQ(picker.CustomButtonWidth(), 1);

  // Without an open browser the values are only stored.
  picker.SetCustomButtonEnabled(false);
  picker.SetCustomButtonCaption("New folder");
  EXPECT_FALSE(picker.CustomButtonEnabled());
  EXPECT_EQ(picker.CustomButtonCaption(), "New folder");

  // With one, its button follows.
  HWND button = CreateWindowA("BUTTON", "x", WS_POPUP, 0, 0, 75, 25, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(button, nullptr);
  picker.Attach(button);
  picker.SetCustomButtonCaption("Make");
  // The stored value is false already, from before the button was attached. The window must be
  // disabled nonetheless, so the setter may not return early on an equal value.
  picker.SetCustomButtonEnabled(false);
  char text[32] = {};
  GetWindowTextA(button, text, sizeof text);
  EXPECT_STREQ(text, "Make");
  EXPECT_FALSE(IsWindowEnabled(button));
  picker.SetCustomButtonEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(button));
  // Detached before the window is destroyed, so the picker does not keep a dead handle.
  picker.Attach(nullptr);
  DestroyWindow(button);

  const PPropInfo root = GetPropInfo(&picker, "RootFolder");
  ASSERT_NE(root, nullptr);
  for (const char* name : {"Directory", "Title", "Flags", "ShowPathInStatusArea", "CustomButtonVisible",
                           "CustomButtonEnabled", "CustomButtonCaption", "CustomButtonWidth", "SyncCustomButton",
                           "OnInitialized", "OnSelectionChanged", "OnCustomButtonClick"})
    EXPECT_NE(GetPropInfo(&picker, name), nullptr) << name;
}

}  // namespace
