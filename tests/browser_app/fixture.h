// The browser's main window over a scratch folder of images, its values in
// scratch registry keys, the programs and shell documents it starts
// recorded instead of started.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.h"
#include "files.h"
#include "forms.h"
#include "kitapp.h"
#include "mainform.h"
#include "scratch.h"

namespace browsertest {

std::string RawString(HKEY Root, const std::string& Key, const std::string& Name);
bool RawDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD& Value);
void WriteRaw(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value);
void WriteRawDword(HKEY Root, const std::string& Key, const std::string& Name, DWORD Value);
using orvo::test::ReadContents;

class BrowserFixture : public ::testing::Test {
 public:
  // Called while the folder dialog is up.
  void AnswerFolder();

 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes an image file with ImageMagick ("40x30", "red").
  void MakeImage(const std::string& Name, const std::string& Size, const std::string& Color = "red");
  // Creates the window (with the values written so far).
  TOrvoBrowser* Open();
  // Frees it: the values are written.
  void CloseWindow();
  // Shows the scratch folder in the tree and selects Name in the list.
  void ShowFolder();
  void Select(const std::string& Name);
  std::string Key() const { return scratch.Path() + "\\Browser"; }

  std::unique_ptr<TApplication> app;
  std::unique_ptr<TJovApplication> kit;
  std::unique_ptr<AnimatedMenus98::TUnit> menus;
  orvo::test::ScratchRegKey scratch;
  orvo::test::ScratchDir dir;
  TOrvoBrowser* form = nullptr;

  // What the window asked of the outside.
  std::vector<std::string> programs;
  std::vector<std::string> shellOpens;
  // What the recorded shell answers: opened or not.
  bool shellOpenSucceeds = true;
  std::vector<TDialogRequest> dialogs;
  std::vector<int> answers;      // for message dialogs and boxes, in turn
  std::string chosenFolder;      // the folder choice: empty cancels
  int folderChoices = 0;
  UINT_PTR answerTimer = 0;

 private:
  decltype(TOrvoBrowser::RunProgram) runProgram;
  decltype(TOrvoBrowser::ShellOpen) shellOpen;
};

}  // namespace browsertest
