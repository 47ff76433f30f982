// System information: the component's live properties against the system's
// own answers, and the texts of the routines for values this system never
// gives.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "forms.h"
#include "printers.h"
#include "sysinfo.h"

namespace {

// The tests ask Windows the same questions as TJovSysInfo and its free routines and compare the
// answers, so most expected values follow the machine they run on. DirectValue does this for the
// registration entries in the registry. Fixed tables serve only for the text routines, which take
// a plain number. Some tests change shared state, such as the TMP variable, the screen saver delay
// or the current printer; they save it first and put it back at the end.
std::string DirectValue(const char* name) {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return "(Unknown)";
  char buffer[512] = {};
  // One byte less than the zeroed buffer, so a string stored in the registry without its
  // terminator still ends in a zero.
  DWORD size = sizeof buffer - 1, type = 0;
  std::string value;
  // A missing value or one that is not REG_SZ gives an empty string; only a key that cannot be
  // opened gives "(Unknown)".
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      type == REG_SZ)
    value = buffer;
  RegCloseKey(key);
  return value;
}

}  // namespace

TEST(SysInfoTexts, ProcessorAndPlatformNames) {
  struct Case {
    DWORD type;
    const char* text;
  } cases[] = {{386, "Intel 386"},   {486, "Intel 486"},       {586, "Intel Pentium"}, {2000, "Mips R2000"},
               {3000, "Mips R3000"}, {4000, "Mips R4000"},     {21064, "Alpha 21064"}, {8664, "8664"},
               {0, "0"}};
  // Types without a name of their own come back as their decimal number, as 8664 and 0 do here.
  for (const Case& c : cases) EXPECT_EQ(ProcessorTypeText(c.type), c.text);
  EXPECT_EQ(PlatformText(0), "Win32s");
  EXPECT_EQ(PlatformText(1), "Windows 95");
  EXPECT_EQ(PlatformText(2), "Windows NT");
  EXPECT_EQ(PlatformText(3), "(Unknown)");
}

TEST(SysInfo, VersionPlatformAndResources) {
  TJovSysInfo info(nullptr);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // Windows answers this call according to the program's manifest, so the version can be lower
  // than the installed one. The test therefore compares with the call and not with a fixed number.
  GetVersionExA(&v);
  EXPECT_EQ(info.VersionWIN(), std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion));
  // Only the low word counts as the build number; a build such as 19045 fits in it unchanged.
  EXPECT_EQ(info.BuildNumber(), int(v.dwBuildNumber & 0xFFFF));
  EXPECT_EQ(info.Platform(), "Windows NT");
  EXPECT_TRUE(JovIsWinNT());
  EXPECT_FALSE(JovIsWin95());
  EXPECT_TRUE(JovNewShell());
  // No resource figures on NT.
  EXPECT_EQ(info.FreeSysRes(), "0 %");
  EXPECT_EQ(info.FreeGdiRes(), "0 %");
  EXPECT_EQ(info.FreeUsrRes(), "0 %");
  EXPECT_EQ(GetStrProp(&info, "Platform"), "Windows NT");
}

TEST(SysInfo, PathsAsTheSystemGivesThem) {
  TJovSysInfo info(nullptr);
  char buffer[MAX_PATH];
  GetWindowsDirectoryA(buffer, MAX_PATH);
  EXPECT_EQ(info.WinPath(), buffer);
  GetSystemDirectoryA(buffer, MAX_PATH);
  EXPECT_EQ(info.WinSysPath(), buffer);

  char saved[MAX_PATH] = {};
  // The result is 0 when TMP is not set, which the restoring call below relies on.
  DWORD had = GetEnvironmentVariableA("TMP", saved, MAX_PATH);
  SetEnvironmentVariableA("TMP", "C:\\TEMP");
  // TMP is the first variable Windows looks at for the temporary folder, and the path comes back
  // with a closing backslash. The object existed before the change, so the property is read at
  // each call and not kept from creation.
  EXPECT_EQ(info.TempPath(), "C:\\TEMP\\");
  // A null value deletes the variable, so a TMP that was absent is absent again.
  SetEnvironmentVariableA("TMP", had ? saved : nullptr);
  GetTempPathA(MAX_PATH, buffer);
  EXPECT_EQ(info.TempPath(), buffer);
}

TEST(SysInfo, UserComputerAndRegistration) {
  TJovSysInfo info(nullptr);
  char buffer[256] = {};
  DWORD size = sizeof buffer;
  GetUserNameA(buffer, &size);
  EXPECT_EQ(info.CurrentUser(), buffer);
  EXPECT_EQ(GetCurrentUserName(), buffer);
  // GetUserNameA has overwritten size with the length of the name, so the full buffer size must be
  // set again before the next call.
  size = sizeof buffer;
  GetComputerNameA(buffer, &size);
  EXPECT_EQ(info.Computername(), buffer);
  EXPECT_EQ(info.RegisteredOwner(), DirectValue("RegisteredOwner"));
  EXPECT_EQ(info.RegisteredCompany(), DirectValue("RegisteredOrganization"));
}

TEST(SysInfo, ScreenSaverDelayInWholeMinutes) {
  int saved = 0;
  SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &saved, 0);
  TJovSysInfo info(nullptr);
  // Whole minutes, with the rest dropped: 90 / 60 gives 1, 600 / 60 gives 10 and 59 / 60 gives 0.
  // One object serves all three, so the delay is read anew each time.
  for (auto [seconds, minutes] : {std::pair{90, 1}, std::pair{600, 10}, std::pair{59, 0}}) {
    SystemParametersInfoA(SPI_SETSCREENSAVETIMEOUT, seconds, nullptr, 0);
    EXPECT_EQ(info.ScreenSaverDelay(), minutes) << seconds;
  }
  // The closing 0 keeps the change out of the user's stored profile, as in the calls of the loop.
  SystemParametersInfoA(SPI_SETSCREENSAVETIMEOUT, saved, nullptr, 0);
}

TEST(SysInfo, MemoryAndProcessors) {
  TJovSysInfo info(nullptr);
  EXPECT_TRUE(std::regex_match(info.MemoryLoaded(), std::regex("[0-9]{1,3} %")));
  EXPECT_GT(info.MemPhysTotal(), 0);
  EXPECT_LE(info.MemPhysFree(), info.MemPhysTotal());
  EXPECT_GT(info.MemVirtTotal(), 0);
  EXPECT_LE(info.MemVirtFree(), info.MemVirtTotal());
  EXPECT_GE(info.MemPageTotal(), 0);
  MEMORYSTATUSEX status{};
  // GlobalMemoryStatusEx fails unless the structure's size is filled in first.
  status.dwLength = sizeof status;
  GlobalMemoryStatusEx(&status);
  // The property counts in kilobytes, hence the division by 1024. The tolerance of 1024 allows a
  // difference of one megabyte.
  EXPECT_NEAR(info.MemPhysTotal(), double(status.ullTotalPhys / 1024), 1024.0);

  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_EQ(info.ProcessorNumber(), si.dwNumberOfProcessors);
  EXPECT_EQ(info.ProcessorType(), ProcessorTypeText(si.dwProcessorType));
}

TEST(SysInfo, EnvironmentIsReadOnceAtCreation) {
  SetEnvironmentVariableA("ORVO_SYSINFO_PROBE", "before");
  TJovSysInfo info(nullptr);
  SetEnvironmentVariableA("ORVO_SYSINFO_PROBE", "after");
  // IndexOf looks for the whole NAME=value line, so it tells the old value from the new one;
  // IndexOfName below matches the part before the equals sign.
  EXPECT_GE(info.Environment()->IndexOf("ORVO_SYSINFO_PROBE=before"), 0);
  EXPECT_LT(info.Environment()->IndexOf("ORVO_SYSINFO_PROBE=after"), 0);
  SetEnvironmentVariableA("ORVO_SYSINFO_PROBE", nullptr);
  EXPECT_GE(info.Environment()->IndexOfName("PATH"), 0);
}

TEST(SysInfo, FontsAndPrintersAreTheSharedListsSorted) {
  TJovSysInfo info(nullptr);
  // The pointers are compared, not the contents: the property hands out the screen's own list and
  // no copy.
  EXPECT_EQ(info.AllFonts(), Screen->Fonts());
  EXPECT_TRUE(static_cast<TStringList*>(info.AllFonts())->Sorted());

  // ReplacePrinter installs the given printer and returns the one before it. The metafile device
  // gives a list with one known name, whatever printers the machine has.
  TPrinter* previous = ReplacePrinter(new TPrinter(std::make_unique<TMetafilePrinterDevice>()));
  TStrings* printers = info.AllPrinters();
  EXPECT_EQ(printers, Printer()->Printers());
  EXPECT_TRUE(static_cast<TStringList*>(printers)->Sorted());
  EXPECT_EQ(printers->Text(), "Orvo Metafile Printer\r\n");
  // Puts the earlier printer back and frees the test's own, which the call returns. The printers
  // pointer must not be used after this.
  delete ReplacePrinter(previous);
}

TEST(SysInfo, SettersDoNothing) {
  TJovSysInfo info(nullptr);
  const std::string before = info.Platform();
  // The properties can be written by name without an error, but the value is dropped.
  SetStrProp(&info, "Platform", "Amiga");
  SetOrdProp(&info, "BuildNumber", 7);
  EXPECT_EQ(info.Platform(), before);
  EXPECT_NE(GetOrdProp(&info, "BuildNumber"), 7);
}

TEST(SysInfoMetrics, FollowTheSystemMetrics) {
  EXPECT_EQ(CaptionButtonWidth(), GetSystemMetrics(SM_CXSIZE));
  EXPECT_EQ(CaptionHeight(), GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(DialogFrameWidth(), GetSystemMetrics(SM_CXDLGFRAME));
  EXPECT_EQ(DialogFrameHeight(), GetSystemMetrics(SM_CYDLGFRAME));
  EXPECT_EQ(BorderWidth(), GetSystemMetrics(SM_CXBORDER));
  EXPECT_EQ(BorderHeight(), GetSystemMetrics(SM_CYBORDER));
  EXPECT_EQ(FrameWidth(), GetSystemMetrics(SM_CXFRAME));
  EXPECT_EQ(FrameHeight(), GetSystemMetrics(SM_CYFRAME));
  EXPECT_EQ(SmallCaptionHeight(), GetSystemMetrics(SM_CYSMCAPTION));
  EXPECT_EQ(SmallCaptionButtonWidth(), GetSystemMetrics(SM_CXSMSIZE));
  EXPECT_EQ(SmallIconWidth(), GetSystemMetrics(SM_CXSMICON));
  HDC dc = GetDC(nullptr);
  // Colour depth is bits per pixel times planes, for example 32 * 1 = 32.
  EXPECT_EQ(ScreenColorBits(), GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(GetFreeResources(0), 0);
}
