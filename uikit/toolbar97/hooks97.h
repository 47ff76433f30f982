// The toolbar library's window hook manager: one set of thread hooks shared
// by every tool window and toolbar button. Clients register a sink routine
// for the events they want; the manager installs the Windows hooks those
// events need, counts their users and removes each hook with its last user.
// Also the list sort that the dock and the toolbar order their bars with.
//
// Module-wide state, GUI thread only.
#pragma once
#include <windows.h>

#include <cstdint>

#include "classes.h"

enum THookSinkKind { hkActivateApp, hkWindowPosChanged, hkDestroyWindow, hkMouseMove };
using THookSinkKinds = TSet<THookSinkKind>;

// Kind, window, and the message's wParam and lParam (see InstallHookSink).
using THookSinkProc = void (*)(THookSinkKind Kind, HWND Wnd, WPARAM WParam, LPARAM LParam);

// The three hook slots, in table order.
enum THookSlot { hsCallWndProc, hsCBT, hsGetMessage };
using THookSlots = TSet<THookSlot>;

// hkActivateApp and hkWindowPosChanged need WH_CALLWNDPROC, hkDestroyWindow
// WH_CBT, hkMouseMove WH_GETMESSAGE.
THookSlots HookTypesOfKinds(THookSinkKinds Kinds);

// Registers Sink: a routine registered already gets one more reference (its
// kinds stay as first given); a new one is appended with Kinds. Unless
// RegisterOnly (a component being designed), the hooks of Kinds count up.
//   hkActivateApp, hkWindowPosChanged: the receiving window, the message's
//     wParam and lParam (a WINDOWPOS* for WM_WINDOWPOSCHANGED);
//   hkDestroyWindow: the window being destroyed, 0, 0;
//   hkMouseMove: the WM_MOUSEMOVE's window, key flags and client point.
void InstallHookSink(THookSinkProc Sink, THookSinkKinds Kinds, bool RegisterOnly);
// Drops one reference of Sink (its entry goes with the last) and counts down
// the hooks of its kinds, unless the reference was register-only. An
// unknown routine changes nothing.
void RemoveHookSink(THookSinkProc Sink);
// Counts the slots' users up, installing a missing hook.
void AcquireHooks(THookSlots Slots);
// Counts the slots' users down (never below 0) and removes a hook whose
// count reached 0, or every installed one of the set when Force.
void UninstallHooks(THookSlots Slots, bool Force);
// What the module's finalization does: every hook removed, the sinks
// forgotten.
void FinalizeHookManager();

// Inspection of the module state.
HHOOK HookHandle(THookSlot Slot);
int HookUseCount(THookSlot Slot);
bool HookSinkListExists();
int HookSinkCount();
// The reference count of Sink's entry; 0 when it is not registered.
int HookSinkRefCount(THookSinkProc Sink);

// A window of this thread is the active one: the library's sign that the
// application is active.
bool ThreadHasActiveWindow();

// Sorts the pointers of List in place (quicksort, not stable). Compare
// returns <0, 0 or >0; Data goes unchanged to every comparison.
using TListSortCompareData = int (*)(void* Item1, void* Item2, intptr_t Data);
void QuickSortList(TList* List, TListSortCompareData Compare, intptr_t Data);
