// OrvoBrowse.exe's Edit and Help commands as the user sees them: the
// preview copied to the clipboard, and the about box.
#include <gtest/gtest.h>

#include "browser_scenario.h"
#include "pixels.h"

using namespace orvo::acceptance;

TEST_F(BrowserScenario, EditCopyPutsThePreviewedPictureOnTheClipboard) {
  orvo::test::ClipboardLock lock;
  MakePicture("wide.bmp", "-size 30x20 xc:blue -fill red -draw 'rectangle 15,0 29,19'");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"wide.bmp"}));
  SelectFile("wide.bmp");
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  Shortcut('C', VK_CONTROL);
  Image copied;
  EXPECT_TRUE(WaitUntil([&] {
    if (!IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(nullptr)) return false;
    copied = orvo::test::ImageFromDibHandle(GetClipboardData(CF_DIB));
    CloseClipboard();
    return !copied.empty();
  }));
  ASSERT_EQ(copied.width, 30);
  ASSERT_EQ(copied.height, 20);
  // The fourth byte of a 32-bit DIB is not alpha: compare the colours.
  auto colour = [&](int X, int Y) {
    const Rgba p = copied.at(X, Y);
    return Rgba{p.r, p.g, p.b};
  };
  EXPECT_EQ(colour(5, 10), (Rgba{0, 0, 255}));
  EXPECT_EQ(colour(25, 10), (Rgba{255, 0, 0}));
  EXPECT_TRUE(browser.CloseAndWait(main));
}

static bool HasArea(HWND W) {
  const RECT r = WindowRect(W);
  return r.right > r.left && r.bottom > r.top;
}

TEST_F(BrowserScenario, TheAboutBoxIsTheBrowsers) {
  StartIn(images.Path());
  // Help > About..., typed at once as a fast user does: the letter reaches
  // the Help menu even before it shows.
  Shortcut('H', VK_MENU);
  Shortcut('A');
  HWND about = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND w : TopWindows(browser.Id()))
      if (w != main && ClassOf(w) != "TApplication" && ClassOf(w).find("TPopupMenu98Form") == std::string::npos &&
          IsWindowEnabled(w) && IsWindowVisible(w) && HasArea(w))
        return (about = w) != nullptr;
    return false;
  })) << "the about box";
  EXPECT_EQ(TextOf(about), "OrvoBrowser");
  ASSERT_TRUE(ClickButton(about, "OK"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about) || !IsWindowVisible(about); }));
  EXPECT_TRUE(browser.CloseAndWait(main));
}
