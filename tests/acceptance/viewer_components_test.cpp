// The kit's components in OrvoView.exe as the user meets them: the
// toolbar's pictures (the glyphs the program carries) with each command's
// text as its hint, and the spin edits of the brightness dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "harness.h"
#include "hosttools.h"
#include "pixels.h"
#include "scratch.h"
#include "sendinput.h"
#include "viewer_scenario.h"
#include "wait.h"

using namespace orvo::acceptance;

TEST(ViewerComponents, TheToolbarShowsAGlyphForEachCommandAndItsTextAsHint) {
  ProgramState state = ViewerState();
  Program viewer("OrvoView.exe");
  ASSERT_TRUE(viewer.Start());
  HWND frame = viewer.WaitWindow("OrvoViewer");
  ASSERT_NE(frame, nullptr);
  HWND bar = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (bar = FindChild(frame, "toolbar97")) && IsWindowVisible(bar); }));
  ASSERT_TRUE(Activate(frame));
  ASSERT_TRUE(Settle(frame));

  // Open and scan are on without a document: their glyphs show as drawn,
  // the key colour see-through; a bar of words would show neither.
  POINT open{-1, -1};
  for (const char *name : {"TB_OPEN", "TB_SCAN"}) {
    SCOPED_TRACE(name);
    const Image glyph = ProgramGlyph(viewer.Path(), name);
    ASSERT_EQ(glyph.width, 16);
    POINT at{-1, -1};
    EXPECT_TRUE(WaitUntil([&] {
      at = orvo::test::FindPicture(CaptureClient(bar), glyph, glyph.at(0, 15));
      return at.x >= 0;
    }));
    if (open.x < 0) open = at;
  }
  ASSERT_GE(open.x, 0);

  // The mouse on the open button: its text is the hint the status line
  // shows.
  const RECT client = ClientRect(bar);
  MoveMouse(POINT{client.left + open.x + 8, client.top + open.y + 8});
  HWND status = FindChild(frame, "statusbar");
  ASSERT_NE(status, nullptr);
  std::string shown;
  EXPECT_TRUE(WaitUntil([&] {
    const auto texts = StatusTexts(status);
    shown = texts.empty() ? "" : texts[0];
    return shown == "Open Image File...";
  })) << shown;
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}

TEST(ViewerComponents, TheBrightnessFieldStepsWithItsSpinButtonAndItsKeys) {
  ProgramState state = ViewerState();
  orvo::test::ScratchDir images;
  const auto made =
      orvo::test::RunHost("convert -size 40x30 xc:gray " + orvo::test::ShellQuote(images.UnixFile("a.bmp")));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  Program viewer("OrvoView.exe");
  ASSERT_TRUE(viewer.Start("\"" + images.File("a.bmp") + "\""));
  HWND frame = viewer.WaitWindow("OrvoViewer");
  ASSERT_NE(frame, nullptr);
  HWND client = FindChild(frame, "mdiclient");
  ASSERT_TRUE(WaitUntil([&] { return client && GetWindow(client, GW_CHILD) != nullptr; })) << "the document";
  ASSERT_TRUE(Activate(frame));
  ASSERT_TRUE(Settle(frame));

  // Image > Adjust Brightness/Contrast..., the sixth item.
  Shortcut('I', VK_MENU);
  Keys({VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN});
  HWND dialog = viewer.WaitPlacedWindow("Adjust Brightness/Contrast");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(Settle(dialog));
  const std::vector<HWND> fields = AdjustFields(dialog);
  ASSERT_EQ(fields.size(), 2u);
  HWND brightness = fields[0];
  EXPECT_EQ(TextOf(brightness), "0");
  auto value = [&] { return std::atoi(TextOf(brightness).c_str()); };

  // The button sits inside the field's right edge; its upper-left half
  // steps up: one click, one step.
  const std::vector<HWND> inside = Descendants(brightness);
  ASSERT_FALSE(inside.empty()) << "a spin button";
  const POINT up = ClientPoint(inside.front(), 3, 3);
  Click(up);
  EXPECT_TRUE(WaitUntil([&] { return value() == 1; })) << TextOf(brightness);
  // The Down key steps down.
  Click(ClientPoint(brightness, 4, 4));
  Keys({VK_DOWN, VK_DOWN});
  EXPECT_TRUE(WaitUntil([&] { return value() == -1; })) << TextOf(brightness);

  // Held down, the button repeats; released, it stops.
  MoveMouse(up);
  orvo::test::MouseButton(true, true);
  const bool repeated = WaitUntil([&] { return value() >= 3; }, 5000);
  orvo::test::MouseButton(true, false);
  EXPECT_TRUE(repeated) << "held, the button repeats: " << TextOf(brightness);
  ASSERT_TRUE(Settle(dialog));
  const int held = value();
  Sleep(orvo::test::WaitMs(300));  // three repeat periods, scaled for the machine
  ASSERT_TRUE(Settle(dialog));
  EXPECT_EQ(value(), held) << "no repeat after the release";
  EXPECT_LE(held, 100);
  ASSERT_TRUE(AnswerBox(dialog, "Cancel"));
  EXPECT_TRUE(viewer.CloseAndWait(frame));
}
