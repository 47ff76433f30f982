// The animation painter: frame order, loops, delays (on a clock of the
// test's own, so nothing depends on real time), disposal methods and
// transparency, stopping, and the painter's life with its image.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "fixtures.h"
#include "hosttools.h"
#include "pixels.h"

using namespace gif_test;
using orvo::test::Image;
using orvo::test::Rgba;

namespace {

// Virtual time: sleeps and waits pass at once and move the clock on. A wait
// of at least BlockFrom milliseconds blocks until the painter is stopped.
struct FakeClock {
  // Atomic because a painter's thread moves the time on while the test's thread reads it.
  std::atomic<DWORD> now{0};
  // Guards waits, which WaitForStop fills on a painter's thread while the test may be reading it.
  std::mutex lock;
  std::vector<DWORD> waits;
  // Waits of this many milliseconds or more block. The default is the largest DWORD, so ordinary
  // delays pass at once.
  DWORD blockFrom = 0xFFFFFFFF;
  // Length of the wait that has blocked, or 0 while none has. Tests poll it to learn that a
  // painter has come to rest at a known frame.
  std::atomic<DWORD> blocked{0};
  TGIFPainterClock clock;

  FakeClock() {
    clock.Now = [this] { return now.load(); };
    // Stands in for a wait on the painter's stop event. The length is noted first, so a wait that
    // blocks or is stopped is recorded too. The result follows the Windows convention:
    // WAIT_OBJECT_0 means stopped, WAIT_TIMEOUT means the delay has passed.
    clock.WaitForStop = [this](HANDLE Event, DWORD Milliseconds) -> DWORD {
      {
        std::lock_guard<std::mutex> guard(lock);
        waits.push_back(Milliseconds);
      }
      if (Milliseconds >= blockFrom) {
        // Set before the real wait begins, so that a test that sees it knows the painter has
        // reached this delay. From here the stop event alone lets the thread go on.
        blocked = Milliseconds;
        WaitForSingleObject(Event, INFINITE);
        return WAIT_OBJECT_0;
      }
      // A stop that is already signalled wins over the delay, and then the time does not move.
      if (WaitForSingleObject(Event, 0) == WAIT_OBJECT_0) return WAIT_OBJECT_0;
      now += Milliseconds;
      return WAIT_TIMEOUT;
    };
    // Moves the time but leaves no entry in waits, so the two kinds of waiting can be told apart.
    clock.Sleep = [this](DWORD Milliseconds) { now += Milliseconds; };
  }
  // Returns a copy made under the lock, which the caller can compare while a painter goes on
  // adding.
  std::vector<DWORD> Waits() {
    std::lock_guard<std::mutex> guard(lock);
    return waits;
  }
};

// Gives painter threads one turn on this thread: it sleeps up to 5 ms unless a sent message
// arrives, then runs the calls they have queued for it.
void Pump() {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
  CheckSynchronize();
}

// Returns once the image has no painter in its list, which is at once if Draw played everything
// itself. A painter that repeats for ever has to be stopped by the test, or this loop does not
// end.
void RunToEnd(TGIFImage& image) {
  while (true) {
    TList* list = image.Painters()->LockList();
    const bool any = list->Count() > 0;
    // Unlocked before pumping, so that a painter's thread that needs the list is not held up by
    // the one waiting for it.
    image.Painters()->UnlockList();
    if (!any) break;
    Pump();
  }
}

Rgba C(int r, int g, int b) { return Rgba{uint8_t(r), uint8_t(g), uint8_t(b), 255}; }
// The colours behind the letters of Picture. Y equals the clYellow that Target fills with by
// default, so a Y in an expected picture means that the canvas shows through. A equals clAqua.
const Rgba W = C(255, 255, 255), R = C(255, 0, 0), B = C(0, 0, 255), G = C(0, 255, 0), Y = C(255, 255, 0),
           A = C(0, 255, 255);

// A 4 x 4 picture from a string of 16 colour letters.
Image Picture(const std::string& Letters) {
  // Letters run row by row from the top: "WWWWWBBWWBBWWWWG" is WWWW, WBBW, WBBW, WWWG, a blue
  // square in the middle and a green pixel at the bottom right. The string must have at least 16
  // letters, and one without a case leaves its pixel as the constructor made it.
  Image image(4, 4);
  for (int i = 0; i < 16; ++i) {
    switch (Letters[size_t(i)]) {
      case 'W': image.pixels[size_t(i)] = W; break;
      case 'R': image.pixels[size_t(i)] = R; break;
      case 'B': image.pixels[size_t(i)] = B; break;
      case 'G': image.pixels[size_t(i)] = G; break;
      case 'Y': image.pixels[size_t(i)] = Y; break;
      case 'A': image.pixels[size_t(i)] = A; break;
    }
  }
  return image;
}

// A square canvas in one colour. The yellow default is meant to be found again wherever a painter
// leaves or restores the background.
std::unique_ptr<TBitmap> Target(int Size = 4, TColor Color = clYellow) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(Size, Size);
  bitmap->Canvas()->Brush()->SetColor(Color);
  bitmap->Canvas()->FillRect(Rect(0, 0, Size, Size));
  return bitmap;
}

// What a painter does, in order, and the picture after every drawn frame.
struct Recorder {
  std::vector<std::string> events;
  // Filled if clock is set, with one entry for each frame event.
  std::vector<DWORD> frameTimes;
  std::vector<Image> pictures;
  FakeClock* clock = nullptr;
  // Takes the current picture. Left empty, no pictures are recorded.
  std::function<Image()> snapshot;
  // Called last in the frame event with the number of frames so far, counted from 1. The frame is
  // already in events by then, so a test that stops the painter here still sees it listed.
  std::function<void(TGIFPainter*, int)> onFrame;
  int frames = 0;

  // The handlers keep a pointer to this recorder, so it must outlive any painter that can still
  // raise events. Attaching another recorder to the same image replaces them.
  void Attach(TGIFImage& image) {
    image.OnPaintStart = [this](TObject*) { events.push_back("start"); };
    image.OnLoopStart = [this](TObject*) { events.push_back("loop"); };
    image.OnFramePaint = [this](TObject* Sender) {
      auto* painter = static_cast<TGIFPainter*>(Sender);
      // The picture is taken when the next frame is announced, so it shows the result of the frame
      // before. The first event has no such frame and takes none. Three frames give two pictures
      // here and the third in OnPaintEnd; a stopped painter raises no end and leaves its last
      // picture out.
      if (frames > 0 && snapshot) pictures.push_back(snapshot());
      events.push_back(std::to_string(painter->ActiveImage()));
      if (clock) frameTimes.push_back(clock->now.load());
      ++frames;
      if (onFrame) onFrame(painter, frames);
    };
    image.OnPaintEnd = [this](TObject*) {
      if (snapshot) pictures.push_back(snapshot());
      events.push_back("end");
    };
  }
  std::string Events() const {
    std::string s;
    for (const std::string& e : events) s += (s.empty() ? "" : " ") + e;
    return s;
  }
};

// Options is a copy, so the caller's set, such as GIFDefaultDrawOptions, stays as it was.
TGIFDrawOptions Without(TGIFDrawOptions Options, TGIFDrawOption Option) { return Options.Exclude(Option); }

}  // namespace

class GifPainter : public ::testing::Test {
 protected:
  // Declared before scope, which holds the address of its clock: members are destroyed in reverse
  // order, so the clock outlives its user.
  FakeClock fake;
  ClockScope scope{&fake.clock};
};

// The pictures start white, then gain a blue square, then a green pixel. What happens to the
// square before the last frame tells the methods apart: 0 and 1 keep it, 2 gives way to the canvas
// or a background colour, and 3 brings the white back.
TEST_F(GifPainter, DisposalMethodsComposeThePicture) {
  struct Case {
    const char* file;
    TGIFDrawOptions options;
    TColor background;
    const char* last;
  } cases[] = {
      {"anim_disposal0.gif", GIFDefaultDrawOptions, clNone, "WWWWWBBWWBBWWWWG"},
      {"anim_disposal1.gif", GIFDefaultDrawOptions, clNone, "WWWWWBBWWBBWWWWG"},
      // Back to what was on the canvas, or to the background colour.
      {"anim_disposal2.gif", GIFDefaultDrawOptions, clNone, "WWWWWYYWWYYWWWWG"},
      {"anim_disposal2.gif", Without(GIFDefaultDrawOptions, gdTransparent), clNone, "WWWWWRRWWRRWWWWG"},
      {"anim_disposal2.gif", Without(GIFDefaultDrawOptions, gdTransparent), clAqua, "WWWWWAAWWAAWWWWG"},
      {"anim_disposal3.gif", GIFDefaultDrawOptions, clNone, "WWWWWWWWWWWWWWWG"},
      // Drawn on the canvas itself, and without a thread.
      {"anim_disposal2.gif", GIFDefaultDrawOptions + TGIFDrawOptions{gdPaintOnCanvas}, clNone, "WWWWWYYWWYYWWWWG"},
      {"anim_disposal3.gif", Without(GIFDefaultDrawOptions, gdBackgroundThread), clNone, "WWWWWWWWWWWWWWWG"},
      // A reserved method disposes of nothing; a 3 after it draws on the canvas.
      {"anim_reserved.gif", GIFDefaultDrawOptions, clNone, "GWWWWBBWWBBWWWWW"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " options " + std::to_string(c.options.Mask()));
    Loaded l = Load(Fixture(c.file));
    ASSERT_EQ(l.error, "");
    TGIFImage& image = *l.image;
    image.SetDrawOptions(c.options);
    image.SetPaintBackground(c.background);
    auto target = Target();
    Recorder record;
    const bool onCanvas = c.options.Contains(gdPaintOnCanvas);
    // With gdPaintOnCanvas the frames are composed on the target. Otherwise the image's own bitmap
    // holds the current picture.
    record.snapshot = [&] { return Pixels(onCanvas ? target.get() : image.GetBitmap()); };
    record.Attach(image);
    image.Draw(target->Canvas(), Rect(0, 0, 4, 4));
    RunToEnd(image);
    // The file with the reserved method has one frame more. The first two pictures are alike in
    // all cases, and the last is taken with back(), so the same checks serve both lengths.
    const size_t frames = std::string(c.file) == "anim_reserved.gif" ? 4 : 3;
    ASSERT_EQ(record.pictures.size(), frames) << record.Events();
    EXPECT_TRUE(orvo::test::SamePixels(Picture("WWWWWWWWWWWWWWWW"), record.pictures[0]));
    EXPECT_TRUE(orvo::test::SamePixels(Picture("WWWWWBBWWBBWWWWW"), record.pictures[1]));
    EXPECT_TRUE(orvo::test::SamePixels(Picture(c.last), record.pictures.back()));
  }
}

// Checks the composed pictures against another decoder. anim_disposal2.gif is not in the list: its
// result depends on the canvas under the drawing, which ImageMagick does not know.
TEST_F(GifPainter, ThePicturesAreImageMagicksCoalescedFrames) {
  for (const char* name : {"anim_disposal1.gif", "anim_disposal3.gif", "anim_transparent.gif"}) {
    SCOPED_TRACE(name);
    Loaded l = Load(Fixture(name));
    TGIFImage& image = *l.image;
    auto target = Target();
    Recorder record;
    record.snapshot = [&] { return Pixels(image.GetBitmap()); };
    record.Attach(image);
    image.Draw(target->Canvas(), Rect(0, 0, 4, 4));
    RunToEnd(image);

    orvo::test::ScratchDir dir;
    const orvo::test::HostResult r = orvo::test::RunHost(
        "convert " + orvo::test::ShellQuote(orvo::test::ToUnixPath(Fixture(name))) + " -coalesce -depth 8 rgba:" +
        orvo::test::ShellQuote(dir.UnixFile("frames.rgba")));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<uint8_t> bytes = ReadBytes(dir.File("frames.rgba"));
    // A raw RGBA frame of 4 x 4 pixels is 64 bytes, so the file's size also proves that both sides
    // have the same number of frames.
    ASSERT_EQ(bytes.size(), record.pictures.size() * 64);
    for (size_t f = 0; f < record.pictures.size(); ++f) {
      Image magick(4, 4);
      // Pixel 5 of frame 2 starts at byte 2 * 64 + 5 * 4 = 148. Its alpha byte is skipped and 255
      // used instead, so the comparison is of colours.
      for (size_t i = 0; i < 16; ++i)
        magick.pixels[i] = {bytes[f * 64 + i * 4], bytes[f * 64 + i * 4 + 1], bytes[f * 64 + i * 4 + 2], 255};
      EXPECT_TRUE(orvo::test::SamePixels(magick, record.pictures[f])) << "frame " << f;
    }
  }
}

TEST_F(GifPainter, DelaysInAThread) {
  Loaded none = Load(Fixture("anim_no_gce.gif"));
  Recorder a;
  a.clock = &fake;
  a.Attach(*none.image);
  auto target = Target();
  none.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  RunToEnd(*none.image);
  EXPECT_EQ(a.Events(), "start 0 1 2 end");
  // Frames without a control extension wait 10 units of 12 ms.
  EXPECT_EQ(fake.Waits(), (std::vector<DWORD>{120, 120}));
  EXPECT_EQ(a.frameTimes.front(), 0u);  // the first frame at once

  // RunToEnd has found no painter left, so the list is cleared without the lock.
  fake.waits.clear();
  Loaded delays = Load(Fixture("anim_delays.gif"));
  Recorder b;
  b.clock = &fake;
  b.Attach(*delays.image);
  // The clock has moved on during the first animation, so the times below are measured from here.
  const DWORD start = fake.now;
  delays.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  RunToEnd(*delays.image);
  EXPECT_EQ(b.Events(), "start 0 1 2 3 4 end");
  // 1, 2 and 3 units are raised to 4; 2000 units are 24 s in a thread.
  EXPECT_EQ(fake.Waits(), (std::vector<DWORD>{48, 48, 48, 24000}));
  EXPECT_EQ(b.frameTimes[0], start);
  // The long delay passes in full on the virtual clock, 2000 * 12 ms, though the test does not
  // wait for it.
  EXPECT_EQ(b.frameTimes[4] - b.frameTimes[3], 24000u);
}

TEST_F(GifPainter, DelaysWithoutAThread) {
  Loaded l = Load(Fixture("anim_delays.gif"));
  l.image->SetDrawOptions(Without(GIFDefaultDrawOptions, gdBackgroundThread));
  Recorder r;
  r.clock = &fake;
  r.Attach(*l.image);
  auto target = Target();
  const DWORD start = fake.now;
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  // Draw has played the whole animation before returning, so there is no painter to wait for.
  EXPECT_EQ(l.image->Painter(), nullptr);
  EXPECT_EQ(r.Events(), "start 0 1 2 3 4 end");
  // Waits go in slices of 100 ms: the first frame after one slice; 2000
  // units are cut to 1000, 12 s.
  EXPECT_EQ(r.frameTimes[0] - start, 100u);
  // One unit raised to 4 is 48 ms, but the wait still takes a whole slice of 100 ms.
  EXPECT_EQ(r.frameTimes[1] - r.frameTimes[0], 100u);
  EXPECT_EQ(r.frameTimes[4] - r.frameTimes[3], 12000u);
  // Without a thread the delays go through the clock's Sleep, not through WaitForStop.
  EXPECT_TRUE(fake.Waits().empty());
}

TEST_F(GifPainter, LoopCounts) {
  struct Case {
    const char* file;
    TGIFDrawOptions options;
    // Number of frames after which the test stops the painter. 0 lets it run to its end, since the
    // count passed to onFrame begins at 1.
    int stopAfter;
    const char* events;
  } cases[] = {
      // Count 3: three passes; frames before the loop's own only in the first.
      {"anim_loop3.gif", GIFDefaultDrawOptions, 0, "start 0 1 2 loop 1 2 loop 1 2 end"},
      {"anim_loop3.gif", Without(GIFDefaultDrawOptions, gdRepeat), 0, "start 0 1 2 end"},
      // Count 0: without end in a thread, once without one.
      {"anim_loop0.gif", GIFDefaultDrawOptions, 7, "start 0 1 loop 0 1 loop 0 1 loop 0"},
      {"anim_loop0.gif", Without(GIFDefaultDrawOptions, gdBackgroundThread), 0, "start 0 1 end"},
      {"anim_loop0.gif", Without(GIFDefaultDrawOptions, gdBackgroundThread) + TGIFDrawOptions{gdRepeatForever}, 5,
       "start 0 1 loop 0 1 loop 0"},
      // No loop extension: once; repeating for ever all the same.
      {"anim_no_gce.gif", GIFDefaultDrawOptions + TGIFDrawOptions{gdRepeatForever}, 4, "start 0 1 2 loop 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.options.Mask()));
    Loaded l = Load(Fixture(c.file));
    l.image->SetDrawOptions(c.options);
    Recorder r;
    // Stopping inside the frame event leaves out "end". With a limit of 7, anim_loop0.gif shows 0
    // 1 three times and then a last 0.
    r.onFrame = [&](TGIFPainter* painter, int frames) {
      if (frames == c.stopAfter) painter->Stop();
    };
    r.Attach(*l.image);
    auto target = Target();
    l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
    RunToEnd(*l.image);
    EXPECT_EQ(r.Events(), c.events);
  }
}

TEST_F(GifPainter, WithoutAnimationOnlyTheFirstFrame) {
  Loaded l = Load(Fixture("anim_no_gce.gif"));
  Recorder r;
  r.Attach(*l.image);
  auto target = Target();
  TGIFPainter* painter = nullptr;
  TGIFDrawOptions options = Without(Without(GIFDefaultDrawOptions, gdAnimate), gdBackgroundThread);
  // The one frame is painted within the call, so both the result and the variable passed in are
  // null afterwards.
  EXPECT_EQ(l.image->StartPainter(painter, target->Canvas(), options, Rect(0, 0, 4, 4)), nullptr);
  EXPECT_EQ(painter, nullptr);
  EXPECT_EQ(r.Events(), "start 0 end");
  EXPECT_TRUE(orvo::test::SamePixels(Picture("WWWWWWWWWWWWWWWW"), Pixels(target.get())));
  // An empty rectangle starts nothing.
  EXPECT_EQ(l.image->StartPainter(painter, target->Canvas(), GIFDefaultDrawOptions, Rect(2, 2, 2, 4)), nullptr);
  // The rectangle runs from 2 to 2 across and so has no width. The unchanged events show that not
  // even a start was raised.
  EXPECT_EQ(r.Events(), "start 0 end");
}

TEST_F(GifPainter, StopEndsAThreadInItsLongestWait) {
  // The delays of 48 ms still pass, so the painter comes to rest in the 24000 ms wait after frame
  // 3.
  fake.blockFrom = 24000;
  Loaded l = Load(Fixture("anim_delays.gif"));
  Recorder r;
  r.Attach(*l.image);
  auto target = Target();
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  while (fake.blocked != 24000) Pump();
  l.image->StopPainter();
  EXPECT_EQ(l.image->Painter(), nullptr);
  RunToEnd(*l.image);
  EXPECT_EQ(r.Events(), "start 0 1 2 3");  // stopped: no end
  // The half-played picture is dropped with the painter. Kept, it would be taken for a finished
  // one by the next Draw.
  EXPECT_FALSE(l.image->HasBitmap());
}

TEST_F(GifPainter, FreeingTheImageStopsItsPainters) {
  fake.blockFrom = 24000;
  // Held by a pointer so that the test can free the image while its painter is still waiting.
  auto image = std::make_unique<TGIFImage>();
  image->LoadFromFile(Fixture("anim_delays.gif"));
  auto target = Target();
  image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  while (fake.blocked != 24000) Pump();
  // The thread is inside a wait that ends on its stop event alone, so freeing the image has to
  // signal that event.
  image.reset();
  // A painter of another image goes on undisturbed afterwards.
  fake.blockFrom = 0xFFFFFFFF;
  Loaded other = Load(Fixture("anim_no_gce.gif"));
  Recorder r;
  r.Attach(*other.image);
  other.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  RunToEnd(*other.image);
  EXPECT_EQ(r.Events(), "start 0 1 2 end");
}

TEST_F(GifPainter, ASecondDrawStartsNoSecondPainter) {
  // Both animated delays of this file are 120 ms, so the painter rests after its first frame and
  // is sure to be alive for the second Draw.
  fake.blockFrom = 100;
  for (bool onCanvas : {false, true}) {
    Loaded l = Load(Fixture("anim_no_gce.gif"));
    if (onCanvas) l.image->SetDrawOptions(GIFDefaultDrawOptions + TGIFDrawOptions{gdPaintOnCanvas});
    auto target = Target();
    int starts = 0;
    l.image->OnPaintStart = [&](TObject*) { ++starts; };
    l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
    while (fake.blocked == 0) Pump();
    TGIFPainter* first = l.image->Painter();
    ASSERT_NE(first, nullptr);
    l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
    EXPECT_EQ(l.image->Painter(), first);
    TList* list = l.image->Painters()->LockList();
    // A plain expectation, not an assertion: an assertion would return from the test with the list
    // still locked.
    EXPECT_EQ(list->Count(), 1);
    l.image->Painters()->UnlockList();
    EXPECT_EQ(starts, 1);
    l.image->StopAllPainters();
    // Cleared once the painters are stopped. Left at 120, it would end the polling in the next
    // round before the new painter had waited at all.
    fake.blocked = 0;
  }
}

TEST_F(GifPainter, ChangingTheOptionsStopsThePainter) {
  fake.blockFrom = 100;
  Loaded l = Load(Fixture("anim_no_gce.gif"));
  auto target = Target();
  Recorder r;
  r.Attach(*l.image);
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  while (fake.blocked == 0) Pump();
  l.image->SetDrawOptions({gdAnimate});
  RunToEnd(*l.image);
  // The painter was held in the delay after frame 0, and a stop raises no end event.
  EXPECT_EQ(r.Events(), "start 0");
  EXPECT_EQ(l.image->Painter(), nullptr);
}

TEST_F(GifPainter, APainterStopsWhenItsDeviceContextGoes) {
  Loaded l = Load(Fixture("anim_no_gce.gif"));
  l.image->SetDrawOptions(GIFDefaultDrawOptions + TGIFDrawOptions{gdPaintOnCanvas, gdCheckCanvas});
  auto surface = Target();
  HDC dc = CreateCompatibleDC(nullptr);
  // Made compatible with the colour surface and not with dc: a new memory device context holds a
  // monochrome bitmap, and a bitmap made from it would be monochrome too.
  HBITMAP bitmap = CreateCompatibleBitmap(surface->Canvas()->Handle(), 4, 4);
  HGDIOBJ old = SelectObject(dc, bitmap);
  TCanvas canvas;
  canvas.SetHandle(dc);
  Recorder r;
  // Takes the device context away during the second frame. The canvas lets go of the handle first,
  // then the old bitmap is selected back, because a bitmap cannot be deleted while it is selected
  // into a context.
  r.onFrame = [&](TGIFPainter*, int frames) {
    if (frames == 2) {
      canvas.SetHandle(nullptr);
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  };
  r.Attach(*l.image);
  l.image->Draw(&canvas, Rect(0, 0, 4, 4));
  RunToEnd(*l.image);
  // Frame 2 is not reached and no end is raised: losing the canvas counts as a stop.
  EXPECT_EQ(r.Events(), "start 0 1");
  DeleteObject(bitmap);
}

TEST_F(GifPainter, WithoutAThreadTheProgramsMessagesAreHandled) {
  Loaded l = Load(Fixture("anim_no_gce.gif"));
  l.image->SetDrawOptions(Without(GIFDefaultDrawOptions, gdBackgroundThread));
  int handled = 0;
  HWND window = AllocateHWnd([&](TMessage& Message) {
    if (Message.Msg == WM_APP + 5) ++handled;
    Message.Result = 0;
  });
  // Posted before Draw, and the test handles no messages itself before it checks the count, so the
  // message can have been handled only while the painter waited.
  PostMessageA(window, WM_APP + 5, 0, 0);
  auto target = Target();
  Recorder r;
  r.Attach(*l.image);
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(r.Events(), "start 0 1 2 end");

  // A request to quit ends the painter and stays for the program's loop
  // (without the cached bitmap, Draw starts a painter again).
  l.image->ReleaseBitmap();
  PostQuitMessage(7);
  Recorder q;
  q.Attach(*l.image);
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  // The painter waits a slice before its first frame, and the request to quit is found there, so
  // no frame is painted.
  EXPECT_EQ(q.Events(), "start");
  MSG msg;
  // Takes the request out of the queue, which also keeps it from the tests that follow. The 7 in
  // wParam shows that the exit code was passed on unchanged.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  DeallocateHWnd(window);
}

// Does not use the GifPainter fixture, so no fake clock is set and the delays are real.
TEST(GifPainterRealTime, ARealThreadPlaysToItsEnd) {
  Loaded l = Load(Fixture("anim_disposal2.gif"));
  auto target = Target();
  Recorder r;
  r.snapshot = [&] { return Pixels(l.image->GetBitmap()); };
  r.Attach(*l.image);
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  // A frame is on the target before Draw returns: the first, or on a slow
  // machine one the thread played meanwhile.
  const Image drawn = Pixels(target.get());
  RunToEnd(*l.image);
  EXPECT_EQ(r.Events(), "start 0 1 2 end");
  // Which frame was on the target when Draw returned depends on the machine's speed, so a match
  // with any of the recorded pictures will do.
  EXPECT_TRUE(std::any_of(r.pictures.begin(), r.pictures.end(),
                          [&](const Image& p) { return bool(orvo::test::SamePixels(p, drawn)); }))
      << orvo::test::SamePixels(r.pictures.front(), drawn).message();
  EXPECT_TRUE(orvo::test::SamePixels(Picture("WWWWWWWWWWWWWWWW"), r.pictures.front()));
  EXPECT_TRUE(orvo::test::SamePixels(Picture("WWWWWYYWWYYWWWWG"), r.pictures.back()));
  // Drawn again, the last state comes from the cached bitmap.
  auto again = Target(8, clBlack);
  l.image->Draw(again->Canvas(), Rect(0, 0, 8, 8));
  // The 4 x 4 picture is stretched to 8 x 8, so the green pixel at (3, 3) now covers the corner at
  // (7, 7).
  EXPECT_EQ(Pixels(again.get()).at(7, 7), G);
  EXPECT_EQ(l.image->Painter(), nullptr);
}

TEST_F(GifPainter, APainterThatCannotBeMadeLeavesItsImageClean) {
  // Its copies of the picture, as large as the drawing: more than any
  // bitmap can be.
  for (TGIFDrawOptions options : {GIFDefaultDrawOptions + TGIFDrawOptions{gdPaintOnCanvas},
                                  Without(GIFDefaultDrawOptions, gdBackgroundThread) + TGIFDrawOptions{gdPaintOnCanvas}}) {
    SCOPED_TRACE(options.Mask());
    Loaded l = Load(Fixture("anim_disposal2.gif"));
    ASSERT_EQ(l.error, "");
    l.image->SetDrawOptions(options);
    auto target = Target();
    // Even at one byte a pixel, 60000 x 60000 comes to 3.6 billion bytes. The failure must reach
    // the caller of Draw, with and without a thread.
    EXPECT_ANY_THROW(l.image->Draw(target->Canvas(), Rect(0, 0, 60000, 60000)));
    EXPECT_EQ(l.image->Painter(), nullptr);
    TList* list = l.image->Painters()->LockList();
    // A painter that failed while being made must not stay in the list, or RunToEnd would wait for
    // it for ever.
    EXPECT_EQ(list->Count(), 0);
    l.image->Painters()->UnlockList();
    // Drops any cached bitmap, which Draw would otherwise show in place of starting a painter.
    l.image->ReleaseBitmap();
    // A drawing that fits plays as ever.
    Recorder r;
    r.Attach(*l.image);
    l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
    RunToEnd(*l.image);
    EXPECT_EQ(r.Events(), "start 0 1 2 end");
    // The target and the recorder were declared after the image and would be destroyed before it.
    // Freeing it here means that nothing can reach them once they are gone.
    l.image.reset();
  }
}

// The frames belong to the program's thread: a painter's thread reads them
// only through it, never while the program changes them.
TEST_F(GifPainter, APaintersThreadReadsTheFramesOnlyThroughTheProgramsThread) {
  Loaded l = Load(Fixture("anim_no_gce.gif"));  // three frames, no loop extension
  ASSERT_EQ(l.error, "");
  TGIFImageList* frames = l.image->Images();
  ASSERT_EQ(frames->Count(), 3);
  l.image->SetDrawOptions(GIFDefaultDrawOptions + TGIFDrawOptions{gdRepeatForever});
  // Every wait between frames is held until the test lets it go.
  HANDLE waiting = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Both events reset themselves, so one SetEvent lets go exactly one wait and the test and the
  // painter move in step.
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  fake.clock.WaitForStop = [&](HANDLE Stop, DWORD) -> DWORD {
    SetEvent(waiting);
    // Stop comes first because WaitForMultipleObjects reports the lowest signalled index: if both
    // are set, the painter is stopped.
    const HANDLE either[2] = {Stop, go};
    return WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  };
  std::vector<int> played;
  l.image->OnFramePaint = [&](TObject* Sender) { played.push_back(static_cast<TGIFPainter*>(Sender)->ActiveImage()); };
  auto target = Target();
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  ASSERT_NE(l.image->Painter(), nullptr);
  // Six held waits cover two passes over the three frames, so the extensions are in place at each
  // point of a pass, including the return to the start.
  for (int round = 0; round < 6; ++round) {
    const DWORD deadline = GetTickCount() + 20000;
    while (WaitForSingleObject(waiting, 0) != WAIT_OBJECT_0 && GetTickCount() < deadline) Pump();
    ASSERT_LT(GetTickCount(), deadline) << "the painter never waited";
    // While its thread runs on, the program gives frames 1 and 2 a loop
    // extension for a moment, without handling a message: a thread that read
    // a frame itself would start its loop there.
    std::vector<TGIFAppExtNSLoop*> added;
    // Frame 0 is left out: a loop starting there is the correct result and would prove nothing.
    for (int i = 1; i < frames->Count(); ++i) {
      added.push_back(new TGIFAppExtNSLoop(frames->SubImages(i)));
      frames->SubImages(i)->Extensions()->Add(added.back());
    }
    SetEvent(go);
    // Sleeps without pumping, so a thread that asks the program's thread for a frame has to wait
    // until the extensions are gone again.
    Sleep(200);
    for (int i = 1; i < frames->Count(); ++i) {
      TGIFExtensionList* extensions = frames->SubImages(i)->Extensions();
      // The entry for frame i is added[i - 1], as frame 0 has none. It is looked up by pointer, so
      // its place in the list does not matter.
      extensions->Delete(extensions->IndexOf(added[size_t(i - 1)]));
    }
  }
  // Ends the painter before the events are closed, since its wait uses both handles.
  l.image.reset();
  CloseHandle(waiting);
  CloseHandle(go);
  // Every loop started at the first frame.
  ASSERT_GE(played.size(), 6u);
  // The expected order is 0 1 2 0 1 2. A loop begun at an added extension would show 1 or 2 where
  // a 0 belongs.
  for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], int(i % 3)) << "frame " << i << " played";
}

TEST_F(GifPainter, FramesAddedWhileAThreadPlaysAreReachedSafely) {
  Loaded l = Load(Fixture("anim_no_gce.gif"));
  ASSERT_EQ(l.error, "");
  l.image->SetDrawOptions(GIFDefaultDrawOptions + TGIFDrawOptions{gdRepeatForever});
  // The highest frame index painted so far. It does not fall when the animation starts over, so
  // the end of the grown list cannot be missed between two polls.
  std::atomic<int> highest{-1};
  l.image->OnFramePaint = [&](TObject* Sender) {
    highest = std::max(highest.load(), static_cast<TGIFPainter*>(Sender)->ActiveImage());
  };
  auto target = Target();
  l.image->Draw(target->Canvas(), Rect(0, 0, 4, 4));
  ASSERT_NE(l.image->Painter(), nullptr);
  const int before = l.image->Images()->Count();
  TBitmap added;
  added.SetSize(4, 4);
  added.Canvas()->Brush()->SetColor(clBlue);
  added.Canvas()->FillRect(Rect(0, 0, 4, 4));
  // The painter's thread plays without pause while the list grows under it.
  for (int i = 0; i < 200; ++i) {
    l.image->Add(&added);
    // Lets the painter work between two additions, so it meets the list at many different lengths.
    Pump();
  }
  EXPECT_EQ(l.image->Images()->Count(), before + 200);
  // Minutes: a slow machine plays slowly.
  const DWORD deadline = GetTickCount() + 300000;
  while (highest < before + 199 && GetTickCount() < deadline) Pump();
  // The last of the 200 new frames has index before + 199; with 3 frames at the start that is 202.
  EXPECT_EQ(highest, before + 199);
  EXPECT_NE(l.image->Painter(), nullptr);
  // The painter repeats for ever and its handler writes to highest, which was declared after the
  // image and would be destroyed first. Freeing the image here ends the painter while its target
  // and counter still exist.
  l.image.reset();
}
