// The frame: start with its registry values and their fallbacks, the
// hand-over between instances, opening from the command line, the open
// dialog, the recent list and shell drops.
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "clipbrd.h"
#include "jovlabel.h"
#include "registry.h"
#include "sysutils.h"
#include "viewer_fixture.h"

using namespace viewertest;
using orvo::test::ThreadWindows;

namespace {

// A WM_DROPFILES block as the shell hands it over.
HGLOBAL DropBlock(const std::vector<std::string>& Names) {
  // Each name ends with a null and one more null closes the list: "a" and "bc" become a, 0, b, c,
  // 0, 0, six bytes in all.
  std::string list;
  for (const std::string& n : Names) list += n + '\0';
  list += '\0';
  // Zeroed memory leaves the structure's fWide flag at 0, which tells the receiver to read the
  // names as single-byte text.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + list.size());
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  // The offset from the start of the block to the names, which follow directly after the
  // structure.
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = POINT{10, 10};
  // Copied by length, because a string copy would stop at the null after the first name.
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size());
  GlobalUnlock(block);
  // The block is not freed here. By the rules of WM_DROPFILES it goes to the window that receives
  // the message, which releases it with DragFinish.
  return block;
}

}  // namespace

TEST_F(ViewerTest, FirstStartWritesTheToolbarAndDockDefaultsAndDocksAtTheTop) {
  StartViewer();
  EXPECT_FALSE(FrameForm->SecondInstance());
  EXPECT_EQ(FrameForm->Caption(), "OrvoViewer");
  // The registry value is read as well as the frame's state, so a default that is applied but not
  // stored fails.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "Toolbar"), "1");
  EXPECT_TRUE(FrameForm->Toolbar971->Visible());
  EXPECT_TRUE(FrameForm->Toolbar1->Checked());
  // Dock numbers start at 1: 1 is the top dock and 2 the left one.
  EXPECT_EQ(FrameForm->DockIndex(), 1);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "DockTo"), "1");
  ASSERT_EQ(FrameForm->StatusBar1->Panels()->Count(), 3);
  EXPECT_EQ(FrameForm->StatusBar1->Panels()->Items(0)->Width(), 300);
  EXPECT_EQ(FrameForm->StatusBar1->Panels()->Items(1)->Width(), 100);
  EXPECT_EQ(FrameForm->StatusBar1->Panels()->Items(2)->Text(), "") << "no document, no page";
  EXPECT_FALSE(FrameForm->CMBtn2->Enabled()) << "print waits for a document";
  EXPECT_FALSE(FrameForm->CMBtn5->Enabled()) << "fit waits for a document";
}

TEST_F(ViewerTest, TheDocksCarryTheirBoundLinesAndAnEmptyTopDockKeepsOnePixel) {
  StartViewer();
  // The masks compare the sets as a whole, so a surplus line fails as well as a missing one.
  EXPECT_EQ(FrameForm->Dock971->BoundLines().Mask(), TDockBoundLines{blTop}.Mask());
  EXPECT_TRUE(FrameForm->Dock971->FixAlign());
  EXPECT_EQ(FrameForm->Dock972->BoundLines().Mask(), TDockBoundLines{blLeft}.Mask());
  EXPECT_EQ(FrameForm->Dock973->BoundLines().Mask(), TDockBoundLines{blRight}.Mask());
  EXPECT_EQ(FrameForm->Dock974->BoundLines().Mask(), TDockBoundLines{blBottom}.Mask());
  for (TDock97* dock : {FrameForm->Dock972, FrameForm->Dock973, FrameForm->Dock974})
    EXPECT_FALSE(dock->FixAlign()) << dock->Name();
  // With the toolbar on the left the top dock is empty: one pixel, its
  // bound line, stays.
  FrameForm->DockToolbar(2);
  // The top and bottom docks are both empty now. The top one, which alone has FixAlign set, keeps
  // its pixel, while the bottom one shrinks to nothing.
  EXPECT_EQ(FrameForm->Dock971->Height(), 1);
  EXPECT_EQ(FrameForm->Dock974->Height(), 0);
}

TEST_F(ViewerTest, TheToolbarShowsOneGlyphPerCommandInOrderWithItsTextAsHint) {
  StartViewer();
  // The rows stand in the order the buttons must have on the bar, which the loop below relies on.
  // In the last hint the bar character separates the short text from the long one.
  const std::pair<TToolbarButton97*, const char*> buttons[] = {
      {FrameForm->CMBtn1, "Open Image File..."},
      {FrameForm->CMBtn2, "Print Image File..."},
      {FrameForm->CMBtn3, "Delete Image File..."},
      {FrameForm->CMBtn4, "Copy to Clipboard..."},
      {FrameForm->CMBtn5, "Fit to Window..."},
      {FrameForm->CMBtn6, "Paste from Clipboard"},
      {FrameForm->Cmbtn7, "Save Image File..."},
      {FrameForm->CMBtn8, "Select Area..."},
      {FrameForm->CMBtn9, "Acquire Image from TWAIN Device...|Acquire an Image from a TWAIN Compatible Device..."},
  };
  // Without a document most buttons are off; on, each shows its glyph as is.
  for (auto& [b, hint] : buttons) b->SetEnabled(true);

  // Starts below 0, so a first button at the very left edge still counts as further right.
  int left = -1;
  std::vector<Image> glyphs;
  for (auto& [b, hint] : buttons) {
    SCOPED_TRACE(b->Name());
    EXPECT_EQ(b->Hint(), hint);
    EXPECT_EQ(b->Caption(), "");
    EXPECT_GT(b->Left(), left) << "the bar keeps the order of the commands";
    left = b->Left();
    // The size is settled before the pixel at (0, 15) is read below; a smaller glyph would not
    // have one.
    ASSERT_EQ(b->Glyph()->Width(), 16);
    ASSERT_EQ(b->Glyph()->Height(), 16);
    const Image glyph = orvo::test::ImageFromBitmap(b->Glyph()->Handle());
    // Each glyph is compared with all the earlier ones, so the nine buttons are checked in 36
    // pairs.
    for (const Image& other : glyphs) EXPECT_FALSE(SamePixels(other, glyph)) << "a picture of its own";
    glyphs.push_back(glyph);
    // Painted inside the button, its key colour see-through.
    EXPECT_GE(orvo::test::FindPicture(Painted(b), glyph, glyph.at(0, 15)).x, 0);
  }
}

TEST_F(ViewerTest, HelpAboutShowsTheKitsAboutBoxWithTheViewersTexts) {
  StartViewer();
  TJovAboutDlg* about = FrameForm->JovAboutDlg1;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Effect(), deExplodeExt);
  std::string caption;
  std::vector<std::string> lines;
  TForm* owner = nullptr;
  // The box runs modally inside Click, so its texts have to be collected from this handler while
  // the form exists. They are copied out, as the form may be gone when Click returns.
  about->OnCustomize = [&](TObject* Sender) {
    auto* form = static_cast<TForm*>(Sender);
    caption = form->Caption();
    owner = dynamic_cast<TForm*>(form->Owner());
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* label = dynamic_cast<TJovSimpleLabel*>(form->Components(i))) lines.push_back(label->Caption());
    // Posted, not sent: the message waits in the queue until the box handles its messages, so it
    // is not closed in the middle of this handler.
    PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
  };
  FrameForm->About1->Click();
  EXPECT_EQ(caption, "OrvoViewer");
  // Stops the test if the number of labels differs, because lines[6] is read below.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "OrvoViewer");
  EXPECT_EQ(lines[1], "Version 4.1 (4.10.02)");
  EXPECT_EQ(lines[2], "OrvoViewer: the best way to view images using Windows.");
  EXPECT_EQ(lines[6], kHomePage);
  EXPECT_TRUE(seen.empty()) << "no message box";
}

TEST_F(ViewerTest, StoredToolbarAndDockValuesAreFollowed) {
  {
    const TRegPlace place = ViewerRegPlace(HKEY_LOCAL_MACHINE, kViewerKey);
    // The values are written with the bool and integer calls of TRegistry, and the block ends
    // before the start so that the key is closed when the frame reads them.
    TRegistry r;
    r.SetRootKey(place.Root);
    ASSERT_TRUE(r.OpenKey(place.Key, true));
    r.WriteBool("Toolbar", false);
    r.WriteInteger("DockTo", 3);
  }
  StartViewer();
  EXPECT_FALSE(FrameForm->Toolbar971->Visible());
  EXPECT_FALSE(FrameForm->Toolbar1->Checked());
  EXPECT_EQ(FrameForm->DockIndex(), 3);
  // Toggling the item shows it, and closing the frame stores the state.
  FrameForm->Toolbar1Click(FrameForm->Toolbar1);
  EXPECT_TRUE(FrameForm->Toolbar971->Visible());
  FrameForm->DockToolbar(4);
  // The dock is stored as soon as the toolbar moves. The visible state is read only after the
  // frame has closed.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "DockTo"), "4");
  FrameForm->Close();
  Pump(50);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "Toolbar"), "1");
}

TEST_F(ViewerTest, RecentItemsHideEmptyEntriesAndTheSeparatorFollowsTheFirst) {
  struct Case {
    std::vector<std::string> last;
    std::vector<bool> visible;
    bool separator;
  };
  // The second case has an empty first entry with two filled ones after it. Those two items show,
  // yet the separator stays hidden, because it goes by the first entry alone.
  const Case cases[] = {
      {{"a.bmp", "b.bmp", "", "d.bmp", "e.bmp"}, {true, true, false, true, true}, true},
      {{"", "b.bmp", "c.bmp", "", ""}, {false, true, true, false, false}, false},
  };
  StartViewer();
  for (const Case& c : cases) {
    for (int i = 0; i < 5; ++i) SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "last" + IntToStr(i + 1), c.last[i]);
    // The frame is started once for both cases, so activation is what makes it read the changed
    // values again.
    FrameForm->FormActivate(FrameForm);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(FrameForm->RecentItem(i)->Visible(), c.visible[i]) << i;
      // The caption of a hidden item is left open, since nobody sees it.
      if (c.visible[i]) {
        EXPECT_EQ(FrameForm->RecentItem(i)->Caption(), c.last[i]);
      }
    }
    EXPECT_EQ(FrameForm->N9->Visible(), c.separator);
  }
}

TEST_F(ViewerTest, TheCommandLineIsJoinedWithBlanksIntoOneName) {
  const std::string file = MakeImage("my picture.bmp", pattern, "BMP3");
  // An unquoted path with a blank arrives as two arguments.
  const size_t blank = file.rfind(' ');
  // Set before the start, because the frame takes its arguments while it starts.
  ViewerParams() = {file.substr(0, blank), file.substr(blank + 1)};
  StartViewer();
  const auto documents = Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]->Caption(), file);
  EXPECT_EQ(documents[0]->Owner(), app.get()) << "a command-line document belongs to the application";
  EXPECT_TRUE(SamePixels(pattern, Shown(documents[0])));
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(seen.empty()) << seen.front().Text;
}

TEST_F(ViewerTest, ASecondInstanceHandsItsArgumentsOverAndTheFirstOpensThem) {
  const std::string file = MakeImage("two words.png", pattern);
  StartViewer();
  const size_t blank = file.rfind(' ');
  ViewerParams() = {file.substr(0, blank), file.substr(blank + 1)};
  // The second instance is played by another frame in the same process. It finds the first one
  // running and must give up its own start.
  auto* second = new TFrameForm(app.get());
  EXPECT_TRUE(second->SecondInstance());
  EXPECT_TRUE(app->Terminated()) << "the second instance ends at once";
  EXPECT_FALSE(second->Visible());
  // Each argument is followed by a blank: the part up to "two", a blank, "words.png", a blank. The
  // opened caption below shows that the last one is dropped again.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"), file + " ") << "a trailing blank remains";
  delete second;

  // Calling the handler directly stands in for one poll, so the test need not wait for the timer.
  FrameForm->Timer2Timer(FrameForm->Timer2);
  // The value is emptied once it has been taken, or every later poll would open the same file
  // again.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"), "");
  const auto documents = Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]->Caption(), file);
  EXPECT_TRUE(SamePixels(pattern, Shown(documents[0])));

  // An empty value opens nothing.
  FrameForm->Timer2Timer(FrameForm->Timer2);
  EXPECT_EQ(Documents().size(), 1u);
}

TEST_F(ViewerTest, HandOversArrivingWithinOnePollAllOpen) {
  const std::string a = MakeImage("first.png", pattern);
  const std::string b = MakeImage("second one.bmp", pattern, "BMP3");
  StartViewer();
  // The shell starts one viewer per selected file, all before the next poll.
  for (const std::string& file : {a, b}) {
    ViewerParams() = {file};
    // Made and deleted at once, without pumping messages or polling in between, so the second
    // hand-over finds the first still in ToOpen and must not replace it.
    delete new TFrameForm(app.get());
  }
  FrameForm->Timer2Timer(FrameForm->Timer2);
  std::vector<std::string> captions;
  for (TEditForm* d : Documents()) captions.push_back(d->Caption());
  // Both lists are sorted, since the order in which the files open is not part of the check.
  std::sort(captions.begin(), captions.end());
  std::vector<std::string> expected{a, b};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(captions, expected);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"), "");
}

namespace {
// Global because a hook procedure gets no pointer of the caller's. The test empties it before it
// sets the hook.
std::vector<HWND> shownWindows;
// A WH_CALLWNDPROC hook sees sent messages before the window does. WM_SHOWWINDOW also comes when a
// window hides, and its wParam is zero then, so those are left out.
LRESULT CALLBACK RecordShows(int Code, WPARAM WParam, LPARAM LParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(LParam);
  // Top-level windows that show (their handle may change afterwards).
  if (Code == HC_ACTION && message->message == WM_SHOWWINDOW && message->wParam &&
      !(GetWindowLongA(message->hwnd, GWL_STYLE) & WS_CHILD))
    shownWindows.push_back(message->hwnd);
  // The hook is always passed on, so that others on the thread keep working. Windows ignores the
  // first argument, which is why it can be null.
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}
}  // namespace

TEST_F(ViewerTest, ASecondInstanceNeverShowsItsFrameEvenWithAStoredMaximisedPlacement) {
  // The form component keeps the placement in the kit's store of the
  // program: a maximised one, put back as it was afterwards.
  const std::string key = "Software\\OrvoViewer\\Common";
  std::string kept;
  // Tells a value that was missing from one that was empty: the first is deleted again at the end,
  // the second written back.
  bool had = false;
  {
    TRegistry r;
    r.SetRootKey(HKEY_CURRENT_USER);
    if (r.OpenKeyReadOnly(key) && r.ValueExists("FrameForm")) {
      had = true;
      kept = r.ReadString("FrameForm");
    }
  }
  // A null pointer means that the value is to be removed. The assertion inside leaves only this
  // lambda, not the test.
  auto store = [&](const std::string* Value) {
    TRegistry r;
    r.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(r.OpenKey(key, true));
    if (Value) r.WriteString("FrameForm", *Value);
    else r.DeleteValue("FrameForm");
  };
  const std::string maximised = "200,0,3,40,30,640,480";
  // Stored before either frame is made, so the second one finds a placement that would show it
  // maximised.
  store(&maximised);
  StartViewer();
  ViewerParams() = {dir.File("whatever.png")};
  // Cleared and hooked only after the first frame has started, so its own showing is not counted.
  shownWindows.clear();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordShows, nullptr, GetCurrentThreadId());
  auto* second = new TFrameForm(app.get());
  // Shows that are still queued get time to arrive while the hook is in place.
  Pump(50);
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(second->SecondInstance());
  EXPECT_TRUE(shownWindows.empty()) << "a window of the second instance showed";
  // Asking for Handle creates the window if there is none, so the test first makes sure that one
  // exists.
  if (second->HandleAllocated()) {
    EXPECT_FALSE(IsWindowVisible(second->Handle()));
  }
  delete second;
  // Done after the second frame is deleted, so that nothing it might store on its way out remains
  // in place of the earlier value.
  store(had ? &kept : nullptr);
}

TEST_F(ViewerTest, ASecondInstanceWithoutArgumentsWritesNothing) {
  StartViewer();
  auto* second = new TFrameForm(app.get());
  EXPECT_TRUE(second->SecondInstance());
  // Asks whether the value exists at all, because an empty one would read the same as a missing
  // one.
  EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"));
  delete second;
}

TEST_F(ViewerTest, TheHandOverIsPolledByTheTimer) {
  const std::string file = MakeImage("polled.bmp", pattern, "BMP3");
  StartViewer();
  // Written directly, in the form of a hand-over with its trailing blank but without any signal,
  // so only the timer can find it.
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen", file + " ");
  // The limit of 3000 ms leaves room for four polls of 750 ms, in case the machine is slow.
  EXPECT_TRUE(PumpUntil([&] { return Documents().size() == 1; }, 3000)) << "opened within the 750 ms poll";
}

TEST_F(ViewerTest, AHandOverIsSignalledAndTheMinimisedFrameComesForwardWithIt) {
  const std::string file = MakeImage("signalled.png", pattern);
  StartViewer();
  // No poll: only the second instance's word can bring the file in.
  FrameForm->Timer2->SetEnabled(false);
  ShowWindow(FrameForm->Handle(), SW_MINIMIZE);
  // The frame must really be minimised before the hand-over, or its coming forward would prove
  // nothing.
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(FrameForm->Handle()) != 0; }));
  ViewerParams() = {file};
  delete new TFrameForm(app.get());
  // With the timer off, a longer wait cannot let a poll help; the ten seconds only allow for a
  // slow machine.
  ASSERT_TRUE(PumpUntil([&] { return Documents().size() == 1; }, 10000)) << "the hand-over waits for a poll";
  EXPECT_EQ(Documents()[0]->Caption(), file);
  EXPECT_EQ(FrameForm->ActiveMDIChild(), Documents()[0]);
  EXPECT_TRUE(PumpUntil([&] { return !IsIconic(FrameForm->Handle()) && GetForegroundWindow() == FrameForm->Handle(); }, 10000))
      << "the frame stays minimised or behind";
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"), "");
}

TEST_F(ViewerTest, AStartWhileAViewerRunsHandsItsFileOverBeforeMakingAnything) {
  const std::string file = MakeImage("early.png", pattern);
  ViewerParams() = {file};
  // No viewer runs: the start goes on and leaves ToOpen alone.
  EXPECT_FALSE(HandedOverToRunningViewer());
  EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"));

  // The arguments are emptied first, because the frame would otherwise open the file itself when
  // it starts.
  ViewerParams().clear();
  StartViewer();
  // No poll: only the word of the start can bring the file in.
  FrameForm->Timer2->SetEnabled(false);
  ViewerParams() = {file};
  // Both counts are taken after the frame is up, so a difference can come only from the call
  // below.
  const int windows = ThreadWindows();
  const int components = app->ComponentCount();
  EXPECT_TRUE(HandedOverToRunningViewer());
  EXPECT_EQ(ThreadWindows(), windows) << "the start made a window";
  EXPECT_EQ(app->ComponentCount(), components) << "the start made a form";
  // Read before messages are pumped: the running viewer lives on this same thread and takes the
  // value only when its messages are handled.
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"), file + " ");
  ASSERT_TRUE(PumpUntil([&] { return Documents().size() == 1; }, 10000)) << "the running viewer was not told";
  EXPECT_EQ(Documents()[0]->Caption(), file);
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "ToOpen"), "");
}

TEST_F(ViewerTest, OpenDialogOpensEachChosenFileAndRemembersTheFolder) {
  const std::string a = MakeImage("a.png", pattern);
  const std::string b = MakeImage("b.tga", pattern, "TGA");
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "LastDir", "C:\\somewhere");
  StartViewer();
  std::string initialDir;
  // The answer plays the user: it fills in the chosen files and returns 1 to accept. The folder is
  // copied out so that it can be compared after the dialog has gone.
  Answer([&](TDialogRequest& Request) {
    auto* dialog = static_cast<TOpenDialog*>(Request.Dialog);
    initialDir = dialog->InitialDir();
    EXPECT_TRUE(dialog->Options().Contains(ofAllowMultiSelect));
    EXPECT_EQ(dialog->DefaultExt(), "JPG");
    Request.Files = {a, b};
    return 1;
  });
  FrameForm->OpenChild(FrameForm->Open1);
  EXPECT_EQ(initialDir, "C:\\somewhere");
  const auto documents = Documents();
  ASSERT_EQ(documents.size(), 2u);
  std::vector<std::string> captions{documents[0]->Caption(), documents[1]->Caption()};
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (std::vector<std::string>{a, b}));
  for (TEditForm* d : documents) {
    // These belong to the frame, unlike a document from the command line, which belongs to the
    // application.
    EXPECT_EQ(d->Owner(), FrameForm);
    EXPECT_TRUE(SamePixels(pattern, Shown(d))) << d->Caption();
  }
  EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, kViewerKey, "LastDir"), dir.Path());
  EXPECT_EQ(FrameForm->StatusBar1->Panels()->Items(0)->Text(), "") << "the loading notice goes when loading ends";
}

TEST_F(ViewerTest, ARecentItemOpensItsFile) {
  const std::string file = MakeImage("recent.pcx", pattern, "PCX");
  SetRegString(HKEY_LOCAL_MACHINE, kViewerKey, "last1", file);
  StartViewer();
  // Activation fills the menu items from the registry, so item 0 carries last1 before it is
  // clicked.
  FrameForm->FormActivate(FrameForm);
  FrameForm->RecentItem(0)->Click();
  ASSERT_EQ(Documents().size(), 1u);
  EXPECT_EQ(Documents()[0]->Caption(), file);
  EXPECT_TRUE(SamePixels(pattern, Shown(Documents()[0])));
}

TEST_F(ViewerTest, DroppedFilesOpenWhenAnImageExtensionStandsAnywhereInTheName) {
  // Opened (the component then reads it by its real extension, as text).
  const std::string photo = MakeFile("PHOTO.BMP.TXT", "not really a photo");
  const std::string readme = MakeFile("README.TXT", "hello");
  // Far longer than the 79 characters a fixed buffer would keep.
  const std::string deepDir = dir.Path() + "\\" + std::string(60, 'd') + "\\" + std::string(60, 'e');
  // CreateDirectory makes only the last folder of a path, so the outer one has to come first.
  ASSERT_TRUE(CreateDirectoryA((dir.Path() + "\\" + std::string(60, 'd')).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(deepDir.c_str(), nullptr));
  const std::string deep = deepDir + "\\deep.png";
  {
    const std::string made = MakeImage("deep.png", pattern);
    ASSERT_TRUE(CopyFileA(made.c_str(), deep.c_str(), FALSE));
  }
  StartViewer();
  // SendMessage returns only after the frame has handled the drop, so the documents can be counted
  // without waiting.
  const LRESULT result =
      SendMessageA(FrameForm->Handle(), WM_DROPFILES, WPARAM(DropBlock({photo, readme, deep})), 0);
  EXPECT_EQ(result, 0);
  std::vector<std::string> captions;
  for (TEditForm* d : Documents()) captions.push_back(d->Caption());
  std::sort(captions.begin(), captions.end());
  std::vector<std::string> expected{photo, deep};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(captions, expected);
  for (TEditForm* d : Documents())
    if (d->Caption() == deep) {
      EXPECT_TRUE(SamePixels(pattern, Shown(d)));
    }
}

// Refuses the first document window the program asks for, as a system out
// of window resources would.
class RefuseFirstDocumentWindow {
 public:
  // The hook covers only the current thread and lasts as long as the object, so windows made after
  // its scope are left alone.
  RefuseFirstDocumentWindow() { hook_ = SetWindowsHookExA(WH_CBT, &Hook, nullptr, GetCurrentThreadId()); }
  ~RefuseFirstDocumentWindow() { UnhookWindowsHookEx(hook_); }
  bool Refused() const { return refused_; }

 private:
  static LRESULT CALLBACK Hook(int Code, WPARAM W, LPARAM L) {
    if (Code == HCBT_CREATEWND && !refused_) {
      const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(L)->lpcs;
      // A value other than 0 returned for HCBT_CREATEWND makes the creation of the window fail.
      // The style limits this to document windows, and the comma sets the flag in the same step,
      // so the next one goes through.
      if (cs->dwExStyle & WS_EX_MDICHILD) return refused_ = true, 1;
    }
    return CallNextHookEx(nullptr, Code, W, L);
  }
  HHOOK hook_;
  // Static because Windows calls the hook procedure without any pointer to the object.
  static inline bool refused_ = false;
};

TEST_F(ViewerTest, ADroppedFileThatFailsLeavesTheOthersToOpen) {
  const std::string damaged = MakeFile("damaged.bmp", "BM and nothing that makes a bitmap");
  const std::string first = MakeImage("first.png", pattern);
  const std::string good = MakeImage("good.png", pattern);
  StartViewer();
  // A file that does not load, and one whose window cannot be made: each
  // is told, and the next file opens all the same.
  SendMessageA(FrameForm->Handle(), WM_DROPFILES, WPARAM(DropBlock({damaged, good})), 0);
  auto documents = Documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]->Caption(), good);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Text.rfind(damaged + " - unable to load", 0), 0u) << seen[0].Text;
  {
    // Kept in a block of its own, so that the hook is removed as soon as the drop has been
    // handled.
    RefuseFirstDocumentWindow refuse;
    SendMessageA(FrameForm->Handle(), WM_DROPFILES, WPARAM(DropBlock({first, good})), 0);
    EXPECT_TRUE(refuse.Refused());
  }
  documents = Documents();
  // One document is left from the first drop and one comes from this one. Both carry the name of
  // the good file, and first.png, whose window was refused, has none.
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0]->Caption(), good);
  EXPECT_EQ(documents[1]->Caption(), good);
  // The list is not cleared between the drops, so the second message stands at index 1.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[1].Text.find("Error creating window"), std::string::npos) << seen[1].Text;
}

TEST_F(ViewerTest, PasteMakesAnUntitledDocumentFromTheClipboardBitmap) {
  orvo::test::ClipboardLock lock;
  StartViewer();
  {
    TBitmap bitmap;
    bitmap.SetHandle(orvo::test::formats::MakeBitmap(pattern, 24));
    Clipboard()->Assign(&bitmap);
  }
  // The click on the Edit menu is what brings the Paste item up to date with the clipboard, so it
  // is called before each check of that item.
  FrameForm->Edit1Click(FrameForm->Edit1);
  EXPECT_TRUE(FrameForm->Paste1->Enabled());
  FrameForm->Paste1Click(FrameForm->Paste1);
  ASSERT_EQ(Documents().size(), 1u);
  TEditForm* d = Documents()[0];
  EXPECT_EQ(d->Caption(), "Untitled1");
  EXPECT_EQ(d->Owner(), app.get());
  EXPECT_TRUE(SamePixels(pattern, Shown(d)));
  EXPECT_EQ(d->Image1->Width(), pattern.width);
  EXPECT_TRUE(FileExists(d->WorkingFile));
  // The document is already checked, so clearing the clipboard now only serves to show the item
  // going grey.
  Clipboard()->Clear();
  FrameForm->Edit1Click(FrameForm->Edit1);
  EXPECT_FALSE(FrameForm->Paste1->Enabled());
}

TEST_F(ViewerTest, TheTimerEnablesTheDocumentButtonsOnlyWithAnActiveDocument) {
  StartViewer();
  FrameForm->Timer1Timer(FrameForm->Timer1);
  for (TToolbarButton97* b : {FrameForm->CMBtn2, FrameForm->CMBtn3, FrameForm->CMBtn4, FrameForm->CMBtn5,
                               FrameForm->Cmbtn7, FrameForm->CMBtn8})
    EXPECT_FALSE(b->Enabled()) << b->Name();
  TEditForm* d = NewDocument(FrameForm);
  d->Open(MakeImage("t.bmp", pattern, "BMP3"));
  // The new document becomes active through messages, and the timer's handler goes by the active
  // document, so that has to be settled first.
  PumpUntil([&] { return FrameForm->ActiveDocument() == d; });
  FrameForm->Timer1Timer(FrameForm->Timer1);
  for (TToolbarButton97* b : {FrameForm->CMBtn2, FrameForm->CMBtn3, FrameForm->CMBtn4, FrameForm->CMBtn5,
                               FrameForm->Cmbtn7, FrameForm->CMBtn8})
    EXPECT_TRUE(b->Enabled()) << b->Name();
  // A flag shared beyond this frame: while it is set, selecting an area is off even with a
  // document open. It is reset below so that it does not reach into later tests.
  SelectAreaBlocked = true;
  FrameForm->Timer1Timer(FrameForm->Timer1);
  EXPECT_FALSE(FrameForm->CMBtn8->Enabled());
  SelectAreaBlocked = false;
  EXPECT_EQ(app->Title(), "OrvoViewer");

  // Closing the last document disables them at once, not a second later.
  FrameForm->Timer1Timer(FrameForm->Timer1);
  d->Close();
  ASSERT_TRUE(PumpUntil([&] { return Documents().empty(); }));
  for (TToolbarButton97* b : {FrameForm->CMBtn2, FrameForm->CMBtn3, FrameForm->CMBtn4, FrameForm->CMBtn5,
                               FrameForm->Cmbtn7, FrameForm->CMBtn8})
    EXPECT_FALSE(b->Enabled()) << b->Name();
}

TEST_F(ViewerTest, TheWindowMenuListsEachDocumentByItsCurrentCaption) {
  const std::vector<std::string> files = {MakeImage("a.png", pattern), MakeImage("b.bmp", pattern),
                                          MakeImage("c.pcx", pattern, "PCX")};
  StartViewer();
  // The window list: the items the MDI client adds, by their ids.
  auto listed = [&] {
    std::vector<std::string> names;
    HMENU menu = FrameForm->Window1->Handle();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      // Items with a lower id belong to the menu itself and not to the window list.
      if (GetMenuItemID(menu, i) < 0xFF00u) continue;
      // A little longer than the longest usual path, to leave room for the number and blank in
      // front of it.
      char text[MAX_PATH + 8] = {};
      GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      names.push_back(text);
    }
    return names;
  };
  std::vector<std::string> expected;
  for (const std::string& file : files) {
    // The lambda holds file by reference. That is enough, as the dialog is answered inside
    // OpenChild, within the same turn of the loop.
    Answer([&](TDialogRequest& Request) {
      Request.Files = {file};
      return 1;
    });
    FrameForm->OpenChild(FrameForm->Open1);
    // The list is read only after waiting messages are handled, so that the menu has caught up
    // with the new window.
    app->ProcessMessages();
    // The size is read before the entry is added, so the first file gives "&1 " and its path, the
    // second "&2 " and its path.
    expected.push_back("&" + std::to_string(expected.size() + 1) + " " + file);
    std::vector<std::string> names = listed();
    // The whole list is compared each time, so an earlier document that loses its caption when a
    // new one opens is noticed too.
    EXPECT_EQ(names, expected);
  }
}
