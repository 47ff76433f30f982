// The OLE drag and drop component: starts drags of files (or any payload of
// the drag source) out of the program, and accepts drops on one window,
// reading the dropped formats into a payload container for its events.
#pragma once
#include <windows.h>
#include <ole2.h>

#include "comobj.h"
#include "controls.h"
#include "dropsource.h"

class tqDragnDrop;

using TDragEnterProc = TEvent<void(TObject* Sender, TSourceTypes SourceType)>;
// X and Y are screen coordinates; the handler may refuse the drop or change
// the keys that decide the effect.
using TDragOverProc =
    TEvent<void(TObject* Sender, TSourceTypes SourceType, int X, int Y, TShiftState& KeyState, bool& Accept)>;
// Source holds what was read; the payload objects in it pass to the
// handler, which frees them (the container itself goes after the call). A
// handler that raises keeps only the payloads it took out of their slots
// (SetPayload(slot, nullptr)); the others are freed.
using TDragDropProc =
    TEvent<void(TObject* Sender, TSourceTypes SourceType, TDropObj* Source, int X, int Y, TShiftState KeyState)>;
using TDragLeaveProc = TEvent<void(TObject* Sender)>;
using TDragBeforeDropProc = TEvent<void(TObject* Sender)>;

// Without Shift a copy; Shift and Ctrl copy and link; Shift alone a move.
DWORD DropEffectFromShift(TShiftState Shift);

// The drop target a tqDragnDrop registers on its window.
class TDropTarget : public TInterfacedObject, public IDropTarget {
  ORVO_CLASS(TDropTarget, TInterfacedObject)
  // EDragDropOleError "Create, owner MUST be specified." without an owner.
  explicit TDropTarget(tqDragnDrop* Owner);
  ~TDropTarget() override;

  ORVO_IUNKNOWN
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* Data, DWORD KeyState, POINTL Point, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD KeyState, POINTL Point, DWORD* Effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* Data, DWORD KeyState, POINTL Point, DWORD* Effect) override;

  // The formats found in the data of the drag in progress.
  TSourceTypes Formats() const { return formats_; }

 protected:
  IUnknown* GetInterface(REFIID IID) override;

 private:
  void HoldData(IDataObject* Data);
  TDropObj* ReadPayload(IDataObject* Data);

  tqDragnDrop* owner_;
  IDataObject* data_ = nullptr;
  TSourceTypes formats_;
};

class tqDragnDrop : public TComponent, public TDropSourceOwner {
  ORVO_CLASS(tqDragnDrop, TComponent)
  // Starts OLE in the thread and makes the drop target (kept locked);
  // EOleSysError when OLE fails.
  explicit tqDragnDrop(TComponent* AOwner);
  ~tqDragnDrop() override;

  // The window that accepts drops (none by default): registered as the
  // drop target while set; EOleSysError when it cannot be.
  TWinControl* DropWindow() const { return dropWindow_; }
  void SetDropWindow(TWinControl* Value);

  TDragEnterProc OnDragEnter;
  TDragOverProc OnDragOver;
  TDragDropProc OnDragDrop;
  TDragLeaveProc OnDragLeave;
  TDragBeforeDropProc OnDragBeforeDrop;

  // Drags the payloads of Formats in Container (both stay the caller's)
  // modally; the effect the target chose (DROPEFFECT_NONE when cancelled),
  // -1 for no formats. EOleSysError when the drag fails.
  int DoDrag(TSourceTypes Formats, TDropObj* Container);
  // Drags the files of the list (full paths; stays the caller's).
  int DragFiles(TStrings* Files);

  // The last decision of the component's own drop target.
  bool DropAccepted() const override { return accept_; }
  void DragBeforeDrop() override;
  void SetAccept(bool Value) { accept_ = Value; }
  IDropTarget* DropTarget() const { return target_; }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void Revoke();

  TWinControl* dropWindow_ = nullptr;
  IDropTarget* target_ = nullptr;
  bool oleStarted_ = false;
  bool accept_ = false;
};
