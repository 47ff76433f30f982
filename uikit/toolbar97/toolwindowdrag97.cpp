// The interactive side of the tool window: where a press starts a drag, the
// drag loop with its outline on the desktop and the docks' catch zones, the
// sizing loop of a floating window, and its close button.
#include <algorithm>
#include <functional>
#include <vector>

#include "toolwindow97.h"

namespace {

// MulDiv that treats an empty extent as a grab at the start.
int Scale(int Value, int Numerator, int Denominator) {
  // An extent is a size less one, so it is 0 for a window one pixel wide or high. MulDiv answers
  // -1 for a zero denominator, which would shift the outline by a pixel.
  if (Denominator == 0) return 0;
  return MulDiv(Value, Numerator, Denominator);
}

// The half-tone brush of the outlines.
HBRUSH MakeCheckerBrush() {
  static const WORD pattern[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
  // CreateBitmap expects each row padded to 16 bits, so the 8 pixel wide pattern takes one WORD
  // per row. The brush keeps its own copy, so the bitmap can go at once; the caller has to delete
  // the brush.
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 1, pattern);
  HBRUSH brush = CreatePatternBrush(bitmap);
  DeleteObject(bitmap);
  return brush;
}

// Appends the docks at and below Control that allow dragging, are showing and have a position in
// DockableTo. A container's own docks come before those inside its other children, and the order
// matters: DragStep takes the first dock that catches the cursor and accepts. A dock that fails
// the test is left out, but its children are still searched.
void CollectDocks(TControl* Control, TDockableTo DockableTo, std::vector<TDock97*>& List) {
  if (auto* dock = dynamic_cast<TDock97*>(Control)) {
    if (dock->AllowDrag() && DockableTo.Contains(dock->Position()) && dock->Showing()) List.push_back(dock);
  }
  auto* win = dynamic_cast<TWinControl*>(Control);
  if (!win) return;
  for (TDockPosition position : {dpTop, dpBottom, dpLeft, dpRight})
    for (int i = 0; i < win->ControlCount(); ++i)
      if (auto* dock = dynamic_cast<TDock97*>(win->Controls(i)); dock && dock->Position() == position)
        CollectDocks(dock, DockableTo, List);
  for (int i = 0; i < win->ControlCount(); ++i) {
    TControl* c = win->Controls(i);
    if (dynamic_cast<TWinControl*>(c) && !dynamic_cast<TDock97*>(c)) CollectDocks(c, DockableTo, List);
  }
}

// The capture, the desktop's device context and its update lock, the cursor
// clipping: released whatever ends a loop.
struct TLoopResources {
  HWND wnd;
  HDC dc = nullptr;
  bool locked = false;
  bool clipped = false;
  // Takes the outline off the screen however the loop ends (a handler
  // that raises included), while the desktop's device context is held.
  std::function<void()> eraseOutline;
  explicit TLoopResources(HWND Wnd) : wnd(Wnd) {}
  // While the desktop is locked other windows cannot paint over the outline, and
  // DCX_LOCKWINDOWUPDATE lets this context draw all the same. Only one window in the system can be
  // locked at a time, so the lock may be refused; the loop then runs with a plain context, and
  // locked stays false so that the destructor does not lift a lock it does not hold.
  void LockDesktop() {
    locked = LockWindowUpdate(GetDesktopWindow()) != 0;
    dc = GetDCEx(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | (locked ? DCX_LOCKWINDOWUPDATE : 0));
  }
  // The outline goes first, while dc is still held and the desktop still locked. Its exceptions
  // are swallowed, since one leaving a destructor ends the program. The capture is released only
  // if wnd still has it, so a window that took it over keeps it. eraseOutline refers to the loop's
  // state, which must therefore be declared before this object.
  ~TLoopResources() {
    if (eraseOutline) {
      try {
        eraseOutline();
      } catch (...) {
      }
    }
    if (GetCapture() == wnd) ReleaseCapture();
    if (clipped) ClipCursor(nullptr);
    if (dc) ReleaseDC(GetDesktopWindow(), dc);
    if (locked) LockWindowUpdate(nullptr);
  }
};

// One message of a modal loop; false ends the loop as a cancel (a failing
// GetMessage, or WM_QUIT, which is posted again for the main loop).
bool NextMessage(MSG& Msg) {
  const BOOL got = GetMessageA(&Msg, nullptr, 0, 0);
  // A BOOL of -1 is nonzero, so a plain truth test would take the failure for a message.
  if (got == -1) return false;
  if (got == 0) {
    PostQuitMessage(int(Msg.wParam));
    return false;
  }
  return true;
}

}  // namespace

// What BeginMoving gathers once and DragStep updates. grab is the cursor's offset from the
// window's corner and extent the window's size less one, so grab / extent is the relative point
// held. target, lastRect and hasLast describe the outline last drawn, and FinishMove reads the
// first two as the place of the drop.
struct TCustomToolWindow97::TDragState {
  TPoint grab{};
  TPoint extent{};
  bool noDock = false;
  std::vector<TDock97*> docks;
  struct TTargetSize {
    TDock97* dock;
    int width, height;
  };
  std::vector<TTargetSize> sizes;  // the first: floating
  TDock97* target = nullptr;
  TRect lastRect{};
  bool hasLast = false;
  HDC dc = nullptr;

  // A null Dock means floating and finds the first entry; a dock without an entry falls back to it
  // too. sizes must not be empty, so BeginMoving adds the floating entry before the first call.
  const TTargetSize& SizeOf(TDock97* Dock) const {
    for (const TTargetSize& s : sizes)
      if (s.dock == Dock) return s;
    return sizes.front();
  }
  // Keeps the cursor at the same relative point whatever the outline's size. A window 101 wide
  // held at x 25 has extent 100; an outline 201 wide then starts Scale(200, 25, 100) = 50 pixels
  // left of the cursor, again a quarter of the way in.
  TRect OutlineAt(TPoint P, TDock97* Dock) const {
    const TTargetSize& s = SizeOf(Dock);
    return Bounds(P.x - Scale(s.width - 1, grab.x, extent.x), P.y - Scale(s.height - 1, grab.y, extent.y),
                  s.width, s.height);
  }
};

// The flags follow from the hit test: horizontal and vertical name the axes that follow the
// cursor, leftMoves and topMoves the edge that moves, which is otherwise the right or bottom one.
// start and startCursor stay fixed during the loop, and current is worked out from them.
struct TCustomToolWindow97::TSizeState {
  UINT hitTest = 0;
  bool horizontal = false, leftMoves = false, vertical = false, topMoves = false;
  TPoint minimum{};
  TRect start{}, current{};
  TPoint startCursor{}, lastCursor{};
  HDC dc = nullptr;
};

namespace {
// A null NewRect only erases, a null OldRect only draws. The old rectangle has to come with the
// docked state it was drawn in, because a docked outline is 1 pixel thick and a floating one as
// thick as the window's frame.
void DrawMoveOutline(HDC DC, const TRect* NewRect, const TRect* OldRect, bool NewDocked, bool OldDocked,
                     bool Resizable) {
  const int frame = FloatFrameSize(Resizable).x;
  HBRUSH brush = MakeCheckerBrush();
  DrawXorFrame(DC, NewRect, OldRect, NewDocked ? 1 : frame, OldDocked ? 1 : frame, brush, brush);
  DeleteObject(brush);
}
}  // namespace

// ---------------------------------------------------------------------------
// Where a press starts a drag.

bool TCustomToolWindow97::PointBlocksDrag(TPoint P) {
  // P is in client coordinates. A point outside the client area, as on the border or drag handle,
  // does not block, nor does a bare spot between children.
  const TRect client = ClientRect();
  if (!PtInRect(&client, P)) return false;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    const TRect r = c->BoundsRect();
    if (PtInRect(&r, P) && !ChildLetsDrag(c)) return true;
  }
  return false;
}

void TCustomToolWindow97::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  if (PointBlocksDrag(TPoint{X, Y})) return;
  // Tested before the click is told from the double click, so a dock that forbids dragging stops
  // both.
  if (isDocked_ && dockedTo_ && !dockedTo_->AllowDrag()) return;
  // A double click swaps places: a docked window goes to the form, a floating one to its default
  // dock. Without a default dock nothing happens.
  if (!Shift.Contains(ssDouble)) {
    BeginMoving(X, Y);
  } else if (isDocked_) {
    SetParent(RequiredParentFormOf(this));
  } else if (defaultDock_) {
    // First in the first row.
    dockRow_ = 0;
    dockPos_ = -8;
    SetParent(defaultDock_);
  }
}

void TCustomToolWindow97::WMNCHitTest(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  if (isDocked_) {
    // Border and drag handle arrive as client presses.
    if (Message.Result == HTNOWHERE || Message.Result == HTBORDER) Message.Result = HTCLIENT;
    return;
  }
  if (Designing() || !Parent()) return;
  if (Message.Result == HTCLIENT) return;
  // Left and Top of a floating window are used as screen coordinates, which makes p relative to
  // the window's corner.
  const TPoint cursor = MessagePoint(Message.LParam);
  const TPoint p{cursor.x - Left(), cursor.y - Top()};
  TRect caption{};
  CaptionRect(true, false, caption);
  if (PtInRect(&caption, p)) {
    // Reported as client area, a press on the caption arrives in MouseDown and starts the drag
    // loop here instead of the system's own move. The close button lies in the caption, so its
    // test comes second and overrides.
    Message.Result = HTCLIENT;
    TRect close{};
    CloseButtonRect(true, close);
    if (closeButton_ && PtInRect(&close, p)) Message.Result = HTCLOSE;
    return;
  }
  // Sizing codes from the base class are dropped first, so a window that is not resizable shows
  // none.
  if (Message.Result >= HTLEFT && Message.Result <= HTBOTTOMRIGHT) Message.Result = HTNOWHERE;
  if (!floatResizable_) return;
  const TPoint f = FloatFrameSize(true);
  const int w = Width(), h = Height();
  const bool left = p.x >= 0 && p.x < f.x;
  const bool right = p.x >= w - f.x - 1 && p.x < w;
  const bool top = p.y >= 0 && p.y < f.y;
  const bool bottom = p.y >= h - f.y - 1 && p.y < h;
  // Without corners, the top and bottom edges win where two edges meet.
  if (!sizeCorners_) {
    if (top) Message.Result = HTTOP;
    else if (bottom) Message.Result = HTBOTTOM;
    else if (left) Message.Result = HTLEFT;
    else if (right) Message.Result = HTRIGHT;
    return;
  }
  // How far a corner reaches along an edge. With a caption of 16 and a frame of 4 it is 19: on the
  // left edge y 0 to 18 is the top left corner, the last 19 pixels the bottom left one.
  const int c = FloatCaptionHeight() + f.x - 1;
  if (left) Message.Result = p.y < c ? HTTOPLEFT : p.y >= h - c ? HTBOTTOMLEFT : HTLEFT;
  else if (right) Message.Result = p.y < c ? HTTOPRIGHT : p.y >= h - c ? HTBOTTOMRIGHT : HTRIGHT;
  else if (top) Message.Result = p.x < c ? HTTOPLEFT : p.x >= w - c ? HTTOPRIGHT : HTTOP;
  else if (bottom) Message.Result = p.x < c ? HTBOTTOMLEFT : p.x >= w - c ? HTBOTTOMRIGHT : HTBOTTOM;
}

void TCustomToolWindow97::WMNCLButtonDown(TMessage& Message) {
  const UINT code = UINT(Message.WParam);
  const bool floating = !isDocked_ && dynamic_cast<TFloatingWindowParent*>(Parent());
  // These codes are consecutive and cover the four edges and four corners. When the window is not
  // floating, such a press is dropped without reaching the base class.
  if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
    if (!floating) return;
    bool accepted = false;
    TRect r{};
    BeginSizing(code, accepted, r);
    if (accepted) {
      BeginUpdate();
      try {
        SetBoundsRect(r);
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
      KeepOnScreen(true);
    }
    return;
  }
  if (code == HTCLOSE && floating) {
    TrackCloseButton();
    return;
  }
  TCustomControl::Dispatch(Message);
}

// ---------------------------------------------------------------------------
// The drag loop.

void TCustomToolWindow97::BeginMoving(int InitX, int InitY) {
  TDragState s;
  const TPoint screen = ClientToScreen(TPoint{InitX, InitY});
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  // Measured from the window's corner, not the client area's, to match extent, which comes from
  // the whole width and height.
  s.grab = TPoint{screen.x - wr.left, screen.y - wr.top};
  s.extent = TPoint{Width() - 1, Height() - 1};
  // A negative key state means the key is down, so Ctrl held at the press rules out docking from
  // the start.
  s.noDock = GetKeyState(VK_CONTROL) < 0;

  CollectDocks(RequiredParentFormOf(this), dockableTo_, s.docks);

  // The size in every place, computed once.
  const int laidOut = DockOrientation(dockedTo_);
  TPoint size{};
  LayoutChildControls(false, laidOut, nullptr, size);
  AddFloatNCSize(size, floatResizable_);
  s.sizes.push_back({nullptr, size.x, size.y});
  for (TDock97* dock : s.docks) {
    // In its present dock the window already has its laid-out size; for the others the layout is
    // worked out.
    if (dock == dockedTo_) size = TPoint{ClientWidth(), ClientHeight()};
    else LayoutChildControls(false, laidOut, dock, size);
    AddDockedNCSize(size, DockOrientation(dock) == 2, dragHandle_);
    s.sizes.push_back({dock, size.x, size.y});
  }

  // Done before the desktop is locked, since windows cannot paint their pending areas afterwards
  // until the loop ends.
  PumpPaintMessages();
  HWND wnd = Handle();
  bool accepted = false;
  {
    TLoopResources res(wnd);
    res.LockDesktop();
    s.dc = res.dc;
    res.eraseOutline = [&] {
      if (s.hasLast) DrawMoveOutline(s.dc, nullptr, &s.lastRect, false, s.target != nullptr, floatResizable_);
    };
    SetCapture(wnd);
    DragStep(s);
    MSG msg;
    // If another window takes the capture the loop ends with accepted still false, which is a
    // cancel.
    while (GetCapture() == wnd) {
      if (!NextMessage(msg)) break;
      bool done = false;
      switch (msg.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
          if (msg.wParam == VK_CONTROL) {
            const bool down = msg.message == WM_KEYDOWN;
            // Auto-repeat sends WM_KEYDOWN again while Ctrl is held; only a real change takes a
            // new step.
            if (down != s.noDock) {
              s.noDock = down;
              DragStep(s);
            }
          } else if (msg.wParam == VK_ESCAPE) {
            done = true;
          }
          break;
        case WM_MOUSEMOVE:
          DragStep(s);
          break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
          done = true;
          break;
        case WM_LBUTTONUP:
          accepted = true;
          done = true;
          break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
          break;
        default:
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
      }
      if (done) break;
    }
  }
  // Outside the block, so the outline is gone and the desktop unlocked before the window moves.
  // The drop uses what the last DragStep left, not the cursor at the release.
  if (accepted) FinishMove(s);
}

void TCustomToolWindow97::DragStep(TDragState& S) {
  // The state keeps the outline as it was drawn until the new one is: a
  // dock's handler that raises leaves it to be erased in its own style.
  POINT p{};
  GetCursorPos(&p);
  TDock97* target = nullptr;
  if (!S.noDock) {
    for (TDock97* dock : S.docks) {
      if (!DockHitTest(S, dock, p)) continue;
      bool accept = true;
      if (dock->OnRequestDock) dock->OnRequestDock(dock, this, accept);
      if (accept) {
        target = dock;
        break;
      }
    }
  }
  const TRect work = WorkAreaRect();
  if (!target) {
    p.x = std::clamp<LONG>(p.x, work.left, work.right - 1);
    p.y = std::clamp<LONG>(p.y, work.top, work.bottom - 1);
  }
  TRect r = S.OutlineAt(p, target);
  if (!target) {
    // A floating outline keeps a part inside the work area.
    const TPoint f = FloatFrameSize(floatResizable_);
    // With a work area from 0 to 1024 and a frame of 4, a spans 8 to 1016; an outline whose right
    // edge is at 3 is moved right by 5.
    TRect a = work;
    InflateRect(&a, -(f.x + 4), -(f.y + 4));
    if (r.bottom < a.top) OffsetRect(&r, 0, a.top - r.bottom);
    if (r.top > a.bottom) OffsetRect(&r, 0, a.bottom - r.top);
    if (r.right < a.left) OffsetRect(&r, a.left - r.right, 0);
    if (r.left > a.right) OffsetRect(&r, a.right - r.left, 0);
    // At this top, frame and caption height together reach 4 pixels below the work area's upper
    // edge, so the caption cannot vanish above it.
    const int minTop = work.top + 4 - f.y - FloatCaptionHeight();
    if (r.top < minTop) OffsetRect(&r, 0, minTop - r.top);
  }
  DrawMoveOutline(S.dc, &r, S.hasLast ? &S.lastRect : nullptr, target != nullptr, S.target != nullptr,
                  floatResizable_);
  S.target = target;
  S.lastRect = r;
  S.hasLast = true;
}

bool TCustomToolWindow97::DockHitTest(TDragState& S, TDock97* Dock, TPoint P) {
  const TRect client = Dock->ClientRect();
  const TPoint origin = Dock->ClientToScreen(TPoint{0, 0});
  TRect r = Bounds(origin.x, origin.y, RectWidth(client), RectHeight(client));
  const TRect c = S.OutlineAt(P, Dock);
  const bool vertical = DockOrientation(Dock) == 2;
  // A dock without bars can have no thickness, and IntersectRect fails for an empty rectangle, so
  // it is widened by a pixel on both sides.
  if (RectWidth(r) <= 0 || RectHeight(r) <= 0) {
    if (vertical) InflateRect(&r, 1, 0);
    else InflateRect(&r, 0, 1);
  }
  // The catch zone is 32 pixels wider than the dock and shifts with the grab point. Held at its
  // left end (a = 0) the window is caught from 32 pixels left of the dock; held at its right end
  // (a = 32) from the dock's left edge to 31 pixels past its right.
  const int a = Scale(32, S.grab.x, S.extent.x);
  if (P.x < r.left - 32 + a || P.x > r.right - 1 + a) return false;
  if (vertical && (P.y < r.top || P.y >= r.bottom)) return false;
  const int b = Scale(20, S.grab.y, S.extent.y);
  if (P.y < r.top - 20 + b || P.y > r.bottom - 1 + b) return false;
  TRect overlap{};
  return IntersectRect(&overlap, &c, &r) != 0;
}

void TCustomToolWindow97::FinishMove(TDragState& S) {
  if (TDock97* dock = S.target) {
    const bool vertical = DockOrientation(dock) == 2;
    const TPoint topLeft = dock->ScreenToClient(TPoint{S.lastRect.left, S.lastRect.top});
    const TRect r = Bounds(topLeft.x, topLeft.y, RectWidth(S.lastRect), RectHeight(S.lastRect));
    // The row is chosen by the outline's middle across the dock: top 10 and bottom 36 ask for the
    // row at 23.
    const int middle = vertical ? (r.left + r.right) / 2 : (r.top + r.bottom) / 2;
    bool before = false;
    int row = dock->RowAtPosition(middle, before);
    if (before) {
      dock->OpenRow(row);
    } else if (fullSize_ && dock->BarsInRow(row, this) > 0) {
      ++row;
      dock->OpenRow(row);
    }
    dockRow_ = row;
    dockPos_ = vertical ? r.top : r.left;
    SetParent(dock);
    dock->ArrangeToolbars();
  } else {
    floatPosition_ = TPoint{S.lastRect.left, S.lastRect.top};
    // A window that already floats only moves and keeps its width and height.
    if (isDocked_) SetParent(RequiredParentFormOf(this));
    else SetBounds(floatPosition_.x, floatPosition_.y, Width(), Height());
  }
  KeepOnScreen(true);
}

// ---------------------------------------------------------------------------
// The sizing loop.

void TCustomToolWindow97::BeginSizing(UINT HitTest, bool& Accepted, TRect& NewRect) {
  Accepted = false;
  TSizeState s;
  s.hitTest = HitTest;
  int mw = 0, mh = 0;
  GetMinimumClientSize(mw, mh);
  const TPoint frame = NonClientSize();
  s.minimum = TPoint{mw + frame.x, mh + frame.y};
  s.horizontal = HitTest == HTLEFT || HitTest == HTRIGHT || HitTest == HTTOPLEFT || HitTest == HTTOPRIGHT ||
                 HitTest == HTBOTTOMLEFT || HitTest == HTBOTTOMRIGHT;
  s.leftMoves = HitTest == HTLEFT || HitTest == HTTOPLEFT || HitTest == HTBOTTOMLEFT;
  // HTTOP to HTBOTTOMRIGHT takes in all four corners but not HTLEFT and HTRIGHT, which come before
  // them.
  s.vertical = HitTest >= HTTOP && HitTest <= HTBOTTOMRIGHT;
  s.topMoves = HitTest == HTTOP || HitTest == HTTOPLEFT || HitTest == HTTOPRIGHT;

  SizingStarted(HitTest);
  // Pairs SizingEnded with SizingStarted on every way out. It reads Accepted by reference when the
  // method ends, after the last line has set it; if the loop raises, it still sees false.
  struct Ended {
    TCustomToolWindow97* bar;
    bool& accepted;
    ~Ended() {
      try {
        bar->SizingEnded(accepted);
      } catch (...) {
      }
    }
  } ended{this, Accepted};

  PumpPaintMessages();
  HWND wnd = Handle();
  bool accepted = false;
  {
    TLoopResources res(wnd);
    res.LockDesktop();
    s.dc = res.dc;
    SetCapture(wnd);
    if (clipSizingCursor_) {
      const TRect work = WorkAreaRect();
      ClipCursor(&work);
      res.clipped = true;
    }
    s.start = s.current = BoundsRect();
    DrawMoveOutline(s.dc, &s.current, nullptr, false, false, floatResizable_);
    // Set only after the first outline is drawn, since erasing one that is not there would draw
    // it.
    res.eraseOutline = [&] { DrawMoveOutline(s.dc, nullptr, &s.current, false, false, floatResizable_); };
    POINT p{};
    GetCursorPos(&p);
    s.startCursor = s.lastCursor = p;
    MSG msg;
    while (GetCapture() == wnd) {
      if (!NextMessage(msg)) break;
      bool done = false;
      switch (msg.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
          if (msg.wParam == VK_ESCAPE) done = true;
          break;
        case WM_MOUSEMOVE:
          SizingMouseMove(s);
          break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
          done = true;
          break;
        case WM_LBUTTONUP:
          accepted = true;
          done = true;
          break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MBUTTONDBLCLK:
          break;
        default:
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
      }
      if (done) break;
    }
  }
  if (accepted) NewRect = s.current;
  Accepted = accepted;
}

void TCustomToolWindow97::SizingMouseMove(TSizeState& S) {
  POINT p{};
  GetCursorPos(&p);
  if (p.x == S.lastCursor.x && p.y == S.lastCursor.y) return;
  S.lastCursor = p;
  const TRect old = S.current;
  TRect& r = S.current;
  // Starting from the original bounds each time keeps the minimum size from building up an offset
  // between edge and cursor.
  r = S.start;
  if (S.horizontal) {
    if (S.leftMoves) r.left += p.x - S.startCursor.x;
    else r.right += p.x - S.startCursor.x;
  }
  if (S.vertical) {
    if (S.topMoves) r.top += p.y - S.startCursor.y;
    else r.bottom += p.y - S.startCursor.y;
  }
  // The dragged edge stops at the minimum size.
  if (RectWidth(r) < S.minimum.x) {
    if (S.leftMoves) r.left = r.right - S.minimum.x;
    else r.right = r.left + S.minimum.x;
  }
  if (RectHeight(r) < S.minimum.y) {
    if (S.topMoves) r.top = r.bottom - S.minimum.y;
    else r.bottom = r.top + S.minimum.y;
  }
  SizingStep(r, S.start);
  DrawMoveOutline(S.dc, &r, &old, false, false, floatResizable_);
}

// ---------------------------------------------------------------------------
// The close button.

void TCustomToolWindow97::TrackCloseButton() {
  HWND wnd = Handle();
  bool clicked = false;
  closePressed_ = true;
  PaintFloatingNC(nullptr, false, true, false);
  {
    TLoopResources res(wnd);
    SetCapture(wnd);
    MSG msg;
    while (GetCapture() == wnd) {
      if (!NextMessage(msg)) break;
      bool done = false;
      // Keys and the other mouse buttons are swallowed, so Escape does not cancel here as it does
      // in the other loops.
      if ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) || msg.message == WM_RBUTTONDOWN ||
          msg.message == WM_RBUTTONUP || msg.message == WM_RBUTTONDBLCLK || msg.message == WM_MBUTTONDOWN ||
          msg.message == WM_MBUTTONUP || msg.message == WM_MBUTTONDBLCLK)
        continue;
      switch (msg.message) {
        case WM_MOUSEMOVE: {
          POINT p{};
          GetCursorPos(&p);
          TRect b{};
          CloseButtonRect(true, b);
          const POINT inWindow{p.x - Left(), p.y - Top()};
          const bool inside = PtInRect(&b, inWindow) != 0;
          if (inside != closePressed_) {
            closePressed_ = inside;
            PaintFloatingNC(nullptr, false, true, false);
          }
          break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
          done = true;
          break;
        case WM_LBUTTONUP:
          // The release counts only if the last mouse move left the cursor over the button.
          clicked = closePressed_;
          done = true;
          break;
        default:
          TranslateMessage(&msg);
          DispatchMessageA(&msg);
      }
      if (done) break;
    }
    // Released before the button is painted up again; the destructor then finds the capture gone
    // and leaves it.
    if (GetCapture() == wnd) ReleaseCapture();
    if (closePressed_) {
      closePressed_ = false;
      PaintFloatingNC(nullptr, false, true, false);
    }
  }
  if (clicked) {
    SetVisible(false);
    if (OnClose) OnClose(this);
  }
}
