#include "oneinstance.h"

#include <psapi.h>

#include <cstdint>

#include "dialogs.h"
#include "forms.h"

namespace {

// Objects of the class in the program.
uint8_t instanceCount = 0;

std::string ProcessFileName(DWORD ProcessId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ProcessId);
  if (!process) return "";
  char path[MAX_PATH] = {};
  DWORD length = GetProcessImageFileNameA(process, path, MAX_PATH);
  CloseHandle(process);
  return length ? ExtractFileName(path) : "";
}

struct ProgramSearch {
  std::string fileName;
  HWND own;
  HWND found = nullptr;
};

BOOL CALLBACK FindProgramWindow(HWND Wnd, LPARAM Param) {
  auto* search = reinterpret_cast<ProgramSearch*>(Param);
  char className[32] = {};
  GetClassNameA(Wnd, className, sizeof className);
  if (Wnd == search->own || lstrcmpA(className, "TApplication") != 0) return TRUE;
  DWORD processId = 0;
  GetWindowThreadProcessId(Wnd, &processId);
  if (processId == GetCurrentProcessId()) return TRUE;
  if (!SameText(ProcessFileName(processId), search->fileName)) return TRUE;
  search->found = Wnd;
  return FALSE;
}

// The uppermost visible window that a window owns.
struct OwnedSearch {
  HWND owner;
  HWND front = nullptr;
};

BOOL CALLBACK FindUppermostOwned(HWND Wnd, LPARAM Param) {
  auto* search = reinterpret_cast<OwnedSearch*>(Param);
  if (GetWindow(Wnd, GW_OWNER) != search->owner || !IsWindowVisible(Wnd)) return TRUE;
  search->front = Wnd;
  return FALSE;
}

}  // namespace

TClass TJovOneInstance::StaticClassType() {
  static const TClassInfo info = TClassInfo::Of<TJovOneInstance>(
      "TJovOneInstance", {Published("Enabled", &TJovOneInstance::Enabled, &TJovOneInstance::SetEnabled),
                          Published("Mode", &TJovOneInstance::Mode, &TJovOneInstance::SetMode),
                          PublishedField("OnCustom", &TJovOneInstance::OnCustom)});
  return &info;
}

TJovOneInstance::TJovOneInstance(TComponent* AOwner) : TJovComponent(AOwner) {
  const uint8_t before = instanceCount++;
  if (before >= 1 && before <= 254) {
    // The object is not made: it does not count.
    --instanceCount;
    throw JovEOneInstError(ClassName(), 1);
  }
}

TJovOneInstance::~TJovOneInstance() { --instanceCount; }

void TJovOneInstance::Loaded() {
  TJovComponent::Loaded();
  if (ComponentState().Contains(csDesigning) || !enabled_ || !JovApplication->EarlierInstance()) return;
  switch (mode_) {
    case oiActivateOnly:
      ActivateEarlierInstance();
      break;
    case oiDefaultMessage:
      MessageDlg("\"" + Application->Title() + "\" " + kJovAlreadyStarted, mtInformation, {mbOK});
      ActivateEarlierInstance();
      break;
    case oiCustom:
      if (OnCustom) OnCustom(this);
      else ActivateEarlierInstance();
      break;
  }
  Application->Terminate();
  if (HaltProc) HaltProc();
}

void ActivateEarlierInstance() {
  if (!JovApplication->EarlierInstance()) return;
  const std::string title = Application->Title();
  HWND own = Application->Handle();
  // So that the search cannot find this instance itself.
  SetWindowTextA(own, "");
  HWND earlier = FindWindowA("TApplication", title.c_str());
  if (earlier == own) earlier = nullptr;
  if (!earlier) {
    // A program that has changed its title since it started is found by
    // its program file.
    ProgramSearch search{ExtractFileName(ParamStr(0)), own};
    EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
    earlier = search.found;
  }
  if (!earlier) return;
  if (IsIconic(earlier)) ShowWindow(earlier, SW_RESTORE);
  else BringWindowToTop(earlier);
  // The application's window is hidden: the window the user works in (the
  // uppermost of its visible forms, a dialog when one is open) comes
  // forward.
  OwnedSearch owned{earlier};
  EnumWindows(FindUppermostOwned, reinterpret_cast<LPARAM>(&owned));
  if (!owned.front) return;
  if (IsIconic(owned.front)) ShowWindow(owned.front, SW_RESTORE);
  SetForegroundWindow(owned.front);
  BringWindowToTop(owned.front);
}
