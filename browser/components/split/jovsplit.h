// A control divided into panes by splitter bars the user drags: the
// two-pane base and the three-pane control of the browser's main window,
// with the splitter and pane value objects and the kit's border-style
// drawing routines they use.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "extctrls.h"
#include "graphics.h"
#include "jovctrl.h"
#include "kitapp.h"
#include "typinfo.h"

// sdHorizontal: a bar across the control (top from bottom); sdVertical: a
// bar from top to bottom (left from right).
enum TJovSplitDirection { sdHorizontal, sdVertical };
// Which side of the main bar the second bar divides: ossOdd the left column
// (or top row), ossEven the right column (or bottom row).
enum TJovSplitterPlace { ossEven, ossOdd };
enum TJovBorderStyle {
  lsNone,
  lsSingle,
  lsLowered,
  lsRaised,
  lsRaisedspb,
  lsLoweredspb,
  lsRaisedExt,
  lsLoweredExt,
  lsFrameInset,
  lsFrameOffset,
  lsWindowBorder,
  lsSingleRaised,
  lsSingleLowered,
  lsDoubleRaised,
  lsDoubleLowered
};
ORVO_ENUM_INFO(TJovSplitDirection, sdHorizontal, sdVertical)
ORVO_ENUM_INFO(TJovSplitterPlace, ossEven, ossOdd)
ORVO_ENUM_INFO(TJovBorderStyle, lsNone, lsSingle, lsLowered, lsRaised, lsRaisedspb, lsLoweredspb, lsRaisedExt,
               lsLoweredExt, lsFrameInset, lsFrameOffset, lsWindowBorder, lsSingleRaised, lsSingleLowered,
               lsDoubleRaised, lsDoubleLowered)
using TJovSplitWidth = std::uint8_t;

// Pixels the frame of a style takes on each side.
int BorderWidthOfStyle(TJovBorderStyle Style);
// Draws the frame of a style round R with DrawEdge and shrinks R inside it.
bool DrawBorderStyleFrame(TCanvas* Canvas, TRect& R, TJovBorderStyle Style, UINT Flags);
// R grown by N on every side (shrunk for negative N).
TRect InflatedRect(const TRect& R, int N);

// ---------------------------------------------------------------------------

class TJovCustomSplitter : public TJovObject {
  ORVO_CLASS(TJovCustomSplitter, TJovObject)
  TJovCustomSplitter() = default;

  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  // Smallest size of the first pane (left or top).
  int Min() const { return min_; }
  void SetMin(int Value);
  // Smallest size of the second pane, measured from the far edge.
  int Max() const { return max_; }
  void SetMax(int Value);
  // Left edge of a vertical bar, top edge of a horizontal one.
  int Position() const { return position_; }
  void SetPosition(int Value);
  TJovSplitWidth Width() const { return width_; }
  void SetWidth(TJovSplitWidth Value);

  TJovSplitDirection Direction() const { return direction_; }
  void SetDirection(TJovSplitDirection Value);
  bool Vertical() const { return direction_ == sdVertical; }

  // Where the bar lies and where it may be dragged, in client coordinates.
  TRect BarRect{};
  TRect DragRect{};
  // While set, changes send no notice: the control adjusts the values.
  bool Locked = false;

  void Assign(TPersistent* Source) override;
  void Changed() override;

 private:
  TColor color_ = clBtnFace;
  int min_ = 0;
  int max_ = 0;
  int position_ = 50;
  TJovSplitWidth width_ = 3;
  TJovSplitDirection direction_ = sdVertical;
};

class TJovMainSplitter : public TJovCustomSplitter {
  ORVO_CLASS(TJovMainSplitter, TJovCustomSplitter)
  TJovMainSplitter() = default;
};

class TJovPaneInfo : public TJovObject {
  ORVO_CLASS(TJovPaneInfo, TJovObject)
  explicit TJovPaneInfo(int Index = 0) : index_(Index) {}

  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);

  int Index() const { return index_; }
  TRect PaneRect{};

  void Assign(TPersistent* Source) override;

 private:
  int index_;
  bool autoScroll_ = true;
  TColor color_ = clBtnFace;
};

// A pane: a scroll box without a border that holds the pane's controls.
// Read from a stream, it joins the control it is read into.
class TJovSplitPane : public TScrollBox {
  ORVO_CLASS(TJovSplitPane, TScrollBox)
  explicit TJovSplitPane(TComponent* AOwner);
  void SetParentComponent(TComponent* Value) override;
};

// ---------------------------------------------------------------------------

using TJovSplitChangeEvent = TEvent<void(TObject* Sender, TJovCustomSplitter* Splitter)>;

class TJovCustomSplitControl : public TJovCustomControl {
  ORVO_CLASS(TJovCustomSplitControl, TJovCustomControl)
  explicit TJovCustomSplitControl(TComponent* AOwner);
  ~TJovCustomSplitControl() override;

  TJovBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TJovBorderStyle Value);
  TJovMainSplitter* SplitterMain() const { return static_cast<TJovMainSplitter*>(splitters_[0].get()); }
  void SetSplitterMain(TJovMainSplitter* Value) { SplitterMain()->Assign(Value); }
  TJovPaneInfo* Pane1() const { return PaneInfos(0); }
  void SetPane1(TJovPaneInfo* Value) { Pane1()->Assign(Value); }
  TJovPaneInfo* Pane2() const { return PaneInfos(1); }
  void SetPane2(TJovPaneInfo* Value) { Pane2()->Assign(Value); }

  int SplitterCount() const { return int(splitters_.size()); }
  TJovCustomSplitter* Splitters(int Index) const { return splitters_.at(size_t(Index)).get(); }
  int PaneCount() const { return int(infos_.size()); }
  TJovPaneInfo* PaneInfos(int Index) const { return infos_.at(size_t(Index)).get(); }
  // The pane controls that hold the children, in pane-info order.
  TJovSplitPane* Panes(int Index) const { return panes_.at(size_t(Index)); }
  int BorderWidth() const { return borderWidth_; }
  // The splitter being dragged, -1 with none.
  int DragIndex() const { return dragIndex_; }

  // The splitter whose bar (grown by the border width) holds the point: 0
  // for the main bar, which wins where both are hit, -1 for none.
  int HitTest(TPoint P) const;

  TJovSplitChangeEvent OnSplitChange;
  TNotifyEvent OnSplitChanging;

  // The change notice of every splitter and pane info, a resize, a new
  // border style or splitter place.
  virtual void Changed(TObject* Sender);
  virtual void ComputeSplitters();
  virtual void ComputePanes();

  void Loaded() override;
  // Streams: the panes are the control's children, and it owns them. The
  // first pane read takes the place of the default panes.
  void GetChildren(const std::function<void(TComponent* Child)>& Proc, TComponent* Root) override;
  TComponent* GetChildOwner() override { return this; }
  void AddStreamedPane(TJovSplitPane* Pane);

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;
  void Resize() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  void AddPane();
  template <class S>
  S* AddSplitter() {
    splitters_.push_back(std::make_unique<S>());
    S* s = static_cast<S*>(splitters_.back().get());
    s->OnChange = TNotifyEvent(this, &TJovCustomSplitControl::Changed);
    return s;
  }
  // Clamps the splitter inside Area (a column or row spanning the whole
  // control along the splitter's direction) and places its bar there.
  void FitSplitter(TJovCustomSplitter* Splitter, const TRect& Area);
  void PlacePanes();

 private:
  void DrawDragLine();

  std::vector<std::unique_ptr<TJovCustomSplitter>> splitters_;
  std::vector<std::unique_ptr<TJovPaneInfo>> infos_;
  std::vector<TJovSplitPane*> panes_;
  TJovBorderStyle borderStyle_ = lsLoweredspb;
  int borderWidth_ = 2;
  int dragIndex_ = -1;
  TPoint last_{};
  TCursor savedCursor_ = crDefault;
  bool panesRead_ = false;
};

class TJov3PaneSplitCtrl : public TJovCustomSplitControl {
  ORVO_CLASS(TJov3PaneSplitCtrl, TJovCustomSplitControl)
  explicit TJov3PaneSplitCtrl(TComponent* AOwner);

  TJovPaneInfo* Pane3() const { return PaneInfos(2); }
  void SetPane3(TJovPaneInfo* Value) { Pane3()->Assign(Value); }
  TJovCustomSplitter* Splitter2() const { return Splitters(1); }
  void SetSplitter2(TJovCustomSplitter* Value) { Splitter2()->Assign(Value); }
  TJovSplitterPlace SplitterPlace() const { return place_; }
  void SetSplitterPlace(TJovSplitterPlace Value);

  void Changed(TObject* Sender) override;
  void ComputeSplitters() override;
  void ComputePanes() override;

 private:
  TJovSplitterPlace place_ = ossEven;
};
