/*
 * Answers questions about the system by asking Windows and turning the replies into texts and
 * numbers. Small helpers fill the version and memory structures and cut buffers to length; the
 * free routines build on them, and the TJovSysInfo getters mostly forward to both. Two things are
 * remembered between calls: the platform flags, shared by the whole program, and each component's
 * copy of the environment. A failed query shows as "(Unknown)", an empty text or 0, depending on
 * the routine.
 */
#include "sysinfo.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "forms.h"
#include "printers.h"
#include "registry.h"

namespace {

OSVERSIONINFOA VersionInfo() {
  OSVERSIONINFOA info{};
  // The call reads this size to know which structure it was given and fails without it; the zeroed
  // fields then stay 0.
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  return info;
}

struct PlatformFlags {
  bool win95, winNT, newShell;
  PlatformFlags() {
    const OSVERSIONINFOA info = VersionInfo();
    win95 = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    winNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    // Only the major version counts: 3.51 gives false, 4.0 true.
    newShell = info.dwMajorVersion >= 4;
  }
};

const PlatformFlags& Flags() {
  // Built by the first call and kept until the process ends, so the later metric calls cost no
  // version query.
  static const PlatformFlags flags;
  return flags;
}

const char kUnknown[] = "(Unknown)";

MEMORYSTATUSEX MemoryStatus() {
  // The extended call: the plain one gives wrong figures beyond 4 GB.
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless the length is set beforehand.
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  return status;
}

// Capped because a 64-bit address space exceeds an int even in KB: 128 TB is 137438953472 KB and
// comes out as 2147483647, while 8 GB gives 8388608.
int Kilobytes(DWORDLONG Bytes) { return int(std::min<DWORDLONG>(Bytes / 1024, INT_MAX)); }

std::string Percent(int Value) { return Format("%d %%", Value); }

// The Windows calls return the text's length on success, 0 on failure, and the size they need when
// the buffer is too small. The last two both end as an empty text, so no partly filled buffer is
// read.
std::string CutTo(const char* Buffer, DWORD Length, DWORD Size) {
  return std::string(Buffer, Length < Size ? Length : 0);
}

}  // namespace

bool JovIsWin95() { return Flags().win95; }
bool JovIsWinNT() { return Flags().winNT; }
bool JovNewShell() { return Flags().newShell; }

int CaptionButtonWidth() { return GetSystemMetrics(SM_CXSIZE); }
int CaptionHeight() { return GetSystemMetrics(SM_CYCAPTION); }
int DialogFrameWidth() { return GetSystemMetrics(SM_CXDLGFRAME); }
int DialogFrameHeight() { return GetSystemMetrics(SM_CYDLGFRAME); }
int BorderWidth() { return GetSystemMetrics(SM_CXBORDER); }
int BorderHeight() { return GetSystemMetrics(SM_CYBORDER); }
int FrameWidth() { return GetSystemMetrics(SM_CXFRAME); }
int FrameHeight() { return GetSystemMetrics(SM_CYFRAME); }
// Systems before version 4 do not know the small-caption metrics, and GetSystemMetrics would
// answer 0 for them; the normal caption stands in, here and in the next two routines.
int SmallCaptionHeight() { return JovNewShell() ? GetSystemMetrics(SM_CYSMCAPTION) : CaptionHeight(); }
int SmallCaptionButtonWidth() { return JovNewShell() ? GetSystemMetrics(SM_CXSMSIZE) : CaptionButtonWidth(); }
int SmallIconWidth() { return JovNewShell() ? GetSystemMetrics(SM_CXSMICON) : CaptionButtonWidth(); }

int ScreenColorBits() {
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  if (!dc) return 0;
  // Colour depth may be spread over planes: 4 planes of 1 bit give 4, 1 plane of 32 bits gives 32.
  int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
  DeleteDC(dc);
  return bits;
}

int GetFreeResources(int Kind) {
  // Only the 16-bit USER of the Windows 95 family knows these figures; the
  // program needs an NT-family system, where there are none.
  (void)Kind;
  return 0;
}

std::string GetCurrentUserName() {
  char buffer[63] = {};
  DWORD size = sizeof buffer;
  if (!GetUserNameA(buffer, &size) || size == 0) return kUnknown;
  // GetUserNameA counts the closing zero in size, so "guest" reports 6 and is cut to 5. The test
  // for 0 above keeps the subtraction from wrapping round.
  return CutTo(buffer, size - 1, sizeof buffer);
}

std::string GetComputerNameText() {
  char buffer[16] = {};
  DWORD size = sizeof buffer;
  if (!GetComputerNameA(buffer, &size)) return kUnknown;
  // Unlike GetUserNameA, this call reports the length without the closing zero, so nothing is
  // subtracted.
  return CutTo(buffer, size, sizeof buffer);
}

std::string ProcessorTypeText(DWORD ProcessorType) {
  switch (ProcessorType) {
    case 386: return "Intel 386";
    case 486: return "Intel 486";
    case 586: return "Intel Pentium";
    case 2000:
    case 3000:
    // The three types share one text built from the number: 4000 gives "Mips R4000".
    case 4000: return "Mips R" + IntToStr(ProcessorType);
    case 21064: return "Alpha 21064";
    default: return IntToStr(ProcessorType);
  }
}

std::string PlatformText(DWORD PlatformId) {
  switch (PlatformId) {
    case 0: return "Win32s";
    case 1: return "Windows 95";
    case 2: return "Windows NT";
    default: return kUnknown;
  }
}

std::string RegisteredValue(const std::string& Name) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // The two system families keep these values under different keys, so the platform flag picks the
  // branch.
  const std::string key =
      std::string("\\SOFTWARE\\Microsoft\\") + (JovIsWinNT() ? "Windows NT" : "Windows") + "\\CurrentVersion";
  // Read access only: users may not write there.
  if (!reg.OpenKeyReadOnly(key)) return kUnknown;
  try {
    return reg.ReadString(Name);
  } catch (const ERegistryException&) {
    return "";  // not a text
  }
}

// ---------------------------------------------------------------------------
// TJovSysInfo

TClass TJovSysInfo::StaticClassType() {
  using S = TJovSysInfo;
  // Each getter is paired with the empty setter of its type, so assigning a value through a
  // published property is accepted and dropped.
  static const TClassInfo info = TClassInfo::Of<S>(
      "TJovSysInfo", {Published("VersionWIN", &S::VersionWIN, &S::SetText),
                      Published("BuildNumber", &S::BuildNumber, &S::SetNumber),
                      Published("Platform", &S::Platform, &S::SetText),
                      Published("ScreenSaverDelay", &S::ScreenSaverDelay, &S::SetNumber),
                      Published("WinPath", &S::WinPath, &S::SetText),
                      Published("WinSysPath", &S::WinSysPath, &S::SetText),
                      Published("TempPath", &S::TempPath, &S::SetText),
                      Published("CurrentUser", &S::CurrentUser, &S::SetText),
                      Published("Computername", &S::Computername, &S::SetText),
                      Published("RegisteredCompany", &S::RegisteredCompany, &S::SetText),
                      Published("RegisteredOwner", &S::RegisteredOwner, &S::SetText),
                      Published("MemoryLoaded", &S::MemoryLoaded, &S::SetText),
                      Published("MemPhysTotal", &S::MemPhysTotal, &S::SetNumber),
                      Published("MemPhysFree", &S::MemPhysFree, &S::SetNumber),
                      Published("MemVirtTotal", &S::MemVirtTotal, &S::SetNumber),
                      Published("MemVirtFree", &S::MemVirtFree, &S::SetNumber),
                      Published("MemPageTotal", &S::MemPageTotal, &S::SetNumber),
                      Published("MemPageFree", &S::MemPageFree, &S::SetNumber),
                      Published("FreeSysRes", &S::FreeSysRes, &S::SetText),
                      Published("FreeGdiRes", &S::FreeGdiRes, &S::SetText),
                      Published("FreeUsrRes", &S::FreeUsrRes, &S::SetText),
                      Published("ProcessorType", &S::ProcessorType, &S::SetText),
                      Published("ProcessorNumber", &S::ProcessorNumber, &S::SetByte),
                      Published("AllFonts", &S::AllFonts, &S::SetList),
                      Published("AllPrinters", &S::AllPrinters, &S::SetList),
                      Published("Environment", &S::Environment, &S::SetList)});
  return &info;
}

TJovSysInfo::TJovSysInfo(TComponent* AOwner) : TJovComponent(AOwner), environment_(new TStringList) {
  if (LPCH block = GetEnvironmentStringsA()) {
    // The block is a run of zero-terminated texts closed by an empty one. For "A=1" and "B=22" p
    // advances by 4, then by 5, and stops on the closing zero. Without a block the list stays
    // empty.
    for (const char* p = block; *p; p += std::strlen(p) + 1) environment_->Add(p);
    FreeEnvironmentStringsA(block);
  }
}

// The list returned by Environment belongs to this component, so callers must neither free it nor
// use it after the component is gone.
TJovSysInfo::~TJovSysInfo() { delete environment_; }

std::string TJovSysInfo::VersionWIN() const {
  const OSVERSIONINFOA info = VersionInfo();
  return Format("%d.%d", int(info.dwMajorVersion), int(info.dwMinorVersion));
}

// The Windows 95 family packs the version into the high word, so only the low word is the build:
// 0x040A08AE gives 2222.
int TJovSysInfo::BuildNumber() const { return int(VersionInfo().dwBuildNumber & 0xFFFF); }

std::string TJovSysInfo::Platform() const { return PlatformText(VersionInfo().dwPlatformId); }

int TJovSysInfo::ScreenSaverDelay() const {
  int seconds = 0;
  SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &seconds, 0);
  // Whole minutes, rounded down: 90 seconds give 1 and anything under 60 gives 0, as does a failed
  // call.
  return seconds / 60;
}

std::string TJovSysInfo::WinPath() const {
  char buffer[MAX_PATH] = {};
  return CutTo(buffer, GetWindowsDirectoryA(buffer, sizeof buffer), sizeof buffer);
}

std::string TJovSysInfo::WinSysPath() const {
  char buffer[MAX_PATH] = {};
  return CutTo(buffer, GetSystemDirectoryA(buffer, sizeof buffer), sizeof buffer);
}

std::string TJovSysInfo::TempPath() const {
  char buffer[MAX_PATH] = {};
  // GetTempPathA takes the size first and the buffer second, the reverse of the two directory
  // calls above.
  return CutTo(buffer, GetTempPathA(sizeof buffer, buffer), sizeof buffer);
}

std::string TJovSysInfo::CurrentUser() const { return GetCurrentUserName(); }
std::string TJovSysInfo::Computername() const { return GetComputerNameText(); }
std::string TJovSysInfo::RegisteredCompany() const { return RegisteredValue("RegisteredOrganization"); }
std::string TJovSysInfo::RegisteredOwner() const { return RegisteredValue("RegisteredOwner"); }

std::string TJovSysInfo::MemoryLoaded() const { return Percent(int(MemoryStatus().dwMemoryLoad)); }
// Each memory getter takes a fresh snapshot, so a total and a free figure read one after the other
// may belong to different moments.
int TJovSysInfo::MemPhysTotal() const { return Kilobytes(MemoryStatus().ullTotalPhys); }
int TJovSysInfo::MemPhysFree() const { return Kilobytes(MemoryStatus().ullAvailPhys); }
int TJovSysInfo::MemVirtTotal() const { return Kilobytes(MemoryStatus().ullTotalVirtual); }
int TJovSysInfo::MemVirtFree() const { return Kilobytes(MemoryStatus().ullAvailVirtual); }
// Windows counts physical memory in this figure too: it is the limit of memory that can be
// committed, not the size of the page file alone.
int TJovSysInfo::MemPageTotal() const { return Kilobytes(MemoryStatus().ullTotalPageFile); }
int TJovSysInfo::MemPageFree() const { return Kilobytes(MemoryStatus().ullAvailPageFile); }

// The mask keeps the figure within 0 to 127; with GetFreeResources returning 0 the text is "0 %".
std::string TJovSysInfo::FreeSysRes() const { return Percent(GetFreeResources(0) & 127); }
std::string TJovSysInfo::FreeGdiRes() const { return Percent(GetFreeResources(1) & 127); }
std::string TJovSysInfo::FreeUsrRes() const { return Percent(GetFreeResources(2) & 127); }

std::string TJovSysInfo::ProcessorType() const {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return ProcessorTypeText(info.dwProcessorType);
}

uint8_t TJovSysInfo::ProcessorNumber() const {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  // The count covers the processors of the current group, at most 64, so a byte holds it.
  return uint8_t(info.dwNumberOfProcessors);
}

TStrings* TJovSysInfo::AllFonts() const {
  TStrings* fonts = Screen->Fonts();
  // Sorting is a feature of TStringList alone, so a list of another class comes back in its own
  // order. The switch acts on the list Screen itself holds, and its other users see the new order
  // too.
  if (auto* list = dynamic_cast<TStringList*>(fonts)) list->SetSorted(true);
  return fonts;
}

TStrings* TJovSysInfo::AllPrinters() const {
  TStrings* printers = Printer()->Printers();
  // As in AllFonts, the printer object's own list is changed and returned; the caller must not
  // free it.
  if (auto* list = dynamic_cast<TStringList*>(printers)) list->SetSorted(true);
  return printers;
}
