// Reading GIF streams: every frame of files that Pillow, gifbuild and this
// test write matches what giflib reads; the stream's oddities and faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"
#include "pixels.h"

using namespace gif_test;

namespace {

// Unpacks the map's bytes, three to an entry, so that entry 2 comes from bytes 6, 7 and 8. The
// result can be compared with giflib's colours by ==, which checks length and order too. A map
// without entries gives an empty vector.
std::vector<Rgb> Table(TGIFColorMap* map) {
  std::vector<Rgb> colors;
  for (int i = 0; i < map->Count(); ++i) colors.push_back({map->Data()[i * 3], map->Data()[i * 3 + 1], map->Data()[i * 3 + 2]});
  return colors;
}

// Frames with an image, as giflib counts them.
std::vector<TGIFSubImage*> ImageFrames(TGIFImage* image) {
  // The pointers still belong to the image, so the result must not outlive it. Frames that hold
  // just extensions are left out, so an index here can be lower than the frame's index in
  // SubImages().
  std::vector<TGIFSubImage*> frames;
  for (int i = 0; i < image->Images()->Count(); ++i)
    if (!image->Images()->SubImages(i)->Empty()) frames.push_back(image->Images()->SubImages(i));
  return frames;
}

// Searches the extensions of the frames in file order and returns the count of the first loop
// extension. The -1 at the end means there is none, which keeps such a file apart from one with a
// stored count of 0.
int LoopCount(TGIFImage* image) {
  for (int i = 0; i < image->Images()->Count(); ++i) {
    TGIFExtensionList* list = image->Images()->SubImages(i)->Extensions();
    for (int e = 0; e < list->Count(); ++e)
      if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(list->Extensions(e))) return loop->Loops();
  }
  return -1;
}

// An empty result means the bytes loaded without an exception. The image and its warnings are
// dropped, so tests that look at those call LoadBytes themselves.
std::string ErrorOf(const std::vector<uint8_t>& bytes) { return LoadBytes(bytes).error; }

}  // namespace

// The parameter is the name of a fixture file, which the test turns into a path.
class GifFilesMatchGiflib : public ::testing::TestWithParam<const char*> {};

// Reads one path twice, with giflib and with TGIFImage, and compares field by field. The ASSERTs
// come before the code that depends on them: if either reader fails there is nothing to compare.
TEST_P(GifFilesMatchGiflib, FramesTablesAndControlsAreTheSame) {
  const std::string path = Fixture(GetParam());
  const Oracle oracle = ReadWithGiflib(path);
  ASSERT_TRUE(oracle.ok) << oracle.error;
  Loaded loaded = Load(path);
  ASSERT_EQ(loaded.error, "");
  TGIFImage* image = loaded.image.get();
  EXPECT_EQ(image->Width(), oracle.width);
  EXPECT_EQ(image->Height(), oracle.height);
  EXPECT_EQ(image->Header()->BackgroundColorIndex(), oracle.background);
  EXPECT_EQ(Table(image->Header()->ColorMap()), oracle.colors);
  EXPECT_EQ(LoopCount(image), oracle.loops);
  const std::vector<TGIFSubImage*> frames = ImageFrames(image);
  // Stops the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(frames.size(), oracle.frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const OracleFrame& o = oracle.frames[i];
    TGIFSubImage* f = frames[i];
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(f->Left(), o.left);
    EXPECT_EQ(f->Top(), o.top);
    EXPECT_EQ(f->Width(), o.width);
    EXPECT_EQ(f->Height(), o.height);
    EXPECT_EQ(f->Interlaced(), o.interlaced);
    EXPECT_EQ(Table(f->ColorMap()), o.colors);
    // With both ends given for both ranges, std::equal also compares the lengths. A pixel buffer
    // that is too short or too long fails here and is not read past its end.
    EXPECT_TRUE(std::equal(o.pixels.begin(), o.pixels.end(), f->Data(), f->Data() + f->DataSize()))
        << "pixels differ";
    TGIFGraphicControlExtension* gce = f->GraphicControlExtension();
    // -1 stands for a frame without a graphic control extension; delay and transparency are
    // compared just for frames that have one.
    EXPECT_EQ(gce ? gce->Disposal() : -1, o.disposal);
    if (gce) {
      EXPECT_EQ(gce->Delay(), o.delay);
      // The index byte is in the block even when the flag is clear, so it counts only with the
      // flag set and is otherwise compared as -1.
      EXPECT_EQ(gce->TransparentFlag() ? gce->TransparentColorIndex() : -1, o.transparent);
      EXPECT_EQ(f->Transparent(), o.transparent >= 0);
    }
  }
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(loaded.warnings.entries.empty()) << loaded.warnings.entries.front();
}

// The low heights in the hand_interlaced names matter because GIF's four passes start at rows 0,
// 4, 2 and 1. A picture of 3 rows has none for the second pass, 5 is the first height with rows
// for all four, and at 9 the first pass gets a second row, row 8.
INSTANTIATE_TEST_SUITE_P(Fixtures, GifFilesMatchGiflib,
                         ::testing::Values("pil_interlaced.gif", "pil_plain.gif", "pil_16.gif", "pil_mono.gif",
                                           "pil_tiny.gif", "pil_anim.gif", "gb_frames.gif", "hand_plain.gif",
                                           "hand_local_colors.gif", "hand_comment.gif", "hand_plaintext.gif",
                                           "hand_wide_indexes.gif", "hand_interlaced_h1.gif", "hand_interlaced_h2.gif",
                                           "hand_interlaced_h3.gif", "hand_interlaced_h4.gif", "hand_interlaced_h5.gif",
                                           "hand_interlaced_h9.gif", "anim_disposal2.gif", "anim_transparent.gif",
                                           "anim_loop0.gif"));

TEST(GifStream, AnySignatureCaseAndAnyVersionAreRead) {
  Loaded l = Load(Fixture("hand_lower_signature.gif"));
  EXPECT_EQ(l.error, "");
  EXPECT_EQ(l.image->Images()->Count(), 1);
  std::vector<uint8_t> bytes = ReadBytes(Fixture("hand_plain.gif"));
  // A wrong letter is refused, where the wrong case of a right letter was accepted above.
  bytes[0] = 'J';
  EXPECT_EQ(ErrorOf(bytes), "Invalid GIF signature");
  // Too few bytes count as truncation and not as a bad signature, even when the three letters
  // present are right.
  EXPECT_EQ(ErrorOf({'G', 'I', 'F'}), "Premature end of data");
  EXPECT_EQ(ErrorOf({}), "Premature end of data");
}

// A stream that just stops after its last block loads without a warning, while a wrong byte in the
// trailer's place gives warnings. Neither is an error, and the frame stays.
TEST(GifStream, TheTrailer) {
  Loaded missing = Load(Fixture("hand_no_trailer.gif"));
  EXPECT_EQ(missing.error, "");
  EXPECT_EQ(missing.image->Images()->Count(), 1);
  EXPECT_TRUE(missing.warnings.entries.empty());

  Loaded wrong = Load(Fixture("hand_bad_trailer.gif"));
  EXPECT_EQ(wrong.error, "");
  EXPECT_EQ(wrong.image->Images()->Count(), 1);
  // The byte ends the block list, and then is no trailer.
  ASSERT_EQ(wrong.warnings.entries.size(), 2u);
  EXPECT_EQ(wrong.warnings.entries[0], "TGIFImageList: Unknown GIF block type");
  EXPECT_EQ(wrong.warnings.entries[1], "TGIFTrailer: Invalid Image trailer");
}

TEST(GifStream, ZeroBytesBetweenBlocksAreSkipped) {
  Loaded l = Load(Fixture("hand_zero_bytes.gif"));
  EXPECT_EQ(l.error, "");
  ASSERT_EQ(l.image->Images()->Count(), 2);
  // The delay of 5 on the second frame shows that the reader was back in step after the zeros: it
  // took the extension as a block and gave it to the frame that follows it.
  ASSERT_NE(l.image->Images()->SubImages(1)->GraphicControlExtension(), nullptr);
  EXPECT_EQ(l.image->Images()->SubImages(1)->GraphicControlExtension()->Delay(), 5);
  EXPECT_TRUE(l.warnings.entries.empty());
}

// The load still succeeds and the frame read before the unknown byte is kept. An unknown extension
// label is treated more strictly: it fails the load, as the ApplicationExtensions test expects.
TEST(GifStream, AnUnknownBlockEndsTheListWithAWarning) {
  Loaded l = Load(Fixture("hand_unknown_block.gif"));
  EXPECT_EQ(l.error, "");
  EXPECT_EQ(l.image->Images()->Count(), 1);
  EXPECT_TRUE(l.warnings.Contains("Unknown GIF block type"));
}

// Both sides come out as the screen's 4 x 3, and the replacement is reported as a warning instead
// of an error.
TEST(GifStream, AFrameOfWidthZeroTakesTheScreenSize) {
  Loaded l = Load(Fixture("hand_width_zero.gif"));
  ASSERT_EQ(l.image->Images()->Count(), 1);
  TGIFSubImage* f = l.image->Images()->SubImages(0);
  EXPECT_EQ(f->Width(), 4);
  EXPECT_EQ(f->Height(), 3);
  EXPECT_TRUE(l.warnings.Contains("TGIFSubImage: Image exceeds Logical Screen size"));
}

TEST(GifStream, ApplicationExtensions) {
  // ANIMEXTS1.0 is a loop extension and goes back out under its own name.
  Loaded anim = Load(Fixture("hand_animexts.gif"));
  EXPECT_EQ(anim.error, "");
  EXPECT_EQ(LoopCount(anim.image.get()), 7);
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(anim.image->Images()->SubImages(0)->Extensions()->Extensions(0));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->Identifier(), "ANIMEXTS1.0");
  const std::vector<uint8_t> saved = SaveBytes(anim.image.get());
  const std::string text(saved.begin(), saved.end());
  // The length is passed because the text contains zero bytes, at which a plain C string would
  // end: 3 bytes of introducer, label and size, 11 of identifier, then 5 for the sub-block and
  // terminator make 19. The count 7 is stored low byte first. The literal is split after \x0B
  // since the A that follows would be read as another hex digit.
  EXPECT_NE(text.find(std::string("!\xFF\x0B" "ANIMEXTS1.0\x03\x01\x07\x00\x00", 19)), std::string::npos);

  // Unregistered: its sub-blocks are kept and written back.
  Loaded unknown = Load(Fixture("hand_app_unknown.gif"));
  EXPECT_EQ(unknown.error, "");
  auto* app = dynamic_cast<TGIFUnknownAppExtension*>(unknown.image->Images()->SubImages(0)->Extensions()->Extensions(0));
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->Identifier(), "XYZWVUTS1.0");
  ASSERT_EQ(app->Blocks().size(), 2u);
  EXPECT_EQ(app->Blocks()[1].Data, "de");
  const std::vector<uint8_t> out = SaveBytes(unknown.image.get());
  const std::string written(out.begin(), out.end());
  // Here the count is 3 + 11 + 4 + 3 + 1 = 22, including each sub-block's length byte and the
  // final zero. The splits keep "a" and "d" out of the hex escapes before them.
  EXPECT_NE(written.find(std::string("!\xFF\x0BXYZWVUTS1.0\x03" "abc\x02" "de\x00", 22)), std::string::npos);

  // A block size of 10 is taken, with the identifier running into the data.
  Loaded ten = Load(Fixture("hand_app_size10.gif"));
  EXPECT_EQ(ten.error, "");
  EXPECT_EQ(ten.image->Images()->Count(), 1);
  // One frame with a picture shows that the image after the odd extension was still found.
  EXPECT_EQ(ImageFrames(ten.image.get()).size(), 1u);

  // These three end the load with an exception and not with a warning, each with its own message.
  EXPECT_EQ(Load(Fixture("hand_app_small.gif")).error, "Unsupported Application Extension block size");
  EXPECT_EQ(Load(Fixture("hand_loop_bad.gif")).error, "Invalid GIF data");
  EXPECT_EQ(Load(Fixture("hand_unknown_ext.gif")).error, "Unknown extension type");
}

TEST(GifStream, AGraphicControlBlockIsSixBytesWhateverItsSizeByte) {
  Loaded l = Load(Fixture("hand_gce_size.gif"));
  EXPECT_EQ(l.error, "");
  TGIFGraphicControlExtension* gce = l.image->Images()->SubImages(0)->GraphicControlExtension();
  ASSERT_NE(gce, nullptr);
  // The size byte is kept as it was read, 9, but does not steer the reading. The six bytes are
  // size, flags, two of delay, transparent index and terminator; a reader that followed the 9
  // would run into the next block, and the values below would not be a proof of staying in step.
  EXPECT_EQ(gce->Block().BlockSize, 9);
  EXPECT_EQ(gce->Delay(), 7);
  EXPECT_EQ(gce->TransparentColorIndex(), 2);
  EXPECT_TRUE(l.image->Images()->SubImages(0)->Transparent());
}

TEST(GifStream, CommentsAndPlainText) {
  Loaded l = Load(Fixture("hand_comment.gif"));
  auto* comment = dynamic_cast<TGIFCommentExtension*>(l.image->Images()->SubImages(0)->Extensions()->Extensions(0));
  ASSERT_NE(comment, nullptr);
  // Each sub-block of the file becomes one string, so the lengths show where the file had split
  // the comment.
  ASSERT_EQ(comment->Text()->Count(), 2);
  EXPECT_EQ(comment->Text()->Strings(0).size(), 255u);
  EXPECT_EQ(comment->Text()->Strings(1).size(), 45u);
  // A line of 300 characters is written in pieces of 255 and 45.
  comment->Text()->Clear();
  comment->Text()->Add(std::string(300, 'z'));
  const std::vector<uint8_t> saved = SaveBytes(l.image.get());
  const std::string text(saved.begin(), saved.end());
  const size_t at = text.find("!\xFE");
  ASSERT_NE(at, std::string::npos);
  // From the '!' at offset 0, the label is at 1 and the first length at 2. Its 255 bytes fill 3 to
  // 257, the second length is at 258, its 45 bytes fill 259 to 303, and the terminator is at 304.
  // The casts are needed because char may be signed, which would make 255 compare as -1.
  EXPECT_EQ(uint8_t(text[at + 2]), 255);
  EXPECT_EQ(uint8_t(text[at + 3 + 255]), 45);
  EXPECT_EQ(uint8_t(text[at + 4 + 300]), 0);

  Loaded p = Load(Fixture("hand_plaintext.gif"));
  auto* plain = dynamic_cast<TGIFTextExtension*>(p.image->Images()->SubImages(0)->Extensions()->Extensions(0));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Block().Left, 1);
  EXPECT_EQ(plain->Block().Height, 40);
  EXPECT_EQ(plain->Block().BackgroundColorIndex, 2);
  EXPECT_EQ(plain->Text()->Strings(0), "hello text");
}

TEST(GifStream, ExtensionsAfterTheLastImageMakeAFrameOfTheirOwn) {
  Loaded l = Load(Fixture("hand_trailing_comment.gif"));
  EXPECT_EQ(l.error, "");
  ASSERT_EQ(l.image->Images()->Count(), 2);
  // The frame is empty in the sense of having no picture, although it carries an extension. Code
  // that goes through the frames must therefore expect some without pixels.
  EXPECT_TRUE(l.image->Images()->SubImages(1)->Empty());
  EXPECT_EQ(l.image->Images()->SubImages(1)->Extensions()->Count(), 1);
  // Copies keep them.
  TGIFImage copy;
  copy.Assign(l.image.get());
  ASSERT_EQ(copy.Images()->Count(), 2);
  EXPECT_EQ(copy.Images()->SubImages(1)->Extensions()->Count(), 1);
}

TEST(GifStream, DecoderFaults) {
  EXPECT_EQ(Load(Fixture("hand_circular.gif")).error, "Circular decoder table entry");
  EXPECT_EQ(Load(Fixture("hand_code_size12.gif")).error, "Invalid LZW code size");
  // Bad colour data of one frame leaves the frames before it.
  std::vector<uint8_t> two = ReadBytes(Fixture("hand_plain.gif"));
  // Takes off the trailer, so that the blocks appended next continue the same stream.
  two.pop_back();
  const std::vector<uint8_t> circular = ReadBytes(Fixture("hand_circular.gif"));
  // Skips the second file's signature and version (6 bytes), screen descriptor (7) and four-entry
  // colour table (12), so that its blocks alone are joined on. A fixture with a table of another
  // size would need another offset.
  two.insert(two.end(), circular.begin() + 6 + 7 + 12, circular.end());
  Loaded l = LoadBytes(two);
  EXPECT_EQ(l.error, "Circular decoder table entry");
  // The frame that failed is not kept, just the one before it.
  EXPECT_EQ(l.image->Images()->Count(), 1);
}

TEST(GifStream, AFrameWhoseDataEndsEarlyKeepsTheFollowingFrames) {
  // The end code comes after 5 of 12 pixels.
  Loaded l = Load(Fixture("hand_short_data.gif"));
  EXPECT_EQ(l.error, "");
  ASSERT_EQ(l.image->Images()->Count(), 2);
  const uint8_t* first = l.image->Images()->SubImages(0)->Data();
  const uint8_t* second = l.image->Images()->SubImages(1)->Data();
  // The five decoded pixels stay and the other seven are 0. The second frame has its full pattern,
  // so the reader found the end of the first frame's sub-blocks despite the early end code.
  EXPECT_EQ(std::vector<uint8_t>(first, first + 12), (std::vector<uint8_t>{0, 1, 2, 3, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(second, second + 12), (std::vector<uint8_t>{0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1}));
}

TEST(GifStream, AFrameCutInsideItsDataLoadsWithAWarning) {
  std::vector<uint8_t> bytes = ReadBytes(Fixture("anim_no_gce.gif"));
  // Screen, global table, the first frame; then the second frame's
  // descriptor, code size, a sub-block length and one of its bytes.
  size_t at = 6 + 7 + 12 + 10 + 1;
  while (bytes[at] != 0) at += bytes[at] + 1u;
  // The loop above started at the first sub-block's length byte and hopped from length to length
  // up to the zero terminator. The next byte must be the second image's separator, which the
  // ASSERT checks before the cut is made from it.
  const size_t second = at + 1;
  ASSERT_EQ(bytes[second], ',');
  // Keeps 13 bytes of the second image: 10 of descriptor and 3 after it.
  Loaded l = LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(second + 10 + 3)));
  EXPECT_EQ(l.error, "");
  // The cut frame stays in the list, unlike one with a circular table entry, which is dropped.
  EXPECT_EQ(l.image->Images()->Count(), 2);
  EXPECT_TRUE(l.warnings.Contains("TGIFSubImage: Premature end of data"));
}

TEST(GifStream, TruncatedFilesNeverCrash) {
  for (const char* name : {"pil_anim.gif", "gb_frames.gif", "hand_comment.gif", "pil_interlaced.gif"}) {
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(name));
    // Tries every proper prefix, from no bytes at all up to one byte short of the file.
    for (size_t n = 0; n < bytes.size(); ++n) {
      Loaded l = LoadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)));
      // Cut inside a fixed-size part, or where a label or loop block needs
      // bytes that are not there.
      if (!l.error.empty()) {
        EXPECT_TRUE(l.error == "Premature end of data" || l.error == "Unknown extension type" ||
                    l.error == "Invalid GIF data")
            << name << " at " << n << ": " << l.error;
      }
      // Whatever was read is usable.
      if (!l.image->Empty()) {
        // Rendering is tried even after a failed load, since the frames read before the failure
        // remain in the image.
        l.image->SetDrawOptions({});
        try {
          l.image->GetBitmap();
        } catch (const GIFException& e) {
          // This is the one rendering failure accepted: frames were read but no colour table is
          // there for them. Another exception type would leave the handler and fail the test.
          EXPECT_STREQ(e.what(), "No global or local color table defined") << name << " at " << n;
        }
      }
    }
  }
}

TEST(GifStream, CorruptedFilesEndInAPictureOrTheUnitsError) {
  // Bytes changed all over real files: every load ends with frames or with
  // GIFException, never another failure; what was read renders, is written,
  // and what was written reads again the same way.
  uint32_t seed = 2026;
  // A linear congruential generator with a fixed seed, so each run changes the same bytes and a
  // failure can be repeated. Unsigned overflow wraps by definition. The shift drops the lowest
  // bits, which repeat after short periods in such generators.
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Swallows GIFException alone; anything else reaches the test and fails it. The image is passed
  // in by the caller so that frames read before a failure can still be examined.
  auto tryLoad = [](TGIFImage& image, const std::vector<uint8_t>& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int(bytes.size()));
    stream.SetPosition(0);
    try {
      image.LoadFromStream(&stream);
    } catch (const GIFException&) {
    }
  };
  for (const char* name : {"pil_anim.gif", "gb_frames.gif", "hand_comment.gif", "hand_plaintext.gif",
                           "anim_transparent.gif", "pil_interlaced.gif", "hand_animexts.gif"}) {
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(name));
    ASSERT_FALSE(bytes.empty()) << name;
    for (int round = 0; round < 100; ++round) {
      SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
      std::vector<uint8_t> changed = bytes;
      // Changes one to four bytes. A position may come up twice, and a new value may equal the old
      // one, so some rounds change less.
      for (unsigned n = 1 + next() % 4; n > 0; --n) changed[next() % changed.size()] = uint8_t(next());
      TGIFImage image;
      tryLoad(image, changed);
      if (image.Empty()) continue;
      // Small enough to render in a test (a changed size byte can ask for a
      // screen of 65535 x 65535).
      bool small = int64_t(image.Width()) * image.Height() <= (1 << 22);
      for (int i = 0; i < image.Images()->Count(); ++i)
        small = small && image.Images()->SubImages(i)->DataSize() <= (1 << 22);
      // The limit is 2^22 = 4194304 pixels, such as 2048 x 2048, for the screen and for each
      // frame. The screen's product is taken in 64 bits because 65535 x 65535 does not fit in an
      // int. A round skipped here is not saved or read again either.
      if (!small) continue;
      image.SetDrawOptions({});
      try {
        image.GetBitmap();
      } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "No global or local color table defined");
      }
      TMemoryStream saved;
      // Saving stands outside any try block, so whatever the damaged input left in the image must
      // be writable without an exception.
      image.SaveToStream(&saved);
      const auto* p = static_cast<const uint8_t*>(saved.Memory());
      TGIFImage again;
      tryLoad(again, std::vector<uint8_t>(p, p + saved.Size()));
    }
  }
}

TEST(GifStream, VersionAndPackedFieldsWritten) {
  // One frame, no extension, an unsorted local table: 87a.
  Loaded l = Load(Fixture("hand_local_colors.gif"));
  std::vector<uint8_t> saved = SaveBytes(l.image.get());
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF87a");
  // A graphic control extension makes it 89a.
  TGIFSubImage* frame = l.image->Images()->SubImages(0);
  frame->Extensions()->Add(new TGIFGraphicControlExtension(frame));
  saved = SaveBytes(l.image.get());
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
  // So does a table sorted by use.
  Loaded sorted = Load(Fixture("hand_sorted_local.gif"));
  sorted.image->Images()->SubImages(0)->ColorMap()->SetSorted(true);
  saved = SaveBytes(sorted.image.get());
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 6), "GIF89a");
  // With no global table the image descriptor starts at 13, after 6 bytes of signature and version
  // and 7 of screen descriptor. Its packed byte is at offset 9, where 0x20 is the sort flag.
  EXPECT_EQ(saved[13 + 9] & 0x20, 0x20);

  // A global table of 5 entries is written as 8, size bits 2.
  TGIFImage image;
  auto* f = new TGIFSubImage(&image);
  f->SetWidth(2);
  f->SetHeight(1);
  f->AllocatePixels();
  image.Add(f);
  for (int i = 0; i < 5; ++i) image.Header()->ColorMap()->Add(TColor(i * 40));
  saved = SaveBytes(&image);
  // The mask keeps the table flag (0x80) and the three size bits. A size of 2 means 2^(2+1) = 8
  // entries, the smallest power of two that holds 5.
  EXPECT_EQ(saved[10] & 0x87, 0x82);
  // The five real entries end at 13 + 15 = 28, where the zero padding begins. Eight entries end at
  // 13 + 24 = 37, and the image separator must stand there, or a reader would lose its place.
  EXPECT_EQ(saved[13 + 5 * 3], 0);
  EXPECT_EQ(saved[13 + 8 * 3], ',');
}

TEST(GifStream, InterlacingIsKeptOnlyWithoutALocalTable) {
  Loaded global = Load(Fixture("hand_interlaced_h9.gif"));
  ASSERT_TRUE(global.image->Images()->SubImages(0)->Interlaced());
  // The file is read back with giflib, so that a mistake shared by this unit's writer and reader
  // could not hide.
  WriteBytes(Fixtures().File("out_global.gif"), SaveBytes(global.image.get()));
  Oracle o = ReadWithGiflib(Fixtures().File("out_global.gif"));
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_TRUE(o.frames[0].interlaced);
  // 18 is the whole picture, 2 x 9 pixels. Both sides hold the rows from top to bottom, whatever
  // their order in the file.
  EXPECT_EQ(o.frames[0].pixels, std::vector<uint8_t>(global.image->Images()->SubImages(0)->Data(),
                                                     global.image->Images()->SubImages(0)->Data() + 18));

  Loaded local = Load(Fixture("gb_frames.gif"));
  TGIFSubImage* third = local.image->Images()->SubImages(2);
  ASSERT_TRUE(third->Interlaced());
  // The two colours make sure that this interlaced frame has a local table when it is saved.
  third->ColorMap()->Add(clRed);
  third->ColorMap()->Add(clBlue);
  WriteBytes(Fixtures().File("out_local.gif"), SaveBytes(local.image.get()));
  o = ReadWithGiflib(Fixtures().File("out_local.gif"));
  ASSERT_TRUE(o.ok) << o.error;
  // The frame is written with its rows in plain order. The flag and the row order have to change
  // together, which the pixel comparison below proves.
  EXPECT_FALSE(o.frames[2].interlaced);
  EXPECT_EQ(o.frames[2].pixels, std::vector<uint8_t>(third->Data(), third->Data() + third->DataSize()));
}

TEST(GifStream, ProgressIsReportedAndEndsWithZeroOnFailure) {
  struct Report {
    TProgressStage stage;
    int percent;
    std::string text;
  };
  std::vector<Report> reports;
  TGIFImage image;
  image.OnProgress = [&](TObject*, TProgressStage Stage, uint8_t Percent, bool, const TRect&, const std::string& Msg) {
    reports.push_back({Stage, Percent, Msg});
  };
  image.LoadFromFile(Fixture("pil_anim.gif"));
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(reports.front().stage, psStarting);
  EXPECT_EQ(reports.front().text, "Loading...");
  EXPECT_EQ(reports.back().stage, psEnding);
  EXPECT_EQ(reports.back().percent, 100);
  int running = 0;
  for (const Report& r : reports) running += r.stage == psRunning && r.text == "Loading...";
  // Counts just the reports of the running stage, so the starting and ending ones do not add to
  // it.
  EXPECT_EQ(running, 4);

  reports.clear();
  std::vector<uint8_t> bytes = ReadBytes(Fixture("hand_loop_bad.gif"));
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int(bytes.size()));
  // Writing left the position at the end, so without this the load would find no data.
  s.SetPosition(0);
  EXPECT_THROW(image.LoadFromStream(&s), GIFException);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().stage, psEnding);
  // The ending stage is reported on failure too, so a listener can always close its display; 0
  // instead of 100 tells it that the load failed.
  EXPECT_EQ(reports.back().percent, 0);
  // The same image held the frames of pil_anim.gif before this load. A failed load does not leave
  // them behind.
  EXPECT_TRUE(image.Empty());
}

TEST(GifStream, WhatA32BitProgramCannotPaintIsRefusedAtLoad) {
  // One 4 x 3 frame (its first pixel black) on screens of many sizes, and
  // the frame made as large. What loads is painted: the screen's bitmap
  // (white around the frame) in a 32-bit program too.
  const std::vector<uint8_t> base = ReadBytes(Fixture("hand_app_unknown.gif"));
  const std::string text(base.begin(), base.end());
  // The search starts behind the header and the four-entry table, because a colour byte may equal
  // the ',' that marks an image.
  const size_t frame = text.find(',', 13 + 4 * 3);
  ASSERT_NE(frame, std::string::npos);
  // The area decides, not the length of a side: 8192 x 4096 = 33554432 pixels load, one column
  // more makes 33558528 and is refused, and 65535 x 511 = 33488385 load again. The last case has a
  // tiny screen, so the frame's own size must be checked as well.
  struct Case {
    int screenWidth, screenHeight, frameWidth, frameHeight;
    bool loads;
  } cases[] = {
      {65535, 65535, 4, 3, false},
      {20000, 20000, 4, 3, false},
      {8193, 4096, 4, 3, false},
      {8192, 4096, 4, 3, true},
      {65535, 511, 4, 3, true},
      {4, 3, 8193, 4096, false},
  };
  auto put16 = [](std::vector<uint8_t>& b, size_t at, int v) {
    // GIF stores its 16-bit numbers low byte first: 8193, or 0x2001, becomes 0x01, 0x20.
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenWidth) + " x " + std::to_string(c.screenHeight) + ", frame " +
                 std::to_string(c.frameWidth) + " x " + std::to_string(c.frameHeight));
    std::vector<uint8_t> bytes = base;
    put16(bytes, 6, c.screenWidth);
    put16(bytes, 8, c.screenHeight);
    // In the image descriptor the separator, left and top take 1 + 2 + 2 bytes, so the width is at
    // 5 and the height at 7.
    put16(bytes, frame + 5, c.frameWidth);
    put16(bytes, frame + 7, c.frameHeight);
    Loaded l = LoadBytes(bytes);
    EXPECT_EQ(l.error, c.loads ? "" : "Image is too large");
    // A case that should load but did not has already been reported above, so nothing is painted
    // for it.
    if (!c.loads || !l.error.empty()) continue;
    l.image->SetDrawOptions({});
    TBitmap* painted = l.image->GetBitmap();
    ASSERT_NE(painted, nullptr);
    ASSERT_EQ(painted->Width(), c.screenWidth);
    ASSERT_EQ(painted->Height(), c.screenHeight);
    EXPECT_EQ(GetPixel(painted->Canvas()->Handle(), 0, 0), RGB(0, 0, 0));
    // The last pixel of the screen lies outside the 4 x 3 frame in the cases that load, so it
    // shows the background.
    EXPECT_EQ(GetPixel(painted->Canvas()->Handle(), c.screenWidth - 1, c.screenHeight - 1), RGB(255, 255, 255));
  }
}

TEST(GifStream, AnApplicationExtensionOfAnyBlockSizeIsWrittenBackWhole) {
  // Block size 12: the identifier and one byte more, then its data.
  const std::string ext("!\xFF\x0BXYZWVUTS1.0\x03" "abc\x02" "de\x00", 22);
  // The size byte becomes 12 and a Q follows the 11 identifier bytes, which makes 23 bytes in all.
  const std::string longer("!\xFF\x0CXYZWVUTS1.0Q\x03" "abc\x02" "de\x00", 23);
  std::vector<uint8_t> bytes = ReadBytes(Fixture("hand_app_unknown.gif"));
  std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(ext);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, ext.size(), longer);
  Loaded l = LoadBytes(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_EQ(l.error, "");
  auto* app = dynamic_cast<TGIFUnknownAppExtension*>(l.image->Images()->SubImages(0)->Extensions()->Extensions(0));
  ASSERT_NE(app, nullptr);
  // The extra byte belongs neither to the identifier nor to the sub-blocks, which are still two.
  // The search in the saved bytes shows that it is kept all the same.
  EXPECT_EQ(app->Identifier(), "XYZWVUTS1.0");
  ASSERT_EQ(app->Blocks().size(), 2u);
  const std::vector<uint8_t> out = SaveBytes(l.image.get());
  EXPECT_NE(std::string(out.begin(), out.end()).find(longer), std::string::npos);
}

// The reader takes a file's bytes in blocks: after a load the stream stands
// right behind the trailer, where the next reader starts.
TEST(GifStream, TheStreamStandsRightBehindTheTrailer) {
  TBitmap noise;
  noise.SetPixelFormat(pf8bit);
  noise.SetSize(400, 400);
  noise.SetPalette(
      orvo::test::MakePalette256([](int i) { return PALETTEENTRY{BYTE(i), BYTE(i * 3), BYTE(i * 7), 0}; }));
  uint32_t seed = 7;
  for (int y = 0; y < noise.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(noise.ScanLine(y));
    // Random pixels hardly compress, so 160000 of them give a file larger than the 131072 bytes
    // the ASSERT below asks for. The top byte of the generator is used because its low bits are
    // far less random.
    for (int x = 0; x < noise.Width(); ++x) row[x] = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  }
  TGIFImage made;
  made.Assign(&noise);
  const std::vector<uint8_t> large = SaveBytes(&made);
  ASSERT_GT(large.size(), 128u * 1024) << "larger than one block read ahead";
  const std::vector<uint8_t> small = ReadBytes(Fixture("hand_zero_bytes.gif"));

  TMemoryStream stream;
  // The small file lies between two large ones, so a block read for it reaches into the third. If
  // the reader did not set the position back, the next load would start in the middle of a file.
  stream.WriteBuffer(large.data(), int(large.size()));
  stream.WriteBuffer(small.data(), int(small.size()));
  stream.WriteBuffer(large.data(), int(large.size()));
  stream.SetPosition(0);
  TGIFImage first, second, third;
  first.LoadFromStream(&stream);
  EXPECT_EQ(stream.Position(), int64_t(large.size()));
  second.LoadFromStream(&stream);
  EXPECT_EQ(stream.Position(), int64_t(large.size() + small.size()));
  EXPECT_EQ(second.Images()->Count(), 2);
  third.LoadFromStream(&stream);
  EXPECT_EQ(stream.Position(), stream.Size());
  const uint8_t* written = made.Images()->SubImages(0)->Data();
  for (TGIFImage* image : {&first, &third}) {
    ASSERT_EQ(image->Images()->Count(), 1);
    const uint8_t* read = image->Images()->SubImages(0)->Data();
    // The pixels are compared with the image that was saved, so the load after the small file must
    // have started at the right byte and decoded all of its data.
    EXPECT_TRUE(std::equal(written, written + 400 * 400, read));
  }
}
