// The fixture of the viewer's scenarios: OrvoView.exe started with its
// registry keys clean on a scratch folder of pictures, and the parts of its
// window a user looks at: the documents, the picture each one shows, the
// status bar, the boxes and file dialogs it opens.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "scratch.h"

namespace orvo::acceptance {

inline constexpr const char* kViewerKey = "SOFTWARE\\OrvoViewer";

// An asymmetric picture of four colours, so that every flip, turn and
// grey weight shows: red top left, lime top right, blue bottom left,
// yellow bottom right (Width x Height, even sides).
std::string QuadrantsSpec(int Width, int Height);
inline const Rgba kRed{255, 0, 0}, kLime{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// The keys that choose the Steps-th item of a menu opened on its first
// item; the Image menu: Flip 0, Mirror 1, Rotate 2, Negative 3, Grayscale
// 4, Adjust Brightness/Contrast 5, Select Area 6, Crop 7.
std::vector<WORD> ItemKeys(int Steps);

// A glyph resource of a program file (the toolbar's "TB_OPEN" and the
// like), as the file holds it; empty when it has none.
Image ProgramGlyph(const std::string& Program, const char* Name);

// The brightness and contrast fields of the "Adjust Brightness/Contrast"
// dialog, top to bottom; empty unless it shows both.
std::vector<HWND> AdjustFields(HWND Dialog);

// Whether two colours differ by at most Tolerance in each channel.
bool Near(Rgba A, Rgba B, int Tolerance = 8);

class ViewerScenario : public ::testing::Test {
 protected:
  // Makes a picture with ImageMagick's convert from a drawing (Spec).
  void MakePicture(const std::string& Name, const std::string& Spec);
  // Starts the viewer (with a file to open when given) and waits for its
  // frame, in front.
  void Start(const std::string& File = "");

  // Makes the picture Name from Spec, starts the viewer on it and waits
  // for its document in front; null when none came.
  HWND StartOn(const std::string& Name, const std::string& Spec);

  // The documents of the frame, front first.
  std::vector<HWND> Documents() const;
  std::vector<std::string> DocumentCaptions() const;
  // The front document once its caption is Caption; null after TimeoutMs.
  HWND WaitFront(const std::string& Caption, int TimeoutMs = 20000) const;
  // The document's picture area as the screen shows it (as far as the
  // frame lets it show), and the box of the picture in it (what differs
  // from the area's own colour).
  Image Shown(HWND Document) const;
  RECT PictureBox(HWND Document) const;
  // The colour shown at a fraction of the picture's box (0..1 each way).
  Rgba ShownAt(HWND Document, double X, double Y) const;
  // The middle of the toolbar button that shows the program's glyph Name
  // as drawn (enabled; a disabled one shows it greyed); {-1, -1} while none
  // does.
  POINT ToolbarButton(const char* Name) const;
  // The viewer's window that covers the whole screen (the full-screen
  // preview); null while none does.
  HWND FullScreenWindow() const;
  // The text of a part of the frame's status bar.
  std::string Status(int Panel) const;

  // The viewer's drop-down menu on the screen; null while none is.
  HWND ShownMenu() const;
  // A menu of the menu bar through its Alt key (it opens on its first
  // item), then the keys given: arrows to the item, Enter or Right.
  void Menu(WORD Letter, const std::vector<WORD>& Then);
  // The common file dialog captioned Caption answered with a full name.
  ::testing::AssertionResult AnswerFileDialog(const std::string& Caption, const std::string& Name);
  // A full name typed into a file dialog and OK clicked; the dialog may
  // stay, for a question of its own.
  ::testing::AssertionResult ConfirmFileDialog(HWND Dialog, const std::string& Name);
  // The same for a name the dialog asks about: the box it shows over itself
  // (see WaitBoxOver) once up with a button Button; null when none comes.
  HWND ConfirmFileDialogAsked(HWND Dialog, const std::string& Name, const std::string& Button);
  // A box that a window of the viewer shows over itself, owned by it, once
  // it is up with a button Button and its place settled; null after
  // TimeoutMs. Wine's file dialog asks its questions in a box captioned as
  // the dialog itself, so a box is told from its dialog by its owner.
  HWND WaitBoxOver(HWND Owner, const std::string& Button, int TimeoutMs = 20000) const;
  // A message box of the viewer; its text.
  HWND WaitBox(int TimeoutMs = 10000) const;

  // Declared first: the keys are put back last.
  ProgramState state = ViewerState();
  orvo::test::ScratchDir images;
  Program viewer{"OrvoView.exe"};
  HWND frame = nullptr;
};

}  // namespace orvo::acceptance
