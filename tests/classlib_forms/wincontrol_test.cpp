// Windowed controls: windows on demand, the window -> object lookup, outside
// subclassing, recreation and re-parenting, painting, shell drops.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "fixtures.h"

using namespace formstest;

namespace {

// A standard edit control: what the user types lives in its window.
class TEditProbe : public TWinControl {
  ORVO_CLASS(TEditProbe, TWinControl)
  explicit TEditProbe(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 80, 20); }

 protected:
  // The base fills in the parameters first, then CreateSubClass builds on the system's EDIT class.
  // The window class still carries the name TEditProbe, as the recreation test checks.
  void CreateParams(TCreateParams& Params) override {
    TWinControl::CreateParams(Params);
    CreateSubClass(Params, "EDIT");
  }
};
ORVO_CLASS_INFO(TEditProbe)

// A bar that floats as a popup beside its form whenever its parent is a form.
class TBarProbe : public TWinProbe {
  ORVO_CLASS(TBarProbe, TWinProbe)
  using TWinProbe::TWinProbe;
  // Popup is set before the base call, because joining a showing form can create the window at
  // once and its style is chosen then. A null parent or a plain panel clears it.
  void SetParent(TWinControl* AParent) override {
    Popup = dynamic_cast<TForm*>(AParent) != nullptr;
    TWinProbe::SetParent(AParent);
  }
};
ORVO_CLASS_INFO(TBarProbe)

std::string WindowClass(HWND Wnd) {
  // Zeroed, so a failed call gives an empty string.
  char name[256] = {};
  GetClassNameA(Wnd, name, sizeof name);
  return name;
}

std::string WindowText(HWND Wnd) {
  // Text beyond 255 characters is cut off.
  char text[256] = {};
  GetWindowTextA(Wnd, text, sizeof text);
  return text;
}

TEST_F(AppTest, WindowsAreMadeOnDemandAndFoundByTheirHandle) {
  TForm* form = ShownForm(app());
  auto* panel = new TWinProbe(form);
  panel->SetName("Panel1");
  EXPECT_FALSE(panel->HandleAllocated());
  EXPECT_THROW(panel->Handle(), EInvalidOperation) << "a child control without parent has no window";
  panel->SetParent(form);
  ASSERT_TRUE(panel->HandleAllocated()) << "a control on a showing form gets its window at once";
  HWND wnd = panel->Handle();
  EXPECT_EQ(FindControl(wnd), panel);
  EXPECT_EQ(WindowClass(wnd), "TWinProbe");
  EXPECT_EQ(GetParent(wnd), form->Handle());
  EXPECT_TRUE(IsWindowVisible(wnd));

  auto* hidden = new TWinProbe(form);
  hidden->SetVisible(false);
  hidden->SetParent(form);
  EXPECT_FALSE(hidden->HandleAllocated()) << "nobody asked for the window of a hidden control";
  // Asking for the handle creates the window even for a hidden control, but without showing it.
  EXPECT_NE(hidden->Handle(), nullptr);
  EXPECT_FALSE(IsWindowVisible(hidden->Handle()));

  // A window of this process that the library did not make must not be taken for a control.
  HWND foreign = CreateWindowExA(0, "STATIC", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(FindControl(foreign), nullptr);
  DestroyWindow(foreign);
  EXPECT_EQ(FindControl(nullptr), nullptr);

  delete panel;
  EXPECT_FALSE(IsWindow(wnd));
  // The handle value outlives its window here; the lookup must not lead to the deleted panel.
  EXPECT_EQ(FindControl(wnd), nullptr);
}

// Outside code puts its own procedure in front of the control's window.
struct Subclass {
  // A window procedure gets no context pointer, so the previous procedure is static. That allows
  // one subclassed window at a time.
  static inline WNDPROC previous = nullptr;
  static inline std::vector<UINT> seen;
  static LRESULT CALLBACK Proc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    seen.push_back(Msg);
    if (Msg == WM_APP + 1) return 42;  // answered here, never passed on
    // CallWindowProc is needed because the saved value may be a special handle rather than a plain
    // function address.
    return CallWindowProcA(previous, Wnd, Msg, WParam, LParam);
  }
};

TEST_F(AppTest, OutsideSubclassingStillReachesTheControl) {
  TForm* form = ShownForm(app());
  auto* panel = new TWinProbe(form);
  panel->SetParent(form);
  HWND wnd = panel->Handle();
  Subclass::seen.clear();
  Subclass::previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass::Proc)));

  panel->Messages.clear();
  SendMessageA(wnd, WM_APP, 0, 0);
  EXPECT_EQ(SendMessageA(wnd, WM_APP + 1, 0, 0), 42);
  EXPECT_EQ(Subclass::seen, (std::vector<UINT>{WM_APP, WM_APP + 1}));
  // WM_APP + 1 is missing here since the outside procedure answered it with 42 by itself.
  EXPECT_EQ(panel->Messages, (std::vector<UINT>{WM_APP}));
  EXPECT_EQ(FindControl(wnd), panel);

  // The control's own changes still go through the outside procedure.
  panel->SetBounds(5, 6, 70, 50);
  RECT r{};
  GetWindowRect(wnd, &r);
  EXPECT_EQ(r.right - r.left, 70);
  EXPECT_NE(std::find(Subclass::seen.begin(), Subclass::seen.end(), UINT(WM_WINDOWPOSCHANGED)), Subclass::seen.end());
  // Windows' default procedure produces WM_SIZE while handling WM_WINDOWPOSCHANGED, so finding it
  // here shows that the change went through the whole chain.
  EXPECT_NE(std::find(panel->Messages.begin(), panel->Messages.end(), UINT(WM_SIZE)), panel->Messages.end());

  // Freed while subclassed: the last messages pass the outside procedure too.
  delete panel;
  // WM_NCDESTROY is the last message a window gets. Had the control put its own procedure back
  // before destroying the window, the outside one would have missed it.
  EXPECT_EQ(Subclass::seen.back(), UINT(WM_NCDESTROY));
  EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(AppTest, RecreatingAWindowKeepsChildrenAndWhatTheyHold) {
  TForm* form = ShownForm(app());
  auto* panel = new TWinProbe(form);
  panel->SetBounds(10, 10, 300, 200);
  panel->SetParent(form);
  auto* edit = new TEditProbe(form);
  edit->SetBounds(5, 5, 100, 22);
  edit->SetParent(panel);
  auto* probe = new TProbe(form);
  probe->SetParent(panel);
  SetWindowTextA(edit->Handle(), "typed by the user");  // not through the control
  HWND oldPanel = panel->Handle(), oldEdit = edit->Handle();
  EXPECT_EQ(WindowClass(oldEdit), "TEditProbe");

  // Destroying the panel's window takes the child windows with it, so the edit's text has to be
  // fetched from its window beforehand and put into the new one.
  panel->RecreateWnd();
  ASSERT_TRUE(panel->HandleAllocated());
  ASSERT_TRUE(edit->HandleAllocated());
  EXPECT_FALSE(IsWindow(oldPanel));
  EXPECT_FALSE(IsWindow(oldEdit));
  EXPECT_EQ(GetParent(edit->Handle()), panel->Handle());
  EXPECT_EQ(WindowText(edit->Handle()), "typed by the user");
  EXPECT_EQ(edit->Text(), "typed by the user");
  EXPECT_EQ(probe->Parent(), panel);
  // The edit and the windowless probe; the probe has no window to lose and just keeps its place in
  // the list.
  EXPECT_EQ(panel->ControlCount(), 2);
  EXPECT_EQ(FindControl(edit->Handle()), edit);
  EXPECT_TRUE(IsWindowVisible(edit->Handle()));
  RECT r{};
  GetWindowRect(edit->Handle(), &r);
  // Converts the rectangle's two corners from the screen to the panel's client area, where they
  // can be compared with the 5 and 100 given to SetBounds.
  MapWindowPoints(nullptr, panel->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right - r.left, 100);
}

TEST_F(AppTest, ABarFloatsInAnOwnedPopupAndDocksBackWithItsChildren) {
  TForm* form = ShownForm(app(), 100, 100, 500, 300);
  auto* dock = new TWinProbe(form);
  dock->SetBounds(0, 0, 500, 40);
  dock->SetParent(form);
  auto* bar = new TBarProbe(form);
  bar->SetBounds(2, 2, 200, 30);
  bar->SetText("Toolbar");
  bar->SetParent(dock);
  auto* edit = new TEditProbe(form);
  edit->SetParent(bar);
  auto* inner = new TWinProbe(form);
  inner->SetBounds(100, 2, 50, 20);
  inner->SetParent(bar);
  auto* innerChild = new TWinProbe(form);
  innerChild->SetBounds(1, 1, 10, 10);
  // A grandchild, to check that windows are made again below the first level too.
  innerChild->SetParent(inner);
  auto* probe = new TProbe(form);
  probe->SetParent(bar);
  SetWindowTextA(edit->Handle(), "kept");
  ASSERT_EQ(GetParent(bar->Handle()), dock->Handle());

  // The stand-by form the bar floats on: empty, borderless, shown.
  auto* standby = new TForm(nullptr);
  standby->SetBorderStyle(bsNone);
  standby->SetBounds(0, 0, 0, 0);
  standby->SetVisible(true);

  // With no parent the bar's window goes, and the windows inside it as well. Until the next parent
  // comes, the edit's text lives in the control object alone.
  bar->SetParent(nullptr);
  EXPECT_FALSE(bar->HandleAllocated()) << "a control without parent keeps no window";
  bar->SetParent(standby);
  // A popup is placed in screen coordinates, so 300,400 comes back unchanged from GetWindowRect
  // below.
  bar->SetBounds(300, 400, 200, 30);
  HWND floating = bar->Handle();
  LONG_PTR style = GetWindowLongPtrA(floating, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & WS_CHILD);
  // A popup has an owner instead of a parent, which is what GW_OWNER returns.
  EXPECT_EQ(GetWindow(floating, GW_OWNER), standby->Handle());
  EXPECT_TRUE(IsWindowVisible(floating));
  RECT r{};
  GetWindowRect(floating, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 400);
  EXPECT_EQ(GetParent(edit->Handle()), floating);
  EXPECT_EQ(WindowText(edit->Handle()), "kept");
  EXPECT_EQ(GetParent(innerChild->Handle()), inner->Handle());
  EXPECT_TRUE(IsWindowVisible(innerChild->Handle()));
  // The edit, inner and the windowless probe; innerChild counts for inner, not for the bar.
  EXPECT_EQ(bar->ControlCount(), 3);
  EXPECT_EQ(probe->Parent(), bar);
  EXPECT_EQ(bar->Text(), "Toolbar");

  // The dock is no form, so TBarProbe clears Popup and the bar gets a new child window in place of
  // the floating one.
  bar->SetParent(dock);
  bar->SetBounds(2, 2, 200, 30);
  style = GetWindowLongPtrA(bar->Handle(), GWL_STYLE);
  EXPECT_TRUE(style & WS_CHILD);
  EXPECT_EQ(GetParent(bar->Handle()), dock->Handle());
  EXPECT_FALSE(IsWindow(floating));
  EXPECT_EQ(GetParent(edit->Handle()), bar->Handle());
  EXPECT_EQ(edit->Text(), "kept");
  EXPECT_EQ(GetParent(innerChild->Handle()), inner->Handle());
  EXPECT_EQ(bar->ControlCount(), 3);
  // The stand-by form was made without an owner, so the test frees it. The bar is docked again by
  // then; Windows destroys owned popups together with their owner.
  delete standby;
}

// A class that does not describe itself: it carries its parent's name.
class TUnnamedEdit : public TWinProbe {
 public:
  using TWinProbe::TWinProbe;

 protected:
  // The class has no ORVO_CLASS line, so ClassName still answers TWinProbe although the window is
  // built on EDIT.
  void CreateParams(TCreateParams& Params) override {
    TWinProbe::CreateParams(Params);
    CreateSubClass(Params, "EDIT");
  }
};

TEST_F(AppTest, TwoClassesOfOneNameGetAWindowClassEach) {
  TForm* form = ShownForm(app());
  auto* plain = new TWinProbe(form);
  plain->SetParent(form);
  auto* edit = new TUnnamedEdit(form);
  edit->SetParent(form);
  EXPECT_EQ(edit->ClassName(), "TWinProbe");
  EXPECT_EQ(WindowClass(plain->Handle()), "TWinProbe");
  // Sharing the registered TWinProbe window class would give this control the wrong base
  // procedure, so the name alone cannot identify a window class.
  EXPECT_NE(WindowClass(edit->Handle()), "TWinProbe");
  // The edit's own procedure answers.
  EXPECT_GT(SendMessageA(edit->Handle(), EM_GETLIMITTEXT, 0, 0), 0);
  SetWindowTextA(edit->Handle(), "abc");
  EXPECT_EQ(edit->Text(), "abc");
  // A second object of the same kind reuses the window class made for the first.
  auto* second = new TUnnamedEdit(form);
  second->SetParent(form);
  EXPECT_EQ(WindowClass(second->Handle()), WindowClass(edit->Handle()));
}

TEST_F(AppTest, ChildWindowsStackInTheOrderOfTheControls) {
  TForm* form = ShownForm(app());
  auto* a = new TWinProbe(form);
  auto* b = new TWinProbe(form);
  auto* c = new TWinProbe(form);
  c->SetVisible(false);
  for (TWinProbe* p : {a, b, c}) p->SetParent(form);
  // GW_CHILD gives the child window highest in the stacking order, and FindControl turns it into
  // its control.
  auto topmost = [&] { return FindControl(GetWindow(form->Handle(), GW_CHILD)); };
  // c was inserted after b, but it is hidden and has no window yet.
  EXPECT_EQ(topmost(), b) << "the last inserted is on top";
  a->BringToFront();
  EXPECT_EQ(topmost(), a);
  a->SendToBack();
  EXPECT_EQ(topmost(), b);
  // A window made later takes its place among those already there.
  c->SetVisible(true);
  // Raising a and sending it back took the control order from a, b, c to b, c, a and back again. c
  // is therefore last, and its late window belongs on top.
  EXPECT_EQ(topmost(), c);
  EXPECT_EQ(form->Controls(form->ControlCount() - 1), c);
}

TEST_F(AppTest, PaintingThatRaisesStillEndsThePaint) {
  std::vector<std::string> errors;
  // The library catches what Paint throws and reports it here, so the exception does not travel
  // out through Windows.
  app()->OnException = [&](TObject*, const std::exception& E) { errors.push_back(E.what()); };
  TForm* form = ShownForm(app());
  auto* panel = new TWinProbe(form);
  panel->SetBounds(0, 0, 200, 100);
  panel->SetParent(form);
  auto* probe = new TProbe(form);
  probe->SetBounds(10, 10, 50, 50);
  probe->SetParent(panel);
  Pump(50);

  // The exception is raised once in the panel's own Paint and once in that of the windowless
  // probe, which is painted as part of the panel's window.
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed ? "the window's own Paint" : "a windowless child's Paint");
    errors.clear();
    (windowed ? panel->ThrowInPaint : probe->ThrowInPaint) = true;
    for (int i = 0; i < 50; ++i) {
      InvalidateRect(panel->Handle(), nullptr, TRUE);
      // UpdateWindow delivers WM_PAINT before it returns, so each round gives exactly one error
      // and the total is 50.
      UpdateWindow(panel->Handle());
    }
    EXPECT_EQ(errors.size(), 50u);
    // EXPECT does not stop the test, so back() is guarded against an empty list.
    EXPECT_EQ(errors.empty() ? "" : errors.back(), "paint failed");
    // An update region left behind would make Windows ask for painting again and again.
    RECT pending{};
    EXPECT_FALSE(GetUpdateRect(panel->Handle(), &pending, FALSE)) << "the update region was validated";
    (windowed ? panel->ThrowInPaint : probe->ThrowInPaint) = false;
  }
  // Painting goes on as before.
  const int panelPaints = panel->Paints, probePaints = probe->Paints;
  // One repaint of the panel paints the panel once and its windowless child once.
  panel->Repaint();
  EXPECT_EQ(panel->Paints, panelPaints + 1);
  EXPECT_EQ(probe->Paints, probePaints + 1);
  // After 100 failed paints a device context can still be had; leaked ones would pile up.
  HDC dc = GetDC(panel->Handle());
  EXPECT_NE(dc, nullptr);
  ReleaseDC(panel->Handle(), dc);
}

// Paint reads the canvas: its origin is the control's top-left, its clip
// the control's rectangle.
class TOriginProbe : public TProbe {
 public:
  using TProbe::TProbe;
  // Starts at a value no correct paint gives, so a paint that never happened shows up.
  POINT origin{-1, -1};
  RECT clip{};

 protected:
  // The values are taken before the base Paint, so they show the canvas as the caller prepared it.
  void Paint() override {
    GetViewportOrgEx(Canvas()->Handle(), &origin);
    GetClipBox(Canvas()->Handle(), &clip);
    TProbe::Paint();
  }
};

TEST_F(AppTest, WindowlessChildrenArePaintedAtTheirPlace) {
  TForm* form = ShownForm(app());
  auto* probe = new TOriginProbe(form);
  probe->SetBounds(30, 40, 20, 10);
  probe->SetParent(form);
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "painted directly (opaque)" : "painted by the parent's WM_PAINT");
    probe->origin = POINT{-1, -1};
    // An opaque control can be painted without its parent drawing the background first, which is
    // the second route to the same Paint.
    if (direct) probe->SetControlStyle(probe->ControlStyle() + TControlStyle{csOpaque});
    probe->Repaint();
    EXPECT_EQ(probe->origin.x, 30);
    EXPECT_EQ(probe->origin.y, 40);
    // The clip box comes back in the canvas's own coordinates, relative to the shifted origin, so
    // it must lie within 0,0 to 20,10 and not start at 30,40.
    EXPECT_GE(probe->clip.left, 0);
    EXPECT_GE(probe->clip.top, 0);
    EXPECT_LE(probe->clip.right, 20);
    EXPECT_LE(probe->clip.bottom, 10);
  }
}

// A form that takes files from the shell.
class TDropForm : public TForm {
  ORVO_CLASS(TDropForm, TForm)
  using TForm::TForm;
  std::vector<std::string> Files;
  POINT At{};

 protected:
  // WM_DROPFILES ends here and is not passed to the base: DragFinish has freed the block by then,
  // and handling it again would use a dead handle.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg != WM_DROPFILES) {
      TForm::Dispatch(Message);
      return;
    }
    HDROP drop = reinterpret_cast<HDROP>(Message.WParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char name[MAX_PATH] = {};
      DragQueryFileA(drop, i, name, sizeof name);
      Files.push_back(name);
    }
    DragQueryPoint(drop, &At);
    // Frees the block, so it has to follow the last query.
    DragFinish(drop);
  }
};
ORVO_CLASS_INFO(TDropForm)

// What the shell hands over: a DROPFILES block with the names.
HGLOBAL MakeDrop(const std::vector<std::string>& Names, POINT At) {
  // The extra byte is the empty name that closes the list; zeroed allocation supplies it. One name
  // of 8 characters needs the 20-byte header plus 9 plus 1, 30 bytes in all.
  size_t size = sizeof(DROPFILES) + 1;
  for (const auto& n : Names) size += n.size() + 1;
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
  // The offset of the first name from the start of the block.
  df->pFiles = sizeof(DROPFILES);
  df->pt = At;
  // The names are single-byte strings; TRUE would have them read as UTF-16.
  df->fWide = FALSE;
  char* p = reinterpret_cast<char*>(df) + sizeof(DROPFILES);
  for (const auto& n : Names) {
    std::memcpy(p, n.c_str(), n.size() + 1);
    p += n.size() + 1;
  }
  GlobalUnlock(mem);
  // The receiver owns the block from here on and frees it with DragFinish.
  return mem;
}

TEST_F(AppTest, DroppedFilesReachTheFormsHandler) {
  auto* form = new TDropForm(app());
  form->SetBounds(100, 100, 300, 200);
  form->Show();
  // This sets a style on the window itself, not on the form object, so recreation has to carry it
  // over to the new window.
  DragAcceptFiles(form->Handle(), TRUE);
  form->RecreateWnd();  // acceptance is kept with a new window
  EXPECT_TRUE(GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  // SendMessage returns after the handler has run, so the names can be compared at once. The
  // handler also frees the block.
  SendMessageA(form->Handle(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({"C:\\photos\\a.bmp", "C:\\b c.jpg"}, POINT{7, 8})), 0);
  EXPECT_EQ(form->Files, (std::vector<std::string>{"C:\\photos\\a.bmp", "C:\\b c.jpg"}));
  EXPECT_EQ(form->At.x, 7);
  EXPECT_EQ(form->At.y, 8);

  // A form that takes no files still gives the shell's block back.
  TForm* plain = ShownForm(app());
  HGLOBAL drop = MakeDrop({"C:\\x.tga"}, POINT{0, 0});
  SendMessageA(plain->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
  // GlobalSize returns 0 for a handle that is no longer valid, which shows that the block was
  // freed.
  EXPECT_EQ(GlobalSize(drop), 0u);
}

}  // namespace
