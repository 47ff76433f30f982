/*
 * Runs the browser window inside the test process with its effects on the outside caught. SetUp
 * points the window's static registry settings at scratch keys, swaps its two launch hooks for
 * recorders and answers message dialogs from a queue; it has to run before Open, which builds the
 * form on the application made there. A timer watches for the folder dialog and answers it through
 * the fixture that Current names. TearDown frees the forms first, then puts the hooks back and
 * releases the application objects.
 */
#include "fixture.h"


#include "hosttools.h"

namespace browsertest {

std::string RawString(HKEY Root, const std::string& Key, const std::string& Name) {
  HKEY k;
  if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buffer[4096] = {};
  // One byte is held back so that the zeroed buffer still ends in a null when the stored string
  // has none.
  DWORD size = sizeof buffer - 1, type = 0;
  LONG r = RegQueryValueExA(k, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS) return "<no value>";
  return buffer;
}

bool RawDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD& Value) {
  HKEY k;
  if (RegOpenKeyExA(Root, Key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  DWORD size = sizeof Value, type = 0;
  LONG r = RegQueryValueExA(k, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&Value), &size);
  RegCloseKey(k);
  // A short value of another type may already have been copied into Value, so Value counts only
  // when the result is true.
  return r == ERROR_SUCCESS && type == REG_DWORD;
}

void WriteRaw(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExA(k, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()), DWORD(Value.size() + 1));
  RegCloseKey(k);
}

void WriteRawDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD Value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(Root, Key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), ERROR_SUCCESS);
  RegSetValueExA(k, Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
  RegCloseKey(k);
}

namespace {

// A timer callback gets no pointer of ours, so it finds the running fixture here; null between
// tests makes a late tick do nothing.
BrowserFixture* Current = nullptr;

// Answers the folder dialog as a user would: picks the chosen folder and
// presses OK, or Cancel when none is chosen.
void CALLBACK AnswerFolderDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (!Current || !BrowseFolderDlg || !BrowseFolderDlg->Visible()) return;
  Current->AnswerFolder();
}

}  // namespace

void BrowserFixture::AnswerFolder() {
  ++folderChoices;
  if (chosenFolder.empty()) {
    BrowseFolderDlg->Button2->Click();
  } else {
    BrowseFolderDlg->DirTree1->SetDirectory(chosenFolder);
    BrowseFolderDlg->Button1->Click();
  }
}

void BrowserFixture::SetUp() {
  Current = this;
  // Without a window the system picks the timer's id, which KillTimer needs later. The ticks are
  // messages of this thread, so the dialog's own message loop delivers them while Open's caller is
  // blocked.
  answerTimer = SetTimer(nullptr, 0, 50, AnswerFolderDialog);
  app = std::make_unique<TApplication>(nullptr);
  kit = std::make_unique<TJovApplication>();
  kit->IniCtrl()->SetRegPath(scratch.Path() + "\\Kit");
  menus = std::make_unique<AnimatedMenus98::TUnit>();
  TOrvoBrowser::RegRoot = HKEY_CURRENT_USER;
  TOrvoBrowser::RegKey = Key();
  TOrvoBrowser::IniOutRoot = CURRENT_USER;
  // The hooks are static and the recorders capture this, so the old ones are kept for TearDown to
  // put back.
  runProgram = TOrvoBrowser::RunProgram;
  shellOpen = TOrvoBrowser::ShellOpen;
  TOrvoBrowser::RunProgram = [this](const std::string& Line, UINT) { programs.push_back(Line); };
  TOrvoBrowser::ShellOpen = [this](HWND, const std::string& Op, const std::string& File, const std::string& Params,
                                   const std::string& Dir, int) {
    shellOpens.push_back(Op + "|" + File + "|" + Params + "|" + Dir);
    return shellOpenSucceeds;
  };
  SetDialogResponder([this](TDialogRequest& Request) {
    dialogs.push_back(Request);
    if (answers.empty()) return int(IDCANCEL);
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
}

void BrowserFixture::TearDown() {
  KillTimer(nullptr, answerTimer);
  Current = nullptr;
  // The window goes while the recorders are still in place, so anything it starts on closing is
  // recorded too.
  CloseWindow();
  delete BrowseFolderDlg;
  BrowseFolderDlg = nullptr;
  if (AllScrFrm) {
    delete AllScrFrm;
    AllScrFrm = nullptr;
  }
  SetDialogResponder(nullptr);
  TOrvoBrowser::RunProgram = runProgram;
  TOrvoBrowser::ShellOpen = shellOpen;
  menus.reset();
  kit.reset();
  app.reset();
}

void BrowserFixture::MakeImage(const std::string& Name, const std::string& Size, const std::string& Color) {
  auto r = orvo::test::RunHost("convert -size " + Size + " xc:" + Color + " " +
                               orvo::test::ShellQuote(dir.UnixFile(Name)));
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

TOrvoBrowser* BrowserFixture::Open() {
  form = new TOrvoBrowser(app.get());
  OrvoBrowser = form;
  // Both helper forms survive CloseWindow, so a test can open the window again; TearDown nulls
  // them for the next application.
  if (!AllScrFrm) AllScrFrm = new TAllScrFrm(app.get());
  if (!BrowseFolderDlg) BrowseFolderDlg = new TBrowseFolderDlg(app.get());
  return form;
}

void BrowserFixture::CloseWindow() {
  if (form) {
    delete form;
    form = nullptr;
  }
}

void BrowserFixture::ShowFolder() {
  form->DirTree1->SetDirectory(dir.Path());
  ASSERT_EQ(form->DirTree1->Directory(), dir.Path() + "\\");
}

void BrowserFixture::Select(const std::string& Name) {
  int index = form->KpFileListBox1->Items()->IndexOf(Name);
  ASSERT_GE(index, 0) << Name;
  form->KpFileListBox1->SetItemIndex(index);
  form->KpFileListBox1Change(form->KpFileListBox1);
}

}  // namespace browsertest
