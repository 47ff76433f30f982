// The toolbar: a tool window that lines its child controls up in one row
// along a horizontal dock, one column along a vertical dock, or wrapped
// lines while it floats, and sizes itself to them; a floating toolbar is
// resized in steps, to the sizes a different wrapping gives. The separator
// ends a group of controls and is where a floating toolbar prefers to wrap.
#pragma once
#include <windows.h>

#include <vector>

#include "toolwindow97.h"

class TToolbarSep97;

class TCustomToolbar97 : public TCustomToolWindow97 {
  ORVO_CLASS(TCustomToolbar97, TCustomToolWindow97)
  explicit TCustomToolbar97(TComponent* AOwner);
  ~TCustomToolbar97() override;

  // The wrap width of the floating toolbar in client pixels; 0: one line.
  int FloatRightX() const { return floatRightX_; }
  void SetFloatRightX(int Value);

  // The child controls in toolbar order (by default the order they came in).
  int OrderCount() const { return controlOrder_->Count(); }
  TControl* OrderedControls(int Index) const { return static_cast<TControl*>(controlOrder_->Items(Index)); }

  // One entry per separator that ended a wrapped floating line: the low 16
  // bits the y of the new line, the next 8 its Blank flag.
  const std::vector<int>& SepLines() const { return sepLines_; }

  void GetBarThickness(int& Thickness, int Orientation) override;
  void GetMinimumClientSize(int& MinWidth, int& MinHeight) override;
  void LayoutChildControls(bool CanMoveControls, int LaidOutOrientation, TDock97* TargetDock,
                           TPoint& ClientSize) override;
  void LoadPlacementExtras(const TPlacementReadIntProc& ReadInt, const TPlacementReadStringProc& ReadString,
                           void* ExtraData) override;
  void SavePlacementExtras(const TPlacementWriteIntProc& WriteInt, const TPlacementWriteStringProc& WriteString,
                           void* ExtraData) override;
  void Dispatch(TMessage& Message) override;

  // The outer sizes a floating resize offers (see SizingStarted); for
  // inspection while a sizing runs.
  std::vector<SIZE> SizingCandidates() const;

 protected:
  void Paint() override;
  bool ChildLetsDrag(TControl* Control) override;
  void QueryWindowOptions() override;
  virtual void QueryToolbarOptions();
  void AfterLoad() override;
  void SizingStarted(UINT HitTest) override;
  void SizingStep(TRect& NewRect, const TRect& StartRect) override;
  void SizingEnded(bool Accepted) override;

  bool orderByPositionAfterLoad_ = true;
  bool orderByPositionWhileDesigning_ = true;

 private:
  friend class TToolbarSep97;
  struct TLineGroup {
    int widths = 0;
    int heights = 0;
    std::vector<TControl*> controls;
  };
  struct TSizingInfo {
    UINT hitTest = 0;
    std::vector<SIZE> sizes;
    int newFloatRightX = 0;
    bool dirty = false;
    bool lastSmaller = false;
    int threshold = 12;
    bool byHeight = false;
  };
  bool IsControlVisible(TControl* Control) const;
  void BuildLineList(std::vector<TLineGroup>& List, bool ByOrientation, int LaidOutOrientation, int Orientation);
  void BuildSizeList(bool ByHeight);

  int floatRightX_ = 0;
  TSizingInfo* sizingInfo_ = nullptr;
  std::vector<TLineGroup> lineList_;
  std::vector<int> sepLines_;
  TList* controlOrder_;
};

class TToolbar97 : public TCustomToolbar97 {
  ORVO_CLASS(TToolbar97, TCustomToolbar97)
  explicit TToolbar97(TComponent* AOwner) : TCustomToolbar97(AOwner) {}
};

// 1 to 2147483647.
using TToolbarSep97Size = int;

// The separator: an etched line between groups of a toolbar's controls.
class TToolbarSep97 : public TGraphicControl {
  ORVO_CLASS(TToolbarSep97, TGraphicControl)
  explicit TToolbarSep97(TComponent* AOwner);

  // Drawn as empty space.
  bool Blank() const { return blank_; }
  void SetBlank(bool Value);
  // Its size along a horizontal (SizeHorz) or vertical (SizeVert) toolbar;
  // values below 1 are ignored.
  TToolbarSep97Size SizeHorz() const { return sizeHorz_; }
  void SetSizeHorz(TToolbarSep97Size Value);
  TToolbarSep97Size SizeVert() const { return sizeVert_; }
  void SetSizeVert(TToolbarSep97Size Value);

  // EInvalidOperation "TToolbarSep97 can only be placed on a TToolbar97"
  // for any parent but a toolbar.
  void SetParent(TWinControl* AParent) override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  bool blank_ = false;
  int sizeHorz_ = 6;
  int sizeVert_ = 6;
};
