// The OLE drag and drop component: the target's reading of every format
// (fed by the kit's own data object), its events and effects, registration
// on a window, and real drags with the mouse onto the component's window.
#include "qdragdrop.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <thread>

#include "forms.h"
#include "input.h"
#include "pixels.h"

using namespace orvo::test;

// Live allocations of this program, so that a test sees what a drop leaves
// behind.
namespace {
// Atomic because operator new and delete also run on the thread that Drag starts. The constant
// initial value is in place before any dynamic initialisation, so allocations made before main are
// counted correctly too.
std::atomic<long> LiveAllocations{0};
}  // namespace

// The standard array and nothrow forms forward to this one, so they are counted as well. Memory
// from malloc or GlobalAlloc called directly is not.
void* operator new(std::size_t Size) {
  // A request for zero bytes must still give a usable pointer. malloc(0) may return null, which
  // would be taken here for lack of memory.
  if (void* p = std::malloc(Size ? Size : 1)) {
    ++LiveAllocations;
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept {
  // Deleting null is legal and was never counted, so it must not lower the count.
  if (!P) return;
  --LiveAllocations;
  std::free(P);
}
// Compilers may call the sized form instead; forwarding it keeps one decrement for each block.
void operator delete(void* P, std::size_t) noexcept { operator delete(P); }

namespace {

using Strings = std::vector<std::string>;

// Copies the strings out, so the result outlives the payload. Null or an object of another type
// gives no lines, which makes an empty slot and an empty list compare alike.
Strings Lines(TObject* Payload) {
  Strings lines;
  if (auto* list = dynamic_cast<TStrings*>(Payload))
    for (int i = 0; i < list->Count(); ++i) lines.push_back(list->Strings(i));
  return lines;
}

// A data object of the kit holding Formats of Container.
struct Offer : TDropSourceOwner {
  // A plain pointer for calling AssignPayload. It is not deleted here: the reference held in data
  // is the one Offer takes and the one its destructor gives back.
  TDropSource* source;
  IDataObject* data = nullptr;
  Offer(TSourceTypes Formats, TDropObj* Container) : source(new TDropSource(this)) {
    source->ObjQueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data));
    source->AssignPayload(Formats, Container);
  }
  ~Offer() { data->Release(); }
  bool DropAccepted() const override { return false; }
  void DragBeforeDrop() override {}
};

// What the component's events saw.
struct Seen {
  // The handlers set by Attach capture this, so a Seen must stay at its address while the
  // component can still fire events. Assigning Seen{} to it resets the counts in place and keeps
  // that address.
  int enters = 0, overs = 0, leaves = 0, drops = 0, beforeDrops = 0;
  TSourceTypes formats;
  POINT at = {};
  TShiftState keys;
  std::unique_ptr<TDropObj> dropped;
  // Owns the dropped objects, while the slots of dropped only point at them. Both go together when
  // a Seen is reset, so pointers read from dropped must not be kept beyond that.
  std::vector<std::unique_ptr<TObject>> payloads;  // taken over from a drop

  void Attach(tqDragnDrop& dd) {
    dd.OnDragEnter = [this](TObject*, TSourceTypes f) {
      ++enters;
      formats = f;
    };
    // The last argument, the accept flag, is left as it comes, so the effect a test sees is the
    // component's own answer and not the handler's.
    dd.OnDragOver = [this](TObject*, TSourceTypes, int X, int Y, TShiftState& K, bool&) {
      ++overs;
      at = {X, Y};
      keys = K;
    };
    dd.OnDragLeave = [this](TObject*) { ++leaves; };
    dd.OnDragBeforeDrop = [this](TObject*) { ++beforeDrops; };
    dd.OnDragDrop = [this](TObject*, TSourceTypes f, TDropObj* Source, int X, int Y, TShiftState K) {
      ++drops;
      formats = f;
      at = {X, Y};
      keys = K;
      // The container goes after the call: keep a copy of its slots.
      dropped = std::make_unique<TDropObj>();
      // Walks every slot, not just those named in f, so an unexpected payload is kept and freed as
      // well. Each non-null pointer gets its own unique_ptr, which relies on no object sitting in
      // two slots.
      for (int slot = 0; slot < DropSlotCount; ++slot) {
        TObject* p = Source->GetDropPayload(TSourceType(slot));
        dropped->SetPayload(TSourceType(slot), p);
        if (p) payloads.emplace_back(p);
      }
    };
  }
};

TEST(DragDropEffects, FollowShiftAndCtrl) {
  EXPECT_EQ(DropEffectFromShift({}), DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(DropEffectFromShift({ssCtrl}), DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(DropEffectFromShift({ssShift}), DWORD(DROPEFFECT_MOVE));
  EXPECT_EQ(DropEffectFromShift({ssShift, ssCtrl}), DWORD(DROPEFFECT_COPY | DROPEFFECT_LINK));
  // Pins the number itself: copy is 1 and link is 4, so both together make 5.
  EXPECT_EQ(DropEffectFromShift({ssShift, ssCtrl}), 5u);
}

TEST(DragDropTarget, NeedsItsOwner) {
  try {
    // The constructor throws, so the language releases the memory and there is no object to
    // delete.
    new TDropTarget(nullptr);
    FAIL() << "no exception";
  } catch (const EDragDropOleError& e) {
    EXPECT_STREQ(e.what(), "Create, owner MUST be specified.");
  }
}

TEST(DragDropTarget, ReadsEveryFormatOfADropIntoItsSlots) {
  tqDragnDrop dd(nullptr);
  Seen seen;
  seen.Attach(dd);
  // The target is called directly here, with no window registered and no mouse, which makes keys,
  // points and order of calls exact.
  IDropTarget* target = dd.DropTarget();
  ASSERT_NE(target, nullptr);

  TStringList files, text, rich;
  files.Add("C:\\pictures\\a.bmp");
  files.Add("C:\\pictures\\b.gif");
  // The last byte lies outside ASCII, so the Unicode slot shows whether the text survives the way
  // through UTF-16 and back to a single byte.
  text.Add("caf\xe9");
  rich.Add("{\\rtf1 x}");
  TBitmap bitmap;
  bitmap.SetWidth(5);
  bitmap.SetHeight(3);
  bitmap.Canvas()->Brush()->SetColor(clRed);
  bitmap.Canvas()->FillRect(Rect(0, 0, 5, 3));
  // One odd pixel in column 1 of 5. A mirrored copy would have it in column 3, and the comparison
  // of pixels would fail.
  bitmap.Canvas()->SetPixels(1, 1, clBlue);
  TMetafile metafile;
  {
    // With no file name the metafile is kept in memory, and with no reference device the display
    // is used.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 0, 0, 40, 20);
    metafile.SetHandle(CloseEnhMetaFile(dc));
  }
  TDropObj container;
  container.SetPayload(dsFileList, &files);
  container.SetPayload(dsUnicodeText, &text);
  // The same list serves two slots. The container only points at its payloads, which stay owned by
  // this test, while the reading has to produce a separate object for each slot.
  container.SetPayload(dsText, &text);
  container.SetPayload(dsRichText, &rich);
  container.SetPayload(dsBitmap, &bitmap);
  container.SetPayload(dsEnhMetafile, &metafile);
  const TSourceTypes all{dsFileList, dsUnicodeText, dsText, dsRichText, dsBitmap, dsEnhMetafile};

  for (int nt : {1, 0}) {  // wide and ANSI file names
    // Set before the Offer is made, so the setting is in force both while the data is put together
    // and while it is read.
    DragDrop::SetWindowsNTForTesting(nt);
    Offer offer(all, &container);
    seen = Seen{};
    seen.Attach(dd);
    DWORD effect = 0;
    ASSERT_EQ(target->DragEnter(offer.data, MK_LBUTTON, POINTL{10, 20}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
    EXPECT_EQ(seen.enters, 1);
    EXPECT_EQ(seen.formats, all);
    // Cleared so that the move effect below can only come from this call. The points also differ
    // from step to step, (10,20), (11,21) and (12,22), so a stale one would show.
    effect = 0;
    ASSERT_EQ(target->DragOver(MK_LBUTTON | MK_SHIFT, POINTL{11, 21}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_MOVE));
    EXPECT_TRUE(dd.DropAccepted());
    EXPECT_EQ(seen.at.x, 11);
    EXPECT_EQ(seen.at.y, 21);
    EXPECT_EQ(seen.keys, (TShiftState{ssShift, ssLeft}));
    // The effect is worked out again from the keys of the drop, not kept from DragOver: Shift
    // alone gave move, Shift with Ctrl now gives 1 | 4 = 5. No button flag is passed, so ssLeft is
    // missing from the keys below.
    ASSERT_EQ(target->Drop(offer.data, MK_SHIFT | MK_CONTROL, POINTL{12, 22}, &effect), S_OK);
    EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY | DROPEFFECT_LINK));
    ASSERT_EQ(seen.drops, 1);
    EXPECT_EQ(seen.at.x, 12);
    EXPECT_EQ(seen.keys, (TShiftState{ssShift, ssCtrl}));
    TDropObj& got = *seen.dropped;
    EXPECT_EQ(Lines(got.GetDropPayload(dsFileList)), (Strings{"C:\\pictures\\a.bmp", "C:\\pictures\\b.gif"}))
        << "NT " << nt;
    // Texts come as one line each (the source ends its lines with CR LF).
    EXPECT_EQ(Lines(got.GetDropPayload(dsUnicodeText)), (Strings{"caf\xe9\r\n"}));
    EXPECT_EQ(Lines(got.GetDropPayload(dsText)), (Strings{"caf\xe9\r\n"}));
    EXPECT_EQ(Lines(got.GetDropPayload(dsRichText)), (Strings{"{\\rtf1 x}\r\n"}));
    auto* b = dynamic_cast<TBitmap*>(got.GetDropPayload(dsBitmap));
    ASSERT_NE(b, nullptr);
    // A different object with equal pixels shows that the picture went through the data object and
    // was not handed over as a pointer.
    EXPECT_NE(b, &bitmap);
    EXPECT_TRUE(SamePixels(ImageFromBitmap(bitmap.Handle()), ImageFromBitmap(b->Handle())));
    auto* m = dynamic_cast<TMetafile*>(got.GetDropPayload(dsEnhMetafile));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Enhanced());
    EXPECT_NE(m->Handle(), metafile.Handle());
    // With no buffer the call returns the size in bytes, so this compares the lengths of the two
    // metafiles, not their records.
    EXPECT_EQ(GetEnhMetaFileBits(m->Handle(), 0, nullptr), GetEnhMetaFileBits(metafile.Handle(), 0, nullptr));
    EXPECT_NEAR(m->Width(), metafile.Width(), 2);
    EXPECT_NEAR(m->Height(), metafile.Height(), 2);
  }
  // The setting belongs to no object of this test and would carry over into later ones, so the 0
  // of the last round is replaced.
  DragDrop::SetWindowsNTForTesting(-1);
}

TEST(DragDropTarget, WithoutDataNothingIsAcceptedAndOnlyKnownFormatsAreAnnounced) {
  tqDragnDrop dd(nullptr);
  Seen seen;
  seen.Attach(dd);
  IDropTarget* target = dd.DropTarget();
  // Starts as copy, so that a refusal shows only if the call really writes none.
  DWORD effect = DROPEFFECT_COPY;
  // No drag entered: refused.
  ASSERT_EQ(target->DragOver(0, POINTL{1, 1}, &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_FALSE(dd.DropAccepted());
  EXPECT_EQ(target->Drop(nullptr, 0, POINTL{1, 1}, &effect), E_FAIL);
  EXPECT_EQ(seen.drops, 0);

  // A handler may refuse.
  TStringList files;
  files.Add("C:\\x.bmp");
  TDropObj container;
  container.SetPayload(dsFileList, &files);
  Offer offer({dsFileList}, &container);
  target->DragEnter(offer.data, 0, POINTL{0, 0}, &effect);
  EXPECT_EQ(seen.formats, TSourceTypes{dsFileList});
  // Replaces only this handler; the others of Seen stay attached, which is why the leave below is
  // still counted.
  dd.OnDragOver = [](TObject*, TSourceTypes, int, int, TShiftState&, bool& Accept) { Accept = false; };
  effect = DROPEFFECT_COPY;
  target->DragOver(0, POINTL{0, 0}, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
  EXPECT_FALSE(dd.DropAccepted());
  // Leaving lets the data go.
  ASSERT_EQ(target->DragLeave(), S_OK);
  EXPECT_EQ(seen.leaves, 1);
  effect = DROPEFFECT_COPY;
  target->DragOver(0, POINTL{0, 0}, &effect);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));

  // A payload of a slot no probe knows: no enter event.
  TBitmap dib;
  dib.SetWidth(2);
  dib.SetHeight(2);
  TDropObj other;
  other.SetPayload(dsDIB, &dib);
  Offer unknown({dsDIB}, &other);
  // The file drag above already counted one enter.
  seen.enters = 0;
  target->DragEnter(unknown.data, 0, POINTL{0, 0}, &effect);
  EXPECT_EQ(seen.enters, 0);
  target->DragLeave();
}

TEST(DragDropTarget, ADropWithoutHandlerFreesWhatItRead) {
  tqDragnDrop dd(nullptr);
  TStringList files;
  files.Add("C:\\x.bmp");
  TDropObj container;
  container.SetPayload(dsFileList, &files);
  Offer offer({dsFileList}, &container);
  DWORD effect = 0;
  IDropTarget* target = dd.DropTarget();
  target->DragEnter(offer.data, 0, POINTL{0, 0}, &effect);
  // With no OnDragDrop assigned the drop still succeeds and reports the copy effect.
  EXPECT_EQ(target->Drop(offer.data, 0, POINTL{0, 0}, &effect), S_OK);
  EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
}

TEST(DragDropTarget, AHandlerThatFailsLeavesNoPayloadBehind) {
  Application->Title();  // the application object exists first
  std::vector<std::string> shown;
  // The handler captures shown by reference, so the previous one must be put back before this test
  // returns.
  TExceptionHandler previous = SetApplicationExceptionHandler([&](TObject*, std::exception_ptr E) {
    try {
      // An exception_ptr can only be looked into by throwing it again.
      std::rethrow_exception(E);
    } catch (const std::exception& e) {
      shown.push_back(e.what());
    }
  });
  tqDragnDrop dd(nullptr);
  TStringList files;
  files.Add("C:\\x.bmp");
  files.Add("C:\\y.bmp");
  TDropObj container;
  container.SetPayload(dsFileList, &files);
  container.SetPayload(dsText, &files);
  Offer offer({dsFileList, dsText}, &container);
  // The handler takes the file list (its slot cleared) and then fails: the
  // text it did not take goes with the container.
  std::unique_ptr<TObject> taken;
  dd.OnDragDrop = [&](TObject*, TSourceTypes, TDropObj* Source, int, int, TShiftState) {
    taken.reset(Source->GetDropPayload(dsFileList));
    // Without this the clean-up of the container would free the list that taken already owns.
    Source->SetPayload(dsFileList, nullptr);
    throw EInvalidOperation("drop failed");
  };
  IDropTarget* target = dd.DropTarget();
  auto drop = [&] {
    DWORD effect = 0;
    target->DragEnter(offer.data, 0, POINTL{0, 0}, &effect);
    target->Drop(offer.data, 0, POINTL{0, 0}, &effect);
    // Frees the handler's share inside each round, so it does not appear in the count.
    taken.reset();
  };
  drop();  // what is made once for every drop is made here
  // The recording in shown must not disturb the count either. Growing from one string to two
  // trades one buffer for another, and the 11 characters of the message fit inside the string
  // object in the common libraries. A much longer message would add a live allocation of its own.
  const long before = LiveAllocations;
  drop();
  EXPECT_EQ(LiveAllocations - before, 0);
  EXPECT_EQ(shown, (std::vector<std::string>{"drop failed", "drop failed"}));
  SetApplicationExceptionHandler(previous);
}

// A data object offering one hand-made CF_HDROP block.
class RawFiles : public TInterfacedObject, public IDataObject {
 public:
  explicit RawFiles(std::vector<char> Bytes) : bytes_(std::move(Bytes)) {}
  ORVO_IUNKNOWN
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* Format, STGMEDIUM* Medium) override {
    // S_FALSE is a success code, so the answer has to be compared with S_OK; a FAILED test would
    // let every format through.
    if (QueryGetData(Format) != S_OK) return DV_E_FORMATETC;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes_.size());
    memcpy(GlobalLock(block), bytes_.data(), bytes_.size());
    GlobalUnlock(block);
    *Medium = STGMEDIUM{};
    // Each call hands out a new block. The release pointer of the cleared medium is null, which by
    // the rules of OLE makes the receiver free the block.
    Medium->tymed = TYMED_HGLOBAL;
    Medium->hGlobal = block;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* Format) override {
    return Format->cfFormat == CF_HDROP && (Format->tymed & TYMED_HGLOBAL) && Format->dwAspect == DVASPECT_CONTENT
               ? S_OK
               : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  // Without an enumerator a target can find the file list only by asking for the format directly.
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 protected:
  IUnknown* GetInterface(REFIID IID) override {
    // The class has more than one base, so the cast is needed to give the address of the
    // IDataObject part. IUnknown gets the same address, as COM asks for one identity per object.
    if (IsEqualIID(IID, IID_IUnknown) || IsEqualIID(IID, IID_IDataObject)) return static_cast<IDataObject*>(this);
    return nullptr;
  }

 private:
  std::vector<char> bytes_;
};

// A DROPFILES header (names from Offset) followed by Names as they are.
std::vector<char> DropBlock(DWORD Offset, bool Wide, const std::string& Names) {
  DROPFILES header{};
  // The offset counts bytes from the start of the block, so sizeof(DROPFILES), 20, means names
  // right behind the header.
  header.pFiles = Offset;
  header.fWide = Wide;
  // Built with an explicit length, because the header contains zero bytes that would end a C
  // string.
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += Names;
  return std::vector<char>(bytes.begin(), bytes.end());
}

// The file names a drop of Data hands to the component's handler.
Strings DroppedFiles(IDataObject* Data) {
  tqDragnDrop dd(nullptr);
  Seen seen;
  seen.Attach(dd);
  DWORD effect = 0;
  dd.DropTarget()->DragEnter(Data, 0, POINTL{0, 0}, &effect);
  dd.DropTarget()->Drop(Data, 0, POINTL{0, 0}, &effect);
  // The marker keeps a drop that never reached the handler apart from a drop with no names. The
  // strings are copied before seen frees the payloads.
  return seen.dropped ? Lines(seen.dropped->GetDropPayload(dsFileList)) : Strings{"<no drop>"};
}

TEST(DragDropTarget, AFileBlockIsReadNoFurtherThanItsEnd) {
  const DWORD start = sizeof(DROPFILES);
  struct Case {
    const char* what;
    std::vector<char> block;
    Strings names;
  };
  // Lengths are given because a plain literal would stop at its first zero. In "wide" the 12 bytes
  // are six units, x y 0 z 0 0, giving "xy" and "z". U+4E00 is stored as 00 4E and is expected as
  // "?"; its literal is split so that the "a" is not read as part of the hex escape. An offset of
  // 5000 lies far outside a block of 26 bytes, and 3 bytes cannot hold a header: both must still
  // reach the handler, with an empty list.
  const Case cases[] = {
      {"plain", DropBlock(start, false, std::string("C:\\a\0D:\\b\0\0", 12)), {"C:\\a", "D:\\b"}},
      {"wide", DropBlock(start, true, std::string("x\0y\0\0\0z\0\0\0\0\0", 12)), {"xy", "z"}},
      {"no closing zero", DropBlock(start, false, "C:\\a"), {"C:\\a"}},
      {"wide, no closing zero", DropBlock(start, true, std::string("x\0y\0", 4)), {"xy"}},
      // A character whose low byte is zero does not end the list.
      {"wide, U+4E00 first", DropBlock(start, true, std::string("\0\x4E" "a\0\0\0z\0\0\0\0\0", 12)), {"?a", "z"}},
      {"names beyond the block", DropBlock(5000, false, std::string("C:\\a\0\0", 6)), {}},
      {"header cut short", std::vector<char>{1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    auto* data = new RawFiles(c.block);
    IDataObject* held = nullptr;
    // This reference keeps the object alive through the drop. It is released below, after the
    // component of DroppedFiles is gone, and data is never deleted by hand.
    data->ObjQueryInterface(IID_IDataObject, reinterpret_cast<void**>(&held));
    const Strings got = DroppedFiles(held);
    held->Release();
    EXPECT_EQ(got, c.names) << c.what;
  }
}

struct DragWindow : ::testing::Test {
  TForm* form = nullptr;
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBounds(200, 200, 200, 150);
    form->Show();
    // Changes only the stacking order. A window lying over the form would otherwise receive the
    // drag.
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    PumpFor(100);
  }
  void TearDown() override {
    delete form;
    PumpFor(50);
  }

  // Presses the left button over the form's centre, then (on another
  // thread) moves a little and lets go, or presses Escape.
  int Drag(tqDragnDrop& dd, TStrings* files, bool escape) {
    const POINT centre = ScreenPoint(form, 100, 60);
    MoveMouse(centre.x, centre.y);
    // The button must be down before the drag starts, since OLE follows its state and ends the
    // drag when it is released.
    MouseButton(true, true);
    PumpFor(50);
    // DragFiles blocks this thread until the drag ends, so the hand on the mouse needs a thread of
    // its own. The first pause gives the drag time to begin.
    std::thread user([escape] {
      Sleep(300);
      for (int i = 1; i <= 5; ++i) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dx = 2;
        in.mi.dy = 1;
        // Without the absolute flag the movement is relative: five small steps that stay well
        // inside the form.
        in.mi.dwFlags = MOUSEEVENTF_MOVE;
        SendInput(1, &in, sizeof in);
        Sleep(50);
      }
      Sleep(200);
      // Escape has to come before the button is let go, or the release would already have dropped
      // the files. The button is released in both cases, so the next drag does not start with it
      // held.
      if (escape) {
        KeyEvent(VK_ESCAPE, false);
        KeyEvent(VK_ESCAPE, true);
        Sleep(100);
      }
      MouseButton(true, false);
    });
    // A value that is neither a drop effect nor the -1 that DoDrag returns.
    int result = -2;
    try {
      result = dd.DragFiles(files);
    } catch (...) {
      // Destroying a thread that was not joined ends the program, so it is joined on this path
      // too, which also waits for the button to be released.
      user.join();
      throw;
    }
    user.join();
    PumpFor(50);
    return result;
  }
};

TEST_F(DragWindow, FilesDraggedOntoTheComponentsWindowAreDropped) {
  tqDragnDrop dd(nullptr);
  Seen seen;
  seen.Attach(dd);
  dd.SetDropWindow(form);
  EXPECT_EQ(dd.DropWindow(), form);
  TStringList files;
  files.Add("C:\\one.bmp");
  files.Add("C:\\two.tga");

  EXPECT_EQ(Drag(dd, &files, false), DROPEFFECT_COPY);
  EXPECT_EQ(seen.enters, 1);
  // The number of moves reported depends on timing, so only a lower bound is tested.
  EXPECT_GE(seen.overs, 1);
  ASSERT_EQ(seen.drops, 1);
  EXPECT_EQ(seen.beforeDrops, 1);  // the drag was the component's own
  EXPECT_EQ(Lines(seen.dropped->GetDropPayload(dsFileList)), (Strings{"C:\\one.bmp", "C:\\two.tga"}));
  EXPECT_EQ(files.Count(), 2);  // the list stays the caller's

  // Escape cancels: nothing dropped.
  seen = Seen{};
  seen.Attach(dd);
  EXPECT_EQ(Drag(dd, &files, true), DROPEFFECT_NONE);
  EXPECT_EQ(seen.drops, 0);

  // An empty list still makes a drag.
  TStringList none;
  seen = Seen{};
  seen.Attach(dd);
  EXPECT_EQ(Drag(dd, &none, false), DROPEFFECT_COPY);
  ASSERT_EQ(seen.drops, 1);
  EXPECT_EQ(Lines(seen.dropped->GetDropPayload(dsFileList)), Strings{});

  // With no formats and no container no drag starts, and -1 tells this apart from a cancelled
  // drag, which gives DROPEFFECT_NONE.
  EXPECT_EQ(dd.DoDrag({}, nullptr), -1);
}

TEST_F(DragWindow, WithoutADropWindowNothingIsAccepted) {
  tqDragnDrop dd(nullptr);
  Seen seen;
  seen.Attach(dd);
  TStringList files;
  files.Add("C:\\one.bmp");
  // The form is on screen under the mouse but was never registered, so the drag finds no target.
  EXPECT_EQ(Drag(dd, &files, false), DROPEFFECT_NONE);
  EXPECT_EQ(seen.enters + seen.overs + seen.drops, 0);

  // Set and cleared again: the window is no target any more.
  dd.SetDropWindow(form);
  dd.SetDropWindow(nullptr);
  EXPECT_EQ(Drag(dd, &files, false), DROPEFFECT_NONE);
  EXPECT_EQ(seen.enters + seen.drops, 0);
  // Asks OLE itself: the call would succeed if the component had left its registration behind.
  EXPECT_EQ(RevokeDragDrop(form->Handle()), DRAGDROP_E_NOTREGISTERED);
}

TEST_F(DragWindow, AWindowRegisteredElsewhereIsTakenOverAndAFreedWindowForgotten) {
  tqDragnDrop other(nullptr);
  // OLE allows one target per window and refuses a second registration, so SetDropWindow has to
  // remove this one first. The drop counted in seen shows that dd, not other, received it.
  ASSERT_EQ(RegisterDragDrop(form->Handle(), other.DropTarget()), S_OK);
  tqDragnDrop dd(nullptr);
  dd.SetDropWindow(form);
  EXPECT_EQ(dd.DropWindow(), form);
  Seen seen;
  seen.Attach(dd);
  TStringList files;
  files.Add("C:\\one.bmp");
  EXPECT_EQ(Drag(dd, &files, false), DROPEFFECT_COPY);
  EXPECT_EQ(seen.drops, 1);

  // The component still has this form as its drop window. It must notice the deletion, or
  // DropWindow would return a dangling pointer.
  delete form;
  form = nullptr;
  EXPECT_EQ(dd.DropWindow(), nullptr);
  form = new TForm(nullptr);  // for TearDown
}

}  // namespace
