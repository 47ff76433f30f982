// Earlier instances: the kit application's program-file mutex and the
// semaphore of TLimitMe, in this process and across processes (a helper
// program started as the other instance).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "forms.h"
#include "kitapp.h"
#include "singleinstance.h"

namespace {

// These tests check how an earlier instance is detected, by the kit application and by TLimitMe,
// first between objects of this process and then between processes. Across processes an Instance
// starts the helper program, passes it the name of a quit event as its last argument and reads its
// one line through a pipe. Reading that line also keeps the order: the first program has finished
// its check before the second is started. An Instance ends its program when it leaves scope, so
// the braces in a test decide which programs are alive at each check.
std::string BinFile(const std::string& name) {
  char buffer[MAX_PATH];
  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  std::string path = buffer;
  // Keeps the folder with its last backslash: C:\t\a.exe and the name b.exe give C:\t\b.exe.
  // Without a backslash rfind returns npos, npos + 1 is 0, and the name stands alone.
  return path.substr(0, path.rfind('\\') + 1) + name;
}

// The process id keeps test runs at the same time apart, the serial keeps calls within one run
// apart: in process 120 the stem X gives X-120-1, then X-120-2. Kernel object names are shared
// between processes, so a fixed name could meet another run's object.
std::string UniqueName(const char* stem) {
  static int serial = 0;
  return std::string(stem) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
}

// The other instance: started with its arguments, it prints one line and
// then waits until it is told to end (or this object goes).
class Instance {
 public:
  Instance(const std::string& exe, const std::string& args) {
    quitName_ = UniqueName("OrvoTestQuit");
    // Manual reset: once set, the event stays set, so a program that begins to wait after End has
    // signalled still sees it.
    quit_ = CreateEventA(nullptr, TRUE, FALSE, quitName_.c_str());
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr;
    CreatePipe(&read_, &write, &sa, 0);
    // The security attributes make both pipe ends inheritable; this takes the read end out again,
    // so the program inherits only the end it writes to.
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::string cmd = "\"" + exe + "\" " + args + " " + quitName_;
    started_ = CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_);
    // This process must give up its copy of the write end. ReadFile reports the end of the pipe
    // only when no write handle is left, so Line would otherwise hang on a program that exits
    // without printing a newline.
    CloseHandle(write);
  }
  ~Instance() { End(); }

  bool Started() const { return started_; }
  // The line the instance printed.
  std::string Line() {
    std::string line;
    char c;
    DWORD n;
    // Blocks until a newline or the end of the pipe. One byte at a time leaves whatever follows
    // the newline unread; a program that ends early gives a partial or empty line.
    while (ReadFile(read_, &c, 1, &n, nullptr) && n == 1 && c != '\n')
      if (c != '\r') line += c;
    return line;
  }
  void End() {
    // The signal comes before the wait, since the program runs until it gets it. Cleared handles
    // and started_ make a second call do nothing, which matters because the destructor calls End
    // too.
    if (quit_) SetEvent(quit_);
    if (started_) {
      // The wait is bounded, so a program that does not end delays the tests by 30 seconds at
      // most.
      WaitForSingleObject(pi_.hProcess, 30000);
      CloseHandle(pi_.hProcess);
      CloseHandle(pi_.hThread);
      started_ = false;
    }
    if (read_) CloseHandle(read_);
    if (quit_) CloseHandle(quit_);
    read_ = quit_ = nullptr;
  }

 private:
  std::string quitName_;
  HANDLE quit_ = nullptr;
  HANDLE read_ = nullptr;
  PROCESS_INFORMATION pi_{};
  bool started_ = false;
};

const std::string kChild = "uikit_instance_child.exe";

}  // namespace

TEST(EarlierInstance, SecondCopyOfTheSameProgramFileSeesTheFirst) {
  const std::string exe = BinFile(kChild);
  {
    Instance first(exe, "app");
    ASSERT_TRUE(first.Started());
    EXPECT_EQ(first.Line(), "earlier=0");
    Instance second(exe, "app");
    EXPECT_EQ(second.Line(), "earlier=1");

    // Another program file never sees them.
    const std::string other = BinFile("uikit_instance_other.exe");
    ASSERT_TRUE(CopyFileA(exe.c_str(), other.c_str(), FALSE));
    {
      // The inner braces end this program before its file is deleted; Windows does not delete the
      // file of a running program.
      Instance third(other, "app");
      EXPECT_EQ(third.Line(), "earlier=0");
    }
    DeleteFileA(other.c_str());
  }
  // Both ended: the next start is the first again.
  Instance again(exe, "app");
  EXPECT_EQ(again.Line(), "earlier=0");
}

TEST(LimitMe, Defaults) {
  TLimitMe limit(nullptr);
  EXPECT_EQ(limit.Bija(), "Aum");
  EXPECT_TRUE(limit.Terminate());
  EXPECT_FALSE(limit.BeforeTerminate());
  EXPECT_EQ(GetStrProp(&limit, "Bija"), "Aum");
  EXPECT_TRUE(TLimitMe::StaticClassType()->FindMethod("DoIExist"));
}

TEST(LimitMe, SecondComponentOfOneNameFindsTheFirst) {
  TApplication app(nullptr);
  const std::string name = UniqueName("OrvoTestLimit");
  TLimitMe first(nullptr), second(nullptr);
  first.SetBija(name);
  second.SetBija(name);
  int handovers = 0;
  first.SetBeforeTerminate([&](TObject*) { ++handovers; });
  second.SetBeforeTerminate([&](TObject* Sender) {
    EXPECT_EQ(Sender, &second);
    EXPECT_FALSE(app.Terminated());  // the hand-over runs first
    ++handovers;
  });

  // The first call finds no marker and leaves its own, so there is no hand-over and no
  // termination.
  EXPECT_FALSE(first.DoIExist());
  EXPECT_EQ(handovers, 0);
  EXPECT_FALSE(app.Terminated());

  EXPECT_TRUE(second.DoIExist());
  EXPECT_EQ(handovers, 1);
  EXPECT_TRUE(app.Terminated());

  // The first caller keeps holding the marker.
  EXPECT_TRUE(first.DoIExist());
}

TEST(LimitMe, WithoutTerminateNothingEnds) {
  TApplication app(nullptr);
  const std::string name = UniqueName("OrvoTestLimit");
  TLimitMe first(nullptr), second(nullptr);
  first.SetBija(name);
  second.SetBija(name);
  second.SetTerminate(false);
  bool handover = false;
  second.SetBeforeTerminate([&](TObject*) { handover = true; });
  first.DoIExist();
  EXPECT_TRUE(second.DoIExist());
  // With Terminate off the hand-over event is skipped as well; only the result still tells of the
  // first instance.
  EXPECT_FALSE(handover);
  EXPECT_FALSE(app.Terminated());
}

TEST(LimitMe, TerminateAloneEndsTheSecondInstance) {
  TApplication app(nullptr);
  const std::string name = UniqueName("OrvoTestLimit");
  TLimitMe first(nullptr), second(nullptr);
  first.SetBija(name);
  second.SetBija(name);
  first.DoIExist();
  EXPECT_TRUE(second.DoIExist());
  EXPECT_TRUE(app.Terminated());
}

TEST(LimitMe, ANameOfAnotherKindOfObjectCountsAsNoInstance) {
  TApplication app(nullptr);
  const std::string name = UniqueName("OrvoTestLimit");
  // Mutexes and semaphores share one name space in Windows, so a semaphore cannot be made or
  // opened under this name. DoIExist must take that failure as no earlier instance.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  TLimitMe limit(nullptr);
  limit.SetBija(name);
  EXPECT_FALSE(limit.DoIExist());
  EXPECT_FALSE(app.Terminated());
  CloseHandle(mutex);
}

TEST(LimitMe, LongNamesUseTheirFirst256Characters) {
  TApplication app(nullptr);
  const std::string stem = UniqueName("OrvoTestLimit");
  TLimitMe first(nullptr), second(nullptr);
  first.SetBija(stem + std::string(300, 'a'));
  // Both names hold the stem and 299 equal letters and differ only in the last character, far
  // behind position 256, so the cut makes them one name.
  second.SetBija(stem + std::string(300 - 1, 'a') + "b");
  second.SetTerminate(false);
  EXPECT_FALSE(first.DoIExist());
  EXPECT_TRUE(second.DoIExist());
}

TEST(LimitMe, SecondProcessFindsTheFirstUntilItEnds) {
  const std::string exe = BinFile(kChild);
  const std::string name = UniqueName("OrvoViewerTest");
  {
    Instance first(exe, "limitme " + name);
    ASSERT_TRUE(first.Started());
    EXPECT_EQ(first.Line(), "exist=0 handover=0 terminated=0");
    Instance second(exe, "limitme " + name);
    EXPECT_EQ(second.Line(), "exist=1 handover=1 terminated=1");
  }
  Instance next(exe, "limitme " + name);
  EXPECT_EQ(next.Line(), "exist=0 handover=0 terminated=0");
}
