// Centring and the explode effects: the frames' geometry, and that the
// effect leaves the screen as it found it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "formcomponent.h"
#include "forms.h"
#include "screeneffects.h"
#include "timer.h"

namespace {

// Compares screen contents and frame lists to show that the explode effects draw the right
// rectangles and erase them again. Grab copies a screen area into a vector of pixels, and Pump
// keeps messages flowing so that windows are painted before a picture is taken. The geometry tests
// need no window; those on the fixture show real forms and rely on the application being created
// first.
std::vector<DWORD> Grab(const RECT& r) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = r.right - r.left;
  // The negative height makes the bitmap top-down, so pixel (x, y) is found at y * width + x.
  bi.bmiHeader.biHeight = -(r.bottom - r.top);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the copy, and the bits are read directly from memory, so it has to be finished
  // first.
  GdiFlush();
  // The pixels are copied out here because deleting the bitmap below frees the memory behind bits.
  std::vector<DWORD> pixels(static_cast<DWORD*>(bits), static_cast<DWORD*>(bits) + (r.right - r.left) * (r.bottom - r.top));
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return pixels;
}

void Pump(int ms) {
  DWORD start = GetTickCount();
  // The unsigned difference stays right even when the tick counter wraps to zero.
  while (GetTickCount() - start < DWORD(ms)) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
}

struct EffectsTest : ::testing::Test {
  std::unique_ptr<TApplication> app = std::make_unique<TApplication>(nullptr);
};

}  // namespace

TEST(ExplodeGeometry, FramesGrowFromThePointToTheWindow) {
  const TRect window = Rect(100, 50, 500, 350);
  std::vector<TRect> frames = ExplodeFrames(window, 0, 0, 4);
  ASSERT_EQ(frames.size(), 4u);
  // A quarter of the way from (0, 0) to each side of the window: 100 / 4 = 25, 50 / 4 = 12.5 cut
  // to 12, 500 / 4 = 125 and 350 / 4 = 87.5 cut to 87.
  const TRect first = Rect(25, 12, 125, 87);
  EXPECT_TRUE(EqualRect(&frames[0], &first));
  EXPECT_TRUE(EqualRect(&frames.back(), &window));
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].right - frames[i].left, frames[i - 1].right - frames[i - 1].left);
}

TEST(ExplodeGeometry, ExtendedFramesTravelThenGrow) {
  const TRect window = Rect(200, 100, 600, 400);
  std::vector<TRect> trail = ExplodeExtFrames(window, 0, 0, 10, 20, 10, true);
  ASSERT_EQ(trail.size(), 20u);
  // Phase one: a box of 20 x 10 that ends below the window, halfway across.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(trail[i].right - trail[i].left, 20);
    EXPECT_EQ(trail[i].bottom - trail[i].top, 10);
  }
  // Halfway from 0 to the window's left side at 200 is 100, and the top of 400 is the window's
  // bottom edge.
  EXPECT_EQ(trail[9].left, 100);
  EXPECT_EQ(trail[9].top, 400);
  // Phase two ends on the window.
  EXPECT_TRUE(EqualRect(&trail.back(), &window));
  // Without the trail the travelling phase is left out, and only the 10 growing frames remain.
  std::vector<TRect> direct = ExplodeExtFrames(window, 0, 0, 10, 20, 10, false);
  ASSERT_EQ(direct.size(), 10u);
  EXPECT_TRUE(EqualRect(&direct.back(), &window));
}

TEST_F(EffectsTest, ExplodeLeavesTheScreenAsItWas) {
  auto* form = new TForm(app.get());
  form->SetBounds(300, 200, 240, 160);
  form->Show();
  // The form has to be painted before the first picture, or its own late painting would count as a
  // difference.
  Pump(200);
  const RECT area{0, 0, 800, 600};
  const std::vector<DWORD> before = Grab(area);
  Explode(form, 10, 10, 3, 0);  // 3 steps become 40, delay 0 becomes 1
  ExplodeExt(form, -1, -1, 10, 20, 10, 1, true);
  EXPECT_EQ(Grab(area), before);
}

TEST_F(EffectsTest, CentringOnTheScreenAndOverAnotherForm) {
  auto* form = new TForm(app.get());
  form->SetBounds(0, 0, 301, 201);
  CenterOnScreen(form);
  EXPECT_EQ(form->Left(), (Screen->Width() - 301) / 2);
  EXPECT_EQ(form->Top(), (Screen->Height() - 201) / 2);

  auto* owner = new TForm(app.get());
  owner->SetBounds(100, 100, 400, 300);
  auto* dialog = new TForm(app.get());
  dialog->SetBounds(0, 0, 200, 100);
  dialog->SetPosition(poScreenCenter);
  EXPECT_EQ(ShowCentredOver(owner, dialog, false), 0);
  EXPECT_EQ(dialog->Position(), poDefault);
  // Centred over the owner: 100 + (400 - 200) / 2 = 200 across and 100 + (300 - 100) / 2 = 200
  // down.
  EXPECT_EQ(dialog->Left(), 200);
  EXPECT_EQ(dialog->Top(), 200);

  // Kept on the screen at both ends.
  owner->SetBounds(Screen->Width() - 100, -200, 150, 100);
  ShowCentredOver(owner, dialog, false);
  EXPECT_EQ(dialog->Left(), Screen->Width() - 200);
  EXPECT_EQ(dialog->Top(), 0);

  EXPECT_EQ(ShowCentredOver(nullptr, dialog, true), 0);
  EXPECT_EQ(ShowCentredOver(owner, nullptr, true), 0);

  // Modal: the dialog's result comes back.
  owner->SetBounds(100, 100, 400, 300);
  owner->Show();
  TTimer timer(nullptr);
  timer.SetInterval(100);
  // The modal call blocks, so the result must come from a timer started beforehand, which fires
  // inside the dialog's message loop. It switches itself off to act only once.
  timer.SetOnTimer([&](TObject*) {
    timer.SetEnabled(false);
    dialog->SetModalResult(mrYes);
  });
  EXPECT_EQ(ShowCentredOver(owner, dialog, true), mrYes);
}

TEST_F(EffectsTest, TheFormComponentExplodesTheFormWhenItIsShown) {
  TJovApplication kit;
  for (TJovDlgEffect effect : {deExplode, deExplodeExt}) {
    auto* form = new TForm(app.get());
    form->SetBounds(400, 300, 240, 160);
    auto* component = new TJovForm(form);
    component->SetEffect(effect);
    component->Install();
    SetCursorPos(20, 20);  // the frames start here, far from the window
    Pump(100);
    const RECT area{0, 0, 800, 600};
    const std::vector<DWORD> before = Grab(area);
    form->Show();
    Pump(200);
    const std::vector<DWORD> after = Grab(area);
    // Outside the window the screen is as it was: every frame was erased.
    int changed = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        // The form itself covers 400 to 640 across and 300 to 460 down, so pixels there differ
        // rightly and are skipped.
        if (x >= 400 && x < 640 && y >= 300 && y < 460) continue;
        if (before[y * 800 + x] != after[y * 800 + x]) ++changed;
      }
    EXPECT_EQ(changed, 0) << int(effect);
    // The form must be gone and the area behind it repainted before the next effect takes its
    // first picture.
    delete form;
    Pump(100);
  }
}
