// A shown form to put controls on, and ways to look at their windows.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "forms.h"

namespace controls_test {

// Handles every queued message of the thread.
inline void Pump() {
  MSG msg;
  for (int round = 0; round < 3; ++round)
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
}

inline std::string WindowText(HWND Wnd) {
  char text[1024] = {};
  GetWindowTextA(Wnd, text, sizeof text);
  return text;
}

inline DWORD Style(HWND Wnd) { return DWORD(GetWindowLongA(Wnd, GWL_STYLE)); }

// The pixel as painted on the screen (the window is painted first).
inline COLORREF ScreenPixel(HWND Wnd, int X, int Y) {
  RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  HDC dc = GetDC(Wnd);
  COLORREF c = GetPixel(dc, X, Y);
  ReleaseDC(Wnd, dc);
  return c;
}

// A form shown on top of everything, made once for a test suite (hiding a
// window costs Wine a wait for the window manager); what a test puts on it
// is freed after the test.
struct FormFixture : ::testing::Test {
  static inline TForm* shared = nullptr;
  TForm* form = nullptr;
  int components = 0;

  static void SetUpTestSuite() {
    shared = new TForm(nullptr);
    shared->SetBounds(120, 120, 420, 320);
    shared->Show();
    SetWindowPos(shared->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Pump();
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
    Pump();
  }
  void SetUp() override {
    form = shared;
    form->SetColor(clBtnFace);
    form->SetModalResult(mrNone);
    components = form->ComponentCount();
  }
  void TearDown() override {
    while (form->ComponentCount() > components) delete form->Components(form->ComponentCount() - 1);
    form->SetModalResult(mrNone);
    Pump();
  }
};

}  // namespace controls_test
