// TEnhTwain and TTwain under Wine's TWAIN source manager, with the test
// data source (testds/) in place of its SANE source: the triplets of an
// acquisition with and without the source's user interface, capability
// negotiation and queries, native transfers of several images, cancelled
// and failed transfers, error boxes by condition code, the source manager's
// selection dialog, and the conversion of delivered DIBs into bitmaps.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs.h"
#include "enhtwain.h"
#include "freedmemory.h"
#include "pixels.h"
#include "responder.h"
#include "testds.h"

namespace {

using orvo::test::Image;
using orvo::test::ImageFromBitmap;
using orvo::test::ImageFromPackedDib;
using orvo::test::ModalResponder;
using orvo::test::SamePixels;

// ---------------------------------------------------------------------------
// Packed DIBs.

using Dib = std::vector<unsigned char>;

// A DIB whose pixel (x, y) (y = 0 the top row) is Pixel(x, y): a table index
// up to 8 bits, 0xRRGGBB above.
Dib MakeDib(int bits, int width, int height, const std::vector<RGBQUAD>& table,
            const std::function<uint32_t(int, int)>& pixel, bool topDown = false, DWORD clrUsed = 0) {
  // Rows are padded to whole 32-bit words. A row of 21 pixels at 24 bits has 504 bits: (504 + 31)
  // / 32 gives 16 words, so 64 bytes.
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  // The vector starts zeroed, which the 1- and 4-bit cases below rely on when they OR their pixels
  // into place.
  Dib dib(sizeof(BITMAPINFOHEADER) + table.size() * 4 + stride * height);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  // A negative height marks a DIB whose first stored row is the top one.
  h->biHeight = topDown ? -height : height;
  h->biPlanes = 1;
  h->biBitCount = WORD(bits);
  h->biCompression = BI_RGB;
  // 0 means the full table for the depth, so a shorter table must come with its own count, as the
  // callers with 2 or 5 colours do.
  h->biClrUsed = clrUsed;
  std::memcpy(dib.data() + sizeof(BITMAPINFOHEADER), table.data(), table.size() * 4);
  unsigned char* base = dib.data() + sizeof(BITMAPINFOHEADER) + table.size() * 4;
  for (int y = 0; y < height; ++y) {
    // In the usual bottom-up order the top row is stored last: with 13 rows, y = 0 goes to stored
    // row 12.
    unsigned char* row = base + stride * size_t(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      switch (bits) {
        // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0, and x = 8 starts
        // the next byte.
        case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
        // Two pixels share a byte, the even x in its high half.
        case 4: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = uint8_t(v); break;
        case 16: {
          // 5-5-5 keeps the top five bits of each channel: 0xFF8040 becomes 31, 16 and 8, which
          // pack to 0x7E08.
          const uint16_t p = uint16_t((v >> 19 & 31) << 10 | (v >> 11 & 31) << 5 | (v >> 3 & 31));
          row[2 * x] = uint8_t(p);
          row[2 * x + 1] = uint8_t(p >> 8);
          break;
        }
        case 24:
        case 32: {
          unsigned char* p = row + size_t(x) * (bits / 8);
          // Channels are stored blue, green, red. At 32 bits the fourth byte keeps its 0.
          p[0] = uint8_t(v);
          p[1] = uint8_t(v >> 8);
          p[2] = uint8_t(v >> 16);
          break;
        }
      }
    }
  }
  return dib;
}

// The three channels follow different rules and wrap at 256 (x = 7 gives red 259 & 255 = 3), so
// swapped rows, columns or channels show up when images are compared.
uint32_t Colour(int x, int y) { return uint32_t((x * 37) & 255) << 16 | uint32_t((y * 53) & 255) << 8 | uint32_t((x * y) & 255); }

// RGBQUAD is ordered blue, green, red. Blue and red wrap as bytes, but green falls by one per
// entry, so up to 256 entries stay distinct. Entry 4 is blue 12, green 251, red 28.
std::vector<RGBQUAD> Ramp(int count) {
  std::vector<RGBQUAD> t(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) t[size_t(i)] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i * 7), 0};
  return t;
}

Dib Rgb24(int width = 21, int height = 13) { return MakeDib(24, width, height, {}, Colour); }

// Packs the DIB into a movable block as a TWAIN source delivers it. The caller gets the handle,
// unlocked.
HGLOBAL ToGlobal(const Dib& dib) {
  HGLOBAL h = GlobalAlloc(GHND, dib.size());
  std::memcpy(GlobalLock(h), dib.data(), dib.size());
  GlobalUnlock(h);
  return h;
}

std::vector<PALETTEENTRY> Entries(HPALETTE palette) {
  // Asked without a buffer, GetPaletteEntries returns the number of entries; a handle that is no
  // palette gives 0 and an empty list.
  std::vector<PALETTEENTRY> e(size_t(GetPaletteEntries(palette, 0, 0, nullptr)));
  if (!e.empty()) GetPaletteEntries(palette, 0, UINT(e.size()), e.data());
  return e;
}

// ---------------------------------------------------------------------------
// The source manager's calls, as a test sees them.

DSMENTRYPROC realEntry = nullptr;
// Points at the log_ of the running test and is null between tests, when LoggingEntry just
// forwards. It is global because a plain entry point carries no context.
std::vector<std::string>* dsmLog = nullptr;

// Gives a triplet the short name the expected logs use. Unlisted ones fall through to their three
// numbers, so an unexpected call still shows up in a comparison.
std::string TripletName(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  switch (dat) {
    case DAT_PARENT: return msg == MSG_OPENDSM ? "OPENDSM" : "CLOSEDSM";
    case DAT_IDENTITY:
      switch (msg) {
        case MSG_GETFIRST: return "GETFIRST";
        case MSG_GETNEXT: return "GETNEXT";
        case MSG_GETDEFAULT: return "GETDEFAULT";
        case MSG_USERSELECT: return "USERSELECT";
        case MSG_OPENDS: return "OPENDS";
        case MSG_CLOSEDS: return "CLOSEDS";
      }
      break;
    case DAT_USERINTERFACE: return msg == MSG_ENABLEDS ? "ENABLEDS" : "DISABLEDS";
    case DAT_EVENT: return "PROCESSEVENT";
    case DAT_CAPABILITY: {
      auto* cap = static_cast<TW_CAPABILITY*>(data);
      char text[64];
      // The item is printed as one unsigned number with its type after it: capability 0x1118 with
      // item 600 and item type 7 reads "SET 1118=600/7".
      if (msg == MSG_SET && cap->ConType == TWON_ONEVALUE) {
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(cap->hContainer));
        std::snprintf(text, sizeof text, "SET %04X=%u/%u", cap->Cap, unsigned(one->Item), one->ItemType);
        GlobalUnlock(cap->hContainer);
      } else {
        std::snprintf(text, sizeof text, "%s %04X", msg == MSG_GET ? "GET" : "CAP?", cap->Cap);
      }
      return text;
    }
    case DAT_IMAGELAYOUT: return msg == MSG_GETDEFAULT ? "LAYOUT GETDEFAULT" : "LAYOUT SET";
    case DAT_IMAGEINFO: return "IMAGEINFO";
    case DAT_IMAGENATIVEXFER: return "NATIVEXFER";
    // MSG_RESET gets this name as well. A test that has to tell the two apart looks into the
    // source's own log instead.
    case DAT_PENDINGXFERS: return "ENDXFER";
    case DAT_STATUS: return "STATUS";
  }
  return "DG " + std::to_string(dg) + " DAT " + std::to_string(dat) + " MSG " + std::to_string(msg);
}

TW_UINT16 WINAPI LoggingEntry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                              TW_MEMREF data) {
  // The name is made before the call, while the data is still as the caller passed it. Events wait
  // for their return code below.
  std::string name = dat == DAT_EVENT ? "" : TripletName(dg, dat, msg, data);
  const TW_UINT16 rc = realEntry(origin, dest, dg, dat, msg, data);
  if (dat == DAT_EVENT) {
    // The message loop offers the source many messages, and their number varies from run to run.
    // Logging just the ones it took keeps the expected logs stable.
    if (rc != TWRC_DSEVENT) return rc;
    name = "PROCESSEVENT";
  }
  // Added whatever the return code was, so refused triplets appear in the log too.
  if (dsmLog) dsmLog->push_back(name);
  return rc;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The lines of the log that are in the list, in order.
std::vector<std::string> Only(const std::vector<std::string>& log, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  // A line matches by its beginning: "CLOSE" selects both CLOSEDS and CLOSEDSM, and "OPENDS" also
  // selects OPENDSM.
  for (const std::string& l : log)
    for (const char* p : prefixes)
      if (l.rfind(p, 0) == 0) {
        out.push_back(l);
        // Leaves the prefix loop, so a line that fits two prefixes is added once.
        break;
      }
  return out;
}

// ---------------------------------------------------------------------------
// The test source in place of Wine's SANE source.

struct TestSource {
  // Stays loaded until the process ends, since nothing frees it; the function pointers below and
  // the source's state depend on that.
  HMODULE module = nullptr;
  TestDS_ResetProc Reset;
  TestDS_AddImageProc AddImage;
  TestDS_SetValueProc SetValue;
  TestDS_AnswerProc Answer;
  TestDS_SetCapProc SetCap;
  TestDS_LogProc Log;
  TestDS_AppIdentityProc AppIdentity;
  TestDS_StateProc State;
  // Says why Install returned false; SetUp prints it with the failed assertion.
  std::string error;

  template <class P>
  P Proc(const char* name) {
    // The step through void* avoids the compiler's warning about casting between unrelated
    // function types. A missing export gives null, which Install checks at its end.
    return reinterpret_cast<P>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  // Puts the built DLL where the source manager looks, loads that copy and fetches its exports. It
  // has to run before a component makes the source manager search for sources.
  bool Install() {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string built = exe;
    // Keeps the path up to and including the last backslash, so the DLL is expected beside the
    // test program.
    built = built.substr(0, built.find_last_of('\\') + 1) + "orvo_testds.dll";
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    // Wine's source manager looks for its sources here, by bitness.
    const std::string dir = std::string(windows) + (sizeof(void*) == 8 ? "\\twain_64" : "\\twain_32");
    // The result is ignored because the directory may exist already; if it could not be made, the
    // copy below fails and reports it.
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string target = dir + "\\sane.ds";
    // FALSE lets the copy replace a file already there, be it Wine's source or one from an earlier
    // run.
    if (!CopyFileA(built.c_str(), target.c_str(), FALSE)) {
      error = "cannot copy " + built + " to " + target + ": " + std::to_string(GetLastError());
      return false;
    }
    // Loaded first by the test, the source manager's copy is this one.
    module = LoadLibraryA(target.c_str());
    if (!module) {
      error = "cannot load " + target;
      return false;
    }
    Reset = Proc<TestDS_ResetProc>("TestDS_Reset");
    AddImage = Proc<TestDS_AddImageProc>("TestDS_AddImage");
    SetValue = Proc<TestDS_SetValueProc>("TestDS_SetValue");
    Answer = Proc<TestDS_AnswerProc>("TestDS_Answer");
    SetCap = Proc<TestDS_SetCapProc>("TestDS_SetCap");
    Log = Proc<TestDS_LogProc>("TestDS_Log");
    AppIdentity = Proc<TestDS_AppIdentityProc>("TestDS_AppIdentity");
    State = Proc<TestDS_StateProc>("TestDS_State");
    // Checked together, so that no later call goes through a null pointer.
    if (!Reset || !AddImage || !SetValue || !Answer || !SetCap || !Log || !AppIdentity || !State) {
      error = "the test source lacks an export";
      return false;
    }
    return true;
  }

  // The source copies the bytes, so a temporary Dib may be passed.
  void Queue(const Dib& dib) { AddImage(dib.data(), DWORD(dib.size())); }
};

// Fixture for the tests with the test source. The suite installs the source once; each test then
// starts from a reset source, with its own log of triplets and with message boxes recorded instead
// of shown.
class Twain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source_ = new TestSource;
    installed_ = source_->Install();
  }
  static void TearDownTestSuite() {
    delete source_;
    source_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(installed_) << source_->error;
    // Clears what the previous test queued, scripted and logged. The device count survives, which
    // the suites with another number of sources rely on.
    ds().Reset();
    dsmLog = &log_;
    // Answers each dialog request with OK after storing it, so no box waits for a user and the
    // tests can check the texts.
    SetDialogResponder([this](TDialogRequest& r) {
      boxes_.push_back(r);
      return IDOK;
    });
  }

  void TearDown() override {
    // Done while the log and the responder are still in place, because freeing the component may
    // close a source or raise a box.
    FinishCase();
    dsmLog = nullptr;
    SetDialogResponder({});
  }

  // Frees the component. No test leaves a source open, and none runs a
  // triplet out of sequence.
  void FinishCase() {
    // Does nothing if the test freed the component itself and cleared twain_. Tests with several
    // cases call this after each case, and TearDown calls it once more.
    delete twain_;
    twain_ = nullptr;
    // Put back only if our hook is still there: freeing the last component clears DSM_Entry, and a
    // test may have set an entry of its own.
    if (DSM_Entry == LoggingEntry) DSM_Entry = realEntry;
    EXPECT_EQ(ds().State(), 3);
    EXPECT_EQ(std::string(ds().Log()).find("SEQERROR"), std::string::npos) << ds().Log();
  }

  static TestSource& ds() { return *source_; }

  // A component whose calls to the source manager the log sees.
  TEnhTwain* MakeTwain() {
    // Constructed before the hook is set, because the real entry point is there to be saved only
    // once the library is loaded.
    twain_ = new TEnhTwain(nullptr);
    EXPECT_TRUE(twain_->LibraryLoaded());
    // DSM_Entry must not be LoggingEntry at this point, or LoggingEntry would forward to itself
    // without end. FinishCase restores it between two components.
    realEntry = DSM_Entry;
    DSM_Entry = LoggingEntry;
    return twain_;
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const TDialogRequest& r : boxes_) t.push_back(r.Text);
    return t;
  }

  // Runs the application's message loop until Done or a second passes.
  static void Pump(const std::function<bool()>& Done) {
    // The unsigned difference stays right when the tick count wraps. A timeout is not reported
    // here; the expectations after the call have to notice it.
    const DWORD start = GetTickCount();
    while (!Done() && GetTickCount() - start < 1000) {
      Application->ProcessMessages();
      Sleep(1);
    }
  }

  static inline TestSource* source_ = nullptr;
  static inline bool installed_ = false;
  // Owned by the fixture. A test that frees the component, or lets a handler do it, must set this
  // to null.
  TEnhTwain* twain_ = nullptr;
  std::vector<std::string> log_;
  std::vector<TDialogRequest> boxes_;
};

// ---------------------------------------------------------------------------
// Acquisition.

TEST_F(Twain, AcquireWithoutUserInterfaceRunsTheWholeProtocol) {
  const Dib image = Rgb24();
  ds().Queue(image);
  TEnhTwain* twain = MakeTwain();
  twain->SetProductFamily("OrvoViewer");
  twain->SetProductName("OrvoViewer");
  twain->SetManufacturer("Velmora Sorel Software");
  twain->SetXRes(600);
  twain->SetYRes(600);
  int captures = 0;
  twain->OnCapture = [&](TObject* sender) {
    EXPECT_EQ(sender, twain);
    ++captures;
  };
  // Without the user interface Acquire returns when everything is over, so the log can be compared
  // as a whole right away.
  twain->Acquire(false);

  // The images are transferred only once the source has said, through the
  // message loop, that they are ready.
  const std::vector<std::string> expected = {
      "OPENDSM",  "GETFIRST",     "GETNEXT",   "OPENDS",     "SET 1118=600/7", "SET 1119=600/7",
      "LAYOUT GETDEFAULT", "SET 0001=1/4", "ENABLEDS", "PROCESSEVENT", "IMAGEINFO", "NATIVEXFER",
      "ENDXFER",  "DISABLEDS",    "CLOSEDS",   "CLOSEDSM"};
  // Compared as joined text, so a failure prints both sequences line by line. The resolutions go
  // out before the layout and the transfer count after it, just before enabling.
  EXPECT_EQ(Joined(log_), Joined(expected));
  EXPECT_NE(std::string(ds().Log()).find("ENABLEDS ShowUI 0 ModalUI 0"), std::string::npos);
  EXPECT_EQ(captures, 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(SamePixels(ImageFromPackedDib(image.data()),
                         ImageFromBitmap(twain->picture()->Handle(), twain->picture()->Palette())));
  // A 24-bit image gets the 3-3-2 palette.
  const std::vector<PALETTEENTRY> palette = Entries(twain->picture()->Palette());
  ASSERT_EQ(palette.size(), 256u);
  // Index 9 is binary 00 001 001: red in the low three bits is 1, green in the next three is 1,
  // blue in the top two is 0. Steps of 32 give 32, 32, 0.
  EXPECT_EQ(palette[9].peRed, 32);
  EXPECT_EQ(palette[9].peGreen, 32);
  EXPECT_EQ(palette[9].peBlue, 0);
  // Index 255 has blue 3 in its top two bits, and steps of 64 make that 192.
  EXPECT_EQ(palette[255].peBlue, 192);

  TW_IDENTITY app{};
  // What the source received with MSG_OPENDS, so this checks the identity as it arrived after
  // passing through the source manager.
  ds().AppIdentity(&app);
  EXPECT_EQ(app.Version.MajorNum, 1);
  EXPECT_EQ(app.Version.MinorNum, 1);
  EXPECT_EQ(app.Version.Language, 8);
  EXPECT_EQ(app.Version.Country, TWCY_USA);
  EXPECT_STREQ(app.Version.Info, "1.1");
  EXPECT_EQ(app.ProtocolMajor, 1);
  EXPECT_EQ(app.ProtocolMinor, 6);
  EXPECT_EQ(app.SupportedGroups, DG_CONTROL | DG_IMAGE);
  EXPECT_STREQ(app.Manufacturer, "Velmora Sorel Software");
  EXPECT_STREQ(app.ProductFamily, "OrvoViewer");
  EXPECT_STREQ(app.ProductName, "OrvoViewer");
  // The connection stays, with the message filter in front of the
  // application's handler, until the component goes.
  ASSERT_NE(twain->Connection(), nullptr);
  // The Connection object outlives the acquisition while the source manager itself is closed
  // again.
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
  EXPECT_TRUE(Application->OnMessage);
  delete twain_;
  // Cleared at once, as TearDown would otherwise delete the component a second time.
  twain_ = nullptr;
  EXPECT_FALSE(Application->OnMessage);
  // The last component lets the source manager go.
  EXPECT_EQ(DSM_Entry, nullptr);
}

// The message filter sits in front of the application's own handler, which
// still sees every message the source does not take, and gets its place
// back when the connection closes.
TEST_F(Twain, TheApplicationsMessageHandlerStillRuns) {
  std::vector<UINT> seen;
  Application->OnMessage = [&](MSG& m, bool& handled) {
    seen.push_back(m.message);
    // Leaves the message unhandled so that its normal dispatch goes on.
    handled = false;
  };
  ds().Queue(Rgb24());
  ds().SetValue(kDsUiAction, 1);
  TEnhTwain* twain = MakeTwain();
  // With the user interface Acquire returns as soon as the source is enabled; the image comes
  // later, while Pump runs the loop.
  twain->Acquire(true);
  PostMessageA(twain->Handle(), WM_USER + 9, 0, 0);
  Pump([&] { return !twain->picture()->Empty(); });
  // The source's own message was handled by it and not passed on.
  const UINT sourceMessage = RegisterWindowMessageA("OrvoTestDS.UserInterface");
  EXPECT_NE(std::find(seen.begin(), seen.end(), UINT(WM_USER + 9)), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), sourceMessage), seen.end());
  // From here on the handler set at the start must be the installed one again, with no filter
  // before it.
  twain->CloseConnection();
  ASSERT_TRUE(Application->OnMessage);
  seen.clear();
  PostMessageA(twain->Handle(), WM_USER + 9, 0, 0);
  Application->ProcessMessages();
  EXPECT_EQ(seen.size(), 1u);
  // The handler refers to the local vector seen, so it must be gone before the test returns.
  Application->OnMessage = nullptr;
}

TEST_F(Twain, PropertiesArePublished) {
  TEnhTwain* twain = MakeTwain();
  for (const char* name : {"ProductFamily", "ProductName", "Manufacturer", "BDReduction", "BitDepth", "FastUI",
                           "Indicators", "LightPath", "orientation", "PixelFlavor", "PixelType", "Units", "XRes",
                           "YRes", "OnCapture", "OnLayout", "OnRawData", "picture"})
    EXPECT_NE(GetPropInfo(twain, name), nullptr) << name;
  // The name defaults to the class name.
  EXPECT_EQ(GetStrProp(twain, "ProductName"), "TEnhTwain");
  SetStrProp(twain, "ProductName", "Scanner front end");
  EXPECT_EQ(twain->ProductName(), "Scanner front end");
  EXPECT_EQ(GetObjectProp(twain, "picture"), twain->picture());
  // Setting through the type information reaches the same check as the setter: the value is
  // refused with a box.
  SetOrdProp(twain, "BitDepth", bdNotSupported);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "Invalid BitDepth value.");
  // bdrNone comes before bdrDefault; bdrUnknown is the fourth value.
  EXPECT_EQ(GetEnumName(GetPropInfo(twain, "BDReduction")->PropType, 3), "bdrUnknown");
}

TEST_F(Twain, CapabilitiesAreSentInOrder) {
  // The field sent holds the SET lines of the whole acquisition in order, each as
  // capability=item/type in TripletName's form. Enumerated settings go out as protocol values: bd8
  // as 8, bd15 as 15, orRot270 as 3.
  struct Case {
    const char* name;
    std::function<void(TEnhTwain*)> set;
    std::vector<std::string> sent;
    std::vector<std::string> messages;
  } cases[] = {
      {"defaults", [](TEnhTwain*) {}, {"SET 0001=1/4"}, {}},
      {"everything",
       [](TEnhTwain* t) {
         t->SetUnits(etwuCentimeters);
         t->SetXRes(300);
         t->SetYRes(200);
         t->SetIndicators(etwbTrue);
         t->SetPixelType(ptGray);
         t->SetBitDepth(bd8);
         t->SetBDReduction(bdrHalftone);
         t->SetOrientation(orRot270);
         t->SetPixelFlavor(pfChocolate);
         t->SetLightPath(lpTransmissive);
       },
       // The units first and once: the resolutions are read in them.
       {"SET 0102=1/4", "SET 1118=300/7", "SET 1119=200/7", "SET 0001=1/4", "SET 100B=1/6", "SET 0101=1/4",
        "SET 112B=8/4", "SET 112C=1/4", "SET 1110=3/4", "SET 111F=0/4", "SET 111E=1/4"},
       {}},
      {"the other values",
       [](TEnhTwain* t) {
         // Here the resolutions stay unset and bdrNone is chosen, so no SET for 1118, 1119 or 112C
         // is expected.
         t->SetUnits(etwuPixels);
         t->SetIndicators(etwbFalse);
         t->SetPixelType(ptPalette);
         t->SetBitDepth(bd15);
         t->SetBDReduction(bdrNone);
         t->SetOrientation(orPortrait);
         t->SetPixelFlavor(pfVanilla);
         t->SetLightPath(lpReflective);
       },
       {"SET 0102=5/4", "SET 0001=1/4", "SET 100B=0/6", "SET 0101=3/4", "SET 112B=15/4", "SET 1110=0/4",
        "SET 111F=1/4", "SET 111E=0/4"},
       {}},
      {"orientations",
       [](TEnhTwain* t) {
         t->SetOrientation(orRot180);
         t->SetYRes(50);  // without units: only the resolution
       },
       {"SET 1119=50/7", "SET 0001=1/4", "SET 1110=2/4"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a clean source and empty logs, otherwise the lines of the case before would
    // be compared too.
    ds().Reset();
    ds().Queue(Rgb24());
    log_.clear();
    boxes_.clear();
    TEnhTwain* twain = MakeTwain();
    c.set(twain);
    twain->Acquire(false);
    // The list is exact: a capability sent without having been set, or sent twice, fails the case.
    EXPECT_EQ(Joined(Only(log_, {"SET "})), Joined(c.sent));
    EXPECT_EQ(Joined(BoxTexts()), Joined(c.messages));
    EXPECT_FALSE(twain->picture()->Empty());
    // Frees this component and unhooks the entry point, which the next MakeTwain needs.
    FinishCase();
  }
}

TEST_F(Twain, RefusedValuesChangeNothing) {
  TEnhTwain* twain = MakeTwain();
  // Two valid values first, so that the checks at the end can tell "unchanged" from "reset to the
  // default".
  twain->SetBitDepth(bd4);
  twain->SetXRes(75);
  // With the connection open, a setter that wrongly passed a refused value on would show in the
  // connection's fields.
  twain->OpenConnection();
  struct Case {
    std::function<void()> set;
    const char* message;
  } cases[] = {
      {[&] { twain->SetBDReduction(bdrNotSupported); }, "Invalid BitDepthReduction type."},
      {[&] { twain->SetBDReduction(bdrUnknown); }, "Invalid BitDepthReduction type."},
      {[&] { twain->SetBitDepth(bdNotSupported); }, "Invalid BitDepth value."},
      {[&] { twain->SetBitDepth(bdUnknown); }, "Invalid BitDepth value."},
      {[&] { twain->SetIndicators(etwbNotSupported); }, "Invalid property type."},
      {[&] { twain->SetLightPath(lpUnknown); }, "Invalid LightPath value."},
      {[&] { twain->SetOrientation(orNotSupported); }, "Invalid Orientation value."},
      {[&] { twain->SetPixelFlavor(pfUnknown); }, "Invalid property type."},
      {[&] { twain->SetPixelType(ptUnknown); }, "Invalid Pixel type."},
      {[&] { twain->SetUnits(etwuNotSupported); }, "Invalid Units value."},
      {[&] { twain->SetXRes(-1); }, "Invalid Resolution value."},
      {[&] { twain->SetYRes(-1); }, "Invalid Resolution value."},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    c.set();
    // Exactly one box per refused value; the ASSERT also guards the boxes_[0] below.
    ASSERT_EQ(boxes_.size(), 1u) << c.message;
    EXPECT_EQ(boxes_[0].Kind, dkMessageDlg);
    EXPECT_EQ(boxes_[0].DlgType, mtError);
    EXPECT_EQ(boxes_[0].Text, c.message);
  }
  // Accepted values go to the open connection at once; refused ones left
  // everything as it was.
  TTwain* c = twain->Connection();
  EXPECT_EQ(c->BitDepth, bd4);
  EXPECT_EQ(c->XRes, 75);
  // Still 0 after the refused -1, while XRes keeps the 75 set before.
  EXPECT_EQ(c->YRes, 0);
  EXPECT_EQ(c->BDReduction, bdrDefault);
  EXPECT_EQ(c->Indicators, etwbDefault);
  // Accepted values, by contrast, are seen in the connection without reopening it.
  twain->SetPixelType(ptBW);
  twain->SetFastUI(false);
  EXPECT_EQ(c->PixelType, ptBW);
  EXPECT_FALSE(c->FastUI);
  EXPECT_EQ(c->Owner, twain);
}

TEST_F(Twain, TheLayoutHandlerChangesTheFrame) {
  ds().Queue(Rgb24());
  TEnhTwain* twain = MakeTwain();
  twain->OpenConnection();
  TObject* sender = nullptr;
  // The handler gets the source's default frame and may edit it in place; what it leaves there is
  // sent back with MSG_SET.
  twain->SetOnLayout([&](TObject* s, PDCImageLayout layout) {
    sender = s;
    EXPECT_EQ(layout->Frame.Right.Whole, 8);
    EXPECT_EQ(layout->Frame.Right.Frac, 32768);
    layout->Frame.Left = TW_FIX32{1, 0};
    // 16384 / 65536 is a quarter, so the bottom edge is 5.25 and appears as 5.16384 in the
    // source's log.
    layout->Frame.Bottom = TW_FIX32{5, 16384};
  });
  twain->Acquire(false);
  EXPECT_EQ(sender, twain);
  // The acquisition without a handler logs GETDEFAULT alone, so the LAYOUT SET here comes from
  // having a handler.
  EXPECT_EQ(Joined(Only(log_, {"LAYOUT"})), "LAYOUT GETDEFAULT\nLAYOUT SET\n");
  EXPECT_NE(std::string(ds().Log()).find("LAYOUT SET 1.0 0.0 8.32768 5.16384"), std::string::npos) << ds().Log();
}

TEST_F(Twain, WithItsUserInterfaceTheSourceSignalsTheTransfer) {
  for (bool fastUI : {true, false}) {
    SCOPED_TRACE(fastUI);
    ds().Reset();
    log_.clear();
    const Dib image = Rgb24(30, 9);
    ds().Queue(image);
    // Posts "transfer ready" on enabling, as if the user had pressed Scan in the source's dialog.
    ds().SetValue(kDsUiAction, 1);
    TEnhTwain* twain = MakeTwain();
    twain->SetFastUI(fastUI);
    twain->SetXRes(100);
    twain->Acquire(true);
    // Enabled, its user interface up: nothing transferred yet.
    EXPECT_TRUE(twain->Connection()->SourceEnabled());
    EXPECT_TRUE(twain->picture()->Empty());
    // The two flags are 16-bit values and "true" is sent with all bits set, which prints as 65535.
    EXPECT_NE(std::string(ds().Log()).find("ENABLEDS ShowUI 65535 ModalUI 65535"), std::string::npos);
    // With FastUI the source keeps its own settings; without, they go
    // before the source is enabled.
    EXPECT_EQ(Only(log_, {"SET "}).empty(), fastUI);
    if (!fastUI) {
      // The prefix "SET 1118" picks the resolution alone, leaving its position relative to
      // ENABLEDS to be checked.
      const std::vector<std::string> order = Only(log_, {"SET 1118", "ENABLEDS"});
      EXPECT_EQ(Joined(order), "SET 1118=100/7\nENABLEDS\n");
    }
    // Ends once the picture is there, or after a second; the comparison below fails in the second
    // case.
    Pump([&] { return !twain->picture()->Empty(); });
    EXPECT_TRUE(SamePixels(ImageFromPackedDib(image.data()),
                           ImageFromBitmap(twain->picture()->Handle(), twain->picture()->Palette())));
    EXPECT_EQ(Joined(Only(log_, {"PROCESSEVENT", "IMAGEINFO", "NATIVEXFER", "ENDXFER", "DISABLEDS", "CLOSE"})),
              "PROCESSEVENT\nIMAGEINFO\nNATIVEXFER\nENDXFER\nDISABLEDS\nCLOSEDS\nCLOSEDSM\n");
    // The last transfer also closes the source and the source manager, although Acquire returned
    // long before.
    EXPECT_FALSE(twain->Connection()->ManagerOpen());
    FinishCase();
  }
}

TEST_F(Twain, TheSourceAsksToBeClosed) {
  // An image is queued on purpose: the empty picture below then shows that none was fetched, not
  // that none existed.
  ds().Queue(Rgb24());
  ds().SetValue(kDsUiAction, 2);
  TEnhTwain* twain = MakeTwain();
  twain->Acquire(true);
  // Waits for the close that the source's request sets off in the message handler.
  Pump([&] { return !twain->Connection()->SourceOpen(); });
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
  EXPECT_TRUE(twain->picture()->Empty());
  EXPECT_EQ(Joined(Only(log_, {"PROCESSEVENT", "NATIVEXFER", "DISABLEDS", "CLOSE"})),
            "PROCESSEVENT\nDISABLEDS\nCLOSEDS\nCLOSEDSM\n");
}

// Raw deliveries: every image goes to the handler, which owns it; picture
// keeps what it had and OnCapture stays silent.
struct RawDeliveries {
  // Null deliveries are recorded as well, so this list can be longer than images. The blocks are
  // freed in Take; use the values only to tell null from non-null.
  std::vector<HGLOBAL> handles;
  std::vector<Image> images;
  void Take(HGLOBAL h) {
    handles.push_back(h);
    if (!h) return;
    // Copied into an Image before the block is unlocked and freed, so the comparison later needs
    // no global memory.
    images.push_back(ImageFromPackedDib(GlobalLock(h)));
    GlobalUnlock(h);
    GlobalFree(h);
  }
};

TEST_F(Twain, SeveralImagesInOneAcquisition) {
  // Three sizes and three depths, so an image delivered twice or out of order cannot pass for
  // another one.
  const std::vector<Dib> images = {Rgb24(5, 4), MakeDib(8, 7, 3, Ramp(256), [](int x, int y) { return x * 30 + y; }),
                                   MakeDib(1, 17, 2, {{0, 0, 0, 0}, {255, 255, 255, 0}}, [](int x, int) { return x % 3 == 0; })};
  for (const Dib& d : images) ds().Queue(d);
  TEnhTwain* twain = MakeTwain();
  // A size none of the queued images has; finding it unchanged at the end shows that the picture
  // was left alone.
  twain->picture()->SetSize(2, 2);
  int captures = 0;
  twain->OnCapture = [&](TObject*) { ++captures; };
  RawDeliveries raw;
  twain->OnRawData = [&](TObject* sender, HGLOBAL h) {
    EXPECT_EQ(sender, twain);
    raw.Take(h);
  };
  twain->Acquire(false);
  ASSERT_EQ(raw.images.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(SamePixels(ImageFromPackedDib(images[i].data()), raw.images[i])) << i;
  // Each transfer is ended before the next is requested. The source would refuse a second request
  // in state 7.
  EXPECT_EQ(Joined(Only(log_, {"NATIVEXFER", "ENDXFER"})),
            "NATIVEXFER\nENDXFER\nNATIVEXFER\nENDXFER\nNATIVEXFER\nENDXFER\n");
  EXPECT_EQ(captures, 0);
  EXPECT_EQ(twain->picture()->Width(), 2);
}

TEST_F(Twain, CancelledFailedAndEmptyTransfersDeliverNothing) {
  struct Case {
    const char* name;
    std::function<void()> script;
    // Cancel: the first request uses up its image and delivers 0, the second brings the other
    // image, so 2. One failure: 0, then the same image on the repeated request, then the second
    // image, so 3.
    size_t deliveries;     // handles 0 and images, in order
    // One entry per delivery, so its length must equal the count above.
    std::vector<bool> got;  // which deliveries carried an image
    // Equal to the deliveries in these cases, since a request that brings no image still delivers
    // a null handle.
    int requests;          // native transfer requests
    // A failure followed by success shows nothing. With failures throughout, both images run out
    // of attempts and give one box each, so 2.
    size_t boxes;          // the source's reason, once for each image that never came
  } cases[] = {
      {"cancel",
       [] { ds().Answer(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_CANCEL, 1); }, 2, {false, true}, 2, 0},
      {"failures up to the bound",
       [] { ds().Answer(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE, 100); },
       size_t(2 * TTwain::kNativeTransferAttempts), std::vector<bool>(2 * TTwain::kNativeTransferAttempts, false),
       2 * TTwain::kNativeTransferAttempts, 2},
      {"a failure, then the image",
       [] { ds().Answer(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE, 1); }, 3, {false, true, true}, 3, 0},
      {"a handle below 32", [] { ds().SetValue(kDsSmallHandle, 1); }, 2, {false, true}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ds().Reset();
    log_.clear();
    boxes_.clear();
    // Two images, so that each case also shows whether the acquisition goes on after the first has
    // failed.
    ds().Queue(Rgb24(4, 4));
    ds().Queue(Rgb24(6, 3));
    c.script();
    TEnhTwain* twain = MakeTwain();
    RawDeliveries raw;
    twain->OnRawData = [&](TObject*, HGLOBAL h) { raw.Take(h); };
    twain->Acquire(false);
    ASSERT_EQ(raw.handles.size(), c.deliveries);
    for (size_t i = 0; i < c.deliveries; ++i) EXPECT_EQ(raw.handles[i] != nullptr, c.got[i]) << i;
    EXPECT_EQ(int(Only(log_, {"NATIVEXFER"}).size()), c.requests);
    // However the transfers ended, the source manager must be closed afterwards.
    EXPECT_FALSE(twain->Connection()->ManagerOpen());
    EXPECT_EQ(boxes_.size(), c.boxes) << Joined(BoxTexts());
    FinishCase();
  }
}

// Looks at a window while the acquisition waits, then presses Escape.
struct EscapeWhileWaiting {
  // Static because a timer procedure gets no pointer to a context; the test sets both before
  // starting the timer.
  static inline HWND watched = nullptr;
  static inline bool disabled = false;
  static void CALLBACK Press(HWND, UINT, UINT_PTR Id, DWORD) {
    // Stopped first, as the timer would otherwise fire again every 100 ms.
    KillTimer(nullptr, Id);
    // Recorded here because only during the wait can it be seen; by the time Acquire returns the
    // window is enabled again.
    disabled = !IsWindowEnabled(watched);
    // Posted straight to the window: a posted message reaches the queue even if the window is
    // disabled, and the waiting loop can find the key there.
    PostMessageA(watched, WM_KEYDOWN, VK_ESCAPE, 0);
  }
};

// Without its user interface the source scans and then says what came of
// it; the acquisition waits, the program's windows taking no input.
TEST_F(Twain, WithoutItsUserInterfaceTheSourceIsWaitedFor) {
  struct Case {
    const char* name;
    int action;  // what the source signals
    bool escape;  // the user gives up
    bool image;
  } cases[] = {
      {"transfer ready", 1, false, true},
      {"close request (cancelled on the device)", 2, false, false},
      {"nothing, until the user presses Escape", 0, true, false},
  };
  // A visible window of the program, needed to see that input is blocked during the wait and
  // allowed again afterwards.
  TForm* form = new TForm(nullptr);
  form->SetBounds(50, 50, 200, 100);
  form->Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ds().Reset();
    log_.clear();
    ds().Queue(Rgb24());
    ds().SetValue(kDsUiAction, c.action);
    TEnhTwain* twain = MakeTwain();
    EscapeWhileWaiting::watched = form->Handle();
    EscapeWhileWaiting::disabled = false;
    // Without a window the given id is ignored and a new one is chosen, which Press receives and
    // stops. The timer runs only if Acquire dispatches messages while it waits.
    if (c.escape) SetTimer(nullptr, 0, 100, EscapeWhileWaiting::Press);
    twain->Acquire(false);
    if (c.escape) {
      EXPECT_TRUE(EscapeWhileWaiting::disabled) << "the window took no input meanwhile";
    }
    // In the other two cases an image is queued too but must not be fetched.
    EXPECT_EQ(!twain->picture()->Empty(), c.image);
    EXPECT_FALSE(twain->Connection()->Waiting());
    EXPECT_FALSE(twain->Connection()->SourceOpen());
    EXPECT_FALSE(twain->Connection()->ManagerOpen());
    // The windows must take input again however the wait ended, Escape included.
    EXPECT_TRUE(IsWindowEnabled(form->Handle()));
    // Cancelling, on the device or by the user, is no error and shows no box.
    EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
    FinishCase();
  }
  delete form;
}

// A source still open from an earlier acquisition (its user interface
// left up) is closed before the next one, which then runs normally.
TEST_F(Twain, ASecondAcquisitionAfterAnUnfinishedOne) {
  ds().SetValue(kDsUiAction, 0);  // the user does nothing in its dialog
  TEnhTwain* twain = MakeTwain();
  twain->Acquire(true);
  ASSERT_TRUE(twain->Connection()->SourceEnabled());
  ds().SetValue(kDsUiAction, 1);
  ds().Queue(Rgb24(6, 6));
  // Cleared so that the comparison starts with the closing of the unfinished acquisition.
  log_.clear();
  twain->Acquire(false);
  EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
  EXPECT_EQ(twain->picture()->Width(), 6);
  // OPENDSM and CLOSEDSM are listed because they begin with OPENDS and CLOSEDS. The old source and
  // the manager are closed completely before the manager is opened again.
  EXPECT_EQ(Joined(Only(log_, {"OPENDS", "DISABLEDS", "CLOSEDS", "NATIVEXFER"})),
            "DISABLEDS\nCLOSEDS\nCLOSEDSM\nOPENDSM\nOPENDS\nNATIVEXFER\nDISABLEDS\nCLOSEDS\nCLOSEDSM\n");
  EXPECT_EQ(ds().State(), 3);
}

// Whoever receives the image may free the component: the transfer ends
// cleanly. The trap faults on any touch of the freed objects.
TEST_F(Twain, AnImagesReceiverMayFreeTheComponent) {
  ds().Queue(Rgb24());
  // A second image, so the transfer loop still has something to ask for when the component is
  // freed during the first delivery.
  ds().Queue(Rgb24(3, 3));
  bool freed = false;
  {
    orvo::test::FreedMemoryTrap trap;
    TEnhTwain* twain = MakeTwain();
    twain_ = nullptr;  // freed by the handler
    // The pointer is captured by value, as the handler needs it after the test's own record was
    // cleared.
    twain->OnCapture = [&, twain](TObject*) {
      // Set before the delete: the handler is stored in the component, so its captures go away
      // with it and must not be read afterwards.
      freed = true;
      delete twain;
    };
    twain->Acquire(false);
  }
  EXPECT_TRUE(freed);
  // The source was still disabled and closed in order, although the component went in the middle
  // of a delivery.
  EXPECT_EQ(ds().State(), 3);
}

// The application's handler installed after the connection opened stays
// when it closes; the component's filter in its chain then passes
// messages on.
TEST_F(Twain, AHandlerInstalledMeanwhileStays) {
  TEnhTwain* twain = MakeTwain();
  int before = 0, after = 0;
  Application->OnMessage = [&](MSG&, bool& handled) {
    ++before;
    handled = false;
  };
  twain->OpenConnection();
  // A copy of the component's filter, which the new handler calls as a well-behaved later handler
  // would.
  TMessageEvent ours = Application->OnMessage;
  Application->OnMessage = [&, ours](MSG& m, bool& handled) {
    ++after;
    ours(m, handled);
  };
  twain->CloseConnection();
  // The installed handler is no longer the filter itself, so closing must not put the old one back
  // over it.
  ASSERT_TRUE(Application->OnMessage);
  PostMessageA(twain->Handle(), WM_USER + 3, 0, 0);
  Application->ProcessMessages();
  // One message passes through the later handler, the filter of the closed connection and the
  // first handler, so both counters go up by one.
  EXPECT_EQ(after, 1) << "still installed";
  EXPECT_EQ(before, 1) << "the filter passes the message on";
  delete twain_;
  twain_ = nullptr;
  // Posted to the thread instead of a window, since the component's window is gone.
  PostMessageA(nullptr, WM_NULL, 0, 0);
  Application->ProcessMessages();
  // The filter is still called through the captured copy after the component was freed, and must
  // pass the message on without touching it.
  EXPECT_EQ(after, 2);
  EXPECT_EQ(before, 2);
  // The handlers refer to local counters and have to be removed before those go.
  Application->OnMessage = nullptr;
}

TEST_F(Twain, DeliveriesWithoutAnImageLeaveThePicture) {
  ds().Queue(Rgb24(8, 8));
  // The count applies to the next transfer, not to the image queued after it: the 8 by 8 image is
  // the one lost, and the 3 by 5 one arrives.
  ds().SetValue(kDsSmallHandle, 1);
  ds().Queue(Rgb24(3, 5));
  TEnhTwain* twain = MakeTwain();
  int captures = 0;
  twain->OnCapture = [&](TObject*) { ++captures; };
  twain->Acquire(false);
  EXPECT_EQ(captures, 1);
  EXPECT_EQ(twain->picture()->Width(), 3);
}

// ---------------------------------------------------------------------------
// Errors.

TEST_F(Twain, ErrorBoxesFollowTheConditionCode) {
  // The condition is what DAT_STATUS reports after the failed MSG_ENABLEDS. Code 5, an operation
  // error, shows no box; codes without a text of their own share the "unknown" one.
  struct Case {
    int condition;
    const char* text;  // nullptr: no box
  } cases[] = {
      {0, "Sorry, detailed error status returns success"},
      {1, "Bummer, there is a TWAIN error"},
      {2, "Sorry, there is not enough memory to acquire"},
      {3, "Sorry, no TWAIN SOURCE found in the TWAIN directory"},
      {4, "Sorry, the TWAIN source is already in use"},
      {5, nullptr},
      {6, "Sorry, capability error has occurred"},
      {7, "Sorry, unknown error code returned"},
      {8, "Sorry, unknown error code returned"},
      {9, "Sorry, protocol error has occurred"},
      {10, "Sorry, bad value"},
      {11, "Sorry, DG DAT MSG is out of expected sequence"},
      {12, "Sorry, unknown error code returned"},
  };
  // One component for the whole table, so each case also shows that the failure before it left
  // nothing open.
  TEnhTwain* twain = MakeTwain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    boxes_.clear();
    // Overrides the condition recorded by the scripted failure, 0 included, which is how "success"
    // can be reported after an error.
    ds().SetValue(kDsStatus, c.condition);
    // Given once, so it has to be set again in each round.
    ds().Answer(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, 1);
    twain->Acquire(false);
    if (c.text) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].Kind, dkMessageBox);
      EXPECT_EQ(boxes_[0].Caption, "TWAIN Error");
      EXPECT_EQ(boxes_[0].Text, c.text);
      EXPECT_EQ(boxes_[0].Type, UINT(MB_OK));
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
    // The source and the manager are closed again.
    EXPECT_FALSE(twain->Connection()->SourceOpen());
    EXPECT_FALSE(twain->Connection()->ManagerOpen());
  }
  // The next acquisition starts afresh.
  ds().SetValue(kDsStatus, -1);
  ds().Queue(Rgb24());
  boxes_.clear();
  log_.clear();
  twain->Acquire(false);
  EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
  // A single OPENDSM shows that the manager was opened anew and without a retry.
  EXPECT_EQ(Only(log_, {"OPENDSM"}).size(), 1u);
  EXPECT_FALSE(twain->picture()->Empty());
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
}

// A failed acquisition says why, once, and leaves the source and the
// manager closed: Select Source and the next acquisition then work.
TEST_F(Twain, AFailedAcquisitionSaysWhyAndBothCommandsWorkAfterIt) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* text;  // empty: the source manager's own reason, whatever it is
  } cases[] = {
      // The manager answers for a source it could not open (Wine's with a
      // condition that shows nothing by itself).
      {"the source cannot be opened",
       [] {
         // Code 5 alone shows no box, as the table above has it, so the expected box must come
         // from how a failed opening is reported.
         ds().SetValue(kDsFailCondition, TWCC_OPERATIONERROR);
         ds().Answer(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, TWRC_FAILURE, 1);
       },
       ""},
      {"the source cannot be enabled",
       [] {
         ds().SetValue(kDsFailCondition, TWCC_LOWMEMORY);
         ds().Answer(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, TWRC_FAILURE, 1);
       },
       "Sorry, there is not enough memory to acquire"},
      {"its transfers fail",
       [] {
         ds().SetValue(kDsFailCondition, TWCC_BUMMER);
         ds().Queue(Rgb24());
         // Just enough failures to use up the attempts for the one queued image, giving one box.
         ds().Answer(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, TWRC_FAILURE, TTwain::kNativeTransferAttempts);
       },
       "Bummer, there is a TWAIN error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ds().Reset();
    ds().SetValue(kDsStatus, -1);
    boxes_.clear();
    log_.clear();
    TEnhTwain* twain = MakeTwain();
    // Run after the component exists, so nothing the constructor does can use up the scripted
    // answers.
    c.fail();
    twain->Acquire(false);
    ASSERT_EQ(boxes_.size(), 1u) << Joined(log_);
    EXPECT_FALSE(boxes_[0].Text.empty());
    // An empty text means just that there was some box with some text, which was checked above.
    if (*c.text) {
      EXPECT_EQ(boxes_[0].Text, c.text);
    }
    EXPECT_FALSE(twain->Connection()->SourceOpen());
    EXPECT_FALSE(twain->Connection()->ManagerOpen());

    // Select Source shows the manager's dialog, with no error.
    boxes_.clear();
    {
      ModalResponder responder;
      // Arranged before SelectSource, whose dialog is modal and would otherwise wait for a user.
      responder.Press(IDOK);
      EXPECT_TRUE(twain->SelectSource());
      EXPECT_EQ(responder.Seen().size(), 1u);
    }
    EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
    // A second acquisition brings its image.
    ds().Reset();
    ds().Queue(Rgb24());
    // Emptied first, so the image found below must be from this acquisition.
    twain->picture()->Assign(nullptr);
    twain->Acquire(false);
    EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
    EXPECT_FALSE(twain->picture()->Empty());
    FinishCase();
  }
}

namespace {
// Fails every triplet, including the DAT_STATUS that would explain the failure.
TW_UINT16 WINAPI FailingSourceManager(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
  return TWRC_FAILURE;
}
}  // namespace

TEST_F(Twain, AStatusThatCannotBeReadHasItsOwnText) {
  TEnhTwain* twain = MakeTwain();
  // Replaces the logging hook, so nothing is logged here. The component's calls go straight to the
  // failing function.
  DSM_Entry = FailingSourceManager;
  twain->Acquire(false);
  // One box for the whole failure: the unreadable status adds no second one.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].Text, "Sorry, could not get detailed error code");
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
}

TEST_F(Twain, FailedCapabilitiesAreReportedAndNegotiationGoesOn) {
  ds().Queue(Rgb24());
  ds().SetValue(kDsFailCondition, TWCC_BADVALUE);
  // The transfer count and the pixel flavour are refused.
  ds().Answer(DG_CONTROL, DAT_CAPABILITY, MSG_SET, TWRC_FAILURE, 2);
  // Answers are counted per triplet, whichever capability is set: the first two MSG_SETs fail and
  // the third, for the light path, is accepted.
  TEnhTwain* twain = MakeTwain();
  twain->SetPixelFlavor(pfVanilla);
  twain->SetLightPath(lpReflective);
  twain->Acquire(false);
  // No box of its own for the pixel flavour, only the source's reason.
  EXPECT_EQ(Joined(BoxTexts()), "Sorry, bad value\nSorry, bad value\n");
  // LoggingEntry records refused triplets too, so the full list shows that negotiation went on
  // after both refusals.
  EXPECT_EQ(Joined(Only(log_, {"SET "})), "SET 0001=1/4\nSET 111F=1/4\nSET 111E=0/4\n");
  EXPECT_FALSE(twain->picture()->Empty());
}

// A source that cannot describe its image has its transfers dropped and is
// closed, with its reason shown; the next acquisition finds it ready.
TEST_F(Twain, AFailedImageInformationEndsTheAcquisition) {
  ds().Queue(Rgb24());
  // The scripted failure leaves the source in state 6 with its image still queued, which is why
  // the transfers have to be reset before it can be disabled.
  ds().Answer(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, TWRC_FAILURE, 1);
  TEnhTwain* twain = MakeTwain();
  twain->Acquire(false);
  EXPECT_TRUE(twain->picture()->Empty());
  EXPECT_EQ(Joined(BoxTexts()), "Bummer, there is a TWAIN error\n");
  // Taken from the source's log, because log_ names both messages of DAT_PENDINGXFERS "ENDXFER".
  EXPECT_NE(std::string(ds().Log()).find("RESET"), std::string::npos);
  EXPECT_EQ(Joined(Only(log_, {"NATIVEXFER", "DISABLEDS", "CLOSE"})), "DISABLEDS\nCLOSEDS\nCLOSEDSM\n");
  EXPECT_FALSE(twain->Connection()->SourceOpen());
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
  // Scanning again works, with no further box.
  boxes_.clear();
  ds().Queue(Rgb24(7, 5));
  twain->Acquire(false);
  EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
  // A width of 7 proves that the image dropped with the failure, 21 wide, did not come back.
  EXPECT_EQ(twain->picture()->Width(), 7);
}

TEST_F(Twain, AnEnabledSourceThatShowsItsInterfaceAnyway) {
  ds().Queue(Rgb24());
  // TWRC_CHECKSTATUS is not TWRC_SUCCESS, yet the source is enabled; treating it as a failure
  // would show a box and bring no image.
  ds().SetValue(kDsEnableCheckStatus, 1);
  TEnhTwain* twain = MakeTwain();
  twain->Acquire(false);
  EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
  EXPECT_FALSE(twain->picture()->Empty());
}

TEST_F(Twain, ExceptionsOfHandlersGoToTheApplication) {
  std::vector<std::string> caught;
  TObject* from = nullptr;
  // The earlier handler is kept, because the new one refers to local variables and must be
  // replaced before the test ends.
  TExceptionHandler previous = SetApplicationExceptionHandler([&](TObject* sender, std::exception_ptr e) {
    from = sender;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      caught.push_back(x.what());
    }
  });
  ds().Queue(Rgb24());
  ds().Queue(Rgb24(2, 2));
  TEnhTwain* twain = MakeTwain();
  int calls = 0;
  twain->OnCapture = [&](TObject*) {
    // Only the first call throws, so the second shows whether the acquisition survived.
    if (++calls == 1) throw EInvalidOperation("capture failed");
  };
  twain->Acquire(false);
  // Restored before the assertions: an ASSERT leaves the test at once and would skip this.
  SetApplicationExceptionHandler(previous);
  EXPECT_EQ(calls, 2);  // the second image still arrived
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0], "capture failed");
  EXPECT_EQ(from, twain);
  // The picture holds the second image, 2 wide, not the one whose handler threw.
  EXPECT_EQ(twain->picture()->Width(), 2);
}

// ---------------------------------------------------------------------------
// Sources, selection and queries.

TEST_F(Twain, LoadingListsTheSources) {
  TComponent owner(nullptr);
  TEnhTwain* twain;
  {
    // While a reader exists the component counts as being loaded from a form; the list of sources
    // is filled when Finish completes the loading.
    TReader reader(&owner);
    twain = new TEnhTwain(&owner);
    realEntry = DSM_Entry;
    // Hooked between construction and Finish, so the calls that list the sources are logged. The
    // component belongs to owner, and twain_ stays null.
    DSM_Entry = LoggingEntry;
    reader.Finish();
  }
  ASSERT_EQ(twain->Sources()->Count(), 1);
  EXPECT_EQ(twain->Sources()->Strings(0), TESTDS_PRODUCT);
  EXPECT_EQ(twain->Connection(), nullptr);
  // GETNEXT is asked once and ends the list, there being one device. No source is opened just to
  // list it.
  EXPECT_EQ(Joined(log_), "OPENDSM\nGETFIRST\nGETNEXT\nCLOSEDSM\n");
  EXPECT_FALSE(Application->OnMessage);
}

TEST_F(Twain, SelectSourceThroughTheManagersDialog) {
  TEnhTwain* twain = MakeTwain();
  {
    ModalResponder responder;
    // Queues the answer in advance, as SelectSource returns only when the dialog has closed.
    responder.Press(IDOK);
    EXPECT_TRUE(twain->SelectSource());
    ASSERT_EQ(responder.Seen().size(), 1u);
  }
  EXPECT_STREQ(twain->Connection()->SourceIdentity().ProductName, TESTDS_PRODUCT);
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
  // The default is asked for before the dialog is shown, and the manager is closed again although
  // no source was opened.
  EXPECT_EQ(Joined(log_), "OPENDSM\nGETDEFAULT\nUSERSELECT\nCLOSEDSM\n");
  // Cancelled: false, and no error box.
  {
    ModalResponder responder;
    responder.Press(IDCANCEL);
    // The user's cancel is told by the return value alone.
    EXPECT_FALSE(twain->SelectSource());
  }
  EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
  // The chosen source is the one opened.
  ds().Queue(Rgb24());
  twain->Acquire(false);
  EXPECT_FALSE(twain->picture()->Empty());
  EXPECT_NE(std::string(ds().Log()).find("OPENDS " TESTDS_PRODUCT), std::string::npos);
}

template <class T>
Dib Container(const T& value) {
  // The plain bytes of a container structure, in the form SetCap expects them.
  Dib d(sizeof(T));
  std::memcpy(d.data(), &value, sizeof(T));
  return d;
}

// Builds an enumeration container with its items packed one after another at the size of their
// type. The current index is taken as given, so a test can point it past the end.
Dib Enumeration(TW_UINT16 itemType, const std::vector<uint32_t>& items, TW_UINT32 current) {
  // One byte for TWTY_UINT8, four for the two 32-bit types used here, two for the rest.
  size_t size = itemType == TWTY_UINT8 ? 1 : itemType == TWTY_FIX32 || itemType == TWTY_UINT32 ? 4 : 2;
  Dib d(offsetof(TW_ENUMERATION, ItemList) + items.size() * size);
  auto* e = reinterpret_cast<TW_ENUMERATION*>(d.data());
  e->ItemType = itemType;
  e->NumItems = TW_UINT32(items.size());
  e->CurrentIndex = current;
  // Copies the low bytes of each item, which come first in memory on the little-endian machines
  // Windows runs on.
  for (size_t i = 0; i < items.size(); ++i) std::memcpy(e->ItemList + i * size, &items[i], size);
  return d;
}

TEST_F(Twain, PropertiesReadTheCurrentSource) {
  auto one = [](TW_UINT16 type, TW_UINT32 value) { return Container(TW_ONEVALUE{type, value}); };
  // Stores a container in the source; SetCap copies it, so the temporaries can go.
  auto set = [](TW_UINT16 cap, TW_UINT16 con, const Dib& d) { ds().SetCap(cap, con, d.data(), DWORD(d.size())); };
  set(ICAP_PIXELTYPE, TWON_ONEVALUE, one(TWTY_UINT16, 2));
  set(ICAP_UNITS, TWON_ENUMERATION, Enumeration(TWTY_UINT16, {0, 1, 2}, 1));
  set(ICAP_ORIENTATION, TWON_ENUMERATION, Enumeration(TWTY_UINT16, {0, 3}, 1));
  set(ICAP_BITDEPTHREDUCTION, TWON_ENUMERATION, Enumeration(TWTY_UINT8, {0, 3}, 1));
  set(ICAP_BITDEPTH, TWON_ONEVALUE, one(TWTY_UINT16, 24));
  set(ICAP_LIGHTPATH, TWON_ONEVALUE, one(TWTY_UINT16, 7));
  set(CAP_INDICATORS, TWON_ONEVALUE, one(TWTY_BOOL, 1));
  // After the type come minimum, maximum, step, default and current value. The current one is a
  // raw TW_FIX32: 600 in the low half and 0x8000, a half, in the high one, so 600.5.
  TW_RANGE range{TWTY_FIX32, 50, 1200, 1, 300, 600 | 0x80000000u};
  set(ICAP_XRESOLUTION, TWON_RANGE, Container(range));
  set(ICAP_YRESOLUTION, TWON_ENUMERATION, Enumeration(TWTY_UINT16, {0, 1}, 5));  // current past the end
  TEnhTwain* twain = MakeTwain();
  EXPECT_EQ(twain->PixelType(), ptRGB);
  // Index 1 of {0, 1, 2} is the value 1, centimetres; the orientation below reads index 1 of {0,
  // 3}, the value 3, landscape. The result is the item, not the index.
  EXPECT_EQ(twain->Units(), etwuCentimeters);
  EXPECT_EQ(twain->orientation(), orLandscape);
  EXPECT_EQ(twain->BDReduction(), bdrDiffusion);
  // 24 was read without trouble but is no value of the property, so it becomes "unknown"; so does
  // the light path 7.
  EXPECT_EQ(twain->BitDepth(), bdUnknown);
  EXPECT_EQ(twain->LightPath(), lpUnknown);
  EXPECT_EQ(twain->Indicators(), etwbTrue);
  EXPECT_EQ(twain->XRes(), int(600 | 0x80000000u));  // whole part low, fraction high
  // The index 5 lies past the two items, so no current value can be given.
  EXPECT_EQ(twain->YRes(), -1);
  // This capability was not set up, so the source answers TWCC_BADCAP, which reads as "not
  // supported" rather than "unknown".
  EXPECT_EQ(twain->PixelFlavor(), pfNotSupported);
  // Each reading opened the manager and the default source and closed them.
  EXPECT_EQ(Only(log_, {"OPENDSM"}).size(), 10u);
  // Ten properties were read above, and each reading has its own opening and closing of the
  // manager.
  EXPECT_EQ(Only(log_, {"CLOSEDSM"}).size(), 10u);
  // Both prefixes also count the manager's own lines, equally often, so equal totals mean that
  // each opened source was closed.
  EXPECT_EQ(Only(log_, {"OPENDS"}).size(), Only(log_, {"CLOSEDS"}).size());
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
  // The connection opened for the first reading stays.
  EXPECT_TRUE(Application->OnMessage);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Twain, ReadingWhileASourceIsOpenUsesIt) {
  const TW_ONEVALUE v{TWTY_UINT16, 1};
  ds().SetCap(ICAP_PIXELFLAVOR, TWON_ONEVALUE, &v, sizeof v);
  TEnhTwain* twain = MakeTwain();
  twain->OpenConnection();
  TTwain* c = twain->Connection();
  // The manager has to be open before a source can be opened through it.
  ASSERT_TRUE(c->OpenManager());
  ASSERT_TRUE(c->OpenSource());
  log_.clear();
  EXPECT_EQ(twain->PixelFlavor(), pfVanilla);
  // One triplet and nothing else: the open source is used as it is, without a second opening or a
  // closing.
  EXPECT_EQ(Joined(log_), "GET 111F\n");
  EXPECT_TRUE(c->SourceOpen());
  // Closes what the test opened itself, as FinishCase expects the source back in state 3.
  c->ShutDown();
}

// ---------------------------------------------------------------------------
// Conversion of the delivered DIBs.

TEST(TwainDib, ConvertsEveryDepthWithItsPalette) {
  const std::vector<RGBQUAD> mono = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  const std::vector<RGBQUAD> twoColours = {{0, 0, 200, 0}, {40, 220, 10, 0}};
  struct Case {
    const char* name;
    Dib dib;
    // Counts the colours the DIB uses: 5 for an 8-bit image with five. At 24 bits a 256-entry
    // palette is made although the DIB has none.
    int paletteEntries;  // 0: none
    // A table of pure black and white, in either order, gives a real monochrome bitmap. Two other
    // colours must not, as a monochrome bitmap would lose them.
    int bitsPixel;       // of the bitmap; 0: the screen's
    // Nonzero for 16 bits, where widening five bits to eight can be done in two ways: 31 becomes
    // 248 or 255, a difference of 7.
    int tolerance;
  } cases[] = {
      {"24-bit", Rgb24(), 256, 0, 0},
      {"24-bit top-down", MakeDib(24, 9, 7, {}, Colour, true), 256, 0, 0},
      {"8-bit", MakeDib(8, 11, 5, Ramp(256), [](int x, int y) { return (x * 23 + y) & 255; }), 256, 0, 0},
      {"8-bit, 5 colours used", MakeDib(8, 6, 6, Ramp(5), [](int x, int y) { return (x + y) % 5; }, false, 5), 5, 0, 0},
      {"4-bit", MakeDib(4, 13, 3, Ramp(16), [](int x, int y) { return (x + 2 * y) & 15; }), 16, 0, 0},
      {"1-bit", MakeDib(1, 19, 4, mono, [](int x, int y) { return (x + y) % 2; }), 2, 1, 0},
      {"1-bit white and black", MakeDib(1, 9, 2, {mono[1], mono[0]}, [](int x, int) { return x % 2; }), 2, 1, 0},
      // Two colours that are not black and white stay colours.
      {"1-bit coloured", MakeDib(1, 9, 2, twoColours, [](int x, int) { return x % 2; }), 2, 0, 0},
      {"8-bit, 2 colours used", MakeDib(8, 5, 4, twoColours, [](int x, int y) { return (x + y) % 2; }, false, 2), 2,
       0, 0},
      {"4-bit, 2 colours used", MakeDib(4, 5, 4, twoColours, [](int x, int) { return x % 2; }, false, 2), 2, 0, 0},
      {"16-bit", MakeDib(16, 8, 8, {}, Colour), 0, 0, 8},
      {"32-bit", MakeDib(32, 8, 3, {}, Colour), 0, 0, 0},
  };
  HWND window = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as a value that is no palette, so a nonzero entry count below can only come from a
    // palette DibToBitmap stored.
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    HBITMAP bitmap = DibToBitmap(ToGlobal(c.dib), window, palette);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(palette ? int(Entries(palette).size()) : 0, c.paletteEntries);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    if (c.bitsPixel) {
      EXPECT_EQ(bm.bmBitsPixel, c.bitsPixel);
    }
    EXPECT_TRUE(SamePixels(ImageFromPackedDib(c.dib.data()), ImageFromBitmap(bitmap, palette), c.tolerance));
    // Red and blue differ in this entry (28 and 12), so a palette built with the two swapped would
    // be caught.
    if (c.paletteEntries == 5) {
      EXPECT_EQ(Entries(palette)[4].peRed, Ramp(5)[4].rgbRed);
    }
    // Bitmap and palette are the caller's to delete.
    DeleteObject(bitmap);
    if (palette) DeleteObject(palette);
  }
  DestroyWindow(window);
}

TEST(TwainDib, BadBlocksGiveNoBitmap) {
  // At 40 by 40 the DIB takes 40 + 120 * 40 = 4840 bytes. The block is cut to 2420 while its
  // header still promises the full image.
  Dib truncated = Rgb24(40, 40);
  truncated.resize(truncated.size() / 2);
  Dib badDepth = Rgb24();
  reinterpret_cast<BITMAPINFOHEADER*>(badDepth.data())->biBitCount = 7;
  Dib compressed = MakeDib(8, 4, 4, Ramp(256), [](int, int) { return 1; });
  reinterpret_cast<BITMAPINFOHEADER*>(compressed.data())->biCompression = BI_RLE8;
  Dib tooManyColours = MakeDib(8, 4, 4, Ramp(256), [](int, int) { return 1; });
  // The table would need 400000 bytes, far more than the block holds.
  reinterpret_cast<BITMAPINFOHEADER*>(tooManyColours.data())->biClrUsed = 100000;
  // Ten bytes are too few even for the 40-byte info header.
  Dib header(10, 0);
  for (const Dib* d : {&truncated, &badDepth, &compressed, &tooManyColours, &header}) {
    HPALETTE palette = nullptr;
    EXPECT_EQ(DibToBitmap(ToGlobal(*d), nullptr, palette), nullptr);
    // No palette may be left behind when there is no bitmap, as the caller would not know to
    // delete it.
    EXPECT_EQ(palette, nullptr);
  }
  HPALETTE palette = nullptr;
  // A null handle is what a transfer without an image delivers.
  EXPECT_EQ(DibToBitmap(nullptr, nullptr, palette), nullptr);
  // A block that cannot be locked.
  EXPECT_EQ(DibToBitmap(GlobalAlloc(GMEM_MOVEABLE, 0), nullptr, palette), nullptr);
}

TEST(TwainDib, ColourCountsAndPalettes) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  // Depths up to 8 bits default to 2, 16 or 256 colours; deeper ones default to none. A nonzero
  // biClrUsed wins at 8 and 24 bits, as the cases with 12 and 3 show.
  struct Case {
    int bits;
    DWORD used;
    int count;
  } cases[] = {{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 12, 12}, {16, 0, 0}, {24, 0, 0}, {24, 3, 3}, {32, 0, 0}};
  for (const Case& c : cases) {
    h.biBitCount = WORD(c.bits);
    h.biClrUsed = c.used;
    EXPECT_EQ(DibColorCount(&h), c.count) << c.bits << " " << c.used;
  }
  // The older header has no count of used colours, so its 4 bits alone give 16.
  BITMAPCOREHEADER core{sizeof core, 4, 4, 1, 4};
  EXPECT_EQ(DibColorCount(&core), 16);
  EXPECT_EQ(CreateDibPalette(&core), nullptr);  // only info headers have one
  // The loop left h at 32 bits; now a 16-bit DIB without a table has no colours to make a palette
  // from.
  h.biBitCount = 16;
  h.biClrUsed = 0;
  EXPECT_EQ(CreateDibPalette(&h), nullptr);
}

// ---------------------------------------------------------------------------
// Without a source manager (run with twain_32 switched off).

class TwainWithoutLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Probes for the library the same way a program would load it. A run with it present has
    // nothing to test here and is skipped.
    HMODULE m = LoadLibraryA("TWAIN_32.DLL");
    if (m) {
      // Balances the load above before skipping, as GTEST_SKIP leaves SetUp at once.
      FreeLibrary(m);
      GTEST_SKIP() << "TWAIN_32.DLL is present";
    }
    SetDialogResponder([this](TDialogRequest& r) {
      boxes_.push_back(r.Text);
      return IDOK;
    });
  }
  void TearDown() override { SetDialogResponder({}); }
  std::vector<std::string> boxes_;
};

TEST_F(TwainWithoutLibrary, EverythingQuietlyDoesNothing) {
  TComponent owner(nullptr);
  TEnhTwain* twain;
  {
    // Loading from a form is included because it is the moment the sources are listed, which must
    // not fail without a library.
    TReader reader(&owner);
    twain = new TEnhTwain(&owner);
    reader.Finish();
  }
  EXPECT_FALSE(twain->LibraryLoaded());
  EXPECT_EQ(DSM_Entry, nullptr);
  EXPECT_EQ(twain->Sources()->Count(), 0);
  // Must simply return: no box, no exception and no picture, as checked below and at the end.
  twain->Acquire(false);
  EXPECT_TRUE(twain->picture()->Empty());
  EXPECT_FALSE(twain->SelectSource());
  EXPECT_EQ(twain->Indicators(), etwbNotSupported);
  EXPECT_EQ(twain->PixelType(), ptNotSupported);
  // 0 here, unlike the -1 that a source with an unusable answer gives.
  EXPECT_EQ(twain->XRes(), 0);
  EXPECT_EQ(twain->YRes(), 0);
  // The connection object is made even without a library, so code that looks at it finds a closed
  // one and not null.
  ASSERT_NE(twain->Connection(), nullptr);
  EXPECT_FALSE(twain->Connection()->ManagerOpen());
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace

// ---------------------------------------------------------------------------
// Source managers that found no source, or two (each suite runs in a
// process of its own: the source manager looks for sources once).

namespace {

// The sources that the source manager of this process finds, as the
// ctest entry running it says (ORVO_TWAIN_SOURCES); other processes skip
// these suites.
int SourcesOfThisProcess() {
  const char* v = std::getenv("ORVO_TWAIN_SOURCES");
  // Unset gives -1, which matches neither suite, so both are skipped in an ordinary run.
  return v ? std::atoi(v) : -1;
}

// The parameter is the number of sources this suite needs. It is compared with the process's own
// number in all three functions below, since one process can serve just one count.
template <int Sources>
class TwainSources : public Twain {
 protected:
  static void SetUpTestSuite() {
    // Returns before anything is installed, so source_ stays null in a skipped suite.
    if (SourcesOfThisProcess() != Sources) return;
    Twain::SetUpTestSuite();
    // Before the source manager first looks for sources.
    if (installed_) ds().SetValue(kDsDevices, Sources);
  }
  void SetUp() override {
    if (SourcesOfThisProcess() != Sources) GTEST_SKIP() << "runs in a process of its own";
    // The reset in here keeps the device count set for the suite, as TestDS_Reset carries it over.
    Twain::SetUp();
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and the base version would go through the null
    // source_.
    if (SourcesOfThisProcess() == Sources) Twain::TearDown();
  }
};

using TwainWithoutSource = TwainSources<0>;
using TwainTwoSources = TwainSources<2>;

}  // namespace

TEST_F(TwainWithoutSource, AcquiringSaysThatThereIsNoSource) {
  TEnhTwain* twain = MakeTwain();
  twain->Acquire(false);
  // One box with the text for TWCC_NODS, not a second one for the opening that could not follow.
  EXPECT_EQ(Joined(BoxTexts()), "Sorry, no TWAIN SOURCE found in the TWAIN directory\n");
  EXPECT_TRUE(twain->picture()->Empty());
  EXPECT_FALSE(twain->Connection()->SourceOpen());
  twain->Connection()->CloseManager();
}

TEST_F(TwainTwoSources, TheChosenSourceIsTheOneOpened) {
  TEnhTwain* twain = MakeTwain();
  {
    ModalResponder responder;
    // The second source of the source manager's list.
    responder.Then([](HWND dialog) {
      // The dialog's list is found by its window class.
      HWND list = FindWindowExA(dialog, nullptr, "ListBox", nullptr);
      // Indices count from 0, so 1 is the second source. Setting the selection sends the dialog no
      // notification; the click on OK then makes it read the list.
      SendMessageA(list, LB_SETCURSEL, 1, 0);
      ModalResponder::Click(dialog, IDOK);
    });
    EXPECT_TRUE(twain->SelectSource());
  }
  EXPECT_STREQ(twain->Connection()->SourceIdentity().ProductName, TESTDS_PRODUCT2);
  ds().Queue(Rgb24());
  twain->Acquire(false);
  EXPECT_FALSE(twain->picture()->Empty());
  // The first product's name is the beginning of the second's, so the search must be for the
  // longer one to tell them apart.
  EXPECT_NE(std::string(ds().Log()).find("OPENDS " TESTDS_PRODUCT2), std::string::npos) << ds().Log();
  // Also on a later connection, and for readings.
  twain->CloseConnection();
  // Empties the source's log, so the name found below must come from the new opening. The two
  // devices stay announced.
  ds().Reset();
  // No capability is set up, so the value itself says little; the reading matters because it opens
  // a source, which must be the chosen one.
  EXPECT_EQ(twain->PixelType(), ptNotSupported);
  EXPECT_NE(std::string(ds().Log()).find("OPENDS " TESTDS_PRODUCT2), std::string::npos) << ds().Log();
  EXPECT_TRUE(boxes_.empty()) << Joined(BoxTexts());
}
