// The four dialogs driven in-process: they show the file's fields, their
// edits land in the file, and bad entries are refused with their messages.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"
#include "pixio_targa.h"
#include "responder.h"
#include "tga_object.h"

using namespace orvo::test;
using namespace targa_test;
namespace tga = orvo::targa;
using R = ModalResponder;

namespace {

// Drives modal dialogs from inside their own message loops: a test queues callbacks on a
// ModalResponder, calls a library function that blocks in a dialog, and the callbacks read or
// change the controls before closing it. Values leave a callback through captured locals, which
// the test checks once the library call has returned. This helper sends the click notification
// straight to the dialog procedure, which has finished with it when the call returns, and does not
// touch the button's own state. Several later tests reload a file that a shared fixture saved
// through both save dialogs.
void Command(HWND dialog, int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

TEST(LoadDialog, ShowsAVersionOneFileAndCancelLoadsNothing) {
  std::string format, type, horizontal, vertical, size;
  // Starts as true, the opposite of what is expected, so the check below also fails if the
  // callback never runs.
  bool extEnabled = true;
  ModalResponder responder;
  responder.Then([&](HWND d) {
    format = R::ItemText(d, 100), type = R::ItemText(d, 101);
    horizontal = R::ItemText(d, 105), vertical = R::ItemText(d, 106);
    // The items are read out of numeric order, 108 before 107, so that the text comes out as
    // 37x23x24.
    size = R::ItemText(d, 108) + "x" + R::ItemText(d, 107) + "x" + R::ItemText(d, 110);
    extEnabled = IsWindowEnabled(GetDlgItem(d, 111));
    R::Click(d, IDCANCEL);
  });
  EXPECT_EQ(LoadTGAIntoBitmap(Fixtures().File("nb_rgb_rle.tga").c_str(), 0x100), nullptr);
  EXPECT_EQ(responder.Seen().size(), 1u) << "a cancelled load shows no message";
  EXPECT_EQ(format, "Original");
  EXPECT_EQ(type, "Run-length encoded, True-color");
  EXPECT_EQ(horizontal, "Left-to-right");
  EXPECT_EQ(vertical, "Bottom-to-top") << "ppmtotga writes the bottom line first";
  EXPECT_EQ(size, "37x23x24");
  EXPECT_FALSE(extEnabled);
}

// Writes a version 2 file through both save dialogs.
struct SavedThroughDialogs {
  // Must stay above path: members are initialised in declaration order and path is built from dir.
  // As a member, the folder also lives as long as the fixture, so a test can still open the saved
  // file.
  ScratchDir dir;
  std::string path = dir.File("dialog.tga");
  Image picture = Pattern(40, 20, 200);
  BOOL result = FALSE;
  std::vector<SeenDialog> seen;

  // Callbacks are used up in the order they are queued. The second dialog opens while the first
  // callback is still running, inside Command(d, 111), so both have to be queued before the save
  // starts.
  SavedThroughDialogs() {
    HBITMAP bitmap = MakeBitmap(picture, 8);
    ModalResponder responder;
    responder.Then([](HWND d) {
      EXPECT_TRUE(Checked(d, 308)) << "an 8-bit bitmap is colour-mapped";
      EXPECT_TRUE(Checked(d, 303));
      EXPECT_TRUE(Checked(d, 302)) << "compressed";
      EXPECT_TRUE(Checked(d, 300));
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, 111)));
      // Choosing version 2 is what enables the extension button; the check above saw it disabled
      // for version 1. Leaving this step out would make the later command 111 meaningless.
      Command(d, 301);
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, 111)));
      R::SetItemText(d, 312, "my picture");
      R::SetItemText(d, 304, "5");
      // CB_SETCURSEL sent from code raises no CBN_SELCHANGE notification, so these two choices
      // reach the file only if the dialog reads the boxes itself when OK is pressed.
      SendDlgItemMessageA(d, 306, CB_SETCURSEL, 1, 0);
      SendDlgItemMessageA(d, 307, CB_SETCURSEL, 1, 0);
      Command(d, 111);  // the extension dialog, answered below
      R::Click(d, IDOK);
    });
    responder.Then([](HWND d) {
      R::SetItemText(d, 400, "Zoe");
      R::SetItemText(d, 402, "second line");
      // February 29 is a real date in 2024. The minutes, seconds and the other fields not set here
      // keep what the dialog put there, which the reload test sees as 23:0:0.
      R::SetItemText(d, 406, "2");
      R::SetItemText(d, 407, "29");
      R::SetItemText(d, 408, "2024");
      R::SetItemText(d, 409, "23");
      R::SetItemText(d, 416, "Orvo");
      R::SetItemText(d, 418, "c");
      // These two boxes ask for the optional parts whose offsets the file test later expects to be
      // nonzero, the postage stamp and the scan-line table.
      CheckDlgButton(d, 423, BST_CHECKED);
      CheckDlgButton(d, 425, BST_CHECKED);
      R::Click(d, IDOK);
    });
    result = SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, TRUE, 1);
    // The responder is local to this constructor, so its record of dialogs is copied out for the
    // tests to look at.
    seen = responder.Seen();
    DeleteObject(bitmap);
  }
};

TEST(SaveDialog, EditsLandInTheFile) {
  SavedThroughDialogs saved;
  ASSERT_TRUE(saved.result) << GetTGAError();
  ASSERT_EQ(saved.seen.size(), 2u);
  const std::vector<uint8_t> b = ReadBytes(saved.path);
  // Ten letters of "my picture" and the terminating zero, which is stored in the file and counted:
  // 10 + 1 = 11.
  EXPECT_EQ(b[0], 11) << "identification length";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[18])), "my picture");
  // Type 9 is colour-mapped (1) with the run-length bit (8) added, matching the two boxes found
  // checked in the save dialog.
  EXPECT_EQ(b[2], 9);
  EXPECT_EQ(Le16(b, 8), 5) << "x origin";
  // The second entry was chosen in both direction boxes, and each sets one bit of the descriptor:
  // 0x10 for right-to-left and 0x20 for top-to-bottom.
  EXPECT_EQ(b[17], 0x30) << "right-to-left, top-to-bottom";
  // The footer is the last 26 bytes of the file and begins with the offset of the extension area;
  // the positions below are counted from that offset.
  const uint32_t ext = Le32(b, b.size() - 26);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 2]), "Zoe");
  // The comment lines start at 43 and take 81 bytes each, so the second one is at 43 + 81 = 124
  // from the start of the area.
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[ext + 43 + 81]), "second line");
  EXPECT_EQ(Le16(b, ext + 367), 2);
  EXPECT_EQ(Le16(b, ext + 369), 29);
  EXPECT_EQ(Le16(b, ext + 371), 2024);
  EXPECT_EQ(Le16(b, ext + 373), 23);
  EXPECT_EQ(b[ext + 469], 'c');
  EXPECT_NE(Le32(b, ext + 486), 0u) << "postage stamp";
  EXPECT_NE(Le32(b, ext + 490), 0u) << "scan-line table";
  // Other readers see the same picture whatever the orientation bits say
  // (tgatoppm ignores the right-to-left bit, so it cannot judge this file).
  for (const char* decoder : {"pillow", "magick"})
    EXPECT_TRUE(SamePixels(saved.picture, DecodeWith(decoder, saved.path))) << decoder;
  EXPECT_TRUE(SamePixels(saved.picture, LoadThroughDib(saved.path)));
}

TEST(LoadDialog, ShowsTheExtensionAreaOfAVersionTwoFile) {
  SavedThroughDialogs saved;
  ASSERT_TRUE(saved.result);
  std::string format, id, author, date, time, stamp, scan, software;
  ModalResponder responder;
  responder.Then([&](HWND d) {
    format = R::ItemText(d, 100), id = R::ItemText(d, 102);
    // Blocks until the second callback has answered the extension dialog; the OK that loads the
    // picture is clicked after that.
    Command(d, 111);
    R::Click(d, IDOK);
  });
  responder.Then([&](HWND d) {
    author = R::ItemText(d, 200), date = R::ItemText(d, 202), time = R::ItemText(d, 203);
    stamp = R::ItemText(d, 217), scan = R::ItemText(d, 212), software = R::ItemText(d, 208);
    R::Click(d, IDOK);
  });
  HBITMAP bitmap = LoadTGAIntoBitmap(saved.path.c_str(), 1);
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(SamePixels(saved.picture, ImageFromBitmap(bitmap)));
  DeleteObject(bitmap);
  EXPECT_EQ(format, "New [2.0]");
  EXPECT_EQ(id, "my picture");
  EXPECT_EQ(author, "Zoe");
  EXPECT_EQ(date, "2/29/2024");
  EXPECT_EQ(time, "23:0:0");
  EXPECT_EQ(stamp, "Yes");
  EXPECT_EQ(scan, "Yes");
  EXPECT_EQ(software, "Orvo");
  ASSERT_EQ(responder.Seen().size(), 2u);
  EXPECT_NE(responder.Seen()[1].caption.find(": Extension Area Info"), std::string::npos);
}

// The colour of a dialog's pixel at a point given in dialog units.
COLORREF PixelAt(HWND dialog, int x, int y) {
  // MapDialogRect converts rectangles, not points, so the point is wrapped in one of 1 x 1 unit
  // and its top left corner is used. The conversion depends on the dialog's font, which is why
  // pixel positions are not written down.
  RECT r{x, y, x + 1, y + 1};
  MapDialogRect(dialog, &r);
  HDC dc = GetDC(dialog);
  const COLORREF c = GetPixel(dc, r.left, r.top);
  ReleaseDC(dialog, dc);
  return c;
}

TEST(LoadDialog, TheStampStaysThroughRepaints) {
  SavedThroughDialogs saved;
  ASSERT_TRUE(saved.result);
  COLORREF first = 0, again = 0, background = 0;
  ModalResponder responder;
  responder.Then([&](HWND d) {
    Command(d, 111);
    // Cancelling the load dialog makes the load return null, yet the extension dialog has been
    // shown and sampled by then, which is what this test needs.
    R::Click(d, IDCANCEL);
  });
  responder.Then([&](HWND d) {
    // The middle of the 40 x 20 stamp drawn from (205, 79), once the dialog
    // is on the screen.
    ShowWindow(d, SW_SHOWNORMAL);
    SetForegroundWindow(d);
    // GetPixel gives CLR_INVALID while the point is clipped away, so this waits for the window to
    // become visible. Up to 200 rounds of 10 ms give about two seconds; after that the test goes
    // on and the comparisons decide.
    for (int i = 0; i < 200 && PixelAt(d, 4, 160) == CLR_INVALID; ++i) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      Sleep(10);
    }
    // UpdateWindow has a pending WM_PAINT handled before it returns, so the samples are not taken
    // ahead of the drawing.
    UpdateWindow(d);
    first = PixelAt(d, 225, 89);
    background = PixelAt(d, 4, 160);
    // Something passes over the dialog.
    InvalidateRect(d, nullptr, TRUE);
    // The invalidation asked for the background to be erased as well, so the stamp's colour comes
    // back only if the paint handler draws it again. A stamp drawn once, when the dialog opened,
    // would fail here.
    UpdateWindow(d);
    again = PixelAt(d, 225, 89);
    R::Click(d, IDOK);
  });
  EXPECT_EQ(LoadTGAIntoBitmap(saved.path.c_str(), 1), nullptr);
  EXPECT_NE(first, background) << "the stamp is drawn";
  EXPECT_EQ(again, first) << "and drawn again";
}

// Arrow keys as the dialog's message loop handles them.
void PressArrow(HWND dialog, int from, UINT key) {
  SetFocus(GetDlgItem(dialog, from));
  // The key is posted, not sent, because group movement is done by IsDialogMessage in a message
  // loop; a key sent directly to the button would bypass it.
  PostMessageA(GetDlgItem(dialog, from), WM_KEYDOWN, key, 0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    if (!IsDialogMessageA(dialog, &msg)) {
      // Reached only for messages IsDialogMessage did not take. Dispatching one it has handled
      // would process the key twice.
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
}

TEST(SaveDialog, ArrowKeysStayWithinEachGroupOfChoices) {
  ScratchDir dir;
  HBITMAP bitmap = MakeBitmap(Pattern(8, 8), 24);
  int afterBlackWhite = 0, afterNew = 0;
  ModalResponder responder(IDOK);
  responder.Then([&](HWND d) {
    PressArrow(d, 310, VK_DOWN);  // from "Black-and-white" round to "Color-mapped "
    // The focus is read inside the callback, while the dialog still exists and the callback is
    // running in its thread.
    afterBlackWhite = GetDlgCtrlID(GetFocus());
    PressArrow(d, 301, VK_DOWN);  // from "New (2.0)" round to "Original"
    afterNew = GetDlgCtrlID(GetFocus());
    R::Click(d, IDCANCEL);
  });
  EXPECT_FALSE(SaveBitmapInTGAFormat(dir.File("x.tga").c_str(), bitmap, nullptr, FALSE, 1));
  DeleteObject(bitmap);
  EXPECT_EQ(afterBlackWhite, 308);
  EXPECT_EQ(afterNew, 300);
}

TEST(SaveDialog, ImpossibleTypesAreRefusedAndTheDialogStays) {
  ScratchDir dir;
  HBITMAP bitmap = MakeBitmap(Pattern(8, 8), 24);
  // The outcome variables, here and below, start with the value that would fail, so a callback
  // that never ran cannot pass for a success.
  bool stayed = false, mapChecked = true;
  std::string depth;
  ModalResponder responder(IDOK);
  bool extAfterNew = false, extAfterOriginal = true;
  responder.Then([&](HWND d) {
    Command(d, 308);  // colour-mapped for a true-colour bitmap
    // OK is sent as a command, and the message box it causes is answered before the call returns;
    // the next line then sees whether the dialog survived the refusal.
    Command(d, IDOK);
    stayed = IsWindow(d);
    Command(d, 309);
    depth = R::ItemText(d, 110);
    mapChecked = Checked(d, 303);
    // The type is valid again after command 309, so the refusal that follows is due to this text
    // alone.
    R::SetItemText(d, 304, "abc");  // not a number
    Command(d, IDOK);
    stayed = stayed && IsWindow(d);
    Command(d, 301);
    extAfterNew = IsWindowEnabled(GetDlgItem(d, 111));
    Command(d, 300);
    extAfterOriginal = IsWindowEnabled(GetDlgItem(d, 111));
    R::Click(d, IDCANCEL);
  });
  EXPECT_FALSE(SaveBitmapInTGAFormat(dir.File("x.tga").c_str(), bitmap, nullptr, FALSE, 1));
  DeleteObject(bitmap);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(depth, "24");
  EXPECT_FALSE(mapChecked);
  EXPECT_TRUE(extAfterNew);
  EXPECT_FALSE(extAfterOriginal) << "\"Original\" drops the extension area again";
  ASSERT_EQ(responder.Seen().size(), 3u) << "the dialog, its two messages, and no error box after Cancel";
  // The text must match the library's message letter for letter, spelling included; changing it
  // here alone makes find return npos.
  EXPECT_NE(responder.Seen()[1].text.find("Inpossible to convert true-color or black & white images to color-mapped"),
            std::string::npos);
  EXPECT_NE(responder.Seen()[2].text.find("You should enter a number!"), std::string::npos);
  EXPECT_EQ(GetFileAttributesA(dir.File("x.tga").c_str()), INVALID_FILE_ATTRIBUTES) << "a cancelled save leaves no file";
}

TEST(SaveDialog, AColourMapTypeIsNeverWrittenWithoutItsMap) {
  ScratchDir dir;
  const std::string path = dir.File("true.tga");
  const Image picture = Pattern(12, 6, 20);
  HBITMAP bitmap = MakeBitmap(picture, 8);
  ModalResponder responder(IDOK);
  responder.Then([](HWND d) {
    Command(d, 309);  // true colour: the map box goes off...
    EXPECT_FALSE(Checked(d, 303));
    // Command leaves the button's state alone, so the check mark seen afterwards was set by the
    // dialog procedure. The file below must still come out without a map.
    Command(d, 303);  // ...and the user turns it on again
    EXPECT_TRUE(Checked(d, 303));
    R::Click(d, IDOK);
  });
  ASSERT_TRUE(SaveBitmapInTGAFormat(path.c_str(), bitmap, nullptr, FALSE, 1)) << GetTGAError();
  DeleteObject(bitmap);
  const std::vector<uint8_t> b = ReadBytes(path);
  EXPECT_EQ(b[1], 0) << "no colour-map type without a map";
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(b[16], 24);
  // 18 bytes of header and 12 x 6 pixels of 3 bytes make 234. An exact size rules out a leftover
  // map of the 8-bit bitmap and a version 2 tail.
  EXPECT_EQ(b.size(), 18u + 12 * 6 * 3);
  for (const char* decoder : {"pillow", "magick", "netpbm"})
    EXPECT_TRUE(SamePixels(picture, DecodeWith(decoder, path))) << decoder;
}

TEST(SaveExtDialog, EveryFieldIsCheckedBeforeAnyIsStored) {
  ScratchDir dir;
  HGLOBAL tga = OpenTGAFile(dir.File("ext.tga").c_str(), TGA_MODE_CREATE);
  ASSERT_TRUE(tga);
  // The dialog is opened below without the save dialog that normally leads to it, so the extension
  // structure it edits has to be made first.
  ASSERT_TRUE(CreateTGAExtStruct(tga));
  HINSTANCE library = GetModuleHandleA("pixio_targa.dll");
  // A row is a control, the text typed into it and a fragment of the message expected in reply.
  struct Bad {
    int field;
    const char* value;
    const char* message;
  } bad[] = {{409, "24", "less then 24"}, {410, "60", "less than 60"}, {411, "x", "enter a number!"},
             {413, "70000", "hours up to 65535"},
             {406, "13", "month from 1 to 12"}, {406, "0", "month from 1 to 12"}, {407, "32", "day from 1 to 31"},
             {408, "2101", "year less than 2100"}, {414, "61", "less than 60"}};
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.value);
    ModalResponder responder(IDOK);
    responder.Then([&](HWND d) {
      R::SetItemText(d, 400, "Someone");
      R::SetItemText(d, 406, "1"), R::SetItemText(d, 407, "1"), R::SetItemText(d, 408, "2000");
      // Comes after the valid author and date so that it can replace one of them: for the row
      // {406, "13"} the date becomes 13/1/2000 and the month is the one wrong entry.
      R::SetItemText(d, c.field, c.value);
      Command(d, IDOK);  // refused: the message box is answered, the dialog stays
      EXPECT_TRUE(IsWindow(d));
      R::Click(d, IDCANCEL);
    });
    // The procedure is run directly on the library's own dialog template, with the file handle as
    // its parameter. Cancel returns 0 here and OK returns 1 further down.
    EXPECT_EQ(DialogBoxParamA(library, "TGASAVEEXT", nullptr, SaveTGAExtDlgProc, reinterpret_cast<LPARAM>(tga)), 0);
    ASSERT_EQ(responder.Seen().size(), 2u);
    EXPECT_NE(responder.Seen()[1].text.find(c.message), std::string::npos) << responder.Seen()[1].text;
    tga::Locked<tga::TGAOriginalFile> f(tga);
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    // The author typed above was valid, so an empty one shows that nothing is stored until the
    // whole form passes. The handle is shared by the rows, so a value that slipped in would fail
    // the following rows too.
    EXPECT_STREQ(e->ext.author, "") << "nothing stored";
  }
  ModalResponder responder(IDOK);
  responder.Then([&](HWND d) {
    R::SetItemText(d, 400, "Someone");
    // These are the edges that must be accepted, one step inside the refused rows: month 12
    // against 13, day 31 against 32, year 2100 against 2101, minute 59 against 60.
    R::SetItemText(d, 406, "12"), R::SetItemText(d, 407, "31"), R::SetItemText(d, 408, "2100");
    R::SetItemText(d, 409, "0"), R::SetItemText(d, 410, "59"), R::SetItemText(d, 411, "0");
    R::Click(d, IDOK);
  });
  EXPECT_EQ(DialogBoxParamA(library, "TGASAVEEXT", nullptr, SaveTGAExtDlgProc, reinterpret_cast<LPARAM>(tga)), 1);
  {
    // The enclosing block destroys both Locked objects before RemoveTGAFileInfo takes the handle.
    tga::Locked<tga::TGAOriginalFile> f(tga);
    tga::Locked<tga::TGAExtDevArea> e(f->ext);
    EXPECT_STREQ(e->ext.author, "Someone");
    EXPECT_EQ(e->ext.stamp[2], 2100);
    EXPECT_EQ(e->ext.stamp[4], 59);
  }
  EXPECT_TRUE(RemoveTGAFileInfo(tga));
}

}  // namespace
