// A picture of 10000 x 10000 pixels (300 MB at 24 bits) in OrvoView.exe:
// it opens, flips, turns and saves, or the viewer says that memory ran out
// and goes on running with the picture it had. A 32-bit viewer has 2 GB of
// addresses for every copy of it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "hosttools.h"
#include "viewer_scenario.h"

using namespace orvo::acceptance;

namespace {

// ORVO_LARGE_SIDE gives another side, to find the largest that opens.
const int kSide = [] {
  const char* given = std::getenv("ORVO_LARGE_SIDE");
  const int side = given ? std::atoi(given) : 0;
  return side >= 16 ? side - side % 4 : 10000;
}();
// Each step is given minutes: the 32-bit build is tested in an emulated
// machine.
constexpr int kStepMs = 900000;

// Memory that ran out, or a picture beyond the kit's limits refused as
// too large.
bool SaysMemoryRanOut(const std::string& Text) {
  std::string lower = Text;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("memory") != std::string::npos || lower.find("too large") != std::string::npos;
}

}  // namespace

class ViewerLarge : public ViewerScenario {
 protected:
  // The colour near the top left of the document's area: the picture
  // covers all of it.
  Rgba TopLeft(HWND Document) const {
    const Image shown = Shown(Document);
    return shown.width > 8 && shown.height > 8 ? shown.at(4, 4) : Rgba{};
  }
  // Waits until the document shows Colour in the top left of what it
  // shows, or a box comes; the box, or null once the colour shows.
  // Failure when neither comes.
  ::testing::AssertionResult ShowsOrSays(HWND Document, Rgba Colour, HWND* Box) {
    *Box = nullptr;
    bool shows = false;
    WaitUntil(
        [&] {
          *Box = WaitBox(0);
          shows = !*Box && Near(TopLeft(Document), Colour, 3);
          return *Box || shows || !viewer.Running();
        },
        kStepMs);
    if (shows || *Box) return ::testing::AssertionSuccess();
    const Rgba s = TopLeft(Document);
    return ::testing::AssertionFailure() << (viewer.Running() ? "" : "the viewer ended; ") << "the top left shows "
                                         << int(s.r) << "," << int(s.g) << "," << int(s.b);
  }
  // A box that says memory ran out, answered; the viewer still runs and
  // the document still shows Colour.
  void ExpectMemoryBox(HWND Box, HWND Document, Rgba Colour, const char* Step) {
    std::string text;
    WaitUntil([&] { return !(text = DialogText(Box)).empty(); });
    std::cout << Step << ": the viewer says: " << text << std::endl;
    EXPECT_TRUE(SaysMemoryRanOut(text)) << Step << ": " << text;
    ASSERT_TRUE(AnswerBox(Box, "OK"));
    ASSERT_TRUE(viewer.Running());
    if (Document) {
      EXPECT_TRUE(WaitUntil([&] { return Near(TopLeft(Document), Colour, 3); }));
    }
  }
};

TEST_F(ViewerLarge, TenThousandSquareOpensFlipsTurnsAndSavesOrSaysMemoryRanOut) {
  // Quadrants as QuadrantsSpec draws them; Pillow makes it in a fraction
  // of ImageMagick's memory.
  const std::string source = images.File("large.png");
  const std::string h = std::to_string(kSide / 2), s = std::to_string(kSide);
  const auto made = orvo::test::RunHost(
      std::string(orvo::test::kHostPython) + " -c \"import sys; from PIL import Image; im = Image.new('RGB', (" + s + ", " + s +
          "), (255, 0, 0)); im.paste((0, 255, 0), (" + h + ", 0, " + s + ", " + h + ")); im.paste((0, 0, 255), (0, " +
          h + ", " + h + ", " + s + ")); im.paste((255, 255, 0), (" + h + ", " + h + ", " + s + ", " + s +
          ")); im.save(sys.argv[1], compress_level=1)\" " + orvo::test::ShellQuote(images.UnixFile("large.png")),
      kStepMs);
  ASSERT_EQ(made.exitCode, 0) << made.output;

  // The frame shows once the picture is read.
  ASSERT_TRUE(viewer.Start("\"" + source + "\""));
  WaitUntil([&] { return (frame = viewer.WaitWindow("OrvoViewer", 0)) || WaitBox(0) || !viewer.Running(); }, kStepMs);
  ASSERT_TRUE(viewer.Running()) << "the viewer ended while it opened the picture";
  if (HWND box = WaitBox(0); box && !frame) {
    ExpectMemoryBox(box, nullptr, {}, "open");
    frame = viewer.WaitWindow("OrvoViewer", kStepMs);
  }
  ASSERT_NE(frame, nullptr) << "the viewer's frame";
  ASSERT_TRUE(Activate(frame));
  HWND document = nullptr, box = nullptr;
  WaitUntil(
      [&] {
        const auto documents = Documents();
        document = !documents.empty() && TextOf(documents.front()) == source ? documents.front() : nullptr;
        box = document ? nullptr : WaitBox(0);
        return document || box || !viewer.Running();
      },
      kStepMs);
  ASSERT_TRUE(viewer.Running()) << "the viewer ended while it opened the picture";
  if (box) {
    ExpectMemoryBox(box, nullptr, {}, "open");
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(viewer.CloseAndWait(frame));
    return;
  }
  ASSERT_NE(document, nullptr) << "neither the picture nor a box came";
  ASSERT_TRUE(ShowsOrSays(document, kRed, &box));
  ASSERT_EQ(box, nullptr) << DialogText(box);

  // Flip: blue comes to the top.
  Rgba now = kRed;
  bool changed = false;
  Menu('I', ItemKeys(0));
  ASSERT_TRUE(ShowsOrSays(document, kBlue, &box));
  if (box) {
    ExpectMemoryBox(box, document, now, "flip");
  } else {
    now = kBlue;
    changed = true;
    // Right 90: the flipped picture's red bottom left comes to the top left.
    Shortcut('R', VK_CONTROL);
    HWND dialog = viewer.WaitPlacedWindow("Rotate", kStepMs);
    ASSERT_NE(dialog, nullptr) << "the Rotate dialog";
    ASSERT_TRUE(AnswerBox(dialog, "OK"));
    ASSERT_TRUE(ShowsOrSays(document, kRed, &box));
    if (box)
      ExpectMemoryBox(box, document, now, "rotate");
    else
      now = kRed;
  }
  const bool turned = !box;

  // Save As BMP: the file holds the picture as shown, or memory is said
  // to have run out and the document keeps its name.
  const std::string saved = images.File("saved.bmp");
  Shortcut('S', VK_CONTROL);
  ASSERT_TRUE(AnswerFileDialog("Save As", saved));
  WaitUntil([&] { return TextOf(document) == saved || WaitBox(0) || !viewer.Running(); }, kStepMs);
  ASSERT_TRUE(viewer.Running()) << "the viewer ended while it saved";
  if (HWND saveBox = WaitBox(0)) {
    ExpectMemoryBox(saveBox, document, now, "save");
    EXPECT_EQ(TextOf(document), source);
  } else {
    ASSERT_EQ(TextOf(document), saved);
    changed = false;
    // The colours in the middle of each quarter, read by Pillow.
    const auto r = orvo::test::RunHost(
        std::string(orvo::test::kHostPython) + " -c \"import sys; from PIL import Image; Image.MAX_IMAGE_PIXELS = None; im = Image.open(sys.argv[1]); "
        "q = [" + std::to_string(kSide / 4) + ", " + std::to_string(kSide * 3 / 4) + "]; "
        "print(im.size[0], im.size[1], *['%d,%d,%d' % im.getpixel((x, y))[:3] for y in q for x in q])\" " +
            orvo::test::ShellQuote(images.UnixFile("saved.bmp")),
        kStepMs);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Turned: red, blue / lime, yellow; only flipped: blue, yellow / red,
    // lime; neither: the source.
    const char* quarters = turned ? " 255,0,0 0,0,255 0,255,0 255,255,0"
                           : now == kBlue ? " 0,0,255 255,255,0 255,0,0 0,255,0"
                                          : " 255,0,0 0,255,0 0,0,255 255,255,0";
    EXPECT_EQ(r.output.substr(0, r.output.find_last_not_of("\r\n") + 1), s + " " + s + quarters);
  }
  // A picture changed and not saved: closing asks, and No ends it.
  PostMessageA(frame, WM_CLOSE, 0, 0);
  if (changed) {
    HWND question = WaitBox(kStepMs);
    ASSERT_NE(question, nullptr) << "the save question";
    ASSERT_TRUE(AnswerBox(question, "No"));
  }
  EXPECT_EQ(viewer.WaitExit(kStepMs), 0);
}
