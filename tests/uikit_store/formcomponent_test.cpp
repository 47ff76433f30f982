// The form component: the placement value "FrameForm" written at the form's
// end and restored at its start, colour and font, size limits, the window
// messages it turns into events, file drops and resolution adaptation.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "extctrls.h"
#include "fixtures.h"
#include "formcomponent.h"
#include "kitroutines.h"
#include "stdctrls.h"
#include "wndproccomponent.h"

using namespace storetest;

namespace {

// A main window built in code, as the programs build theirs.
class TFrameForm : public TForm {
  // The constructor stands in for loading a form: everything between the creation of Reader and
  // Reader.Finish counts as the loading phase, and DoCreate follows it. The order matters, because
  // the component's settings must be complete before the form's creation code runs.
  ORVO_CLASS(TFrameForm, TForm)
  using Setup = std::function<void(TFrameForm*)>;
  explicit TFrameForm(TComponent* AOwner, const Setup& Configure = nullptr) : TForm(AOwner) {
    TReader Reader(this);
    // These are the designed bounds that later tests count on: left 50, top 60, width 400, height
    // 300. A form that restores nothing and is not centred keeps them.
    SetBounds(50, 60, 400, 300);
    JovForm1 = new TJovForm(this);
    JovForm1->SetName("JovForm1");
    JovForm1->SetIniUse(ioUseGlobal);
    JovForm1->OnNoRestoreData = [this](TObject*) { ++NoRestoreData; };
    OnCreate = TNotifyEvent(this, &TFrameForm::FormCreate);
    OnDestroy = TNotifyEvent(this, &TFrameForm::FormDestroy);
    // Configure runs after the defaults above, so a test can override them, and before Finish and
    // DoCreate, so its settings take part in the restore.
    if (Configure) Configure(this);
    Reader.Finish();
    DoCreate();
  }
  // DoDestroy is called here rather than left to the base class, while the counters and handlers
  // of this class still exist.
  ~TFrameForm() override { DoDestroy(); }

  void FormCreate(TObject*) {
    ++Creates;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(Handle(), &wp);
    // Keeps the placement as OnCreate found it, so a test can tell a restore made before this
    // handler from one made after it.
    PlacementAtCreate = wp.rcNormalPosition;
  }
  void FormDestroy(TObject*) {
    // The counter lives in the test, not in the form, because it is read after the form is gone.
    // It must outlive the form, and null means nobody is counting.
    if (Destroyed) ++*Destroyed;
  }

  TJovForm* JovForm1;
  int Creates = 0;
  int NoRestoreData = 0;
  RECT PlacementAtCreate{};
  int* Destroyed = nullptr;
};
ORVO_CLASS_INFO(TFrameForm)

RECT NormalRect(HWND wnd) {
  WINDOWPLACEMENT wp{};
  // GetWindowPlacement needs the length filled in beforehand. The rectangle it returns is the
  // restored one even while the window is minimised or maximised, and it is in workspace
  // coordinates.
  wp.length = sizeof wp;
  GetWindowPlacement(wnd, &wp);
  return wp.rcNormalPosition;
}

std::string RectText(const RECT& r) {
  // Comparing text instead of RECT makes a failed check print all four edges.
  return JoinIntegers({int(r.left), int(r.top), int(r.right), int(r.bottom)}, ',');
}

MINMAXINFO AskMinMax(HWND wnd) {
  MINMAXINFO info{};
  // The made-up sizes 5000, 1111 and 2222 mark fields the component leaves alone: if one comes
  // back unchanged, no limit was applied to it. The fields not set here start at zero.
  info.ptMaxTrackSize = POINT{5000, 5000};
  info.ptMaxSize = POINT{1111, 2222};
  SendMessageA(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  return info;
}

// Destroying a form normally writes its placement under Common. Tests that must keep a stored
// text, or want no write at the end, therefore call SetIniUse(ioNone) first.
struct FormComponentTest : StoreFixture {
  std::string Common() const { return scratch.Path() + "\\Common"; }
  std::string Stored(const std::string& name) { return RawString(HKEY_CURRENT_USER, Common(), name); }
  void Store(const std::string& name, const std::string& value) { WriteRaw(HKEY_CURRENT_USER, Common(), name, value); }
  std::unique_ptr<TFrameForm> Make(const TFrameForm::Setup& setup = nullptr) {
    // The form gets the application as owner, yet the test holds it too. Resetting the pointer is
    // how a test plays the program's exit and triggers the save.
    return std::make_unique<TFrameForm>(app.get(), setup);
  }
};

// The programs' settings.
void AsTheProgramsSetIt(TFrameForm* f) {
  f->JovForm1->SetIniKey("FrameForm");
  f->JovForm1->SetOptions({foAutoCenter, foAutoShow, foTryAdaptRes, foRestoreOnce});
}

}  // namespace

TEST_F(FormComponentTest, Defaults) {
  auto form = Make();
  TJovForm* c = form->JovForm1;
  EXPECT_EQ(c->IniKey(), "FrameForm");  // the class name without its first letter
  EXPECT_EQ(c->Section(), "Common");
  EXPECT_EQ(c->IniSaveOptions(), (TJovFormIniSaveOptions{soPos, soSize, soState}));
  EXPECT_EQ(c->Options(), TJovFormOptions{foAutoShow});
  EXPECT_EQ(c->DesignPPI(), 96);
  EXPECT_EQ(c->Effect(), deNone);
  EXPECT_FALSE(c->AcceptFiles());
  EXPECT_TRUE(c->Enabled());
  EXPECT_TRUE(c->Hooked());
  EXPECT_EQ(c->WindowKind(), 0);

  // An owner that is no form has no window and no class name to derive a key from, so the key
  // falls back to "Form" and Hook reports false instead of raising.
  TComponent plain(nullptr);
  TJovForm loose(&plain);
  EXPECT_EQ(loose.IniKey(), "Form");
  EXPECT_EQ(loose.GetWindowHandle(), nullptr);
  EXPECT_FALSE(loose.Hook());
}

TEST_F(FormComponentTest, FirstStartCentresAndAtExitWritesThePlacement) {
  // Colour and font texts are planted although the save options do not include them. The checks at
  // the end expect the save to remove such leftovers, not merely to skip them.
  Store("FrameFormColor", "clRed");
  Store("FrameFormFont", "Arial,10,clWindowText,1,0,0,0");
  auto form = Make(AsTheProgramsSetIt);
  // No "FrameForm" value exists yet, so the component reports missing data once and centres the
  // designed 400 by 300 window.
  EXPECT_EQ(form->NoRestoreData, 1);
  EXPECT_EQ(form->Left(), (Screen->Width() - 400) / 2);
  EXPECT_EQ(form->Top(), (Screen->Height() - 300) / 2);
  EXPECT_EQ(form->Creates, 1);

  form->SetBounds(100, 120, 500, 400);
  form.reset();
  // The last four numbers are edges, not sizes: left 100, top 120, right 100 + 500 = 600, bottom
  // 120 + 400 = 520.
  EXPECT_EQ(Stored("FrameForm"), "200,0,1,100,120,600,520");
  // Starts as true so that the false checked below can only have come from RawString.
  bool found = true;
  RawString(HKEY_CURRENT_USER, Common(), "FrameFormColor", &found);
  EXPECT_FALSE(found);
  RawString(HKEY_CURRENT_USER, Common(), "FrameFormFont", &found);
  EXPECT_FALSE(found);
}

TEST_F(FormComponentTest, FrameFormRoundTrip) {
  auto first = Make(AsTheProgramsSetIt);
  first->SetBounds(70, 80, 450, 350);
  // The first form must be gone before the second is made, since its destruction writes the value
  // that the second one reads.
  first.reset();
  auto second = Make(AsTheProgramsSetIt);
  EXPECT_EQ(second->NoRestoreData, 0);
  // 70 + 450 = 520 and 80 + 350 = 430, so position and size both survived the trip through the
  // registry.
  EXPECT_EQ(RectText(NormalRect(second->Handle())), "70,80,520,430");
  EXPECT_EQ(second->Left(), 70);
  EXPECT_EQ(second->Width(), 450);
  // Restored before the form's own OnCreate code ran.
  EXPECT_EQ(RectText(second->PlacementAtCreate), "70,80,520,430");
  EXPECT_TRUE(IsWindowVisible(second->Handle()));
}

TEST_F(FormComponentTest, StoredPlacementIsShownOnlyWithAutoShow) {
  Store("FrameForm", "200,0,1,10,20,810,620");
  {
    // The default options contain foAutoShow, so restoring also shows the window without a call to
    // Show.
    auto form = Make();
    EXPECT_EQ(RectText(NormalRect(form->Handle())), "10,20,810,620");
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    form->SetBounds(10, 20, 800, 600);  // keep the value for the next form
  }
  // With an empty option set the placement is still applied, but the window stays hidden until
  // someone shows it.
  auto hidden = Make([](TFrameForm* f) { f->JovForm1->SetOptions({}); });
  EXPECT_EQ(RectText(NormalRect(hidden->Handle())), "10,20,810,620");
  EXPECT_FALSE(IsWindowVisible(hidden->Handle()));
}

TEST_F(FormComponentTest, TextsThatAreNoPlacementCountAsMissing) {
  // Each text breaks the format in one way, such as six or eight numbers instead of seven, a
  // different first number, a letter, or a gap between commas. A bad text is refused as a whole,
  // with no partial use of its good numbers.
  for (const char* text : {"200,0,1,10,20,810", "200,0,1,10,20,810,620,5", "201,0,1,10,20,810,620", "",
                           "200,0,1,10,x,810,620", "200,,1,10,20,810,620"}) {
    Store("FrameForm", text);
    auto form = Make([](TFrameForm* f) { f->JovForm1->SetOptions({foAutoShow, foAutoCenter}); });
    // A refused text behaves like a first start: the event fires, the form is centred, and
    // foAutoShow alone does not show the window.
    EXPECT_EQ(form->NoRestoreData, 1) << text;
    EXPECT_EQ(form->Creates, 1) << "the form's own creation ran: " << text;
    EXPECT_EQ(form->Left(), (Screen->Width() - 400) / 2) << text;
    EXPECT_FALSE(IsWindowVisible(form->Handle())) << text;
    form->JovForm1->SetIniUse(ioNone);  // keep the stored text for the next case
  }
}

TEST_F(FormComponentTest, PlacementsOffTheScreenAreBroughtBackWhole) {
  // Workspace coordinates begin at the corner of the work area, so the expected rectangles use
  // only its width and height and not its offset.
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  const int w = work.right - work.left, h = work.bottom - work.top;
  struct Case {
    const char* stored;
    RECT expected;  // in workspace coordinates
  };
  // The window is shifted rather than shrunk unless it is too large. In the first case 5000 to
  // 5800 is 800 wide, so it moves to w - 800 while top 20 stays. In the second, -2000 to -1600 is
  // 400 wide and lands at 0 to 400, with top -50 raised to 0.
  for (const Case& c : {
           Case{"200,0,1,5000,20,5800,620", RECT{w - 800, 20, w, 620}},        // beyond the right edge
           Case{"200,0,1,-2000,-50,-1600,250", RECT{0, 0, 400, 300}},          // a monitor removed on the left
           Case{"200,0,1,100,-400,500,-100", RECT{100, 0, 500, 300}},          // above the top
           Case{"200,0,1,-10,-10,9000,9000", RECT{0, 0, w, h}},                // larger than the screen
           Case{"200,0,1,600,700,1000,1000", RECT{600, h - 300, 1000, h}},     // partly below the bottom
       }) {
    Store("FrameForm", c.stored);
    auto form = Make();
    EXPECT_EQ(RectText(NormalRect(form->Handle())), RectText(c.expected)) << c.stored;
    form->JovForm1->SetIniUse(ioNone);
  }
}

TEST_F(FormComponentTest, AWindowClosedMinimisedComesBackRestored) {
  // This text and the one stored further down differ only in the second number. With 0 the
  // minimised window returns at its normal size, with 2 it returns maximised.
  Store("FrameForm", "200,0,2,30,40,430,340");
  {
    auto form = Make();
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_FALSE(IsIconic(form->Handle()));
    EXPECT_FALSE(IsZoomed(form->Handle()));
    // Minimising does not disturb the stored normal rectangle, which must come back exactly.
    EXPECT_EQ(RectText(NormalRect(form->Handle())), "30,40,430,340");
    form->JovForm1->SetIniUse(ioNone);
  }
  // Maximised before it was minimised: maximised again.
  Store("FrameForm", "200,2,2,30,40,430,340");
  auto form = Make();
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(IsIconic(form->Handle()));
  EXPECT_TRUE(IsZoomed(form->Handle()));
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, PositionOrSizeAlone) {
  // The stored rectangle is 200 wide and 300 high, while the designed form is 400 by 300 at 50,60.
  // Position alone gives 10 + 400 = 410 on the right.
  Store("FrameForm", "200,0,1,10,20,210,320");
  auto posOnly = Make([](TFrameForm* f) { f->JovForm1->SetIniSaveOptions({soPos}); });
  EXPECT_EQ(RectText(NormalRect(posOnly->Handle())), "10,20,410,320");  // the designed size
  EXPECT_FALSE(IsWindowVisible(posOnly->Handle()));  // without the state nothing shows the window
  // Without this the reset below would write the mixed rectangle and the second half would start
  // from the wrong text.
  posOnly->JovForm1->SetIniUse(ioNone);
  posOnly.reset();

  auto sizeOnly = Make([](TFrameForm* f) { f->JovForm1->SetIniSaveOptions({soSize}); });
  // Size alone gives 50 + 200 = 250 on the right and 60 + 300 = 360 at the bottom.
  EXPECT_EQ(RectText(NormalRect(sizeOnly->Handle())), "50,60,250,360");  // the designed place
  sizeOnly->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, RestoringTwiceDoesNoHarm) {
  Store("FrameForm", "200,0,1,30,40,330,340");
  auto form = Make();
  // Make has already restored once, so these are the second and third passes. The rectangle must
  // not drift, and no pass may report missing data.
  form->JovForm1->RestoreState();
  form->JovForm1->RestoreState();
  EXPECT_EQ(RectText(NormalRect(form->Handle())), "30,40,330,340");
  EXPECT_EQ(form->NoRestoreData, 0);
}

TEST_F(FormComponentTest, ColourAndFontRoundTrip) {
  // Both forms need the same options: the first to write colour and font, the second to read them.
  auto withBoth = [](TFrameForm* f) { f->JovForm1->SetIniSaveOptions({soPos, soSize, soState, soColor, soFont}); };
  {
    auto form = Make(withBoth);
    form->SetColor(clTeal);
    form->Font()->SetName("Courier New");
    form->Font()->SetSize(12);
    form->Font()->SetStyle({fsBold});
    form->Font()->SetColor(0x00336699);
  }
  EXPECT_EQ(Stored("FrameFormColor"), "clTeal");
  // After name, size and colour come four style flags, the first of which is bold. A colour
  // without a name is written as hexadecimal, whereas the form's colour above is stored by its
  // name.
  EXPECT_EQ(Stored("FrameFormFont"), "Courier New,12,$00336699,1,0,0,0");
  auto again = Make(withBoth);
  EXPECT_EQ(again->Color(), clTeal);
  EXPECT_EQ(again->Font()->Name(), "Courier New");
  EXPECT_EQ(again->Font()->Size(), 12);
  EXPECT_EQ(again->Font()->Style(), TFontStyles{fsBold});
  EXPECT_EQ(again->Font()->Color(), 0x00336699);
}

TEST_F(FormComponentTest, DamagedColourAndFontAreLeftAlone) {
  Store("FrameFormColor", "notacolour");
  // Only the fourth field is bad, yet the name Arial must not be applied either. The font is taken
  // whole or not at all.
  Store("FrameFormFont", "Arial,10,clRed,x,0,0,0");
  auto form = Make([](TFrameForm* f) { f->JovForm1->SetIniSaveOptions({soPos, soColor, soFont}); });
  EXPECT_EQ(form->Color(), clBtnFace);
  EXPECT_NE(form->Font()->Name(), "Arial");
  EXPECT_EQ(form->Creates, 1);
}

TEST_F(FormComponentTest, LimitsInPixelsAndFractionsOfTheScreen) {
  auto form = Make([](TFrameForm* f) {
    // A negative limit is a fraction of the screen: -2 means half, -4 a quarter, -1 all of it. A
    // positive one is in pixels, and zero sets no limit.
    f->JovForm1->SetTrackMaxWidth(-2);
    f->JovForm1->SetTrackMaxHeight(500);
    f->JovForm1->SetTrackMinWidth(150);
    f->JovForm1->SetTrackMinHeight(-4);
    f->JovForm1->SetMaximizedWidth(-1);
    f->JovForm1->SetMaximizedPosY(7);
  });
  const int w = Screen->Width(), h = Screen->Height();
  MINMAXINFO info = AskMinMax(form->Handle());
  EXPECT_EQ(info.ptMaxTrackSize.x, w / 2);
  // A pixel maximum larger than the screen is cut down to the screen height.
  EXPECT_EQ(info.ptMaxTrackSize.y, std::min(500, h));
  EXPECT_EQ(info.ptMinTrackSize.x, 150);
  EXPECT_EQ(info.ptMinTrackSize.y, h / 4);
  EXPECT_EQ(info.ptMaxSize.x, w);
  EXPECT_EQ(info.ptMaxSize.y, 2222);  // no value: as the system had it
  EXPECT_EQ(info.ptMaxPosition.y, 7);

  // The system keeps the window within the limits.
  form->SetBounds(0, 0, w - 10, 300);
  EXPECT_LE(form->Width(), w / 2);

  // A new display size: the fractions follow it.
  SendMessageA(form->Handle(), WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
  info = AskMinMax(form->Handle());
  EXPECT_EQ(info.ptMaxTrackSize.x, 400);
  EXPECT_EQ(info.ptMinTrackSize.y, 150);
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, LimitSettersRefuseContradictions) {
  TComponent owner(nullptr);
  TJovForm c(&owner);
  c.SetTrackMaxWidth(400);
  // A refused value leaves the old one in place instead of being clamped. The minimum 500 exceeds
  // the maximum 400, so the minimum stays 0, and later the maximum 200 lies below the minimum 300,
  // so it stays 400.
  c.SetTrackMinWidth(500);
  EXPECT_EQ(c.TrackMinWidth(), 0);
  c.SetTrackMinWidth(300);
  c.SetTrackMaxWidth(200);
  EXPECT_EQ(c.TrackMaxWidth(), 400);
  c.SetTrackMaxWidth(0);  // no maximum is always fine
  EXPECT_EQ(c.TrackMaxWidth(), 0);
  // Fractions go down to a hundredth of the screen. -101 is out of range and ignored, and -100 is
  // the last value accepted.
  c.SetTrackMinHeight(-101);
  EXPECT_EQ(c.TrackMinHeight(), 0);
  c.SetTrackMinHeight(-100);
  EXPECT_EQ(c.TrackMinHeight(), -100);
  EXPECT_EQ(c.PixelLimit(TJovForm::kMinH), c.ScreenHeight() / 100);
}

TEST_F(FormComponentTest, TrackLimitsApplyAtCreation) {
  auto wide = Make([](TFrameForm* f) {
    // The bounds break both limits, 200 being under the minimum 300 and 100 over the maximum 80.
    // The finished form must already obey them without a later resize.
    f->SetBounds(10, 10, 200, 100);
    f->JovForm1->SetTrackMinWidth(300);
    f->JovForm1->SetTrackMaxHeight(80);
  });
  EXPECT_EQ(wide->Width(), 300);
  EXPECT_EQ(wide->Height(), 80);
  wide->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, AWindowMadeAnewIsHookedAgain) {
  auto form = Make([](TFrameForm* f) { f->JovForm1->SetTrackMinWidth(300); });
  form->JovForm1->SetIniUse(ioNone);
  form->Show();
  form->SetBorderStyle(bsSingle);  // a new window
  form->RecreateWnd();
  ASSERT_TRUE(form->HandleAllocated());
  // Hooking the new window may depend on a message still in the queue, so the test runs the loop
  // instead of checking at once.
  EXPECT_TRUE(PumpUntil([&] { return form->JovForm1->Hooked(); }));
  // The hook flag alone would not prove much. The limit in the answer shows that messages really
  // reach the component through the new window.
  EXPECT_EQ(AskMinMax(form->Handle()).ptMinTrackSize.x, 300);
}

TEST_F(FormComponentTest, AWindowMadeAnewWhileHiddenIsHookedWhenShown) {
  auto form = Make([](TFrameForm* f) {
    AsTheProgramsSetIt(f);
    f->JovForm1->SetTrackMinWidth(300);
  });
  form->Hide();
  form->SetBorderStyle(bsSingle);
  // The hidden form now has no window at all, so there is nothing to hook until Show creates one.
  form->RecreateWnd();
  ASSERT_FALSE(form->HandleAllocated()) << "a hidden form makes its window when shown";
  // The program's loop runs meanwhile; the window comes only with Show.
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(form->JovForm1->Hooked());
  form->Show();
  // Checked without pumping, so the hook must be in place by the time Show returns.
  EXPECT_TRUE(form->JovForm1->Hooked());
  EXPECT_EQ(AskMinMax(form->Handle()).ptMinTrackSize.x, 300) << "the size limits";
  form->SetBounds(100, 120, 500, 400);
  form.reset();
  EXPECT_EQ(Stored("FrameForm"), "200,0,1,100,120,600,520") << "the placement saved";
}

TEST_F(FormComponentTest, WhenNoWindowProcedureIsLeftHookingFailsVisibly) {
  auto form = Make();
  form->JovForm1->SetIniUse(ioNone);
  std::vector<TJovWndProcComponent*> hooked;
  bool refused = false;
  // The loop goes past the expected limit of 256 so that it ends even if no refusal comes, which
  // the check after it then reports.
  for (int i = 0; i < 300 && !refused; ++i) {
    auto* c = new TJovWndProcComponent(form.get());
    try {
      EXPECT_TRUE(c->Hook());
      hooked.push_back(c);
    } catch (const EOutOfResources&) {
      // The component that failed is not put in the list. It stays owned by the form and is freed
      // with it.
      refused = true;
      EXPECT_FALSE(c->Hooked());
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_LE(hooked.size(), 256u);
  // The window still works through all of them, and gets its own back.
  SendMessageA(form->Handle(), WM_NULL, 0, 0);
  // Freed from last to first, because the newest hook is on top of the chain and each one can then
  // hand the window back to the one below it.
  for (auto it = hooked.rbegin(); it != hooked.rend(); ++it) delete *it;
}

TEST_F(FormComponentTest, MessagesBecomeEvents) {
  auto form = Make();
  TJovForm* c = form->JovForm1;
  std::vector<std::string> log;
  // The handlers append to one shared log, so the comparison at the end checks the arguments, the
  // order, and that no event came twice or unasked.
  c->OnMove = [&](TObject*) { log.push_back("move"); };
  c->OnSize = [&](TObject*, int x, int y, WORD flag) { log.push_back(JoinIntegers({x, y, flag}, ' ')); };
  c->OnSysColorChange = [&](TObject*) { log.push_back("syscolor"); };
  c->OnFontChange = [&](TObject*) { log.push_back("font"); };
  c->OnTimeChange = [&](TObject*) { log.push_back("time"); };
  c->OnPaintIcon = [&](TObject*) { log.push_back("painticon"); };
  c->OnIniChange = [&](TObject*, const std::string& s) { log.push_back("ini " + s); };
  c->OnDevModeChange = [&](TObject*, const std::string& s) { log.push_back("devmode " + s); };
  c->OnSpoolerStatus = [&](TObject*, int v) { log.push_back("spooler " + IntToStr(v)); };
  c->OnCompacting = [&](TObject*, int v) { log.push_back("compacting " + IntToStr(v)); };
  c->OnAPMResume = [&](TObject*) { log.push_back("resume"); };
  c->OnAPMCriticalResume = [&](TObject*) { log.push_back("critical"); };
  c->OnDisplayChange = [&](TObject*, int x, int y, WORD bits) { log.push_back("display " + JoinIntegers({x, y, bits}, ' ')); };
  HWND wnd = form->Handle();
  SendMessageA(wnd, WM_MOVE, 0, MAKELPARAM(5, 6));
  // Width 320 and height 200 travel in the low and high words, and SIZE_RESTORED is 0, which gives
  // "320 200 0".
  SendMessageA(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 200));
  SendMessageA(wnd, WM_SYSCOLORCHANGE, 0, 0);
  SendMessageA(wnd, WM_FONTCHANGE, 0, 0);
  SendMessageA(wnd, WM_TIMECHANGE, 0, 0);
  SendMessageA(wnd, WM_PAINTICON, 0, 0);
  SendMessageA(wnd, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("intl"));
  // A null section name is allowed for this message and must arrive as empty text, logged as "ini
  // " with nothing after it.
  SendMessageA(wnd, WM_WININICHANGE, 0, 0);
  SendMessageA(wnd, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>("Printer A"));
  // Only the low word, 3, reaches the handler. The 9 in the high word is there to show that it is
  // dropped.
  SendMessageA(wnd, WM_SPOOLERSTATUS, 0, MAKELPARAM(3, 9));
  // The value comes from the first message parameter: 0x20 is logged as 32.
  SendMessageA(wnd, WM_COMPACTING, 0x20, 0);
  SendMessageA(wnd, WM_POWER, PWR_SUSPENDRESUME, 0);
  SendMessageA(wnd, WM_POWER, PWR_CRITICALRESUME, 0);
  SendMessageA(wnd, WM_DISPLAYCHANGE, 16, MAKELPARAM(640, 480));
  EXPECT_EQ(log, (std::vector<std::string>{"move", "320 200 0", "syscolor", "font", "time", "painticon", "ini intl",
                                           "ini ", "devmode Printer A", "spooler 3", "compacting 32", "resume",
                                           "critical", "display 640 480 16"}));
  c->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, SuspendRequestsMayBeRefused) {
  auto form = Make();
  bool refuse = true;
  // The handler reads the local flag by reference, so changing the flag below changes its answer
  // without assigning it again.
  form->JovForm1->OnAPMSuspendRequest = [&](TObject*, bool& Cancel) { Cancel = refuse; };
  EXPECT_EQ(SendMessageA(form->Handle(), WM_POWER, PWR_SUSPENDREQUEST, 0), PWR_FAIL);
  refuse = false;
  EXPECT_NE(SendMessageA(form->Handle(), WM_POWER, PWR_SUSPENDREQUEST, 0), PWR_FAIL);
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, TrackAndMaximizeHandlersReplaceTheLimits) {
  auto form = Make([](TFrameForm* f) { f->JovForm1->SetTrackMaxWidth(300); });
  form->JovForm1->OnTrackInfo = [](TObject*, int& MinW, int& MinH, int& MaxW, int& MaxH) {
    MinW = 11;
    MinH = 12;
    // The component's own maximum is 300, so 613 in the result proves that the handler has the
    // last word.
    MaxW = 613;
    MaxH = 614;
  };
  form->JovForm1->OnMaximizeInfo = [](TObject*, int& X, int& Y, int& W, int& H) {
    X = 1;
    Y = 2;
    // The width arrives as the 1111 that AskMinMax put in, so the result is 3 + 1111 - 1111 = 3.
    // This shows that handlers receive the current values and not zeros.
    W = 3 + W - 1111;
    H = 4;
  };
  MINMAXINFO info = AskMinMax(form->Handle());
  EXPECT_EQ(info.ptMinTrackSize.x, 11);
  EXPECT_EQ(info.ptMaxTrackSize.x, 613);
  EXPECT_EQ(info.ptMaxTrackSize.y, 614);
  EXPECT_EQ(info.ptMaxPosition.x, 1);
  EXPECT_EQ(info.ptMaxSize.x, 3);
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, MovesCanBeCancelled) {
  auto form = Make();
  form->Show();
  std::vector<std::pair<int, int>> asked;
  form->JovForm1->OnMoving = [&](TObject*, int X, int Y, bool& Cancel) {
    asked.emplace_back(X, Y);
    // The handler is asked before the window moves. X = 200 passes, and X = 600 is over 500, so
    // the window stays at 200.
    Cancel = X > 500;
  };
  SetWindowPos(form->Handle(), nullptr, 200, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(form->Left(), 200);
  SetWindowPos(form->Handle(), nullptr, 600, 210, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(form->Left(), 200);
  // At least two, because the system may ask more often than the test moves the window. Only the
  // last request is compared exactly.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked.back(), std::make_pair(600, 210));
  form->JovForm1->SetIniUse(ioNone);
}

namespace {
// A DROPFILES block as the shell builds it.
HGLOBAL MakeDrop(const std::vector<std::string>& files, POINT pt) {
  // Room for the header, each name with its ending zero, and one more zero that closes the list.
  size_t size = sizeof(DROPFILES) + 1;
  for (const auto& f : files) size += f.size() + 1;
  // Zeroed memory supplies that closing zero and also leaves the wide-character flag off, which
  // marks the names as ANSI text.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(h));
  // An offset from the start of the block, not a pointer, so it remains right wherever the block
  // is locked.
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = pt;
  char* p = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const auto& f : files) {
    memcpy(p, f.c_str(), f.size() + 1);
    p += f.size() + 1;
  }
  GlobalUnlock(h);
  return h;
}
}  // namespace

TEST_F(FormComponentTest, DroppedFilesArriveUpperCasedWhateverTheirLength) {
  auto form = Make([](TFrameForm* f) { f->JovForm1->SetAcceptFiles(true); });
  EXPECT_TRUE(GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // The counters start at -1 so that an event that never fires cannot pass for a drop with zero
  // values.
  int count = -1, x = -1, y = -1;
  std::vector<std::string> names;
  form->JovForm1->OnFMDragDrop = [&](TObject*, int FCount, int X, int Y, TStrings* List) {
    count = FCount;
    x = X;
    y = Y;
    // The names are copied inside the handler, so nothing here relies on the list after the event
    // returns.
    for (int i = 0; i < List->Count(); ++i) names.push_back(List->Strings(i));
  };
  // 3 + 293 + 4 = 300 characters, beyond the usual MAX_PATH of 260, so a fixed path buffer would
  // cut it short.
  const std::string longName = "C:\\" + std::string(293, 'l') + ".gif";
  ASSERT_EQ(longName.size(), 300u);
  HGLOBAL drop = MakeDrop({"C:\\Pictures\\a.bmp", longName, "c:\\x\\Photo.Jpg"}, POINT{12, 34});
  SendMessageA(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(names, (std::vector<std::string>{"C:\\PICTURES\\A.BMP", AnsiUpperCase(longName), "C:\\X\\PHOTO.JPG"}));

  form->JovForm1->SetAcceptFiles(false);
  EXPECT_FALSE(GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, DisabledItRestoresNothingSavesNothingAndPassesMessages) {
  Store("FrameForm", "200,0,1,10,20,810,620");
  // Disabled before the form is finished, so the component neither reads nor hooks. The form's own
  // OnCreate must run all the same.
  auto form = Make([](TFrameForm* f) { f->JovForm1->SetEnabled(false); });
  EXPECT_EQ(form->Left(), 50);
  EXPECT_EQ(form->Creates, 1);
  EXPECT_FALSE(form->JovForm1->Hooked());
  form->SetBounds(1, 2, 300, 200);
  form.reset();
  // The form was moved and then freed, yet the text is as planted: a disabled component does not
  // save either.
  EXPECT_EQ(Stored("FrameForm"), "200,0,1,10,20,810,620");

  auto later = Make();
  int sizes = 0;
  later->JovForm1->OnSize = [&](TObject*, int, int, WORD) { ++sizes; };
  // Here the component was hooked first and then disabled. Events stop while it is off and resume
  // once it is enabled, without a new form.
  later->JovForm1->SetEnabled(false);
  SendMessageA(later->Handle(), WM_SIZE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(sizes, 0);
  later->JovForm1->SetEnabled(true);
  SendMessageA(later->Handle(), WM_SIZE, 0, MAKELPARAM(10, 10));
  EXPECT_EQ(sizes, 1);
  later->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, LinkedStoresAndNoStore) {
  auto* store = new TJovIniCtrl(app.get());
  store->SetRegPath(scratch.Path() + "\\Linked");
  {
    auto form = Make([&](TFrameForm* f) {
      f->JovForm1->SetIniUse(ioUseLink);
      f->JovForm1->SetIniLink(store);
      f->JovForm1->SetSection("Windows");
    });
    form->SetBounds(5, 6, 300, 200);
  }
  // The section becomes a subkey of the linked store's path, and the edges are 5 + 300 = 305 and 6
  // + 200 = 206.
  EXPECT_EQ(RawString(HKEY_CURRENT_USER, scratch.Path() + "\\Linked\\Windows", "FrameForm"), "200,0,1,5,6,305,206");

  auto form = Make([&](TFrameForm* f) {
    f->JovForm1->SetIniUse(ioUseLink);
    f->JovForm1->SetIniLink(store);
  });
  // The component must drop its pointer when the store dies, otherwise the save below would use
  // freed memory.
  delete store;  // the link goes with it
  EXPECT_EQ(form->JovForm1->IniLink(), nullptr);
  form->JovForm1->SaveState();  // no store: nothing
  form->JovForm1->SetIniUse(ioNone);
  form->JovForm1->RestoreState();
  // A missing link must not fall back to the global store, so the Common key was never created.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Common()));
}

TEST_F(FormComponentTest, AStoreThatFailsIsReportedAndTheFormsHandlersStillRun) {
  std::vector<TObject*> senders;
  // Collecting the senders here lets the test see who reported a failure and how often.
  app->OnException = [&](TObject* Sender, const std::exception&) { senders.push_back(Sender); };
  auto* broken = new TJovIniCtrl(app.get());
  broken->SetRegRoot(TJovRegRootKey(6));  // names no key
  int destroyed = 0;
  auto form = Make([&](TFrameForm* f) {
    f->JovForm1->SetIniUse(ioUseLink);
    f->JovForm1->SetIniLink(broken);
    f->Destroyed = &destroyed;
  });
  EXPECT_EQ(form->Creates, 1);
  // Nothing can be read there: the form starts as it would the first time.
  EXPECT_EQ(senders.size(), 0u);
  EXPECT_EQ(form->NoRestoreData, 1);
  // Taken before the form is freed, since the component goes with it. Afterwards it is only
  // compared as an address and never used.
  TObject* component = form->JovForm1;
  form.reset();
  // A failed save must not stop the shutdown: the form's own OnDestroy still ran.
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(senders.size(), 1u);  // the placement could not be written
  EXPECT_EQ(senders[0], component);
}

TEST_F(FormComponentTest, RestoreOnceReadsThePlacementOnce) {
  Store("FrameForm", "200,0,1,30,40,330,340");
  auto form = Make([](TFrameForm* f) { f->JovForm1->SetOptions({foAutoShow, foRestoreOnce}); });
  form->SetBounds(90, 90, 300, 300);
  // Calling the hook directly imitates a second creation. The form's handler runs again, giving
  // two creates, but left stays 90 instead of going back to the stored 30.
  form->JovForm1->FormCreateHook(form.get());  // a second run of the hook
  EXPECT_EQ(form->Left(), 90);
  EXPECT_EQ(form->Creates, 2);
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, ResolutionAdaptationScalesTheControlsOnce) {
  TPanel* panel = nullptr;
  TButton* button = nullptr;
  auto form = Make([&](TFrameForm* f) {
    f->JovForm1->SetOptions({foTryAdaptRes});
    // The design value is five quarters of the screen's, so everything shrinks to four fifths: 100
    // becomes 80, 300 becomes 240, and the button's height 25 becomes 20.
    f->JovForm1->SetDesignPPI(Screen->PixelsPerInch() * 5 / 4);  // laid out for a larger resolution
    panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetBounds(100, 200, 300, 120);
    button = new TButton(f);
    button->SetParent(panel);
    button->SetBounds(20, 40, 100, 25);
  });
  EXPECT_EQ(form->PixelsPerInch(), Screen->PixelsPerInch());
  EXPECT_EQ(panel->Left(), 80);
  EXPECT_EQ(panel->Top(), 160);
  EXPECT_EQ(panel->Width(), 240);
  EXPECT_EQ(panel->Height(), 96);
  // The button sits inside the panel and is scaled once as well, from 20 to 16, not a second time
  // through its parent.
  EXPECT_EQ(button->Left(), 16);
  EXPECT_EQ(button->Top(), 32);
  EXPECT_EQ(button->Width(), 80);
  EXPECT_EQ(button->Height(), 20);
  // Another scaling would make the panel 240 * 4 / 5 = 192 wide.
  form->JovForm1->AdaptResolution();  // once only
  EXPECT_EQ(panel->Width(), 240);

  auto unscaled = Make([&](TFrameForm* f) {
    // A form that opts out of scaling keeps its layout, although its design value of 192 differs
    // from the screen's.
    f->SetScaled(false);
    f->JovForm1->SetOptions({foTryAdaptRes});
    f->JovForm1->SetDesignPPI(192);
    panel = new TPanel(f);
    panel->SetParent(f);
    panel->SetBounds(100, 200, 300, 120);
  });
  EXPECT_EQ(panel->Width(), 300);
  form->JovForm1->SetIniUse(ioNone);
  unscaled->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, FreeingTheComponentGivesTheWindowAndHandlersBack) {
  auto form = Make();
  HWND wnd = form->Handle();
  // Remembers the procedure in place while hooked, to show below that deleting the component
  // really took it off the window.
  const LONG_PTR hooked = GetWindowLongPtrA(wnd, GWLP_WNDPROC);
  int destroyed = 0;
  form->Destroyed = &destroyed;
  delete form->JovForm1;
  EXPECT_NE(GetWindowLongPtrA(wnd, GWLP_WNDPROC), hooked);
  // The form must still be found from its window, so unhooking may not damage the link between the
  // two.
  EXPECT_EQ(FindControl(wnd), form.get());
  SendMessageA(wnd, WM_SIZE, 0, MAKELPARAM(10, 10));  // still the form's own procedure
  form.reset();
  EXPECT_EQ(destroyed, 1);  // the form's own OnDestroy came back
}

namespace {
// A window procedure has no room for test data, so the previous procedure and the call count have
// to be globals.
WNDPROC g_outerPrevious = nullptr;
int g_outerCalls = 0;
LRESULT CALLBACK OuterProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  ++g_outerCalls;
  return CallWindowProcA(g_outerPrevious, wnd, msg, w, l);
}
}  // namespace

TEST_F(FormComponentTest, AnotherSubclassOnTopKeepsTheChainWhole) {
  auto form = Make();
  HWND wnd = form->Handle();
  // The call returns the procedure it replaces, here the component's, so OuterProc gets each
  // message first and passes it down.
  g_outerPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OuterProc)));
  form->JovForm1->SetIniUse(ioNone);
  // The component is no longer on top. Putting the old procedure back now would cut OuterProc out
  // of the chain.
  delete form->JovForm1;  // ours stays in the chain, passing messages on
  // Cleared so that only messages sent after the component is gone are counted.
  g_outerCalls = 0;
  form->SetBounds(10, 10, 333, 222);
  EXPECT_GT(g_outerCalls, 0);
  EXPECT_EQ(form->Width(), 333);
  form.reset();  // destroyed through the whole chain
  EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(FormComponentTest, TheWindowsDestructionReachesTheFormsOwnProcedure) {
  auto form = Make();
  HWND wnd = form->Handle();
  // The window is destroyed from outside while hooked. The message has to reach the form's own
  // procedure too, or the form would keep a dead handle.
  form->DestroyHandle();  // the window goes, the form stays
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_FALSE(form->JovForm1->Hooked());
  EXPECT_EQ(FindControl(wnd), nullptr);
  EXPECT_FALSE(form->HandleAllocated());
  form->JovForm1->Install();  // the new window is hooked again
  EXPECT_TRUE(form->JovForm1->Hooked());
  EXPECT_EQ(form->JovForm1->GetWindowHandle(), form->Handle());
  form->JovForm1->SetIniUse(ioNone);
}

TEST_F(FormComponentTest, AStoreLoadedWithTheFormBecomesTheLink) {
  TJovIniCtrl* store = nullptr;
  auto form = Make([&](TFrameForm* f) {
    f->JovForm1->SetIniUse(ioUseLink);
    // Created while the form is still loading and never passed to SetIniLink, so the component has
    // to notice the new store by itself.
    store = new TJovIniCtrl(f);
    store->SetRegPath(scratch.Path() + "\\OnTheForm");
  });
  EXPECT_EQ(form->JovForm1->IniLink(), store);
  delete store;
  EXPECT_EQ(form->JovForm1->IniLink(), nullptr);

  // Two stores on the form: the first to arrive is taken, the second does
  // not replace it.
  TJovIniCtrl* first = nullptr;
  auto two = Make([&](TFrameForm* f) {
    f->JovForm1->SetIniUse(ioUseLink);
    first = new TJovIniCtrl(f);
    // Not kept in a variable because the form owns it. Its only task is to arrive second.
    new TJovIniCtrl(f);
  });
  EXPECT_EQ(two->JovForm1->IniLink(), first);

  // A store on a form whose component keeps the global store is not linked.
  auto global = Make([&](TFrameForm* f) { new TJovIniCtrl(f); });
  // Linking happens only with ioUseLink. This form keeps ioUseGlobal from its constructor.
  EXPECT_EQ(global->JovForm1->IniLink(), nullptr);
  global->JovForm1->SetIniUse(ioNone);
}
