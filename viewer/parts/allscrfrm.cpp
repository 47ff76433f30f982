#include "allscrfrm.h"

#include "kitroutines.h"
#include "typinfo.h"

TAllScrFrm* AllScrFrm = nullptr;
TFrmRepaint* FrmRepaint = nullptr;

ORVO_CLASS_INFO(TAllScrFrm)
ORVO_CLASS_INFO(TFrmRepaint)

TAllScrFrm::TAllScrFrm(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("AllScrFrm");
  SetCaption("AllScrFrm");
  SetBorderStyle(bsNone);
  SetColor(clBlack);
  SetWindowState(wsMaximized);
  Image1 = new TLoadImage(this);
  Image1->SetName("Image1");
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 100, 100);
  Image1->SetCompression(208);
  Image1->SetFitWindow(false);
  Image1->SetCrop(false);
  Image1->OnClick = TNotifyEvent(this, &TAllScrFrm::ImageClick);
  OnClick = TNotifyEvent(this, &TAllScrFrm::FormClick);
  OnShow = TNotifyEvent(this, &TAllScrFrm::FormShow);
  SetKeyPreview(true);
  OnKeyDown = TKeyEvent(this, &TAllScrFrm::FormKeyDown);
  Reader.Finish();
  DoCreate();
}

// A click on the picture or beside it ends the preview.
void TAllScrFrm::ImageClick(TObject*) { Close(); }
void TAllScrFrm::FormClick(TObject*) { Close(); }

// So does a key (Esc above all); the modifiers alone do not.
void TAllScrFrm::FormKeyDown(TObject*, WORD& Key, TShiftState) {
  if (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return;
  Key = 0;
  Close();
}

namespace {
// The monitor the window stands on (or will: the primary one).
RECT MonitorRect(HWND Window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromWindow(Window, MONITOR_DEFAULTTOPRIMARY), &monitor))
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return monitor.rcMonitor;
}
}  // namespace

// Maximised, the window covers the whole monitor, not only its work area:
// nothing else shows.
void TAllScrFrm::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_GETMINMAXINFO && HandleAllocated()) {
    TForm::Dispatch(Message);
    const RECT m = MonitorRect(Handle());
    auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
    info->ptMaxPosition = POINT{0, 0};
    info->ptMaxSize = POINT{m.right - m.left, m.bottom - m.top};
    info->ptMaxTrackSize = info->ptMaxSize;
    return;
  }
  TForm::Dispatch(Message);
}

void TAllScrFrm::FormShow(TObject*) {
  // The callers size the picture 1:1; one larger than the screen is fitted.
  // Either way it stands in the middle of the screen.
  const RECT m = MonitorRect(Handle());
  const int screenW = m.right - m.left, screenH = m.bottom - m.top;
  int w = Image1->Width(), h = Image1->Height();
  const bool tooLarge = w > screenW || h > screenH;
  Image1->SetStretch(tooLarge);
  if (tooLarge) {
    const TRect fitted = FitRect(Rect(0, 0, w, h), Rect(0, 0, screenW, screenH));
    w = fitted.right;
    h = fitted.bottom;
  }
  Image1->SetBounds((screenW - w) / 2, (screenH - h) / 2, w, h);
}

TFrmRepaint::TFrmRepaint(TComponent* AOwner) : TForm(AOwner) {
  TReader Reader(this);
  SetName("FrmRepaint");
  SetCaption("Repainting...");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetBounds(0, 0, 240, 80);
  Reader.Finish();
  DoCreate();
}
