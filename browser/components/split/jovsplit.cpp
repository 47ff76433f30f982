/*
 * Divides a control into two or three panes with bars that can be dragged. Changes to a bar or a
 * pane's settings reach the control's Changed through OnChange. For a bar it runs
 * ComputeSplitters, which clamps the positions and sets each BarRect, and then ComputePanes, which
 * derives the pane rectangles from those bars and moves the pane windows. A drag moves only
 * BarRect and an inverted line on the screen; the layout follows when the button is released and
 * the position is set. The three-pane control overrides the compute steps and keeps its second bar
 * at right angles to the main one.
 */
#include "jovsplit.h"

#include <algorithm>

TClass TJovCustomSplitter::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovCustomSplitter>(
      "TJovCustomSplitter",
      {Published("Color", &TJovCustomSplitter::Color, &TJovCustomSplitter::SetColor, ColorTypeInfo()),
       Published("Min", &TJovCustomSplitter::Min, &TJovCustomSplitter::SetMin),
       Published("Max", &TJovCustomSplitter::Max, &TJovCustomSplitter::SetMax),
       Published("Position", &TJovCustomSplitter::Position, &TJovCustomSplitter::SetPosition),
       Published("Width", &TJovCustomSplitter::Width, &TJovCustomSplitter::SetWidth)});
  return &info;
}

TClass TJovMainSplitter::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovMainSplitter>(
      "TJovMainSplitter", {Published("Direction", &TJovMainSplitter::Direction, &TJovMainSplitter::SetDirection)});
  return &info;
}

TClass TJovPaneInfo::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovPaneInfo>(
      "TJovPaneInfo", {Published("AutoScroll", &TJovPaneInfo::AutoScroll, &TJovPaneInfo::SetAutoScroll),
                       Published("Color", &TJovPaneInfo::Color, &TJovPaneInfo::SetColor, ColorTypeInfo())});
  return &info;
}

ORVO_CLASS_INFO(TJovSplitPane)

TClass TJovCustomSplitControl::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovCustomSplitControl>(
      "TJovCustomSplitControl",
      {Published("BorderStyle", &TJovCustomSplitControl::BorderStyle, &TJovCustomSplitControl::SetBorderStyle),
       Published("SplitterMain", &TJovCustomSplitControl::SplitterMain, &TJovCustomSplitControl::SetSplitterMain),
       Published("Pane1", &TJovCustomSplitControl::Pane1, &TJovCustomSplitControl::SetPane1),
       Published("Pane2", &TJovCustomSplitControl::Pane2, &TJovCustomSplitControl::SetPane2),
       PublishedField("OnSplitChange", &TJovCustomSplitControl::OnSplitChange),
       PublishedField("OnSplitChanging", &TJovCustomSplitControl::OnSplitChanging)});
  return &info;
}

TClass TJov3PaneSplitCtrl::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJov3PaneSplitCtrl>(
      "TJov3PaneSplitCtrl",
      {Published("Pane3", &TJov3PaneSplitCtrl::Pane3, &TJov3PaneSplitCtrl::SetPane3),
       Published("Splitter2", &TJov3PaneSplitCtrl::Splitter2, &TJov3PaneSplitCtrl::SetSplitter2),
       Published("SplitterPlace", &TJov3PaneSplitCtrl::SplitterPlace, &TJov3PaneSplitCtrl::SetSplitterPlace)});
  return &info;
}

// ---------------------------------------------------------------------------
// Drawing routines

int BorderWidthOfStyle(TJovBorderStyle Style) {
  // PlacePanes insets each pane window by this width so that the frame around it stays visible.
  // The two styles with uneven sides are corrected there.
  switch (Style) {
    case lsNone:
      return 0;
    case lsSingle:
    case lsSingleRaised:
    case lsSingleLowered:
      return 1;
    default:
      return 2;
  }
}

bool DrawBorderStyleFrame(TCanvas* Canvas, TRect& R, TJovBorderStyle Style, UINT Flags) {
  HDC dc = Canvas->Handle();
  // BF_ADJUST shrinks R past the edge just drawn, so the next edge lies inside it. The caller's
  // rectangle is changed.
  auto edge = [&](UINT Edge, UINT Sides) { DrawEdge(dc, &R, Edge, Sides | BF_ADJUST | Flags); };
  switch (Style) {
    case lsNone:
      break;
    case lsSingle:
      edge(BDR_SUNKENOUTER, BF_TOPLEFT | BF_SOFT);
      DrawEdge(dc, &R, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      break;
    case lsLowered:
      edge(EDGE_SUNKEN, BF_RECT | BF_SOFT);
      break;
    case lsRaised:
      edge(EDGE_RAISED, BF_RECT | BF_SOFT);
      break;
    case lsRaisedspb:
    case lsRaisedExt:
      edge(BDR_RAISEDOUTER, BF_RECT | BF_SOFT);
      DrawEdge(dc, &R, BDR_RAISEDINNER, BF_BOTTOMRIGHT | BF_ADJUST);
      // Gives back the line taken at the left and top. From {0,0,100,50} the two edges leave
      // {1,1,98,48}, and this makes it {0,0,98,48}.
      if (Style == lsRaisedExt) {
        --R.left;
        --R.top;
      }
      break;
    case lsLoweredspb:
      edge(BDR_SUNKENOUTER, BF_RECT);
      edge(BDR_SUNKENINNER, BF_TOPLEFT);
      break;
    case lsLoweredExt:
      edge(BDR_SUNKENOUTER, BF_RECT);
      DrawEdge(dc, &R, BDR_SUNKENINNER, BF_TOPLEFT | BF_ADJUST);
      --R.right;
      --R.bottom;
      break;
    case lsFrameInset:
      edge(EDGE_ETCHED, BF_RECT);
      break;
    case lsFrameOffset:
      edge(BDR_RAISEDINNER, BF_RECT);
      edge(BDR_SUNKENOUTER, BF_RECT);
      break;
    case lsWindowBorder:
      edge(BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
      --R.left;
      --R.top;
      edge(BDR_RAISEDINNER, BF_RECT);
      break;
    case lsSingleRaised:
      edge(BDR_RAISEDINNER, BF_RECT);
      break;
    case lsSingleLowered:
      edge(BDR_SUNKENOUTER, BF_RECT);
      break;
    case lsDoubleRaised:
      edge(BDR_RAISEDINNER, BF_RECT);
      edge(BDR_RAISEDINNER, BF_RECT);
      break;
    case lsDoubleLowered:
      edge(BDR_SUNKENOUTER, BF_RECT);
      edge(BDR_SUNKENOUTER, BF_RECT);
      break;
  }
  return true;
}

// A negative N shrinks the rectangle: PlacePanes insets with it, HitTest widens.
TRect InflatedRect(const TRect& R, int N) { return TRect{R.left - N, R.top - N, R.right + N, R.bottom + N}; }

// ---------------------------------------------------------------------------
// TJovCustomSplitter, TJovPaneInfo, TJovSplitPane

void TJovCustomSplitter::SetColor(TColor Value) {
  // Here and in the other setters an equal value returns early, so it causes no new layout.
  if (Value == color_) return;
  color_ = Value;
  Changed();
}

void TJovCustomSplitter::SetMin(int Value) {
  if (Value == min_) return;
  min_ = Value;
  Changed();
}

void TJovCustomSplitter::SetMax(int Value) {
  if (Value == max_) return;
  max_ = Value;
  Changed();
}

void TJovCustomSplitter::SetPosition(int Value) {
  if (Value == position_) return;
  position_ = Value;
  Changed();
}

void TJovCustomSplitter::SetWidth(TJovSplitWidth Value) {
  if (Value == width_) return;
  width_ = Value;
  Changed();
}

void TJovCustomSplitter::SetDirection(TJovSplitDirection Value) {
  if (Value == direction_) return;
  direction_ = Value;
  Changed();
}

void TJovCustomSplitter::Changed() {
  // FitSplitter uses the public setters while it lays out. Without Locked each of them would
  // notify the control and start the layout again from within.
  if (!Locked) inherited::Changed();
}

void TJovCustomSplitter::Assign(TPersistent* Source) {
  // A Source of another class, or null, goes to the base class. Otherwise the setters run one by
  // one and each change notifies on its own, so the order can matter to the clamping in between.
  auto* from = dynamic_cast<TJovCustomSplitter*>(Source);
  if (!from) {
    inherited::Assign(Source);
    return;
  }
  SetColor(from->Color());
  SetDirection(from->Direction());
  SetMin(from->Min());
  SetMax(from->Max());
  SetPosition(from->Position());
}

void TJovPaneInfo::SetAutoScroll(bool Value) {
  if (Value == autoScroll_) return;
  autoScroll_ = Value;
  Changed();
}

void TJovPaneInfo::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  Changed();
}

void TJovPaneInfo::Assign(TPersistent* Source) {
  auto* from = dynamic_cast<TJovPaneInfo*>(Source);
  if (!from) {
    inherited::Assign(Source);
    return;
  }
  PaneRect = from->PaneRect;
  SetColor(from->Color());
  SetAutoScroll(from->AutoScroll());
}

TJovSplitPane::TJovSplitPane(TComponent* AOwner) : TScrollBox(AOwner) {
  SetBorderStyle(bsNone);
  SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
}

void TJovSplitPane::SetParentComponent(TComponent* Value) {
  // A pane read from a stream has to go through AddStreamedPane to get its place in panes_; a
  // plain SetParent would leave it out of the layout.
  if (auto* control = dynamic_cast<TJovCustomSplitControl*>(Value)) control->AddStreamedPane(this);
  else if (auto* parent = dynamic_cast<TWinControl*>(Value)) SetParent(parent);
}

// ---------------------------------------------------------------------------
// TJovCustomSplitControl

TJovCustomSplitControl::TJovCustomSplitControl(TComponent* AOwner) : TJovCustomControl(AOwner) {
  // Streams name the pane class.
  static const bool registered = (RegisterClass(TJovSplitPane::StaticClassType()), true);
  (void)registered;
  // Keeps mouse messages coming while the button is down, even when a drag leaves the control.
  SetControlStyle(ControlStyle() + TControlStyle{csCaptureMouse});
  AddPane();
  AddPane();
  AddSplitter<TJovMainSplitter>();
  SetTabStop(false);
  // The panes and the bar have to exist by now, since a new size can lead through Resize and
  // Changed to code that reads them.
  SetBounds(Left(), Top(), 200, 100);
}

TJovCustomSplitControl::~TJovCustomSplitControl() {
  // Bars and pane infos are cut off first, so that no late change calls into a control that is
  // being destroyed.
  for (auto& s : splitters_) s->OnChange = nullptr;
  for (auto& i : infos_) i->OnChange = nullptr;
  // The panes are owned components: the component base frees them.
}

void TJovCustomSplitControl::AddPane() {
  auto* pane = new TJovSplitPane(this);
  pane->SetParent(this);
  panes_.push_back(pane);
  // The index passed is the info's own position: infos_[i] describes panes_[i], and Changed finds
  // the pane by this number.
  infos_.push_back(std::make_unique<TJovPaneInfo>(int(infos_.size())));
  infos_.back()->OnChange = TNotifyEvent(this, &TJovCustomSplitControl::Changed);
}

void TJovCustomSplitControl::SetBorderStyle(TJovBorderStyle Value) {
  if (Value == borderStyle_) return;
  borderStyle_ = Value;
  // Stored before Changed runs, because PlacePanes reads borderWidth_ during the layout.
  borderWidth_ = BorderWidthOfStyle(Value);
  Changed(this);
}

void TJovCustomSplitControl::Changed(TObject* Sender) {
  if (auto* info = dynamic_cast<TJovPaneInfo*>(Sender)) {
    // Scrolling and colour go straight to the pane and need no new layout. While loading nothing
    // is copied, because Loaded takes these values from the panes instead.
    if (!Loading()) {
      TJovSplitPane* pane = panes_.at(size_t(info->Index()));
      pane->SetAutoScroll(info->AutoScroll());
      pane->SetColor(info->Color());
    }
    return;
  }
  // While loading the values wait for Loaded. A control not yet (or no
  // longer) given a size keeps its values: the clamping would lose them.
  if (Loading() || Width() <= 0 || Height() <= 0) return;
  ComputeSplitters();
  ComputePanes();
  Invalidate();
}

// Min is the least room before the bar, Max the least room after it. With a size of 200, a bar of
// 4, Min 30 and Max 50, a position of 180 becomes 200 - 50 - 4 = 146. With a size of 60, Max stays
// 50, Min drops to 6 and the position becomes 6. The clamped values are written back to the
// splitter. Area only sets how far the bar reaches along its length; the position is measured
// against the whole control.
void TJovCustomSplitControl::FitSplitter(TJovCustomSplitter* s, const TRect& Area) {
  const bool vertical = s->Vertical();
  const int size = vertical ? Width() : Height();
  const int w = s->Width();
  s->Locked = true;
  // Never below zero, so that a control smaller than its bar keeps sane
  // limits.
  if (size - w < s->Max()) s->SetMax(std::max(size - w, 0));
  if (size - s->Max() - w < s->Min()) s->SetMin(std::max(size - s->Max() - w, 0));
  s->SetPosition(std::max(std::min(s->Position(), size - s->Max() - w), s->Min()));
  const int p = s->Position();
  if (vertical) {
    // DragRect covers the whole bar, not just its near edge: in the first example it runs from 30
    // to 150, so the bar's left edge can reach 146.
    s->DragRect = TRect{s->Min(), Area.top, size - s->Max(), Area.bottom};
    s->BarRect = TRect{p, Area.top, p + w, Area.bottom};
  } else {
    s->DragRect = TRect{Area.left, s->Min(), Area.right, size - s->Max()};
    s->BarRect = TRect{Area.left, p, Area.right, p + w};
  }
  s->Locked = false;
}

void TJovCustomSplitControl::ComputeSplitters() { FitSplitter(SplitterMain(), TRect{0, 0, Width(), Height()}); }

void TJovCustomSplitControl::ComputePanes() {
  // The bar is left out of both panes. With a 200 by 100 control and a vertical bar from 146 to
  // 150, the panes are {0,0,146,100} and {150,0,200,100}.
  const TRect bar = SplitterMain()->BarRect;
  const int w = Width(), h = Height();
  if (SplitterMain()->Vertical()) {
    PaneInfos(0)->PaneRect = TRect{0, 0, bar.left, h};
    PaneInfos(1)->PaneRect = TRect{bar.right, 0, w, h};
  } else {
    PaneInfos(0)->PaneRect = TRect{0, 0, w, bar.top};
    PaneInfos(1)->PaneRect = TRect{0, bar.bottom, w, h};
  }
  PlacePanes();
}

void TJovCustomSplitControl::PlacePanes() {
  for (size_t i = 0; i < panes_.size() && i < infos_.size(); ++i) {
    TRect r = InflatedRect(infos_[i]->PaneRect, -borderWidth_);
    const TRect& p = infos_[i]->PaneRect;
    // These two frames have two lines on one pair of sides and one on the other: the lowered one
    // is thicker at the left and top, the raised one at the right and bottom.
    if (borderStyle_ == lsLoweredspb) r = TRect{p.left + 2, p.top + 2, p.right - 1, p.bottom - 1};
    if (borderStyle_ == lsRaisedspb) r = TRect{p.left + 1, p.top + 1, p.right - 2, p.bottom - 2};
    // A pane narrower than its frame would get a negative size: 3 wide with a border of 2 gives
    // -1, which becomes 0.
    panes_[i]->SetBounds(r.left, r.top, std::max<int>(r.right - r.left, 0), std::max<int>(r.bottom - r.top, 0));
  }
}

void TJovCustomSplitControl::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  // The order matters: AddStreamedPane appends panes as they arrive, so writing them in order
  // gives each its place again.
  for (TJovSplitPane* pane : panes_) Proc(pane);
}

void TJovCustomSplitControl::AddStreamedPane(TJovSplitPane* Pane) {
  // The first pane from a stream replaces the ones the constructor made; those after it are only
  // appended. The defaults are swapped out before they are deleted, so panes_ never holds a
  // pointer to a deleted pane.
  if (!panesRead_) {
    panesRead_ = true;
    std::vector<TJovSplitPane*> defaults;
    defaults.swap(panes_);
    for (TJovSplitPane* pane : defaults) delete pane;
  }
  Pane->SetParent(this);
  panes_.push_back(Pane);
}

void TJovCustomSplitControl::Loaded() {
  // Reset so that another load would replace the panes again.
  panesRead_ = false;
  // A stream with fewer panes than the control has: the rest are new.
  while (panes_.size() < infos_.size()) {
    auto* pane = new TJovSplitPane(this);
    pane->SetParent(this);
    panes_.push_back(pane);
  }
  inherited::Loaded();
  // Here the values go from pane to info, the reverse of Changed, because the stream has set them
  // on the panes.
  for (size_t i = 0; i < panes_.size() && i < infos_.size(); ++i) {
    infos_[i]->BeginUpdate();
    infos_[i]->SetAutoScroll(panes_[i]->AutoScroll());
    infos_[i]->SetColor(panes_[i]->Color());
    infos_[i]->EndUpdate(false);
  }
  // Inside another split pane the layout waits for the first resize.
  if (!dynamic_cast<TJovSplitPane*>(Parent())) Changed(this);
}

void TJovCustomSplitControl::CreateParams(TCreateParams& Params) {
  inherited::CreateParams(Params);
  // Keeps the bars and frames from being painted over the pane windows.
  Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void TJovCustomSplitControl::Paint() {
  TCanvas* canvas = Canvas();
  for (auto& s : splitters_) {
    const TRect& r = s->BarRect;
    // A bar that was never laid out, or has no room, has an empty rectangle and is passed over.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(s->Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(s->Color());
    canvas->FillRect(r);
  }
  for (auto& info : infos_) {
    // A copy, since drawing the frame shrinks the rectangle and PaneRect must keep its size for
    // the next layout.
    TRect r = info->PaneRect;
    if (r.right - r.left > 1 && r.bottom - r.top > 1) DrawBorderStyleFrame(canvas, r, borderStyle_, 0);
  }
}

void TJovCustomSplitControl::Dispatch(TMessage& Message) {
  // Reporting the background as erased avoids flicker, as Paint and the pane windows fill the
  // area. At design time the normal erasing stays.
  if (Message.Msg == WM_ERASEBKGND && !Designing()) {
    Message.Result = 1;
    return;
  }
  inherited::Dispatch(Message);
}

void TJovCustomSplitControl::Resize() {
  if (!Loading()) {
    // The layout comes first, so that code called from the base class's Resize finds the panes in
    // their new places.
    Changed(this);
    inherited::Resize();
  }
}

int TJovCustomSplitControl::HitTest(TPoint P) const {
  for (size_t i = 0; i < splitters_.size(); ++i) {
    // The frame strips beside a bar count as part of it. A bar from 146 to 150 with a border of 2
    // is hit from 144 to 151, as PtInRect leaves out the right edge. Where two bars meet, the one
    // with the lower index wins.
    TRect r = InflatedRect(splitters_[i]->BarRect, borderWidth_);
    if (PtInRect(&r, P)) return int(i);
  }
  return -1;
}

// Inverts the pixels on the screen itself, so the line also shows over the pane windows. A second
// call with the same BarRect restores them, so calls must come in pairs with no change of BarRect
// between the two.
void TJovCustomSplitControl::DrawDragLine() {
  if (dragIndex_ < 0 || !HandleAllocated()) return;
  const TJovCustomSplitter* s = splitters_[size_t(dragIndex_)].get();
  TRect r = s->BarRect;
  if (s->Vertical()) r.left -= borderWidth_ + 1;
  else r.top -= borderWidth_ + 1;
  const TPoint origin = ClientToScreen(TPoint{0, 0});
  OffsetRect(&r, origin.x, origin.y);
  HDC dc = GetDC(nullptr);
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, 0, 0, DSTINVERT);
  ReleaseDC(nullptr, dc);
}

void TJovCustomSplitControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // A second press during a drag is ignored; starting again would leave the first line on the
  // screen.
  if (Button != mbLeft || dragIndex_ >= 0) return;
  int hit = HitTest(TPoint{X, Y});
  if (hit < 0) return;
  last_ = TPoint{X, Y};
  dragIndex_ = hit;
  DrawDragLine();
}

void TJovCustomSplitControl::MouseMove(TShiftState Shift, int X, int Y) {
  inherited::MouseMove(Shift, X, Y);
  if (dragIndex_ < 0) {
    auto isSplit = [](TCursor C) { return C == crHSplit || C == crVSplit || C == crCross; };
    int hit = HitTest(TPoint{X, Y});
    if (hit >= 0) {
      // Only a cursor that is not a split cursor is saved. Otherwise moving straight from one bar
      // to another would save the split cursor, and the real one would be lost.
      if (!isSplit(Cursor())) savedCursor_ = Cursor();
      SetCursor(splitters_[size_t(hit)]->Vertical() ? crHSplit : crVSplit);
    } else if (isSplit(Cursor())) {
      SetCursor(savedCursor_);
    }
    return;
  }
  if (OnSplitChanging) OnSplitChanging(this);
  // Removes the line at the old place. BarRect may change only after this call; the one at the end
  // draws the line at the new place.
  DrawDragLine();
  TJovCustomSplitter* s = splitters_[size_t(dragIndex_)].get();
  TRect& bar = s->BarRect;
  const TRect& range = s->DragRect;
  if (s->Vertical()) {
    // last_ moves only as far as the bar did, so the pointer keeps its distance from the bar at a
    // limit. With the bar at 100, last_.x at 102 and X at 170, 168 is clamped to 146 and last_.x
    // becomes 148. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp does not allow.
    int left = std::clamp<int>(bar.left + X - last_.x, range.left, std::max<int>(range.right - s->Width(), range.left));
    last_.x += left - bar.left;
    OffsetRect(&bar, left - bar.left, 0);
  } else {
    int top = std::clamp<int>(bar.top + Y - last_.y, range.top, std::max<int>(range.bottom - s->Width(), range.top));
    last_.y += top - bar.top;
    OffsetRect(&bar, 0, top - bar.top);
  }
  DrawDragLine();
}

void TJovCustomSplitControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  inherited::MouseUp(Button, Shift, X, Y);
  if (dragIndex_ < 0) return;
  // The line has to go while dragIndex_ is still set, since DrawDragLine does nothing without it.
  DrawDragLine();
  TJovCustomSplitter* s = splitters_[size_t(dragIndex_)].get();
  dragIndex_ = -1;
  // Only now does the drag become a position: the setter notifies the control, which lays out the
  // panes. If the bar came back to where it started, no layout runs.
  s->SetPosition(s->Vertical() ? int(s->BarRect.left) : int(s->BarRect.top));
  if (OnSplitChange) OnSplitChange(this, s);
  Invalidate();
}

// ---------------------------------------------------------------------------
// TJov3PaneSplitCtrl

TJov3PaneSplitCtrl::TJov3PaneSplitCtrl(TComponent* AOwner) : TJovCustomSplitControl(AOwner) {
  // While the base constructor ran, virtual calls still went to the base versions, so nothing
  // asked for the second bar before it is made here.
  AddPane();
  TJovCustomSplitter* s = AddSplitter<TJovCustomSplitter>();
  s->Locked = true;
  s->SetDirection(sdHorizontal);
  s->Locked = false;
  Changed(this);
}

void TJov3PaneSplitCtrl::SetSplitterPlace(TJovSplitterPlace Value) {
  if (Value == place_) return;
  place_ = Value;
  Changed(this);
}

void TJov3PaneSplitCtrl::Changed(TObject* Sender) {
  TJovCustomSplitter* s2 = Splitter2();
  // Locked, because the new direction would otherwise notify the control and enter this method
  // again. The direction must be right before the inherited call lays out the bars.
  s2->Locked = true;
  s2->SetDirection(SplitterMain()->Vertical() ? sdHorizontal : sdVertical);
  s2->Locked = false;
  inherited::Changed(Sender);
}

void TJov3PaneSplitCtrl::ComputeSplitters() {
  // The main bar comes first, as the second one only spans the part on one side of it. With the
  // main bar from 146 to 150 in a 200 by 100 control, ossOdd gives the area {0,0,146,100} and the
  // other place gives {150,0,200,100}.
  inherited::ComputeSplitters();
  const TRect main = SplitterMain()->BarRect;
  const int w = Width(), h = Height();
  TRect area;
  if (SplitterMain()->Vertical())
    area = place_ == ossOdd ? TRect{0, 0, main.left, h} : TRect{main.right, 0, w, h};
  else
    area = place_ == ossOdd ? TRect{0, 0, w, main.top} : TRect{0, main.bottom, w, h};
  FitSplitter(Splitter2(), area);
}

void TJov3PaneSplitCtrl::ComputePanes() {
  const TRect m = SplitterMain()->BarRect, b = Splitter2()->BarRect;
  const int w = Width(), h = Height();
  TRect& p0 = PaneInfos(0)->PaneRect;
  TRect& p1 = PaneInfos(1)->PaneRect;
  TRect& p2 = PaneInfos(2)->PaneRect;
  // In all four layouts pane 0 holds the top left corner and pane 2 reaches the bottom edge. Under
  // a vertical main bar pane 2 lies below the second bar, under a horizontal one below the main
  // bar, and pane 1 takes what is left. The branches differ only in which part the second bar
  // divides.
  if (SplitterMain()->Vertical()) {
    if (place_ == ossOdd) {
      p0 = TRect{0, 0, m.left, b.top};
      p2 = TRect{0, b.bottom, m.left, h};
      p1 = TRect{m.right, 0, w, h};
    } else {
      p0 = TRect{0, 0, m.left, h};
      p1 = TRect{m.right, 0, w, b.top};
      p2 = TRect{m.right, b.bottom, w, h};
    }
  } else {
    if (place_ == ossOdd) {
      p0 = TRect{0, 0, b.left, m.top};
      p1 = TRect{b.right, 0, w, m.top};
      p2 = TRect{0, m.bottom, w, h};
    } else {
      p0 = TRect{0, 0, w, m.top};
      p2 = TRect{0, m.bottom, b.left, h};
      p1 = TRect{b.right, m.bottom, w, h};
    }
  }
  PlacePanes();
}
