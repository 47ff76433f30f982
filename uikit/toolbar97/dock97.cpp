/*
 * Keeps toolbars in rows along one edge of a form and paints the strip behind them.
 * InsertOrRemoveBar maintains barList_, and ArrangeToolbars turns the dockRow_ and dockPos_ of the
 * listed bars into bounds, then sizes the dock to its rows. Arrangements asked for under
 * LockArrange or while loading wait for UnlockArrange or Loaded. The row thicknesses cached by an
 * arrangement also serve the lookups from a position to a row. The background is tiled from the
 * bitmap itself or from a cached recoloured copy, while the bound lines belong to the nonclient
 * frame.
 */
#include "dock97.h"

#include <algorithm>
#include <climits>
#include <string>

#include "hooks97.h"
#include "toolwindow97.h"

// Gives 0 without a dock, 1 for rows running across (top, bottom) and 2 for rows running down
// (left, right). The same number is passed to the bars when they are measured or arranged.
int DockOrientation(TDock97* Dock) {
  if (!Dock) return 0;
  return (Dock->Position() == dpLeft || Dock->Position() == dpRight) ? 2 : 1;
}

TClass TDock97::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TDock97>(
      "TDock97", {Published("AllowDrag", &TDock97::AllowDrag, &TDock97::SetAllowDrag),
                  Published("Background", &TDock97::Background, &TDock97::SetBackground),
                  Published("BackgroundOnToolbars", &TDock97::BackgroundOnToolbars,
                            &TDock97::SetBackgroundOnToolbars),
                  Published("BackgroundTransparent", &TDock97::BackgroundTransparent,
                            &TDock97::SetBackgroundTransparent),
                  Published("BoundLines", &TDock97::BoundLines, &TDock97::SetBoundLines),
                  Published("FixAlign", &TDock97::FixAlign, &TDock97::SetFixAlign),
                  Published("LimitToOneRow", &TDock97::LimitToOneRow, &TDock97::SetLimitToOneRow),
                  Published("Position", &TDock97::Position, &TDock97::SetPosition),
                  PublishedField("OnInsertRemoveBar", &TDock97::OnInsertRemoveBar),
                  PublishedField("OnRequestDock", &TDock97::OnRequestDock)});
  return &info;
}

TDock97::TDock97(TComponent* AOwner) : TCustomControl(AOwner), background_(new TBitmap), barList_(new TList) {
  SetControlStyle((ControlStyle() + TControlStyle{csAcceptsControls, csNoStdEvents}) -
                  TControlStyle{csCaptureMouse, csClickEvents, csOpaque});
  background_->OnChange = TNotifyEvent(this, &TDock97::BackgroundChanged);
  SetColor(clBtnFace);
  // Sets Align as well, through the table in SetPosition; the dock has no children yet, so the
  // check there passes.
  SetPosition(dpTop);
}

TDock97::~TDock97() {
  // Marks the dock csDestroying first, so that arranging or repainting set off by the teardown
  // returns early instead of touching freed members.
  Destroying();
  delete transparentBackground_;
  transparentBackground_ = nullptr;
  // Unhooked before the delete, so freeing the bitmap cannot call back into BackgroundChanged.
  background_->OnChange = nullptr;
  delete background_;
  background_ = nullptr;
  // The bars stay (the owner frees them); none may find this dock again.
  for (int i = 0; i < barList_->Count(); ++i) {
    auto* bar = static_cast<TCustomToolWindow97*>(barList_->Items(i));
    // Only a link to this dock is cut; a bar that already names another dock keeps it.
    if (bar->dockedTo_ == this) bar->dockedTo_ = nullptr;
  }
  delete barList_;
  barList_ = nullptr;
}

// Properties.

void TDock97::SetAllowDrag(bool Value) {
  if (allowDrag_ == Value) return;
  allowDrag_ = Value;
  // A bar's frame holds the drag handle.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* bar = dynamic_cast<TCustomToolWindow97*>(Controls(i))) RefreshFrame(bar);
}

// The bitmap object stays the dock's own and Value stays the caller's. The cached copy is not
// dropped here but in BackgroundChanged, which is hooked to the bitmap's OnChange.
void TDock97::SetBackground(TBitmap* Value) { background_->Assign(Value); }

void TDock97::SetBackgroundOnToolbars(bool Value) {
  if (backgroundOnToolbars_ == Value) return;
  backgroundOnToolbars_ = Value;
  RepaintWithBackground();
}

void TDock97::SetBackgroundTransparent(bool Value) {
  if (backgroundTransparent_ == Value) return;
  backgroundTransparent_ = Value;
  if (HasBackground()) DropBackgroundCache();
}

void TDock97::SetBoundLines(TDockBoundLines Value) {
  if (boundLines_ == Value) return;
  boundLines_ = Value;
  // The lines lie in the nonclient area, so invalidating the client area alone would neither make
  // room for them nor draw them.
  RefreshFrame(this);
}

void TDock97::SetFixAlign(bool Value) {
  if (fixAlign_ == Value) return;
  fixAlign_ = Value;
  // Arranging reads this flag only while the bar list is empty, so a dock with bars keeps its
  // size.
  ArrangeToolbars();
}

void TDock97::SetPosition(TDockPosition Value) {
  // Checked before anything is stored, so a refused change leaves the old position and alignment
  // in place.
  if (ControlCount() > 0)
    throw EInvalidOperation("Cannot change Position of a TDock97 if it already contains controls");
  position_ = Value;
  // Indexed by the position value: the order here must match the order of TDockPosition.
  static const TAlign kAlign[] = {alTop, alBottom, alLeft, alRight};
  SetAlign(kAlign[Value]);
}

void TDock97::SetParent(TWinControl* AParent) {
  if (dynamic_cast<TCustomToolWindow97*>(AParent) || dynamic_cast<TDock97*>(AParent))
    throw EInvalidOperation("A TDock97 control cannot be placed inside a tool window or another TDock97");
  TCustomControl::SetParent(AParent);
}

void TDock97::BackgroundChanged(TObject*) { DropBackgroundCache(); }

bool TDock97::HasBackground() const {
  return background_ && background_->Width() > 0 && background_->Height() > 0;
}

HPALETTE TDock97::GetPalette() { return background_ ? background_->Palette() : nullptr; }

// Frees the recoloured copy; TileSource builds it again at the next paint that needs it. Call this
// whenever the bitmap or the dock's colour changes.
void TDock97::DropBackgroundCache() {
  FreeAndNil(transparentBackground_);
  RepaintWithBackground();
}

void TDock97::RepaintWithBackground() {
  if (ComponentState().Contains(csDestroying)) return;
  Invalidate();
  for (int i = 0; i < barList_->Count(); ++i) {
    auto* bar = static_cast<TCustomToolWindow97*>(barList_->Items(i));
    bar->PostNCRedraw();
    bar->Invalidate();
  }
}

// Arrangement.

void TDock97::LockArrange() { ++arrangeLock_; }

// Locks nest, and only the unlock that brings the count to 0 runs the arrangement that was put
// off. However many requests came in meanwhile, one arrangement serves them.
void TDock97::UnlockArrange() {
  if (arrangeLock_ > 0) --arrangeLock_;
  if (arrangeLock_ == 0 && arrangePending_) ArrangeToolbars();
}

void TDock97::InsertOrRemoveBar(bool Inserting, TCustomToolWindow97* Bar, bool BarVisible) {
  bool changed = false;
  if (Inserting) {
    // Removing first keeps a bar from being listed twice when it is inserted again.
    barList_->Remove(Bar);
    if (BarVisible || Designing()) {
      barList_->Add(Bar);
      changed = true;
    }
  } else {
    changed = barList_->Remove(Bar) != -1;
  }
  if (!changed) return;
  ArrangeToolbars();
  // Runs after the dock is arranged. A bar that has left may have no dock, in which case it gets
  // orientation 0 and a null dock.
  Bar->ArrangeForDock(DockOrientation(Bar->DockedTo()), Bar->DockedTo(), true);
  if (OnInsertRemoveBar) OnInsertRemoveBar(this, Inserting, Bar);
}

// Gives -1 for an empty dock, so loops up to the last row do nothing and last + 1 is row 0.
int TDock97::LastRowIndex() {
  int last = -1;
  for (int i = 0; i < barList_->Count(); ++i)
    last = std::max(last, static_cast<TCustomToolWindow97*>(barList_->Items(i))->dockRow_);
  return last;
}

// A row is as thick as its thickest bar, and at least 8. Bars of 22 and 26 make a row of 26; the 4
// pixels between rows are added by the callers, not stored here.
void TDock97::ComputeRowThicknesses() {
  rowThicknessList_.clear();
  const int orientation = DockOrientation(this);
  const int last = LastRowIndex();
  for (int row = 0; row <= last; ++row) {
    int thickness = 8;
    for (int i = 0; i < barList_->Count(); ++i) {
      auto* bar = static_cast<TCustomToolWindow97*>(barList_->Items(i));
      if (bar->dockRow_ != row) continue;
      int t = 0;
      bar->GetBarThickness(t, orientation);
      thickness = std::max(thickness, t);
    }
    rowThicknessList_.push_back(thickness);
  }
}

// Answers from the last arrangement. For a row not in that list it measures Bar instead, or gives
// 0 without one.
int TDock97::RowThickness(int Row, TCustomToolWindow97* Bar) {
  if (Row >= 0 && Row < int(rowThicknessList_.size())) return rowThicknessList_[size_t(Row)];
  if (!Bar) return 0;
  int t = 0;
  Bar->GetBarThickness(t, DockOrientation(this));
  return t;
}

// With rows 22 and 26 thick the edges are 26 and 56: position 25 is in row 0, 26 in row 1, and 56
// or more gives row 2, the first free one.
int TDock97::RowContaining(int Pos) {
  int edge = 0;
  const int last = LastRowIndex();
  for (int row = 0; row <= last; ++row) {
    edge += RowThickness(row, nullptr) + 4;
    if (edge > Pos) return row;
  }
  return last + 1;
}

// Within 5 pixels of a row's border the answer is a new row there, otherwise the row itself. With
// rows 22 and 26 thick, 0 to 5 inserts before row 0, 6 to 21 is row 0, 22 to 31 inserts before row
// 1, 32 to 51 is row 1, and 52 to 61 inserts before row 2. Further out it is row 2 without an
// insert.
int TDock97::RowAtPosition(int Pos, bool& InsertBefore) {
  InsertBefore = false;
  int top = 0;
  const int last = LastRowIndex();
  for (int row = 0; row <= last + 1; ++row) {
    const int bottom = row > last ? INT_MAX : top + RowThickness(row, nullptr) + 4;
    if (Pos <= top + 5) {
      InsertBefore = true;
      return row;
    }
    if (Pos <= bottom - 5) return row;
    top = bottom;
  }
  return last + 1;
}

int TDock97::BarsInRow(int Row, TCustomToolWindow97* Except) {
  int n = 0;
  for (int i = 0; i < barList_->Count(); ++i) {
    auto* bar = static_cast<TCustomToolWindow97*>(barList_->Items(i));
    if (bar != Except && bar->dockRow_ == Row) ++n;
  }
  return n;
}

// Leaves Row empty for the caller to fill; a row still empty at the next arrangement is closed
// again by CompactRows.
void TDock97::OpenRow(int Row) {
  for (int i = 0; i < barList_->Count(); ++i) {
    auto* bar = static_cast<TCustomToolWindow97*>(barList_->Items(i));
    if (bar->dockRow_ >= Row) ++bar->dockRow_;
  }
}

void TDock97::CompactRows() {
  int last = LastRowIndex();
  for (int row = 0; row <= last;) {
    if (BarsInRow(row, nullptr) > 0) {
      ++row;
      continue;
    }
    // The row index does not advance after this, because the next row has just slid into its place
    // and may be empty too. Rows 0, 2, 5 become 0, 1, 4, then 0, 1, 3, then 0, 1, 2.
    for (int i = 0; i < barList_->Count(); ++i) {
      auto* bar = static_cast<TCustomToolWindow97*>(barList_->Items(i));
      if (bar->dockRow_ > row) --bar->dockRow_;
    }
    --last;
  }
}

namespace {
int CompareRowThenPos(void* A, void* B, intptr_t) {
  auto* a = static_cast<TCustomToolWindow97*>(A);
  auto* b = static_cast<TCustomToolWindow97*>(B);
  if (a->DockRow() != b->DockRow()) return a->DockRow() - b->DockRow();
  return a->DockPos() - b->DockPos();
}
}  // namespace

void TDock97::ArrangeToolbars() {
  if (arrangeLock_ > 0 || ComponentState().Contains(csLoading)) {
    arrangePending_ = true;
    return;
  }
  if (ComponentState().Contains(csDestroying)) return;
  // Placing bars and resizing the dock can lead back here through AlignControls. The lock stops
  // that recursion, and the guard drops such requests on every way out, since this pass already
  // covers them.
  ++arrangeLock_;
  struct Unlock {
    TDock97* dock;
    ~Unlock() {
      --dock->arrangeLock_;
      dock->arrangePending_ = false;
    }
  } unlock{this};

  if (!Designing() && HandleAllocated())
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

  const bool vertical = DockOrientation(this) == 2;
  if (barList_->Count() == 0) {
    // An empty dock shrinks to nothing, or to 1 pixel with fixAlign_; at design time it stays 9
    // thick so it can be seen. No bound lines are added to these sizes.
    int thickness = fixAlign_ ? 1 : 0;
    if (Designing()) thickness = 9;
    if (vertical) ResizeDockTo(false, thickness, Height());
    else ResizeDockTo(false, Width(), thickness);
    return;
  }

  // The passes below walk the list by index and rely on bars of one row coming in order of
  // position.
  QuickSortList(barList_, CompareRowThenPos, 0);
  const int count = barList_->Count();
  auto bar = [&](int i) { return static_cast<TCustomToolWindow97*>(barList_->Items(i)); };
  auto along = [&](TCustomToolWindow97* b) { return vertical ? b->Height() : b->Width(); };
  if (limitToOneRow_)
    for (int i = 0; i < count; ++i) bar(i)->dockRow_ = 0;
  CompactRows();

  // Along the rows: bars never overlap; a full-size bar keeps its row alone.
  for (int row = 0; row <= LastRowIndex(); ++row) {
    int pos = 0;
    for (int i = 0; i < count; ++i) {
      TCustomToolWindow97* b = bar(i);
      if (b->dockRow_ != row) continue;
      // The other bars of this row, and all later rows, move down one. That can add a row, which
      // is why the loop asks for the last row on each turn.
      if (b->fullSize_ && BarsInRow(row, b) > 0) {
        for (int j = 0; j < count; ++j)
          if (bar(j) != b && bar(j)->dockRow_ >= row) ++bar(j)->dockRow_;
      }
      // A bar that would overlap is pushed to the end of the one before it; a gap is kept. Bars
      // 100 wide at 0 and 60 end up at 0 and 100, but at 0 and 150 they stay.
      if (b->dockPos_ <= pos) b->dockPos_ = pos;
      else pos = b->dockPos_;
      pos += along(b);
    }
  }
  // Only now are the rows final; the places and the dock's size below use these values.
  ComputeRowThicknesses();

  // A row whose last bar overhangs the dock slides back by the overhang.
  const TRect client = ClientRect();
  const int room = vertical ? RectHeight(client) : RectWidth(client);
  const int last = LastRowIndex();
  for (int row = 0; row <= last; ++row) {
    for (int i = 0; i < count; ++i) {
      TCustomToolWindow97* b = bar(i);
      if (b->dockRow_ != row) continue;
      if (b->fullSize_) {
        b->dockPos_ = 0;
        continue;
      }
      // Finds the row's last bar. It moves only on its own turn, so every bar before it sees the
      // same excess. With room for 300 and bars 100 wide at 20 and 250, the excess is 50 and they
      // go to -30 and 200; the final pass lifts the first to 0.
      for (int j = count - 1; j >= i; --j) {
        TCustomToolWindow97* e = bar(j);
        if (e->dockRow_ != row) continue;
        const int excess = e->dockPos_ + along(e) - room;
        if (excess > 0) b->dockPos_ -= excess;
        break;
      }
    }
  }

  // Final places.
  int rowPos = 0;
  for (int row = 0; row <= last; ++row) {
    const int thick = RowThickness(row, nullptr) + 4;
    int pos = 0;
    for (int i = 0; i < count; ++i) {
      TCustomToolWindow97* b = bar(i);
      if (b->dockRow_ != row) continue;
      if (b->dockPos_ <= pos) b->dockPos_ = pos;
      else pos = b->dockPos_;
      // Raised while the dock itself sets the bar's bounds, and lowered again even if SetBounds
      // throws, so the count stays balanced.
      ++b->internalBoundsCount_;
      try {
        if (vertical) b->SetBounds(rowPos, pos, thick, b->fullSize_ ? RectHeight(client) : b->Height());
        else b->SetBounds(pos, rowPos, b->fullSize_ ? RectWidth(client) : b->Width(), thick);
      } catch (...) {
        --b->internalBoundsCount_;
        throw;
      }
      --b->internalBoundsCount_;
      // Read after SetBounds, so the next bar follows the size this one really took.
      pos += along(b);
    }
    rowPos += thick;
  }
  if (vertical) ResizeDockTo(true, rowPos, RectHeight(client));
  else ResizeDockTo(true, RectWidth(client), rowPos);
}

// W and H are client sizes when AddFrame is set, outer sizes otherwise. The edge of the dock that
// lies against the form's border stays put.
void TDock97::ResizeDockTo(bool AddFrame, int W, int H) {
  if (AddFrame) {
    // The bound lines by their own measure: a dock still too small for
    // them has none in its frame yet.
    W += int(boundLines_.Contains(blLeft)) + int(boundLines_.Contains(blRight));
    H += int(boundLines_.Contains(blTop)) + int(boundLines_.Contains(blBottom));
  }
  switch (Align()) {
    case alTop:
    case alLeft:
      SetBounds(Left(), Top(), W, H);
      break;
    case alBottom:
      // The bottom edge is held: a dock at top 400 and 30 high that grows to 56 moves its top to
      // 374.
      SetBounds(Left(), Top() + Height() - H, W, H);
      break;
    case alRight:
      SetBounds(Left() + Width() - W, Top(), W, H);
      break;
    default:
      break;
  }
}

// Replaces the usual alignment of children: the bars are placed by row and position only.
void TDock97::AlignControls(TControl*, TRect&) { ArrangeToolbars(); }

void TDock97::Loaded() {
  // The inherited call has to come first: while csLoading is set, arranging is only marked as
  // pending.
  TCustomControl::Loaded();
  ArrangeToolbars();
}

TRect TDock97::ClientRect() {
  if (HandleAllocated()) return TCustomControl::ClientRect();
  // Without a window: what WM_NCCALCSIZE will give.
  TRect r{0, 0, Width(), Height()};
  // Must follow the same rule as WMNCCalcSize, including the limit of 2 pixels, or the layout
  // would change once the window exists. A 200 by 30 dock with all four lines gives 198 by 28.
  if (RectWidth(r) >= 2 && RectHeight(r) >= 2) {
    if (boundLines_.Contains(blTop)) ++r.top;
    if (boundLines_.Contains(blBottom)) --r.bottom;
    if (boundLines_.Contains(blLeft)) ++r.left;
    if (boundLines_.Contains(blRight)) --r.right;
  }
  return TRect{0, 0, RectWidth(r), RectHeight(r)};
}

void TDock97::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without these styles a resize does not invalidate the whole client area. Design time keeps
  // them, as the dotted outline painted there follows the size.
  if (!Designing()) Params.WindowClass.style &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

// Painting.

TBitmap* TDock97::TileSource() {
  // The dock keeps ownership of whichever bitmap is returned, and the copy lasts only until the
  // next DropBackgroundCache, so callers must not store or free it.
  if (!backgroundTransparent_) return background_;
  if (!transparentBackground_) {
    // The key colour (lower-left pixel) becomes the dock's colour.
    auto* t = new TBitmap;
    try {
      HPALETTE palette = background_->Palette();
      if (palette) {
        WORD count = 0;
        GetObjectA(palette, sizeof count, &count);
        std::vector<unsigned char> buffer(sizeof(LOGPALETTE) + size_t(count) * sizeof(PALETTEENTRY));
        auto* log = reinterpret_cast<LOGPALETTE*>(buffer.data());
        log->palVersion = 0x300;
        log->palNumEntries = count;
        GetPaletteEntries(palette, 0, count, log->palPalEntry);
        t->SetPalette(CreatePalette(log));
      }
      t->SetSize(background_->Width(), background_->Height());
      const TColor key = TColor((ColorToRGB(background_->Canvas()->Pixels(0, background_->Height() - 1)) &
                                 0xFFFFFF) |
                                0x02000000);
      // The dock's colour is baked into the copy, hence the cache is dropped on colour changes in
      // Dispatch.
      t->Canvas()->Brush()->SetColor(Color());
      const TRect all{0, 0, background_->Width(), background_->Height()};
      t->Canvas()->BrushCopy(all, background_, all, key);
    } catch (...) {
      delete t;
      throw;
    }
    // Stored only once complete: if building fails, the cache stays empty and the next call tries
    // again.
    transparentBackground_ = t;
  }
  return transparentBackground_;
}

// TileRect gives the origin and reach of the tiles, ClipRect what may be drawn, both in the
// coordinates of DC. ExcludeRect may be null.
void TDock97::PaintBackgroundTiles(HDC DC, const TRect& ClipRect, const TRect& TileRect, const TRect* ExcludeRect) {
  TBitmap* source = TileSource();
  const int w = source->Width(), h = source->Height();
  // A zero step would keep the tile loops from ever ending.
  if (w <= 0 || h <= 0) return;
  const int saved = SaveDC(DC);
  struct Restore {
    HDC dc;
    int saved;
    ~Restore() { RestoreDC(dc, saved); }
  } restore{DC, saved};
  IntersectClipRect(DC, ClipRect.left, ClipRect.top, ClipRect.right, ClipRect.bottom);
  if (ExcludeRect) ExcludeClipRect(DC, ExcludeRect->left, ExcludeRect->top, ExcludeRect->right, ExcludeRect->bottom);
  if (HPALETTE palette = source->Palette()) {
    SelectPalette(DC, palette, TRUE);
    RealizePalette(DC);
  }
  HDC src = source->Canvas()->Handle();
  // Whole tiles are drawn, so the last may run past TileRect: a 64-pixel bitmap over 0 to 200
  // starts at 0, 64, 128 and 192 and reaches 256. The clip region trims it.
  for (int x = TileRect.left; x < TileRect.right; x += w)
    for (int y = TileRect.top; y < TileRect.bottom; y += h) BitBlt(DC, x, y, w, h, src, 0, 0, SRCCOPY);
}

void TDock97::Paint() {
  TCustomControl::Paint();
  TRect r = ClientRect();
  if (Designing()) {
    Canvas()->Pen()->SetColor(clBtnShadow);
    Canvas()->Pen()->SetStyle(psDot);
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Rectangle(r);
    Canvas()->Pen()->SetStyle(psSolid);
    InflateRect(&r, -1, -1);
  }
  if (!HasBackground()) return;
  // Tiles line up with the client origin of the dock's parent.
  TRect tiles = ClientRect();
  if (Parent()) {
    const TPoint outer = Parent()->ClientToScreen(TPoint{Left(), Top()});
    const TPoint inner = ClientToScreen(TPoint{0, 0});
    OffsetRect(&tiles, outer.x - inner.x - Left(), outer.y - inner.y - Top());
  }
  PaintBackgroundTiles(Canvas()->Handle(), r, tiles, nullptr);
}

// Messages.

void TDock97::WMNCCalcSize(TMessage& Message) {
  DefaultHandler(Message);
  RECT* r = reinterpret_cast<RECT*>(Message.LParam);  // rgrc[0] of NCCALCSIZE_PARAMS too
  // Too small to hold two opposite lines; taking them off could turn the rectangle inside out.
  // WMNCPaint skips such a dock as well.
  if (r->right - r->left < 2 || r->bottom - r->top < 2) return;
  if (boundLines_.Contains(blTop)) ++r->top;
  if (boundLines_.Contains(blBottom)) --r->bottom;
  if (boundLines_.Contains(blLeft)) ++r->left;
  if (boundLines_.Contains(blRight)) --r->right;
}

void TDock97::WMNCPaint(TMessage& Message) {
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  const int w = wr.right - wr.left, h = wr.bottom - wr.top;
  if (w < 2 || h < 2) return;
  HDC dc = GetWindowDC(Handle());
  if (!dc) return;
  HRGN region = reinterpret_cast<HRGN>(Message.WParam);
  // A value of 1 stands for the whole frame and is not a real region handle.
  if (region != nullptr && region != HRGN(1)) {
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    if (CombineRgn(clip, region, nullptr, RGN_COPY) == ERROR) SetRectRgn(clip, wr.left, wr.top, wr.right, wr.bottom);
    // The region arrives in screen coordinates, while the window DC starts at the window's corner.
    // The copy is shifted so that the system's region stays untouched.
    OffsetRgn(clip, -wr.left, -wr.top);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
  }
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ old = SelectObject(dc, shadow);
  if (boundLines_.Contains(blTop)) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w, 0);
  }
  if (boundLines_.Contains(blLeft)) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 0, h);
  }
  // The light lines come second and so win the corners they share with the shadow lines.
  SelectObject(dc, light);
  if (boundLines_.Contains(blBottom)) {
    MoveToEx(dc, 0, h - 1, nullptr);
    LineTo(dc, w, h - 1);
  }
  if (boundLines_.Contains(blRight)) {
    MoveToEx(dc, w - 1, 0, nullptr);
    LineTo(dc, w - 1, h);
  }
  SelectObject(dc, old);
  DeleteObject(shadow);
  DeleteObject(light);
  ReleaseDC(Handle(), dc);
}

void TDock97::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE:
      WMNCCalcSize(Message);
      return;
    case WM_NCPAINT:
      WMNCPaint(Message);
      return;
    case WM_MOVE:
      TCustomControl::Dispatch(Message);
      // Where the tiles start depends on the dock's place in its parent, so a move changes the
      // picture even at the same size.
      if (HasBackground()) RepaintWithBackground();
      return;
    case CM_COLORCHANGED:
      if (HasBackground()) DropBackgroundCache();
      TCustomControl::Dispatch(Message);
      return;
    case CM_SYSCOLORCHANGE:
      TCustomControl::Dispatch(Message);
      if (HasBackground()) DropBackgroundCache();
      return;
    default:
      TCustomControl::Dispatch(Message);
  }
}

// The docks are created with Form as owner, so the caller should not delete them. They are named
// Dock971 to Dock974 in the order top, left, right, bottom; a second call on the same form would
// ask for the same names again.
void MakeEdgeDocks(TWinControl* Form, TDock97*& Top, TDock97*& Left, TDock97*& Right, TDock97*& Bottom) {
  TDock97** docks[] = {&Top, &Left, &Right, &Bottom};
  const TDockPosition positions[] = {dpTop, dpLeft, dpRight, dpBottom};
  const TDockBoundLinesValues lines[] = {blTop, blLeft, blRight, blBottom};
  for (int i = 0; i < 4; ++i) {
    auto* dock = new TDock97(Form);
    dock->SetName("Dock97" + std::to_string(i + 1));
    dock->SetPosition(positions[i]);
    // Each dock gets one line, on its outer side.
    dock->SetBoundLines(TDockBoundLines{lines[i]});
    dock->SetParent(Form);
    *docks[i] = dock;
  }
  // The empty top dock thus keeps 1 pixel of height, while the other three shrink to 0.
  Top->SetFixAlign(true);
}
