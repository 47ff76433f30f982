// Shared by the viewer's tests: a fresh application with the frame and the
// dialogs as the program makes them, every registry key of the viewer moved
// below a scratch key, the temporary directory moved into a scratch folder,
// the shell calls recorded instead of made, and every common dialog and
// message box answered in-process.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "allscrfrm.h"
#include "dialogs.h"
#include "editform.h"
#include "format_fixtures.h"
#include "forms.h"
#include "frameform.h"
#include "image.h"
#include "pixels.h"
#include "pump.h"
#include "scratch.h"
#include "viewerdialogs.h"
#include "viewerenv.h"

namespace viewertest {

using orvo::test::Image;
using orvo::test::Rgba;
using orvo::test::SamePixels;

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The frame and the five dialogs, as the program block makes them; Show
  // shows the frame (its first show checks the associations and opens the
  // command line).
  void StartViewer(bool Show = true);

  // The frame's documents, the active one first.
  std::vector<TEditForm*> Documents();
  TEditForm* Active();

  // A picture file made by the host's ImageMagick from a PPM of Picture;
  // Format is ImageMagick's name for it ("BMP3", "PNG", "GIF", "TGA"...).
  std::string MakeImage(const std::string& Name, const Image& Picture, const std::string& Format = "");
  // A file of these bytes.
  std::string MakeFile(const std::string& Name, const std::string& Bytes);

  // Values of the viewer's keys (their real root and path, moved below the
  // scratch key); "" when absent.
  std::string RegString(HKEY Root, const std::string& Key, const std::string& Name);
  void SetRegString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value);
  bool RegValueExists(HKEY Root, const std::string& Key, const std::string& Name);
  bool RegKeyExists(HKEY Root, const std::string& Key);

  // The next common dialog or box gets this answer; without a queued
  // answer open and save dialogs are cancelled and boxes get their first
  // button's "No"/"Cancel" (IDCANCEL), recorded either way.
  void Answer(std::function<int(TDialogRequest&)> Handler);
  void AnswerFiles(const std::vector<std::string>& Files);
  void AnswerButton(int Id);
  std::vector<TDialogRequest> seen;

  // The pixels of a document's shown picture and of a file as the host
  // decodes it.
  static Image Shown(TEditForm* Document);
  static Image PixelsOf(TBitmap* Bitmap);

  std::unique_ptr<TApplication> app;
  orvo::test::ScratchDir dir;
  orvo::test::ScratchDir temp;
  orvo::test::ScratchDir appData;  // the user's application data folder
  orvo::test::ScratchRegKey reg;
  std::vector<std::string> opened;     // shell "open" targets
  std::vector<std::string> executed;   // WinExec command lines
  std::vector<std::string> wallpapers;  // desktop told of a new wallpaper
  const Image pattern = orvo::test::formats::Pattern(40, 30, 16);

 private:
  std::deque<std::function<int(TDialogRequest&)>> answers_;
  TDialogResponder previous_;
  TViewerShell previousShell_;
  std::string previousTemp_;
  std::string previousAppData_;
};

// Runs Action on a timer once Form shows modally (dialogs that are forms).
void WhenShown(TForm* Form, std::function<void()> Action);
// Drops the timers of forms that never showed.
void CancelWhenShown();
using orvo::test::Pump;
using orvo::test::PumpUntil;

}  // namespace viewertest
