// MDI: a frame with children, their activation, the merged menu bar, tile
// and cascade, and the frame's close asking every child.
#include "fixtures.h"
#include "menus.h"
#include "pump.h"

using namespace formstest;

namespace {

// Makes an entry for the menu bar with one command below it: "File" gets a command named "File
// item". Group is the number by which a child's menu is merged into the frame's. Both items belong
// to Owner and are freed with it.
TMenuItem* Item(TComponent* Owner, const char* Caption, unsigned char Group = 0) {
  auto* item = new TMenuItem(Owner);
  item->SetCaption(Caption);
  item->SetGroupIndex(Group);
  auto* sub = new TMenuItem(Owner);  // a top-level item with a submenu
  sub->SetCaption(std::string(Caption) + " item");
  item->Add(sub);
  return item;
}

class TFrame : public TForm {
  ORVO_CLASS(TFrame, TForm)
  explicit TFrame(TComponent* AOwner) : TForm(AOwner) {
    // Loaded like a form from a reader: everything is set up before Finish, and DoCreate follows
    // once the frame is complete.
    TReader reader(this);
    SetFormStyle(fsMDIForm);
    SetBounds(50, 50, 700, 500);
    SetCaption("Frame");
    MainMenu1 = new TMainMenu(this);
    MainMenu1->Items()->Add(Item(this, "File", 0));
    // Groups 0 and 9 leave room between them. A child's group 0 takes the place of File, its group
    // 5 goes in between, and Window stays at the end.
    Window1 = Item(this, "Window", 9);
    MainMenu1->Items()->Add(Window1);
    SetMenu(MainMenu1);
    // Names the item whose submenu will list the open children.
    SetWindowMenu(Window1);
    Toolbar = new TWinProbe(this);
    Toolbar->SetHeight(30);
    // The toolbar takes the top 30 pixels, so the client window that holds the children has to
    // start at 30.
    Toolbar->SetAlign(alTop);
    Toolbar->SetParent(this);
    reader.Finish();
    DoCreate();
  }
  TMainMenu* MainMenu1;
  TMenuItem* Window1;
  TWinProbe* Toolbar;
};
ORVO_CLASS_INFO(TFrame)

class TDocument : public TForm {
  ORVO_CLASS(TDocument, TForm)
  TDocument(TComponent* AOwner, const std::string& Name, std::vector<std::string>* Events, bool WithMenu)
      : TForm(AOwner) {
    TReader reader(this);
    SetFormStyle(fsMDIChild);
    SetCaption("Untitled");
    SetBounds(0, 0, 250, 180);
    // Without a menu of its own the child leaves MainMenu1 null, and the frame's bar is expected
    // to stay as it is.
    if (WithMenu) {
      MainMenu1 = new TMainMenu(this);
      MainMenu1->Items()->Add(Item(this, "Doc File", 0));
      MainMenu1->Items()->Add(Item(this, "Image", 5));
      SetMenu(MainMenu1);
    }
    // The handlers keep a copy of Name, because they run after the constructor's argument is gone.
    // Events is only a pointer, so the list must outlive the document.
    OnCreate = [this, Events, Name](TObject*) {
      // Counted among the children while it is being made.
      TForm* frame = TApplicationRef::Get()->MainForm();
      // The new child is already part of the count, so the first becomes "Untitled1" and the
      // second "Untitled2". This needs a main form, so the frame must have been created before any
      // document.
      SetCaption("Untitled" + IntToStr(frame->MDIChildCount()));
      Events->push_back(Name + " create");
    };
    OnActivate = [Events, Name](TObject*) { Events->push_back(Name + " activate"); };
    OnDeactivate = [Events, Name](TObject*) { Events->push_back(Name + " deactivate"); };
    reader.Finish();
    DoCreate();
  }
  TMainMenu* MainMenu1 = nullptr;
};
ORVO_CLASS_INFO(TDocument)

std::vector<std::string> BarItems(HMENU Bar) {
  std::vector<std::string> items;
  // Reads the entries by position, as they stand on the bar. For an invalid handle the count is -1
  // and the list stays empty.
  for (int i = 0; i < GetMenuItemCount(Bar); ++i) {
    char text[64] = {};
    GetMenuStringA(Bar, UINT(i), text, sizeof text, MF_BYPOSITION);
    items.push_back(text);
  }
  return items;
}

// Gives the child's outer rectangle in the coordinates of the client window, so it can be compared
// with the client's area and with other children.
RECT InClient(TForm* Child, HWND Client) {
  RECT r{};
  GetWindowRect(Child->Handle(), &r);
  // A RECT is two points, so both corners are converted in one call; the null window stands for
  // the screen.
  MapWindowPoints(nullptr, Client, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class MDITest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The frame has to be made by the application object, since the documents look it up there as
    // the main form.
    app()->CreateForm(frame);
    ASSERT_EQ(app()->MainForm(), frame);
    frame->Show();
    PumpUntil([&] { return IsWindowVisible(frame->Handle()) != 0; });
  }
  TFrame* frame = nullptr;
  std::vector<std::string> events;
};

TEST_F(MDITest, ChildrenAreActivatedAndListedActiveFirst) {
  HWND client = frame->ClientHandle();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(GetParent(client), frame->Handle());
  // The client fills what the toolbar leaves.
  RECT clientRect{};
  GetWindowRect(client, &clientRect);
  MapWindowPoints(nullptr, frame->Handle(), reinterpret_cast<POINT*>(&clientRect), 2);
  EXPECT_EQ(clientRect.top, 30);

  auto* one = new TDocument(frame, "One", &events, true);
  auto* two = new TDocument(frame, "Two", &events, false);
  // A document becomes visible and active without a call to Show; the wait lets the activation
  // settle before the order of events is checked.
  PumpUntil([&] { return frame->ActiveMDIChild() == two; });
  EXPECT_EQ(one->Caption(), "Untitled1");
  EXPECT_EQ(two->Caption(), "Untitled2");
  EXPECT_EQ(GetParent(one->Handle()), client);
  EXPECT_EQ(events, (std::vector<std::string>{"One create", "One activate", "Two create", "One deactivate",
                                               "Two activate"}));
  EXPECT_EQ(frame->MDIChildCount(), 2);
  // The list follows activation and not creation: Two was made last and is active, so it comes
  // first.
  EXPECT_EQ(frame->MDIChildren(0), two);
  EXPECT_EQ(frame->MDIChildren(1), one);
  EXPECT_TRUE(two->Active());
  EXPECT_FALSE(one->Active());

  events.clear();
  one->BringToFront();
  EXPECT_EQ(frame->ActiveMDIChild(), one);
  EXPECT_EQ(frame->MDIChildren(0), one);
  EXPECT_EQ(events, (std::vector<std::string>{"Two deactivate", "One activate"}));
  EXPECT_THROW(one->Hide(), EInvalidOperation);
  EXPECT_THROW(one->ShowModal(), EInvalidOperation);

  // One is active here, so with two children the next one is Two.
  frame->Next();
  EXPECT_EQ(frame->ActiveMDIChild(), two);

  // A maximised child: the frame's caption is still its own.
  two->SetWindowState(wsMaximized);
  EXPECT_TRUE(IsZoomed(two->Handle()));
  EXPECT_EQ(two->WindowState(), wsMaximized);
  EXPECT_EQ(frame->Caption(), "Frame");
  two->SetWindowState(wsNormal);
  EXPECT_FALSE(IsZoomed(two->Handle()));

  // A child freed while active hears nothing more; the next one takes over.
  events.clear();
  delete two;
  EXPECT_EQ(events, (std::vector<std::string>{"One activate"}));
  EXPECT_EQ(frame->ActiveMDIChild(), one);
}

namespace {
// Reads the title from the window. For a frame with a maximised child this differs from the form's
// Caption, which is why the tests look at both.
std::string WindowText(HWND Wnd) {
  char text[256] = {};
  GetWindowTextA(Wnd, text, sizeof text);
  return text;
}
}  // namespace

TEST_F(MDITest, TheActiveChildsMenuIsMergedIntoTheFramesByGroup) {
  // The merge changes this menu in place, so the same handle is good for every check below. With
  // One active, Doc File (0) replaces File (0), Image (5) goes before Window (9), and the bar
  // reads Doc File, Image, Window.
  HMENU bar = frame->MainMenu1->Handle();
  EXPECT_EQ(GetMenu(frame->Handle()), bar);
  EXPECT_EQ(BarItems(bar), (std::vector<std::string>{"File", "Window"}));

  auto* one = new TDocument(frame, "One", &events, true);
  EXPECT_EQ(BarItems(bar), (std::vector<std::string>{"Doc File", "Image", "Window"}));
  auto* two = new TDocument(frame, "Two", &events, false);
  EXPECT_EQ(BarItems(bar), (std::vector<std::string>{"File", "Window"})) << "a child without menu shows the frame's";
  // The merged bar is redrawn once: each redraw is a frame change, which
  // repaints the whole frame.
  {
    // Counting starts only now, so the changes made while the documents were created stay out of
    // it. The block ends the count before the next steps.
    orvo::test::FrameChangeCounter frameChanges(frame->Handle());
    one->BringToFront();
    EXPECT_EQ(frameChanges.Count(), 1);
  }
  EXPECT_EQ(BarItems(bar), (std::vector<std::string>{"Doc File", "Image", "Window"}));

  // The merged items are the frame's commands now.
  int clicks = 0;
  // The single command under Image. It belongs to the child's menu, but its number is sent to the
  // frame, which has to find it through the merged bar.
  TMenuItem* image = one->MainMenu1->Items()->Items(1)->Items(0);
  image->SetOnClick([&](TObject*) { ++clicks; });
  SendMessageA(frame->Handle(), WM_COMMAND, image->Command(), 0);
  EXPECT_EQ(clicks, 1);

  // The window menu lists the children.
  HMENU windowMenu = frame->Window1->Handle();
  bool listed = false;
  for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
    char text[64] = {};
    GetMenuStringA(windowMenu, UINT(i), text, sizeof text, MF_BYPOSITION);
    // Looks for the title anywhere in the text, because Windows puts a number in front of it in
    // the window list.
    if (std::string(text).find("Untitled1") != std::string::npos) listed = true;
  }
  EXPECT_TRUE(listed);

  // The last child going takes its menu with it.
  one->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
  one->Close();
  // The document is destroyed from the queue, so the count and the bar are right only after this.
  app()->ProcessMessages();
  EXPECT_EQ(frame->MDIChildCount(), 1);
  EXPECT_EQ(BarItems(bar), (std::vector<std::string>{"File", "Window"}));
  delete two;
  EXPECT_EQ(frame->MDIChildCount(), 0);
  EXPECT_EQ(BarItems(bar), (std::vector<std::string>{"File", "Window"}));
}

// The bar shows the top-level items alone: a change inside a submenu (a
// command checked, enabled or renamed, as a document does at each fit or
// selection) is in the submenu and leaves the bar as it is, where each
// redraw of the bar is a frame change repainting the whole frame. A
// top-level item's change is redrawn on the bar.
TEST_F(MDITest, ASubmenusItemsChangeWithoutRedrawingTheBar) {
  auto* one = new TDocument(frame, "One", &events, true);
  PumpUntil([&] { return frame->ActiveMDIChild() == one; });
  HMENU bar = frame->MainMenu1->Handle();
  ASSERT_EQ(BarItems(bar), (std::vector<std::string>{"Doc File", "Image", "Window"}));
  TMenuItem* image = one->MainMenu1->Items()->Items(1);
  TMenuItem* command = image->Items(0);
  // This command is under the frame's File, which Doc File replaces on the bar at the moment.
  // Changing it must not cause a redraw either.
  TMenuItem* frameCommand = frame->MainMenu1->Items()->Items(0)->Items(0);
  {
    orvo::test::FrameChangeCounter frameChanges(frame->Handle());
    command->SetChecked(true);
    command->SetEnabled(false);
    command->SetCaption("Renamed");
    frameCommand->SetEnabled(false);
    EXPECT_EQ(frameChanges.Count(), 0);
  }
  HMENU popup = GetSubMenu(bar, 1);
  ASSERT_EQ(popup, image->Handle());
  // Asks Windows for the state of the item, to show that the changes were made in the real menu
  // and not merely left out along with the redraw.
  const UINT state = GetMenuState(popup, 0, MF_BYPOSITION);
  EXPECT_TRUE(state & MF_CHECKED);
  EXPECT_TRUE(state & MF_GRAYED);
  char text[64] = {};
  GetMenuStringA(popup, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Renamed");
  {
    orvo::test::FrameChangeCounter frameChanges(frame->Handle());
    // Image is itself an entry on the bar, so this one change must cost exactly one redraw.
    image->SetEnabled(false);
    EXPECT_EQ(frameChanges.Count(), 1);
  }
  EXPECT_TRUE(GetMenuState(bar, 1, MF_BYPOSITION) & MF_GRAYED) << "the bar shows the top-level item greyed";
  delete one;
}

TEST_F(MDITest, AMaximisedChildsNewCaptionShowsInTheFramesTitle) {
  auto* one = new TDocument(frame, "One", &events, false);
  auto* two = new TDocument(frame, "Two", &events, false);
  PumpUntil([&] { return frame->ActiveMDIChild() == two; });
  two->SetWindowState(wsMaximized);
  ASSERT_TRUE(IsZoomed(two->Handle()));
  // Windows adds the title of a maximised child in brackets to the frame's own title.
  EXPECT_EQ(WindowText(frame->Handle()), "Frame - [Untitled2]");

  // The caption goes into the frame's title with no frame change (each one
  // repaints the whole frame), and into the window list.
  {
    orvo::test::FrameChangeCounter frameChanges(frame->Handle());
    two->SetCaption("C:\\pictures\\report.bmp");
    // Handles what is waiting, so that a frame change put off until later would be counted as
    // well.
    app()->ProcessMessages();
    EXPECT_EQ(frameChanges.Count(), 0);
  }
  EXPECT_EQ(WindowText(two->Handle()), "C:\\pictures\\report.bmp");
  EXPECT_EQ(WindowText(frame->Handle()), "Frame - [C:\\pictures\\report.bmp]");
  EXPECT_EQ(frame->Caption(), "Frame");
  bool listed = false;
  HMENU windowMenu = frame->Window1->Handle();
  for (int i = 0; i < GetMenuItemCount(windowMenu); ++i) {
    char text[64] = {};
    GetMenuStringA(windowMenu, UINT(i), text, sizeof text, MF_BYPOSITION);
    if (std::string(text).find("report.bmp") != std::string::npos) listed = true;
  }
  EXPECT_TRUE(listed);

  // The other child, maximised in its turn, and restored: the frame's own title.
  one->BringToFront();
  // One was never maximised by the test; MDI hands the maximised state on to the child that
  // becomes active, so its title now stands in the brackets.
  PumpUntil([&] { return frame->ActiveMDIChild() == one; });
  EXPECT_EQ(WindowText(frame->Handle()), "Frame - [Untitled1]");
  one->SetWindowState(wsNormal);
  EXPECT_EQ(WindowText(frame->Handle()), "Frame");
  // Two is neither active nor maximised any more, so its new caption belongs on its own window and
  // must leave the frame's title alone.
  two->SetCaption("Other");
  EXPECT_EQ(WindowText(frame->Handle()), "Frame");
  EXPECT_EQ(WindowText(two->Handle()), "Other");
}

TEST_F(MDITest, CtrlF6GoesToTheNextChildThroughTheLoop) {
  auto* one = new TDocument(frame, "One", &events, false);
  auto* two = new TDocument(frame, "Two", &events, false);
  // Real input goes to the foreground window, so the frame must be in front and Two must have the
  // focus before any key is sent.
  SetForegroundWindow(frame->Handle());
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == frame->Handle() && GetFocus() == two->Handle(); }));
  EXPECT_EQ(TScreenRef::Get()->ActiveForm(), two);
  // The four events are Ctrl down, F6 down, F6 up and Ctrl up. Entries without a flag are key
  // presses, as the array starts out zeroed.
  INPUT keys[4]{};
  for (INPUT& k : keys) k.type = INPUT_KEYBOARD;
  keys[0].ki.wVk = VK_CONTROL;
  keys[1].ki.wVk = VK_F6;
  keys[2].ki.wVk = VK_F6;
  keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
  keys[3].ki.wVk = VK_CONTROL;
  keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, keys, sizeof keys[0]);
  const DWORD start = GetTickCount();
  // Runs the application's own loop, since the keys have to pass through it to become a change of
  // child. The unsigned difference stays right when the tick count wraps round, and the loop gives
  // up after 3 seconds.
  while (frame->ActiveMDIChild() != one && GetTickCount() - start < 3000) {
    app()->ProcessMessages();
    Sleep(5);
  }
  EXPECT_EQ(frame->ActiveMDIChild(), one);
  // The screen object names the active child as the active form, not the frame around it.
  EXPECT_EQ(TScreenRef::Get()->ActiveForm(), one);
}

TEST_F(MDITest, TileAndCascadeArrangeTheChildren) {
  auto* one = new TDocument(frame, "One", &events, false);
  auto* two = new TDocument(frame, "Two", &events, false);
  HWND client = frame->ClientHandle();
  RECT area{};
  GetClientRect(client, &area);

  frame->SetTileMode(tbHorizontal);
  frame->Tile();
  // IntersectRect is false when the windows merely touch, so tiles with a common edge still pass.
  RECT a = InClient(one, client), b = InClient(two, client), overlap{};
  EXPECT_FALSE(IntersectRect(&overlap, &a, &b)) << "tiled windows do not overlap";
  // One pixel of tolerance on each side of the client area.
  for (const RECT& r : {a, b}) {
    EXPECT_GE(r.left, area.left - 1);
    EXPECT_GE(r.top, area.top - 1);
    EXPECT_LE(r.right, area.right + 1);
    EXPECT_LE(r.bottom, area.bottom + 1);
  }
  // Two small windows would also lie apart and inside the area, so their sizes are added up. For
  // an area of 600 by 400 they must cover more than 180000 of the 240000 pixels.
  EXPECT_GT((a.right - a.left) * (a.bottom - a.top) + (b.right - b.left) * (b.bottom - b.top),
            (area.right - area.left) * (area.bottom - area.top) * 3 / 4)
      << "and fill the client";
  EXPECT_EQ(one->Left(), a.left) << "the controls follow their windows";

  frame->Cascade();
  a = InClient(one, client);
  b = InClient(two, client);
  EXPECT_TRUE(IntersectRect(&overlap, &a, &b)) << "cascaded windows overlap";
  // Each cascaded window is shifted both across and down against the other, while the width stays
  // the same.
  EXPECT_NE(a.left, b.left);
  EXPECT_NE(a.top, b.top);
  EXPECT_EQ(a.right - a.left, b.right - b.left);

  // ArrangeIcons places only minimised children, so both are minimised first.
  one->SetWindowState(wsMinimized);
  two->SetWindowState(wsMinimized);
  frame->ArrangeIcons();
  EXPECT_TRUE(IsIconic(one->Handle()));
  EXPECT_EQ(one->WindowState(), wsMinimized);
}

TEST_F(MDITest, TheFrameClosesOnlyWhenEveryChildAgrees) {
  auto* one = new TDocument(frame, "One", &events, false);
  auto* two = new TDocument(frame, "Two", &events, false);
  auto* three = new TDocument(frame, "Three", &events, false);
  int asked = 0;
  // These handlers count but leave CanClose as it came, which means they agree.
  for (TDocument* doc : {one, three}) doc->OnCloseQuery = [&](TObject*, bool&) { ++asked; };
  two->OnCloseQuery = [&](TObject*, bool& CanClose) {
    ++asked;
    CanClose = false;
  };
  frame->Close();
  EXPECT_FALSE(app()->Terminated());
  EXPECT_EQ(frame->MDIChildCount(), 3);
  EXPECT_TRUE(IsWindowVisible(frame->Handle()));
  // One refusal is enough to stop the close, so the other children need not have been asked, and
  // the test does not depend on the order.
  EXPECT_GE(asked, 1);

  // A child without a handler agrees, so now nothing holds the frame back.
  two->OnCloseQuery = nullptr;
  frame->Close();
  EXPECT_TRUE(app()->Terminated());

  // A child's own close minimises it by default.
  one->Close();
  EXPECT_TRUE(IsIconic(one->Handle()));
}

}  // namespace
