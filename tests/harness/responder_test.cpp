/*
 * Opens real modal windows, which block their caller until somebody answers, and lets a
 * ModalResponder do the answering. Answers are queued before the window opens and used up in
 * order, one for each window; with none queued, the responder's default button is pressed. The
 * captions and texts it met can be read afterwards. The last test builds a dialog template in
 * memory and runs it with a procedure that leaves the entered text in a shared variable.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "responder.h"

using orvo::test::ModalResponder;

TEST(ModalResponder, AnswersMessageBoxesWithTheChosenButtonAndRecordsTheirTexts) {
  ModalResponder responder;
  responder.Press(IDNO);
  responder.Press(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "Save Changes to 'a.bmp'?", "OrvoViewer", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "second", "Other", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
  ASSERT_EQ(responder.Seen().size(), 2u);
  EXPECT_EQ(responder.Seen()[0].caption, "OrvoViewer");
  EXPECT_EQ(responder.Seen()[0].text, "Save Changes to 'a.bmp'?");
  EXPECT_EQ(responder.Seen()[1].caption, "Other");
}

TEST(ModalResponder, PressesTheDefaultButtonWhenNothingIsQueued) {
  ModalResponder responder(IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDOK);
  ModalResponder cancelling;  // nested: the newest responder answers
  // Built without an argument, a responder falls back on Cancel. Each of the two has recorded only
  // the box it answered itself.
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(cancelling.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen().size(), 1u);
}

namespace {
// A dialog template built in memory: one static text, an edit, OK, Cancel.
struct DialogTemplate {
  std::vector<WORD> words;
  // Dialog items must start on a 4-byte boundary, which is an even number of 2-byte words.
  void Align() { while (words.size() % 2) words.push_back(0); }
  void Text(const char* s) {
    // Widens one char to one UTF-16 unit, which is right for the plain ASCII used here.
    for (; *s; ++s) words.push_back(WORD(*s));
    words.push_back(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const char* text) {
    Align();
    DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
    const WORD* p = reinterpret_cast<const WORD*>(&item);
    // The structure is packed to 18 bytes, so 9 words are copied.
    words.insert(words.end(), p, p + sizeof item / 2);
    // 0xFFFF announces a predefined window class by number instead of by name: 0x0080 button,
    // 0x0081 edit, 0x0082 static text.
    words.push_back(0xFFFF);
    words.push_back(cls);
    Text(text);
    // No creation data follows the item.
    words.push_back(0);
  }
};

std::string typed;

INT_PTR CALLBACK EditDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    char buffer[64] = {};
    // The text is read before the dialog ends, while the edit control still exists.
    GetDlgItemTextA(dialog, 100, buffer, sizeof buffer);
    typed = buffer;
    // The button's id becomes the return value of the call that opened the dialog.
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}
}  // namespace

TEST(ModalResponder, RunsAnActionInsideARealModalDialog) {
  DialogTemplate t;
  // The 4 is the number of items and must match the Item calls below. DS_SETFONT requires the
  // point size and font name after the title.
  DLGTEMPLATE header{WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 4, 0, 0, 200, 80};
  const WORD* p = reinterpret_cast<const WORD*>(&header);
  t.words.insert(t.words.end(), p, p + sizeof header / 2);
  t.words.push_back(0);  // no menu
  t.words.push_back(0);  // default class
  t.Text("TGA Info");
  t.words.push_back(8);
  t.Text("MS Sans Serif");
  t.Item(SS_LEFT, 5, 5, 100, 10, 0xFFFF, 0x0082, "Author name:");
  t.Item(ES_LEFT | WS_BORDER, 5, 20, 100, 12, 100, 0x0081, "");
  t.Item(BS_DEFPUSHBUTTON, 5, 50, 40, 14, IDOK, 0x0080, "OK");
  t.Item(BS_PUSHBUTTON, 50, 50, 40, 14, IDCANCEL, 0x0080, "Cancel");
  t.Align();

  ModalResponder responder;
  // The action has to be queued first, because the call that opens the dialog returns only once
  // the action has closed it.
  responder.Then([](HWND dialog) {
    ModalResponder::SetItemText(dialog, 100, "Ada");
    ModalResponder::Click(dialog, IDOK);
  });
  const INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr),
                                                 reinterpret_cast<DLGTEMPLATE*>(t.words.data()),
                                                 nullptr, EditDialogProc, 0);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(typed, "Ada");
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "TGA Info");
  EXPECT_EQ(responder.Seen()[0].text, "Author name:");
}
