// The preset OK and Cancel buttons on a modal dialog: a click, Enter and
// Escape end it with their results.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "forms.h"
#include "singleinstance.h"
#include "stdctrls.h"
#include "timer.h"

namespace {

void PressKey(WORD key) {
  INPUT in[2]{};
  in[0].type = INPUT_KEYBOARD;
  in[0].ki.wVk = key;
  in[1] = in[0];
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof in[0]);
}

struct DialogButtonsTest : ::testing::Test {
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
  TForm* dialog = nullptr;
  TEdit* edit = nullptr;
  TRkOkButton* ok = nullptr;
  TRkCancelButton* cancel = nullptr;

  void SetUp() override {
    dialog = new TForm(app.get());
    dialog->SetBorderStyle(bsDialog);
    dialog->SetBounds(200, 200, 300, 160);
    edit = new TEdit(dialog);
    edit->SetParent(dialog);
    edit->SetBounds(10, 10, 200, 24);
    ok = new TRkOkButton(dialog);
    ok->SetParent(dialog);
    ok->SetBounds(40, 80, 75, 25);
    cancel = new TRkCancelButton(dialog);
    cancel->SetParent(dialog);
    cancel->SetBounds(130, 80, 75, 25);
  }

  // Shows the dialog modally; Action runs once it is up.
  int RunModal(std::function<void()> Action) {
    TTimer timer(nullptr);
    timer.SetInterval(150);
    timer.SetOnTimer([&](TObject*) {
      timer.SetEnabled(false);
      // The focus on the edit, so that no button has it.
      edit->SetFocus();
      Action();
    });
    // A safety net: the dialog never stays up.
    TTimer guard(nullptr);
    guard.SetInterval(5000);
    guard.SetOnTimer([&](TObject*) { dialog->SetModalResult(mrAbort); });
    return dialog->ShowModal();
  }
};

}  // namespace

TEST(DialogButtonPresets, CaptionsDefaultsAndResults) {
  TRkOkButton ok(nullptr);
  EXPECT_EQ(ok.Caption(), "OK");
  EXPECT_TRUE(ok.Default());
  EXPECT_FALSE(ok.Cancel());
  EXPECT_EQ(ok.ModalResult(), mrOk);
  TRkCancelButton cancel(nullptr);
  EXPECT_EQ(cancel.Caption(), "Cancel");
  EXPECT_TRUE(cancel.Cancel());
  EXPECT_FALSE(cancel.Default());
  EXPECT_EQ(cancel.ModalResult(), mrCancel);
  // A form may override the presets.
  cancel.SetCaption("Close");
  EXPECT_EQ(cancel.Caption(), "Close");
  EXPECT_TRUE(cancel.InheritsFrom(TButton::StaticClassType()));
}

TEST_F(DialogButtonsTest, ClickingCancelEndsWithCancel) {
  EXPECT_EQ(RunModal([&] { SendMessageA(cancel->Handle(), BM_CLICK, 0, 0); }), mrCancel);
}

TEST_F(DialogButtonsTest, ClickingOkEndsWithOk) {
  EXPECT_EQ(RunModal([&] { SendMessageA(ok->Handle(), BM_CLICK, 0, 0); }), mrOk);
}

TEST_F(DialogButtonsTest, EscapeIsCancel) {
  EXPECT_EQ(RunModal([&] { PressKey(VK_ESCAPE); }), mrCancel);
}

TEST_F(DialogButtonsTest, EnterPressesOk) {
  EXPECT_EQ(RunModal([&] { PressKey(VK_RETURN); }), mrOk);
}
