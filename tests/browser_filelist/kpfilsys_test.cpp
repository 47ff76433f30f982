// The browser's file list: names by mask, the shell's icons drawn for each
// state, the item height that follows the font, and its glyph resources.
#include <gtest/gtest.h>

#include <fstream>

#include "forms.h"
#include "kpfilsys.h"
#include "pixels.h"
#include "scratch.h"

using orvo::test::Image;
using orvo::test::ImageFromBitmap;
using orvo::test::SamePixels;
using orvo::test::ScratchDir;

namespace {

using Strings = std::vector<std::string>;

// Empties the thread's queue three times over without waiting, so messages that arrive while the
// earlier ones are handled still get their turn. Anything that arrives after the third round stays
// queued.
void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round)
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
}

// The stream is a temporary, so the file is written and closed when the statement ends and is on
// disk before the list reads the folder. A file that cannot be created raises no error here; it
// shows up as a name missing from the list.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// The texts keep the order of the list, so comparing them checks the sorting as well as the names.
Strings ItemTexts(TCustomListBox* list) {
  Strings texts;
  for (int i = 0; i < list->Items()->Count(); ++i) texts.push_back(list->Items()->Strings(i));
  return texts;
}

int TextHeightOf(HFONT font, const char* text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text, int(strlen(text)), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cy;
}

// A null font leaves the DC with the font it starts with, the system font. MetricsHeight(nullptr)
// is thus the system height that the item height rule needs.
int MetricsHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA tm = {};
  GetTextMetricsA(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight;
}

// What the window shows in a client rectangle, read back from the screen.
Image WindowPixels(HWND wnd, const RECT& r) {
  HDC dc = GetDC(wnd);
  HDC mem = CreateCompatibleDC(dc);
  // Made compatible with the window's DC, not with mem: a new memory DC holds a monochrome bitmap,
  // and a bitmap made to match that would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right - r.left, r.bottom - r.top);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, r.right - r.left, r.bottom - r.top, dc, r.left, r.top, SRCCOPY);
  // The bitmap leaves the DC before its pixels are read, since GDI does not read out a bitmap
  // reliably while it is selected, nor delete it.
  SelectObject(mem, old);
  Image image = ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(wnd, dc);
  return image;
}

// The shell's small icon of a file drawn on a background, as the list
// should draw it.
Image ShellIcon(const std::string& path, bool selected, COLORREF background) {
  SHFILEINFOA info = {};
  UINT flags = SHGFI_SYSICONINDEX | SHGFI_ICON | SHGFI_SHELLICONSIZE | SHGFI_SMALLICON;
  if (selected) flags |= SHGFI_SELECTED;
  // SHGFI_ICON hands over an icon that the caller owns, hence the DestroyIcon after drawing. The
  // selected look comes from the shell through SHGFI_SELECTED, not from any blending here.
  SHGetFileInfoA(path.c_str(), 0, &info, sizeof info, flags);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  HGDIOBJ old = SelectObject(mem, bitmap);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all = {0, 0, 16, 16};
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  // Width and height 0 without DI_DEFAULTSIZE draw the icon in its own size, unscaled; whatever
  // exceeds 16 by 16 is cut off by the bitmap.
  DrawIconEx(mem, 0, 0, info.hIcon, 0, 0, 0, nullptr, DI_NORMAL);
  DestroyIcon(info.hIcon);
  SelectObject(mem, old);
  Image image = ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return image;
}

// Nothing is clipped: the caller must keep x + w and y + h inside the source image.
Image Crop(const Image& image, int x, int y, int w, int h) {
  Image part(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) part.at(i, j) = image.at(x + i, y + j);
  return part;
}

::testing::AssertionResult AllOf(const Image& image, COLORREF colour) {
  // Alpha is left out of the comparison below, and the first pixel that differs is reported with
  // its place. An image without pixels passes, so a crop must not be empty if the check is to mean
  // something.
  const orvo::test::Rgba want{GetRValue(colour), GetGValue(colour), GetBValue(colour), 255};
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto& p = image.at(x, y);
      if (p.r != want.r || p.g != want.g || p.b != want.b)
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << int(p.r) << " " << int(p.g)
                                             << " " << int(p.b);
    }
  return ::testing::AssertionSuccess();
}

// The first column from From on that holds anything but the background.
int FirstInk(const Image& image, int From, COLORREF background) {
  const orvo::test::Rgba bg{GetRValue(background), GetGValue(background), GetBValue(background), 255};
  // Goes column by column from the left and skips the top and bottom rows, where a focus rectangle
  // may run. The result counts from the image's left edge, not from From; -1 means nothing was
  // found.
  for (int x = From; x < image.width; ++x)
    for (int y = 1; y + 1 < image.height; ++y) {
      const auto& p = image.at(x, y);
      if (p.r != bg.r || p.g != bg.g || p.b != bg.b) return x;
    }
  return -1;
}

// Where the ink of a text starts relative to the point it is drawn at (a
// letter may reach a pixel to the left of it).
int InkOffset(HFONT font, const char* text) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  RECT all = {0, 0, 200, 40};
  FillRect(mem, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldFont = SelectObject(mem, font);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, RGB(0, 0, 0));
  TextOutA(mem, 20, 5, text, int(strlen(text)));
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBitmap);
  const Image image = ImageFromBitmap(bitmap);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  // Drawing at x 20 leaves room for ink to the left of the starting point. Ink first found in
  // column 19 gives -1, in column 21 it gives 1.
  return FirstInk(image, 0, RGB(255, 255, 255)) - 20;
}

// Gives a test the glyphs the base class keeps.
class GlyphList : public TKpFileListBox {
 public:
  using TKpFileListBox::TKpFileListBox;
  TBitmap* Exe() const { return ExeBMP; }
  TBitmap* Dir() const { return DirBMP; }
  TBitmap* Unknown() const { return UnknownBMP; }
};

// One form serves the whole suite, while each test gets its own list and scratch folder. The
// current directory is noted when the fixture is built, because the tests move it, and TearDown
// goes back to it.
struct FileListTest : ::testing::Test {
  static inline TForm* form = nullptr;
  std::string saved = GetCurrentDir();
  ScratchDir dir;
  GlyphList* list = nullptr;

  static void SetUpTestSuite() {
    form = new TForm(nullptr);
    form->SetBounds(80, 80, 320, 320);
    form->Show();
    // Pixels are read back from the display, so another window lying over the form would spoil the
    // comparisons. The two flags keep the bounds set above.
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
  }
  static void TearDownTestSuite() {
    delete form;
    form = nullptr;
  }
  void SetUp() override {
    // Created out of alphabetical order and with mixed case in the extensions, so a test can see
    // both the sorting and a mask that ignores case.
    for (const char* name : {"b.GIF", "a.bmp", "notes.txt", "tool.exe", "c.BMP"}) Touch(dir.File(name));
    list = new GlyphList(form);
    list->SetParent(form);
    list->SetBounds(4, 4, 300, 280);
  }
  void TearDown() override {
    // The form outlives the test, so the list has to go here; otherwise the next test's list would
    // share the form with this one.
    delete list;
    SetCurrentDirectoryA(saved.c_str());
    Pump();
  }
};

TEST_F(FileListTest, ListsTheFilesOfTheFolderThatMatchTheMask) {
  EXPECT_TRUE(list->ShowGlyphs());
  EXPECT_TRUE(list->ShowLongNames());
  EXPECT_EQ(list->Columns(), 0);
  list->SetDirectory(dir.Path());
  list->SetMask("*.bmp;*.gif");
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "b.GIF", "c.BMP"}));
  list->SetItemIndex(1);
  EXPECT_EQ(list->FileName(), dir.File("b.GIF"));

  // ShowLongNames reads the names again when it changes.
  Touch(dir.File("d.bmp"));
  // The value is already true, so nothing is read again and the new d.bmp stays out: still 3
  // names. The change to false below reads the folder and brings the fourth.
  list->SetShowLongNames(true);
  EXPECT_EQ(ItemTexts(list).size(), 3u);
  list->SetShowLongNames(false);
  EXPECT_EQ(ItemTexts(list), (Strings{"a.bmp", "b.GIF", "c.BMP", "d.bmp"}));
  EXPECT_FALSE(GetOrdProp(list, "ShowLongNames"));
  SetOrdProp(list, "Columns", 2);
  EXPECT_EQ(list->Columns(), 2);
}

TEST_F(FileListTest, TheItemHeightFollowsTheFontWithAMinimumOf18) {
  const int system = MetricsHeight(nullptr);
  for (int pixels : {8, 11, 13, 16, 24, 30}) {
    // A negative height asks for the size of the characters without internal leading. The measured
    // h includes that leading and can exceed the number given, so the expected value starts from
    // h.
    list->Font()->SetHeight(-pixels);
    const int h = MetricsHeight(list->Font()->Handle());
    // With a system height of 16, an h of 13 gives 13 + 3 = 16, raised to 18; an h of 16 gives 16
    // + 4 = 20; an h of 37 gives 37 + 4 = 41, as the added quarter stops growing at the system
    // height.
    const int expected = std::max(18, h + std::min(system, h) / 4);
    EXPECT_EQ(ListItemHeight(list->Font()), h + std::min(system, h) / 4) << pixels;
    EXPECT_EQ(list->ItemHeight(), expected) << pixels;
    // The list box window keeps an item height of its own, which must follow the property;
    // otherwise the rows would be laid out at the old height.
    EXPECT_EQ(SendMessageA(list->Handle(), LB_GETITEMHEIGHT, 0, 0), expected) << pixels;
  }
  // Without glyphs the same rule holds.
  list->SetShowGlyphs(false);
  // Small enough for the minimum to decide: any h up to 14 yields at most 14 + 3 = 17.
  list->Font()->SetHeight(-8);
  EXPECT_EQ(list->ItemHeight(), 18);
  list->Font()->SetHeight(-30);
  EXPECT_EQ(list->ItemHeight(), std::max(18, ListItemHeight(list->Font())));
}

TEST_F(FileListTest, DrawsTheShellsIconOfEachFileInTheLookOfItsState) {
  list->Font()->SetHeight(-20);
  list->SetDirectory(dir.Path());
  list->SetMask("*.exe;*.txt");
  ASSERT_EQ(ItemTexts(list), (Strings{"notes.txt", "tool.exe"}));
  // Selecting the second item puts both looks into one painting: item 0 on the window colour, item
  // 1 on the highlight.
  list->SetItemIndex(1);
  // The current directory moves on: the icons are still the files' own.
  SetCurrentDirectoryA(saved.c_str());
  RedrawWindow(list->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Pump();

  // A text 24 high in a row of 28 gives an offset of 2, and the icon, one pixel higher than the
  // text, then covers rows 1 to 16.
  const int offset = (list->ItemHeight() - TextHeightOf(list->Font()->Handle(), "Pp")) / 2;
  for (int index : {0, 1}) {
    const bool selected = index == 1;
    RECT r = {};
    SendMessageA(list->Handle(), LB_GETITEMRECT, index, LPARAM(&r));
    const Image row = WindowPixels(list->Handle(), r);
    const COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const Image expected = ShellIcon(dir.File(list->Items()->Strings(index)), selected, background);
    EXPECT_TRUE(SamePixels(expected, Crop(row, 2, offset - 1, 16, 16))) << "item " << index;
    // Between the icon and the text only the background.
    EXPECT_TRUE(AllOf(Crop(row, 18, 1, 3, row.height - 2), background)) << "item " << index;
  }
}

TEST_F(FileListTest, WithoutGlyphsTheTextStartsAtTheEdge) {
  list->SetDirectory(dir.Path());
  // A mask without wildcards leaves a single file, so item 0 is known to be tool.exe.
  list->SetMask("tool.exe");
  list->SetShowGlyphs(false);
  RedrawWindow(list->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Pump();
  RECT r = {};
  SendMessageA(list->Handle(), LB_GETITEMRECT, 0, LPARAM(&r));
  const Image row = WindowPixels(list->Handle(), r);
  const COLORREF background = GetSysColor(COLOR_WINDOW);
  // The text is drawn from x 2 (the outermost rows and columns may hold
  // the focus rectangle).
  const int ink = InkOffset(list->Font()->Handle(), "tool.exe");
  // The scan starts at column 1 to pass over the focus rectangle. With an ink offset of -1 the
  // text would begin right there, at 2 - 1 = 1.
  EXPECT_EQ(FirstInk(row, 1, background), 2 + ink);

  list->SetShowGlyphs(true);
  RedrawWindow(list->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  Pump();
  // The item is taller with glyphs; the icon stands at 2, the text at 22.
  SendMessageA(list->Handle(), LB_GETITEMRECT, 0, LPARAM(&r));
  const Image glyphRow = WindowPixels(list->Handle(), r);
  EXPECT_EQ(FirstInk(glyphRow, 1, background), 2);
  EXPECT_FALSE(AllOf(Crop(glyphRow, 2, 1, 16, glyphRow.height - 2), background));
  // Starting at 18 skips the icon's columns, so what is found next is the text.
  EXPECT_EQ(FirstInk(glyphRow, 18, background), 22 + ink);
}

TEST_F(FileListTest, TheBaseGlyphsComeFromTheProgramsBitmaps) {
  list->SetDirectory(dir.Path());
  HINSTANCE instance = GetModuleHandleA(nullptr);
  struct Case {
    TBitmap* glyph;
    const char* resource;
  };
  for (const Case& c : {Case{list->Exe(), "KP_EXECUTABLE"}, Case{list->Dir(), "KP_CLOSEDFOLDER"},
                        Case{list->Unknown(), "KP_UNKNOWNFILE"}}) {
    ASSERT_NE(c.glyph, nullptr) << c.resource;
    // Loads a second copy of the resource, with a handle of its own that is deleted below. The
    // pixels are therefore compared, not the handles.
    HBITMAP resource = LoadBitmapA(instance, c.resource);
    ASSERT_NE(resource, nullptr) << c.resource;
    EXPECT_TRUE(SamePixels(ImageFromBitmap(resource), ImageFromBitmap(c.glyph->Handle()))) << c.resource;
    DeleteObject(resource);
  }
  // Each item keeps the glyph of its kind.
  const int tool = list->Items()->IndexOf("tool.exe");
  const int notes = list->Items()->IndexOf("notes.txt");
  // The glyph is attached to the item as its object, and these checks compare pointers: the items
  // share the list's bitmaps instead of holding copies.
  EXPECT_EQ(list->Items()->Objects(tool), list->Exe());
  EXPECT_EQ(list->Items()->Objects(notes), list->Unknown());
}

}  // namespace
