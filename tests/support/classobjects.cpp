/*
 * Asks COM for a class again and again until it knows no server for it, restarting the RpcSs
 * service at most once on the way. NoServerOf first turns down a class that has a registry key,
 * then repeats AskFor until the answer is REGDB_E_CLASSNOTREG or the time is up; the last answer
 * decides the result. RestartComService uses WaitForState to see the service stopped before it
 * starts it again.
 */
#include "classobjects.h"

#include <cstdio>
#include <string>

#include "wait.h"

namespace orvo::test {
namespace {

std::string Hex(HRESULT Result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(Result));
  return text;
}

// What COM answers for Class: REGDB_E_CLASSNOTREG when it knows no server.
HRESULT AskFor(const CLSID& Class) {
  IClassFactory* factory = nullptr;
  const HRESULT result =
      CoGetClassObject(Class, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // Only the result code matters; a factory kept here would hold a reference to the very server
  // that should go away.
  if (factory) factory->Release();
  return result;
}

// Looks at the state before the clock, so it checks at least once. A failed query ends the wait
// with false.
bool WaitForState(SC_HANDLE Service, DWORD State, DWORD TimeoutMs) {
  SERVICE_STATUS status{};
  for (DWORD start = GetTickCount(); QueryServiceStatus(Service, &status); Sleep(50)) {
    if (status.dwCurrentState == State) return true;
    if (GetTickCount() - start > WaitMs(TimeoutMs)) return false;
  }
  return false;
}

// Stops and starts Wine's COM service (RpcSs).
bool RestartComService() {
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!manager) return false;
  SC_HANDLE service = OpenServiceA(manager, "RpcSs", SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS);
  bool restarted = false;
  if (service) {
    SERVICE_STATUS status{};
    // The result is not needed: if the service was stopped already, this fails and the wait for
    // SERVICE_STOPPED succeeds at once.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    restarted = WaitForState(service, SERVICE_STOPPED, 60000) &&
                (StartServiceA(service, 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING) &&
                WaitForState(service, SERVICE_RUNNING, 60000);
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return restarted;
}

}  // namespace

::testing::AssertionResult NoServerOf(const CLSID& Class, int TimeoutMs) {
  // A GUID in text form has 38 characters and a terminator, all ASCII, so 40 is enough and the
  // cast to char below loses nothing.
  wchar_t id[40] = {};
  StringFromGUID2(Class, id, 40);
  std::string key = "CLSID\\";
  for (const wchar_t* c = id; *c; ++c) key += char(*c);
  HKEY recorded = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &recorded) == ERROR_SUCCESS) {
    RegCloseKey(recorded);
    return ::testing::AssertionFailure() << "the class is recorded in the registry";
  }
  // S_FALSE, for a thread already initialized, counts as success and needs its own CoUninitialize;
  // a failure must not be balanced by one.
  const bool started = SUCCEEDED(CoInitialize(nullptr));
  bool restarted = false;
  const DWORD limit = WaitMs(DWORD(TimeoutMs));
  HRESULT answer = AskFor(Class);
  for (DWORD start = GetTickCount(); answer != REGDB_E_CLASSNOTREG; answer = AskFor(Class)) {
    const DWORD waited = GetTickCount() - start;
    // A server that is gone stays; one still running gets half the time to
    // end first.
    if (!restarted && (answer == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE) || waited > limit / 2)) {
      // Set before the attempt, so a restart that fails is not tried again.
      restarted = true;
      // Said in the log: a program killed or left running before this test is why.
      std::fprintf(stderr, "COM's service answered %s for the class; %s\n", Hex(answer).c_str(),
                   RestartComService() ? "restarted it" : "it did not restart");
      // Skips the time check, so that COM is asked once more even when the restart used up the
      // limit.
      continue;
    }
    if (waited > limit) break;
    Sleep(100);
  }
  if (started) CoUninitialize();
  if (answer == REGDB_E_CLASSNOTREG) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "COM still knows a server of the class after " << limit
                                       << " ms: it answers " << Hex(answer);
}

}  // namespace orvo::test
