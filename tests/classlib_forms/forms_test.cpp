// Forms: creation protocol, window styles, showing, modal forms answered by
// the responder, the close protocol, focus and keys.
#include "fixtures.h"
#include "menus.h"
#include "responder.h"

using namespace formstest;
using orvo::test::ModalResponder;

namespace {

// A dialog built in code, as the programs build theirs.
class TModalDialog : public TForm {
  ORVO_CLASS(TModalDialog, TForm)
  explicit TModalDialog(TComponent* AOwner) : TForm(AOwner) {
    SetBorderStyle(bsDialog);
    SetBounds(200, 150, 300, 200);
    SetCaption("Question");
    // The query counts every time it is asked and answers with the current AllowClose, so a test
    // can refuse a result first, grant a later one and then check how often the form asked.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
      ++Queries;
      CanClose = AllowClose;
    };
  }
  int Queries = 0;
  bool AllowClose = true;

 protected:
  // A test posts WM_APP to change the dialog's mind from inside its modal loop. The message ends
  // here; everything else goes on to the form's own handling.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == WM_APP) {
      // Said yes at last.
      AllowClose = true;
      // AllowClose is set before the result, so the query that this result leads to finds the
      // permission already given.
      SetModalResult(mrYes);
      return;
    }
    TForm::Dispatch(Message);
  }
};
ORVO_CLASS_INFO(TModalDialog)

// A button that answers Enter (default) or Escape (cancel).
class TDialogButton : public TWinProbe {
  ORVO_CLASS(TDialogButton, TWinProbe)
  using TWinProbe::TWinProbe;
  bool Default = false;
  bool Cancel = false;
  TModalResult Result = mrNone;

 protected:
  // Takes Enter only with Default set and Escape only with Cancel set. Any other dialog key, such
  // as Escape on the default button, goes on to the base class like all other messages.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == CM_DIALOGKEY && ((Message.WParam == VK_RETURN && Default) ||
                                        (Message.WParam == VK_ESCAPE && Cancel))) {
      // The result goes to the form the button sits in, which ends that form's modal loop. The
      // parent form is used unchecked, so the button must have been placed in a form before a key
      // can arrive.
      GetParentForm(this)->SetModalResult(Result);
      // A result of 1 tells the sender that the key was taken.
      Message.Result = 1;
      return;
    }
    TWinProbe::Dispatch(Message);
  }
};
ORVO_CLASS_INFO(TDialogButton)

TEST_F(AppTest, AModalFormRunsUntilItHasAResult) {
  TForm* main = ShownForm(app());
  auto* dialog = new TModalDialog(app());
  ModalResponder responder;
  // The responder is given the class name because the dialog is a form with a window class of its
  // own.
  responder.AlsoAnswerClass("TModalDialog");
  bool mainEnabled = true, dialogVisible = false;
  // ShowModal does not return until the dialog has a result, so the state during the modal run is
  // copied into locals here and checked afterwards. Setting the modal result is what lets
  // ShowModal return.
  responder.Then([&](HWND wnd) {
    mainEnabled = IsWindowEnabled(main->Handle()) != 0;
    dialogVisible = IsWindowVisible(wnd) != 0;
    dynamic_cast<TForm*>(FindControl(wnd))->SetModalResult(mrOk);
  });
  EXPECT_EQ(dialog->ShowModal(), mrOk);
  EXPECT_FALSE(mainEnabled) << "the other windows wait for the modal one";
  EXPECT_TRUE(dialogVisible);
  // From here on the checks are that the modal state was undone: the main window takes input
  // again, the dialog is hidden and fsModal is gone from its state.
  EXPECT_TRUE(IsWindowEnabled(main->Handle()));
  EXPECT_FALSE(dialog->Visible());
  EXPECT_FALSE(dialog->FormState().Contains(fsModal));
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "Question");

  // Closed by its window's close box: mrCancel. (A new window: the
  // responder answers each window once.)
  dialog->RecreateWnd();
  // The message is posted, so the modal loop handles it after the responder has returned. Nobody
  // sets a result here; mrCancel has to come from the close itself.
  responder.Then([](HWND wnd) { PostMessageA(wnd, WM_CLOSE, 0, 0); });
  EXPECT_EQ(dialog->ShowModal(), mrCancel);

  // Shown already: not modal.
  dialog->Show();
  EXPECT_THROW(dialog->ShowModal(), EInvalidOperation);
}

// The dialog is asked twice. The first query is for mrOk while AllowClose is false, so the result
// is dropped and the loop runs on; the second is for mrYes after WM_APP has set AllowClose.
// ShowModal therefore returns mrYes with Queries at 2.
TEST_F(AppTest, ACloseQueryCanRefuseToEndAModalForm) {
  auto* dialog = new TModalDialog(app());
  dialog->AllowClose = false;
  ModalResponder responder;
  responder.AlsoAnswerClass("TModalDialog");
  responder.Then([](HWND wnd) {
    auto* form = dynamic_cast<TModalDialog*>(FindControl(wnd));
    form->SetModalResult(mrOk);  // refused by the close query...
    // Posting matters: the loop has to meet mrOk and have it refused before WM_APP gives
    // permission, or the count of two queries would not come out.
    PostMessageA(wnd, WM_APP, 0, 0);  // ...then allowed, with another result
  });
  EXPECT_EQ(dialog->ShowModal(), mrYes);
  EXPECT_EQ(dialog->Queries, 2);
}

// The key is posted to the dialog's window and not to a button, so the form has to offer it to its
// controls as CM_DIALOGKEY until one of them takes it. Both buttons are present in both rounds,
// which shows that each key finds the right one.
TEST_F(AppTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  for (WORD key : {WORD(VK_RETURN), WORD(VK_ESCAPE)}) {
    SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Escape");
    auto* dialog = new TModalDialog(app());
    auto* ok = new TDialogButton(dialog);
    ok->Default = true;
    ok->Result = mrOk;
    ok->SetParent(dialog);
    auto* cancel = new TDialogButton(dialog);
    cancel->Cancel = true;
    cancel->Result = mrCancel;
    cancel->SetBounds(70, 0, 60, 40);
    cancel->SetParent(dialog);
    ModalResponder responder;
    responder.AlsoAnswerClass("TModalDialog");
    responder.Then([key](HWND wnd) { PostMessageA(wnd, WM_KEYDOWN, key, 0); });
    EXPECT_EQ(dialog->ShowModal(), key == VK_RETURN ? mrOk : mrCancel);
    // Each round uses a dialog of its own and removes it, so the next key meets a new window and
    // no leftover buttons.
    delete dialog;
  }
}

TEST_F(AppTest, ClosingAFormTakesTheActionItsHandlerChooses) {
  // The expected state after the queue has been worked off. The visible and iconic values are
  // compared only when alive is true, so in the caFree row they have no effect.
  struct Case {
    TCloseAction action;
    bool visible, alive, iconic;
  };
  // A minimised window still counts as visible to Windows, which is why the caMinimize row expects
  // both visible and iconic.
  for (const Case& c : {Case{caNone, true, true, false}, Case{caHide, false, true, false},
                        Case{caMinimize, true, true, true}, Case{caFree, false, false, false}}) {
    SCOPED_TRACE(GetEnumName(TypeInfo<TCloseAction>(), c.action));
    TForm* form = ShownForm(app());
    bool destroyed = false;
    // Starts with a value other than the expected caHide, so the later check proves that the form
    // filled in its default before it called the handler.
    TCloseAction given = caNone;
    // The handlers refer to locals of this round. That holds because the form is gone before the
    // round ends, either through the queue or by the delete below.
    form->OnDestroy = [&](TObject*) { destroyed = true; };
    form->OnClose = [&](TObject*, TCloseAction& Action) {
      given = Action;
      Action = c.action;
    };
    form->Close();
    EXPECT_EQ(given, caHide) << "the default action of a secondary form";
    EXPECT_FALSE(destroyed) << "freed only once the queue is worked off";
    // With caFree the form is destroyed in this call and the pointer is dead afterwards, so the
    // form is touched again only when c.alive is set.
    app()->ProcessMessages();
    EXPECT_EQ(destroyed, !c.alive);
    if (c.alive) {
      EXPECT_EQ(form->Visible(), c.visible);
      EXPECT_EQ(IsIconic(form->Handle()) != 0, c.iconic);
      delete form;
    }
  }
  // None of the forms closed above was the main form, so the application must still be running.
  EXPECT_FALSE(app()->Terminated());
}

TEST_F(AppTest, ACloseQueryCanRefuseAndTheMainFormEndsTheApplication) {
  TForm* form = ShownForm(app());
  bool closed = false;
  form->OnClose = [&](TObject*, TCloseAction&) { closed = true; };
  form->OnCloseQuery = [](TObject*, bool& CanClose) { CanClose = false; };
  // Sent and not posted, so the close is over when the checks run. After a refusal OnClose must
  // not be called at all, which the closed flag records.
  SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(IsWindow(form->Handle()));
  EXPECT_FALSE(closed);

  TForm* main = nullptr;
  // CreateForm stores the new form in main and makes it the main form, although another form is
  // already on the screen.
  app()->CreateForm(main);
  ASSERT_EQ(app()->MainForm(), main);
  TCloseAction given = caNone;
  // The handler only notes the action and leaves it unchanged. The main form's default is caFree,
  // where a secondary form gets caHide, and closing it also ends the application.
  main->OnClose = [&](TObject*, TCloseAction& Action) { given = Action; };
  main->Close();
  EXPECT_EQ(given, caFree);
  EXPECT_TRUE(app()->Terminated());
}

// Release only queues the destruction, so code that is still running in one of the form's handlers
// can finish first. The flag is therefore checked on both sides of ProcessMessages.
TEST_F(AppTest, ReleaseFreesTheFormLaterAndOnlyThatForm) {
  TForm* form = ShownForm(app());
  bool destroyed = false;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  form->Release();
  EXPECT_FALSE(destroyed);
  app()->ProcessMessages();
  EXPECT_TRUE(destroyed);

  // Freed before its release came: nothing else is touched.
  TForm* early = ShownForm(app());
  early->Release();
  delete early;
  // Made after the delete, so it may be given the memory of the freed form. A pending release that
  // went by the bare address would then destroy this one.
  TForm* survivor = ShownForm(app());
  app()->ProcessMessages();
  EXPECT_EQ(TScreenRef::Get()->Forms(0), survivor);
  EXPECT_TRUE(IsWindow(survivor->Handle()));
}

// The loading protocol: components between a reader and Finish, then
// DoCreate.
class TBuiltForm : public TForm {
  ORVO_CLASS(TBuiltForm, TForm)
  explicit TBuiltForm(TComponent* AOwner, std::vector<std::string>* Log, bool Throw = false) : TForm(AOwner) {
    // The reader marks the stretch in which the form is being loaded. Finish has to come before
    // DoCreate, because OnCreate is meant to find its components fully loaded.
    TReader reader(this);
    SetBounds(120, 130, 250, 180);
    Panel1 = new TWinProbe(this);
    Panel1->SetAlign(alClient);
    Panel1->SetParent(this);
    // Records how many controls the form has and whether the panel is still loading. With one
    // panel and a finished reader the entry is "create 1 loaded". Log must outlive the form, since
    // the handlers write to it up to OnDestroy.
    OnCreate = [this, Log, Throw](TObject*) {
      Log->push_back(Format("create %d %s", ControlCount(), Panel1->ComponentState().Contains(csLoading) ? "loading" : "loaded"));
      if (Throw) throw EConvertError("bad value in create");
    };
    OnShow = [Log](TObject*) { Log->push_back("show"); };
    OnActivate = [Log](TObject*) { Log->push_back("activate"); };
    OnDestroy = [Log](TObject*) { Log->push_back("destroy"); };
    // Asking for visibility during loading must not show the form yet: the tests expect the create
    // entry before the show entry.
    SetVisible(true);
    reader.Finish();
    // Comes last, when the handlers are set and the panel is in place; a handler assigned after
    // this call would miss the creation.
    DoCreate();
  }
  TWinProbe* Panel1;
};
ORVO_CLASS_INFO(TBuiltForm)

TEST_F(AppTest, AFormBuiltInCodeIsCreatedThenShown) {
  std::vector<std::string> log;
  auto* form = new TBuiltForm(app(), &log);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "create 1 loaded");
  EXPECT_EQ(log[1], "show");
  // The panel is aligned to the client area, so it must have exactly that size. Comparing the two
  // as text makes a failure print width and height together.
  EXPECT_EQ(Format("%d,%d", form->Panel1->Width(), form->Panel1->Height()),
            Format("%d,%d", form->ClientWidth(), form->ClientHeight()));
  form->DoCreate();  // once only
  delete form;
  EXPECT_EQ(log.back(), "destroy");
  // The second DoCreate must not lead to a second OnDestroy either.
  EXPECT_EQ(std::count(log.begin(), log.end(), "destroy"), 1);

  // An exception in OnCreate goes to the application; the form stands.
  std::vector<std::string> errors;
  app()->OnException = [&](TObject*, const std::exception& E) { errors.push_back(E.what()); };
  log.clear();
  // OnCreate runs inside the constructor. An exception that got out of it would leave no form
  // behind, so it has to be caught and reported on the way for new to return a usable pointer.
  auto* failing = new TBuiltForm(app(), &log, true);
  EXPECT_EQ(errors, (std::vector<std::string>{"bad value in create"}));
  EXPECT_TRUE(IsWindowVisible(failing->Handle()));
  delete failing;
}

TEST_F(AppTest, BorderStyleAndIconsMakeTheWindowStyle) {
  // The bits in want must all be set and those in wantNot must all be clear. For the extended
  // style only the presence of wantEx is checked, so other extended bits may be there too.
  struct Case {
    TFormBorderStyle border;
    TBorderIcons icons;
    TFormStyle style;
    DWORD want, wantNot, wantEx;
  };
  // The icons are a wish that the border can overrule: bsDialog asks for minimise and maximise but
  // must get neither box. In the last row the empty icon set removes WS_SYSMENU while the caption
  // stays.
  const Case cases[] = {
      {bsSizeable, {biSystemMenu, biMinimize, biMaximize}, fsNormal, WS_THICKFRAME | WS_CAPTION | WS_MAXIMIZEBOX, WS_POPUP, 0},
      {bsSingle, {biSystemMenu, biMinimize}, fsNormal, WS_CAPTION | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX, 0},
      {bsDialog, {biSystemMenu, biMinimize, biMaximize}, fsNormal, WS_CAPTION | WS_SYSMENU,
       WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_DLGMODALFRAME},
      {bsNone, {biSystemMenu}, fsNormal, WS_POPUP, WS_CAPTION | WS_THICKFRAME, 0},
      {bsToolWindow, {biSystemMenu}, fsNormal, WS_CAPTION | WS_SYSMENU, WS_THICKFRAME, WS_EX_TOOLWINDOW},
      {bsSizeToolWin, {}, fsStayOnTop, WS_CAPTION | WS_THICKFRAME, WS_SYSMENU, WS_EX_TOOLWINDOW | WS_EX_TOPMOST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(GetEnumName(TypeInfo<TFormBorderStyle>(), c.border));
    auto* form = new TForm(app());
    form->SetBorderStyle(c.border);
    form->SetBorderIcons(c.icons);
    form->SetFormStyle(c.style);
    form->Show();
    DWORD style = DWORD(GetWindowLongPtrA(form->Handle(), GWL_STYLE));
    DWORD ex = DWORD(GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE));
    // Compared with the whole mask and not just with zero, because WS_CAPTION consists of two
    // bits, WS_BORDER and WS_DLGFRAME, and one of them alone is no caption.
    EXPECT_EQ(style & c.want, c.want);
    // For the same reason the bsNone row also rules out a plain border.
    EXPECT_EQ(style & c.wantNot, 0u);
    EXPECT_EQ(ex & c.wantEx, c.wantEx);
    EXPECT_EQ(GetWindow(form->Handle(), GW_OWNER), app()->Handle()) << "owned by the application window";
    delete form;
  }
  // Changed on a shown form: a new window, still shown.
  TForm* form = ShownForm(app());
  HWND old = form->Handle();
  form->SetBorderStyle(bsDialog);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_TRUE(IsWindowVisible(form->Handle()));
  EXPECT_TRUE(GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
}

TEST_F(AppTest, ShowHidePaintAndResizeEvents) {
  auto* form = new TForm(app());
  std::vector<std::string> log;
  form->OnShow = [&](TObject*) { log.push_back("show"); };
  form->OnHide = [&](TObject*) { log.push_back("hide"); };
  form->OnResize = [&](TObject*) { log.push_back("resize"); };
  form->OnPaint = [&](TObject*) { log.push_back("paint"); };
  form->Show();
  // Update paints what is pending without waiting for the message loop, and Repaint further down
  // does so again. That gives at least two paints; the resize may add more, so the count has only
  // a lower bound.
  form->Update();
  form->SetBounds(form->Left(), form->Top(), 333, 222);
  form->Repaint();
  form->Hide();
  // The handlers refer to the local log, but the form lives on until the application object goes.
  // They are cleared so that nothing is written to the log after this function ends.
  form->OnShow = form->OnHide = form->OnResize = form->OnPaint = nullptr;
  // Gives the position of the first such entry, or the size of the log when there is none. A
  // missing paint would thus still pass the order check, and the count of paints catches that
  // case.
  auto at = [&](const char* e) { return std::find(log.begin(), log.end(), e) - log.begin(); };
  EXPECT_EQ(log.front(), "show");
  EXPECT_EQ(log.back(), "hide");
  EXPECT_LT(at("show"), at("paint"));
  EXPECT_NE(std::find(log.begin(), log.end(), "resize"), log.end());
  EXPECT_GE(std::count(log.begin(), log.end(), "paint"), 2);
  // The form's icon is the application's until it has its own.
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(form->Handle(), WM_GETICON, ICON_BIG, 0)), app()->IconHandle());
}

TEST_F(AppTest, PositionWindowStateAndCaption) {
  auto* form = new TForm(app());
  form->SetBounds(0, 0, 300, 200);
  form->SetPosition(poScreenCenter);
  form->SetCaption("Centred");
  form->Show();
  // On a screen of 1920 by 1080 this gives left 810 and top 440. The measure is the whole screen,
  // not the work area.
  EXPECT_EQ(form->Left(), (GetSystemMetrics(SM_CXSCREEN) - 300) / 2);
  EXPECT_EQ(form->Top(), (GetSystemMetrics(SM_CYSCREEN) - 200) / 2);
  char text[64] = {};
  // Read from Windows and not from the form, to show that a caption set before Show reached the
  // window.
  GetWindowTextA(form->Handle(), text, sizeof text);
  EXPECT_STREQ(text, "Centred");

  // On a shown form each change of state takes effect at once, so no messages are handled between
  // the calls and the checks.
  form->SetWindowState(wsMaximized);
  EXPECT_TRUE(IsZoomed(form->Handle()));
  EXPECT_EQ(form->WindowState(), wsMaximized);
  form->SetWindowState(wsMinimized);
  EXPECT_TRUE(IsIconic(form->Handle()));
  form->SetWindowState(wsNormal);
  EXPECT_FALSE(IsIconic(form->Handle()));
  EXPECT_FALSE(IsZoomed(form->Handle()));

  auto* maximised = new TForm(app());
  maximised->SetWindowState(wsMaximized);
  maximised->Show();
  EXPECT_TRUE(IsZoomed(maximised->Handle()));

  // Set before its window exists: the window made meanwhile keeps the state.
  auto* early = new TForm(app());
  early->SetBorderStyle(bsNone);
  early->SetWindowState(wsMaximized);
  early->HandleNeeded();
  EXPECT_EQ(early->WindowState(), wsMaximized);
  early->Show();
  EXPECT_TRUE(IsZoomed(early->Handle()));
  RECT screen{}, shown{};
  // The form has to fill the work area, which leaves the taskbar in view. Without a border nothing
  // sticks out past the edges, so the rectangles can be compared exactly.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  GetWindowRect(early->Handle(), &shown);
  EXPECT_TRUE(EqualRect(&screen, &shown)) << shown.left << "," << shown.top << "," << shown.right << ","
                                          << shown.bottom;

  // The client size of a form that has no window yet is what it will get.
  auto* sized = new TForm(app());
  sized->SetClientWidth(222);
  sized->SetClientHeight(111);
  sized->Show();
  RECT r{};
  // A client rectangle starts at 0,0, so right and bottom are the width and height. The border and
  // caption must have been added around the size that was asked for.
  GetClientRect(sized->Handle(), &r);
  EXPECT_EQ(r.right, 222);
  EXPECT_EQ(r.bottom, 111);
}

// What the form component does when it restores a window placement on the
// form's window before the form is shown.
TEST_F(AppTest, APlacementSetOnTheWindowBeforeShowingStands) {
  // The three commands cover a placement saved maximised, normal and hidden. The hidden one must
  // not keep a later Show from working.
  for (UINT cmd : {UINT(SW_SHOWMAXIMIZED), UINT(SW_SHOWNORMAL), UINT(SW_HIDE)}) {
    SCOPED_TRACE(cmd);
    auto* form = new TForm(app());
    auto* panel = new TWinProbe(form);
    panel->SetAlign(alClient);
    panel->SetParent(form);
    WINDOWPLACEMENT wp{};
    // Windows requires the length to be filled in before the structure is passed.
    wp.length = sizeof wp;
    // Asking for the handle creates the window here, while the form has not been shown yet.
    GetWindowPlacement(form->Handle(), &wp);
    wp.showCmd = cmd;
    wp.rcNormalPosition = RECT{10, 20, 510, 420};
    SetWindowPlacement(form->Handle(), &wp);
    // The rectangle runs from 10 to 510, hence the width of 500. A maximised form has the bounds
    // of the maximised window instead, so this check leaves it out; its normal position is read
    // back from the window at the end.
    if (cmd != SW_SHOWMAXIMIZED) {
      EXPECT_EQ(form->Left(), 10);
      EXPECT_EQ(form->Width(), 500);
    }
    form->Show();
    EXPECT_EQ(IsZoomed(form->Handle()) != 0, cmd == SW_SHOWMAXIMIZED);
    EXPECT_EQ(form->WindowState(), cmd == SW_SHOWMAXIMIZED ? wsMaximized : wsNormal);
    // A child window counts as visible only if its parents are too, so this covers the form and
    // the panel together.
    EXPECT_TRUE(IsWindowVisible(panel->Handle()));
    GetWindowPlacement(form->Handle(), &wp);
    EXPECT_EQ(wp.rcNormalPosition.left, 10);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 420);
    delete form;
  }
}

// Gives each test an active form with three controls side by side, A, B and P, and a fourth, C,
// inside P. All are tab stops and write their enter and exit events to one list, so a test can
// check the order across controls.
class FocusTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    form = ShownForm(app());
    // The focus checks need the form's window to be active. If that does not happen in time, the
    // assertion ends the setup and the test body is not run.
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == form->Handle(); }));
    a = Add("A", form, 0);
    b = Add("B", form, 70);
    panel = Add("P", form, 140);
    // Add makes every control 60 by 40; the panel is enlarged so that it has room for C, whose
    // position counts from the panel's corner.
    panel->SetBounds(140, 0, 200, 100);
    c = Add("C", panel, 0);
  }
  TWinProbe* Add(const char* Name, TWinControl* Parent, int X) {
    auto* p = new TWinProbe(form);
    p->SetName(Name);
    p->SetBounds(X, 0, 60, 40);
    p->SetTabStop(true);
    p->SetParent(Parent);
    p->OnEnter = [this, p](TObject*) { events.push_back("enter " + p->Name()); };
    p->OnExit = [this, p](TObject*) { events.push_back("exit " + p->Name()); };
    return p;
  }
  // In the order they came, since the last look.
  std::vector<std::string> Events() {
    // The swap leaves events empty, so each call starts a new list and a check need not repeat
    // what came before.
    std::vector<std::string> all;
    all.swap(events);
    return all;
  }
  TForm* form = nullptr;
  TWinProbe *a = nullptr, *b = nullptr, *panel = nullptr, *c = nullptr;
  std::vector<std::string> events;
};

TEST_F(FocusTest, TabMovesTheFocusWithExitAndEnterOnTheWay) {
  a->SetFocus();
  EXPECT_EQ(GetFocus(), a->Handle());
  EXPECT_EQ(form->ActiveControl(), a);
  EXPECT_EQ(Events(), (std::vector<std::string>{"enter A"}));

  // Posted, because a sent message would go straight to the window procedure and miss the
  // application's message loop.
  PostMessageA(a->Handle(), WM_KEYDOWN, VK_TAB, 0);
  app()->ProcessMessages();
  EXPECT_EQ(GetFocus(), b->Handle());
  EXPECT_EQ(Events(), (std::vector<std::string>{"exit A", "enter B"}));

  // Into the panel: the panel is entered on the way to its child (the panel
  // itself takes no focus here, having a tab stop and a child that can).
  c->SetFocus();
  EXPECT_EQ(Events(), (std::vector<std::string>{"exit B", "enter P", "enter C"}));
  EXPECT_EQ(TScreenRef::Get()->ActiveControl(), c);
  EXPECT_EQ(TScreenRef::Get()->ActiveForm(), form);
  // Leaving goes from the inside out, C before P, the reverse of entering. The form holds both the
  // old and the new control, so it adds no event of its own.
  a->SetFocus();
  EXPECT_EQ(Events(), (std::vector<std::string>{"exit C", "exit P", "enter A"}));

  // A is the first in the order, so going backwards leads to the last one, C inside the panel. The
  // next check closes the circle forwards from C to A.
  form->SelectNext(a, false, true);  // backwards, wrapping round
  EXPECT_EQ(GetFocus(), c->Handle());
  EXPECT_EQ(form->FindNextControl(c, true, true, false), a);
  b->SetTabStop(false);
  // With B no longer a tab stop, the search from A passes over it and comes to the panel itself.
  EXPECT_EQ(form->FindNextControl(a, true, true, false), panel);
}

TEST_F(FocusTest, AControlThatWantsTabKeepsIt) {
  // The control now claims the dialog keys for itself, so Tab reaches it as an ordinary key and
  // the focus stays.
  a->WantsDialogKeys = true;
  a->SetFocus();
  PostMessageA(a->Handle(), WM_KEYDOWN, VK_TAB, 0);
  app()->ProcessMessages();
  EXPECT_EQ(GetFocus(), a->Handle());
}

TEST_F(FocusTest, HidingOrFreeingTheFocusedControlMovesTheFocusAway) {
  c->SetFocus();
  // C is hidden along with its parent although its own visibility was not changed. The form must
  // give up C as active control, and the keyboard goes to the form's window.
  panel->SetVisible(false);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_EQ(GetFocus(), form->Handle());
  EXPECT_THROW(form->SetActiveControl(c), EInvalidOperation) << "an invisible control takes no focus";
  panel->SetVisible(true);
  b->SetFocus();
  // Both the form and the screen object hold a pointer to the focused control, and both must let
  // go of it when the control is freed.
  delete b;
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_EQ(TScreenRef::Get()->ActiveControl(), nullptr);
  EXPECT_EQ(GetFocus(), form->Handle());
}

// A label whose accelerator character is "O".
class TAccelProbe : public TProbe {
  ORVO_CLASS(TAccelProbe, TProbe)
  using TProbe::TProbe;
  int Hits = 0;

 protected:
  // Compares in upper case, so 'o' and 'O' both count as a hit. The result of 1 keeps the
  // character from going any further.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == CM_DIALOGCHAR && toupper(int(Message.WParam)) == 'O') {
      ++Hits;
      Message.Result = 1;
      return;
    }
    TProbe::Dispatch(Message);
  }
};
ORVO_CLASS_INFO(TAccelProbe)

TEST_F(FocusTest, CharactersTheFocusedControlDoesNotTakeGoToAccelerators) {
  auto* label = new TAccelProbe(form);
  // The label has no window and sits inside the panel, not beside A, so the offered character has
  // to travel down through nested controls to reach it.
  label->SetParent(panel);
  a->SetFocus();
  std::vector<char> typed;
  a->OnKeyPress = [&](TObject*, char& Key) { typed.push_back(Key); };
  // The 'o' is taken by the label and never becomes a key press; nobody wants the 'x', so it
  // arrives at A.
  PostMessageA(a->Handle(), WM_CHAR, 'o', 0);
  PostMessageA(a->Handle(), WM_CHAR, 'x', 0);
  app()->ProcessMessages();
  EXPECT_EQ(label->Hits, 1);
  EXPECT_EQ(typed, (std::vector<char>{'x'})) << "the accelerator's character was taken";
  // Alt+O: always the accelerator's.
  a->WantsDialogKeys = true;
  // Bit 29 of the last parameter says that Alt is down. A claims the dialog keys at this point,
  // which must not hold back an Alt combination.
  PostMessageA(a->Handle(), WM_SYSCHAR, 'o', 0x20000000);
  app()->ProcessMessages();
  EXPECT_EQ(label->Hits, 2);
}

TEST_F(FocusTest, KeyPreviewShowsTheFormEveryKeyFirst) {
  std::vector<std::string> seen;
  form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
    seen.push_back(Format("form %u", unsigned(Key)));
    // Key is passed by reference, and zero means it was used up. With preview on, F5 (116)
    // therefore stops at the form, while Q (81) is seen by the form and then by A. With preview
    // off the form's handler is not called for either.
    if (Key == VK_F5) Key = 0;  // taken by the form
  };
  a->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) { seen.push_back(Format("A %u", unsigned(Key))); };
  a->SetFocus();
  for (bool preview : {false, true}) {
    seen.clear();
    form->SetKeyPreview(preview);
    PostMessageA(a->Handle(), WM_KEYDOWN, VK_F5, 0);
    PostMessageA(a->Handle(), WM_KEYDOWN, 'Q', 0);
    app()->ProcessMessages();
    if (preview)
      EXPECT_EQ(seen, (std::vector<std::string>{"form 116", "form 81", "A 81"}));
    else
      EXPECT_EQ(seen, (std::vector<std::string>{"A 116", "A 81"}));
  }
}

TEST_F(FocusTest, MenuShortcutsCommandsAndHintsReachTheItems) {
  auto* menu = new TMainMenu(form);
  auto* file = new TMenuItem(form);
  file->SetCaption("&File");
  menu->Items()->Add(file);
  auto* open = new TMenuItem(form);
  open->SetCaption("&Open...");
  open->SetShortCut(TextToShortCut("F9"));
  open->SetHint("Open|Open an Image File");
  int clicks = 0;
  open->SetOnClick([&](TObject*) { ++clicks; });
  file->Add(open);
  form->SetMenu(menu);
  EXPECT_EQ(GetMenu(form->Handle()), menu->Handle());

  a->SetFocus();
  PostMessageA(a->Handle(), WM_KEYDOWN, VK_F9, 0);
  app()->ProcessMessages();
  EXPECT_EQ(clicks, 1) << "the shortcut from a control of the form";

  // This is what Windows sends when a menu item is chosen: the command number in the low word and
  // zero in the high word.
  SendMessageA(form->Handle(), WM_COMMAND, open->Command(), 0);
  EXPECT_EQ(clicks, 2);

  SendMessageA(form->Handle(), WM_MENUSELECT, MAKEWPARAM(open->Command(), MF_STRING),
               reinterpret_cast<LPARAM>(file->Handle()));
  // The hint has two parts divided by a bar; the application shows the longer text behind it while
  // the item is highlighted.
  EXPECT_EQ(app()->Hint(), "Open an Image File");

  // The menu goes before the form does, so the form has to drop its pointer and take the bar off
  // its window.
  delete menu;
  EXPECT_EQ(form->Menu(), nullptr);
  EXPECT_EQ(GetMenu(form->Handle()), nullptr);
}

}  // namespace
