// The dock bar: a windowed control along one edge of a form that holds tool
// windows in rows, lays them out without overlaps, sizes itself to its rows,
// tiles an optional background under itself and its bars, and draws bound
// lines in its frame.
#pragma once
#include <windows.h>

#include <vector>

#include "controls.h"
#include "graphics.h"

class TCustomToolWindow97;  // toolwindow97.h

ORVO_ENUM(TDockPosition, dpTop, dpBottom, dpLeft, dpRight)
ORVO_ENUM(TDockBoundLinesValues, blTop, blBottom, blLeft, blRight)
using TDockBoundLines = TSet<TDockBoundLinesValues>;
using TDockableTo = TSet<TDockPosition>;

using TInsertRemoveEvent = TEvent<void(TObject* Sender, bool Inserting, TCustomToolWindow97* Bar)>;
using TRequestDockEvent = TEvent<void(TObject* Sender, TCustomToolWindow97* Bar, bool& Accept)>;

class TDock97;

// 0: no dock (floating); 1: horizontal (top, bottom); 2: vertical (left,
// right). Along a horizontal dock a bar's position runs in x and rows stack
// in y; along a vertical one the other way round.
int DockOrientation(TDock97* Dock);

class TDock97 : public TCustomControl {
  ORVO_CLASS(TDock97, TCustomControl)
  explicit TDock97(TComponent* AOwner);
  ~TDock97() override;

  // A bar docked here has a drag handle and can be dragged while set.
  bool AllowDrag() const { return allowDrag_; }
  void SetAllowDrag(bool Value);
  // Owned; SetBackground copies.
  TBitmap* Background() const { return background_; }
  void SetBackground(TBitmap* Value);
  bool BackgroundOnToolbars() const { return backgroundOnToolbars_; }
  void SetBackgroundOnToolbars(bool Value);
  // The background's key colour (its lower-left pixel) shows the dock's Color.
  bool BackgroundTransparent() const { return backgroundTransparent_; }
  void SetBackgroundTransparent(bool Value);
  TDockBoundLines BoundLines() const { return boundLines_; }
  void SetBoundLines(TDockBoundLines Value);
  // An empty dock keeps one pixel.
  bool FixAlign() const { return fixAlign_; }
  void SetFixAlign(bool Value);
  bool LimitToOneRow() const { return limitToOneRow_; }
  void SetLimitToOneRow(bool Value) { limitToOneRow_ = Value; }
  // EInvalidOperation "Cannot change Position of a TDock97 if it already
  // contains controls" once the dock has children.
  TDockPosition Position() const { return position_; }
  void SetPosition(TDockPosition Value);

  // After a bar was added to or removed from the dock.
  TInsertRemoveEvent OnInsertRemoveBar;
  // During a drag: may this bar dock here?
  TRequestDockEvent OnRequestDock;

  // Lays out every docked bar and sizes the dock.
  void ArrangeToolbars();
  void LockArrange();
  void UnlockArrange();
  // A bar is docked into or taken out of this dock, or its visibility changed.
  void InsertOrRemoveBar(bool Inserting, TCustomToolWindow97* Bar, bool BarVisible);

  // The docked bars in arrangement order (at run time the visible ones).
  int BarCount() const { return barList_->Count(); }
  TCustomToolWindow97* Bars(int Index) const { return static_cast<TCustomToolWindow97*>(barList_->Items(Index)); }

  // Rows, for the dragging code; positions across the dock in client
  // coordinates.
  int LastRowIndex();
  void ComputeRowThicknesses();
  // The listed thickness of Row; past the list, Bar's own (0 without one).
  int RowThickness(int Row, TCustomToolWindow97* Bar);
  int RowContaining(int Pos);
  // The row at Pos; InsertBefore when Pos lies in the 5-pixel band at a row
  // boundary, where a new row opens.
  int RowAtPosition(int Pos, bool& InsertBefore);
  int BarsInRow(int Row, TCustomToolWindow97* Except);
  // Every bar at Row or beyond moves one row on.
  void OpenRow(int Row);

  // Tiles the background (the docked bars paint with it too). ExcludeRect
  // may be null.
  void PaintBackgroundTiles(HDC DC, const TRect& ClipRect, const TRect& TileRect, const TRect* ExcludeRect);
  bool HasBackground() const;
  void RepaintWithBackground();
  void DropBackgroundCache();
  HPALETTE GetPalette();

  void SetParent(TWinControl* AParent) override;
  TRect ClientRect() override;
  void Loaded() override;
  void Dispatch(TMessage& Message) override;

 protected:
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void ResizeDockTo(bool AddFrame, int W, int H);

 private:
  friend class TCustomToolWindow97;
  void BackgroundChanged(TObject* Sender);
  void CompactRows();
  TBitmap* TileSource();
  void WMNCCalcSize(TMessage& Message);
  void WMNCPaint(TMessage& Message);
  bool Designing() const { return ComponentState().Contains(csDesigning); }

  bool allowDrag_ = true;
  TBitmap* background_;
  bool backgroundOnToolbars_ = true;
  bool backgroundTransparent_ = false;
  TDockBoundLines boundLines_;
  bool fixAlign_ = false;
  bool limitToOneRow_ = false;
  TDockPosition position_ = dpTop;

  int arrangeLock_ = 0;
  bool arrangePending_ = false;
  TList* barList_;
  std::vector<int> rowThicknessList_;
  TBitmap* transparentBackground_ = nullptr;
};

// The four docks of a program's main window, named "Dock971" (top),
// "Dock972" (left), "Dock973" (right) and "Dock974" (bottom), each with the
// bound line of its own edge; the empty top dock keeps one pixel under the
// menu bar (FixAlign).
void MakeEdgeDocks(TWinControl* Form, TDock97*& Top, TDock97*& Left, TDock97*& Right, TDock97*& Bottom);
