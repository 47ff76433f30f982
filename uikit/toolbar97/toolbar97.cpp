/*
 * Lays out the controls of a toolbar in rows or a column, paints the separator lines between rows,
 * and lets a floating bar be resized in steps that fit its controls. The order of the controls is
 * kept in controlOrder_, which child insertions and removals update; BuildLineList turns it into
 * groups that end at separators, and LayoutChildControls places those groups. floatRightX_ is the
 * wrap limit of a floating bar, with 0 for one line. A resize runs SizingStarted, SizingStep and
 * SizingEnded in that order, sharing sizingInfo_: the start tries out widths with dry-run layouts,
 * the steps pick one, and the end keeps or drops it. The separator class reports size changes to
 * its bar and passes mouse presses on to it.
 */
#include "toolbar97.h"

#include <algorithm>
#include <climits>

#include "hooks97.h"

// ---------------------------------------------------------------------------
// TCustomToolbar97

ORVO_CLASS_INFO(TCustomToolbar97)

TClass TToolbar97::StaticClassType() {
  using W = TCustomToolWindow97;
  // A function-local static: built at the first call, and the same address is returned from then
  // on.
  static const TClassInfo info = TClassInfo::Of<TToolbar97>(
      "TToolbar97", {Published("ActivateParent", &W::ActivateParent, &W::SetActivateParent),
                     Published("CloseButton", &W::CloseButton, &W::SetCloseButton),
                     Published("DefaultDock", &W::DefaultDock, &W::SetDefaultDock),
                     Published("DockableTo", &W::DockableTo, &W::SetDockableTo),
                     Published("DockedTo", &W::DockedTo, &W::SetDockedTo),
                     Published("DockPos", &W::DockPos, &W::SetDockPos),
                     Published("DockRow", &W::DockRow, &W::SetDockRow),
                     Published("DragHandle", &W::DragHandle, &W::SetDragHandle),
                     Published("FullSize", &W::FullSize, &W::SetFullSize),
                     Published("HideWhenInactive", &W::HideWhenInactive, &W::SetHideWhenInactive),
                     Published("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder),
                     PublishedField("OnClose", &W::OnClose),
                     PublishedField("OnDockChanged", &W::OnDockChanged),
                     PublishedField("OnDockChanging", &W::OnDockChanging),
                     PublishedField("OnMove", &W::OnMove),
                     PublishedField("OnRecreated", &W::OnRecreated),
                     PublishedField("OnRecreating", &W::OnRecreating),
                     PublishedField("OnVisibleChanged", &W::OnVisibleChanged)});
  return &info;
}

TCustomToolbar97::TCustomToolbar97(TComponent* AOwner) : TCustomToolWindow97(AOwner), controlOrder_(new TList) {
  // The base constructor asked its own version.
  QueryWindowOptions();
  // Inside a constructor this runs the version of this class, so a derived class with other
  // options has to set them in its own constructor.
  QueryToolbarOptions();
}

TCustomToolbar97::~TCustomToolbar97() {
  Destroying();
  // Leaves the dock while the toolbar's own layout still stands.
  try {
    // An exception must not leave a destructor, as that would end the program, so a failing
    // SetParent is swallowed and the deletes below still run.
    SetParent(nullptr);
  } catch (...) {
  }
  delete sizingInfo_;
  sizingInfo_ = nullptr;
  delete controlOrder_;
  controlOrder_ = nullptr;
}

void TCustomToolbar97::QueryWindowOptions() {
  alignChildren_ = false;
  sizeCorners_ = false;
  clipSizingCursor_ = false;
}

void TCustomToolbar97::QueryToolbarOptions() {
  orderByPositionAfterLoad_ = true;
  orderByPositionWhileDesigning_ = true;
}

bool TCustomToolbar97::ChildLetsDrag(TControl* Control) { return dynamic_cast<TToolbarSep97*>(Control) != nullptr; }

// 0 removes the wrap limit. A changed value lays the bar out again at once, which is why the trial
// layouts of BuildSizeList write the field directly instead.
void TCustomToolbar97::SetFloatRightX(int Value) {
  if (floatRightX_ == Value) return;
  floatRightX_ = Value;
  RearrangeBar();
}

// Hidden controls count as visible while designing, so they keep a place in the bar.
bool TCustomToolbar97::IsControlVisible(TControl* Control) const {
  return Control->Visible() || Designing();
}

// The size across the row: the tallest control, or the widest one for orientation 2, and at least
// 8. Separators are skipped because the layout stretches them to the row's thickness; counting
// them would feed the old thickness back and the bar could not become thinner again.
void TCustomToolbar97::GetBarThickness(int& Thickness, int Orientation) {
  Thickness = 8;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!IsControlVisible(c) || dynamic_cast<TToolbarSep97*>(c)) continue;
    Thickness = std::max(Thickness, Orientation == 2 ? c->Width() : c->Height());
  }
}

void TCustomToolbar97::GetMinimumClientSize(int& MinWidth, int& MinHeight) {
  MinWidth = 0;
  MinHeight = 0;
}

namespace {
int CompareLeft(void* A, void* B, intptr_t) {
  return static_cast<TControl*>(A)->Left() - static_cast<TControl*>(B)->Left();
}
int CompareTop(void* A, void* B, intptr_t) {
  return static_cast<TControl*>(A)->Top() - static_cast<TControl*>(B)->Top();
}
// Data carries the order list. IndexOf gives -1 for a control that is not in it, so such a control
// sorts to the front.
int CompareByOrder(void* A, void* B, intptr_t Data) {
  auto* order = reinterpret_cast<TList*>(Data);
  return order->IndexOf(A) - order->IndexOf(B);
}
}  // namespace

// Cuts the visible controls into groups, each closed by its separator: A B | C gives {A, B, |} and
// {C}. A separator at the very end opens no empty group, since a group is made when its first
// control arrives.
void TCustomToolbar97::BuildLineList(std::vector<TLineGroup>& List, bool, int LaidOutOrientation, int) {
  List.clear();
  TList controls;
  for (int i = 0; i < ControlCount(); ++i)
    if (IsControlVisible(Controls(i))) controls.Add(Controls(i));
  // While designing, positions set the order: dragging a control reorders the bar. controlOrder_
  // is sorted too, hidden controls included, so that the new order outlasts this call. The axis is
  // the one the controls lie along now, not the one they are about to get.
  if (Designing() && orderByPositionWhileDesigning_) {
    auto compare = LaidOutOrientation == 2 ? CompareTop : CompareLeft;
    QuickSortList(controlOrder_, compare, 0);
    QuickSortList(&controls, compare, 0);
  } else {
    QuickSortList(&controls, CompareByOrder, reinterpret_cast<intptr_t>(controlOrder_));
  }
  bool startGroup = true;
  for (int i = 0; i < controls.Count(); ++i) {
    auto* c = static_cast<TControl*>(controls[i]);
    if (startGroup) {
      List.emplace_back();
      startGroup = false;
    }
    TLineGroup& g = List.back();
    g.controls.push_back(c);
    // The separator's own size stays out of the sums, so a group still fits on a line when just
    // its closing separator would run over the edge.
    if (dynamic_cast<TToolbarSep97*>(c)) {
      startGroup = true;
    } else {
      g.widths += c->Width();
      g.heights += c->Height();
    }
  }
}

// Measures the bar for TargetDock (null: floating) and, if CanMoveControls, also places the
// controls. Without it, control bounds, lineList_ and sepLines_ stay as they are, which
// BuildSizeList relies on. x runs along the row and y across it; orientation 2 swaps them when
// bounds and ClientSize are written.
void TCustomToolbar97::LayoutChildControls(bool CanMoveControls, int LaidOutOrientation, TDock97* TargetDock,
                                           TPoint& ClientSize) {
  const int o = DockOrientation(TargetDock);
  const bool docked = TargetDock != nullptr;

  // The wrap limit: never narrower than the widest control and the margins.
  int rightX = INT_MAX;
  if (o == 0 && floatRightX_ != 0) {
    rightX = floatRightX_;
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      // The 8 is the left and right margin of 4 each. It guarantees that a control at the start of
      // a line fits, so the wrap test inside a group cannot fire there.
      if (!dynamic_cast<TToolbarSep97*>(c) && IsControlVisible(c)) rightX = std::max(rightX, c->Width() + 8);
    }
  }
  int thick = 0;
  GetBarThickness(thick, o);
  int rowThick = thick;
  // Controls are centred in rowThick, but the reported size uses thick. With thick 22 and rowThick
  // 28, a control 22 high sits 3 pixels down while the bar still asks for 22.
  if (TargetDock && TargetDock == DockedTo()) DockedThickness(rowThick);

  std::vector<TLineGroup> temporary;
  std::vector<TLineGroup>& groups = CanMoveControls ? lineList_ : temporary;
  if (CanMoveControls) sepLines_.clear();
  BuildLineList(groups, !CanMoveControls, LaidOutOrientation, o);

  const int leftMargin = docked ? 0 : 4, rightMargin = docked ? 0 : 4;
  const int topMargin = docked ? 0 : 2, bottomMargin = docked ? 0 : 1;
  int y = topMargin, x = leftMargin, extent = leftMargin;

  if (groups.empty()) {
    // A bar without controls keeps 8 pixels of length: floating it measures 16 by 11 with its
    // margins, docked 8 by 8.
    extent += 8;
  } else {
    const bool wrapping = !docked;
    bool forceNewLine = false;
    TToolbarSep97* endingSep = nullptr;  // the separator the previous group ended with
    int extentBeforeSep = 0;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
      const TLineGroup& group = groups[gi];
      const int g = o == 2 ? group.heights : group.widths;
      if (wrapping && (forceNewLine || x + g + rightMargin > rightX)) {
        forceNewLine = false;
        x = leftMargin;
        // The first group has no line above it; if it is too wide, it is broken up between its
        // controls further down.
        if (gi > 0) {
          // The 6 extra pixels make room for the horizontal line that stands in for the separator.
          y += thick + 6;
          if (endingSep) {
            // Takes back the width of the separator that ended the line. Two buttons of 23 end at
            // 4 + 46 = 50, a separator of 6 takes extent to 56, and the wrap returns it to 50.
            extent = extentBeforeSep;
            if (CanMoveControls) {
              // The separator shrinks to no width, as Paint draws a line across the bar in its
              // place. The entry packs the top of the new line into the low 16 bits and the blank
              // flag into bit 16.
              endingSep->SetBounds(endingSep->Left(), endingSep->Top(), 0, endingSep->Height());
              sepLines_.push_back((y & 0xFFFF) | (int(endingSep->Blank()) << 16));
            }
          }
        }
      }
      endingSep = nullptr;
      extent = std::max(extent, x);
      for (TControl* c : group.controls) {
        auto* sep = dynamic_cast<TToolbarSep97*>(c);
        // A separator is measured by its set size, not its Width, which is 0 after it ended a
        // wrapped line.
        const int size = sep ? (o == 2 ? sep->SizeVert() : sep->SizeHorz()) : (o == 2 ? c->Height() : c->Width());
        // A group wider than the limit is broken between its controls, without the gap of 6.
        // forceNewLine then starts the next group on a line of its own, so it does not follow on
        // the remainder of this one.
        if (wrapping && !sep && x + size + rightMargin > rightX) {
          x = leftMargin;
          y += thick;
          forceNewLine = true;
        }
        if (CanMoveControls) {
          if (o != 2) {
            if (sep) c->SetBounds(x, y, sep->SizeHorz(), rowThick);
            else c->SetBounds(x, y + (rowThick - c->Height()) / 2, c->Width(), c->Height());
          } else {
            if (sep) c->SetBounds(y, x, rowThick, sep->SizeVert());
            else c->SetBounds(y + (rowThick - c->Width()) / 2, x, c->Width(), c->Height());
          }
        }
        if (sep) {
          endingSep = sep;
          // Read before the separator is added, for the case that the next group wraps.
          extentBeforeSep = extent;
        }
        x += size;
        extent = std::max(extent, x);
      }
    }
  }
  if (Designing()) Invalidate();
  extent += rightMargin;
  const int cross = y + thick + bottomMargin;
  ClientSize = o == 2 ? TPoint{cross, extent} : TPoint{extent, cross};
}

// Draws the lines for separators that ended a row. With thickness 22 the first row covers 2 to 23
// and the next starts at 30, so shadow and highlight at 26 and 27 lie in the middle of the gap.
void TCustomToolbar97::Paint() {
  TCustomToolWindow97::Paint();
  if (IsDocked() || !Parent()) return;
  TCanvas* canvas = Canvas();
  const int w = ClientWidth();
  for (int entry : sepLines_) {
    if ((entry >> 16) & 0xFF) continue;
    const int y = short(entry & 0xFFFF);
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(1, y - 4);
    canvas->LineTo(w - 1, y - 4);
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(1, y - 3);
    canvas->LineTo(w - 1, y - 3);
  }
}

// Outside the designer the layout follows controlOrder_, which holds the order of insertion, so
// the loaded positions are turned into that order here.
void TCustomToolbar97::AfterLoad() {
  if (!orderByPositionAfterLoad_) return;
  QuickSortList(controlOrder_, DockOrientation(DockedTo()) == 2 ? CompareTop : CompareLeft, 0);
}

void TCustomToolbar97::LoadPlacementExtras(const TPlacementReadIntProc& ReadInt, const TPlacementReadStringProc&,
                                           void* ExtraData) {
  // A missing value reads as 0, a bar on one line. The key must stay the same as in
  // SavePlacementExtras.
  if (ReadInt) SetFloatRightX(ReadInt(Name(), "FloatRightX", 0, ExtraData));
}

void TCustomToolbar97::SavePlacementExtras(const TPlacementWriteIntProc& WriteInt, const TPlacementWriteStringProc&,
                                           void* ExtraData) {
  if (WriteInt) WriteInt(Name(), "FloatRightX", floatRightX_, ExtraData);
}

void TCustomToolbar97::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_CONTROLLISTCHANGE) {
    TCustomToolWindow97::Dispatch(Message);
    if (!controlOrder_) return;
    void* control = reinterpret_cast<void*>(Message.WParam);
    // Every earlier entry goes before the control is added at the end, so it is listed once. A
    // removed control must not stay behind, because the position sorts read Left and Top through
    // these pointers.
    while (controlOrder_->Remove(control) != -1) {
    }
    if (Message.LParam) controlOrder_->Add(control);
    return;
  }
  TCustomToolWindow97::Dispatch(Message);
}

// Floating resize in steps.

void TCustomToolbar97::BuildSizeList(bool ByHeight) {
  std::vector<SIZE>& list = sizingInfo_->sizes;
  list.clear();
  const int saved = floatRightX_;
  // The trial limits go into floatRightX_ itself; the destructor puts the old one back on any way
  // out, exceptions included.
  struct Restore {
    int& value;
    int saved;
    ~Restore() { value = saved; }
  } restore{floatRightX_, saved};
  floatRightX_ = 0;
  const bool resizable = FloatResizable();
  auto outer = [&](TPoint client) {
    AddFloatNCSize(client, resizable);
    return SIZE{client.x & 0xFFFF, client.y & 0xFFFF};
  };
  TPoint s0{};
  LayoutChildControls(false, 0, nullptr, s0);
  list.push_back(outer(s0));
  int thick = 0;
  GetBarThickness(thick, 0);
  int limit = INT_MAX;
  for (int w = s0.x - 1; w >= thick + 8; --w) {
    if (w > limit) continue;
    floatRightX_ = w;
    TPoint s{};
    LayoutChildControls(false, 0, nullptr, s);
    // A width counts when the layout fills it exactly. If the rows come out narrower, the search
    // jumps down to that width, as the limits between would give the same rows.
    if (s.x == w) {
      const SIZE size = outer(s);
      // Of neighbouring widths with the same height the narrower one stays, so the bar has no
      // empty strip at its right.
      if (!list.empty() && list.back().cy == size.cy) list.pop_back();
      const bool listed = std::any_of(list.begin(), list.end(),
                                      [&](const SIZE& e) { return e.cx == size.cx && e.cy == size.cy; });
      if (!listed) list.push_back(size);
    } else if (s.x < w) {
      limit = s.x;
    }
  }
  if (ByHeight)
    std::stable_sort(list.begin(), list.end(), [](const SIZE& a, const SIZE& b) { return a.cy > b.cy; });
  else
    std::stable_sort(list.begin(), list.end(), [](const SIZE& a, const SIZE& b) { return a.cx > b.cx; });
}

std::vector<SIZE> TCustomToolbar97::SizingCandidates() const {
  return sizingInfo_ ? sizingInfo_->sizes : std::vector<SIZE>{};
}

// Candidates are sorted along the dragged edge: by height for top and bottom, by width otherwise.
void TCustomToolbar97::SizingStarted(UINT HitTest) {
  delete sizingInfo_;
  sizingInfo_ = new TSizingInfo;
  sizingInfo_->hitTest = HitTest;
  sizingInfo_->newFloatRightX = floatRightX_;
  sizingInfo_->byHeight = HitTest == HTTOP || HitTest == HTBOTTOM;
  BuildSizeList(sizingInfo_->byHeight);
  // Near the current edge the size stays, but never as far as a neighbour.
  const bool widths = HitTest == HTLEFT || HitTest == HTRIGHT;
  const int current = widths ? Width() : Height();
  int threshold = 12;
  for (const SIZE& s : sizingInfo_->sizes) {
    const int v = widths ? s.cx : s.cy;
    if (v == current) continue;
    // One less than the distance to the nearest other size, at most 12: with 120 now and a
    // neighbour at 112 the threshold is 7.
    threshold = std::min(threshold, std::abs(v - current) - 1);
  }
  sizingInfo_->threshold = std::max(threshold, 0);
}

void TCustomToolbar97::SizingStep(TRect& NewRect, const TRect& StartRect) {
  if (!sizingInfo_ || sizingInfo_->sizes.empty()) return;
  TSizingInfo& info = *sizingInfo_;
  POINT cursor{};
  GetCursorPos(&cursor);
  TPoint p{cursor.x - Left(), cursor.y - Top()};
  // For the left and top edges the distance is turned round, so that d is the size the bar would
  // have with that edge at the cursor.
  if (info.hitTest == HTLEFT) p.x = Width() - p.x;
  if (info.hitTest == HTTOP) p.y = Height() - p.y;
  const bool widths = info.hitTest == HTLEFT || info.hitTest == HTRIGHT;
  const int current = widths ? Width() : Height();
  LONG& d = widths ? p.x : p.y;
  const bool smaller = d < current;
  // The dead zone holds until the size has changed, and again once the cursor crosses to the other
  // side of the current size. In between it is off, so the choice follows the cursor.
  if (!info.dirty || smaller != info.lastSmaller) {
    info.dirty = false;
    info.lastSmaller = smaller;
    if (current - info.threshold <= d && d < current + info.threshold) d = current;
  }
  NewRect = StartRect;
  // Growing takes the smallest size above d, shrinking the largest one not above d. With widths
  // 200, 120 and 80 and 120 current, d 140 gives 200 and d 100 gives 80, while 108 to 131 is dead
  // zone and stays at 120.
  const bool growing = d > current;
  // The list runs from the largest to the smallest.
  const std::vector<SIZE>& list = info.sizes;
  auto along = [&](const SIZE& s) { return int(widths ? s.cx : s.cy); };
  const SIZE* pick = nullptr;
  if (growing) {
    for (auto it = list.rbegin(); it != list.rend(); ++it)
      if (along(*it) > d) {
        pick = &*it;
        break;
      }
    if (!pick) pick = &list.front();
  } else {
    for (const SIZE& s : list)
      if (along(s) <= d) {
        pick = &s;
        break;
      }
    if (!pick) pick = &list.back();
  }
  // The one-line size is the widest and the lowest, hence first in a list by width and last in one
  // by height.
  const SIZE& oneLine = info.byHeight ? list.back() : list.front();
  const int frame = FloatFrameSize(FloatResizable()).x;
  // One line is stored as 0, so the bar stays on one line when controls are added later. Otherwise
  // the frame comes off both sides: an outer width of 100 with a frame of 3 gives a limit of 94.
  info.newFloatRightX = (pick == &oneLine) ? 0 : int(pick->cx) - 2 * frame;
  switch (info.hitTest) {
    case HTRIGHT:
      NewRect.right = NewRect.left + pick->cx;
      NewRect.bottom = NewRect.top + pick->cy;
      break;
    // The edge opposite the dragged one stays in place, so here the left side moves; for HTTOP it
    // is the top.
    case HTLEFT:
      NewRect.left = NewRect.right - pick->cx;
      NewRect.bottom = NewRect.top + pick->cy;
      break;
    case HTBOTTOM:
      NewRect.bottom = NewRect.top + pick->cy;
      NewRect.right = NewRect.left + pick->cx;
      break;
    case HTTOP:
      NewRect.top = NewRect.bottom - pick->cy;
      NewRect.right = NewRect.left + pick->cx;
      break;
    default:
      break;
  }
  info.dirty = !EqualRect(&NewRect, &StartRect);
}

// Writes the field without a new layout. With no step in between, the accepted value equals the
// old one; a cancelled resize leaves it untouched.
void TCustomToolbar97::SizingEnded(bool Accepted) {
  if (sizingInfo_ && Accepted) floatRightX_ = sizingInfo_->newFloatRightX;
  delete sizingInfo_;
  sizingInfo_ = nullptr;
}

// ---------------------------------------------------------------------------
// TToolbarSep97

TClass TToolbarSep97::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TToolbarSep97>(
      "TToolbarSep97", {Published("Blank", &TToolbarSep97::Blank, &TToolbarSep97::SetBlank),
                        Published("SizeHorz", &TToolbarSep97::SizeHorz, &TToolbarSep97::SetSizeHorz),
                        Published("SizeVert", &TToolbarSep97::SizeVert, &TToolbarSep97::SetSizeVert)});
  return &info;
}

TToolbarSep97::TToolbarSep97(TComponent* AOwner) : TGraphicControl(AOwner) {
  // Without csCaptureMouse a press does not tie the mouse to the separator, which matters because
  // MouseDown hands the press to the bar. csOpaque goes because Paint leaves most of the area to
  // the background.
  SetControlStyle(ControlStyle() - TControlStyle{csCaptureMouse, csOpaque});
  SetBounds(0, 0, 6, 6);
}

void TToolbarSep97::SetParent(TWinControl* AParent) {
  // Tested before the base call, so a refused parent leaves the old one in place. Null is allowed,
  // for taking the separator off its bar.
  if (AParent && !dynamic_cast<TCustomToolbar97*>(AParent))
    throw EInvalidOperation("TToolbarSep97 can only be placed on a TToolbar97");
  TGraphicControl::SetParent(AParent);
}

void TToolbarSep97::SetBlank(bool Value) {
  if (blank_ == Value) return;
  blank_ = Value;
  Invalidate();
}

// The length in a horizontal or floating row; SizeVert is the one for a vertical dock. Values
// below 1 are ignored and the old size stays.
void TToolbarSep97::SetSizeHorz(int Value) {
  if (Value < 1 || sizeHorz_ == Value) return;
  sizeHorz_ = Value;
  if (auto* bar = dynamic_cast<TCustomToolbar97*>(Parent())) bar->RearrangeBar();
}

void TToolbarSep97::SetSizeVert(int Value) {
  if (Value < 1 || sizeVert_ == Value) return;
  sizeVert_ = Value;
  if (auto* bar = dynamic_cast<TCustomToolbar97*>(Parent())) bar->RearrangeBar();
}

void TToolbarSep97::Paint() {
  TGraphicControl::Paint();
  auto* bar = dynamic_cast<TCustomToolbar97*>(Parent());
  if (!bar) return;
  TCanvas* canvas = Canvas();
  if (ComponentState().Contains(csDesigning)) {
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->Pen()->SetStyle(psDot);
    // A clear brush keeps the dotted frame from filling the separator. The pen goes back to solid
    // below, as the lines after it use the same pen.
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, Width(), Height());
    canvas->Pen()->SetStyle(psSolid);
  }
  if (blank_) return;
  // In a vertical dock the line lies across the bar, elsewhere it stands upright. At a height of 6
  // the shadow is on row 2 and the highlight on row 3.
  if (DockOrientation(bar->DockedTo()) == 2 && bar->IsDocked()) {
    const int y = Height() / 2;
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(0, y - 1);
    canvas->LineTo(Width(), y - 1);
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(0, y);
    canvas->LineTo(Width(), y);
  } else {
    const int x = Width() / 2;
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(x - 1, 0);
    canvas->LineTo(x - 1, Height());
    canvas->Pen()->SetColor(clBtnHighlight);
    canvas->MoveTo(x, 0);
    canvas->LineTo(x, Height());
  }
}

// X and Y are relative to the separator; adding Left and Top turns them into the bar's client
// coordinates.
void TToolbarSep97::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  // A press on a separator drags the toolbar.
  if (auto* bar = dynamic_cast<TCustomToolbar97*>(Parent())) bar->MouseDown(Button, Shift, X + Left(), Y + Top());
}
