// The tool window: the base of every dockable bar. It lives in a dock
// (TDock97) or floats as a small captioned popup beside its form, parented
// meanwhile to a hidden stand-by form (TFloatingWindowParent) that stands for
// the real one. This header covers its data, re-parenting, sizes, visibility
// and activation of the floating window, frames and captions, and the
// interactive loops: dragging between docks and floating, sizing a floating
// window, its close button.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "dock97.h"
#include "forms.h"
#include "hooks97.h"

class TCustomToolWindow97;

// The hidden form a floating bar stands on.
class TFloatingWindowParent : public TForm {
  ORVO_CLASS(TFloatingWindowParent, TForm)
  explicit TFloatingWindowParent(TComponent* AOwner);
  // The form it stands for.
  TForm* OwnerForm() const { return ownerForm_; }
  void SetOwnerForm(TForm* Value) { ownerForm_ = Value; }
  void Dispatch(TMessage& Message) override;

 private:
  TForm* ownerForm_ = nullptr;
};

// The private message that redraws a docked bar's frame.
inline constexpr UINT WM_TB97PAINTDOCKEDNCAREA = 6063;

// Placement store hooks (see LoadPlacementExtras).
using TPlacementReadIntProc =
    std::function<int(const std::string& ToolbarName, const std::string& Value, int Default, void* ExtraData)>;
using TPlacementReadStringProc = std::function<std::string(
    const std::string& ToolbarName, const std::string& Value, const std::string& Default, void* ExtraData)>;
using TPlacementWriteIntProc =
    std::function<void(const std::string& ToolbarName, const std::string& Value, int Data, void* ExtraData)>;
using TPlacementWriteStringProc = std::function<void(const std::string& ToolbarName, const std::string& Value,
                                                     const std::string& Data, void* ExtraData)>;

class TCustomToolWindow97 : public TCustomControl {
  ORVO_CLASS(TCustomToolWindow97, TCustomControl)
  explicit TCustomToolWindow97(TComponent* AOwner);
  ~TCustomToolWindow97() override;

  // Properties (TToolbar97 publishes them).
  bool ActivateParent() const { return activateParent_; }
  void SetActivateParent(bool Value) { activateParent_ = Value; }
  bool CloseButton() const { return closeButton_; }
  void SetCloseButton(bool Value);
  TDock97* DefaultDock() const { return defaultDock_; }
  void SetDefaultDock(TDock97* Value);
  TDockableTo DockableTo() const { return dockableTo_; }
  void SetDockableTo(TDockableTo Value) { dockableTo_ = Value; }
  // The dock the bar sits in; none floats it (EInvalidOperation "Control
  // '%s' has no parent window" without a form to float on).
  TDock97* DockedTo() const { return dockedTo_; }
  void SetDockedTo(TDock97* Value);
  int DockPos() const { return dockPos_; }
  void SetDockPos(int Value);
  int DockRow() const { return dockRow_; }
  void SetDockRow(int Value);
  bool DragHandle() const { return dragHandle_; }
  void SetDragHandle(bool Value);
  bool FullSize() const { return fullSize_; }
  void SetFullSize(bool Value);
  bool HideWhenInactive() const { return hideWhenInactive_; }
  void SetHideWhenInactive(bool Value) { hideWhenInactive_ = Value; }
  // The floating window has a sizing frame.
  bool FloatResizable() const { return floatResizable_; }
  void SetFloatResizable(bool Value);

  bool IsDocked() const { return isDocked_; }
  // The screen position of the floating window, kept while docked.
  TPoint FloatPosition() const { return floatPosition_; }
  void SetFloatPosition(TPoint Value) { floatPosition_ = Value; }
  bool DimmedCaption() const { return dimmedCaption_; }
  TFloatingWindowParent* StandbyForm() const { return standbyForm_; }
  // Read from the form's stream: the bar was saved while the program ran.
  bool SavedAtRunTime() const { return savedAtRunTime_; }
  void SetSavedAtRunTime(bool Value) { savedAtRunTime_ = Value; }

  TNotifyEvent OnClose;
  TNotifyEvent OnDockChanged;
  TNotifyEvent OnDockChanging;
  TNotifyEvent OnMove;
  TNotifyEvent OnRecreated;
  TNotifyEvent OnRecreating;
  TNotifyEvent OnVisibleChanged;

  // Docks (a TDock97), floats (a form) or removes (none) the bar.
  // EInvalidOperation "A tool window can only be placed on a TDock97 or
  // directly on the form" for anything else.
  void SetParent(TWinControl* NewParent) override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TRect ClientRect() override;

  void BeginUpdate();
  void EndUpdate();
  // Lays the children out for where the bar is and sizes it to them.
  void RearrangeBar();
  void ArrangeForDock(int LaidOut, TDock97* TargetDock, bool Resize);
  // The row thickness the bar has where it is (client pixels).
  void DockedThickness(int& Thickness);
  bool ShouldBeVisible();
  void SyncVisibility();
  // Keeps the bar (floating only) inside the work area; with
  // OnlyIfOffScreen only when it lies wholly outside.
  void KeepOnScreen(bool OnlyIfOffScreen);
  void PostNCRedraw();
  void FlushNCRedraw();
  // The floating caption (in the window's coordinates when InWindow).
  void CaptionRect(bool InWindow, bool WithoutCloseButton, TRect& R);
  // The frame's share of the outer size where the bar is now.
  TPoint NonClientSize();
  void CloseButtonRect(bool InWindow, TRect& R);

  // The layout operations a bar class fills in.
  // The client thickness across a dock of that orientation.
  virtual void GetBarThickness(int& Thickness, int Orientation);
  // The smallest client size of a floating window.
  virtual void GetMinimumClientSize(int& MinWidth, int& MinHeight);
  // Lays the children out as they would stand in TargetDock (none:
  // floating), moving them only with CanMoveControls; returns the client
  // size they need. LaidOutOrientation is how they stand now.
  virtual void LayoutChildControls(bool CanMoveControls, int LaidOutOrientation, TDock97* TargetDock,
                                   TPoint& ClientSize);
  // A size change that did not come from the library.
  virtual void BoundsSizeChanging(int NewWidth, int NewHeight);

  // Placement store hooks.
  virtual void LoadPlacementExtras(const TPlacementReadIntProc& ReadInt, const TPlacementReadStringProc& ReadString,
                                   void* ExtraData);
  virtual void SavePlacementExtras(const TPlacementWriteIntProc& WriteInt,
                                   const TPlacementWriteStringProc& WriteString, void* ExtraData);

  void Loaded() override;
  void Dispatch(TMessage& Message) override;
  HPALETTE GetPalette();

  // The interactive loops (normally started by the mouse).
  void BeginMoving(int InitX, int InitY);
  void BeginSizing(UINT HitTest, bool& Accepted, TRect& NewRect);
  void TrackCloseButton();

 protected:
  // "SavedAtRunTime", written (always True) unless the bar is designed.
  void DefineProperties(TFiler* Filer) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void AlignControls(TControl* AControl, TRect& Rect) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // May a press on this child start a drag of the bar?
  virtual bool ChildLetsDrag(TControl* Control);
  // Fills AlignChildren, SizeCorners, ClipSizingCursor.
  virtual void QueryWindowOptions();
  virtual void AfterLoad() {}
  virtual void SizingStarted(UINT HitTest) { (void)HitTest; }
  virtual void SizingEnded(bool Accepted) { (void)Accepted; }
  virtual void SizingStep(TRect& NewRect, const TRect& StartRect) {
    (void)NewRect;
    (void)StartRect;
  }

  bool PointBlocksDrag(TPoint P);
  bool Designing() const { return ComponentState().Contains(csDesigning); }
  bool Loading() const { return ComponentState().Contains(csLoading); }
  bool BeingDestroyed() const { return ComponentState().Contains(csDestroying); }

  bool alignChildren_ = true;
  bool sizeCorners_ = true;
  bool clipSizingCursor_ = true;
  int internalBoundsCount_ = 0;

 private:
  friend class TDock97;
  friend void ToolWindowHookSink(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);
  void SetDimmedCaption(bool Value);
  void SyncFloatingList();
  void NotifyMoved();
  void PaintDockedNC(HRGN Region);
  void PaintFloatingNC(HRGN Region, bool Frame, bool CloseBtn, bool CaptionPart);
  void CMShowingChanged(TMessage& Message);
  void WMActivate(TMessage& Message);
  void WMMouseActivate(TMessage& Message);
  void WMNCCalcSize(TMessage& Message);
  void WMNCHitTest(TMessage& Message);
  void WMNCLButtonDown(TMessage& Message);
  void WMMove(TMessage& Message);
  // The drag loop's parts.
  struct TDragState;
  struct TSizeState;
  void DragStep(TDragState& S);
  bool DockHitTest(TDragState& S, TDock97* Dock, TPoint P);
  void FinishMove(TDragState& S);
  void SizingMouseMove(TSizeState& S);

  int dockPos_ = -1;
  int dockRow_ = 0;
  bool isDocked_ = false;
  TDock97* dockedTo_ = nullptr;
  TDock97* defaultDock_ = nullptr;
  bool activateParent_ = true;
  bool hideWhenInactive_ = true;
  bool closeButton_ = true;
  bool fullSize_ = false;
  bool floatResizable_ = true;
  bool dragHandle_ = true;
  TDockableTo dockableTo_{dpTop, dpBottom, dpLeft, dpRight};
  int laidOutOrientation_ = 0;
  bool laidOutOrientationSet_ = false;
  int updateCount_ = 0;
  int moveEventLock_ = 0;
  int hideLock_ = 0;
  bool arrangePending_ = false;
  bool dimmedCaption_ = false;
  TPoint floatPosition_{0, 0};
  bool savedAtRunTime_ = false;
  TFloatingWindowParent* standbyForm_ = nullptr;
  bool closePressed_ = false;
};

// The hook sink of every tool window: keeps floating windows in step with
// their forms.
void ToolWindowHookSink(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);

// Every bar whose parent is a stand-by form (null while there is none).
int FloatingWindowCount();
TCustomToolWindow97* FloatingWindows(int Index);

// Module routines.
int FloatCaptionHeight();
TPoint FloatFrameSize(bool Resizable);
void AddFloatNCSize(TPoint& Size, bool Resizable);
void AddDockedNCSize(TPoint& Size, bool Vertical, bool DragHandle);
TRect WorkAreaRect();
// An MDI child's frame; any other form (or a child without frame) itself.
TForm* MDIParentOf(TForm* Form);
// The bar's form: its parent form, or the form a stand-by form stands for.
TForm* ParentFormOf(TCustomToolWindow97* Bar);
// The same; EInvalidOperation "Control '%s' has no parent window" when none.
TForm* RequiredParentFormOf(TCustomToolWindow97* Bar);
// The first enabled, visible window of the thread that is not Wnd nor the
// application's, preferring ones that are not topmost; 0 when none.
HWND NextTopLevelWindow(HWND Wnd);
void RefreshFrame(TControl* Control);
// Handles the queued paint messages only.
void PumpPaintMessages();
// New-style Windows (version 4 or later): small captions and DrawCaption.
// Tests may pretend an old system (0) or a new one (1); -1 asks the system.
bool NewStyleWindows();
void OverrideNewStyleWindows(int Value);
// The caption as it fits Width in DC: "..." replaces the end, never fewer
// than one character before the dots.
std::string FitCaption(HDC DC, const std::string& Caption, int Width);
// Inverts the frames of two rectangles in one step (either may be null).
void DrawXorFrame(HDC DC, const TRect* NewRect, const TRect* OldRect, int NewThickness, int OldThickness,
                  HBRUSH Brush, HBRUSH OldBrush);
