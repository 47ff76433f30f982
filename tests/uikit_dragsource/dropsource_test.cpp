// The drag source and data object: rendering of every slot (DROPFILES read
// back by the shell's own DragQueryFile), the results of every method, the
// format enumerator, a real drag onto a window registered with
// RegisterDragDrop, the OLE clipboard, and the class factory.
#include "dropsource.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "input.h"
#include "pixels.h"
#include "scratch.h"

using namespace orvo::test;

namespace {

// The drag-and-drop component's side, as the source sees it.
struct Owner : TDropSourceOwner {
  // The answer a test wants DropAccepted to give; it decides whether the source calls
  // DragBeforeDrop.
  bool accepted = false;
  int beforeDrop = 0;
  bool DropAccepted() const override { return accepted; }
  void DragBeforeDrop() override { ++beforeDrop; }
};

// Holds one reference of a COM object.
template <class T>
struct Ref {
  T* p;
  // New objects here start with a count of zero, so this first reference makes it 1 and the
  // release in the destructor frees them.
  explicit Ref(T* P) : p(P) { p->AddRef(); }
  ~Ref() { p->Release(); }
  T* operator->() const { return p; }
  // A copy would release the same reference twice.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};

// The defaults describe the usual request: global memory, content aspect, and -1 for the whole of
// the data. A test names just the field it wants to vary.
FORMATETC Fmt(UINT Format, DWORD Tymed = TYMED_HGLOBAL, DWORD Aspect = DVASPECT_CONTENT, LONG Index = -1) {
  return FORMATETC{CLIPFORMAT(Format), nullptr, Aspect, Index, Tymed};
}

std::vector<unsigned char> Bytes(HGLOBAL Block) {
  const auto* p = static_cast<const unsigned char*>(GlobalLock(Block));
  // Copies the whole block, so the checks can go on after it is unlocked or freed.
  std::vector<unsigned char> bytes(p, p + GlobalSize(Block));
  GlobalUnlock(Block);
  return bytes;
}

uint32_t Dword(const std::vector<unsigned char>& B, size_t At) {
  uint32_t v;
  // Copied rather than cast, since the offset need not be aligned for a 32-bit read. The caller
  // makes sure that four bytes exist at At.
  std::memcpy(&v, B.data() + At, 4);
  return v;
}

std::vector<std::string> QueryFiles(HDROP Drop) {
  std::vector<std::string> names;
  // The index 0xFFFFFFFF asks the shell for the number of files instead of a name.
  const UINT count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    char name[MAX_PATH] = {};
    DragQueryFileA(Drop, i, name, MAX_PATH);
    names.push_back(name);
  }
  return names;
}

class DropSourceTest : public ::testing::Test {
 protected:
  Owner owner;
  TStringList files;
  TStringList text;
  // Keeps pointers to the lists above, not copies. They are members of the fixture, so they
  // outlive the source, which TearDown releases before the members are destroyed.
  TDropObj container;
  TDropSource* source = nullptr;

  void SetUp() override {
    // Each name has 8 characters and gets a line break in the text, which gives the 30 bytes the
    // size checks count with.
    files.Add("C:\\a.bmp");
    files.Add("C:\\b.bmp");
    files.Add("C:\\c.bmp");
    // The byte E9 lies outside ASCII, so the Unicode text shows whether a conversion took place.
    text.Add("h\xe9llo");
    text.Add("x");
    // Filling the container offers nothing yet; each test picks the slots with AssignPayload.
    container.SetPayload(dsFileList, &files);
    container.SetPayload(dsUnicodeText, &text);
    container.SetPayload(dsText, &text);
    container.SetPayload(dsRichText, &text);
    source = new TDropSource(&owner);
    // The source starts with a count of zero. This reference belongs to the fixture and keeps the
    // source alive through the temporary ones that tests take and give back.
    source->ObjAddRef();
  }
  void TearDown() override {
    // Withdraws the platform a test may have forced, so that the next test sees the real one
    // again.
    DragDrop::SetWindowsNTForTesting(-1);
    source->ObjRelease();
  }

  IDataObject* data() { return static_cast<IDataObject*>(source); }

  // GetData's result, and the block when it gave one.
  HRESULT Get(FORMATETC F, STGMEDIUM& M) {
    // Cleared first, so a refused request leaves an empty medium and not the one from an earlier
    // call.
    M = STGMEDIUM{};
    return data()->GetData(&F, &M);
  }
};

}  // namespace

TEST_F(DropSourceTest, CreatingOneWithoutOwnerIsRefused) {
  try {
    // The constructor throws, so the memory is given back by the language and there is nothing to
    // release.
    new TDropSource(static_cast<TDropSourceOwner*>(nullptr));
    FAIL() << "no exception";
  } catch (const EDragDropOleError& e) {
    EXPECT_EQ(e.Message(), "Create, owner MUST be specified.");
  }
}

TEST_F(DropSourceTest, AFileListIsAWideDropFilesBlockOnNT) {
  ASSERT_TRUE(DragDrop::IsWindowsNT());
  source->AssignPayload({dsFileList}, &container);
  STGMEDIUM m;
  ASSERT_EQ(Get(Fmt(CF_HDROP), m), S_OK);
  EXPECT_EQ(m.tymed, DWORD(TYMED_HGLOBAL));
  // With no releasing object named, the receiver owns the block, and ReleaseStgMedium frees it.
  EXPECT_EQ(m.pUnkForRelease, nullptr);
  const std::vector<unsigned char> b = Bytes(m.hGlobal);
  // 2 x 30 + 35 bytes.
  ASSERT_GE(b.size(), 95u);
  EXPECT_EQ(GlobalSize(m.hGlobal), 95u);
  // The header in order: the offset of the names, the drop point in two numbers, the non-client
  // flag and the wide flag.
  EXPECT_EQ(Dword(b, 0), 20u);
  EXPECT_EQ(Dword(b, 4), 0u);
  EXPECT_EQ(Dword(b, 8), 0u);
  EXPECT_EQ(Dword(b, 12), 0u);
  EXPECT_EQ(Dword(b, 16), 0xFFFFFFFFu);
  std::u16string names;
  // The 75 bytes after the header make 37 units; the odd last byte is left out.
  for (size_t i = 20; i + 1 < 95; i += 2) names += char16_t(b[i] | (b[i + 1] << 8));
  // Three names with their zeros are 27 units and the closing zero makes 28. The length is given
  // explicitly because the literal contains zeros, and two more units check the unused tail.
  EXPECT_EQ(names.substr(0, 30), std::u16string(u"C:\\a.bmp\0C:\\b.bmp\0C:\\c.bmp\0\0", 28) + std::u16string(2, 0));
  // The shell reads it back.
  EXPECT_EQ(QueryFiles(static_cast<HDROP>(m.hGlobal)), (std::vector<std::string>{"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"}));
  ReleaseStgMedium(&m);
}

TEST_F(DropSourceTest, AFileListIsAnAnsiDropFilesBlockBeforeNT) {
  // Makes the source take the branch for systems before NT, where the names stay single bytes.
  DragDrop::SetWindowsNTForTesting(0);
  source->AssignPayload({dsFileList}, &container);
  STGMEDIUM m;
  ASSERT_EQ(Get(Fmt(CF_HDROP), m), S_OK);
  const std::vector<unsigned char> b = Bytes(m.hGlobal);
  // The size is the same as for the wide block although the names take half the room; the rest has
  // to be zero.
  EXPECT_EQ(GlobalSize(m.hGlobal), 95u);
  EXPECT_EQ(Dword(b, 0), 20u);
  EXPECT_EQ(Dword(b, 16), 0u);
  const std::string expected("C:\\a.bmp\0C:\\b.bmp\0C:\\c.bmp\0\0", 28);
  // The 28 characters run from byte 20 up to byte 48.
  EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 48), expected);
  for (size_t i = 48; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(QueryFiles(static_cast<HDROP>(m.hGlobal)), (std::vector<std::string>{"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"}));
  ReleaseStgMedium(&m);
}

TEST_F(DropSourceTest, AnEmptyFileListIsAHeaderAndZeros) {
  TStringList none;
  TDropObj empty;
  empty.SetPayload(dsFileList, &none);
  source->AssignPayload({dsFileList}, &empty);
  STGMEDIUM m;
  ASSERT_EQ(Get(Fmt(CF_HDROP), m), S_OK);
  const std::vector<unsigned char> b = Bytes(m.hGlobal);
  // An empty text still gets the fixed part: 2 x 0 + 35.
  EXPECT_EQ(GlobalSize(m.hGlobal), 35u);
  EXPECT_EQ(Dword(b, 0), 20u);
  // The name list starts with a zero, which readers take as its end.
  for (size_t i = 20; i < b.size(); ++i) EXPECT_EQ(b[i], 0);
  ReleaseStgMedium(&m);
}

TEST_F(DropSourceTest, TextsAreTheLinesWithLineBreaks) {
  source->AssignPayload({dsUnicodeText, dsText, dsRichText}, &container);
  // Every line gets a break, the last one included: 5 + 2 + 1 + 2 = 10 characters.
  const std::string joined = "h\xe9llo\r\nx\r\n";
  STGMEDIUM m;
  ASSERT_EQ(Get(Fmt(CF_UNICODETEXT), m), S_OK);
  // Ten units of two bytes and 4 bytes more, 24 in all.
  EXPECT_EQ(GlobalSize(m.hGlobal), joined.size() * 2 + 4);
  // Built from the bare pointer, so it also shows that the text is closed by a zero.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(m.hGlobal))), L"h\u00e9llo\r\nx\r\n");
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);

  // Rich text is passed on byte for byte like plain text. Its format number is registered at run
  // time, so it comes from a function and not a constant.
  for (UINT format : {UINT(CF_TEXT), DragDrop::RichTextFormat()}) {
    ASSERT_EQ(Get(Fmt(format), m), S_OK) << format;
    EXPECT_EQ(GlobalSize(m.hGlobal), joined.size() + 4);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(m.hGlobal))), joined);
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
  }
  EXPECT_EQ(DragDrop::RichTextFormat(), RegisterClipboardFormatA("Rich Text Format"));
}

TEST_F(DropSourceTest, ABitmapIsACopy) {
  TBitmap bitmap;
  bitmap.SetSize(10, 8);
  bitmap.Canvas()->Brush()->SetColor(clRed);
  bitmap.Canvas()->FillRect(TRect{0, 0, 10, 8});
  // One blue pixel away from the centre, so a blank, shifted or mirrored copy would differ.
  bitmap.Canvas()->SetPixels(3, 2, clBlue);
  container.SetPayload(dsBitmap, &bitmap);
  source->AssignPayload({dsBitmap}, &container);
  STGMEDIUM m;
  ASSERT_EQ(Get(Fmt(CF_BITMAP, TYMED_GDI), m), S_OK);
  EXPECT_EQ(m.tymed, DWORD(TYMED_GDI));
  ASSERT_NE(m.hBitmap, nullptr);
  // The receiver deletes the handle it gets, so handing out the payload's own would destroy the
  // caller's bitmap.
  EXPECT_NE(m.hBitmap, bitmap.Handle());
  EXPECT_TRUE(SamePixels(ImageFromBitmap(bitmap.Handle()), ImageFromBitmap(m.hBitmap)));
  ReleaseStgMedium(&m);
  // The payload stays the caller's, untouched.
  EXPECT_EQ(bitmap.Canvas()->Pixels(3, 2), clBlue);
}

TEST_F(DropSourceTest, AMetafileIsACopyOfItsRecords) {
  RECT frame{0, 0, 2000, 1000};
  // Without a file name the metafile is kept in memory. The frame counts in hundredths of a
  // millimetre, so it is 20 by 10 mm.
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  Rectangle(dc, 5, 5, 40, 30);
  TMetafile metafile;
  metafile.SetHandle(CloseEnhMetaFile(dc));
  container.SetPayload(dsEnhMetafile, &metafile);
  source->AssignPayload({dsEnhMetafile}, &container);
  STGMEDIUM m;
  ASSERT_EQ(Get(Fmt(CF_ENHMETAFILE, TYMED_ENHMF), m), S_OK);
  EXPECT_EQ(m.tymed, DWORD(TYMED_ENHMF));
  ASSERT_NE(m.hEnhMetaFile, nullptr);
  EXPECT_NE(m.hEnhMetaFile, metafile.Handle());
  auto bits = [](HENHMETAFILE H) {
    // The first call, without a buffer, returns the size; the second fills the bytes.
    std::vector<BYTE> b(GetEnhMetaFileBits(H, 0, nullptr));
    GetEnhMetaFileBits(H, UINT(b.size()), b.data());
    return b;
  };
  // The handles differ but the records must match byte for byte.
  EXPECT_EQ(bits(m.hEnhMetaFile), bits(metafile.Handle()));
  ReleaseStgMedium(&m);
}

TEST_F(DropSourceTest, GetDataChecksFormatAspectIndexAndMediumInThatOrder) {
  // The bitmap slot is not among the offered ones, yet asking for it through global memory gives
  // DV_E_TYMED: the request is matched against the format table before the payload is looked up.
  source->AssignPayload({dsFileList, dsText, dsDIB}, &container);
  struct Case {
    const char* name;
    FORMATETC format;
    HRESULT result;
  };
  const std::vector<Case> cases = {
      {"file list", Fmt(CF_HDROP), S_OK},
      {"file list as an icon: no icon is drawn", Fmt(CF_HDROP, TYMED_HGLOBAL, DVASPECT_ICON), DV_E_DVASPECT},
      {"one of several media", Fmt(CF_HDROP, TYMED_HGLOBAL | TYMED_ISTREAM), S_OK},
      {"thumbnail before the index", Fmt(CF_HDROP, TYMED_HGLOBAL, DVASPECT_THUMBNAIL, 5), DV_E_DVASPECT},
      {"index before the medium", Fmt(CF_HDROP, TYMED_ISTREAM, DVASPECT_CONTENT, 0), DV_E_LINDEX},
      {"medium", Fmt(CF_HDROP, TYMED_ISTREAM), DV_E_TYMED},
      {"bitmap through global memory", Fmt(CF_BITMAP, TYMED_HGLOBAL), DV_E_TYMED},
      {"a DIB is never rendered", Fmt(CF_DIB), DV_E_FORMATETC},
      {"an unknown format", Fmt(RegisterClipboardFormatA("Orvo test format")), DV_E_FORMATETC},
      // Asked for anyway, a slot without payload gives no data.
      {"slot not offered", Fmt(CF_UNICODETEXT), DV_E_FORMATETC},
      {"slot offered but empty", Fmt(CF_BITMAP, TYMED_GDI), DV_E_FORMATETC},
  };
  for (const Case& c : cases) {
    STGMEDIUM m;
    EXPECT_EQ(Get(c.format, m), c.result) << c.name;
    // A refused request hands over nothing, so there is nothing to release.
    if (c.result == S_OK) ReleaseStgMedium(&m);
  }
  STGMEDIUM m{};
  EXPECT_EQ(data()->GetData(nullptr, &m), E_INVALIDARG);
}

TEST_F(DropSourceTest, TheOtherDataObjectMethodsRefuse) {
  FORMATETC f = Fmt(CF_HDROP);
  STGMEDIUM m{};
  EXPECT_EQ(data()->GetDataHere(&f, &m), DV_E_FORMATETC);
  FORMATETC out = f;
  // A non-null value that is never followed; it shows that the method clears the field even though
  // it fails.
  out.ptd = reinterpret_cast<DVTARGETDEVICE*>(1);
  EXPECT_EQ(data()->GetCanonicalFormatEtc(&f, &out), E_FAIL);
  EXPECT_EQ(out.ptd, nullptr);
  EXPECT_EQ(data()->SetData(&f, &m, FALSE), E_NOTIMPL);
  DWORD connection = 0;
  EXPECT_EQ(data()->DAdvise(&f, 0, nullptr, &connection), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(data()->DUnadvise(1), OLE_E_ADVISENOTSUPPORTED);
  // The same trick for an output pointer, which must come back null on refusal so that callers do
  // not release garbage.
  IEnumSTATDATA* e = reinterpret_cast<IEnumSTATDATA*>(1);
  EXPECT_EQ(data()->EnumDAdvise(&e), OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(e, nullptr);
  // Leaves the cursor to OLE instead of drawing one.
  EXPECT_EQ(static_cast<IDropSource*>(source)->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST_F(DropSourceTest, QueryGetDataMatchesTheTableEntries) {
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  container.SetPayload(dsBitmap, &bitmap);
  // The metafile slot is offered but has no payload behind it, which the last case below relies
  // on.
  source->AssignPayload({dsFileList, dsText, dsBitmap, dsRichText, dsEnhMetafile}, &container);
  struct Case {
    const char* name;
    FORMATETC format;
    HRESULT result;
  };
  const std::vector<Case> cases = {
      {"file list", Fmt(CF_HDROP), S_OK},
      {"file list icon", Fmt(CF_HDROP, TYMED_HGLOBAL, DVASPECT_ICON), S_FALSE},
      {"text", Fmt(CF_TEXT), S_OK},
      {"rich text", Fmt(DragDrop::RichTextFormat()), S_OK},
      {"bitmap", Fmt(CF_BITMAP, TYMED_GDI), S_OK},
      {"one of several media", Fmt(CF_TEXT, TYMED_HGLOBAL | TYMED_ISTREAM), S_OK},
      {"an index", Fmt(CF_TEXT, TYMED_HGLOBAL, DVASPECT_CONTENT, 3), S_FALSE},
      {"another medium", Fmt(CF_TEXT, TYMED_ISTREAM), S_FALSE},
      {"thumbnail", Fmt(CF_TEXT, TYMED_HGLOBAL, DVASPECT_THUMBNAIL), S_FALSE},
      {"slot absent", Fmt(CF_UNICODETEXT), S_FALSE},
      {"a metafile slot without a metafile", Fmt(CF_ENHMETAFILE, TYMED_ENHMF), S_FALSE},
  };
  // Each case is copied because QueryGetData takes a pointer to a format that is not const.
  for (Case c : cases) EXPECT_EQ(data()->QueryGetData(&c.format), c.result) << c.name;
}

TEST_F(DropSourceTest, EnumeratesTheOfferedFormatsInOrder) {
  // Starts non-null to show that a failing call sets it to null.
  IEnumFORMATETC* e = reinterpret_cast<IEnumFORMATETC*>(1);
  EXPECT_EQ(data()->EnumFormatEtc(DATADIR_GET, &e), E_NOTIMPL);  // nothing offered yet
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(data()->EnumFormatEtc(DATADIR_SET, &e), E_NOTIMPL);
  // 3 is neither of the two directions, which is a wrong argument and not a missing feature.
  EXPECT_EQ(data()->EnumFormatEtc(3, &e), E_INVALIDARG);

  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  container.SetPayload(dsBitmap, &bitmap);
  TMetafile metafile;
  RECT frame{0, 0, 100, 100};
  HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
  Rectangle(dc, 1, 1, 5, 5);
  metafile.SetHandle(CloseEnhMetaFile(dc));
  container.SetPayload(dsEnhMetafile, &metafile);
  // Assigned in a different order from the one expected below: the enumeration follows the format
  // table, not the assignment.
  source->AssignPayload({dsEnhMetafile, dsBitmap, dsText, dsFileList, dsUnicodeText, dsRichText}, &container);
  ASSERT_EQ(data()->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC got[8] = {};
  ULONG fetched = 0;
  // Eight are asked for and six exist, so the result is S_FALSE while the count still tells how
  // many entries are valid.
  EXPECT_EQ(e->Next(8, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 6u);  // no file list icon
  const UINT order[] = {CF_HDROP, CF_UNICODETEXT, CF_TEXT, DragDrop::RichTextFormat(), CF_ENHMETAFILE, CF_BITMAP};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(got[i].cfFormat, order[i]) << i;
    EXPECT_EQ(got[i].dwAspect, DWORD(DVASPECT_CONTENT));
    EXPECT_EQ(got[i].lindex, -1);
  }
  // The metafile travels as its own handle type, not as global memory.
  EXPECT_EQ(got[4].tymed, DWORD(TYMED_ENHMF));

  // Skip, Reset, Clone.
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(2), S_OK);
  IEnumFORMATETC* copy = nullptr;
  // The copy takes over the position, here after two entries, and then moves by itself: both give
  // the third format, CF_TEXT, next.
  ASSERT_EQ(e->Clone(&copy), S_OK);
  // The count pointer may be null when a single entry is asked for.
  EXPECT_EQ(e->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  EXPECT_EQ(copy->Next(1, got, &fetched), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  // Three entries are left, so skipping five runs off the end and the following Next has nothing
  // to give.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  copy->Release();
  e->Release();
}

// Covers payload objects that exist but hold no picture. They must vanish from the query, the data
// and the enumeration alike, leaving text as the one format.
TEST_F(DropSourceTest, AnEmptyBitmapOrAMetafileWithoutHandleIsNotOffered) {
  TBitmap empty;
  TMetafile none;
  container.SetPayload(dsBitmap, &empty);
  container.SetPayload(dsEnhMetafile, &none);
  source->AssignPayload({dsText, dsBitmap, dsEnhMetafile}, &container);
  for (FORMATETC format : {Fmt(CF_BITMAP, TYMED_GDI), Fmt(CF_ENHMETAFILE, TYMED_ENHMF)}) {
    // Adds the format number to a failure message from inside the loop.
    SCOPED_TRACE(format.cfFormat);
    EXPECT_EQ(data()->QueryGetData(&format), S_FALSE);
    STGMEDIUM m;
    EXPECT_EQ(Get(format, m), DV_E_FORMATETC) << "no data, not a lack of memory";
  }
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(data()->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC got[4] = {};
  ULONG fetched = 0;
  // Room for four but one entry expected, so the count is what matters and not the result.
  e->Next(4, got, &fetched);
  e->Release();
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
}

// Asks the three ways a target can learn about a format and requires one answer from all of them.
// A change to one path that leaves out the others shows up here.
TEST_F(DropSourceTest, WhatIsListedIsWhatIsGivenForEveryFormat) {
  // Some slots with data, one offered without, one with data not offered.
  TBitmap bitmap;
  bitmap.SetSize(3, 2);
  container.SetPayload(dsBitmap, &bitmap);
  source->AssignPayload({dsFileList, dsText, dsRichText, dsBitmap, dsEnhMetafile}, &container);
  std::vector<std::string> listed;
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(data()->EnumFormatEtc(DATADIR_GET, &e), S_OK);
  FORMATETC f;
  // Joins the four fields that identify a request; the device pointer is left out.
  auto key = [](const FORMATETC& F) {
    return std::to_string(F.cfFormat) + "/" + std::to_string(F.dwAspect) + "/" + std::to_string(F.lindex) + "/" +
           std::to_string(F.tymed);
  };
  while (e->Next(1, &f, nullptr) == S_OK) listed.push_back(key(f));
  e->Release();
  // Eight formats, three aspects, two indexes and four media make 192 requests. Each names a
  // single medium, so it can be compared exactly with a listed entry.
  for (UINT cf : {UINT(CF_HDROP), UINT(CF_UNICODETEXT), UINT(CF_TEXT), DragDrop::RichTextFormat(), UINT(CF_ENHMETAFILE),
                  UINT(CF_BITMAP), UINT(CF_DIB), UINT(CF_METAFILEPICT)})
    for (DWORD aspect : {DWORD(DVASPECT_CONTENT), DWORD(DVASPECT_ICON), DWORD(DVASPECT_THUMBNAIL)})
      for (LONG index : {-1L, 0L})
        for (DWORD tymed : {DWORD(TYMED_HGLOBAL), DWORD(TYMED_ENHMF), DWORD(TYMED_GDI), DWORD(TYMED_ISTREAM)}) {
          FORMATETC format = Fmt(cf, tymed, aspect, index);
          STGMEDIUM m{};
          const bool given = Get(format, m) == S_OK;
          if (given) ReleaseStgMedium(&m);
          const bool answered = data()->QueryGetData(&format) == S_OK;
          const bool inList = std::find(listed.begin(), listed.end(), key(format)) != listed.end();
          // A format that is announced must be delivered, and one that is delivered must be
          // announced.
          EXPECT_EQ(given, answered) << key(format);
          EXPECT_EQ(given, inList) << key(format);
        }
}

TEST(FormatEnumerator, WalksAcrossItsSegments) {
  const FORMATETC* entries = DragDrop::FormatEntries();
  // The arguments are the table, the start position and the number of entries. The list begins
  // with entries 0 and 1.
  auto* list = new TEnumFormatEtc(entries, 0, 2);
  // Adds entries 5 and 6 as a second segment, so that the walk has to jump over 2 to 4.
  list->AddFormat(entries + 5, 2);
  list->AddFormat(entries, 0);  // an empty segment adds nothing
  // Takes the first reference; from here on the enumerator lives as long as this holder.
  Ref<IEnumFORMATETC> e(static_cast<IEnumFORMATETC*>(list));
  EXPECT_EQ(list->Count(), 4);
  FORMATETC got[4];
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(4, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 4u);
  // The table does have an icon entry for the file list, although the source leaves it out of its
  // own enumeration.
  EXPECT_EQ(got[1].dwAspect, DWORD(DVASPECT_ICON));
  // The third result is the first one from the second segment, entry 5.
  EXPECT_EQ(got[2].cfFormat, CF_BITMAP);
  EXPECT_EQ(got[3].cfFormat, DragDrop::RichTextFormat());
  // A start position.
  auto* later = new TEnumFormatEtc(entries, 2, 4);
  Ref<IEnumFORMATETC> f(static_cast<IEnumFORMATETC*>(later));
  EXPECT_EQ(f->Next(1, got, nullptr), S_OK);
  EXPECT_EQ(got[0].cfFormat, CF_UNICODETEXT);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // QueryInterface added a reference, which has to be given back apart from the one the holder
  // keeps.
  unknown->Release();
  EXPECT_EQ(f->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&unknown)), E_NOINTERFACE);
  // A refused interface must also clear the pointer, which still held the released object.
  EXPECT_EQ(unknown, nullptr);
}

TEST_F(DropSourceTest, AssigningKeepsSlotsAlreadyFilled) {
  source->AssignPayload({dsFileList}, &container);
  TStringList other;
  other.Add("D:\\z.png");
  TDropObj second;
  second.SetPayload(dsFileList, &other);
  second.SetPayload(dsText, &other);
  source->AssignPayload({dsFileList, dsText}, &second);
  EXPECT_EQ(source->Formats(), (TSourceTypes{dsFileList, dsText}));
  // The mask has one bit per slot: 1 for the file list and 4 for the text give 5.
  EXPECT_EQ(source->Formats().Mask(), 5u);
  // The first assignment wins: the file list of the second container is ignored, while its text
  // fills a slot that was still free.
  EXPECT_EQ(source->Payload()->GetDropPayload(dsFileList), &files);
  EXPECT_EQ(source->Payload()->GetDropPayload(dsText), &other);
  EXPECT_EQ(source->Payload()->GetDropPayload(dsBitmap), nullptr);
}

TEST_F(DropSourceTest, TheDragGoesOnWhileTheButtonIsHeld) {
  auto* dropSource = static_cast<IDropSource*>(source);
  // Escape comes first and cancels even while the button is down.
  EXPECT_EQ(dropSource->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
  EXPECT_EQ(dropSource->QueryContinueDrag(FALSE, MK_LBUTTON | MK_SHIFT), S_OK);
  // Only the left button keeps the drag going; with it up, holding the right one does not prevent
  // the drop.
  EXPECT_EQ(dropSource->QueryContinueDrag(FALSE, MK_RBUTTON), DRAGDROP_S_DROP);
  EXPECT_EQ(owner.beforeDrop, 0);  // its target did not accept
  owner.accepted = true;
  EXPECT_EQ(dropSource->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  EXPECT_EQ(owner.beforeDrop, 1);
  // A cancelled drag does not announce a drop, even with an accepting target and the button
  // released.
  EXPECT_EQ(dropSource->QueryContinueDrag(TRUE, 0), DRAGDROP_S_CANCEL);
  EXPECT_EQ(owner.beforeDrop, 1);
}

TEST_F(DropSourceTest, AFailingBeforeDropHandlerCancelsTheDrop) {
  struct Failing : Owner {
    // An exception must not leave a COM method, so the source has to catch this one and turn it
    // into a cancel.
    void DragBeforeDrop() override { throw EAbort("refused"); }
  } failing;
  failing.accepted = true;
  auto* other = new TDropSource(&failing);
  // Destroyed before the owner declared above it, so the source does not outlive the object it
  // calls back.
  Ref<IDropSource> s(static_cast<IDropSource*>(other));
  EXPECT_EQ(s->QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
}

TEST_F(DropSourceTest, OneCountForBothInterfacesAndThePayloadStaysTheCallers) {
  auto* other = new TDropSource(&owner);
  other->AssignPayload({dsFileList}, &container);
  IDataObject* d = nullptr;
  // The object starts at zero, so this makes the count 1, and the query for the other interface
  // makes it 2.
  ASSERT_EQ(other->ObjQueryInterface(IID_IDataObject, reinterpret_cast<void**>(&d)), S_OK);
  IDropSource* s = nullptr;
  ASSERT_EQ(d->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&s)), S_OK);
  EXPECT_EQ(other->RefCount(), 2);
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  d->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1));
  s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2));
  // COM requires the same IUnknown pointer whichever interface is asked; callers compare objects
  // by it.
  EXPECT_EQ(u1, u2);  // one identity
  u1->Release();
  u2->Release();
  // Release returns what is left: 1 here, then 0 when the object frees itself.
  EXPECT_EQ(s->Release(), 1u);
  EXPECT_EQ(d->Release(), 0u);  // freed here
  // The list it referenced lives on.
  EXPECT_EQ(files.Count(), 3);
}

TEST(DragDropRoutines, KeysToShiftStateTakesShiftCtrlAndButtons) {
  using DragDrop::KeysToShiftState;
  EXPECT_EQ(KeysToShiftState(0), TShiftState{});
  EXPECT_EQ(KeysToShiftState(MK_SHIFT), TShiftState{ssShift});
  EXPECT_EQ(KeysToShiftState(MK_CONTROL), TShiftState{ssCtrl});
  EXPECT_EQ(KeysToShiftState(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON), (TShiftState{ssLeft, ssRight, ssMiddle}));
  EXPECT_EQ(KeysToShiftState(MK_ALT), TShiftState{});
  // Alt and an unknown bit add nothing and do not disturb the Shift state.
  EXPECT_EQ(KeysToShiftState(MK_ALT | MK_SHIFT | 0x8000), TShiftState{ssShift});
}

TEST(DragDropRoutines, TheFormatNamesAreRegistered) {
  EXPECT_TRUE(DragDrop::IsWindowsNT());  // Wine reports NT
  for (int i = 0; i < DragDrop::RegisteredFormatCount; ++i) {
    const UINT format = DragDrop::RegisteredFormat(i);
    // Zero means that the registration failed, so the name lookup below would make no sense.
    ASSERT_NE(format, 0u) << DragDrop::RegisteredFormatNames[i];
    char name[128] = {};
    GetClipboardFormatNameA(format, name, sizeof name);
    // Goes from the number back to the name, which shows that number and name sit at the same
    // place in their tables.
    EXPECT_STREQ(name, DragDrop::RegisteredFormatNames[i]);
  }
  // Names registered twice have one number.
  EXPECT_EQ(DragDrop::RegisteredFormat(3), DragDrop::RegisteredFormat(5));
  EXPECT_EQ(DragDrop::RegisteredFormat(31), DragDrop::RegisteredFormat(32));
  EXPECT_EQ(DragDrop::RegisteredFormat(41), DragDrop::RichTextFormat());
  EXPECT_EQ(DragDrop::SlotFormat(dsRichText), DragDrop::RichTextFormat());
  // Entry 6 cannot hold a constant, since the number of rich text is known only after
  // registration.
  EXPECT_EQ(DragDrop::FormatEntries()[6].cfFormat, DragDrop::RichTextFormat());
  EXPECT_EQ(DragDrop::FormatEntries()[6].tymed, DWORD(TYMED_HGLOBAL));
  EXPECT_EQ(DragDrop::SlotFormat(dsMetafilePict), UINT(CF_METAFILEPICT));
}

// ---------------------------------------------------------------------------
// OLE itself.

namespace {

// A drop target that reads the files of a drop with the shell's routines.
class FileTarget : public TInterfacedObject, public IDropTarget {
 public:
  ORVO_IUNKNOWN
  std::vector<std::string> dropped;
  // Remembered from DragEnter because DragOver gets no data object to ask.
  bool offered = false;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* Data, DWORD, POINTL, DWORD* Effect) override {
    FORMATETC f = Fmt(CF_HDROP);
    offered = Data->QueryGetData(&f) == S_OK;
    *Effect = offered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* Effect) override {
    *Effect = offered ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD, POINTL, DWORD* Effect) override {
    FORMATETC f = Fmt(CF_HDROP);
    STGMEDIUM m{};
    if (Data->GetData(&f, &m) == S_OK) {
      // The names are copied out before the medium is released, which frees the block they are in.
      dropped = QueryFiles(static_cast<HDROP>(m.hGlobal));
      ReleaseStgMedium(&m);
    }
    *Effect = DROPEFFECT_COPY;
    return S_OK;
  }

 protected:
  IUnknown* GetInterface(REFIID IID) override {
    // Both identifiers lead to the same pointer, so the object keeps one identity.
    if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDropTarget)) return static_cast<IDropTarget*>(this);
    return nullptr;
  }
};

// Ties OLE to a scope. Declared at the start of a test, it is shut down last, after the holders
// declared later have released their objects.
struct OleStarted {
  OleStarted() { OleInitialize(nullptr); }
  ~OleStarted() { OleUninitialize(); }
};

}  // namespace

TEST_F(DropSourceTest, FilesDragAndDropOntoARegisteredWindow) {
  OleStarted ole;
  source->AssignPayload({dsFileList}, &container);
  auto* form = new TForm(nullptr);
  form->SetBounds(200, 200, 200, 150);
  form->Show();
  // Keeps other windows from covering the point where the mouse lets go.
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PumpFor(100);
  auto* target = new FileTarget;
  // Keeps the target alive for the checks; the registration holds a reference of its own.
  Ref<IDropTarget> held(static_cast<IDropTarget*>(target));
  ASSERT_EQ(RegisterDragDrop(form->Handle(), static_cast<IDropTarget*>(target)), S_OK);

  // The files arrive in both rounds. What differs is the owner's answer and with it the call to
  // DragBeforeDrop.
  for (bool accepted : {true, false}) {
    owner.accepted = accepted;
    owner.beforeDrop = 0;
    target->dropped.clear();
    const POINT centre = ScreenPoint(form, 100, 60);
    MoveMouse(centre.x, centre.y);
    // The button has to be down before DoDragDrop starts, since the source answers a released
    // button with a drop at once.
    MouseButton(true, true);
    PumpFor(50);
    // The user moves a little over the window and lets go.
    std::thread user([centre] {
      // DoDragDrop blocks the main thread until the drag ends, so a second thread plays the user.
      // The pause gives the drag time to start.
      Sleep(300);
      for (int i = 1; i <= 5; ++i) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        // Five small relative steps keep the pointer well inside the 200 by 150 window.
        in.mi.dx = 2;
        in.mi.dy = 1;
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &in, sizeof in);
        Sleep(50);
      }
      Sleep(200);
      MouseButton(true, false);
    });
    DWORD effect = 0;
    const HRESULT result = DoDragDrop(static_cast<IDataObject*>(source), static_cast<IDropSource*>(source),
                                      DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
    // The thread has to be joined before it leaves scope, as destroying a running one ends the
    // program.
    user.join();
    PumpFor(50);
    EXPECT_EQ(result, DRAGDROP_S_DROP);
    // Three effects are allowed; the target's answer, copy, is what comes back.
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_TRUE(target->offered);
    EXPECT_EQ(target->dropped, (std::vector<std::string>{"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"}));
    EXPECT_EQ(owner.beforeDrop, accepted ? 1 : 0);
  }
  // Done while the window still exists; it also drops the registration's reference to the target.
  RevokeDragDrop(form->Handle());
  delete form;
}

TEST_F(DropSourceTest, TheClipboardHandsTheFilesOn) {
  ClipboardLock lock;
  OleStarted ole;
  source->AssignPayload({dsFileList, dsText}, &container);
  ASSERT_EQ(OleSetClipboard(static_cast<IDataObject*>(source)), S_OK);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Read through the plain clipboard functions, as a program without OLE would, which makes OLE
  // render the data from the source. The handle stays the clipboard's and is not freed here.
  HANDLE drop = GetClipboardData(CF_HDROP);
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(QueryFiles(static_cast<HDROP>(drop)), (std::vector<std::string>{"C:\\a.bmp", "C:\\b.bmp", "C:\\c.bmp"}));
  HANDLE textBlock = GetClipboardData(CF_TEXT);
  ASSERT_NE(textBlock, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(textBlock))), "h\xe9llo\r\nx\r\n");
  GlobalUnlock(textBlock);
  // The clipboard must be closed before OLE opens it again on the next line.
  CloseClipboard();
  // Empties the clipboard and drops its reference to the source, whose payload lives no longer
  // than this test.
  EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
}

TEST(DropSourceClass, TheFactoryIsRegisteredAtStartUp) {
  TComObjectFactory* factory = DragDrop::DropSourceFactory();
  ASSERT_NE(factory, nullptr);
  EXPECT_TRUE(IsEqualCLSID(factory->ClassID(), CLSID_DropSource));
  EXPECT_EQ(GUIDToString(CLSID_DropSource), "{A9BE1051-06B1-11D1-9900-0080C83F6A41}");
  EXPECT_EQ(factory->ClassName(), "");
  EXPECT_EQ(factory->Instancing(), ciMultiInstance);
  EXPECT_EQ(ComServer()->FindFactory(CLSID_DropSource), factory);

  // Has to come before the registry and class object checks, which rely on what it records and
  // registers.
  ComServer()->Initialize();
  // Recorded under HKEY_CLASSES_ROOT\CLSID with this program as its server.
  char value[MAX_PATH] = {};
  // Passed as the buffer size and overwritten with the length of the value.
  LONG size = sizeof value;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{A9BE1051-06B1-11D1-9900-0080C83F6A41}\\LocalServer32", value,
                           &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(value), ComServer()->ServerFileName());
  // Its class object answers: an object without owner or payload.
  IClassFactory* classObject = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_DropSource, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&classObject)),
            S_OK);
  IDataObject* made = nullptr;
  ASSERT_EQ(classObject->CreateInstance(nullptr, IID_IDataObject, reinterpret_cast<void**>(&made)), S_OK);
  IEnumFORMATETC* e = nullptr;
  // An object made by the factory has no payload, so it offers no formats and gives no data.
  EXPECT_EQ(made->EnumFormatEtc(DATADIR_GET, &e), E_NOTIMPL);
  FORMATETC f = Fmt(CF_HDROP);
  STGMEDIUM m{};
  EXPECT_EQ(made->GetData(&f, &m), DV_E_FORMATETC);
  IDropSource* dropSource = nullptr;
  ASSERT_EQ(made->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(&dropSource)), S_OK);
  // There is no owner either, so a released button must give a drop without calling one.
  EXPECT_EQ(dropSource->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
  dropSource->Release();
  made->Release();
  // All references are given back before the server is shut down.
  classObject->Release();
  ComServer()->Finalize();
}
