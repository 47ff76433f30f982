// Writing GIF streams: what the image writes is read back by giflib frame
// for frame, and shown by Pillow and ImageMagick as the original was.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"

using namespace gif_test;
using orvo::test::Image;

namespace {

// An ASSERT_ that fails here returns from this helper alone, so the calling test goes on with its
// next statement.
void ExpectSameFrames(const Oracle& expected, const Oracle& actual) {
  ASSERT_TRUE(actual.ok) << actual.error;
  EXPECT_EQ(actual.width, expected.width);
  EXPECT_EQ(actual.height, expected.height);
  // Without a NETSCAPE2.0 block the value is -1, so a loop extension that was dropped or added on
  // writing shows up here too.
  EXPECT_EQ(actual.loops, expected.loops);
  // Tables are padded to a power of two when written.
  auto padded = [](std::vector<Rgb> colors) {
    // Doubles n until it holds the colours and is at least 2: one colour gives 2 entries, three
    // give 4, and the new entries are black. An empty table stays empty, as it stands for no
    // table.
    size_t n = 1;
    while (n < colors.size() || n < 2) n *= 2;
    if (!colors.empty()) colors.resize(n);
    return colors;
  };
  EXPECT_EQ(actual.colors, padded(expected.colors));
  // The loop indexes both lists by the same i, so the counts have to agree first.
  ASSERT_EQ(actual.frames.size(), expected.frames.size());
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    const OracleFrame& e = expected.frames[i];
    const OracleFrame& a = actual.frames[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(a.left, e.left);
    EXPECT_EQ(a.top, e.top);
    EXPECT_EQ(a.width, e.width);
    EXPECT_EQ(a.height, e.height);
    // giflib hands over both sides de-interlaced, so interlaced frames compare row for row like
    // plain ones.
    EXPECT_EQ(a.pixels, e.pixels);
    EXPECT_EQ(a.colors, padded(e.colors));
    // Disposal is -1 for a frame without a graphic control extension, which tells a missing
    // extension from one that says 0.
    EXPECT_EQ(a.disposal, e.disposal);
    EXPECT_EQ(a.delay, e.delay);
    EXPECT_EQ(a.transparent, e.transparent);
  }
}

// The fixed seed and the plain remainder give the same pixels on each run and with each standard
// library. Values run from 0 to Colors - 1, so Colors must be 1 to 256.
std::vector<uint8_t> RandomPixels(size_t Count, int Colors, unsigned Seed) {
  std::mt19937 random(Seed);
  std::vector<uint8_t> p(Count);
  for (auto& v : p) v = uint8_t(random() % unsigned(Colors));
  return p;
}

}  // namespace

class GifWrittenFilesReadBack : public ::testing::TestWithParam<const char*> {};

TEST_P(GifWrittenFilesReadBack, GiflibReadsTheSameFrames) {
  const std::string source = Fixture(GetParam());
  Loaded l = Load(source);
  ASSERT_EQ(l.error, "");
  // The prefix keeps the copy apart from the fixture, which is still needed as the source of the
  // comparison and by other tests.
  const std::string written = Fixtures().File(std::string("written_") + GetParam());
  l.image->SaveToFile(written);
  ExpectSameFrames(ReadWithGiflib(source), ReadWithGiflib(written));
  // Read again, it writes the same bytes.
  Loaded again = Load(written);
  // The first writing may pack the pixels differently from the source file, but from then on
  // loading and saving must change nothing.
  EXPECT_EQ(SaveBytes(again.image.get()), ReadBytes(written));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GifWrittenFilesReadBack,
                         ::testing::Values("pil_interlaced.gif", "pil_plain.gif", "pil_16.gif", "pil_mono.gif",
                                           "pil_tiny.gif", "pil_anim.gif", "gb_frames.gif", "hand_local_colors.gif",
                                           "hand_comment.gif", "hand_plaintext.gif", "hand_wide_indexes.gif",
                                           "hand_interlaced_h3.gif", "anim_delays.gif", "anim_transparent.gif",
                                           "anim_loop0.gif"));

TEST(GifWrite, PillowAndImageMagickShowTheSamePicture) {
  for (const char* name : {"pil_interlaced.gif", "pil_mono.gif", "gb_frames.gif"}) {
    const std::string source = Fixture(name);
    Loaded l = Load(source);
    const std::string written = Fixtures().File(std::string("shown_") + name);
    l.image->SaveToFile(written);
    // The source and the copy go through the same decoder, so a decoder's own way of showing a
    // file cancels out and the writing is what is compared.
    for (const char* decoder : {"pillow", "magick"}) {
      std::string e1, e2;
      const Image before = orvo::test::DecodeWithHost(decoder, source, &e1);
      const Image after = orvo::test::DecodeWithHost(decoder, written, &e2);
      ASSERT_FALSE(before.empty()) << e1;
      ASSERT_FALSE(after.empty()) << e2;
      EXPECT_TRUE(orvo::test::SamePixels(before, after, 0, true)) << name << " " << decoder;
    }
  }
}

TEST(GifWrite, AOnePixelFrame) {
  TGIFImage image;
  image.Header()->ColorMap()->Add(RGB(10, 20, 30));
  image.Header()->ColorMap()->Add(RGB(200, 100, 50));
  auto* frame = new TGIFSubImage(&image);
  // The size is set before AllocatePixels, which takes no size of its own.
  frame->SetWidth(1);
  frame->SetHeight(1);
  frame->AllocatePixels();
  frame->Data()[0] = 1;
  image.Add(frame);
  const std::vector<uint8_t> bytes = SaveBytes(&image);
  // Screen, a table of 2 entries, the descriptor; then code size 2, one
  // sub-block of clear (4), the pixel and end (5) in 3 bits each, terminator.
  const size_t data = 6 + 7 + 6 + 10;
  // Stops the test on a wrong length, since the checks below index up to the last byte. The parts
  // add up to 29 + 5 + 1 = 35 bytes.
  ASSERT_EQ(bytes.size(), data + 5 + 1);
  EXPECT_EQ(bytes[data], 2);
  EXPECT_EQ(bytes[data + 1], 2);
  // Codes are packed from the low bit up: 4 fills bits 0 to 2, 1 bits 3 to 5, and the low two bits
  // of 5 end the byte, giving 4 + 8 + 64 = 76. The high bit of 5 opens the next byte, which is 1.
  EXPECT_EQ(bytes[data + 2], 4 | (1 << 3) | ((5 << 6) & 0xFF));
  EXPECT_EQ(bytes[data + 3], 5 >> 2);
  EXPECT_EQ(bytes[data + 4], 0);
  EXPECT_EQ(bytes[data + 5], ';');
}

// Each frame has 317 x 211 = 66887 random pixels. At 8 bits these repeat so little that the 4096
// LZW codes run out, so the stream has to get past a full code table.
TEST(GifWrite, LargeFramesOfEveryDepth) {
  for (int bits : {1, 4, 8}) {
    TGIFImage image;
    for (int i = 0; i < (1 << bits); ++i) image.Header()->ColorMap()->Add(TColor(i * 0x010203));
    auto* frame = new TGIFSubImage(&image);
    frame->SetWidth(317);
    frame->SetHeight(211);
    // The 16-colour frame alone is interlaced. Its pixels are given in plain row order and
    // expected back in it, so the row shuffling belongs to the writer.
    frame->SetInterlaced(bits == 4);
    frame->AllocatePixels();
    const std::vector<uint8_t> pixels = RandomPixels(317 * 211, 1 << bits, unsigned(bits));
    std::copy(pixels.begin(), pixels.end(), frame->Data());
    image.Add(frame);
    const std::string path = Fixtures().File("large" + std::to_string(bits) + ".gif");
    image.SaveToFile(path);
    const Oracle o = ReadWithGiflib(path);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.frames[0].pixels, pixels) << bits;
    EXPECT_EQ(o.frames[0].interlaced, bits == 4);
    // The minimum code size follows the table, 2 at least.
    EXPECT_EQ(ReadBytes(path)[6 + 7 + 3 * (1 << bits) + 10], std::max(bits, 2));
  }
}

TEST(GifWrite, IndexesBeyondTheTableStillGetCodes) {
  // A two-colour table, pixels up to 255: written with 8-bit codes.
  Loaded l = Load(Fixture("hand_wide_indexes.gif"));
  const std::vector<uint8_t> bytes = SaveBytes(l.image.get());
  // The two colours alone would give a code size of 2, and index 200 or 255 would have no code.
  EXPECT_EQ(bytes[6 + 7 + 6 + 10], 8);
  WriteBytes(Fixtures().File("wide_out.gif"), bytes);
  const Oracle o = ReadWithGiflib(Fixtures().File("wide_out.gif"));
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.frames[0].pixels, (std::vector<uint8_t>{0, 1, 200, 255, 17, 3}));
}

TEST(GifWrite, AWrittenAnimationPlaysTheSameInImageMagick) {
  Loaded l = Load(Fixture("anim_disposal3.gif"));
  const std::string written = Fixtures().File("anim3_out.gif");
  l.image->SaveToFile(written);
  // Coalescing turns each frame into the full picture on screen at that moment, with disposal
  // applied. The raw bytes of the frames run on in one stream, so a single checksum covers the
  // whole animation.
  const orvo::test::HostResult a = orvo::test::RunHost(
      "convert " + orvo::test::ShellQuote(orvo::test::ToUnixPath(Fixture("anim_disposal3.gif"))) +
      " -coalesce -depth 8 rgb:- | md5sum");
  const orvo::test::HostResult b = orvo::test::RunHost(
      "convert " + orvo::test::ShellQuote(orvo::test::ToUnixPath(written)) + " -coalesce -depth 8 rgb:- | md5sum");
  ASSERT_EQ(a.exitCode, 0) << a.output;
  EXPECT_EQ(a.output, b.output);
}
