// The document window: names, opening every kind of file, the working
// copy, saving, the close question and the recent list it keeps.
#include <algorithm>

#include "clipbrd.h"
#include "files.h"
#include "hosttools.h"
#include "responder.h"
#include "sysutils.h"
#include "viewer_fixture.h"

using namespace viewertest;
using orvo::test::DecodeWithHost;

namespace {

// The search may start no later than position 0, so rfind looks only at the very beginning and
// does not scan the rest of Text. An empty Prefix matches every text.
bool StartsWith(const std::string& Text, const std::string& Prefix) { return Text.rfind(Prefix, 0) == 0; }

}  // namespace

TEST_F(ViewerTest, NewDocumentsAreCountedUntitledAndReuseANumberOnceOneIsSaved) {
  StartViewer();
  TEditForm* one = NewDocument(FrameForm);
  TEditForm* two = NewDocument(FrameForm);
  TEditForm* three = NewDocument(FrameForm);
  EXPECT_EQ(one->Caption(), "Untitled1");
  EXPECT_EQ(two->Caption(), "Untitled2");
  EXPECT_EQ(three->Caption(), "Untitled3");
  // Two's picture saved as a file: the next document counts Untitled1,
  // Untitled3 and itself.
  two->TakeBitmap([&] {
    // Static because the lambda returns the bitmap's address: a local one would be destroyed
    // before TakeBitmap reads it.
    static TBitmap b;
    b.SetHandle(orvo::test::formats::MakeBitmap(pattern, 24));
    return &b;
  }());
  // The answer has to stand ready before the click, since the dialog is opened and answered inside
  // SaveAs1Click.
  AnswerFiles({dir.File("saved.bmp")});
  two->SaveAs1Click(two->SaveAs1);
  EXPECT_EQ(two->Caption(), dir.File("saved.bmp"));
  TEditForm* four = NewDocument(FrameForm);
  // Number 2 is free by now but is not taken: the number is the count of untitled documents, 1 + 1
  // + 1 = 3, not the lowest gap.
  EXPECT_EQ(four->Caption(), "Untitled3");
}

TEST_F(ViewerTest, EachDocumentReservesItsOwnWorkingCopyInTheTemporaryFolder) {
  StartViewer();
  TEditForm* a = NewDocument(FrameForm);
  TEditForm* b = NewDocument(FrameForm);
  const std::string prefix = IncludeTrailingBackslash(temp.Path()) + "orvoviewtmp";
  EXPECT_EQ(a->WorkingFile, prefix + "1.bmp");
  EXPECT_EQ(b->WorkingFile, prefix + "2.bmp") << "an empty document keeps its name from the next one";
  // A name taken by another program is skipped.
  MakeFile("dummy", "");
  // FALSE lets the copy replace a file of that name. With 1 and 2 held by the open documents and 3
  // by this foreign file, the next free number is 4.
  CopyFileA(dir.File("dummy").c_str(), (prefix + "3.bmp").c_str(), FALSE);
  TEditForm* c = NewDocument(FrameForm);
  EXPECT_EQ(c->WorkingFile, prefix + "4.bmp");
}

TEST_F(ViewerTest, OpeningEveryFormatShowsThePictureAndWritesTheWorkingCopy) {
  StartViewer();
  // JPEG loses detail when it is written, so its pixels may differ by up to the tolerance. The
  // other formats must come back exactly, hence 0.
  const struct {
    const char* name;
    const char* format;
    int tolerance;
  } cases[] = {
      {"p.bmp", "BMP3", 0}, {"p.png", "PNG", 0}, {"p.gif", "GIF", 0}, {"p.pcx", "PCX", 0},
      {"p.tif", "TIFF", 0}, {"p.tga", "TGA", 0}, {"p.jpg", "JPEG", 40}, {"p.dcx", "DCX", 0},
  };
  for (const auto& c : cases) {
    const std::string file = MakeImage(c.name, pattern, c.format);
    TEditForm* d = NewDocument(FrameForm);
    d->Open(file);
    EXPECT_EQ(d->Caption(), file);
    EXPECT_EQ(d->DocumentName, file);
    EXPECT_FALSE(d->Modified);
    EXPECT_TRUE(SamePixels(pattern, Shown(d), c.tolerance)) << c.name;
    EXPECT_EQ(d->Image1->Left(), 0);
    EXPECT_EQ(d->Image1->Width(), pattern.width);
    // The working copy is a BMP the host reads back.
    EXPECT_TRUE(SamePixels(pattern, DecodeWithHost("magick", d->WorkingFile), c.tolerance)) << c.name;
  }
  // Checked after the loop, so a message or dialog from any of the eight files fails the test.
  EXPECT_TRUE(seen.empty());
}

TEST_F(ViewerTest, AFileThatIsMissingOrDoesNotLoadIsReportedOnceAndLeavesNoWindow) {
  StartViewer();
  // The value at the start is kept and compared at the end, so the test holds whatever the list
  // contains when it begins.
  const std::string before = RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last1");
  // A damaged picture of each kind: the message names the file and says why.
  std::string cutTga;
  {
    const std::string made = MakeImage("whole.tga", pattern, "TGA");
    std::vector<uint8_t> bytes = orvo::test::ReadBytes(made);
    // The first three fifths stay, so the file starts like a sound TGA and breaks off early: 1000
    // bytes would become 600. The text files below are wrong from their first byte instead.
    bytes.resize(bytes.size() * 3 / 5);
    cutTga = dir.File("cut.tga");
    orvo::test::WriteBytes(cutTga, bytes);
  }
  std::vector<std::string> files{dir.File("nothing-here.bmp"), MakeFile("damaged.bmp", "BM and no more"), cutTga};
  for (const char* name : {"broken.png", "broken.gif", "broken.tga", "broken.pcx", "broken.jpg"})
    files.push_back(MakeFile(name, "this is no picture at all, just some text bytes"));
  // The TGA library reports what it cannot decode in its own box: then
  // that box is the one message.
  orvo::test::ModalResponder libraryBoxes(IDOK);
  for (const std::string& file : files) {
    seen.clear();
    // The responder's record grows over the whole loop, so the boxes for this file are the
    // difference from the size before. The seen list is simply cleared each time.
    const size_t boxesBefore = libraryBoxes.Seen().size();
    FrameForm->OpenFiles({file});
    EXPECT_TRUE(Documents().empty()) << file << ": no empty window stays";
    const size_t boxes = libraryBoxes.Seen().size() - boxesBefore;
    // An assertion that stops the test, because seen[0] is read below. With no library box the sum
    // can be 1 only if seen has an entry, and with one box seen is empty and the loop goes on to
    // the next file.
    ASSERT_EQ(seen.size() + boxes, 1u) << file << ": one message";
    if (boxes == 1) {
      EXPECT_EQ(libraryBoxes.Seen().back().caption, "TGA error");
      EXPECT_FALSE(libraryBoxes.Seen().back().text.empty());
      continue;
    }
    const std::string text = seen[0].Text;
    // The message has to begin with the full path, not just contain it.
    EXPECT_EQ(text.rfind(file, 0), 0u) << text;
    EXPECT_NE(text.find("unable to load"), std::string::npos) << text;
    // The text must be more than one character longer than the path and " - unable to load"
    // together, so a message that ends there, even with a full stop, fails for want of a reason.
    EXPECT_GT(text.size(), file.size() + std::string(" - unable to load").size() + 1) << "with the reason: " << text;
  }
  // Names enter the list when a window closes, so closes still waiting in the queue get their turn
  // before the value is read.
  Pump(50);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last1"), before) << "failed names stay out of the list";
}

TEST_F(ViewerTest, AGifOpensAsItsFirstFrameAndSavesInTheFormatOfTheNewName) {
  StartViewer();
  // A different pattern for the second frame, so that showing the wrong frame cannot pass the
  // comparisons below.
  const orvo::test::Image second = orvo::test::formats::Pattern(40, 30, 4);
  orvo::test::formats::WritePpm(pattern, dir.File("f1.ppm"));
  orvo::test::formats::WritePpm(second, dir.File("f2.ppm"));
  // Changing into the folder first lets convert use plain relative names, and && keeps it from
  // running elsewhere if that fails.
  const auto r = orvo::test::RunHost("cd " + orvo::test::ShellQuote(dir.UnixPath()) +
                                     " && convert f1.ppm f2.ppm -loop 0 anim.gif");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  TEditForm* d = NewDocument(FrameForm);
  d->Open(dir.File("anim.gif"));
  EXPECT_TRUE(SamePixels(pattern, Shown(d)));
  EXPECT_TRUE(SamePixels(pattern, DecodeWithHost("magick", d->WorkingFile)));
  // The working copy keeps the frame's 8 bits, and the picture in memory is
  // the one it holds.
  const std::vector<uint8_t> copy = orvo::test::ReadBytes(d->WorkingFile);
  // Bytes 28 and 29 are read below, so a shorter file has to end the test here.
  ASSERT_GE(copy.size(), 30u);
  EXPECT_EQ(copy[0], 'B');
  EXPECT_EQ(copy[1], 'M');
  // A BMP stores its bit count at offset 28 as two bytes, low byte first. The shift binds tighter
  // than the or, so bytes 8 and 0 give 8 | 0 = 8.
  EXPECT_EQ(copy[28] | copy[29] << 8, 8) << "bits per pixel of the working copy";
  EXPECT_EQ(d->Image1->WorkingPicture()->Bitmap()->PixelFormat(), pf8bit);
  EXPECT_TRUE(SamePixels(pattern, PixelsOf(d->Image1->WorkingPicture()->Bitmap())));
  AnswerFiles({dir.File("out.png")});
  d->SaveAs1Click(d->SaveAs1);
  EXPECT_EQ(d->Caption(), dir.File("out.png"));
  EXPECT_TRUE(SamePixels(pattern, DecodeWithHost("pillow", dir.File("out.png"))));
  const std::vector<uint8_t> saved = orvo::test::ReadBytes(dir.File("out.png"));
  // The eight bytes that begin every PNG file. Decoding alone would not prove the format, because
  // a reader may go by the content and accept a BMP under a .png name.
  const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GE(saved.size(), sizeof png);
  EXPECT_TRUE(std::equal(std::begin(png), std::end(png), saved.begin())) << "saved as PNG";
}

TEST_F(ViewerTest, SaveWithoutChangesOpensSaveAsAndSaveWritesChanges) {
  StartViewer();
  const std::string file = MakeImage("s.bmp", pattern, "BMP3");
  TEditForm* d = NewDocument(FrameForm);
  d->Open(file);
  // Gives the dialog a known folder to start in, which the answer below checks.
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "LastDir", dir.Path());
  // The dialog's properties are checked inside the answer, while the request for it is being
  // served. Returning 0 cancels it, so the file on disk stays as it was.
  Answer([&](TDialogRequest& Request) {
    EXPECT_EQ(Request.Kind, dkSave);
    auto* dialog = static_cast<TSaveDialog*>(Request.Dialog);
    EXPECT_EQ(dialog->InitialDir(), dir.Path());
    EXPECT_EQ(dialog->DefaultExt(), "BMP");
    EXPECT_NE(dialog->Filter().find("|*.gif"), std::string::npos) << "GIF is offered with the other types";
    return 0;
  });
  d->Save1Click(d->Save1);
  ASSERT_EQ(seen.size(), 1u) << "the Save As dialog";

  // A change is written to the document's own file in its format.
  d->Flip1Click(d->Flip1);
  EXPECT_TRUE(d->Modified);
  seen.clear();
  d->Save1Click(d->Save1);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(d->Modified);
  // The expected picture is computed from the pattern, not taken from the window, so a wrong flip
  // cannot confirm itself. Row y comes from row height - 1 - y: with 30 rows, row 0 comes from row
  // 29.
  orvo::test::Image flipped(pattern.width, pattern.height);
  for (int y = 0; y < pattern.height; ++y)
    for (int x = 0; x < pattern.width; ++x) flipped.at(x, y) = pattern.at(x, pattern.height - 1 - y);
  const orvo::test::Image onDisk = DecodeWithHost("magick", file);
  EXPECT_TRUE(SamePixels(flipped, onDisk));
  // Also shows that the pattern differs from its own flip. Were they the same, the check above
  // would pass without any save.
  EXPECT_FALSE(SamePixels(pattern, onDisk)) << "the file changed";
}

TEST_F(ViewerTest, AFailedSaveSaysSoAndKeepsTheNameAndTheChangedMark) {
  StartViewer();
  const std::string file = MakeImage("keep.bmp", pattern, "BMP3");
  TEditForm* d = NewDocument(FrameForm);
  d->Open(file);
  // The document must be changed before the saves fail, or the check that the mark is kept would
  // have nothing to lose.
  d->Mirror1Click(d->Mirror1);
  // Into a folder that does not exist, in a kit format and in BMP.
  for (const char* name : {"no-such-folder\\x.png", "no-such-folder\\x.bmp"}) {
    seen.clear();
    AnswerFiles({dir.File(name)});
    d->SaveAs1Click(d->SaveAs1);
    // The dialog is itself the first entry in seen, so the error message is the second. The test
    // stops here if it is absent, because seen[1] is read next.
    ASSERT_EQ(seen.size(), 2u) << name << ": the dialog, then one message";
    EXPECT_NE(seen[1].Text.find(dir.File(name)), std::string::npos) << seen[1].Text;
    EXPECT_EQ(d->Caption(), file);
    EXPECT_TRUE(d->Modified);
  }

  // The next good save renames the window and clears the mark.
  seen.clear();
  AnswerFiles({dir.File("good.png")});
  d->SaveAs1Click(d->SaveAs1);
  EXPECT_EQ(seen.size(), 1u) << "no message";
  // The two failed saves must not leave the error flag standing once a save has worked.
  EXPECT_FALSE(d->Image1->ImageError());
  EXPECT_EQ(d->Caption(), dir.File("good.png"));
  EXPECT_FALSE(d->Modified);
}

TEST_F(ViewerTest, APastedPictureIsSavedThroughSaveAsWhenTheCloseQuestionIsAnsweredYes) {
  // The clipboard is shared by the whole desktop, so the lock is held from before the copy to the
  // end of the test.
  orvo::test::ClipboardLock lock;
  StartViewer();
  {
    // The bitmap is destroyed at the end of this block, before the paste, so the picture has to
    // come from the clipboard alone.
    TBitmap bitmap;
    bitmap.SetHandle(orvo::test::formats::MakeBitmap(pattern, 24));
    Clipboard()->Assign(&bitmap);
  }
  FrameForm->Paste1Click(FrameForm->Paste1);
  // From here on the document can rely only on the picture it took over.
  Clipboard()->Clear();
  ASSERT_EQ(Documents().size(), 1u);
  TEditForm* d = Documents()[0];
  // The flip makes the saved file tell whether the edited picture or the pasted original was
  // written.
  d->Flip1Click(d->Flip1);
  // Save goes to Save As: the document has no file of its own.
  int dialogs = 0;
  Answer([&](TDialogRequest& Request) {
    ++dialogs;
    EXPECT_EQ(Request.Kind, dkSave);
    return 0;
  });
  d->Save1Click(d->Save1);
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(d->Caption(), "Untitled1");

  // Yes to the question: Save As, the file written, the window gone.
  const std::string saved = dir.File("pasted.bmp");
  // The answers are given in the order they are needed: first the Yes to the question, then the
  // file name for the Save As dialog it leads to.
  AnswerButton(IDYES);
  AnswerFiles({saved});
  d->Close();
  // The window may go only after Close has returned, so messages are pumped until the list of
  // documents is empty.
  EXPECT_TRUE(PumpUntil([&] { return Documents().empty(); }));
  Image expected(pattern.width, pattern.height);
  for (int y = 0; y < pattern.height; ++y)
    for (int x = 0; x < pattern.width; ++x) expected.at(x, y) = pattern.at(x, pattern.height - 1 - y);
  EXPECT_TRUE(SamePixels(expected, DecodeWithHost("magick", saved)));
  // The recent entry is made after the save has renamed the window, so it holds the path and not
  // "Untitled1".
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last1"), saved) << "under its new name";
}

TEST_F(ViewerTest, TheCloseQuestionSavesKeepsOrDiscards) {
  StartViewer();
  const std::string file = MakeImage("q.bmp", pattern, "BMP3");

  // Cancel: the window stays with its working copy.
  TEditForm* d = NewDocument(FrameForm);
  d->Open(file);
  d->NegativeImage1Click(d->NegativeImage1);
  // Kept as a copy, because the document is gone by the time the file's removal is checked.
  const std::string working = d->WorkingFile;
  AnswerButton(IDCANCEL);
  d->Close();
  // A cancelled close gives no event to wait for. The fixed pause gives a window that closes
  // wrongly the time to disappear.
  Pump(30);
  ASSERT_EQ(Documents().size(), 1u);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Text, "Save Changes to '" + file + "'?");
  EXPECT_EQ(seen.back().Caption, "OrvoViewer");
  // The low four bits of the type hold the button set; the mask drops the icon and default-button
  // bits above them.
  EXPECT_EQ(seen.back().Type & 0xF, UINT(MB_YESNOCANCEL));
  EXPECT_TRUE(FileExists(working));

  // Yes: saved, closed, working copy gone.
  AnswerButton(IDYES);
  d->Close();
  EXPECT_TRUE(PumpUntil([&] { return Documents().empty(); }));
  EXPECT_FALSE(FileExists(working));
  // This picture, the saved negative, is also the reference for the No case below, where the file
  // must not change again.
  const orvo::test::Image onDisk = DecodeWithHost("magick", file);
  EXPECT_FALSE(SamePixels(pattern, onDisk)) << "the negative was saved";

  // No: closed without saving.
  TEditForm* e = NewDocument(FrameForm);
  e->Open(file);
  e->Flip1Click(e->Flip1);
  AnswerButton(IDNO);
  e->Close();
  EXPECT_TRUE(PumpUntil([&] { return Documents().empty(); }));
  EXPECT_TRUE(SamePixels(onDisk, DecodeWithHost("magick", file)));
}

TEST_F(ViewerTest, AnUnsavedPictureStaysWhenYesIsAnsweredButSaveAsIsCancelled) {
  StartViewer();
  TEditForm* d = NewDocument(FrameForm);
  {
    TBitmap b;
    b.SetHandle(orvo::test::formats::MakeBitmap(pattern, 24));
    d->TakeBitmap(&b);
  }
  AnswerButton(IDYES);
  AnswerButton(IDCANCEL);  // the Save As dialog
  d->Close();
  Pump(50);
  EXPECT_EQ(Documents().size(), 1u);
  // Clearing the mark lets the window go at the end. The No stands ready in case the untitled
  // document still asks.
  d->Modified = false;
  AnswerButton(IDNO);
  d->Close();
  EXPECT_TRUE(PumpUntil([&] { return Documents().empty(); }));
}

TEST_F(ViewerTest, ClosingDocumentsKeepsTheFiveMostRecentNames) {
  const char* initial[] = {"b", "c", "d", "e", "f"};
  // Written before the start, so that the list is already full. Value names count from 1 while the
  // array counts from 0, so "b" becomes last1 and "f" last5.
  for (int i = 0; i < 5; ++i) SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "last" + IntToStr(i + 1), initial[i]);
  StartViewer();
  auto closeNamed = [&](const std::string& Name) {
    TEditForm* d = NewDocument(FrameForm);
    // No file is opened here: the caption alone decides what is entered in the list.
    d->SetCaption(Name);
    d->Close();
    // Each close must be finished before the next one, since the order of the list depends on it.
    PumpUntil([&] { return Documents().empty(); });
  };
  auto list = [&] {
    std::vector<std::string> l;
    for (int i = 1; i <= 5; ++i) l.push_back(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last" + IntToStr(i)));
    return l;
  };
  closeNamed("a");
  // "a" enters at the front, the others move down one place and "f" falls off the end.
  EXPECT_EQ(list(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  closeNamed("d");
  // "d" moves from the fifth place to the front instead of being entered twice. "a", "b" and "c"
  // move down one place, and "e" stays last.
  EXPECT_EQ(list(), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
  closeNamed("d");
  EXPECT_EQ(list(), (std::vector<std::string>{"d", "a", "b", "c", "e"})) << "an entry already first stays";
  // The frame's items follow.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FrameForm->RecentItem(i)->Caption(), list()[i]);
  // Untitled documents and "Error" never enter the list.
  AnswerButton(IDNO);
  closeNamed("Untitled1");
  closeNamed("Error");
  EXPECT_EQ(list(), (std::vector<std::string>{"d", "a", "b", "c", "e"}));
}

TEST_F(ViewerTest, DocumentsClosingTogetherWithTheFrameAllEnterTheRecentList) {
  StartViewer();
  const std::string a = MakeImage("ra.bmp", pattern, "BMP3");
  const std::string b = MakeImage("rb.bmp", pattern, "BMP3");
  for (const std::string& f : {a, b}) {
    TEditForm* d = NewDocument(FrameForm);
    d->Open(f);
  }
  FrameForm->Close();
  Pump(50);
  std::vector<std::string> first{RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last1"),
                                 RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last2")};
  // The order in which the two documents close is not part of the check, so the names are sorted
  // first. The expected pair is already in order, as "ra.bmp" sorts before "rb.bmp". If one
  // document wrote its list over the other's, a name would be missing here.
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::string>{a, b}));
}

TEST_F(ViewerTest, CancellingOneDocumentKeepsTheFrameAndEveryDocumentWithItsWorkingCopy) {
  StartViewer();
  const std::string file = MakeImage("c.bmp", pattern, "BMP3");
  std::vector<TEditForm*> documents;
  for (int i = 0; i < 3; ++i) {
    TEditForm* d = NewDocument(FrameForm);
    d->Open(file);
    documents.push_back(d);
  }
  // The last asked is the one that cancels.
  std::vector<TEditForm*> order;
  for (int i = 0; i < FrameForm->MDIChildCount(); ++i) order.push_back(dynamic_cast<TEditForm*>(FrameForm->MDIChildren(i)));
  // Only this document is changed, so only it has a question to ask. The other two have already
  // been asked when Cancel arrives, and must still be whole.
  order.back()->Flip1Click(order.back()->Flip1);
  AnswerButton(IDCANCEL);
  FrameForm->Close();
  Pump(50);
  EXPECT_FALSE(app->Terminated());
  ASSERT_EQ(Documents().size(), 3u);
  for (TEditForm* d : documents) {
    EXPECT_TRUE(FileExists(d->WorkingFile)) << d->WorkingFile << ": the documents asked before keep theirs";
    // The flip has reached the working copy of the changed document, so that one is compared with
    // what its window shows and the others with the plain pattern.
    EXPECT_TRUE(SamePixels(d == order.back() ? Shown(d) : pattern, DecodeWithHost("magick", d->WorkingFile)));
  }
  // A name wrongly given up during the cancelled close could be handed out again here, and two
  // documents would share one working copy.
  TEditForm* fourth = NewDocument(FrameForm);
  for (TEditForm* d : documents) EXPECT_NE(fourth->WorkingFile, d->WorkingFile);
  // Without the marks no document has a change to ask about when the test is taken down.
  for (TEditForm* d : Documents()) d->Modified = false;
}

TEST_F(ViewerTest, DeleteRemovesTheFileAfterConfirmationAndClosesTheWindow) {
  StartViewer();
  const std::string file = MakeImage("del.bmp", pattern, "BMP3");
  TEditForm* d = NewDocument(FrameForm);
  d->Open(file);
  // Declined first, to show that the file survives a No and to read the question's text.
  AnswerButton(IDNO);
  d->Delete1Click(d->Delete1);
  EXPECT_TRUE(FileExists(file));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Text, "Delete file " + file + " from drive?");
  // Changed, then deleted: no question to save it again, and the name is
  // not remembered.
  d->NegativeImage1Click(d->NegativeImage1);
  seen.clear();
  AnswerButton(IDYES);
  AnswerButton(IDYES);  // would save the file again, were it asked
  d->Delete1Click(d->Delete1);
  EXPECT_TRUE(PumpUntil([&] { return Documents().empty(); }));
  EXPECT_FALSE(FileExists(file));
  // One entry means that the second Yes was never used.
  EXPECT_EQ(seen.size(), 1u) << "only the delete question";
  for (int i = 1; i <= 5; ++i) EXPECT_NE(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "last" + IntToStr(i)), file);
}

TEST_F(ViewerTest, NewDocumentsDoNotOpenOnTopOfEachOther) {
  StartViewer();
  TEditForm* a = NewDocument(FrameForm);
  TEditForm* b = NewDocument(FrameForm);
  // An offset in one direction is enough to keep the title of the lower window in reach.
  EXPECT_TRUE(a->Left() != b->Left() || a->Top() != b->Top())
      << a->Left() << "," << a->Top() << " and " << b->Left() << "," << b->Top();
  EXPECT_EQ(a->Width(), b->Width());
}

TEST_F(ViewerTest, ActivationReloadsTheWorkingCopyAfterTheFirstDeactivation) {
  StartViewer();
  const std::string file = MakeImage("act.bmp", pattern, "BMP3");
  TEditForm* d = NewDocument(FrameForm);
  d->Open(file);
  // The handlers are called directly, so the test does not depend on which window the desktop
  // makes active.
  d->FormDeactivate(d);
  EXPECT_TRUE(d->ReloadOnActivate);
  // Another picture in the working copy shows on the next activation.
  const orvo::test::Image other = orvo::test::formats::Pattern(20, 10, 4);
  {
    TBitmap b;
    b.SetHandle(orvo::test::formats::MakeBitmap(other, 24));
    // The file is replaced without the document being told, so the new picture can reach the
    // window only by a reload.
    b.SaveToFile(d->WorkingFile);
  }
  d->FormActivate(d);
  EXPECT_TRUE(SamePixels(other, Shown(d)));
  EXPECT_FALSE(d->Selecting);
  EXPECT_TRUE(d->Toolbar1->Checked() == FrameForm->Toolbar971->Visible());
  // Reloading reads from the working copy, yet the caption must not fall back to that of a
  // document without a file.
  EXPECT_FALSE(StartsWith(d->Caption(), "Untitled"));
}
