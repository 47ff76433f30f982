// The message box component's property layer (defaults, setters and their
// change notices, owned sub-objects, links to an image list and a wave list,
// streaming) and the glyph-text layout value object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "jovcont.h"
#include "msgboxdlg.h"

namespace {

// Counts the refreshes the lists and indexes cause.
class TCountingBox : public TJovMessageBoxDlg {
  // The class name here must match the one given to ORVO_CLASS_INFO after the class.
  ORVO_CLASS(TCountingBox, TJovMessageBoxDlg)
  explicit TCountingBox(TComponent* AOwner) : TJovMessageBoxDlg(AOwner) {}
  // Nothing resets these counts, and linking a list already raises them, so tests compare with a
  // value read just before or add up from the start.
  int Glyphs = 0;
  int Waves = 0;
  // Counts first and then runs the inherited refresh, so the box behaves as a plain one does while
  // its refreshes are being counted.
  void RefreshGlyph() override {
    ++Glyphs;
    TJovMessageBoxDlg::RefreshGlyph();
  }
  void RefreshWave() override {
    ++Waves;
    TJovMessageBoxDlg::RefreshWave();
  }
};
ORVO_CLASS_INFO(TCountingBox)

TEST(GlyphTextLayout, DefaultsAndChangeNotices) {
  TJovGlyphTextLayout layout;
  EXPECT_EQ(layout.Alignment(), agTopLeft);
  EXPECT_EQ(layout.AlignText2Glyph(), taRight);
  EXPECT_EQ(layout.OffsetX(), 0);
  EXPECT_EQ(layout.OffsetY(), 0);
  EXPECT_EQ(layout.Spacing(), 2);

  int notices = 0;
  // The sender has to be the layout itself, so a handler shared by several layouts can tell them
  // apart.
  layout.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &layout);
    ++notices;
  };
  // Same values: nothing happens.
  layout.SetAlignment(agTopLeft);
  layout.SetAlignText2Glyph(taRight);
  layout.SetOffsetX(0);
  layout.SetOffsetY(0);
  layout.SetSpacing(2);
  EXPECT_EQ(notices, 0);
  layout.SetAlignment(agBottomRight);
  layout.SetAlignText2Glyph(taTop);
  // Offsets may be negative: -3 is stored as given, not raised to zero.
  layout.SetOffsetX(-3);
  layout.SetOffsetY(7);
  layout.SetSpacing(10);
  // Five setters, each with a new value, give one notice apiece.
  EXPECT_EQ(notices, 5);
  EXPECT_EQ(layout.Alignment(), agBottomRight);
  EXPECT_EQ(layout.AlignText2Glyph(), taTop);
  EXPECT_EQ(layout.OffsetX(), -3);
  EXPECT_EQ(layout.OffsetY(), 7);
  EXPECT_EQ(layout.Spacing(), 10);
}

// The target has its handler before Assign and all five values differ from its defaults, so a
// count of 1 shows that the copy reports once as a whole and not once per value.
TEST(GlyphTextLayout, AssignCopiesAllWithOneNotice) {
  TJovGlyphTextLayout source;
  source.SetAlignment(agCenter);
  source.SetAlignText2Glyph(taBottom);
  source.SetOffsetX(4);
  source.SetOffsetY(5);
  source.SetSpacing(6);
  TJovGlyphTextLayout target;
  int notices = 0;
  target.OnChange = [&](TObject*) { ++notices; };
  target.Assign(&source);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(target.Alignment(), agCenter);
  EXPECT_EQ(target.AlignText2Glyph(), taBottom);
  EXPECT_EQ(target.OffsetX(), 4);
  EXPECT_EQ(target.OffsetY(), 5);
  EXPECT_EQ(target.Spacing(), 6);

  // Anything else is the inherited assignment's business: it refuses.
  TJov3DCaption other;
  // The refused assignment must leave the target as it was, so Spacing still has the 6 copied from
  // the source above.
  EXPECT_THROW(target.Assign(&other), Exception);
  EXPECT_EQ(target.Spacing(), 6);
}

TEST(MessageBoxDlg, Defaults) {
  TJovMessageBoxDlg box(nullptr);
  EXPECT_EQ(box.DlgType(), mtCustom);
  EXPECT_EQ(box.Buttons(), TMsgDlgButtons{mbOK});
  EXPECT_EQ(box.CaptionTitle(), "");
  EXPECT_EQ(box.CaptionAlignment(), taLeftJustify);
  EXPECT_FALSE(box.CaptionFill());
  // A fresh TFont gives the expected name and size, so the test doesn't depend on which font is
  // the standard one.
  const TFont standard;
  for (TFont* font : {box.CaptionFont(), box.MessageFont(), box.ButtonFont()}) {
    EXPECT_EQ(font->Name(), standard.Name());
    EXPECT_EQ(font->Size(), standard.Size());
  }
  EXPECT_EQ(box.CaptionFont3D()->Style(), tdNone);
  EXPECT_EQ(box.MessageFont3D()->Style(), tdNone);
  EXPECT_EQ(box.MessageAlignment()->Spacing(), 2);
  EXPECT_EQ(box.ButtonTitles()->Count(), 0);
  EXPECT_EQ(box.Hints()->Count(), 0);
  EXPECT_FALSE(box.ShowHints());
  EXPECT_EQ(box.ButtonStyle(), nbsAutoDetect);
  EXPECT_EQ(box.Position(), bpCenter);
  EXPECT_EQ(box.RelatePos(), brScreen);
  // The values are joined with OR, which gives 0 only if all four are 0.
  EXPECT_EQ(box.BoxLeft() | box.BoxTop() | box.BoxWidth() | box.BoxHeight(), 0);
  EXPECT_EQ(box.Colors(), 32);
  EXPECT_FALSE(box.CustomGlyph());
  EXPECT_EQ(box.CustomGlyphImageList(), nullptr);
  EXPECT_EQ(box.CustomGlyphListIndex(), 0);
  EXPECT_EQ(box.CustomGlyphImageIndex(), 0);
  EXPECT_FALSE(box.PlayWave());
  EXPECT_EQ(box.WaveList(), nullptr);
  EXPECT_EQ(box.WaveIndex(), 0);
  EXPECT_EQ(box.ImageList(), nullptr);
}

TEST(MessageBoxDlg, SubObjectsAreCopiedIntoAndReportChanges) {
  TJovMessageBoxDlg box(nullptr);
  int notices = 0;
  box.OnChange = [&](TObject*) { ++notices; };

  // Plain stores say nothing.
  box.SetButtons({mbAbort, mbRetry});
  box.SetCaptionTitle("System Error");
  box.SetPosition(bpTopLeft);
  box.SetColors(256);
  EXPECT_EQ(notices, 0);

  // The box copies the font into its own object: the pointers differ while name and size agree.
  // The caller keeps its font and may let it go afterwards.
  TFont font;
  font.SetName("Arial");
  font.SetSize(14);
  box.SetMessageFont(&font);
  EXPECT_NE(box.MessageFont(), &font);
  EXPECT_EQ(box.MessageFont()->Name(), "Arial");
  EXPECT_EQ(box.MessageFont()->Size(), 14);
  // Only at least one notice is asked for, as the number of notices a font copy causes is not
  // fixed here.
  EXPECT_GE(notices, 1);

  // The count starts again because the font step left it at an unfixed number. Then four edits,
  // each on a different sub-object, must reach the box's own OnChange once each.
  notices = 0;
  box.CaptionFont3D()->SetStyle(tdRaised);
  box.MessageAlignment()->SetSpacing(9);
  box.ButtonTitles()->Add("&Again");
  box.Hints()->Add("Try the drive again");
  EXPECT_EQ(notices, 4);

  // The box's spacing is 9 from the step above and the new layout has 2, so both spacing and
  // horizontal offset change here, still with a single notice.
  TJovGlyphTextLayout layout;
  layout.SetOffsetX(12);
  notices = 0;
  box.SetMessageAlignment(&layout);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(box.MessageAlignment()->OffsetX(), 12);
  EXPECT_NE(box.MessageAlignment(), &layout);

  // The new titles replace the "&Again" added earlier, they are not appended to it: the text must
  // equal that of the two-line source.
  TStringList titles;
  titles.Add("One");
  titles.Add("Two");
  box.SetButtonTitles(&titles);
  EXPECT_EQ(box.ButtonTitles()->Text(), titles.Text());
  EXPECT_NE(box.ButtonTitles(), &titles);
}

TEST(MessageBoxDlg, IndexesIgnoreNegativeAndEqualValuesAndRefreshOnlyWithAList) {
  TCountingBox box(nullptr);
  box.SetCustomGlyphListIndex(3);
  box.SetCustomGlyphImageIndex(4);
  box.SetWaveIndex(5);
  EXPECT_EQ(box.Glyphs + box.Waves, 0);  // no lists: stored only
  EXPECT_EQ(box.CustomGlyphListIndex(), 3);
  EXPECT_EQ(box.CustomGlyphImageIndex(), 4);
  EXPECT_EQ(box.WaveIndex(), 5);

  // Negative values are dropped without an exception, and the indexes 3, 4 and 5 set before stay.
  box.SetCustomGlyphListIndex(-1);
  box.SetCustomGlyphImageIndex(-2);
  box.SetWaveIndex(-3);
  EXPECT_EQ(box.CustomGlyphListIndex(), 3);
  EXPECT_EQ(box.CustomGlyphImageIndex(), 4);
  EXPECT_EQ(box.WaveIndex(), 5);

  // Declared after the box, so both lists are destroyed before it while still linked. The box has
  // to survive the end of its lists.
  TJovImageList images(nullptr);
  TJovWaveList waves(nullptr);
  box.SetCustomGlyphImageList(&images);
  box.SetWaveList(&waves);
  // Linking a list refreshes once by itself, though no index has changed.
  EXPECT_EQ(box.Glyphs, 1);
  EXPECT_EQ(box.Waves, 1);
  // From 1 glyph refresh, 3 again adds none, 3 to 0 makes 2, and image index 4 to 1 makes 3. Waves
  // go from 1 to 2, since only the change from 5 to 2 counts. Index 0 is valid; just values below
  // it are ignored.
  box.SetCustomGlyphListIndex(3);  // the same
  box.SetCustomGlyphListIndex(0);
  box.SetCustomGlyphImageIndex(1);
  box.SetWaveIndex(5);  // the same
  box.SetWaveIndex(2);
  EXPECT_EQ(box.Glyphs, 3);
  EXPECT_EQ(box.Waves, 2);
  EXPECT_EQ(box.CustomGlyphListIndex(), 0);
  EXPECT_EQ(box.CustomGlyphImageIndex(), 1);
  EXPECT_EQ(box.WaveIndex(), 2);
}

TEST(MessageBoxDlg, ListLinksFollowTheListsAndTheirEnd) {
  TCountingBox box(nullptr);
  TJovImageList one(nullptr), two(nullptr);
  // Held by pointer so that the list can be freed in mid-test while the box lives on.
  auto waves = std::make_unique<TJovWaveList>(nullptr);
  box.SetCustomGlyphImageList(&one);
  // Setting a second list has to drop the link to the first, or the first would go on refreshing
  // the box.
  box.SetCustomGlyphImageList(&two);
  box.SetWaveList(waves.get());
  EXPECT_EQ(one.LinkCount(), 0);
  EXPECT_EQ(two.LinkCount(), 1);
  EXPECT_EQ(waves->LinkCount(), 1);

  // The list's own changes come through the link; the old list's don't.
  const int glyphs = box.Glyphs;
  one.AddItem();
  EXPECT_EQ(box.Glyphs, glyphs);
  two.AddItem();
  EXPECT_EQ(box.Glyphs, glyphs + 1);
  const int wavesBefore = box.Waves;
  waves->AddItem();
  EXPECT_EQ(box.Waves, wavesBefore + 1);

  // A list that is freed is let go.
  waves.reset();
  // The box clears its pointer itself when the list goes; otherwise it would be left pointing at
  // freed memory.
  EXPECT_EQ(box.WaveList(), nullptr);

  // A box that is freed leaves its list.
  {
    TJovMessageBoxDlg other(nullptr);
    // The first list has no links at this point, so the count of 1 belongs to this box alone.
    other.SetCustomGlyphImageList(&one);
    EXPECT_EQ(one.LinkCount(), 1);
  }
  EXPECT_EQ(one.LinkCount(), 0);
  // With a link left behind, this change would be passed on to a destroyed box.
  one.AddItem();  // no one left to tell
}

// Writes Source to a memory stream and reads it into a new box without an owner. Bytes is
// overwritten with the raw stream on each call, so a test can also look at what was written, not
// just at what came back.
std::unique_ptr<TJovMessageBoxDlg> RoundTrip(TJovMessageBoxDlg& Source, std::string& Bytes) {
  TMemoryStream s;
  s.WriteComponent(&Source);
  // The length is passed along because the stream is binary and may hold zero bytes.
  Bytes.assign(static_cast<const char*>(s.Memory()), size_t(s.Size()));
  // Writing leaves the position at the end; reading has to start from the beginning.
  s.SetPosition(0);
  auto back = std::make_unique<TJovMessageBoxDlg>(nullptr);
  s.ReadComponent(back.get());
  return back;
}

// The values differ from those in the Defaults test. The box read back starts with defaults, so a
// property that is not streamed shows up as a mismatch.
TEST(MessageBoxDlg, StreamsItsProperties) {
  TJovMessageBoxDlg box(nullptr);
  box.SetName("MessageDialog1");
  box.SetButtons({mbAbort, mbRetry});
  box.SetDlgType(mtError);
  box.SetCaptionTitle("System Error");
  box.SetCaptionAlignment(taCenter);
  box.SetCaptionFill(true);
  box.CaptionFont()->SetName("Arial");
  box.MessageFont3D()->SetStyle(tdSunken);
  box.MessageAlignment()->SetAlignment(agCenterRight);
  box.MessageAlignment()->SetSpacing(8);
  box.ButtonTitles()->Add("Stop");
  box.Hints()->Add("Leave the drive");
  box.SetShowHints(true);
  box.SetButtonStyle(nbsWin40);
  box.SetPosition(bpCustom);
  box.SetRelatePos(brMainForm);
  box.SetBoxLeft(10);
  box.SetBoxTop(20);
  box.SetBoxWidth(300);
  box.SetBoxHeight(120);
  box.SetColors(16);
  box.SetCustomGlyph(true);
  // The indexes are set with no list linked, so they must be streamed on their own account.
  box.SetCustomGlyphListIndex(2);
  box.SetCustomGlyphImageIndex(3);
  box.SetPlayWave(true);
  box.SetWaveIndex(4);

  std::string bytes;
  auto back = RoundTrip(box, bytes);
  EXPECT_EQ(back->Buttons(), (TMsgDlgButtons{mbAbort, mbRetry}));
  EXPECT_EQ(back->DlgType(), mtError);
  EXPECT_EQ(back->CaptionTitle(), "System Error");
  EXPECT_EQ(back->CaptionAlignment(), taCenter);
  EXPECT_TRUE(back->CaptionFill());
  EXPECT_EQ(back->CaptionFont()->Name(), "Arial");
  EXPECT_EQ(back->MessageFont3D()->Style(), tdSunken);
  EXPECT_EQ(back->MessageAlignment()->Alignment(), agCenterRight);
  EXPECT_EQ(back->MessageAlignment()->Spacing(), 8);
  EXPECT_EQ(back->ButtonTitles()->Text(), box.ButtonTitles()->Text());
  EXPECT_EQ(back->Hints()->Text(), box.Hints()->Text());
  EXPECT_TRUE(back->ShowHints());
  EXPECT_EQ(back->ButtonStyle(), nbsWin40);
  EXPECT_EQ(back->Position(), bpCustom);
  EXPECT_EQ(back->RelatePos(), brMainForm);
  EXPECT_EQ(back->BoxLeft(), 10);
  EXPECT_EQ(back->BoxTop(), 20);
  EXPECT_EQ(back->BoxWidth(), 300);
  EXPECT_EQ(back->BoxHeight(), 120);
  EXPECT_EQ(back->Colors(), 16);
  EXPECT_TRUE(back->CustomGlyph());
  EXPECT_EQ(back->CustomGlyphListIndex(), 2);
  EXPECT_EQ(back->CustomGlyphImageIndex(), 3);
  EXPECT_TRUE(back->PlayWave());
  EXPECT_EQ(back->WaveIndex(), 4);
}

// Both the box's own image list and its glyph list may be global lists; each
// reference comes back to its own property.
TEST(MessageBoxDlg, GlobalListReferencesStreamApart) {
  TJovMessageBoxDlg box(nullptr);
  box.SetName("Box");
  box.SetImageList(JovGlobalContainer()->BitmapList());
  box.SetCustomGlyphImageList(JovGlobalContainer()->ImageList());
  std::string bytes;
  auto back = RoundTrip(box, bytes);
  // Each reference is written as a name of its own. The second one belongs to the glyph list, as
  // the last step shows by its absence.
  EXPECT_NE(bytes.find("JovBML30"), std::string::npos);
  EXPECT_NE(bytes.find("JovIML30"), std::string::npos);
  EXPECT_EQ(back->ImageList(), JovGlobalContainer()->BitmapList());
  EXPECT_EQ(back->CustomGlyphImageList(), JovGlobalContainer()->ImageList());

  // Only the glyph list.
  box.SetImageList(nullptr);
  // With one reference gone, the other must not slip into the empty property.
  back = RoundTrip(box, bytes);
  EXPECT_EQ(back->ImageList(), nullptr);
  EXPECT_EQ(back->CustomGlyphImageList(), JovGlobalContainer()->ImageList());

  // A list of one's own is no global reference: nothing is written for it.
  TJovImageList own(nullptr);
  box.SetCustomGlyphImageList(&own);
  back = RoundTrip(box, bytes);
  EXPECT_EQ(bytes.find("JovIML30"), std::string::npos);
  // The stream holds nothing to find the list by, so the new box has no glyph list, although the
  // source box still has one.
  EXPECT_EQ(back->CustomGlyphImageList(), nullptr);
}

}  // namespace
