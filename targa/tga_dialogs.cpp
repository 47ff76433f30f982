// The four dialogs: file facts before loading, header and extension area
// before saving. Each works on the file object whose handle it was given.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tga_codec.h"
#include "tga_resource.h"

namespace orvo::targa {

namespace {

// Module-wide working state: the dialogs are modal and never nest with themselves.
struct DialogState {
  // Windows passes the creation parameter with WM_INITDIALOG alone, so each procedure parks its
  // handle here for the messages that follow. One slot per dialog lets an extension dialog run
  // above its parent without overwriting the parent's handle.
  HGLOBAL loadInfo = nullptr;
  HGLOBAL loadExt = nullptr;
  HGLOBAL saveInfo = nullptr;
  HGLOBAL saveExt = nullptr;
  // Raised when an extension dialog starts and dropped by its first WM_PAINT, so the stamp bitmap
  // is built once per dialog.
  bool loadStampPending = false;
  bool saveStampPending = false;
  // It is kept apart from the object's own depth until TakeSaveInfo stores it, so trying out image
  // types and then cancelling leaves that depth alone.
  BYTE workingDepth = 0;  // the depth "TGASAVEINFO" shows and keeps
} g_dialogs;

// The final FALSE marks the value as unsigned.
void SetNumber(HWND dialog, int id, unsigned value) { SetDlgItemInt(dialog, id, value, FALSE); }

// Takes a fixed-size field that may lack its NUL: at most 127 bytes are copied into a zeroed
// buffer, so the text is terminated whatever the field holds. An 81-byte comment line leaves bytes
// 81 to 127 zero.
void SetTextN(HWND dialog, int id, const char* text, size_t n) {
  char buffer[128] = {};
  std::memcpy(buffer, text, std::min(n, sizeof buffer - 1));
  SetDlgItemTextA(dialog, id, buffer);
}

// The caption: the file name, then the dialog's own caption (at most 40 characters).
void FileCaption(HWND dialog, const char* fileName) {
  // 40 characters and the NUL; GetWindowTextA cuts a longer caption to fit.
  char own[41] = {};
  GetWindowTextA(dialog, own, sizeof own);
  char caption[400];
  // snprintf cuts the joined text at 399 characters, so a very long path loses the dialog's own
  // caption first.
  std::snprintf(caption, sizeof caption, "%s%s", fileName, own);
  SetWindowTextA(dialog, caption);
}

// Reports a refused entry and moves the focus to the control to correct. Callers write "return
// Message(...), false", so the message and the refusal go together.
void Message(HWND dialog, int id, int focus) {
  char text[121] = {};
  LoadStringA(g_instance, id, text, sizeof text);
  MessageBoxA(dialog, text, nullptr, MB_OK);
  SetFocus(GetDlgItem(dialog, focus));
}

const char* YesNo(BOOL flag) { return flag ? "Yes" : "No"; }

// Draws a stamp bitmap into a rectangle given in dialog units.
void PaintStamp(HWND dialog, HBITMAP stamp, int left, int top) {
  // Takes ownership of the stamp and deletes it after drawing, so callers must not use the handle
  // again. A null stamp draws nothing, but BeginPaint and EndPaint still run: without them the
  // window stays invalid and Windows keeps sending WM_PAINT.
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  if (stamp) {
    BITMAP bm;
    GetObject(stamp, sizeof bm, &bm);
    // The bitmap's pixel size is taken as a size in dialog units, so the stamp scales with the
    // dialog font. With base units of 8 by 16 pixels, a 64 x 64 stamp at (205, 79) starts at pixel
    // (410, 158) and covers 128 x 128 pixels.
    RECT r{left, top, left + bm.bmWidth, top + bm.bmHeight};
    MapDialogRect(dialog, &r);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, stamp);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, bm.bmWidth, bm.bmHeight,
               SRCCOPY);
    // The old bitmap goes back first: a bitmap still selected into a device context cannot be
    // deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(stamp);
  }
  EndPaint(dialog, &ps);
}

// Bit 3 gives the compression and the low three bits the kind: 10 is 8 + 2, "Run-length encoded,
// True-color". Type 0 is answered first, since it has no image to describe.
std::string TypeText(BYTE type) {
  if (type == 0) return "No Image Data Included";
  const char* kind = (type & 7) == 1 ? "Color-mapped" : (type & 7) == 2 ? "True-color" : (type & 7) == 3 ? "Black-and-White" : "Unknown";
  return std::string(type & 8 ? "Run-length encoded, " : "Uncompressed, ") + kind;
}

// Copies the facts into the controls and changes nothing in the object, so the caller's locks need
// to last just for this call.
void FillLoadInfo(HWND dialog, const TGAOriginalFile& f, const TGACodecState& c) {
  SetWindowTextA(dialog, c.displayName);
  SetDlgItemTextA(dialog, IDC_FORMAT, f.version == 1 ? "Original" : f.version == 2 ? "New [2.0]" : "Unknown");
  SetDlgItemTextA(dialog, IDC_TYPE, TypeText(f.imageType).c_str());
  SetDlgItemTextA(dialog, IDC_HORIZONTAL, f.descriptor & 0x10 ? "Right-to-left" : "Left-to-right");
  SetDlgItemTextA(dialog, IDC_VERTICAL, f.descriptor & 0x20 ? "Top-to-bottom" : "Bottom-to-top");
  SetNumber(dialog, IDC_XORIGIN, f.xOrigin);
  SetNumber(dialog, IDC_YORIGIN, f.yOrigin);
  SetNumber(dialog, IDC_WIDTH, f.width);
  SetNumber(dialog, IDC_HEIGHT, f.height);
  SetNumber(dialog, IDC_DEPTH, f.depth);
  SetDlgItemTextA(dialog, IDC_ID, f.id);
  // The same condition is tested again when the button is pressed; keep the two in step.
  EnableWindow(GetDlgItem(dialog, IDC_EXTAREA), f.version == 2 && f.ext);
}

// Shows the extension record for reading. Of the four comment lines this dialog shows the first.
void FillLoadExt(HWND dialog, const TGAExtDevArea& e) {
  const Extension& x = e.ext;
  SetTextN(dialog, IDC_AUTHOR, x.author, sizeof x.author);
  SetTextN(dialog, IDC_COMMENT, x.comments[0], sizeof x.comments[0]);
  // Ample for either triple: three 16-bit numbers of up to five digits and two separators make 17
  // characters.
  char text[64];
  std::snprintf(text, sizeof text, "%u/%u/%u", x.stamp[0], x.stamp[1], x.stamp[2]);
  SetDlgItemTextA(dialog, IDC_DATE, text);
  std::snprintf(text, sizeof text, "%u:%u:%u", x.stamp[3], x.stamp[4], x.stamp[5]);
  SetDlgItemTextA(dialog, IDC_TIME, text);
  SetTextN(dialog, IDC_JOB, x.jobName, sizeof x.jobName);
  SetNumber(dialog, IDC_JOBHOURS, x.jobTime[0]);
  SetNumber(dialog, IDC_JOBMINUTES, x.jobTime[1]);
  SetNumber(dialog, IDC_JOBSECONDS, x.jobTime[2]);
  SetTextN(dialog, IDC_SOFTWARE, x.software, sizeof x.software);
  SetNumber(dialog, IDC_VERSIONNUMBER, x.versionNumber);
  // A zero letter means none is set and is shown as a space.
  std::snprintf(text, sizeof text, "%c", x.versionLetter ? x.versionLetter : ' ');
  SetDlgItemTextA(dialog, IDC_VERSIONLETTER, text);
  SetNumber(dialog, IDC_GAMMANUM, x.gamma[0]);
  SetNumber(dialog, IDC_GAMMADEN, x.gamma[1]);
  SetNumber(dialog, IDC_ASPECTNUM, x.aspect[0]);
  SetNumber(dialog, IDC_ASPECTDEN, x.aspect[1]);
  // These three answers come from the object's flags, not from the offsets in the extension
  // record.
  SetDlgItemTextA(dialog, IDC_HASCORRECTION, YesNo(e.colorCorrectionFlag));
  SetDlgItemTextA(dialog, IDC_HASSCANLINES, YesNo(e.scanLineFlag));
  SetDlgItemTextA(dialog, IDC_HASSTAMP, YesNo(e.stampFlag));
}

// Loads the controls that TakeSaveInfo later reads back, so a change to how a value is shown here
// needs its counterpart there.
void FillSaveInfo(HWND dialog, const TGAOriginalFile& f, const TGACodecState& c) {
  SetWindowTextA(dialog, c.displayName);
  // A version other than 2 is shown as the original format.
  CheckRadioButton(dialog, IDC_ORIGINAL, IDC_NEW20, f.version == 2 ? IDC_NEW20 : IDC_ORIGINAL);
  EnableWindow(GetDlgItem(dialog, IDC_EXTAREA), f.version == 2);
  CheckDlgButton(dialog, IDC_MAPEXISTS, f.colorMapType == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_COMPRESSED, f.imageType >= 8 ? BST_CHECKED : BST_UNCHECKED);
  // 255 characters and a NUL fill the 256-byte buffer that TakeSaveInfo reads the text into.
  SendDlgItemMessageA(dialog, IDC_EDITID, EM_LIMITTEXT, 255, 0);
  SetDlgItemTextA(dialog, IDC_EDITID, f.id);
  SetNumber(dialog, IDC_EDITX, f.xOrigin);
  SetNumber(dialog, IDC_EDITY, f.yOrigin);
  HWND horizontal = GetDlgItem(dialog, IDC_HORZLIST), vertical = GetDlgItem(dialog, IDC_VERTLIST);
  // The position in the list carries the meaning: entry 1 is the direction whose descriptor bit is
  // set, both here and in TakeSaveInfo. The strings are also in alphabetical order, so a sorting
  // list box would keep the same positions.
  SendMessageA(horizontal, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("left-to-right"));
  SendMessageA(horizontal, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("right-to-left"));
  SendMessageA(vertical, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("bottom-to-top"));
  SendMessageA(vertical, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("top-to-bottom"));
  SendMessageA(horizontal, CB_SETCURSEL, f.descriptor & 0x10 ? 1 : 0, 0);
  SendMessageA(vertical, CB_SETCURSEL, f.descriptor & 0x20 ? 1 : 0, 0);
  const int type = f.imageType & 7;
  // Relies on the three button ids being consecutive in the order of the image types: type 2
  // selects IDC_COLORMAPPED + 1. Other types leave the group as it is.
  if (type >= 1 && type <= 3) CheckRadioButton(dialog, IDC_COLORMAPPED, IDC_BLACKWHITE, IDC_COLORMAPPED + type - 1);
  SetNumber(dialog, IDC_WIDTH, f.width);
  SetNumber(dialog, IDC_HEIGHT, f.height);
  SetNumber(dialog, IDC_DEPTH, f.depth);
  g_dialogs.workingDepth = f.depth;
}

// An indeterminate box counts as not checked.
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// "Save": reads and checks every entry, then stores them all.
bool TakeSaveInfo(HWND dialog, TGAOriginalFile& f) {
  // Everything up to the first assignment to f works on locals, so a refused entry leaves the
  // object as it was. The type stays 0 when no kind is selected.
  BYTE type = 0;
  if (Checked(dialog, IDC_TRUECOLOR)) {
    type = 2;
  } else if (Checked(dialog, IDC_COLORMAPPED)) {
    // The test uses the object's stored depth, not the working depth on display: a stored 24-bit
    // image cannot become colour-mapped, while an 8-bit one can.
    if (f.depth > 8) return Message(dialog, IDS_NOT_MAPPABLE, IDC_COLORMAPPED), false;
    type = 1;
  } else if (Checked(dialog, IDC_BLACKWHITE)) {
    if (f.imageType != 3) return Message(dialog, IDS_NOT_GREY, IDC_BLACKWHITE), false;
    type = 3;
  }
  // Run-length types are the plain ones plus 8: true-color 2 becomes 10.
  if (Checked(dialog, IDC_COMPRESSED)) type |= 8;
  BOOL okX = FALSE, okY = FALSE;
  // GetDlgItemInt reports failure for an empty box, for text that is not a number and for a value
  // too large for it. The limit of 65535 is what the 16-bit header field can hold.
  const UINT x = GetDlgItemInt(dialog, IDC_EDITX, &okX, FALSE);
  if (!okX || x > 65535) return Message(dialog, IDS_NOT_NUMBER, IDC_EDITX), false;
  const UINT y = GetDlgItemInt(dialog, IDC_EDITY, &okY, FALSE);
  if (!okY || y > 65535) return Message(dialog, IDS_NOT_NUMBER, IDC_EDITY), false;
  // Zeroed in full because all 256 bytes are copied into the object: a shorter text then leaves
  // nothing of the old one behind it.
  char id[256] = {};
  GetDlgItemTextA(dialog, IDC_EDITID, id, sizeof id);
  // Clears the two direction bits and keeps the rest, among them the attribute bit count in the
  // low four. A descriptor of 0x28 saved as right-to-left and bottom-to-top becomes 0x18.
  BYTE descriptor = f.descriptor & ~0x30;
  if (SendDlgItemMessageA(dialog, IDC_HORZLIST, CB_GETCURSEL, 0, 0) == 1) descriptor |= 0x10;
  if (SendDlgItemMessageA(dialog, IDC_VERTLIST, CB_GETCURSEL, 0, 0) == 1) descriptor |= 0x20;
  // All checks have passed; nothing from here on can refuse, so the fields change together.
  f.version = Checked(dialog, IDC_NEW20) ? 2 : Checked(dialog, IDC_ORIGINAL) ? 1 : 0;
  f.colorMapType = Checked(dialog, IDC_MAPEXISTS) ? 1 : 0;
  f.imageType = type;
  f.xOrigin = WORD(x);
  f.yOrigin = WORD(y);
  std::memcpy(f.id, id, sizeof id);
  f.descriptor = descriptor;
  f.depth = g_dialogs.workingDepth;
  return true;
}

// Fills the edit boxes from the record. TakeSaveExt reads the same controls back.
void FillSaveExt(HWND dialog, const TGAExtDevArea& e) {
  const Extension& x = e.ext;
  // For the text fields the limit is one below the size of the array in Extension, which leaves
  // room for the NUL: 40 for author[41], 80 for a comment line.
  const struct { int id; int limit; } limits[] = {
      {IDC_EDITAUTHOR, 40}, {IDC_EDITCOMMENT1, 80}, {IDC_EDITCOMMENT2, 80}, {IDC_EDITCOMMENT3, 80},
      {IDC_EDITCOMMENT4, 80}, {IDC_EDITJOB, 40}, {IDC_EDITSOFTWARE, 40}, {IDC_EDITVERSION, 3},
      {IDC_EDITLETTER, 2}, {IDC_EDITMONTH, 2}, {IDC_EDITDAY, 2}, {IDC_EDITYEAR, 4},
      {IDC_EDITHOUR, 2}, {IDC_EDITMINUTE, 2}, {IDC_EDITSECOND, 2}};
  // EM_LIMITTEXT restrains what the user types, not text the program sets, so a stored value
  // longer than its limit still appears whole.
  for (const auto& l : limits) SendDlgItemMessageA(dialog, l.id, EM_LIMITTEXT, l.limit, 0);
  SetTextN(dialog, IDC_EDITAUTHOR, x.author, sizeof x.author);
  // Needs the four comment ids to be consecutive; TakeSaveExt counts through them the same way.
  for (int i = 0; i < 4; ++i) SetTextN(dialog, IDC_EDITCOMMENT1 + i, x.comments[i], sizeof x.comments[i]);
  SetTextN(dialog, IDC_EDITJOB, x.jobName, sizeof x.jobName);
  SetNumber(dialog, IDC_EDITJOBHOURS, x.jobTime[0]);
  SetNumber(dialog, IDC_EDITJOBMINUTES, x.jobTime[1]);
  SetNumber(dialog, IDC_EDITJOBSECONDS, x.jobTime[2]);
  SetTextN(dialog, IDC_EDITSOFTWARE, x.software, sizeof x.software);
  SetNumber(dialog, IDC_EDITVERSION, x.versionNumber);
  char letter[4];
  std::snprintf(letter, sizeof letter, "%c", x.versionLetter ? x.versionLetter : ' ');
  // An unset letter leaves the box empty, and an empty box reads back as 0.
  SetDlgItemTextA(dialog, IDC_EDITLETTER, x.versionLetter ? letter : "");
  SetNumber(dialog, IDC_EDITGAMMANUM, x.gamma[0]);
  SetNumber(dialog, IDC_EDITGAMMADEN, x.gamma[1]);
  SetNumber(dialog, IDC_EDITASPECTNUM, x.aspect[0]);
  SetNumber(dialog, IDC_EDITASPECTDEN, x.aspect[1]);
  // Listed in the order of Extension::stamp: month, day, year, hour, minute, second.
  const int dateIds[6] = {IDC_EDITMONTH, IDC_EDITDAY, IDC_EDITYEAR, IDC_EDITHOUR, IDC_EDITMINUTE, IDC_EDITSECOND};
  for (int i = 0; i < 6; ++i) SetNumber(dialog, dateIds[i], x.stamp[i]);
  CheckDlgButton(dialog, IDC_CHECKCORRECTION, e.colorCorrectionFlag ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_CHECKSCANLINES, e.scanLineFlag ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(dialog, IDC_CHECKSTAMP, e.stampFlag ? BST_CHECKED : BST_UNCHECKED);
}

// A number field within [low, high]; false after its message.
bool ReadNumber(HWND dialog, int id, unsigned low, unsigned high, int rangeMessage, uint16_t& out) {
  // The output is written just on success. Both limits are inclusive, and callers keep high at
  // 65535 or below so that the cast to 16 bits loses nothing.
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
  if (!ok) return Message(dialog, IDS_NOT_NUMBER, id), false;
  if (value < low || value > high) return Message(dialog, rangeMessage, id), false;
  out = static_cast<uint16_t>(value);
  return true;
}

// The field is cleared first so that no tail of a longer old text stays behind the new NUL. The
// size counts the NUL, and longer input is cut to fit.
void ReadText(HWND dialog, int id, char* out, int size) {
  std::memset(out, 0, size);
  GetDlgItemTextA(dialog, id, out, size);
}

// "OK": every field is checked before any is stored.
bool TakeSaveExt(HWND dialog, TGAExtDevArea& e) {
  // All edits go into this copy. An early return drops it, and the object keeps its old record.
  Extension x = e.ext;
  ReadText(dialog, IDC_EDITAUTHOR, x.author, sizeof x.author);
  for (int i = 0; i < 4; ++i) ReadText(dialog, IDC_EDITCOMMENT1 + i, x.comments[i], sizeof x.comments[i]);
  ReadText(dialog, IDC_EDITJOB, x.jobName, sizeof x.jobName);
  // The chain stops at the first bad field, so the user gets one message at a time, with the focus
  // on that field.
  if (!ReadNumber(dialog, IDC_EDITJOBHOURS, 0, 65535, IDS_HOURS, x.jobTime[0]) ||
      !ReadNumber(dialog, IDC_EDITJOBMINUTES, 0, 59, IDS_MINUTES, x.jobTime[1]) ||
      !ReadNumber(dialog, IDC_EDITJOBSECONDS, 0, 59, IDS_MINUTES, x.jobTime[2]))
    return false;
  ReadText(dialog, IDC_EDITSOFTWARE, x.software, sizeof x.software);
  uint16_t number = 0;
  if (!ReadNumber(dialog, IDC_EDITVERSION, 0, 65535, IDS_NOT_NUMBER, number)) return false;
  x.versionNumber = number;
  char letter[3] = {};
  GetDlgItemTextA(dialog, IDC_EDITLETTER, letter, sizeof letter);
  // Takes the first character; a space and an empty box both store 0, the value for no letter.
  x.versionLetter = static_cast<uint8_t>(letter[0] == ' ' ? 0 : letter[0]);
  if (!ReadNumber(dialog, IDC_EDITGAMMANUM, 0, 65535, IDS_NOT_NUMBER, x.gamma[0]) ||
      !ReadNumber(dialog, IDC_EDITGAMMADEN, 0, 65535, IDS_NOT_NUMBER, x.gamma[1]) ||
      !ReadNumber(dialog, IDC_EDITASPECTNUM, 0, 65535, IDS_NOT_NUMBER, x.aspect[0]) ||
      !ReadNumber(dialog, IDC_EDITASPECTDEN, 0, 65535, IDS_NOT_NUMBER, x.aspect[1]))
    return false;
  // A date of all zeros means "not given"; any other date must be a real one.
  uint16_t month = 0, day = 0, year = 0;
  // The lower limits are 0 so that 0/0/0 can pass; the two tests below then refuse a zero month or
  // day in a date that is otherwise filled in.
  if (!ReadNumber(dialog, IDC_EDITMONTH, 0, 12, IDS_MONTH, month) ||
      !ReadNumber(dialog, IDC_EDITDAY, 0, 31, IDS_DAY, day) ||
      !ReadNumber(dialog, IDC_EDITYEAR, 0, 2100, IDS_YEAR, year))
    return false;
  // With 0/12/1999 this is false, and the message points at the month; 5/0/1999 gets the one for
  // the day.
  const bool noDate = month == 0 && day == 0 && year == 0;
  if (!noDate && month == 0) return Message(dialog, IDS_MONTH, IDC_EDITMONTH), false;
  if (!noDate && day == 0) return Message(dialog, IDS_DAY, IDC_EDITDAY), false;
  x.stamp[0] = month;
  x.stamp[1] = day;
  x.stamp[2] = year;
  if (!ReadNumber(dialog, IDC_EDITHOUR, 0, 23, IDS_HOURS, x.stamp[3]) ||
      !ReadNumber(dialog, IDC_EDITMINUTE, 0, 59, IDS_MINUTES, x.stamp[4]) ||
      !ReadNumber(dialog, IDC_EDITSECOND, 0, 59, IDS_MINUTES, x.stamp[5]))
    return false;
  // The commit point: the record and the three flags are stored after the last check that can
  // fail.
  e.ext = x;
  e.colorCorrectionFlag = Checked(dialog, IDC_CHECKCORRECTION);
  e.scanLineFlag = Checked(dialog, IDC_CHECKSCANLINES);
  e.stampFlag = Checked(dialog, IDC_CHECKSTAMP);
  return true;
}

}  // namespace

}  // namespace orvo::targa

using namespace orvo::targa;

extern "C" {

// Shows the file's facts before a load. It ends with 1 for OK, 0 for Cancel and -1 when the object
// cannot be used, with the code left in the error state.
INT_PTR CALLBACK LoadTGAFileInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedDialog(dialog, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        SetError(0);
        g_dialogs.loadInfo = reinterpret_cast<HGLOBAL>(lParam);
        Locked<TGAOriginalFile> f(g_dialogs.loadInfo);
        // The codec state hangs off the file object, so it is looked up just when the object could
        // be locked; otherwise both tests below fail together.
        Locked<TGACodecState> c(f ? f->codec : nullptr);
        if (!f || !c) {
          SetError(f ? 2 : 6);
          EndDialog(dialog, -1);
          return TRUE;
        }
        FillLoadInfo(dialog, *f, *c);
        return TRUE;
      }
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK: EndDialog(dialog, 1); return TRUE;
          case IDCANCEL: EndDialog(dialog, 0); return TRUE;
          case IDC_EXTAREA: {
            // The inner braces release the lock before the child dialog opens; the child locks the
            // object for itself.
            bool v2;
            {
              Locked<TGAOriginalFile> f(g_dialogs.loadInfo);
              v2 = f && f->version == 2 && f->ext;
            }
            // A child that could not be created or could not use the object returns -1, and this
            // dialog then closes with -1 as well. OK and Cancel in the child simply come back
            // here.
            if (v2 && DialogBoxParamA(g_instance, "TGALOADEXT", dialog, LoadTGAExtDlgProc,
                                      reinterpret_cast<LPARAM>(g_dialogs.loadInfo)) == -1)
              EndDialog(dialog, -1);
            return TRUE;
          }
        }
        break;
    }
    // FALSE leaves the message to the dialog manager's default handling.
    return FALSE;
  });
}

// Read-only view of the extension area, opened from the file information dialog, with the stamp
// drawn at the first paint. OK and Cancel differ in the result alone.
INT_PTR CALLBACK LoadTGAExtDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedDialog(dialog, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        SetError(0);
        g_dialogs.loadExt = reinterpret_cast<HGLOBAL>(lParam);
        g_dialogs.loadStampPending = true;
        Locked<TGAOriginalFile> f(g_dialogs.loadExt);
        Locked<TGACodecState> c(f ? f->codec : nullptr);
        Locked<TGAExtDevArea> e(f ? f->ext : nullptr);
        if (!f || !c || !e) {
          // A missing extension area has its own code, 10; an object or codec state that cannot be
          // locked gives 2.
          SetError(!f ? 2 : !e ? 10 : 2);
          EndDialog(dialog, -1);
          return TRUE;
        }
        FileCaption(dialog, c->displayName);
        FillLoadExt(dialog, *e);
        return TRUE;
      }
      case WM_PAINT:
        if (!g_dialogs.loadStampPending) break;
        g_dialogs.loadStampPending = false;
        // The decode returns NULL for a file without a stamp, which PaintStamp accepts; it also
        // deletes the bitmap. The position is in dialog units.
        PaintStamp(dialog, CopyTGAStampIntoBitmap(g_dialogs.loadExt), 205, 79);
        return TRUE;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, LOWORD(wParam) == IDOK ? 1 : 0);
          return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

// Lets the user edit the header before a save. Most entries reach the object at OK through
// TakeSaveInfo, but switching the format adds or removes the extension area at once, and Cancel
// does not undo that.
INT_PTR CALLBACK SaveTGAFileInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedDialog(dialog, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        SetError(0);
        g_dialogs.saveInfo = reinterpret_cast<HGLOBAL>(lParam);
        Locked<TGAOriginalFile> f(g_dialogs.saveInfo);
        Locked<TGACodecState> c(f ? f->codec : nullptr);
        if (!f || !c) {
          SetError(f ? 2 : 6);
          EndDialog(dialog, -1);
          return TRUE;
        }
        FillSaveInfo(dialog, *f, *c);
        return TRUE;
      }
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        HGLOBAL handle = g_dialogs.saveInfo;
        switch (id) {
          case IDC_ORIGINAL:
          case IDC_NEW20: {
            CheckRadioButton(dialog, IDC_ORIGINAL, IDC_NEW20, id);
            if (id == IDC_ORIGINAL)
              RemoveTGAExtStruct(handle);
            else if (!CreateTGAExtStruct(handle))
              SetError(1);
            // Locked after the calls above, so that the button follows the version the object now
            // has rather than the radio button just pressed.
            Locked<TGAOriginalFile> f(handle);
            EnableWindow(GetDlgItem(dialog, IDC_EXTAREA), f && f->version == 2);
            return TRUE;
          }
          case IDC_MAPEXISTS:
            // With colour-mapped selected the box is left as it stands; for the other kinds the
            // state just read is inverted.
            if (!Checked(dialog, IDC_COLORMAPPED))
              CheckDlgButton(dialog, IDC_MAPEXISTS, Checked(dialog, IDC_MAPEXISTS) ? BST_UNCHECKED : BST_CHECKED);
            return TRUE;
          case IDC_COLORMAPPED:
          case IDC_TRUECOLOR:
          case IDC_BLACKWHITE: {
            CheckRadioButton(dialog, IDC_COLORMAPPED, IDC_BLACKWHITE, id);
            Locked<TGAOriginalFile> f(handle);
            if (!f) return TRUE;
            // True-color shows 24; the other kinds go back to the stored depth. An 8-bit image
            // switched to true-color and back shows 8, 24 and 8 again, while f->depth stays 8
            // until OK.
            g_dialogs.workingDepth = id == IDC_TRUECOLOR ? 24 : f->depth;
            // Colour-mapped ticks the map box and true-color clears it; black-and-white leaves it
            // alone.
            if (id == IDC_COLORMAPPED) CheckDlgButton(dialog, IDC_MAPEXISTS, BST_CHECKED);
            if (id == IDC_TRUECOLOR) CheckDlgButton(dialog, IDC_MAPEXISTS, BST_UNCHECKED);
            SetNumber(dialog, IDC_DEPTH, g_dialogs.workingDepth);
            return TRUE;
          }
          case IDC_EXTAREA:
            // The child's result is not needed: at its OK it has already stored the record in the
            // object.
            if (Checked(dialog, IDC_NEW20))
              DialogBoxParamA(g_instance, "TGASAVEEXT", dialog, SaveTGAExtDlgProc, reinterpret_cast<LPARAM>(handle));
            return TRUE;
          case IDOK: {
            // Carries the result out of the locked block, so the lock is gone before the extension
            // area may be removed. A refused entry leaves the dialog open for correction.
            bool taken;
            {
              Locked<TGAOriginalFile> f(handle);
              if (!f) return TRUE;
              taken = TakeSaveInfo(dialog, *f);
            }
            if (taken) {
              // The object's extension record follows the chosen format.
              bool original;
              {
                // Reads the version TakeSaveInfo has just stored. An object saved in the original
                // format must not keep an extension area, and the removal waits until this lock is
                // released.
                Locked<TGAOriginalFile> f(handle);
                original = f->version == 1 && f->ext;
              }
              if (original) RemoveTGAExtStruct(handle);
              EndDialog(dialog, 1);
            }
            return TRUE;
          }
          case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
      }
    }
    return FALSE;
  });
}

// Edits the extension area before a save. OK closes the dialog just when TakeSaveExt accepts every
// field; Cancel leaves the record untouched.
INT_PTR CALLBACK SaveTGAExtDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedDialog(dialog, [&]() -> INT_PTR {
    switch (message) {
      case WM_INITDIALOG: {
        SetError(0);
        g_dialogs.saveExt = reinterpret_cast<HGLOBAL>(lParam);
        g_dialogs.saveStampPending = true;
        Locked<TGAOriginalFile> f(g_dialogs.saveExt);
        Locked<TGACodecState> c(f ? f->codec : nullptr);
        Locked<TGAExtDevArea> e(f ? f->ext : nullptr);
        if (!f || !c || !e) {
          SetError(!f ? 6 : !e ? 10 : 2);
          EndDialog(dialog, -1);
          return TRUE;
        }
        FileCaption(dialog, c->displayName);
        FillSaveExt(dialog, *e);
        return TRUE;
      }
      case WM_PAINT: {
        if (!g_dialogs.saveStampPending) break;
        g_dialogs.saveStampPending = false;
        HBITMAP stamp = nullptr;
        {
          Locked<TGAOriginalFile> f(g_dialogs.saveExt);
          Locked<TGAExtDevArea> e(f ? f->ext : nullptr);
          Locked<TGACodecState> c(f ? f->codec : nullptr);
          // Stamp data already in the object comes first; without it a preview is made from the
          // image's bitmap. Dereferencing f is sound there, because c can be set just when f was
          // locked.
          if (e && e->stampData) {
            stamp = CopyTGAStampIntoBitmap(g_dialogs.saveExt);
          } else if (c && c->bitmap) {
            stamp = StretchTGAStamp(*f, c->bitmap);
          }
        }
        // A null stamp, when there is neither stamp data nor a bitmap, still completes the paint.
        // PaintStamp deletes what it is given, so the preview needs no clean-up here.
        PaintStamp(dialog, stamp, 201, 110);
        return TRUE;
      }
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
          Locked<TGAOriginalFile> f(g_dialogs.saveExt);
          Locked<TGAExtDevArea> e(f ? f->ext : nullptr);
          // After a refusal the dialog stays open, with the focus on the field that Message chose.
          if (e && TakeSaveExt(dialog, *e)) EndDialog(dialog, 1);
          return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          EndDialog(dialog, 0);
          return TRUE;
        }
        break;
    }
    return FALSE;
  });
}

}  // extern "C"
