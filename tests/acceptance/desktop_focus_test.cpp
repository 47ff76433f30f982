// The keyboard after a dialog or a box, on a managed desktop: once it
// closes, the next key the user types reaches the window the user worked
// in (the viewer's document, the browser's file list), with no click.
#include <gtest/gtest.h>

#include <functional>

#include "browser_scenario.h"
#include "desktop_scenario.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// One dialog or box: the keys that open it from the document or the list,
// how it is found, and how it is answered.
struct Modal {
  const char* what;
  const char* open;
  const char* caption;  // null: any box of the program
  std::function<::testing::AssertionResult(HWND)> answer;
};

::testing::AssertionResult PressEscape(HWND) { return XKeys("Escape"); }

// The program's box (no caption given) or its window captioned Caption,
// a common dialog or a form of its own.
HWND WaitModal(const Program& P, const char* Caption) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        found = Caption ? P.WaitDialog(std::string(Caption), 0) : P.WaitDialog(std::nullopt, 0);
        if (!found && Caption) found = P.WaitWindow(Caption, 0);
        return found != nullptr;
      },
      20000);
  return found;
}

// Probe types a key and checks where it went: first with no modal yet,
// then after each modal, opened with its keys, answered, and gone.
void ThroughEach(const Program& P, const std::vector<Modal>& Modals, const std::function<void(const char*)>& Probe) {
  Probe("the start");
  if (::testing::Test::HasFailure()) FAIL() << "the window takes no key to begin with";
  for (const Modal& m : Modals) {
    SCOPED_TRACE(m.what);
    ASSERT_TRUE(XKeys(m.open));
    HWND dialog = WaitModal(P, m.caption);
    ASSERT_NE(dialog, nullptr) << m.what << " did not open; in front: " << ForegroundText();
    ASSERT_TRUE(m.answer(dialog));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 20000))
        << m.what << " stays open";
    ASSERT_TRUE(WaitUntil([&] { return P.WaitDialog(std::nullopt, 0) == nullptr; }, 20000))
        << "a box stays open after " << m.what;
    Probe(m.what);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace

TEST_F(ViewerScenario, AfterEachDialogAndBoxTheNextKeyReachesTheDocument) {
  HWND document = StartOn("quad.bmp", QuadrantsSpec(60, 40));
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(XActivate(frame));
  MakePicture("bad.bmp", "-size 4x4 xc:red");
  {
    // Cut short: the viewer says it cannot load it.
    const std::string bad = images.File("bad.bmp");
    HANDLE file = CreateFileA(bad.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, 20, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
  }

  // Image > Flip, typed: the picture's top-left quarter changes colour.
  Rgba shown = ShownAt(document, 0.25, 0.25);
  auto flipReachesTheDocument = [&](const char* after) {
    ASSERT_TRUE(WaitKeyboardOnForeground()) << "after " << after;
    ASSERT_TRUE(XKeys("alt+i Return"));
    const Rgba before = shown;
    EXPECT_TRUE(WaitUntil([&] { return !Near(shown = ShownAt(document, 0.25, 0.25), before); }, 20000))
        << "after " << after << ", Image > Flip typed did not reach the document; in front: " << ForegroundText();
  };
  const std::vector<Modal> modals = {
      {"Rotate", "ctrl+r", "Rotate", PressEscape},
      {"Save As", "ctrl+s", "Save As", PressEscape},
      {"Open", "ctrl+o", "Open", PressEscape},
      {"Adjust Brightness/Contrast", "alt+i Down Down Down Down Down Return", "Adjust Brightness/Contrast",
       PressEscape},
      // The document is changed: closing it asks first; Cancel keeps it.
      {"the save question", "ctrl+F4", nullptr, PressEscape},
      // No printer here: printing says so in a box.
      {"the printer's error box", "ctrl+p", nullptr, PressEscape},
      {"the load error box", "ctrl+o", "Open",
       [&](HWND) -> ::testing::AssertionResult {
         auto answered = AnswerFileDialog("Open", images.File("bad.bmp"));
         if (!answered) return answered;
         HWND box = WaitBox(20000);
         if (!box) return ::testing::AssertionFailure() << "no box about bad.bmp";
         return XKeys("Escape");
       }},
  };
  ThroughEach(viewer, modals, [&](const char* after) {
    ASSERT_TRUE(WaitUntil([&] { return DocumentCaptions() == std::vector<std::string>{images.File("quad.bmp")}; }))
        << Joined(DocumentCaptions());
    flipReachesTheDocument(after);
  });
  EXPECT_TRUE(viewer.Running());
  // Changed: the frame's close asks, and No lets it end.
  PostMessageA(frame, WM_CLOSE, 0, 0);
  if (HWND box = WaitBox(20000)) AnswerBox(box, "No");
  EXPECT_EQ(viewer.WaitExit(30000), 0);
}

TEST_F(BrowserScenario, AfterEachDialogAndBoxTheNextKeyReachesTheFileList) {
  MakeImage("a.bmp", "10x10", "red");
  MakeImage("b.bmp", "10x10", "lime");
  MakeImage("c.bmp", "10x10", "blue");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"a.bmp", "b.bmp", "c.bmp"}));
  ASSERT_TRUE(XActivate(main));
  SelectFile("b.bmp");

  // Down and Up, typed in turn: the list's selection moves.
  bool down = true;
  auto arrowReachesTheList = [&](const char* after) {
    const int before = ListBoxSelection(List());
    const int expected = before + (down ? 1 : -1);
    ASSERT_TRUE(WaitKeyboardOnForeground()) << "after " << after;
    ASSERT_TRUE(XKeys(down ? "Down" : "Up"));
    EXPECT_TRUE(WaitUntil([&] { return ListBoxSelection(List()) == expected; }, 20000))
        << "after " << after << ", an arrow typed did not reach the file list (selection " << ListBoxSelection(List())
        << ", not " << expected << "); in front: " << ForegroundText();
    down = !down;
  };
  const std::vector<Modal> modals = {
      {"Copy Image File", "ctrl+o", "Select Folder", PressEscape},
      {"Move Image File", "ctrl+m", "Select Folder", PressEscape},
      {"the delete question", "Delete", "Delete File", PressEscape},
  };
  ThroughEach(browser, modals, arrowReachesTheList);
  EXPECT_TRUE(WaitForList({"a.bmp", "b.bmp", "c.bmp"})) << "nothing was copied, moved or deleted";
  EXPECT_TRUE(browser.CloseAndWait(main));
}
