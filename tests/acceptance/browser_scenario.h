// The fixture of the browser's scenarios: OrvoBrowse.exe started on a
// scratch folder of pictures with its registry keys clean, and the parts
// of its window a user looks at.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "harness.h"
#include "scratch.h"

namespace orvo::acceptance {

inline constexpr const char* kBrowserKey = "SOFTWARE\\OrvoViewer\\OrvoBrowser";

using orvo::test::ReadContents;

class BrowserScenario : public ::testing::Test {
 protected:
  // Makes a picture with ImageMagick: Size "40x30", Colour "red", or a
  // whole ImageMagick drawing (Spec) for pictures of several colours.
  void MakeImage(const std::string& Name, const std::string& Size, const std::string& Colour);
  void MakePicture(const std::string& Name, const std::string& Spec);
  // Starts the browser showing Folder (stored as its last directory) and
  // waits for its window.
  void StartIn(const std::string& Folder);
  // The file list, the mask box, the preview pane.
  HWND List() const;
  HWND MaskBox() const;
  HWND PreviewPane() const;
  // Waits until the list shows exactly these names.
  ::testing::AssertionResult WaitForList(const std::vector<std::string>& Names, int TimeoutMs = 10000) const;
  // Clicks a name in the list and waits until it is selected.
  void SelectFile(const std::string& Name);
  // Edit > Copy (Ctrl+C) on an emptied clipboard, and the picture it puts
  // there (empty when none comes within TimeoutMs). The caller holds the
  // clipboard's lock.
  Image CopyPreview(int TimeoutMs = 10000) const;
  // The screen point of a name in the list (it must be in sight).
  ::testing::AssertionResult FilePoint(const std::string& Name, POINT& At) const;
  // Right-clicks a name in the list; its menu once it stands open.
  HWND RightClickFile(const std::string& Name);
  // What the preview pane shows, and the box of the picture in it.
  Image PreviewPixels() const;
  RECT PreviewBox() const;
  // Makes tall.bmp: 40 x 80, red above blue.
  void MakeTallPicture();
  // Makes tall.bmp, starts the browser on the pictures' folder, waits until
  // its list shows Listed, selects tall.bmp and waits until the preview
  // shows it 1:1.
  void ShowTallPicture(const std::vector<std::string>& Listed = {"tall.bmp"});
  // Makes a.bmp (40 x 30, red) and b.bmp (20 x 10, Second), makes Target
  // the folder the copy and move dialog opens at, starts the browser on
  // the pictures' folder and waits until its list shows both.
  void StartWithTwoPicturesAndAFolderToCopyTo(const std::string& Second, const orvo::test::ScratchDir& Target);
  // The browser's open menu windows, front first; its one open menu once it
  // shows and has stopped sliding open (null if none does).
  std::vector<HWND> Popups() const;
  HWND WaitPopup() const;
  // Alt+Letter, and once its menu stands open, the keys Then.
  void Menu(WORD Letter, const std::vector<WORD>& Then) const;
  // The middle of a popup's row (rows of 19 pixels in a 3-pixel frame).
  static POINT PopupRow(HWND Popup, int Row);

  // Declared first: the keys are put back last.
  ProgramState state = BrowserState();
  orvo::test::ScratchDir images;
  Program browser{"OrvoBrowse.exe"};
  HWND main = nullptr;
};

}  // namespace orvo::acceptance
