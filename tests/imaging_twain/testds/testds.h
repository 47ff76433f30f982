// The test data source: a TWAIN source DLL (DS_Entry) that Wine's source
// manager loads in place of its SANE source, serving native transfers of
// the images a test queues, and the exports through which the test steers
// it and reads what it was asked. The test loads the same file first, so
// the source manager's copy is the test's and keeps its state.
#pragma once
#include <windows.h>

// The source's product name.
#define TESTDS_PRODUCT "Orvo Test Source"

// The second device the source can announce.
#define TESTDS_PRODUCT2 "Orvo Test Source 2"

// Keys of TestDS_SetValue.
enum TestDsKey {
  // What the source signals through the application's message loop once it
  // is enabled, with or without its user interface: 1 "transfer ready" (the
  // default), 2 "close request" (the user cancelled, or the device failed),
  // 0 nothing.
  kDsUiAction = 0,
  kDsStatus = 1,            // the condition code DAT_STATUS gives; -1: that of the last failure
  kDsSmallHandle = 2,       // the next native transfers answer XFERDONE with handle 5 (a count)
  kDsFailCondition = 3,     // the condition code of the answers set by TestDS_Answer
  kDsEnableCheckStatus = 4, // MSG_ENABLEDS answers TWRC_CHECKSTATUS (and enables)
  // Devices the source announces to the source manager when it looks for
  // sources (once per process): 1 (the default), 2 (TESTDS_PRODUCT and
  // TESTDS_PRODUCT2) or 0 (none: no source is installed).
  kDsDevices = 5,
  kDsKeyCount = 6,
};

// Exports (stdcall):
//   void TestDS_Reset()                       forget images, answers, values and the log (the
//                                             devices announced stay)
//   void TestDS_AddImage(const void*, DWORD)  a packed DIB for the next native transfer
//   void TestDS_SetValue(int key, int value)
//   void TestDS_Answer(DWORD dg, WORD dat, WORD msg, WORD rc, int times)
//                                             the next `times` such triplets answer rc
//   void TestDS_SetCap(WORD cap, WORD conType, const void* container, DWORD size)
//                                             what MSG_GET of the capability gives
//   const char* TestDS_Log()                  one line per triplet, "\n" after each; OPENDS
//                                             names the device opened
//   void TestDS_AppIdentity(void* out)        the application identity of MSG_OPENDS
//   int TestDS_State()                        the TWAIN state, 3 to 7
using TestDS_ResetProc = void(WINAPI*)();
using TestDS_AddImageProc = void(WINAPI*)(const void* Dib, DWORD Size);
using TestDS_SetValueProc = void(WINAPI*)(int Key, int Value);
using TestDS_AnswerProc = void(WINAPI*)(DWORD DG, WORD DAT, WORD MSG, WORD Rc, int Times);
using TestDS_SetCapProc = void(WINAPI*)(WORD Cap, WORD ConType, const void* Container, DWORD Size);
using TestDS_LogProc = const char*(WINAPI*)();
using TestDS_AppIdentityProc = void(WINAPI*)(void* Identity);
using TestDS_StateProc = int(WINAPI*)();
