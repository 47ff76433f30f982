/*
 * Measures, places and paints a multi-line hint by the cursor. ShowHintText splits the text into
 * lines_, derives the window size from them and restarts the hide timer; Paint later draws the
 * same lines_ with the same font, so the line spacing in both must agree. When the timer expires,
 * HideHint releases the window handle but leaves the lines in place.
 */
#include "hintwin98.h"

#include <shellapi.h>

#include <algorithm>

#include "forms.h"

namespace {
THintWindow98* globalHintWindow = nullptr;
}  // namespace

ORVO_CLASS_INFO(THintWindow98)

THintWindow98* THintWindow98::Global() { return globalHintWindow; }

THintWindow98::THintWindow98(TComponent* AOwner)
    : THintWindow(AOwner), lines_(new TStringList), hideTimer_(new TTimer(nullptr)) {
  if (!globalHintWindow) globalHintWindow = this;
  hideTimer_->SetEnabled(false);
  hideTimer_->SetOnTimer(TNotifyEvent(this, &THintWindow98::HideTimerExpired));
  Canvas()->SetFont(Font());
  Canvas()->Font()->SetColor(clInfoText);
  Canvas()->Brush()->SetColor(clInfoBk);
}

THintWindow98::~THintWindow98() {
  if (globalHintWindow == this) globalHintWindow = nullptr;
  delete hideTimer_;
  delete lines_;
}

void THintWindow98::ActivateHint(TRect, const std::string& Hint) { ShowHintText(Hint); }

TRect HintWorkArea(HWND Window) {
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  bar.hWnd = Window;
  RECT work = screen;
  // SubtractRect cuts the bar off only where it spans a full edge: a 1920 x 1080 screen with a
  // bottom bar from y 1040 leaves a height of 1040. It returns false when nothing is left, and the
  // whole screen is used instead.
  if (SHAppBarMessage(ABM_GETTASKBARPOS, &bar) && !SubtractRect(&work, &screen, &bar.rc)) work = screen;
  return work;
}

std::vector<std::string> HintLines(const std::string& Text) {
  // The line code and each of CR LF, CR and LF end a line, whichever comes
  // first: a line never keeps a break, which would clip what follows it.
  static const std::string code = "&#13;";
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t brk = Text.find_first_of("\r\n", start);
    const size_t coded = Text.find(code, start);
    const size_t found = std::min(brk, coded);
    // With no break left, found is npos and substr takes the rest. Empty text thus gives one empty
    // line, and a trailing break adds one.
    lines.push_back(Text.substr(start, found - start));
    if (found == std::string::npos) return lines;
    if (found == coded) start = found + code.size();
    else if (Text.compare(found, 2, "\r\n") == 0) start = found + 2;
    else start = found + 1;
  }
}

void THintWindow98::ShowHintText(const std::string& Hint) {
  if (Hint.empty()) return;
  SetColor(clInfoBk);
  lines_->Clear();
  int width = 0, height = 5;
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  canvas->Font()->SetColor(clInfoText);

  for (const std::string& line : HintLines(Trim(GetShortHint(Hint)))) {
    height += canvas->TextHeight(line) + 1;
    width = std::max(width, canvas->TextWidth(line) + 6);
    lines_->Add(line);
  }

  const TRect work = HintWorkArea(Handle());
  POINT cursor{};
  GetCursorPos(&cursor);
  int x = cursor.x, y = cursor.y + 25;
  if (work.right < x + width) x = x - width - 10;
  // Moves the hint above the cursor, ending 10 pixels over it: with the cursor at 1000 and a
  // height of 33, y goes from 1025 to 957. The left and top limits come last and win when the hint
  // does not fit.
  if (work.bottom < y + height) y = y - height - 35;
  if (work.left >= x) x = work.left + 1;
  if (work.top >= y) y = work.top + 1;

  SetCaption(Hint);
  SetBounds(0, 0, width, height);
  SetWindowPos(Handle(), HWND_TOPMOST, x, y, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOSIZE);
  Invalidate();

  hideTimer_->SetInterval(unsigned(std::max(Application->HintHidePause(), 0)));
  // Switching off and on restarts the count, so a second hint gets its full pause.
  hideTimer_->SetEnabled(false);
  hideTimer_->SetEnabled(true);
}

void THintWindow98::HideHint() {
  hideTimer_->SetEnabled(false);
  ReleaseHandle();
}

void THintWindow98::HideTimerExpired(TObject*) { HideHint(); }

void THintWindow98::Paint() {
  TCanvas* canvas = Canvas();
  canvas->SetFont(Font());
  canvas->Font()->SetColor(clInfoText);
  canvas->Brush()->SetColor(clInfoBk);
  canvas->Brush()->SetStyle(bsSolid);
  const TRect client = ClientRect();
  canvas->FillRect(client);
  if (lines_->Count() == 0) return;
  const int h = canvas->TextHeight(lines_->Strings(0));
  RECT r{2, 2, client.right, h + 6};
  canvas->RequiredState({csHandleValid, csFontValid});
  HDC dc = canvas->Handle();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(clInfoText));
  for (int i = 0; i < lines_->Count(); ++i) {
    const std::string line = lines_->Strings(i);
    DrawTextA(dc, line.c_str(), int(line.size()), &r, DT_NOPREFIX | DT_LEFT | DT_TOP);
    // The step h + 1 matches the height ShowHintText adds per line.
    OffsetRect(&r, 0, h + 1);
  }
}
