// Labels, edits, combo boxes, list boxes, buttons, check boxes, radio
// buttons and group boxes, read back through their windows.
#include <gtest/gtest.h>

#include "fixture.h"
#include "stdctrls.h"
#include "typinfo.h"

using namespace controls_test;

namespace {

// Tests here put controls on the fixture's form, drive them through property setters or window
// messages, and compare the control's own answers with what the window, the screen or an event
// handler reports. Make covers the usual case; a test that calls a constructor itself mostly does
// so to set properties while the control has no parent, and so no window, and then checks that
// they reach the window once it is created.
struct StdCtrls : FormFixture {
  template <class T>
  T* Make(int x = 8, int y = 8, int w = 0, int h = 0) {
    // The form is owner as well as parent, so it frees the control and the tests need no delete of
    // their own.
    T* c = new T(form);
    c->SetParent(form);
    // With w left at 0 the control only moves and keeps its constructor's size, and h is ignored.
    // A caller that passes w must pass h too, since h goes through as given.
    if (w > 0) c->SetBounds(x, y, w, h);
    else c->SetBounds(x, y, c->Width(), c->Height());
    return c;
  }
};

// Measures with the screen's device context. "&" counts as an ordinary character here, so for a
// label that hides its accelerator mark the caller passes the text without it.
SIZE TextSize(TFont* font, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  // The font must be out of the context before release: a GDI object still selected into a context
  // can't be deleted by its owner.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

// Reads items from the window rather than from the control's Items. One function serves both kinds
// of list because CB_GETLBTEXT and LB_GETTEXT both take the index in WPARAM and the buffer in
// LPARAM.
std::vector<std::string> ListTexts(HWND wnd, UINT countMsg, UINT textMsg) {
  std::vector<std::string> texts;
  int count = int(SendMessageA(wnd, countMsg, 0, 0));
  // A count of -1, the error result of both count messages, skips the loop and gives an empty
  // vector.
  for (int i = 0; i < count; ++i) {
    // The text messages carry no buffer length, so an item may have at most 255 characters plus
    // the terminator.
    char text[256] = {};
    SendMessageA(wnd, textMsg, WPARAM(i), LPARAM(text));
    texts.push_back(text);
  }
  return texts;
}

using Strings = std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------------------
// TLabel

TEST_F(StdCtrls, LabelSizesToItsTextAndKeepsItsRightEdgeWhenRightAligned) {
  TLabel* label = Make<TLabel>(20, 20);
  label->SetCaption("Hello, world");
  // text.cy serves again below as the height of one line in the word wrap check.
  SIZE text = TextSize(label->Font(), "Hello, world");
  EXPECT_EQ(label->Width(), text.cx);
  EXPECT_EQ(label->Height(), text.cy);

  // "&" marks the accelerator and takes no room; "&&" shows one "&".
  label->SetCaption("&Name");
  EXPECT_EQ(label->Width(), TextSize(label->Font(), "Name").cx);
  label->SetShowAccelChar(false);
  EXPECT_EQ(label->Width(), TextSize(label->Font(), "&Name").cx);

  label->SetAlignment(taRightJustify);
  label->SetShowAccelChar(true);
  // Taken after the accelerator change has already altered the width, so only the next caption is
  // under test. With right at 50 and a new text 110 wide, Left has to become -60.
  const int right = label->Left() + label->Width();
  label->SetCaption("A much longer caption");
  EXPECT_EQ(label->Left() + label->Width(), right);

  // Word wrap keeps the width and grows downwards.
  label->SetAlignment(taLeftJustify);
  label->SetWordWrap(true);
  // Too narrow for the seven words on one line; the check below asks for at least three lines'
  // height.
  label->SetWidth(60);
  label->SetCaption("one two three four five six seven");
  EXPECT_EQ(label->Width(), 60);
  EXPECT_GE(label->Height(), 3 * text.cy);

  // Without AutoSize nothing moves.
  label->SetAutoSize(false);
  label->SetBounds(20, 20, 33, 44);
  label->SetCaption("x");
  EXPECT_EQ(label->Width(), 33);
  EXPECT_EQ(label->Height(), 44);
}

TEST_F(StdCtrls, LabelPaintsItsBackgroundUnlessTransparent) {
  // Form and label get different colours, so one pixel tells which of them painted there.
  form->SetColor(clBlue);
  TLabel* label = Make<TLabel>(10, 10);
  label->SetAutoSize(false);
  label->SetBounds(10, 10, 80, 30);
  label->SetParentColor(false);
  label->SetColor(clRed);
  // A blank caption keeps glyph pixels away from the sampled point.
  label->SetCaption(" ");
  // The label is a graphic control without a window, so the pixel is read through the form. The
  // point (50, 25) lies inside the label's area, 10 to 90 across and 10 to 40 down.
  EXPECT_EQ(ScreenPixel(form->Handle(), 50, 25), RGB(255, 0, 0));
  label->SetTransparent(true);
  EXPECT_EQ(ScreenPixel(form->Handle(), 50, 25), RGB(0, 0, 255));
}

TEST_F(StdCtrls, LabelLayoutPlacesTheTextVertically) {
  form->SetColor(clWhite);
  TLabel* label = Make<TLabel>(10, 10);
  label->SetAutoSize(false);
  // A height of 90 gives three bands of 30 rows, one for each layout; the limits 30 and 60 below
  // are their borders.
  label->SetBounds(10, 10, 100, 90);
  label->SetTransparent(true);
  label->Font()->SetColor(clBlack);
  label->SetCaption("WWWW");
  // The rows with dark text pixels.
  auto rows = [&] {
    // First and last dark row, counted from the label's top; -1 means that no dark pixel was
    // found.
    std::pair<int, int> found{-1, -1};
    HWND wnd = form->Handle();
    ScreenPixel(wnd, 0, 0);
    HDC dc = GetDC(wnd);
    for (int y = 10; y < 100; ++y)
      for (int x = 10; x < 110; ++x)
        if (GetRValue(GetPixel(dc, x, y)) < 128) {
          // Rows are scanned downwards, so the first hit stays and the last is overwritten until
          // the end. Dark pixels from y = 13 to y = 22 give {3, 12}.
          if (found.first < 0) found.first = y - 10;
          found.second = y - 10;
        }
    ReleaseDC(wnd, dc);
    return found;
  };
  auto top = rows();
  label->SetLayout(tlCenter);
  auto centre = rows();
  label->SetLayout(tlBottom);
  auto bottom = rows();
  // Needed before the next check: with no text drawn, top.second would be -1 and pass as less than
  // 30.
  ASSERT_GE(top.first, 0);
  EXPECT_LT(top.second, 30);
  EXPECT_GT(centre.first, 30);
  EXPECT_LT(centre.second, 60);
  EXPECT_GT(bottom.first, 60);
}

TEST_F(StdCtrls, LabelAcceleratorFocusesItsFocusControl) {
  TLabel* label = Make<TLabel>(8, 8);
  TEdit* edit = Make<TEdit>(8, 40);
  TEdit* other = Make<TEdit>(8, 80);
  label->SetCaption("&Name:");
  label->SetFocusControl(edit);
  // The focus starts elsewhere, so that its move to edit can be seen.
  other->SetFocus();
  // Perform gives 1 when the label took the character and 0 when it left it. A small 'n' answers
  // the capital in "&Name:", so case doesn't matter.
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n', 0), 1);
  EXPECT_EQ(GetFocus(), edit->Handle());
  other->SetFocus();
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'x', 0), 0);
  // With the mark switched off, "&" is plain text and the label has no accelerator to answer to.
  label->SetShowAccelChar(false);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n', 0), 0);
  label->SetShowAccelChar(true);
  label->SetEnabled(false);
  EXPECT_EQ(label->Perform(CM_DIALOGCHAR, 'n', 0), 0);
  // One check covers the three refused characters above, since other has had the focus from before
  // the first of them.
  EXPECT_EQ(GetFocus(), other->Handle());
  // A freed focus control is forgotten.
  delete edit;
  // A label that kept the pointer would send the focus to a destroyed object at its next
  // accelerator.
  EXPECT_EQ(label->FocusControl(), nullptr);
}

// ---------------------------------------------------------------------------
// TEdit

namespace {
// An edit of several lines, made so through its creation parameters.
class TMemoEdit : public TCustomEdit {
 public:
  explicit TMemoEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}
 protected:
  void CreateParams(TCreateParams& Params) override {
    // The base class goes first because it fills in the style that the next line adds to.
    TCustomEdit::CreateParams(Params);
    Params.Style |= ES_MULTILINE | ES_WANTRETURN;
  }
};
}  // namespace

TEST_F(StdCtrls, EditTextPropertiesAndSelectionThroughTheWindow) {
  TEdit* edit = new TEdit(form);
  // Set before the window exists.
  edit->SetText("before");
  edit->SetMaxLength(12);
  edit->SetReadOnly(true);
  edit->SetParent(form);
  // Asking for Handle creates the window, which needs the parent set just before. The text, limit
  // and read-only state stored so far must be applied at this point.
  HWND wnd = edit->Handle();
  EXPECT_EQ(WindowText(wnd), "before");
  EXPECT_EQ(SendMessageA(wnd, EM_GETLIMITTEXT, 0, 0), 12);
  EXPECT_TRUE(Style(wnd) & ES_READONLY);
  edit->SetReadOnly(false);
  // Read from the same wnd, so the change has to reach the existing window and not wait for a new
  // one.
  EXPECT_FALSE(Style(wnd) & ES_READONLY);

  int changes = 0;
  edit->OnChange = [&](TObject* s) {
    EXPECT_EQ(s, edit);
    ++changes;
  };
  edit->SetText("Hello world");
  // Exactly one: the setter and the window's own change notification must not both be counted.
  EXPECT_EQ(changes, 1);
  // This goes round the control's setter, so the control learns of the new text only from the
  // window's notification.
  SetWindowTextA(wnd, "typed");  // as if typed: the window tells
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(edit->Text(), "typed");

  edit->SetSelStart(1);
  // Start 1 and length 3 pick "ype" out of "typed". EM_GETSEL reports the end as the position
  // after the last character, 1 + 3 = 4.
  edit->SetSelLength(3);
  DWORD start = 0, end = 0;
  SendMessageA(wnd, EM_GETSEL, WPARAM(&start), LPARAM(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 4u);
  EXPECT_EQ(edit->SelText(), "ype");
  // Replaces just the selection: "t" + "ES" + "d".
  edit->SetSelText("ES");
  EXPECT_EQ(edit->Text(), "tESd");
  edit->SetModified(true);
  EXPECT_EQ(SendMessageA(wnd, EM_GETMODIFY, 0, 0), TRUE);
  edit->SetModified(false);
  EXPECT_FALSE(edit->Modified());

  // Everything survives a new window.
  edit->SetBorderStyle(bsNone);
  EXPECT_NE(edit->Handle(), wnd);
  EXPECT_EQ(WindowText(edit->Handle()), "tESd");
  EXPECT_EQ(SendMessageA(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 12);
  EXPECT_FALSE(GetWindowLongA(edit->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
}

TEST_F(StdCtrls, EditHeightFollowsTheFontAndAutoSelectSelectsOnEntry) {
  TEdit* edit = Make<TEdit>(8, 8);
  TEdit* other = Make<TEdit>(8, 60);
  TEXTMETRICA tm = {};
  {
    // Measures the font independently of the control, to have a lower bound for the edit's height.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, edit->Font()->Handle());
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
  }
  edit->HandleNeeded();
  EXPECT_GE(edit->Height(), tm.tmHeight + 2);
  edit->Font()->SetSize(20);
  // A font height may be negative, which by the Windows convention means character height without
  // internal leading, so its absolute value is compared.
  EXPECT_GE(edit->Height(), edit->Font()->Height() < 0 ? -edit->Font()->Height() : edit->Font()->Height());

  edit->SetText("select me");
  // AutoSelect acts when the focus arrives, so the focus has to be on another control first.
  other->SetFocus();
  edit->SetFocus();
  Pump();
  EXPECT_EQ(edit->SelLength(), 9);
  edit->SetAutoSelect(false);
  // Drops the 9 characters selected by the first entry; otherwise they could be taken for a
  // selection made by the second.
  edit->SetSelStart(0);
  other->SetFocus();
  edit->SetFocus();
  Pump();
  EXPECT_EQ(edit->SelLength(), 0);
}

TEST_F(StdCtrls, EditOfSeveralLinesThroughCreateParams) {
  auto* memo = new TMemoEdit(form);
  memo->SetParent(form);
  memo->SetBounds(8, 8, 200, 100);
  EXPECT_TRUE(Style(memo->Handle()) & ES_MULTILINE);
  EXPECT_EQ(memo->Height(), 100);  // no height from the font
  // The line break counts only if ES_MULTILINE reached the window, so the line count of 2 confirms
  // the style in use.
  memo->SetText("line 1\r\nline 2");
  EXPECT_EQ(SendMessageA(memo->Handle(), EM_GETLINECOUNT, 0, 0), 2);
}

TEST_F(StdCtrls, EditKeyEventsSeeTheKeys) {
  TEdit* edit = Make<TEdit>(8, 8);
  std::vector<WORD> downs;
  std::string pressed;
  // The key comes by reference; a handler that sets it to 0 keeps it from the control.
  edit->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    downs.push_back(key);
    if (key == VK_F2) key = 0;
  };
  edit->OnKeyPress = [&](TObject*, char& key) {
    pressed += key;
    if (key == 'x') key = 0;  // swallowed
  };
  // Sent straight to the window, the messages skip key translation: WM_KEYDOWN yields no character
  // and WM_CHAR no key-down. That is why downs holds F2 alone.
  SendMessageA(edit->Handle(), WM_KEYDOWN, VK_F2, 0);
  SendMessageA(edit->Handle(), WM_CHAR, 'a', 0);
  SendMessageA(edit->Handle(), WM_CHAR, 'x', 0);
  SendMessageA(edit->Handle(), WM_CHAR, 'b', 0);
  EXPECT_EQ(downs, std::vector<WORD>{VK_F2});
  // The handler sees 'x' before it is swallowed, so it is in pressed but missing from the text.
  EXPECT_EQ(pressed, "axb");
  EXPECT_EQ(edit->Text(), "ab");
}

// ---------------------------------------------------------------------------
// TComboBox

TEST_F(StdCtrls, ComboBoxItemsIndexAndTextThroughTheWindow) {
  // Items and index are set while no window exists, so the control must hold them itself and load
  // them into the window later.
  TComboBox* combo = new TComboBox(form);
  combo->Items()->Add("*.bmp");
  combo->Items()->Add("*.gif");
  combo->Items()->Add("*.jpg");
  combo->SetItemIndex(1);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 200, 25);
  HWND wnd = combo->Handle();
  EXPECT_EQ(ListTexts(wnd, CB_GETCOUNT, CB_GETLBTEXT), (Strings{"*.bmp", "*.gif", "*.jpg"}));
  EXPECT_EQ(SendMessageA(wnd, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(combo->Text(), "*.gif");

  combo->SetItemIndex(2);
  EXPECT_EQ(SendMessageA(wnd, CB_GETCURSEL, 0, 0), 2);
  // "*.jpg" was selected at 2; an item inserted before it pushes it to 3.
  combo->Items()->Insert(0, "*.png");
  EXPECT_EQ(combo->ItemIndex(), 3);  // the selection moved with its item
  // Removes the selected item itself, and no neighbour takes over its selection.
  combo->Items()->Delete(3);
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->SetText("*.tga");
  EXPECT_EQ(WindowText(wnd), "*.tga");
  // The list is now "*.png", "*.bmp", "*.gif"; the search ignores case and finds the last one at
  // 2.
  EXPECT_EQ(combo->Items()->IndexOf("*.GIF"), 2);

  // Sorted: new items go to their place.
  combo->SetSorted(true);
  EXPECT_EQ(ListTexts(wnd, CB_GETCOUNT, CB_GETLBTEXT), (Strings{"*.bmp", "*.gif", "*.png"}));
  combo->Items()->Add("*.dcx");
  EXPECT_EQ(ListTexts(wnd, CB_GETCOUNT, CB_GETLBTEXT), (Strings{"*.bmp", "*.dcx", "*.gif", "*.png"}));

  // A new window keeps items, selection and text.
  combo->SetItemIndex(2);
  combo->SetStyle(csDropDownList);
  EXPECT_NE(combo->Handle(), wnd);
  EXPECT_EQ(ListTexts(combo->Handle(), CB_GETCOUNT, CB_GETLBTEXT).size(), 4u);
  EXPECT_EQ(combo->ItemIndex(), 2);
  // A list without an edit shows a text by selecting its item.
  combo->SetText("*.png");
  EXPECT_EQ(combo->ItemIndex(), 3);
  EXPECT_EQ(combo->Text(), "*.png");
}

TEST_F(StdCtrls, ComboBoxEventsForTypingPickingAndKeysInItsEdit) {
  TComboBox* combo = Make<TComboBox>(8, 8, 200, 25);
  combo->Items()->Add("*.bmp");
  combo->Items()->Add("*.gif");
  std::vector<std::string> events;
  combo->OnChange = [&](TObject*) { events.push_back("change:" + combo->Text()); };
  combo->OnClick = [&](TObject*) { events.push_back("click:" + combo->Text()); };
  std::vector<WORD> keys;
  combo->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };

  // The edit part is a child window of its own and receives the typing, so its handle is needed.
  // GetComboBoxInfo fails unless cbSize is set first.
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  HWND edit = info.hwndItem;
  ASSERT_TRUE(edit);
  // Typing into the edit part.
  SendMessageA(edit, WM_CHAR, 'x', 0);
  EXPECT_EQ(events, (Strings{"change:x"}));
  // Enter in the edit part reaches the combo box's key event.
  SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(keys, std::vector<WORD>{VK_RETURN});
  // Picking an item by keyboard: the text is the item's when the handlers run.
  events.clear();
  // Gives the Down key a known start: it moves from item 0 to item 1.
  combo->SetItemIndex(0);
  SendMessageA(edit, WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing fired.
  ASSERT_FALSE(events.empty());
  // Windows announces a new selection before it updates the edit part, so a handler reading the
  // window's text at that moment would still see "*.bmp". Only the last event is checked, and it
  // must be the click.
  EXPECT_EQ(events.back(), "click:*.gif");
  EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(StdCtrls, ComboBoxListDropsWithItsItemsOrStandsOpenWhenSimple) {
  TComboBox* combo = Make<TComboBox>(8, 8, 200, 25);
  for (int i = 0; i < 12; ++i) combo->Items()->Add("item " + std::to_string(i));
  combo->SetDropDownCount(5);
  std::vector<std::string> events;
  combo->OnDropDown = [&](TObject*) { events.push_back("drop"); };
  combo->SetDroppedDown(true);
  Pump();
  EXPECT_TRUE(combo->DroppedDown());
  EXPECT_EQ(events, (Strings{"drop"}));
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  RECT list;
  GetWindowRect(info.hwndList, &list);
  const int itemHeight = int(SendMessageA(combo->Handle(), CB_GETITEMHEIGHT, 0, 0));
  // Room for five items, not for all twelve.
  EXPECT_GE(list.bottom - list.top, 5 * itemHeight);
  // The slack up to eight leaves room for borders. With items 16 high the list must be at least 80
  // and under 128, where all twelve would need 192.
  EXPECT_LT(list.bottom - list.top, 8 * itemHeight);
  combo->SetDroppedDown(false);
  Pump();
  EXPECT_FALSE(combo->DroppedDown());

  combo->SetStyle(csSimple);
  combo->SetBounds(8, 8, 200, 150);
  // Fetched again because the style change may have replaced the window and its list, leaving the
  // earlier handles stale.
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  EXPECT_TRUE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(SendMessageA(info.hwndList, LB_GETCOUNT, 0, 0), 12);
}

TEST_F(StdCtrls, OwnerDrawnComboBoxItemsAreDrawnByTheHandlerOrAsText) {
  TComboBox* combo = new TComboBox(form);
  // Style and item height are set before the parent, so the window is created with them.
  combo->SetStyle(csOwnerDrawFixed);
  combo->SetItemHeight(20);
  for (const char* s : {"*.bmp", "*.gif"}) combo->Items()->Add(s);
  combo->SetItemIndex(1);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 200, 30);
  combo->SetColor(clWhite);
  combo->Font()->SetColor(clBlack);
  HWND wnd = combo->Handle();
  EXPECT_EQ(SendMessageA(wnd, CB_GETITEMHEIGHT, 0, 0), 20);
  // Without a handler the selected item's text shows in the closed box.
  COMBOBOXINFO info = {};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(wnd, &info));
  ScreenPixel(wnd, 0, 0);
  int dark = 0;
  {
    // Counts dark pixels inside rcItem, the box's item area in client coordinates. Black text on
    // white makes them countable without knowing the glyphs.
    HDC dc = GetDC(wnd);
    for (int x = info.rcItem.left; x < info.rcItem.right; ++x)
      for (int y = info.rcItem.top; y < info.rcItem.bottom; ++y)
        if (GetRValue(GetPixel(dc, x, y)) < 100) ++dark;
    ReleaseDC(wnd, dc);
  }
  EXPECT_GT(dark, 5);
  // A handler draws them itself.
  std::vector<std::pair<int, bool>> drawn;
  // odComboBoxEdit in the state tells drawing the closed box apart from drawing a row of the open
  // list.
  combo->OnDrawItem = [&](TWinControl*, int index, const TRect& rect, TOwnerDrawState state) {
    drawn.emplace_back(index, state.Contains(odComboBoxEdit));
    combo->Canvas()->FillRect(rect);
  };
  ScreenPixel(wnd, 0, 0);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), std::make_pair(1, true));
}

TEST_F(StdCtrls, ComboBoxTextIsAPublishedProperty) {
  TComboBox* combo = Make<TComboBox>(8, 8, 200, 25);
  // Sets the property by name through the type information, which works only while Text is
  // published.
  SetStrProp(combo, "Text", "*.bmp;*.gif");
  EXPECT_EQ(WindowText(combo->Handle()), "*.bmp;*.gif");
  EXPECT_EQ(GetStrProp(combo, "Text"), "*.bmp;*.gif");
}

// ---------------------------------------------------------------------------
// TListBox

TEST_F(StdCtrls, ListBoxItemsAndSelectionsThroughTheWindow) {
  TListBox* list = new TListBox(form);
  for (const char* s : {"one", "two", "three", "four"}) list->Items()->Add(s);
  list->SetItemIndex(2);
  list->SetParent(form);
  list->SetBounds(8, 8, 150, 120);
  HWND wnd = list->Handle();
  EXPECT_EQ(ListTexts(wnd, LB_GETCOUNT, LB_GETTEXT), (Strings{"one", "two", "three", "four"}));
  EXPECT_EQ(SendMessageA(wnd, LB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(list->Selected(2));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_EQ(list->SelCount(), 1);
  // List boxes have no message for changing an item's text, so the item has to be removed and
  // inserted again. That loses its selection, which must be put back.
  list->Items()->SetStrings(2, "THREE");
  EXPECT_EQ(ListTexts(wnd, LB_GETCOUNT, LB_GETTEXT)[2], "THREE");
  EXPECT_EQ(list->ItemIndex(), 2);  // a renamed item stays selected
  // An index past the four items raises an error instead of answering false.
  EXPECT_THROW(list->Selected(9), EListError);

  // Several at once.
  list->SetMultiSelect(true);
  list->SetSelected(0, true);
  list->SetSelected(3, true);
  // Whether item 2 stays selected on the switch to several selections is left open: the expected
  // count is 3 if it does, otherwise 2.
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETSELCOUNT, 0, 0), 2 + (list->Selected(2) ? 1 : 0));
  list->SetSelected(2, false);
  EXPECT_EQ(list->SelCount(), 2);
  // LB_GETSEL gives -1 on error, which would count as true, hence the comparison with 0.
  EXPECT_TRUE(SendMessageA(list->Handle(), LB_GETSEL, 3, 0) > 0);
  // They survive a new window.
  list->SetExtendedSelect(false);
  EXPECT_TRUE(list->Selected(0));
  EXPECT_FALSE(list->Selected(1));
  EXPECT_TRUE(list->Selected(3));

  list->Clear();
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(list->ItemIndex(), -1);
}

TEST_F(StdCtrls, ListBoxClicksOnSelectionByTheUser) {
  TListBox* list = Make<TListBox>(8, 8, 150, 120);
  for (const char* s : {"a", "b", "c"}) list->Items()->Add(s);
  int clicks = 0;
  list->OnClick = [&](TObject*) { ++clicks; };
  list->SetItemIndex(0);  // the program: no click
  EXPECT_EQ(clicks, 0);
  list->SetFocus();
  // The window notifies its parent of a selection made by key but not of one set by message, and
  // OnClick follows that difference.
  SendMessageA(list->Handle(), WM_KEYDOWN, VK_DOWN, 0);
  Pump();
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(clicks, 1);
  // An item at a point.
  TRect r = list->ItemRect(2);
  EXPECT_EQ(list->ItemAtPos(TPoint{r.left + 2, r.top + 1}, true), 2);
  // Height 110 lies below the three rows. With true as second argument only real items count,
  // giving -1; with false the answer is 3, the position after the last item.
  EXPECT_EQ(list->ItemAtPos(TPoint{2, 110}, true), -1);
  EXPECT_EQ(list->ItemAtPos(TPoint{2, 110}, false), 3);
}

// A program's form: its handlers use its own fields, which are gone by the
// time the class library takes its windows down.
TEST_F(StdCtrls, AFormBeingFreedFiresNoHandlersOfItsControls) {
  // Stands for a form whose fields die before the base destructor runs. alive refers to a variable
  // of the test, so handlers can still read it once the form's own part is gone.
  struct ProgramForm : TForm {
    explicit ProgramForm(bool& Alive) : TForm(nullptr), alive(Alive) {}
    ~ProgramForm() override {
      DoDestroy();
      // From here on the base destructor takes the controls and windows down, and any handler that
      // still fires is recorded in late.
      alive = false;
    }
    bool& alive;
  };
  bool alive = true;
  std::vector<std::string> late;
  auto* own = new ProgramForm(alive);
  own->SetBounds(40, 40, 300, 200);
  own->Show();
  auto* list = new TListBox(own);
  list->SetParent(own);
  list->SetBounds(8, 8, 150, 120);
  for (const char* s : {"a", "b", "c"}) list->Items()->Add(s);
  // Calls made while the form is alive are ignored, so the focus changes of the setup leave no
  // entries.
  list->OnClick = [&](TObject*) { if (!alive) late.push_back("click"); };
  list->OnExit = [&](TObject*) { if (!alive) late.push_back("exit"); };
  SetForegroundWindow(own->Handle());
  list->SetFocus();
  Pump();
  // Without the focus on the list its teardown would cause no loss of focus, and the test would
  // pass without trying the case.
  ASSERT_EQ(GetFocus(), list->Handle());
  // A press whose release the list never sees, as when a drag takes the
  // pointer over: the list lets its capture go, with a selection change,
  // when it loses the focus.
  SendMessageA(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  delete own;
  // late.front() is evaluated only when the check fails, and then late has an entry.
  EXPECT_TRUE(late.empty()) << late.front();
}

TEST_F(StdCtrls, ADoubleClickFiresOnDblClickOnce) {
  TListBox* list = Make<TListBox>(8, 8, 150, 120);
  list->Items()->Add("a");
  TRadioButton* radio = Make<TRadioButton>(200, 8, 100, 20);
  int listClicks = 0, radioClicks = 0;
  list->OnDblClick = [&](TObject*) { ++listClicks; };
  radio->OnDblClick = [&](TObject*) { ++radioClicks; };
  // The four messages Windows sends for a double click: the second press arrives as
  // WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN. Neither the first press nor the last release may
  // count as another double click.
  for (TWinControl* c : {static_cast<TWinControl*>(list), static_cast<TWinControl*>(radio)}) {
    SendMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    SendMessageA(c->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(c->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
  Pump();
  EXPECT_EQ(listClicks, 1);
  EXPECT_EQ(radioClicks, 1);
}

TEST_F(StdCtrls, OwnerDrawnFixedItemsHaveTheirHeightAndAreDrawn) {
  TListBox* list = new TListBox(form);
  list->SetStyle(lbOwnerDrawFixed);
  list->SetItemHeight(22);
  for (const char* s : {"red", "green", "blue"}) list->Items()->Add(s);
  list->SetParent(form);
  list->SetBounds(8, 8, 150, 120);
  std::vector<std::pair<int, TRect>> drawn;
  TOwnerDrawState selectedState;
  list->OnDrawItem = [&](TWinControl* control, int index, const TRect& rect, TOwnerDrawState state) {
    EXPECT_EQ(control, list);
    drawn.emplace_back(index, rect);
    if (index == 1) selectedState = state;
    TCanvas* canvas = list->Canvas();
    // One colour for each row, so that a pixel shows which item was drawn there.
    canvas->Brush()->SetColor(index == 0 ? clRed : index == 1 ? clLime : clBlue);
    canvas->FillRect(rect);
  };
  list->SetItemIndex(1);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0), 22);
  EXPECT_EQ(list->ItemHeight(), 22);
  // Rows are 22 high, so 22 + 11 = 33 is the middle of the second one; 11 and 44 + 11 = 55 are the
  // middles of its neighbours.
  const COLORREF middle = ScreenPixel(list->Handle(), 60, 22 + 11);
  // At least three, as repainting may draw an item more than once.
  ASSERT_GE(drawn.size(), 3u);
  for (const auto& [index, rect] : drawn) EXPECT_EQ(rect.bottom - rect.top, 22) << index;
  EXPECT_EQ(ScreenPixel(list->Handle(), 60, 11), RGB(255, 0, 0));
  EXPECT_EQ(middle, RGB(0, 255, 0));
  EXPECT_EQ(ScreenPixel(list->Handle(), 60, 44 + 11), RGB(0, 0, 255));
  EXPECT_TRUE(selectedState.Contains(odSelected));

  // A new height applies at once.
  list->SetItemHeight(30);
  EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0), 30);
  // Item 1 starts one row down, so its top equals the new height if the layout has followed.
  EXPECT_EQ(list->ItemRect(1).top, 30);
}

TEST_F(StdCtrls, OwnerDrawnItemsWithoutAHandlerShowTheirText) {
  TListBox* list = Make<TListBox>(8, 8, 150, 120);
  list->SetStyle(lbOwnerDrawFixed);
  list->Items()->Add("Some text");
  list->SetParent(form);
  list->Font()->SetColor(clBlack);
  list->SetColor(clWhite);
  HWND wnd = list->Handle();
  // Paints at once, so the pixels read below are current.
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  // Some dark pixel of the text in the first item's row.
  HDC dc = GetDC(wnd);
  int dark = 0;
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < list->ItemHeight(); ++y)
      if (GetRValue(GetPixel(dc, x, y)) < 100) ++dark;
  ReleaseDC(wnd, dc);
  EXPECT_GT(dark, 5);
}

// ---------------------------------------------------------------------------
// Buttons

TEST_F(StdCtrls, ButtonClickSetsTheFormsModalResultAndDefaultAndCancelAnswerKeys) {
  TButton* ok = Make<TButton>(8, 8);
  TButton* cancel = Make<TButton>(100, 8);
  ok->SetCaption("OK");
  ok->SetModalResult(mrOk);
  ok->SetDefault(true);
  cancel->SetCaption("Cancel");
  cancel->SetModalResult(mrCancel);
  cancel->SetCancel(true);
  EXPECT_EQ(WindowText(ok->Handle()), "OK");
  // The low four bits hold the button's kind as a number, not as separate flags, so they are
  // compared whole; BS_PUSHBUTTON is 0 and could not be tested as a bit.
  EXPECT_TRUE((Style(ok->Handle()) & 0x0F) == BS_DEFPUSHBUTTON);
  EXPECT_TRUE((Style(cancel->Handle()) & 0x0F) == BS_PUSHBUTTON);

  std::vector<std::string> clicks;
  ok->OnClick = [&](TObject*) { clicks.push_back("ok"); };
  cancel->OnClick = [&](TObject*) { clicks.push_back("cancel"); };
  SendMessageA(ok->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(form->ModalResult(), mrOk);
  form->SetModalResult(mrNone);
  // 1 means the button took the key, 0 that it left it. Escape belongs to the Cancel button and
  // Enter to the default one; each refuses the other's key, which therefore adds nothing to
  // clicks.
  EXPECT_EQ(cancel->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(form->ModalResult(), mrCancel);
  EXPECT_EQ(ok->Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(cancel->Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(ok->Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 0);
  EXPECT_EQ(clicks, (Strings{"ok", "cancel", "ok"}));
  form->SetModalResult(mrNone);
}

namespace {
// Timer callbacks get no argument of the caller's, so the test hands its objects over in these
// two. They must be set before the timers start and are stale once the dialog is deleted.
TButton* buttonToClick = nullptr;
TForm* dialogToEnd = nullptr;
void CALLBACK ClickLater(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer repeats until it is killed, so it goes first, before the click can set off more
  // message handling.
  KillTimer(nullptr, id);
  SendMessageA(buttonToClick->Handle(), BM_CLICK, 0, 0);
}
// Should the click not arrive, the test fails instead of hanging.
void CALLBACK EndAnyway(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  // mrAbort ends the modal loop with a result other than the expected mrYes.
  dialogToEnd->SetModalResult(mrAbort);
}
}  // namespace

TEST_F(StdCtrls, AModalFormEndsWithItsButtonsResult) {
  auto* dialog = new TForm(nullptr);
  dialog->SetBounds(200, 200, 200, 120);
  auto* yes = new TButton(dialog);
  yes->SetParent(dialog);
  yes->SetModalResult(mrYes);
  buttonToClick = yes;
  dialogToEnd = dialog;
  // Both timers start before ShowModal, which returns only when the dialog ends; its message loop
  // runs the callbacks. Without a window the id passed is ignored and a new one returned, kept
  // only for the second timer because ClickLater kills its own.
  SetTimer(nullptr, 0, 50, ClickLater);
  UINT_PTR safety = SetTimer(nullptr, 0, 5000, EndAnyway);
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  // Has to come before the delete: left running, the timer could fire in a later message loop and
  // use the deleted dialog.
  KillTimer(nullptr, safety);
  delete dialog;
}

TEST_F(StdCtrls, CheckBoxStatesThroughTheWindowAndClicks) {
  TCheckBox* check = new TCheckBox(form);
  check->SetChecked(true);  // before the window: no OnClick handler yet
  check->SetParent(form);
  check->SetCaption("Auto Fit To Window large images.");
  HWND wnd = check->Handle();
  EXPECT_EQ(SendMessageA(wnd, BM_GETCHECK, 0, 0), BST_CHECKED);
  int clicks = 0;
  check->OnClick = [&](TObject*) { ++clicks; };
  SendMessageA(wnd, BM_CLICK, 0, 0);  // the user
  EXPECT_FALSE(check->Checked());
  EXPECT_EQ(SendMessageA(wnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(clicks, 1);
  check->SetChecked(true);  // the program clicks too
  EXPECT_EQ(clicks, 2);
  check->SetChecked(true);  // no change, no click
  EXPECT_EQ(clicks, 2);

  check->SetAllowGrayed(true);
  check->SetState(cbUnchecked);
  SendMessageA(wnd, BM_CLICK, 0, 0);
  // With AllowGrayed the clicks go from unchecked to grayed to checked. The automatic three-state
  // button of Windows goes to checked first, so this order has to come from the class.
  EXPECT_EQ(check->State(), cbGrayed);
  EXPECT_EQ(SendMessageA(wnd, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  SendMessageA(wnd, BM_CLICK, 0, 0);
  EXPECT_EQ(check->State(), cbChecked);

  // As a published property (the registry persistence reads it so).
  SetOrdProp(check, "Checked", 0);
  EXPECT_EQ(SendMessageA(wnd, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(GetOrdProp(check, "Checked"), 0);
}

TEST_F(StdCtrls, RadioButtonsOfOneParentCheckOneAtATime) {
  TGroupBox* box = Make<TGroupBox>(8, 8, 200, 150);
  box->SetCaption("Degrees:");
  // The form owns every button, while the parent varies: it is the parent that makes a group.
  auto radio = [&](TWinControl* parent, const char* caption, int y) {
    auto* r = new TRadioButton(form);
    r->SetParent(parent);
    r->SetCaption(caption);
    r->SetBounds(10, y, 100, 20);
    return r;
  };
  TRadioButton* r90 = radio(box, "&90", 20);
  TRadioButton* r180 = radio(box, "&180", 45);
  TRadioButton* r270 = radio(box, "&270", 70);
  TRadioButton* outside = radio(form, "Other", 170);
  outside->SetChecked(true);
  r90->SetChecked(true);
  std::vector<std::string> clicks;
  // Attached only after r90 was checked, so that click isn't recorded. Each handler copies r,
  // because the loop variable is gone by the time it runs.
  for (TRadioButton* r : {r90, r180, r270})
    r->OnClick = [&clicks, r](TObject*) { clicks.push_back(r->Caption()); };
  SendMessageA(r180->Handle(), BM_CLICK, 0, 0);
  EXPECT_FALSE(r90->Checked());
  EXPECT_TRUE(r180->Checked());
  EXPECT_EQ(SendMessageA(r90->Handle(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessageA(r180->Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(outside->Checked());  // another parent
  r270->SetChecked(true);
  EXPECT_FALSE(r180->Checked());
  // A click by the user and a check by the program each fire once; the button that loses its mark
  // fires nothing, or "&90" would be listed.
  EXPECT_EQ(clicks, (Strings{"&180", "&270"}));
  // The accelerator checks it.
  EXPECT_EQ(r90->Perform(CM_DIALOGCHAR, '9', 0), 1);
  EXPECT_TRUE(r90->Checked());
}

TEST_F(StdCtrls, GroupBoxHoldsItsChildrenBelowTheCaption) {
  TGroupBox* box = Make<TGroupBox>(8, 8, 200, 150);
  box->SetCaption("Direction:");
  auto* inner = new TButton(form);
  inner->SetParent(box);
  // alClient fills the box's client area, so the button's edges show where that area lies: inside
  // the frame on all sides and below the caption.
  inner->SetAlign(alClient);
  EXPECT_GT(inner->Top(), 4);
  EXPECT_GT(inner->Left(), 0);
  EXPECT_LT(inner->Left() + inner->Width(), 200);
  EXPECT_LT(inner->Top() + inner->Height(), 150);
  EXPECT_EQ(GetParent(inner->Handle()), box->Handle());
}

TEST_F(StdCtrls, NegativeSizesAreTakenAsNone) {
  // Layouts that run out of room ask for negative sizes: a control (a
  // windowed one and its window, a graphic one) gets none.
  TEdit* edit = Make<TEdit>(20, 20);
  TLabel* label = Make<TLabel>(20, 60);
  label->SetAutoSize(false);
  // TControl is the common base of the windowed edit and the graphic label, so both go through the
  // same checks.
  for (TControl* c : {static_cast<TControl*>(edit), static_cast<TControl*>(label)}) {
    SCOPED_TRACE(c->ClassName());
    c->SetBounds(30, 40, -5, -7);
    EXPECT_EQ(c->Width(), 0);
    EXPECT_EQ(c->Height(), 0);
    c->SetWidth(-1);
    EXPECT_EQ(c->Width(), 0);
  }
  // The window is measured as well, since the control could report 0 while its window kept another
  // size.
  RECT r{};
  GetWindowRect(edit->Handle(), &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);
}
