/*
 * Runs each viewer test against a private copy of the program's surroundings. SetUp creates the
 * application, redirects registry, temp and application data places, and replaces shell calls and
 * dialogs with recorders; TearDown undoes this so that the next test starts afresh. Between them a
 * test queues its dialog answers, calls StartViewer, and reads the results through the document,
 * registry and picture helpers. The forms live in globals, so only one viewer can exist at a time.
 */
#include "viewer_fixture.h"

#include <algorithm>
#include <atomic>

#include "hosttools.h"
#include "registry.h"
#include "sysutils.h"
#include "timer.h"

namespace viewertest {

using namespace orvo::test;

namespace {
// Joined to the process id in the instance name, so that neither two tests of one run nor two runs
// side by side share a name.
std::atomic<int> instanceSerial{0};
}

void ViewerTest::SetUp() {
  app = std::make_unique<TApplication>(nullptr);
  app->SetTitle("OrvoViewer");
  app->OnException = [](TObject*, const std::exception& E) {
    ADD_FAILURE() << "unexpected exception reached the application: " << E.what();
  };
  // Has to precede the SetRegString at the end of SetUp, which asks ViewerRegPlace where to write.
  RedirectViewerRegistry(reg.Root(), reg.Path());
  ViewerInstanceName = "OrvoViewerTest-" + IntToStr(GetCurrentProcessId()) + "-" + IntToStr(++instanceSerial);
  ViewerParams().clear();
  CaptureMessagePasses = 3;
  previousShell_ = ViewerShell();
  ViewerShell().Open = [this](const std::string& Target) {
    opened.push_back(Target);
    return true;
  };
  ViewerShell().Exec = [this](const std::string& CommandLine) {
    executed.push_back(CommandLine);
    return true;
  };
  ViewerShell().Wallpaper = [this](const std::string& Path) { wallpapers.push_back(Path); };
  char buffer[MAX_PATH] = {};
  GetEnvironmentVariableA("TMP", buffer, MAX_PATH);
  previousTemp_ = buffer;
  SetEnvironmentVariableA("TMP", temp.Path().c_str());
  SetEnvironmentVariableA("TEMP", temp.Path().c_str());
  // GetEnvironmentVariableA need not touch the buffer when the variable is unset; without this
  // reset, TMP's value would be kept as the previous APPDATA.
  buffer[0] = 0;
  GetEnvironmentVariableA("APPDATA", buffer, MAX_PATH);
  previousAppData_ = buffer;
  SetEnvironmentVariableA("APPDATA", appData.Path().c_str());
  previous_ = SetDialogResponder([this](TDialogRequest& Request) {
    seen.push_back(Request);
    // A dialog no test has prepared for is cancelled instead of waiting for a user.
    if (answers_.empty()) return int(IDCANCEL);
    auto handler = std::move(answers_.front());
    // Taken off the queue before it runs, so a handler that leads to another dialog gets the next
    // answer, not itself again.
    answers_.pop_front();
    return handler(Request);
  });
  // The association question stays away unless a test asks for it.
  SetRegString(HKEY_CURRENT_USER, kAssocAskKey, "ShowAssocDialog", "1");
}

void ViewerTest::TearDown() {
  // A form that never showed leaves its timer: it must not outlive the test.
  CancelWhenShown();
  app->OnException = [](TObject*, const std::exception&) {};
  app.reset();
  // The globals would otherwise carry their pointers into the next test, where Documents and
  // Active test FrameForm for null.
  FrameForm = nullptr;
  AllScrFrm = nullptr;
  FrmRepaint = nullptr;
  PrefFrm = nullptr;
  AdjustFrm = nullptr;
  RotateFrm = nullptr;
  AssocDialog = nullptr;
  QualityFrm = nullptr;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A WM_QUIT is removed but not dispatched; left in the queue, it would end the next test's
    // message loop at once.
    if (msg.message != WM_QUIT) DispatchMessageA(&msg);
  }
  SetDialogResponder(previous_);
  ViewerShell() = previousShell_;
  RedirectViewerRegistry(nullptr, "");
  SetEnvironmentVariableA("TMP", previousTemp_.c_str());
  SetEnvironmentVariableA("TEMP", previousTemp_.c_str());
  SetEnvironmentVariableA("APPDATA", previousAppData_.c_str());
  SetScreenBitsPerPixel(0);
}

// A failed assertion only leaves this function, so the calling test runs on.
void ViewerTest::StartViewer(bool Show) {
  app->CreateForm(FrameForm);
  ASSERT_NE(FrameForm, nullptr);
  app->CreateForm(AdjustFrm);
  app->CreateForm(AllScrFrm);
  app->CreateForm(PrefFrm);
  app->CreateForm(QualityFrm);
  app->CreateForm(FrmRepaint);
  app->CreateForm(RotateFrm);
  app->CreateForm(AssocDialog);
  if (Show) {
    FrameForm->Show();
    Pump(20);
  }
}

std::vector<TEditForm*> ViewerTest::Documents() {
  std::vector<TEditForm*> documents;
  if (!FrameForm) return documents;
  for (int i = 0; i < FrameForm->MDIChildCount(); ++i)
    if (auto* d = dynamic_cast<TEditForm*>(FrameForm->MDIChildren(i))) documents.push_back(d);
  return documents;
}

TEditForm* ViewerTest::Active() { return FrameForm ? FrameForm->ActiveDocument() : nullptr; }

// The PPM source stays in the folder beside the result: "a.bmp" is made from "a.bmp.ppm". Format
// becomes ImageMagick's prefix, as in "BMP3:" before the path; when empty, the extension decides.
// The path is returned even if the conversion failed.
std::string ViewerTest::MakeImage(const std::string& Name, const Image& Picture, const std::string& Format) {
  const std::string ppm = dir.File(Name + ".ppm");
  formats::WritePpm(Picture, ppm);
  const std::string source = ShellQuote(dir.UnixFile(Name + ".ppm"));
  // ImageMagick 6 writes TGA rows in the wrong order: netpbm's writer.
  const std::string command =
      Format == "TGA" ? "pamtotga " + source + " > " + ShellQuote(dir.UnixFile(Name)) + " 2>/dev/null"
                      : "convert " + source + " " + ShellQuote((Format.empty() ? "" : Format + ":") + dir.UnixFile(Name));
  const HostResult r = RunHost(command);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return dir.File(Name);
}

std::string ViewerTest::MakeFile(const std::string& Name, const std::string& Bytes) {
  WriteContents(dir.File(Name), Bytes);
  return dir.File(Name);
}

// A missing key, a missing value and an empty string all give ""; RegValueExists tells them apart.
// Integers come back as decimal text.
std::string ViewerTest::RegString(HKEY Root, const std::string& Key, const std::string& Name) {
  const TRegPlace place = ViewerRegPlace(Root, Key);
  TRegistry r;
  r.SetRootKey(place.Root);
  if (!r.OpenKeyReadOnly(place.Key) || !r.ValueExists(Name)) return "";
  if (r.GetDataType(Name) == rdInteger) return IntToStr(r.ReadInteger(Name));
  return r.ReadString(Name);
}

void ViewerTest::SetRegString(HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value) {
  const TRegPlace place = ViewerRegPlace(Root, Key);
  TRegistry r;
  r.SetRootKey(place.Root);
  ASSERT_TRUE(r.OpenKey(place.Key, true));
  r.WriteString(Name, Value);
}

bool ViewerTest::RegValueExists(HKEY Root, const std::string& Key, const std::string& Name) {
  const TRegPlace place = ViewerRegPlace(Root, Key);
  TRegistry r;
  r.SetRootKey(place.Root);
  return r.OpenKeyReadOnly(place.Key) && r.ValueExists(Name);
}

bool ViewerTest::RegKeyExists(HKEY Root, const std::string& Key) {
  const TRegPlace place = ViewerRegPlace(Root, Key);
  TRegistry r;
  r.SetRootKey(place.Root);
  return r.OpenKeyReadOnly(place.Key);
}

// Handlers are used up in the order queued, one per dialog.
void ViewerTest::Answer(std::function<int(TDialogRequest&)> Handler) { answers_.push_back(std::move(Handler)); }

void ViewerTest::AnswerFiles(const std::vector<std::string>& Files) {
  Answer([Files](TDialogRequest& Request) {
    Request.Files = Files;
    return 1;
  });
}

void ViewerTest::AnswerButton(int Id) {
  Answer([Id](TDialogRequest&) { return Id; });
}

Image ViewerTest::PixelsOf(TBitmap* Bitmap) {
  if (!Bitmap || Bitmap->Empty()) return {};
  return ImageFromBitmap(Bitmap->Handle(), Bitmap->Palette());
}

Image ViewerTest::Painted(TControl* Control) {
  return ImageOfPaint(
      Control->Width(), Control->Height(), [Control](HDC dc) { Control->Perform(WM_PAINT, WPARAM(dc), 0); },
      static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

// A graphic that is not a TBitmap casts to null, for which PixelsOf returns an empty image.
Image ViewerTest::Shown(TEditForm* Document) {
  return PixelsOf(dynamic_cast<TBitmap*>(Document->Image1->Picture()->Graphic()));
}

namespace {
// Timers of WhenShown whose form has not shown yet.
std::vector<TTimer*> pendingTimers;
}  // namespace

// Polls every 30 ms. Form is dereferenced at each tick, so CancelWhenShown must run before a form
// that never showed is destroyed.
void WhenShown(TForm* Form, std::function<void()> Action) {
  auto* timer = new TTimer(nullptr);
  pendingTimers.push_back(timer);
  timer->SetInterval(30);
  timer->SetOnTimer([timer, Form, Action](TObject*) {
    if (!Form->Visible()) return;
    // Stopped and unlisted before Action, which may pump messages or call CancelWhenShown: the
    // action cannot start twice, nor the timer be deleted twice.
    timer->SetEnabled(false);
    pendingTimers.erase(std::find(pendingTimers.begin(), pendingTimers.end(), timer));
    Action();
    // Comes last because the timer holds this very handler, with Action in it.
    delete timer;
  });
}

void CancelWhenShown() {
  for (TTimer* t : pendingTimers) delete t;
  pendingTimers.clear();
}

}  // namespace viewertest
