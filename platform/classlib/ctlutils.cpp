/*
 * These helpers serve controls that measure text, colour their windows and draw borders. The
 * measuring ones borrow the screen's device context, which needs no window, and give it back after
 * undoing what they put on it. The colour handler lets a control answer the notification its
 * parent received.
 */
#include "ctlutils.h"

TEXTMETRICA FontMetrics(TFont* Font) {
  TEXTMETRICA metrics = {};
  HDC dc = GetDC(nullptr);
  HGDIOBJ font = Font ? static_cast<HGDIOBJ>(Font->Handle()) : GetStockObject(SYSTEM_FONT);
  HGDIOBJ old = SelectObject(dc, font);
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return metrics;
}

bool HandleCtlColor(TWinControl* Control, TMessage& Message) {
  switch (Message.Msg) {
    case CN_CTLCOLORBTN:
    case CN_CTLCOLORDLG:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORMSGBOX:
    case CN_CTLCOLORSCROLLBAR:
    case CN_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(Message.WParam);
      SetTextColor(dc, ColorToRGB(Control->Font()->Color()));
      SetBkColor(dc, ColorToRGB(Control->Brush()->Color()));
      Message.Result = reinterpret_cast<LRESULT>(Control->Brush()->Handle());
      return true;
    }
  }
  return false;
}

ScreenCanvas::ScreenCanvas(TCanvas* Canvas) : canvas_(Canvas), dc_(GetDC(nullptr)) {
  // A control canvas gives back a device context it fetched itself first.
  if (auto* control = dynamic_cast<TControlCanvas*>(canvas_)) control->FreeHandle();
  canvas_->SetHandle(dc_);
}

void ScreenCanvas::Release() {
  // Clearing dc_ below makes a second call do nothing, so the destructor may follow an explicit
  // Release. The canvas lets go of the handle before the handle is released.
  if (!dc_) return;
  canvas_->SetHandle(nullptr);
  ReleaseDC(nullptr, dc_);
  dc_ = nullptr;
}

void Frame3D(TCanvas* Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
  Canvas->Pen()->SetWidth(1);
  // Right and bottom become the last pixels inside: {0,0,10,10} with Width 1 draws along 0 and 9
  // and ends as {1,1,9,9}.
  --Rect.bottom;
  --Rect.right;
  for (int i = 0; i < Width; ++i) {
    Canvas->Pen()->SetColor(TopColor);
    Canvas->Polyline({{Rect.left, Rect.bottom}, {Rect.left, Rect.top}, {Rect.right, Rect.top}});
    Canvas->Pen()->SetColor(BottomColor);
    // A polyline leaves out its end point, so it runs to left - 1 to paint the corner pixel.
    Canvas->Polyline({{Rect.right, Rect.top}, {Rect.right, Rect.bottom}, {Rect.left - 1, Rect.bottom}});
    InflateRect(&Rect, -1, -1);
  }
  ++Rect.bottom;
  ++Rect.right;
}
