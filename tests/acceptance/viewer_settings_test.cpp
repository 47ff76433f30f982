// OrvoView.exe for a user who may read its settings but not write them:
// it starts, opens and closes documents and ends as for anyone else, says
// once that its settings cannot be saved, and leaves the values as they
// were.
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// A key that everyone may read and no one may write while this lives. The
// handle kept from before may still change its security: it is put back
// before the fixture cleans the key.
class ReadOnlyKey {
 public:
  ReadOnlyKey(HKEY Root, const std::string& Path) : root_(Root), path_(Path) {
    if (RegCreateKeyExA(Root, Path.c_str(), 0, nullptr, 0, READ_CONTROL | WRITE_DAC, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS)
      return;
    DWORD size = 0;
    RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, nullptr, &size);
    saved_.resize(size);
    if (size == 0 || RegGetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data(), &size) != ERROR_SUCCESS)
      return;
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // Protected: nothing inherited from SOFTWARE; KR: read, query, notify.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &readOnly, nullptr))
      return;
    applied_ = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, readOnly) == ERROR_SUCCESS;
    LocalFree(readOnly);
  }
  ~ReadOnlyKey() {
    if (applied_) RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, saved_.data());
    if (key_) RegCloseKey(key_);
  }
  ReadOnlyKey(const ReadOnlyKey&) = delete;
  ReadOnlyKey& operator=(const ReadOnlyKey&) = delete;

  // What the system says to a reader and to a writer of the key now.
  LONG Read() const { return Try(KEY_READ); }
  LONG Write() const { return Try(KEY_SET_VALUE); }

 private:
  LONG Try(REGSAM Access) const {
    HKEY k = nullptr;
    const LONG r = RegOpenKeyExA(root_, path_.c_str(), 0, Access, &k);
    if (k) RegCloseKey(k);
    return r;
  }
  HKEY root_;
  std::string path_;
  HKEY key_ = nullptr;
  std::vector<BYTE> saved_;
  bool applied_ = false;
};

}  // namespace

TEST_F(ViewerScenario, AUserWhoMayNotWriteTheSettingsStartsOpensAndClosesAsAnyone) {
  MakePicture("a.bmp", QuadrantsSpec(60, 40));
  MakePicture("b.png", QuadrantsSpec(60, 40));
  // Recent files as an administrator left them; no tool bar values, so
  // that the start writes its defaults.
  WriteString(HKEY_LOCAL_MACHINE, kViewerKey, "last1", "C:\\pictures\\old.bmp");
  WriteString(HKEY_LOCAL_MACHINE, kViewerKey, "LastDir", "C:\\pictures");
  ReadOnlyKey key(HKEY_LOCAL_MACHINE, kViewerKey);
  ASSERT_EQ(key.Read(), ERROR_SUCCESS);
  ASSERT_EQ(key.Write(), ERROR_ACCESS_DENIED) << "the system does not deny writing the key";

  // Every box the viewer shows, answered (a click that missed is made
  // again on the next look), each counted once.
  std::vector<std::string> boxes;
  std::vector<HWND> seen;
  auto answerBoxes = [&] {
    HWND box = viewer.WaitDialog(std::nullopt, 0);
    if (!box || !IsWindowVisible(box) || !Settle(box)) return;
    if (std::find(seen.begin(), seen.end(), box) == seen.end()) {
      seen.push_back(box);
      boxes.push_back(DialogText(box));
    }
    AnswerBox(box, "OK");
  };

  Start(images.File("a.bmp"));
  HWND first = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    answerBoxes();
    return (first = WaitFront(images.File("a.bmp"), 0)) != nullptr;
  }, 30000)) << "no document; boxes: " << Joined(boxes);

  // File > Open a second one, then close both.
  Shortcut('O', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Open", images.File("b.png")));
  HWND second = WaitFront(images.File("b.png"));
  ASSERT_NE(second, nullptr) << Joined(DocumentCaptions());
  for (HWND document : {second, first}) {
    PostMessageA(document, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] {
      answerBoxes();
      return !IsWindow(document);
    }, 30000)) << TextOf(document) << " stays open; boxes: " << Joined(boxes);
  }
  EXPECT_TRUE(Documents().empty()) << Joined(DocumentCaptions());

  // The end, with the tool bar's value to write.
  PostMessageA(frame, WM_CLOSE, 0, 0);
  long code = -1;
  WaitUntil([&] {
    answerBoxes();
    return (code = viewer.WaitExit(0)) != -1;
  }, 30000);
  EXPECT_EQ(code, 0) << "boxes: " << Joined(boxes);

  // Said once at most, and as what it is.
  EXPECT_LE(boxes.size(), 1u) << Joined(boxes);
  for (const std::string& text : boxes) EXPECT_NE(text.find("Settings cannot be saved"), std::string::npos) << text;
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "last1").value_or(""), "C:\\pictures\\old.bmp");
  EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kViewerKey, "LastDir").value_or(""), "C:\\pictures");
  EXPECT_FALSE(ReadDword(HKEY_LOCAL_MACHINE, kViewerKey, "DockTo").has_value());
}
