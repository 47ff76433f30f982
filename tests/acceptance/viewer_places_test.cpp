// OrvoView.exe where files cannot go as usual: saving in place into a
// folder that takes no new file, and opening a picture whose working copy
// does not fit into the temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// A host command that set something up, and its undoing when the scope ends.
class HostState {
 public:
  HostState(const std::string& Set, std::string Undo)
      : undo_(std::move(Undo)), set_(orvo::test::RunHost(Set).exitCode == 0) {}
  ~HostState() {
    if (set_) orvo::test::RunHost(undo_);
  }
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;
  bool Set() const { return set_; }

 private:
  std::string undo_;
  bool set_;
};

// An environment variable of this process (and so of the programs it
// starts), put back when the scope ends.
class EnvironmentValue {
 public:
  EnvironmentValue(const char* Name, const std::string& Value) : name_(Name) {
    char old[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(Name, old, sizeof old);
    had_ = n > 0 && n < sizeof old;
    if (had_) old_ = old;
    SetEnvironmentVariableA(Name, Value.c_str());
  }
  ~EnvironmentValue() { SetEnvironmentVariableA(name_, had_ ? old_.c_str() : nullptr); }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A file system of 64 KB on the host mounted on a new folder Name of
// Images; unmounted when the scope ends. Not set where the host lets this
// user mount nothing.
HostState SmallDisk(const orvo::test::ScratchDir& Images, const std::string& Name) {
  const std::string folder = orvo::test::ShellQuote(Images.UnixFile(Name));
  return HostState("mkdir " + folder + " && mount -t tmpfs -o size=64k orvotest " + folder,
                   "umount " + folder + " || umount -l " + folder);
}
constexpr const char* kNoMount = "the host does not let this user mount a file system";

}  // namespace

// The folder is immutable on the host: no file can be made, renamed or
// removed in it, yet its files may be written. Save writes each format in
// place there.
TEST_F(ViewerScenario, SaveWritesInPlaceInAFolderThatTakesNoNewFile) {
  const char* const extensions[] = {"png", "tif", "pcx", "gif", "bmp"};
  ASSERT_TRUE(CreateDirectoryA(images.File("fixed").c_str(), nullptr));
  for (const char* extension : extensions) {
    const std::string name = std::string("quad.") + extension;
    MakePicture(name, QuadrantsSpec(60, 40));
    ASSERT_TRUE(MoveFileA(images.File(name).c_str(), images.File("fixed\\" + name).c_str()));
  }
  const std::string folder = orvo::test::ShellQuote(images.UnixFile("fixed"));
  HostState fixed("chattr +i " + folder, "chattr -i " + folder);
  if (!fixed.Set()) GTEST_SKIP() << "the host does not let this user make a folder immutable";
  HANDLE probe = CreateFileA(images.File("fixed\\new.bmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "the folder still takes new files";

  Start();
  for (const char* extension : extensions) {
    const std::string name = images.File(std::string("fixed\\quad.") + extension);
    SCOPED_TRACE(name);
    Shortcut('O', VK_CONTROL);
    ASSERT_TRUE(AnswerFileDialog("Open", name));
    HWND document = WaitFront(name);
    ASSERT_NE(document, nullptr) << Joined(DocumentCaptions());
    // Image > Flip, File > Save.
    Menu('I', ItemKeys(0));
    ASSERT_TRUE(WaitUntil([&] { return Near(ShownAt(document, 0.25, 0.25), kBlue); }));
    Menu('F', {VK_DOWN, VK_DOWN, VK_RETURN});
    std::string error;
    Image saved;
    EXPECT_TRUE(WaitUntil([&] {
      saved = orvo::test::DecodeWithHost("pillow", name, &error);
      return saved.width == 60 && Near(saved.at(15, 10), kBlue, 0) && Near(saved.at(45, 30), kLime, 0);
    })) << saved.width << " x " << saved.height << " " << error;
    if (HWND box = WaitBox(0)) {
      ADD_FAILURE() << DialogText(box);
      AnswerBox(box, "OK");
    }
    // Saved: closing asks nothing.
    PostMessageA(document, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return Documents().empty(); })) << Joined(DocumentCaptions());
  }
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// The temporary folder, a file system of 64 KB on the host, takes the
// working copy of a small picture but not of a large one: that document
// goes with its reason, and the viewer goes on.
TEST_F(ViewerScenario, APictureWhoseWorkingCopyCannotBeWrittenLeavesNoWindowAndSaysWhy) {
  const HostState small = SmallDisk(images, "small");
  if (!small.Set()) GTEST_SKIP() << kNoMount;
  EnvironmentValue tmp("TMP", images.File("small")), temp("TEMP", images.File("small"));
  MakePicture("large.bmp", "-size 200x150 xc:red");  // 90 KB
  MakePicture("quad.bmp", QuadrantsSpec(60, 40));

  Start();
  const std::string large = images.File("large.bmp");
  Shortcut('O', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Open", large));
  HWND box = WaitBoxOver(frame, "OK");
  ASSERT_NE(box, nullptr) << "no word why " << large << " did not open; the documents: " << Joined(DocumentCaptions());
  const std::string text = DialogText(box);
  EXPECT_EQ(text.rfind(large + " - unable to load", 0), 0u) << text;
  EXPECT_GT(text.size(), large.size() + std::string(" - unable to load").size() + 1) << "with the reason: " << text;
  ASSERT_TRUE(AnswerBox(box, "OK"));
  EXPECT_TRUE(Documents().empty()) << Joined(DocumentCaptions());
  EXPECT_EQ(WaitBox(1000), nullptr) << DialogText(WaitBox(0));

  // A picture that fits opens there as ever.
  Shortcut('O', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Open", images.File("quad.bmp")));
  HWND document = WaitFront(images.File("quad.bmp"));
  ASSERT_NE(document, nullptr) << Joined(DocumentCaptions());
  EXPECT_TRUE(WaitUntil([&] { return Near(ShownAt(document, 0.25, 0.25), kRed); }));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

// A full disk: Save As onto a file there says which file and why, in the
// system's words, and the file keeps its bytes; a new name there leaves no
// file behind. Both roads of the writers: the kit's (PNG) and the class
// library's own (BMP).
TEST_F(ViewerScenario, SavingOnAFullDiskSaysWhyAndKeepsTheFileThatWasThere) {
  const HostState full = SmallDisk(images, "full");
  if (!full.Set()) GTEST_SKIP() << kNoMount;
  const std::string folder = orvo::test::ShellQuote(images.UnixFile("full"));
  const auto made = orvo::test::RunHost("convert -size 30x20 xc:green " + folder + "/old.png && convert -size 30x20 "
                                        "xc:green " + folder + "/old.bmp && (dd if=/dev/zero of=" + folder +
                                        "/filler bs=1k count=128 2>/dev/null; true)");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  ULARGE_INTEGER available{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(images.File("full").c_str(), &available, nullptr, nullptr));
  ASSERT_EQ(available.QuadPart, 0u) << "the disk is not full";
  // Noise: far more bytes than 64 KB in either format.
  HWND document = StartOn("noise.png", "-seed 3 -size 200x200 xc:gray +noise Random");
  ASSERT_NE(document, nullptr);
  char reason[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_DISK_FULL, 0, reason,
                 sizeof reason, nullptr);
  std::string diskFull = reason;
  while (!diskFull.empty() && (diskFull.back() == '\n' || diskFull.back() == '\r' || diskFull.back() == ' '))
    diskFull.pop_back();

  for (const char* name : {"old.png", "old.bmp", "new.png", "new.bmp"}) {
    SCOPED_TRACE(name);
    const std::string target = images.File("full") + "\\" + name;
    const bool replacing = name[0] == 'o';
    const std::vector<uint8_t> before = replacing ? orvo::test::ReadBytes(target) : std::vector<uint8_t>{};
    ASSERT_EQ(before.empty(), !replacing);
    Shortcut('S', VK_CONTROL);
    if (replacing) {
      HWND dialog = viewer.WaitDialog("Save As");
      ASSERT_NE(dialog, nullptr);
      HWND question = ConfirmFileDialogAsked(dialog, target, "Yes");
      ASSERT_NE(question, nullptr) << "no question before replacing";
      ASSERT_TRUE(AnswerBox(question, "Yes"));
    } else {
      ASSERT_TRUE(AnswerFileDialog("Save As", target));
    }
    HWND box = WaitBoxOver(frame, "OK", 30000);
    // What the disk holds tells a save that went through from one that was
    // not said.
    ASSERT_NE(box, nullptr) << "no word that the save failed; the viewer " << (viewer.Running() ? "runs" : "ended")
                            << ", its windows: " << ShownWindows(viewer.Id())
                            << "; the disk: " << orvo::test::RunHost("ls -l " + folder + "; df -k " + folder).output;
    const std::string text = DialogText(box);
    EXPECT_NE(text.find(target), std::string::npos) << text;
    EXPECT_NE(text.find(diskFull), std::string::npos) << "not \"" << diskFull << "\": " << text;
    ASSERT_TRUE(AnswerBox(box, "OK"));
    if (replacing)
      EXPECT_EQ(orvo::test::ReadBytes(target), before) << "the file there is not as it was";
    else
      EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES) << "a file is left behind";
    EXPECT_EQ(TextOf(document), images.File("noise.png"));
  }
  // Changed by nothing: closing asks nothing.
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
