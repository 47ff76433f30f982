// The one-instance component: one per program, what it does on an earlier
// instance in each mode, and two instances of a real program.
#include <gtest/gtest.h>

#include "dialogs.h"
#include "forms.h"
#include "kitapp.h"
#include "oneinstance.h"
#include "scratch.h"
#include "wait.h"

using orvo::test::ScratchDir;
using orvo::test::WaitFor;

namespace {

// Counts the halts instead of ending the test program.
struct HaltRecorder {
  int halts = 0;
  // Initialised before the constructor's body runs, so it holds the earlier procedure and not the
  // recorder's own.
  std::function<void()> saved = TJovOneInstance::HaltProc;
  HaltRecorder() {
    // The procedure keeps a pointer to this object, so the recorder must stay where it is until
    // its destructor puts the saved one back.
    TJovOneInstance::HaltProc = [this] { ++halts; };
  }
  ~HaltRecorder() { TJovOneInstance::HaltProc = saved; }
};

// Loads a form holding one component set up by Setup.
template <class F>
void LoadForm(TComponent* Owner, F Setup) {
  // The form belongs to Owner and the component to the form, so both go with Owner. That matters
  // because a second component can't be made while one is alive.
  auto* form = new TForm(Owner);
  // The reader spans creation and Setup, so the properties are in place before Finish ends the
  // load, as when a form is read from its resource.
  TReader reader(form);
  auto* one = new TJovOneInstance(form);
  Setup(one);
  reader.Finish();
}

TEST(OneInstance, OnlyOneInAProgram) {
  auto* first = new TJovOneInstance(nullptr);
  EXPECT_TRUE(first->Enabled());
  EXPECT_EQ(first->Mode(), oiActivateOnly);
  try {
    TJovOneInstance second(nullptr);
    FAIL() << "a second one was made";
  } catch (const JovEOneInstError& e) {
    EXPECT_EQ(e.Message(), "TJovOneInstance:\rAlready one TJovOneInstance control in this project!");
  }
  // The refused one left no count behind: after the first goes, one may come.
  delete first;
  // Would throw if the failed constructor had left itself counted.
  EXPECT_NO_THROW(delete new TJovOneInstance(nullptr));
}

TEST(OneInstance, WithoutAnEarlierInstanceTheProgramGoesOn) {
  TApplication app(nullptr);
  TJovApplication kit;
  // If an earlier instance were found here, the checks below would test something else, so the
  // test stops.
  ASSERT_FALSE(kit.EarlierInstance());
  HaltRecorder recorder;
  LoadForm(&app, [](TJovOneInstance* one) { one->SetMode(oiDefaultMessage); });
  EXPECT_EQ(recorder.halts, 0);
  EXPECT_FALSE(app.Terminated());
}

TEST(OneInstance, EachModeOnAnEarlierInstance) {
  struct Case {
    const char* name;
    bool enabled;
    TJovOneInstanceMode mode;
    bool handler;
    // The expected outcome: program ended, message shown, handler called. The handler is attached
    // in the first four cases but counts only in custom mode; without one, custom mode still ends
    // the program, silently.
    bool ends, message, custom;
  };
  const Case cases[] = {
      {"disabled", false, oiDefaultMessage, true, false, false, false},
      {"activate", true, oiActivateOnly, true, true, false, false},
      {"message", true, oiDefaultMessage, true, true, true, false},
      {"custom", true, oiCustom, true, true, false, true},
      {"custom without handler", true, oiCustom, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TApplication app(nullptr);
    // A second kit application in one process finds the first one's mark.
    TJovApplication first;
    TJovApplication kit;
    ASSERT_TRUE(kit.EarlierInstance());
    HaltRecorder recorder;
    std::vector<TDialogRequest> requests;
    // Answers OK in place of a real dialog, which would wait for a user. The request is copied, so
    // its fields can be read after the call has returned.
    TDialogResponder previous = SetDialogResponder([&](TDialogRequest& Request) {
      requests.push_back(Request);
      return IDOK;
    });
    int customs = 0;
    const std::string title = app.Title();
    LoadForm(&app, [&](TJovOneInstance* one) {
      one->SetEnabled(c.enabled);
      one->SetMode(c.mode);
      if (c.handler) one->OnCustom = [&](TObject*) { ++customs; };
    });
    // Put back before the ASSERT below, which may leave the test: the responder refers to this
    // pass's local list.
    SetDialogResponder(previous);
    EXPECT_EQ(recorder.halts, c.ends ? 1 : 0);
    EXPECT_EQ(app.Terminated(), c.ends);
    EXPECT_EQ(customs, c.custom ? 1 : 0);
    // Must stop on a mismatch, since requests[0] is read next.
    ASSERT_EQ(requests.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(requests[0].Kind, dkMessageDlg);
      EXPECT_EQ(requests[0].Text, "\"" + title + "\" was already started...");
      EXPECT_EQ(requests[0].DlgType, mtInformation);
      EXPECT_EQ(requests[0].Buttons, TMsgDlgButtons{mbOK});
    }
  }
}

// ---------------------------------------------------------------------------
// Two instances of a program

const char kChild[] = "browser_oneinstance_child.exe";
// The title the child has when no TITLE, or "-", is given: its file name without the extension.
const char kChildTitle[] = "browser_oneinstance_child";

// The child is looked for beside the test program, whatever the current directory is.
std::string BinFile(const std::string& name) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return ExtractFilePath(path) + name;
}

// One instance of the child program, ended when the object goes.
class Instance {
 public:
  // MODE and ENABLED as the child takes them; Extra: [TITLE [min]].
  Instance(const ScratchDir& dir, const std::string& name, const std::string& ModeEnabled,
           const std::string& Extra = "")
      : marker_(dir.File(name)) {
    static int serial = 0;
    // Process id and serial number keep the names apart, both within a run and between runs at the
    // same time: process 1234 makes names ending in -1234-1, -1234-2 and so on.
    quitName_ = "OrvoOneInstanceQuit-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    // The event must exist before the child starts, as the child opens it by name and exits with 3
    // if it can't. Manual reset keeps it set, even if the child isn't waiting yet.
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quitName_.c_str());
    // The paths are quoted because they may contain blanks. ModeEnabled and Extra are not, so "0
    // 1" arrives as two arguments and "- min" as TITLE and min.
    std::string command =
        "\"" + BinFile(kChild) + "\" " + ModeEnabled + " \"" + marker_ + "\" " + quitName_ + " " + Extra;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
  }
  // Asks the child to quit and kills it only after 20 seconds, so no child outlives its test and
  // disturbs the next one as an earlier instance.
  ~Instance() {
    SetEvent(quit_);
    if (started_) {
      if (orvo::test::WaitObject(pi_.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 9);
      CloseHandle(pi_.hThread);
      CloseHandle(pi_.hProcess);
    }
    CloseHandle(quit_);
  }
  bool Started() const { return started_; }
  // Until its form is made (true) or it has ended (false).
  bool WaitMade() {
    // Watching the process as well avoids the full wait when the child ends early. The marker
    // alone then decides the result.
    WaitFor([&] { return FileExists(marker_) || WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }, 20000);
    return FileExists(marker_);
  }
  // Its exit code once ended within the time, else -1.
  int WaitEnd(DWORD ms = 20000) {
    // -1 can't be mistaken for an exit of the child, whose main returns 0, 2 or 3.
    if (orvo::test::WaitObject(pi_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return int(code);
  }
  bool Made() const { return FileExists(marker_); }
  DWORD ProcessId() const { return pi_.dwProcessId; }

 private:
  std::string marker_;
  std::string quitName_;
  HANDLE quit_;
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

// The application window of a process.
struct AppSearch {
  DWORD pid;
  HWND found = nullptr;
};

BOOL CALLBACK FindAppWindow(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<AppSearch*>(param);
  char cls[32] = {};
  GetClassNameA(wnd, cls, sizeof cls);
  DWORD pid = 0;
  GetWindowThreadProcessId(wnd, &pid);
  // Both tests are needed: other programs can have a window of this class, and the process can
  // have other windows. TRUE goes on to the next window, FALSE stops at the first match.
  if (pid != s->pid || lstrcmpA(cls, "TApplication") != 0) return TRUE;
  s->found = wnd;
  return FALSE;
}

HWND AppWindowOf(DWORD processId) {
  AppSearch search{processId};
  // The return value is of no use here, as stopping at a match also makes it FALSE; a null found
  // means no match.
  EnumWindows(FindAppWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TEST(OneInstancePrograms, ASecondInstanceRestoresTheFirstAndEndsBeforeItsFormIsMade) {
  ScratchDir dir;
  Instance first(dir, "first", "0 1", "- min");
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitMade());
  HWND app = AppWindowOf(first.ProcessId());
  ASSERT_NE(app, nullptr);
  // The window has to be minimised first, or the last check would pass without any restoring.
  ASSERT_TRUE(WaitFor([&] { return IsIconic(app) != 0; }, 10000));
  char title[64] = {};
  GetWindowTextA(app, title, sizeof title);
  EXPECT_STREQ(title, kChildTitle);

  Instance second(dir, "second", "0 1");
  ASSERT_TRUE(second.Started());
  // The child writes its marker after loading the form, so exit code 0 without a marker means that
  // it ended during the load, not through bad arguments (2) or a missing event (3).
  EXPECT_EQ(second.WaitEnd(), 0);
  EXPECT_FALSE(second.Made());
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(app); }, 10000));
}

TEST(OneInstancePrograms, ADisabledComponentLetsTheSecondInstanceRun) {
  ScratchDir dir;
  Instance first(dir, "first", "0 1");
  ASSERT_TRUE(first.WaitMade());
  // Only the second instance is disabled; the check is made by the program that starts later.
  Instance second(dir, "second", "0 0");
  EXPECT_TRUE(second.WaitMade());
  EXPECT_EQ(second.WaitEnd(200), -1);  // still running
}

TEST(OneInstancePrograms, AnEarlierInstanceWithAnotherTitleIsFoundByItsProgram) {
  ScratchDir dir;
  // The inner quotes keep the title with its blank in one argument, so that min is still the one
  // after it.
  Instance first(dir, "first", "0 1", "\"Showing C:\\Images\" min");
  ASSERT_TRUE(first.WaitMade());
  HWND app = AppWindowOf(first.ProcessId());
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(app) != 0; }, 10000));

  // This instance keeps the default title, so comparing titles would not lead it to the first one.
  Instance second(dir, "second", "0 1");
  EXPECT_EQ(second.WaitEnd(), 0);
  EXPECT_FALSE(second.Made());
  EXPECT_TRUE(WaitFor([&] { return !IsIconic(app); }, 10000));
}

}  // namespace
