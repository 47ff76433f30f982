#include "browser_scenario.h"

#include <algorithm>

#include "hosttools.h"
#include "pixels.h"

namespace orvo::acceptance {

void BrowserScenario::MakeImage(const std::string& Name, const std::string& Size, const std::string& Colour) {
  MakePicture(Name, "-size " + Size + " xc:" + Colour);
}

void BrowserScenario::MakePicture(const std::string& Name, const std::string& Spec) {
  const auto r = orvo::test::RunHost("convert " + Spec + " " + orvo::test::ShellQuote(images.UnixFile(Name)));
  ASSERT_EQ(r.exitCode, 0) << r.output;
}

void BrowserScenario::StartIn(const std::string& Folder) {
  WriteString(HKEY_LOCAL_MACHINE, kBrowserKey, "LastDir", Folder + "\\");
  ASSERT_TRUE(browser.Start());
  // A loaded machine was seen to take more than 20 s to bring it up.
  main = browser.WaitWindow("OrvoBrowser -[" + Folder, 60000);
  ASSERT_NE(main, nullptr) << "the browser's window on " << Folder << "; the browser "
                           << (browser.Running() ? "runs" : "ended") << ", showing " << ShownWindows(browser.Id());
  ASSERT_TRUE(Activate(main));
}

HWND BrowserScenario::List() const { return FindChild(main, "filelistbox"); }

HWND BrowserScenario::MaskBox() const { return FindChild(main, "combobox"); }

HWND BrowserScenario::PreviewPane() const { return FindChild(main, "scrollbox"); }

std::vector<HWND> BrowserScenario::Popups() const {
  std::vector<HWND> popups;
  for (HWND w : TopWindows(browser.Id()))
    if (ClassOf(w).find("TPopupMenu98Form") != std::string::npos) popups.push_back(w);
  return popups;
}

// Standing open: the same place and size for 60 ms.
HWND BrowserScenario::WaitPopup() const {
  HWND popup = nullptr;
  RECT last{};
  int still = 0;
  WaitUntil([&] {
    const auto open = Popups();
    HWND shown = open.size() == 1 && IsWindowVisible(open[0]) ? open[0] : nullptr;
    const RECT now = shown ? WindowRect(shown) : RECT{};
    still = shown && shown == popup && EqualRect(&now, &last) ? still + 1 : 0;
    popup = shown;
    last = now;
    return popup != nullptr && still >= 4;
  });
  return still >= 4 ? popup : nullptr;
}

void BrowserScenario::Menu(WORD Letter, const std::vector<WORD>& Then) const {
  // Wine may take the Alt back before the browser reads the letter (see
  // Shortcut): the letter alone opens nothing, and the keys after it went
  // to the list. They are typed once the menu shows; the Alt and the letter
  // again only after a wait long enough that a slow menu is not shut.
  for (int attempt = 0; attempt < 3; ++attempt) {
    Shortcut(Letter, VK_MENU);
    if (WaitPopup()) break;
  }
  Keys(Then);
}

::testing::AssertionResult BrowserScenario::WaitForList(const std::vector<std::string>& Names, int TimeoutMs) const {
  if (WaitUntil([&] { return ListBoxItems(List()) == Names; }, TimeoutMs)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the list shows " << Joined(ListBoxItems(List())) << ", not "
                                       << Joined(Names);
}

::testing::AssertionResult BrowserScenario::FilePoint(const std::string& Name, POINT& At) const {
  HWND list = List();
  if (!list) return ::testing::AssertionFailure() << "no file list";
  const auto items = ListBoxItems(list);
  const auto found = std::find(items.begin(), items.end(), Name);
  if (found == items.end()) return ::testing::AssertionFailure() << Name << " is not in " << Joined(items);
  const int index = int(found - items.begin());
  const int height = int(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  const int top = int(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
  if (index < top) return ::testing::AssertionFailure() << Name << " is out of sight";
  At = ClientPoint(list, 8, (index - top) * height + height / 2);
  return ::testing::AssertionSuccess();
}

void BrowserScenario::SelectFile(const std::string& Name) {
  POINT point{};
  ASSERT_TRUE(FilePoint(Name, point));
  HWND list = List();
  const auto items = ListBoxItems(list);
  const int index = int(std::find(items.begin(), items.end(), Name) - items.begin());
  Click(point);
  HWND under = WindowFromPoint(point);
  ASSERT_TRUE(WaitUntil([&] { return ListBoxSelection(list) == index; }))
      << Name << "; the click went to " << ClassOf(under) << " \"" << TextOf(under) << "\"";
  Settle(main);
}

Image BrowserScenario::CopyPreview(int TimeoutMs) const {
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  Image copied;
  auto arrived = [&] {
    if (!IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(nullptr)) return false;
    copied = orvo::test::ImageFromDibHandle(GetClipboardData(CF_DIB));
    CloseClipboard();
    return !copied.empty();
  };
  // Seen here 1 run in 6, before any change of the browser: nothing copied,
  // the browser in front with its list focused: the Ctrl that Wine lets go
  // (see HoldModifiers) made the key a plain "c". A copy is made once more.
  for (int attempt = 0; attempt < 2 && copied.empty(); ++attempt) {
    Shortcut('C', VK_CONTROL);
    WaitUntil(arrived, attempt == 0 ? std::min(TimeoutMs, 3000) : TimeoutMs);
  }
  return copied;
}

HWND BrowserScenario::RightClickFile(const std::string& Name) {
  POINT point{};
  if (!FilePoint(Name, point)) return nullptr;
  // A click that a busy browser (or an emulated machine) missed is made
  // again once no menu came in the long wait.
  HWND popup = nullptr;
  for (int attempt = 0; attempt < 2 && !popup; ++attempt) {
    Click(point, true);
    popup = WaitPopup();
  }
  return popup;
}

POINT BrowserScenario::PopupRow(HWND Popup, int Row) {
  const RECT r = WindowRect(Popup);
  return POINT{(r.left + r.right) / 2, r.top + 3 + Row * 19 + 9};
}

Image BrowserScenario::PreviewPixels() const { return CaptureClient(PreviewPane()); }

RECT BrowserScenario::PreviewBox() const {
  const Image pixels = PreviewPixels();
  if (pixels.empty()) return {};
  // The pane's own colour is what its bottom-right corner shows.
  return ContentBox(pixels, pixels.at(pixels.width - 1, pixels.height - 1));
}

void BrowserScenario::MakeTallPicture() {
  MakePicture("tall.bmp", "-size 40x80 xc:red -fill blue -draw 'rectangle 0,40 39,79'");
}

void BrowserScenario::ShowTallPicture(const std::vector<std::string>& Listed) {
  MakeTallPicture();
  ASSERT_NO_FATAL_FAILURE(StartIn(images.Path()));
  ASSERT_TRUE(WaitForList(Listed));
  ASSERT_NO_FATAL_FAILURE(SelectFile("tall.bmp"));
  RECT box{};
  ASSERT_TRUE(WaitUntil([&] {
    box = PreviewBox();
    return box.right - box.left == 40;
  }))
      << "the preview shows a picture " << box.right - box.left << " wide";
}

void BrowserScenario::StartWithTwoPicturesAndAFolderToCopyTo(const std::string& Second,
                                                             const orvo::test::ScratchDir& Target) {
  MakeImage("a.bmp", "40x30", "red");
  MakeImage("b.bmp", "20x10", Second);
  WriteString(HKEY_LOCAL_MACHINE, kBrowserKey, "LastCopyMoveFolder", Target.Path() + "\\");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp"}));
}

}  // namespace orvo::acceptance
