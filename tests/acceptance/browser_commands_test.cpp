// OrvoBrowse.exe's Edit and Help commands as the user sees them: the
// preview copied to the clipboard, and the about box.
#include <gtest/gtest.h>

#include "browser_scenario.h"

using namespace orvo::acceptance;

TEST_F(BrowserScenario, EditCopyPutsThePreviewedPictureOnTheClipboard) {
  orvo::test::ClipboardLock lock;
  MakePicture("wide.bmp", "-size 30x20 xc:blue -fill red -draw 'rectangle 15,0 29,19'");
  StartIn(images.Path());
  ASSERT_TRUE(WaitForList({"wide.bmp"}));
  SelectFile("wide.bmp");
  const Image copied = CopyPreview();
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
  // Its picture is the program's own icon, as the viewer's is: the program
  // carries one.
  HMODULE program = LoadLibraryExA(browser.Path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(program, nullptr);
  EXPECT_NE(FindResourceA(program, "MAINICON", MAKEINTRESOURCEA(14)), nullptr) << "no icon in " << browser.Path();
  FreeLibrary(program);
  ASSERT_TRUE(AnswerBox(about, "OK"));
  EXPECT_TRUE(browser.CloseAndWait(main));
}

// No help file ships: F1 says the shell could not open it, naming it, as
// the viewer does.
TEST_F(BrowserScenario, HelpThatCannotBeOpenedIsSaid) {
  StartIn(images.Path());
  ASSERT_TRUE(Activate(main));
  Shortcut(VK_F1);
  HWND box = browser.WaitDialog("OrvoBrowser");
  ASSERT_NE(box, nullptr) << "no word about the help file";
  const std::string text = DialogText(box);
  EXPECT_NE(text.find("orvoview.hlp cannot be opened."), std::string::npos) << text;
  EXPECT_NE(text.find(BinDir()), std::string::npos) << text;
  ASSERT_TRUE(AnswerBox(box, "OK"));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }));
  EXPECT_TRUE(browser.CloseAndWait(main));
}
