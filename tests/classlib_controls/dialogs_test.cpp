// Common dialogs, message dialogs and boxes, and the responder.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <memory>

#include "dialogs.h"
#include "forms.h"
#include "responder.h"
#include "scratch.h"

using orvo::test::ModalResponder;
using orvo::test::ScratchDir;

namespace {

// Answers through the library's responder and records each request.
struct Answers {
  // Scripted answers, used up from the front, one per request. A request that finds the queue
  // empty gets 0, which the dialogs take as a cancel.
  std::deque<std::function<int(TDialogRequest&)>> queue;
  // Copies of the requests in call order, taken after the answer has run, so they also hold the
  // files and filter index an answer wrote.
  std::vector<TDialogRequest> seen;
  TDialogResponder previous;
  Answers() {
    // The lambda keeps a pointer to this object, so the object must stay where it is until the
    // destructor puts the previous responder back.
    previous = SetDialogResponder([this](TDialogRequest& r) {
      int answer = 0;
      if (!queue.empty()) {
        // The answer runs before it is popped: popping first would destroy the function that is
        // about to be called.
        answer = queue.front()(r);
        queue.pop_front();
      }
      seen.push_back(r);
      return answer;
    });
  }
  ~Answers() { SetDialogResponder(previous); }
  void Button(int id) {
    queue.push_back([id](TDialogRequest&) { return id; });
  }
  // Confirms with 1 after writing the choice into the request, which is passed by reference so
  // that the dialog can read it back. A filterIndex of 0 leaves the dialog's own index as it was.
  void Choose(std::vector<std::string> files, int filterIndex = 0) {
    queue.push_back([files, filterIndex](TDialogRequest& r) {
      r.Files = files;
      r.FilterIndex = filterIndex;
      return 1;
    });
  }
};

// Pairs of description and pattern, separated by bars. Filter indexes count the pairs from 1, so 3
// is the bitmap filter.
const char kFilter[] = "All (*.jpg,*.bmp)|*.jpg;*.bmp|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp";

// The temporary stream closes at the end of the statement, so the file exists on disk with its one
// byte when this returns.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

// ---------------------------------------------------------------------------
// Through the responder

TEST(DialogResponder, MessageDialogsAndBoxesShowTheirTextsAndReturnTheAnswer) {
  Answers answers;
  // The answers must stand in the order of the calls below. ShowMessage returns nothing but still
  // takes the third one, IDOK; without it the message box would get IDOK and the IDCANCEL check
  // would fail.
  answers.Button(IDRETRY);
  answers.Button(IDNO);
  answers.Button(IDOK);
  answers.Button(IDCANCEL);
  EXPECT_EQ(MessageDlg("Error: Please insert disk into drive.", mtError, {mbAbort, mbRetry}), IDRETRY);
  EXPECT_EQ(MessageDlg("Delete file x from drive?", mtConfirmation, {mbYes, mbNo, mbCancel}), IDNO);
  ShowMessage("Hello");
  EXPECT_EQ(ShowMessageBox(nullptr, "Save Changes to 'a'?", "OrvoViewer", MB_YESNOCANCEL | MB_ICONQUESTION),
            IDCANCEL);
  // An ASSERT rather than an EXPECT, because the lines below index into the list.
  ASSERT_EQ(answers.seen.size(), 4u);
  const TDialogRequest& error = answers.seen[0];
  EXPECT_EQ(error.Kind, dkMessageDlg);
  EXPECT_EQ(error.Caption, "Error");
  EXPECT_EQ(error.Text, "Error: Please insert disk into drive.");
  EXPECT_EQ(error.DlgType, mtError);
  EXPECT_EQ(error.Buttons, (TMsgDlgButtons{mbAbort, mbRetry}));
  EXPECT_EQ(answers.seen[1].Caption, "Confirmation");
  const TDialogRequest& message = answers.seen[2];
  EXPECT_EQ(message.Caption, TApplicationRef::Get()->Title());
  EXPECT_EQ(message.Buttons, (TMsgDlgButtons{mbOK}));
  const TDialogRequest& box = answers.seen[3];
  EXPECT_EQ(box.Kind, dkMessageBox);
  EXPECT_EQ(box.Caption, "OrvoViewer");
  EXPECT_EQ(box.Type, UINT(MB_YESNOCANCEL | MB_ICONQUESTION));
}

TEST(DialogResponder, ShowMessageCarriesTheApplicationsTitle) {
  Answers answers;
  const std::string saved = TApplicationRef::Get()->Title();
  TApplicationRef::Get()->SetTitle("OrvoViewer");
  ShowMessage("Hello");
  // The title belongs to the whole application, so it is put back before the ASSERT, which would
  // leave the test at once on failure and let the changed title reach later tests.
  TApplicationRef::Get()->SetTitle(saved);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_EQ(answers.seen[0].Caption, "OrvoViewer");
  EXPECT_EQ(answers.seen[0].DlgType, mtCustom);
}

TEST(DialogResponder, OpenDialogTakesOneOrSeveralFiles) {
  Answers answers;
  TOpenDialog dialog(nullptr);
  dialog.SetFilter(kFilter);
  dialog.SetDefaultExt("JPG");
  dialog.SetTitle("Open an image");
  dialog.SetInitialDir("C:\\images");

  answers.Choose({"C:\\images\\a.jpg"}, 3);
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "C:\\images\\a.jpg");
  ASSERT_EQ(dialog.Files()->Count(), 1);
  EXPECT_EQ(dialog.FilterIndex(), 3);
  ASSERT_EQ(answers.seen.size(), 1u);
  EXPECT_EQ(answers.seen[0].Kind, dkOpen);
  EXPECT_EQ(answers.seen[0].Dialog, &dialog);
  EXPECT_EQ(answers.seen[0].Caption, "Open an image");

  // Several files need the multiple selection option.
  answers.Choose({"C:\\images\\b.bmp", "C:\\images\\c.jpg"});
  ASSERT_TRUE(dialog.Execute());
  // The answer named two files, but without the option only the first is taken.
  EXPECT_EQ(dialog.Files()->Count(), 1);
  EXPECT_EQ(dialog.FileName(), "C:\\images\\b.bmp");
  // This answer left the filter index at 0, so the 3 from the first run stays.
  EXPECT_EQ(dialog.FilterIndex(), 3);  // kept
  dialog.SetOptions(dialog.Options() + TOpenOptions{ofAllowMultiSelect});
  answers.Choose({"C:\\images\\b.bmp", "C:\\images\\c.jpg", "C:\\images\\d.gif"});
  ASSERT_TRUE(dialog.Execute());
  ASSERT_EQ(dialog.Files()->Count(), 3);
  EXPECT_EQ(dialog.Files()->Strings(0), "C:\\images\\b.bmp");
  EXPECT_EQ(dialog.Files()->Strings(2), "C:\\images\\d.gif");
  EXPECT_EQ(dialog.FileName(), "C:\\images\\b.bmp");

  // Cancel changes nothing; so does a confirmation without a file.
  answers.Button(0);
  answers.Button(1);
  // The first run is answered with 0. The second gets 1 but no file name, and Execute reports that
  // as false too, keeping the three files of the last successful run.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.Files()->Count(), 3);
  EXPECT_EQ(dialog.FileName(), "C:\\images\\b.bmp");
}

TEST(DialogResponder, SaveDialogAddsTheDefaultExtensionLikeTheSystem) {
  Answers answers;
  TSaveDialog dialog(nullptr);
  dialog.SetDefaultExt("BMP");
  answers.Choose({"C:\\out\\picture"});
  answers.Choose({"C:\\out\\picture.png"});
  answers.Choose({"C:\\out\\picture.bmp"});
  ASSERT_TRUE(dialog.Execute());
  // A name without an extension gets the default one, in the letter case it was set in.
  EXPECT_EQ(dialog.FileName(), "C:\\out\\picture.BMP");
  EXPECT_FALSE(dialog.Options().Contains(ofExtensionDifferent));
  EXPECT_EQ(answers.seen[0].Kind, dkSave);
  EXPECT_EQ(answers.seen[0].Caption, "Save As");
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "C:\\out\\picture.png");
  // The name keeps its own extension, and the option records that png is not the default BMP.
  EXPECT_TRUE(dialog.Options().Contains(ofExtensionDifferent));
  ASSERT_TRUE(dialog.Execute());
  // The comparison ignores case, so bmp matches BMP, and the option set by the previous run is
  // cleared again.
  EXPECT_FALSE(dialog.Options().Contains(ofExtensionDifferent));
}

TEST(DialogResponder, PrintDialogsAreAnsweredToo) {
  Answers answers;
  TPrintDialog print(nullptr);
  TPrinterSetupDialog setup(nullptr);
  answers.Button(1);
  answers.Button(0);
  EXPECT_TRUE(print.Execute());
  EXPECT_FALSE(setup.Execute());
  ASSERT_EQ(answers.seen.size(), 2u);
  EXPECT_EQ(answers.seen[0].Kind, dkPrint);
  EXPECT_EQ(answers.seen[0].Dialog, &print);
  EXPECT_EQ(answers.seen[1].Kind, dkPrinterSetup);
}

TEST(DialogFiles, OnePathUnlessTheDialogWroteAList) {
  using namespace std::string_literals;
  // The buffer starts with the name the dialog was given: a shorter name
  // chosen leaves the rest of the old one after its NUL.
  const std::string stale = "C:\\out\\s.png\0dcx\0if\0\0"s;
  struct Case {
    std::string buffer;
    bool multiSelect;
    // Index of the first file name, which tells a path from a list. In "C:\out\s.png" it is 7,
    // inside the first string of 12 characters. In the "C:\dir" list the folder ends with the NUL
    // at 6, so 7 lies just past it and names follow.
    size_t fileOffset;
    // Each name in a list is joined to the folder, with no second backslash after a root such as
    // "C:\". The list ends at the first empty name, so the photo_03.gif behind the double NUL is
    // not returned.
    std::vector<std::string> files;
  } cases[] = {
      {stale, false, 7, {"C:\\out\\s.png"}},
      {stale, true, 7, {"C:\\out\\s.png"}},
      {"C:\\a\\b.bmp\0\0"s, true, 5, {"C:\\a\\b.bmp"}},
      {"C:\\dir\0a.bmp\0b c.jpg\0\0photo_03.gif\0"s, true, 7,
       {"C:\\dir\\a.bmp", "C:\\dir\\b c.jpg"}},
      {"C:\\\0a.bmp\0b.bmp\0\0"s, true, 4, {"C:\\a.bmp", "C:\\b.bmp"}},
      // A list's form where none was allowed is one name still.
      {"C:\\dir\0a.bmp\0\0"s, false, 7, {"C:\\dir"}},
      {"\0\0"s, true, 0, {}},
      {"C:\\x.bmp"s, false, 3, {"C:\\x.bmp"}},  // no terminator within the size
      {"C:\\x.bmp\0"s, true, 40, {"C:\\x.bmp"}},   // an offset past the buffer
  };
  // The size passed leaves out the NUL that std::string keeps after its data, so the case without
  // a terminator must be ended by the size alone.
  for (const Case& c : cases)
    EXPECT_EQ(DialogFiles(c.buffer.data(), c.buffer.size(), c.multiSelect, c.fileOffset), c.files)
        << c.buffer << " multiple " << c.multiSelect << " offset " << c.fileOffset;
}

// ---------------------------------------------------------------------------
// The real dialogs, answered through their windows

namespace {

// The system's dialogs move the program's current directory to the folder
// chosen: it is put back, so the scratch folder can go.
struct KeepCurrentDir {
  std::string saved = GetCurrentDir();
  ~KeepCurrentDir() { SetCurrentDirectoryA(saved.c_str()); }
};

// Types a name into the open or save dialog's file name box and confirms.
ModalResponder::Action TypeFileName(const std::string& text) {
  // The text is captured by value, since the action runs later, when the argument it came from may
  // be gone.
  return [text](HWND dialog) {
    // The name box has one of two ids, depending on the form of the dialog. GetDlgItem returns
    // null for an absent one, which is skipped.
    for (int id : {1148 /* cmb13 */, 1152 /* edt1 */})
      if (HWND box = GetDlgItem(dialog, id)) SetWindowTextA(box, text.c_str());
    ModalResponder::Click(dialog, IDOK);
  };
}

}  // namespace

TEST(RealDialogs, OpenDialogReturnsOneAndSeveralChosenFiles) {
  ScratchDir dir;
  // Declared after the scratch folder and so destroyed before it: the current directory has moved
  // away by the time the folder is removed.
  KeepCurrentDir keep;
  Touch(dir.File("one.bmp"));
  Touch(dir.File("two.jpg"));
  Touch(dir.File("three.bmp"));
  TOpenDialog dialog(nullptr);
  dialog.SetFilter(kFilter);
  dialog.SetInitialDir(dir.Path());
  dialog.SetTitle("Pick");
  dialog.SetOptions({ofHideReadOnly, ofAllowMultiSelect, ofFileMustExist});
  {
    // The responder has to exist before Execute, which does not return until the dialog is closed.
    // Each run gets its own, limited by the block.
    ModalResponder responder;
    responder.Then(TypeFileName("one.bmp"));
    ASSERT_TRUE(dialog.Execute());
    ASSERT_FALSE(responder.Seen().empty());
    EXPECT_EQ(responder.Seen()[0].caption, "Pick");
  }
  // SameText ignores case, as Windows does in file names.
  EXPECT_TRUE(SameText(dialog.FileName(), dir.File("one.bmp"))) << dialog.FileName();
  EXPECT_EQ(dialog.Files()->Count(), 1);
  {
    ModalResponder responder;
    // The system's dialog takes several names when each is quoted. They are expected back in the
    // order typed, so three.bmp is also FileName.
    responder.Then(TypeFileName("\"three.bmp\" \"two.jpg\""));
    ASSERT_TRUE(dialog.Execute());
  }
  ASSERT_EQ(dialog.Files()->Count(), 2);
  EXPECT_TRUE(SameText(dialog.Files()->Strings(0), dir.File("three.bmp"))) << dialog.Files()->Strings(0);
  EXPECT_TRUE(SameText(dialog.Files()->Strings(1), dir.File("two.jpg"))) << dialog.Files()->Strings(1);
  EXPECT_TRUE(SameText(dialog.FileName(), dir.File("three.bmp")));
  {
    ModalResponder responder(IDCANCEL);
    EXPECT_FALSE(dialog.Execute());
  }
  EXPECT_EQ(dialog.Files()->Count(), 2);
}

TEST(RealDialogs, SaveDialogAddsTheDefaultExtension) {
  ScratchDir dir;
  KeepCurrentDir keep;
  TSaveDialog dialog(nullptr);
  dialog.SetFilter("Bitmaps (*.bmp)|*.bmp|JPEG Image File (*.jpg)|*.jpg");
  dialog.SetDefaultExt("BMP");
  dialog.SetInitialDir(dir.Path());
  ModalResponder responder;
  responder.Then(TypeFileName("newpicture"));
  ASSERT_TRUE(dialog.Execute());
  // The extension was given as BMP, so the comparison has to ignore case here.
  EXPECT_TRUE(SameText(dialog.FileName(), dir.File("newpicture.bmp"))) << dialog.FileName();
  EXPECT_EQ(dialog.FilterIndex(), 1);
}

// The same leftover text as in the DialogFiles table, now produced by the system: the buffer
// starts with the long name and the short one overwrites only its beginning.
TEST(RealDialogs, AShorterNameThanTheLastOneComesBackAsChosen) {
  ScratchDir dir;
  KeepCurrentDir keep;
  Touch(dir.File("photo_03_of_the_holiday.gif"));
  Touch(dir.File("s.png"));
  struct Case {
    bool save;
    TOpenOptions options;
  } cases[] = {
      {true, {ofHideReadOnly}},
      {false, {ofHideReadOnly, ofFileMustExist}},
      {false, {ofHideReadOnly, ofFileMustExist, ofAllowMultiSelect}},
  };
  for (const Case& c : cases) {
    // Both kinds run through the same steps, as a TSaveDialog can be held as a TOpenDialog.
    std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
    dialog->SetFilter("All|*.*");
    dialog->SetInitialDir(dir.Path());
    dialog->SetOptions(c.options);
    // The dialog opens on the last name chosen, as a second Save As does.
    dialog->SetFileName(dir.File("photo_03_of_the_holiday.gif"));
    ModalResponder responder;
    responder.Then(TypeFileName("s.png"));
    ASSERT_TRUE(dialog->Execute()) << "save " << c.save;
    EXPECT_TRUE(SameText(dialog->FileName(), dir.File("s.png"))) << dialog->FileName();
    // Leftovers of the long name read as further list entries would show up here as a count above
    // 1.
    ASSERT_EQ(dialog->Files()->Count(), 1) << dialog->Files()->Text();
    EXPECT_TRUE(SameText(dialog->Files()->Strings(0), dir.File("s.png"))) << dialog->Files()->Strings(0);
  }
}

TEST(RealDialogs, MessageDlgShowsTypeCaptionTextAndOnlyItsButtons) {
  // A second visible window of this thread, there only to show whether the message box disables it
  // and enables it again.
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_TRUE(other);
  // Starts as true, so the check below also fails if the action never runs.
  bool otherEnabled = true;
  std::vector<std::string> buttons;
  ModalResponder responder;
  // Capturing by reference works because the action runs inside the MessageDlg call, while these
  // locals are still alive.
  responder.Then([&](HWND dialog) {
    otherEnabled = IsWindowEnabled(other) != FALSE;
    // Asks for every standard button id, so an unwanted button would be collected too. The order
    // of the ids gives the order of the captions: Abort before Retry.
    for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO})
      if (HWND b = GetDlgItem(dialog, id)) {
        char text[64] = {};
        GetWindowTextA(b, text, sizeof text);
        buttons.push_back(text);
      }
    // Escape answers nothing in a box without Cancel, No or a lone OK.
    ModalResponder::Click(dialog, IDCANCEL);
    // This click closes the box. Had the one before it done so, the result would not be IDRETRY.
    ModalResponder::Click(dialog, IDRETRY);
  });
  EXPECT_EQ(MessageDlg("Error: Please insert disk into drive.", mtError, {mbAbort, mbRetry}), IDRETRY);
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "Error");
  EXPECT_EQ(responder.Seen()[0].text, "Error: Please insert disk into drive.");
  EXPECT_EQ(buttons, (std::vector<std::string>{"&Abort", "&Retry"}));
  EXPECT_FALSE(otherEnabled);  // modal to the thread's windows
  EXPECT_TRUE(IsWindowEnabled(other));
  DestroyWindow(other);
}

TEST(RealDialogs, EscapeAnswersCancelElseNoElseALoneOk) {
  struct Case {
    TMsgDlgButtons buttons;
    // The expected result of Escape, which reaches a dialog as IDCANCEL whether or not it has such
    // a button. With OK and Cancel both present, Cancel wins.
    int escape;
  } cases[] = {
      {{mbYes, mbNo, mbCancel}, IDCANCEL},
      {{mbYes, mbNo}, IDNO},
      {{mbOK}, IDOK},
      {{mbOK, mbCancel}, IDCANCEL},
  };
  for (const Case& c : cases) {
    ModalResponder responder;
    responder.Press(IDCANCEL);
    EXPECT_EQ(MessageDlg("?", mtConfirmation, c.buttons), c.escape);
  }
  // The default button: OK, else Yes.
  for (auto [buttons, pressed] : {std::pair{TMsgDlgButtons{mbOK, mbCancel}, IDOK},
                                  std::pair{TMsgDlgButtons{mbYes, mbNo, mbCancel}, IDYES}}) {
    ModalResponder responder;
    responder.Then([](HWND dialog) {
      // The reply holds the default button's id in its low word and a flag in its high word, so
      // only the low word is used as the id.
      LRESULT id = SendMessageA(dialog, DM_GETDEFID, 0, 0);
      ModalResponder::Click(dialog, LOWORD(id));
    });
    EXPECT_EQ(MessageDlg("?", mtInformation, buttons), pressed);
  }
}

TEST(RealDialogs, ShowMessageBoxIsTheSystemsBoxWithoutAResponder) {
  // No Answers object is set up here, so a real window opens and is answered by pressing its No
  // button.
  ModalResponder responder;
  responder.Press(IDNO);
  EXPECT_EQ(ShowMessageBox(nullptr, "Delete file 'x' from disk?", "Delete File", MB_YESNOCANCEL | MB_ICONQUESTION),
            IDNO);
  ASSERT_EQ(responder.Seen().size(), 1u);
  EXPECT_EQ(responder.Seen()[0].caption, "Delete File");
}

TEST(RealDialogs, PrinterSetupWithoutAPrinterReturnsFalse) {
  // No printer is installed here: the system says so (answered) and the
  // dialog reports a cancel.
  ModalResponder responder(IDOK);
  TPrinterSetupDialog setup(nullptr);
  EXPECT_FALSE(setup.Execute());
}
