// The application object (its window, the loop, the message filter, the
// exception handler, forms made through it, help) and the screen object.
#include <atomic>

#include "dialogs.h"
#include "fixtures.h"
#include "responder.h"
#include "timer.h"

using namespace formstest;
using orvo::test::ModalResponder;

namespace {

// A form that records the WM_APP messages that reach it; WM_APP + 5 raises.
class TRecorder : public TForm {
  ORVO_CLASS(TRecorder, TForm)
  using TForm::TForm;
  // Holds offsets from WM_APP, not raw message numbers, so WM_APP + 9 is recorded as 9.
  std::vector<UINT> Got;

 protected:
  // The sixteen messages from WM_APP to WM_APP + 15 stop here and never reach TForm. Each is
  // recorded before it is acted on, so a message that raises still appears in Got.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg >= WM_APP && Message.Msg < WM_APP + 16) {
      Got.push_back(Message.Msg - WM_APP);
      // WParam goes into the text so that a test can tell several raises apart: a WParam of 2
      // gives "boom 2".
      if (Message.Msg == WM_APP + 5) throw EConvertError(Format("boom %d", int(Message.WParam)));
      if (Message.Msg == WM_APP + 6) Abort();
      // Lets a test end the loop with a posted message, after everything posted before it has been
      // dispatched.
      if (Message.Msg == WM_APP + 9) TApplicationRef::Get()->Terminate();
      return;
    }
    TForm::Dispatch(Message);
  }
};
ORVO_CLASS_INFO(TRecorder)

std::string ExeTitle() { return ChangeFileExt(ExtractFileName(ParamStr(0)), ""); }

// Looks the window up through the system by class and title, so it checks the real window and not
// just the stored Title. After the rename the old title must find nothing.
TEST_F(AppTest, TheHiddenApplicationWindowIsFoundByClassAndTitle) {
  EXPECT_EQ(app()->Title(), ExeTitle());
  EXPECT_EQ(FindWindowA("TApplication", ExeTitle().c_str()), app()->Handle());
  EXPECT_FALSE(IsWindowVisible(app()->Handle()));
  app()->SetTitle("OrvoViewer");
  EXPECT_EQ(app()->Title(), "OrvoViewer");
  EXPECT_EQ(FindWindowA("TApplication", "OrvoViewer"), app()->Handle());
  EXPECT_EQ(FindWindowA("TApplication", ExeTitle().c_str()), nullptr);
  EXPECT_EQ(app()->ExeName(), ParamStr(0));
  EXPECT_EQ(TApplicationRef::Get(), app()) << "the newest application object is the current one";
  EXPECT_EQ(static_cast<TApplication*>(Application), app());
  HWND handle = app()->Handle();
  {
    // Application objects nest: constructing one makes it the current one, and its destructor at
    // the end of the block makes the outer one current again. The handle was saved beforehand to
    // show that the outer window survives this.
    TApplication inner(nullptr);
    EXPECT_EQ(static_cast<TApplication*>(Application), &inner);
  }
  EXPECT_EQ(static_cast<TApplication*>(Application), app());
  EXPECT_TRUE(IsWindow(handle));
}

// CreateForm makes the form and its window but leaves it hidden; Run is what shows it. The message
// that terminates is posted before Run, so the loop finds it waiting and the test cannot hang.
TEST_F(AppTest, RunShowsTheMainFormAndEndsOnTerminate) {
  app()->Run();  // no main form: nothing to run
  TRecorder* main = nullptr;
  app()->CreateForm(main);
  TForm* second = nullptr;
  app()->CreateForm(second);
  EXPECT_EQ(app()->MainForm(), main) << "the first form is the main form";
  EXPECT_TRUE(main->HandleAllocated());
  EXPECT_FALSE(main->Visible());
  // Posting needs an existing window, which the HandleAllocated check above has established.
  PostMessageA(main->Handle(), WM_APP + 9, 0, 0);
  app()->Run();
  EXPECT_TRUE(app()->Terminated());
  EXPECT_TRUE(main->Visible());
  EXPECT_EQ(main->Got, (std::vector<UINT>{9}));
  MSG msg;
  // The filter range holds WM_QUIT alone and PM_NOREMOVE leaves the queue as it is. A quit message
  // left behind would end the next loop on this thread, such as the one run by "other" below.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "the quit is not left for later loops";

  // A WM_QUIT from elsewhere ends the loop too.
  TApplication other(nullptr);
  TForm* otherMain = nullptr;
  other.CreateForm(otherMain);
  // Posted before Run, so the loop of "other" meets the quit with no call to Terminate.
  PostQuitMessage(0);
  other.Run();
  EXPECT_TRUE(other.Terminated());
}

// A form that ends the program while it is being made (a second instance).
class TEndingForm : public TForm {
  ORVO_CLASS(TEndingForm, TForm)
  explicit TEndingForm(TComponent* AOwner) : TForm(AOwner) {
    // Terminates the application from inside the constructor, while CreateForm is still at work on
    // this form.
    TApplicationRef::Get()->Terminate();
    if (Raise) throw EAbort("halted");
  }
  // A static switch, because CreateForm offers no way to pass an extra constructor argument. It
  // outlives the test, so the test sets it before each use and puts it back to false at the end.
  static inline bool Raise = false;
};
ORVO_CLASS_INFO(TEndingForm)

class TFailingForm : public TForm {
  ORVO_CLASS(TFailingForm, TForm)
  explicit TFailingForm(TComponent* AOwner) : TForm(AOwner) { throw EConvertError("cannot make it"); }
};
ORVO_CLASS_INFO(TFailingForm)

TEST_F(AppTest, CreateFormStopsOnceTheApplicationIsTerminated) {
  // While the application still runs, an exception from the constructor passes through CreateForm
  // to the caller and the pointer stays null.
  TFailingForm* failing = nullptr;
  EXPECT_THROW(app()->CreateForm(failing), EConvertError);
  EXPECT_EQ(failing, nullptr);

  TEndingForm::Raise = false;
  TEndingForm* first = nullptr;
  // The constructor terminates the application but returns normally: the form is handed back, yet
  // it does not become the main form.
  app()->CreateForm(first);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(app()->MainForm(), nullptr) << "no main form once terminated";
  // Starts from a pointer that is not null, so the check below proves that CreateForm writes null
  // rather than leaving the variable alone. The value is only compared, never dereferenced.
  TForm* next = reinterpret_cast<TForm*>(1);
  app()->CreateForm(next);
  EXPECT_EQ(next, nullptr);
  app()->Run();
  EXPECT_FALSE(first->Visible()) << "the loop is not entered";

  // A second application is needed because the fixture's one is already terminated.
  TApplication other(nullptr);
  TEndingForm::Raise = true;
  TEndingForm* halted = reinterpret_cast<TEndingForm*>(1);
  // The constructor terminates and then raises EAbort. CreateForm swallows that and sets the
  // pointer to null, unlike the EConvertError at the top, which reached the caller.
  EXPECT_NO_THROW(other.CreateForm(halted));
  EXPECT_EQ(halted, nullptr);
  TEndingForm::Raise = false;
}

TEST_F(AppTest, TheMessageFilterSeesEveryMessageFirst) {
  auto* form = new TRecorder(app());
  form->HandleNeeded();
  std::vector<UINT> filtered;
  // Only the recorder's own WM_APP messages count; the queue may hold others for this or other
  // windows. Setting Handled for message 1 keeps it from being dispatched, so the filter sees 0,
  // 1, 2 but the form gets 0, 2.
  app()->OnMessage = [&](MSG& Msg, bool& Handled) {
    if (Msg.hwnd != form->Handle() || Msg.message < WM_APP) return;
    filtered.push_back(Msg.message - WM_APP);
    Handled = Msg.message == WM_APP + 1;
  };
  for (UINT m : {0u, 1u, 2u}) PostMessageA(form->Handle(), WM_APP + m, 0, 0);
  app()->ProcessMessages();
  EXPECT_EQ(filtered, (std::vector<UINT>{0, 1, 2}));
  EXPECT_EQ(form->Got, (std::vector<UINT>{0, 2}));

  // The same in Run.
  filtered.clear();
  form->Got.clear();
  TForm* main = nullptr;
  app()->CreateForm(main);
  // Message 1 is swallowed by the filter again, 2 goes through, and 9 goes through and terminates,
  // which ends Run.
  for (UINT m : {1u, 2u, 9u}) PostMessageA(form->Handle(), WM_APP + m, 0, 0);
  app()->Run();
  EXPECT_EQ(filtered, (std::vector<UINT>{1, 2, 9}));
  EXPECT_EQ(form->Got, (std::vector<UINT>{2, 9}));
}

// Five errors come from four sources: two messages raised in the form, one in the message filter,
// one in a timer and one in the idle handler. Run must report each and carry on until the idle
// handler, having seen all five, posts the message that terminates.
TEST_F(AppTest, AnExceptionInAHandlerReachesTheApplicationAndTheLoopGoesOn) {
  std::vector<std::string> errors;
  std::vector<TObject*> senders;
  // Replaces the fixture's handler, which would turn each of these expected errors into a test
  // failure. The two vectors grow together, so the same index belongs to the same exception.
  app()->OnException = [&](TObject* Sender, const std::exception& E) {
    errors.push_back(E.what());
    senders.push_back(Sender);
  };
  TRecorder* main = nullptr;
  app()->CreateForm(main);
  int idles = 0;
  bool filterThrew = false;
  app()->OnMessage = [&](MSG& Msg, bool&) {
    // Raises once only. The message whose filter raised is not dispatched, which is why 7 is
    // absent from Got below.
    if (Msg.message == WM_APP + 7 && !filterThrew) {
      filterThrew = true;
      throw EListError("filter failed");
    }
  };
  auto* timer = new TTimer(main);
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    // Disabled before the throw, so the timer adds exactly one error however long the loop goes
    // on.
    timer->SetEnabled(false);
    throw EConvertError("timer failed");
  });
  PostMessageA(main->Handle(), WM_APP + 5, 1, 0);
  PostMessageA(main->Handle(), WM_APP + 6, 0, 0);  // EAbort: silent
  PostMessageA(main->Handle(), WM_APP + 5, 2, 0);
  PostMessageA(main->Handle(), WM_APP + 7, 0, 0);
  // The end comes once everything else was seen.
  app()->OnIdle = [&](TObject*, bool& Done) {
    Done = false;
    // Only the first idle call raises. The count goes up before the throw, so the next call gets
    // past this line.
    if (++idles == 1) throw EInvalidOperation("idle failed");
    // Nothing is posted until all five errors are in, so the loop cannot end before the timer has
    // fired. Done is true while errors are missing and false once the end is posted.
    if (errors.size() >= 5) PostMessageA(main->Handle(), WM_APP + 9, 0, 0);
    Done = errors.size() < 5;
    if (!Done) Sleep(5);
  };
  app()->Run();
  EXPECT_EQ(main->Got, (std::vector<UINT>{5, 6, 5, 9}));
  // When the timer and the idle call raise relative to the posted messages is not fixed, so the
  // texts are compared sorted. A copy is sorted, because errors must keep its order to match
  // senders.
  std::vector<std::string> sorted = errors;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"boom 1", "boom 2", "filter failed", "idle failed", "timer failed"}));
  for (size_t i = 0; i < errors.size(); ++i)
    if (errors[i].rfind("boom", 0) == 0) {
      EXPECT_EQ(senders[i], main) << "the control whose handler raised";
    }
}

TEST_F(AppTest, TheDefaultHandlerShowsTheMessageInABox) {
  // Removes the handler installed by SetUp, so that the application's default handling takes over.
  app()->OnException = nullptr;
  app()->SetTitle("OrvoViewer");
  auto* form = new TRecorder(app());
  form->HandleNeeded();
  // Has to exist before the messages are sent: SendMessage does not return until the handler is
  // done, and the handler shows a modal box that somebody must answer.
  ModalResponder responder(IDOK);
  SendMessageA(form->Handle(), WM_APP + 5, 3, 0);
  SendMessageA(form->Handle(), WM_APP + 6, 0, 0);
  ASSERT_EQ(responder.Seen().size(), 1u) << "EAbort shows nothing";
  EXPECT_EQ(responder.Seen()[0].caption, "OrvoViewer");
  // The exception text was "boom 3"; the default handler adds the full stop. The box caption is
  // the application title.
  EXPECT_EQ(responder.Seen()[0].text, "boom 3.");
}

TEST_F(AppTest, TheDefaultHandlersBoxGoesThroughTheDialogResponder) {
  app()->OnException = nullptr;
  app()->SetTitle("OrvoViewer");
  auto* form = new TRecorder(app());
  form->HandleNeeded();
  std::vector<TDialogRequest> seen;
  // With a dialog responder in place the request arrives here as data and is answered with IDOK,
  // so no box needs closing.
  TDialogResponder previous = SetDialogResponder([&](TDialogRequest& Request) {
    seen.push_back(Request);
    return IDOK;
  });
  SendMessageA(form->Handle(), WM_APP + 5, 4, 0);
  // Put back before the first ASSERT, which could leave the test early, because the responder
  // refers to the local vector.
  SetDialogResponder(previous);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Kind, dkMessageBox);
  EXPECT_EQ(seen[0].Caption, "OrvoViewer");
  EXPECT_EQ(seen[0].Text, "boom 4.");
}

TEST_F(AppTest, IdleCanvasesOfBitmapsGiveTheirDeviceContextsBack) {
  TForm* main = nullptr;
  app()->CreateForm(main);
  TBitmap idle, locked;
  // Drawing is what makes a canvas allocate its device context, so both bitmaps hold one before
  // the loop starts.
  for (TBitmap* b : {&idle, &locked}) {
    b->SetWidth(4);
    b->SetHeight(4);
    b->Canvas()->FillRect(Rect(0, 0, 4, 4));
    ASSERT_TRUE(b->Canvas()->HandleAllocated());
  }
  // The lock is the only difference between the two bitmaps, so it alone decides which one keeps
  // its context.
  locked.Canvas()->Lock();
  // Ends the loop at the first idle moment; by the time Run returns, the unlocked canvas has given
  // up its context.
  app()->OnIdle = [&](TObject*, bool&) { app()->Terminate(); };
  app()->Run();
  EXPECT_FALSE(idle.Canvas()->HandleAllocated());
  EXPECT_TRUE(locked.Canvas()->HandleAllocated()) << "a canvas in use keeps its context";
  locked.Canvas()->Unlock();
}

// Synchronize runs through the application's loop.
class TSyncThread : public TThread {
  ORVO_CLASS(TSyncThread, TThread)
  std::atomic<DWORD> ranIn{0};

 protected:
  void Execute() override {
    // The lambda is handed to the thread that runs the loop, so the id stored is that thread's and
    // not this one's. ranIn stays 0 until then, which makes it a done flag too; it is atomic
    // because two threads may touch it.
    Synchronize([this] { ranIn = GetCurrentThreadId(); });
  }
};
ORVO_CLASS_INFO(TSyncThread)

TEST_F(AppTest, ThreadsSynchronizeThroughTheLoop) {
  TForm* main = nullptr;
  app()->CreateForm(main);
  TSyncThread thread;
  thread.Resume();
  // Polls for the result. Done stays false so that idle calls keep coming, and the short sleep
  // keeps the polling from taking a whole processor.
  app()->OnIdle = [&](TObject*, bool& Done) {
    if (thread.ranIn) app()->Terminate();
    Done = false;
    Sleep(2);
  };
  app()->Run();
  // Run ended only after the synchronized call had been made, so this waits just for the thread to
  // finish.
  thread.WaitFor();
  EXPECT_EQ(thread.ranIn, GetCurrentThreadId());
}

TEST_F(AppTest, HelpGoesThroughOnHelpAndNeedsAHelpFile) {
  EXPECT_FALSE(app()->HelpContext(12)) << "no help file";
  std::vector<std::string> calls;
  // Records the command and its data, then sets CallHelp to false and returns true. That return
  // value becomes the result of HelpContext and HelpCommand.
  app()->OnHelp = [&](WORD Command, LONG_PTR Data, bool& CallHelp) {
    calls.push_back(Format("%u %ld", unsigned(Command), long(Data)));
    CallHelp = false;
    return true;
  };
  app()->SetHelpFile("orvoview.hlp");
  EXPECT_TRUE(app()->HelpContext(42));
  EXPECT_TRUE(app()->HelpCommand(HELP_CONTEXTPOPUP, 7));
  // HelpContext(42) arrives as the command HELP_CONTEXT with 42 as data, while HelpCommand passes
  // its command through as given.
  EXPECT_EQ(calls, (std::vector<std::string>{Format("%u 42", unsigned(HELP_CONTEXT)),
                                             Format("%u 7", unsigned(HELP_CONTEXTPOPUP))}));
}

TEST_F(AppTest, TheActivationOfTheProgramIsFollowed) {
  // Shown before the handlers are set, so activations caused by showing the form do not get into
  // the log.
  TForm* form = ShownForm(app());
  std::vector<std::string> log;
  app()->OnActivate = [&](TObject*) { log.push_back("activate"); };
  app()->OnDeactivate = [&](TObject*) { log.push_back("deactivate"); };
  SendMessageA(form->Handle(), WM_ACTIVATEAPP, FALSE, 0);
  EXPECT_FALSE(app()->Active());
  SendMessageA(form->Handle(), WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(app()->Active());
  // A repeated activation changes nothing, so the log holds one "activate" for two messages.
  SendMessageA(form->Handle(), WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"deactivate", "activate"}));
}

TEST_F(AppTest, MinimizeAndRestoreTheProgram) {
  TForm* main = nullptr;
  app()->CreateForm(main);
  main->Show();
  std::vector<std::string> log;
  app()->OnMinimize = [&](TObject*) { log.push_back("minimize"); };
  app()->OnRestore = [&](TObject*) { log.push_back("restore"); };
  app()->Minimize();
  EXPECT_TRUE(IsIconic(app()->Handle()));
  // A second Minimize while already minimized raises no event, so the log below has "minimize"
  // once.
  app()->Minimize();
  app()->Restore();
  EXPECT_FALSE(IsIconic(app()->Handle()));
  EXPECT_FALSE(IsWindowVisible(app()->Handle())) << "the application window stays out of sight";
  EXPECT_TRUE(IsWindowVisible(main->Handle()));
  EXPECT_EQ(log, (std::vector<std::string>{"minimize", "restore"}));
}

namespace {
// EnumFontFamilies passes List through unchanged, so it carries the pointer to the vector.
// Returning nonzero asks for the next family; 0 would stop the enumeration.
int CALLBACK CollectFamily(const LOGFONTA* Font, const TEXTMETRICA*, DWORD, LPARAM List) {
  reinterpret_cast<std::vector<std::string>*>(List)->push_back(Font->lfFaceName);
  return 1;
}
}  // namespace

TEST_F(AppTest, TheScreenListsItsFontFamilies) {
  TStrings* fonts = Screen->Fonts();
  ASSERT_GT(fonts->Count(), 0);
  EXPECT_EQ(Screen->Fonts(), fonts) << "one list, kept";
  auto* sorted = dynamic_cast<TStringList*>(fonts);
  ASSERT_NE(sorted, nullptr);
  EXPECT_TRUE(sorted->Sorted());
  // Every family the older enumeration names is there.
  HDC dc = GetDC(nullptr);
  std::vector<std::string> families;
  // With a null family name GDI reports one font for each family, which gives an independent list
  // to compare with.
  EnumFontFamiliesA(dc, nullptr, CollectFamily, reinterpret_cast<LPARAM>(&families));
  ReleaseDC(nullptr, dc);
  ASSERT_FALSE(families.empty());
  for (const std::string& family : families) {
    // Names starting with '@' are the variants for vertical writing, which the screen's list
    // leaves out, as the loop below checks.
    if (family[0] != '@') {
      EXPECT_GE(fonts->IndexOf(family), 0) << family;
    }
  }
  for (int i = 0; i < fonts->Count(); ++i) {
    EXPECT_NE(fonts->Strings(i)[0], '@') << fonts->Strings(i);
    if (i > 0) {
      // The list is sorted, so equal names would be neighbours and comparing each entry with the
      // one before is enough. SameText ignores case.
      EXPECT_FALSE(SameText(fonts->Strings(i - 1), fonts->Strings(i))) << "no duplicates";
    }
  }
}

TEST_F(AppTest, TheScreenKnowsItsSizeFormsAndCursors) {
  TScreen* screen = TScreenRef::Get();
  EXPECT_EQ(screen->Width(), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(screen->Height(), GetSystemMetrics(SM_CYSCREEN));
  EXPECT_GT(screen->PixelsPerInch(), 0);
  TRect work = screen->WorkAreaRect();
  EXPECT_GE(work.left, 0);
  EXPECT_LE(work.right, screen->Width());
  EXPECT_GT(screen->WorkAreaHeight(), 0);

  // Counts are compared with this starting value, so forms that already exist do not matter.
  const int before = screen->FormCount();
  TForm* a = ShownForm(app(), 100, 100, 300, 200);
  TForm* b = ShownForm(app(), 150, 150, 300, 200);
  EXPECT_EQ(screen->FormCount(), before + 2);
  int changes = 0;
  // Set once both forms are shown, so only the two focus changes below and whatever they cause are
  // counted.
  screen->OnActiveFormChange = [&](TObject*) { ++changes; };
  a->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return screen->ActiveForm() == a; }));
  EXPECT_EQ(screen->Forms(0), a) << "the most recently active first";
  b->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return screen->ActiveForm() == b; }));
  EXPECT_EQ(screen->Forms(0), b);
  EXPECT_GE(changes, 2);
  // The handler captures a local and the screen is not part of what TearDown clears, so it is
  // removed here.
  screen->OnActiveFormChange = nullptr;
  delete b;
  EXPECT_EQ(screen->FormCount(), before + 1);
  EXPECT_NE(screen->ActiveForm(), b);

  // The hourglass, over the whole program, and back to each control's own.
  auto* hand = new TProbe(a);
  hand->SetBounds(0, 0, 100, 100);
  hand->SetCursor(crHandPoint);
  hand->SetParent(a);
  // The middle of the 100 x 100 probe, in screen coordinates.
  POINT over = hand->ClientToScreen(TPoint{50, 50});
  MoveMouse(over.x, over.y);
  EXPECT_TRUE(PumpUntil([&] { return GetCursor() == screen->Cursors(crHandPoint); }));
  // Takes effect at once: the next line checks the cursor without pumping any messages.
  screen->SetCursor(crHourGlass);
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT));
  // Asks for the cursor the way the system does on a mouse move: the window in WPARAM, the
  // hit-test code in the low word and the mouse message in the high word of LPARAM.
  SendMessageA(a->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(a->Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_WAIT)) << "the hourglass wins over the control's cursor";
  // crDefault lifts the program-wide cursor, and the probe under the pointer shows its hand again.
  screen->SetCursor(crDefault);
  EXPECT_TRUE(PumpUntil([&] { return GetCursor() == screen->Cursors(crHandPoint); }));

  HCURSOR custom = LoadCursorA(nullptr, IDC_CROSS);
  screen->SetCursors(-255, custom);
  EXPECT_EQ(screen->Cursors(-255), custom);
  EXPECT_EQ(screen->Cursors(-254), LoadCursorA(nullptr, IDC_ARROW)) << "an unknown number is the arrow";
  EXPECT_EQ(screen->Cursors(crIBeam), LoadCursorA(nullptr, IDC_IBEAM));
}

}  // namespace
