// The about box: the built dialog's texts and layout, seen through
// OnCustomize and closed as it shows; the shell's box behind a seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../classlib_forms/fixtures.h"
#include "extctrls.h"
#include "forms.h"
#include "jovabout.h"
#include "jovcont.h"
#include "jovlabel.h"
#include "stdctrls.h"

using namespace formstest;

namespace {

// What a built dialog held as it was about to show (the form is freed when
// Execute returns).
struct Shown {
  std::string caption, hint;
  int left = 0, top = 0, width = 0, height = 0;
  bool visible = false;
  TFontStyles fontStyle;
  int fontSize = 0;
  TColor fontColor = 0;
  // Both fields keep these defaults unless the control is a TJovSimpleLabel; the three button
  // fields below likewise keep theirs unless it is a TButton.
  TJovThreeDStyle style3D = tdNone;
  TJovJumpModes jumpMode = jmNone;
  TModalResult modalResult = 0;
  bool isDefault = false, isCancel = false;
  TNotifyEvent onClick;
};

// Copies the values out while the control is alive, so a test can go on reading them once the form
// is gone. Control must not be null, because it is used unchecked. The two casts at the end add
// what only labels or buttons have.
Shown Of(TControl* Control) {
  Shown s;
  s.caption = Control->Caption();
  s.hint = Control->Hint();
  s.left = Control->Left();
  s.top = Control->Top();
  s.width = Control->Width();
  s.height = Control->Height();
  s.visible = Control->Visible();
  s.fontStyle = Control->Font()->Style();
  s.fontSize = Control->Font()->Size();
  s.fontColor = Control->Font()->Color();
  // A copy of the handler, so that a test can click the button after the dialog has closed.
  s.onClick = Control->OnClick;
  if (auto* l = dynamic_cast<TJovSimpleLabel*>(Control)) {
    s.style3D = l->Font3D()->Style();
    s.jumpMode = l->JumpMode();
  }
  if (auto* b = dynamic_cast<TButton*>(Control)) {
    s.modalResult = b->ModalResult();
    s.isDefault = b->Default();
    s.isCancel = b->Cancel();
  }
  return s;
}

// One snapshot for each built dialog. The position in the two vectors is what identifies a
// control, so a new button or label in the dialog shifts the indexes used in the tests below.
struct Built {
  bool made = false;
  Shown picture;
  std::vector<Shown> buttons;  // OK, custom
  std::vector<Shown> labels;   // title, version, description, copyright, info, info, link
  std::string caption;
  int width = 0, clientWidth = 0, clientHeight = 0;
  bool showHint = false;
};

class AboutTest : public AppTest {
 protected:
  // The base SetUp has to run first, because app() is used right after it. The dialog gets app()
  // as its owner and nothing in this fixture deletes it.
  void SetUp() override {
    AppTest::SetUp();
    app()->SetTitle("Orvo Test");
    about = new TJovAboutDlg(app());
    // Runs inside Execute, when the controls exist but the form is not yet on screen. The posted
    // WM_CLOSE waits in the message queue until the dialog's loop fetches it, so Execute returns
    // without a user.
    about->OnCustomize = [this](TObject* Sender) {
      auto* form = static_cast<TForm*>(Sender);
      // Starts from an empty snapshot. Without this a second Execute in the same test would add to
      // the vectors and give 14 labels in place of 7.
      built = Built();
      built.made = true;
      for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        if (auto* p = dynamic_cast<TImage*>(c)) built.picture = Of(p);
        if (auto* b = dynamic_cast<TButton*>(c)) built.buttons.push_back(Of(b));
        if (auto* l = dynamic_cast<TJovSimpleLabel*>(c)) built.labels.push_back(Of(l));
      }
      built.clientWidth = form->ClientWidth();
      built.caption = form->Caption();
      built.width = form->Width();
      built.clientHeight = form->ClientHeight();
      built.showHint = form->ShowHint();
      // Closed as soon as it shows.
      PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
    };
  }
  TJovAboutDlg* about = nullptr;
  Built built;
};

TEST_F(AboutTest, EmptyPropertiesShowTheTitleAndTheSystem) {
  EXPECT_TRUE(about->Execute());
  // The sizes are asserted, not just expected, since the lines below index into both vectors.
  ASSERT_EQ(built.labels.size(), 7u);
  ASSERT_EQ(built.buttons.size(), 2u);
  EXPECT_EQ(built.caption, "Info Orvo Test...");
  EXPECT_EQ(built.labels[0].caption, "Orvo Test");
  EXPECT_EQ(built.labels[0].style3D, tdSunken);
  EXPECT_TRUE(built.labels[0].fontStyle.Contains(fsBold));
  EXPECT_EQ(built.labels[0].fontSize, 22);
  for (int i : {1, 2, 3, 6}) EXPECT_EQ(built.labels[size_t(i)].caption, "") << i;
  EXPECT_EQ(built.labels[4].caption, "Available Memory:\rPlatform, CPU:");
  // The values depend on the machine, so only the fixed pieces of the text are searched for.
  const std::string info = built.labels[5].caption;
  EXPECT_NE(info.find(" KB\r"), std::string::npos) << info;
  EXPECT_NE(info.find("x "), std::string::npos) << info;
  EXPECT_NE(info.find(" or compatible"), std::string::npos) << info;
  // The two information labels stand side by side.
  EXPECT_EQ(built.labels[4].top, built.labels[5].top);
  EXPECT_EQ(built.labels[5].left, built.labels[4].left + built.labels[4].width);
  const Shown& ok = built.buttons[0];
  EXPECT_EQ(ok.caption, "OK");
  EXPECT_EQ(ok.modalResult, mrOk);
  EXPECT_TRUE(ok.isDefault);
  EXPECT_TRUE(ok.isCancel);
  // The custom button is part of the form even without a caption; it is just hidden.
  EXPECT_FALSE(built.buttons[1].visible);
  // OK sits in the bottom right corner with 6 pixels free below it and 6 to its right.
  EXPECT_EQ(built.clientHeight, ok.top + ok.height + 6);
  EXPECT_EQ(ok.left + ok.width + 6, built.clientWidth);
  EXPECT_FALSE(built.showHint);
}

TEST_F(AboutTest, IconStyleSetsTheWidth) {
  // The extended style comes last on purpose: the check after the loop reads the snapshot that the
  // final pass left behind.
  const std::pair<TJovAboutIconStyle, int> cases[] = {{isNone, 340}, {isStandard, 410}, {isExtended, 440}};
  for (auto [style, width] : cases) {
    about->SetIconStyle(style);
    about->Execute();
    EXPECT_EQ(built.width, width) << int(style);
        EXPECT_EQ(built.picture.visible, style != isNone);
  }
  // Beside the extended icon the text starts right of the picture.
  EXPECT_EQ(built.labels[0].left, 15 + 105 + 8);
}

TEST_F(AboutTest, LinesFollowEachOtherWithTheirGaps) {
  about->SetIconStyle(isNone);
  about->SetVersion("1.0");
  about->SetCopyright("(c) Somebody");
  about->Execute();
  // These references point into the current snapshot, so they hold only until the next Execute
  // replaces it.
  const Shown& version = built.labels[1];
  const Shown& copyright = built.labels[3];
  EXPECT_EQ(version.top, 60);  // below the title, at least 60 without icon
  // A blank description still leaves its 24 pixels.
  EXPECT_EQ(copyright.top, version.top + version.height + 4 + 24);
  EXPECT_EQ(copyright.left, 10);
  // Ten pixels stay free on each side: the label starts at 10 and is 20 narrower than the client
  // area.
  EXPECT_EQ(copyright.width, built.clientWidth - 20);
  // A blank jump leaves 6 before the system information (bevel and 9 more).
  EXPECT_EQ(built.labels[4].top, copyright.top + copyright.height + 1 + 6 + 9);
}

TEST_F(AboutTest, LinkLineIsAnInternetLink) {
  // The jump text serves as the caption too, and the label gets the usual look of a link.
  about->SetJump("http://example.org/");
  about->Execute();
  const Shown& link = built.labels[6];
  EXPECT_EQ(link.caption, "http://example.org/");
  EXPECT_EQ(link.jumpMode, jmInternet);
  EXPECT_EQ(link.fontColor, clBlue);
  EXPECT_TRUE(link.fontStyle.Contains(fsUnderline));
}

TEST_F(AboutTest, DefaultsComeFromTheKitApplication) {
  JovApplication->SetCompany("Orvo Works");
  JovApplication->SetVersion("2.5");
  about->SetUseDefault(true);
  about->Execute();
  EXPECT_EQ(built.labels[1].caption, "Version 2.5");
  // The leading \r puts an empty line above the text. The space after \xA9 matters, since a hex
  // escape would otherwise take in the b of "by".
  EXPECT_EQ(built.labels[3].caption, "\rCopyright \xA9 by Orvo Works");
  // The switch is still on, but the dialog's own values win and are shown as they are, without
  // "Version" in front.
  about->SetVersion("3.0");
  about->SetCopyright("Mine");
  about->Execute();
  EXPECT_EQ(built.labels[1].caption, "3.0");
  EXPECT_EQ(built.labels[3].caption, "Mine");
}

TEST_F(AboutTest, HintsGoToTheButtonsAndThePicture) {
  // Hints are matched by their order in the list: first OK, then the custom button, then the
  // picture.
  about->Hints()->Add("Close");
  about->Hints()->Add("More");
  about->Hints()->Add("Icon");
  about->SetCustomButton("&More");
  int clicks = 0;
  about->OnCustomClick = [&](TObject*) { ++clicks; };
  about->Execute();
  EXPECT_TRUE(built.showHint);
  EXPECT_EQ(built.buttons[0].hint, "Close");
  EXPECT_EQ(built.buttons[1].hint, "More");
  EXPECT_EQ(built.picture.hint, "Icon");
  const Shown& custom = built.buttons[1];
  EXPECT_TRUE(custom.visible);
  EXPECT_EQ(custom.caption, "&More");
  // The custom button stands to the left of OK with the same 6 pixel gap.
  EXPECT_EQ(custom.left + custom.width + 6, built.buttons[0].left);
  ASSERT_TRUE(custom.onClick);
  // The form is already closed; the copied handler still leads to OnCustomClick, and a null sender
  // is enough for it.
  custom.onClick(nullptr);
  EXPECT_EQ(clicks, 1);

  // The three hints stay in the list, but neither the form nor the button shows them.
  about->SetShowHints(false);
  about->Execute();
  EXPECT_FALSE(built.showHint);
  EXPECT_EQ(built.buttons[0].hint, "");
}

TEST_F(AboutTest, CaptionTitleNamesTheWindow) {
  // The caption title replaces the whole "Info ..." window text, while the application name
  // replaces only the first label. The two don't affect each other.
  about->SetCaptionTitle("About Orvo");
  about->SetAppname("Orvo Viewer");
  about->Execute();
  EXPECT_EQ(built.caption, "About Orvo");
  EXPECT_EQ(built.labels[0].caption, "Orvo Viewer");
}

TEST_F(AboutTest, StandardStyleUsesTheShellBox) {
  std::string app, other;
  // JovShellAbout() gives access to a replaceable function, so the real one is kept here and put
  // back at the end for later tests.
  TJovShellAbout saved = JovShellAbout();
  JovShellAbout() = [&](HWND, const std::string& App, const std::string& Other, HICON) {
    app = App;
    other = Other;
    return 1;
  };
  about->SetStyle(bsStandard);
  about->SetCaptionTitle("Viewer");
  about->SetCopyright(std::string(300, 'c'));
  EXPECT_TRUE(about->Execute());
  // ShellAbout splits this text at the '#', so the application title and the caption title travel
  // in one string.
  EXPECT_EQ(app, "Orvo Test#Viewer");
  EXPECT_EQ(other.size(), 255u);  // the shell's buffer
  EXPECT_FALSE(built.made);  // nothing was built
  // A result of 0 means the shell box failed, and Execute passes that on as false.
  JovShellAbout() = [](HWND, const std::string&, const std::string&, HICON) { return 0; };
  EXPECT_FALSE(about->Execute());
  JovShellAbout() = saved;
}

TEST_F(AboutTest, EffectCaptionFillAndBackgroundRunWithTheDialog) {
  TForm* owner = ShownForm(app(), 50, 60, 600, 500);
  TJovBitmapList list(nullptr);
  TBitmap tile;
  tile.SetSize(8, 8);
  list.Item(list.AddItem())->SetBitmap(&tile);
  about->SetImageList(&list);
  about->SetCaptionFill(true);
  about->SetColors(8);
  for (TJovDlgEffect effect : {deExplode, deExplodeExt}) {
    about->SetEffect(effect);
    EXPECT_TRUE(about->Execute(owner));
    EXPECT_TRUE(built.made);
  }
  // The list is a local object and goes away with this test body, while the dialog lives on in the
  // fixture, so the link is cut first.
  about->SetImageList(nullptr);
}

}  // namespace
