#include "hooks97.h"

#include <vector>

namespace {

struct THookSinkEntry {
  THookSinkProc Sink;
  int RefCount;
  THookSinkKinds Kinds;
  int Acquired;  // the references that counted hooks up (not register-only)
};

struct THookSlotState {
  int HookType;
  HOOKPROC Proc;
  HHOOK Handle;
  int UseCount;
};

LRESULT CALLBACK CallWndProcHook(int Code, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK CBTHook(int Code, WPARAM WParam, LPARAM LParam);
LRESULT CALLBACK GetMessageHook(int Code, WPARAM WParam, LPARAM LParam);

THookSlotState Slots[3] = {
    {WH_CALLWNDPROC, CallWndProcHook, nullptr, 0},
    {WH_CBT, CBTHook, nullptr, 0},
    {WH_GETMESSAGE, GetMessageHook, nullptr, 0},
};

// Made by the first registration, freed as soon as it is empty.
std::vector<THookSinkEntry>* SinkList = nullptr;

THookSinkEntry* FindEntry(THookSinkProc Sink);

// Calls every entry that wants Kind, from a copy of the list: a sink may
// add or remove entries (freeing components). One removed meanwhile is not
// called; the others are, whatever moved in the list.
void DispatchToSinks(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam) {
  if (!SinkList) return;
  std::vector<THookSinkProc> sinks;
  for (const THookSinkEntry& e : *SinkList)
    if (e.Kinds.Contains(Kind)) sinks.push_back(e.Sink);
  for (THookSinkProc sink : sinks) {
    const THookSinkEntry* entry = FindEntry(sink);
    if (!entry || !entry->Kinds.Contains(Kind)) continue;
    try {
      sink(Kind, Wnd, WParam, LParam);
    } catch (...) {
      // A failing sink must not stop the others nor the hook chain.
    }
  }
}

LRESULT CALLBACK CallWndProcHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HC_ACTION && SinkList) {
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(LParam);
    if (cwp->message == WM_ACTIVATEAPP)
      DispatchToSinks(hkActivateApp, cwp->hwnd, cwp->wParam, cwp->lParam);
    else if (cwp->message == WM_WINDOWPOSCHANGED)
      DispatchToSinks(hkWindowPosChanged, cwp->hwnd, cwp->wParam, cwp->lParam);
  }
  return CallNextHookEx(Slots[hsCallWndProc].Handle, Code, WParam, LParam);
}

LRESULT CALLBACK CBTHook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HCBT_DESTROYWND && SinkList) DispatchToSinks(hkDestroyWindow, reinterpret_cast<HWND>(WParam), 0, 0);
  return CallNextHookEx(Slots[hsCBT].Handle, Code, WParam, LParam);
}

LRESULT CALLBACK GetMessageHook(int Code, WPARAM WParam, LPARAM LParam) {
  // Sees every message of the thread: the message number is tested first.
  if (Code == HC_ACTION && SinkList) {
    const auto* msg = reinterpret_cast<const MSG*>(LParam);
    if (msg->message == WM_MOUSEMOVE) DispatchToSinks(hkMouseMove, msg->hwnd, msg->wParam, msg->lParam);
  }
  return CallNextHookEx(Slots[hsGetMessage].Handle, Code, WParam, LParam);
}

THookSinkEntry* FindEntry(THookSinkProc Sink) {
  if (!SinkList) return nullptr;
  for (THookSinkEntry& e : *SinkList)
    if (e.Sink == Sink) return &e;
  return nullptr;
}

// Program end: no hook of the library outlives the module.
struct THookFinalizer {
  ~THookFinalizer() { FinalizeHookManager(); }
} Finalizer;

}  // namespace

THookSlots HookTypesOfKinds(THookSinkKinds Kinds) {
  THookSlots result;
  if (Kinds.Contains(hkActivateApp) || Kinds.Contains(hkWindowPosChanged)) result.Include(hsCallWndProc);
  if (Kinds.Contains(hkDestroyWindow)) result.Include(hsCBT);
  if (Kinds.Contains(hkMouseMove)) result.Include(hsGetMessage);
  return result;
}

void InstallHookSink(THookSinkProc Sink, THookSinkKinds Kinds, bool RegisterOnly) {
  THookSinkEntry* e = FindEntry(Sink);
  if (e) {
    ++e->RefCount;
  } else {
    if (!SinkList) SinkList = new std::vector<THookSinkEntry>;
    SinkList->push_back(THookSinkEntry{Sink, 1, Kinds, 0});
    e = &SinkList->back();
  }
  if (RegisterOnly) return;
  ++e->Acquired;
  AcquireHooks(HookTypesOfKinds(Kinds));
}

void RemoveHookSink(THookSinkProc Sink) {
  if (!SinkList) return;
  for (size_t i = 0; i < SinkList->size(); ++i) {
    THookSinkEntry& e = (*SinkList)[i];
    if (e.Sink != Sink) continue;
    const THookSinkKinds kinds = e.Kinds;
    // Hooks are counted down only for references that counted them up; the
    // register-only ones go first.
    const bool release = --e.RefCount < e.Acquired;
    if (release) --e.Acquired;
    if (e.RefCount <= 0) SinkList->erase(SinkList->begin() + std::ptrdiff_t(i));
    if (release) UninstallHooks(HookTypesOfKinds(kinds), false);
    break;
  }
  if (SinkList && SinkList->empty()) {
    delete SinkList;
    SinkList = nullptr;
  }
}

void AcquireHooks(THookSlots SlotSet) {
  for (int s = hsCallWndProc; s <= hsGetMessage; ++s) {
    if (!SlotSet.Contains(THookSlot(s))) continue;
    THookSlotState& slot = Slots[s];
    ++slot.UseCount;
    // A failed install stays 0 and is tried again by the next user.
    if (!slot.Handle) slot.Handle = SetWindowsHookExA(slot.HookType, slot.Proc, nullptr, GetCurrentThreadId());
  }
}

void UninstallHooks(THookSlots SlotSet, bool Force) {
  for (int s = hsCallWndProc; s <= hsGetMessage; ++s) {
    if (!SlotSet.Contains(THookSlot(s))) continue;
    THookSlotState& slot = Slots[s];
    if (slot.UseCount > 0) --slot.UseCount;
    if ((Force || slot.UseCount == 0) && slot.Handle) {
      UnhookWindowsHookEx(slot.Handle);
      slot.Handle = nullptr;
    }
  }
}

void FinalizeHookManager() {
  UninstallHooks(THookSlots{hsCallWndProc, hsCBT, hsGetMessage}, true);
  delete SinkList;
  SinkList = nullptr;
}

HHOOK HookHandle(THookSlot Slot) { return Slots[Slot].Handle; }
int HookUseCount(THookSlot Slot) { return Slots[Slot].UseCount; }
bool HookSinkListExists() { return SinkList != nullptr; }
int HookSinkCount() { return SinkList ? int(SinkList->size()) : 0; }

int HookSinkRefCount(THookSinkProc Sink) {
  const THookSinkEntry* e = FindEntry(Sink);
  return e ? e->RefCount : 0;
}

bool ThreadHasActiveWindow() { return GetActiveWindow() != nullptr; }

namespace {
void QuickSortRange(TList* List, int L, int R, TListSortCompareData Compare, intptr_t Data) {
  for (;;) {
    int i = L, j = R;
    void* pivot = List->Items((L + R) / 2);
    do {
      while (Compare(List->Items(i), pivot, Data) < 0) ++i;
      while (Compare(List->Items(j), pivot, Data) > 0) --j;
      if (i <= j) {
        List->Exchange(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) QuickSortRange(List, L, j, Compare, Data);
    L = i;
    if (i >= R) break;
  }
}
}  // namespace

void QuickSortList(TList* List, TListSortCompareData Compare, intptr_t Data) {
  if (!List || List->Count() < 2) return;
  QuickSortRange(List, 0, List->Count() - 1, Compare, Data);
}
