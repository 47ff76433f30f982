// Facts about the machine and the system: the routines behind TJovSysInfo,
// the system metrics the caption styler uses, and the user's name.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

#include "kitapp.h"

// Read once when the module starts: the platform family and whether the
// shell is the new one (Windows 4 or later).
bool JovIsWin95();
bool JovIsWinNT();
bool JovNewShell();

// System metrics.
int CaptionButtonWidth();
int CaptionHeight();
int DialogFrameWidth();
int DialogFrameHeight();
int BorderWidth();
int BorderHeight();
int FrameWidth();
int FrameHeight();
int SmallCaptionHeight();       // the caption height before the new shell
int SmallCaptionButtonWidth();  // the caption button width before the new shell
int SmallIconWidth();           // the caption button width before the new shell
// Planes times bits per pixel of the display.
int ScreenColorBits();

// Free system (0), GDI (1) or USER (2) resources in percent: a figure of the
// 16-bit Windows 95 family only; 0 on every system this program runs on.
int GetFreeResources(int Kind);

// The logged-on user's name; "(Unknown)" when the system gives none.
std::string GetCurrentUserName();
std::string GetComputerNameText();  // "(Unknown)" when the system gives none
// "Intel 386", "Intel 486", "Intel Pentium", "Mips R4000", "Alpha 21064", or
// the decimal number of any other processor type.
std::string ProcessorTypeText(DWORD ProcessorType);
// "Win32s", "Windows 95", "Windows NT" for platform ids 0, 1, 2, else "(Unknown)".
std::string PlatformText(DWORD PlatformId);
// RegisteredOrganization or RegisteredOwner of the system's version key:
// "(Unknown)" when the key cannot be read, "" when the value is missing.
std::string RegisteredValue(const std::string& Name);

class TJovSysInfo : public TJovComponent {
  ORVO_CLASS(TJovSysInfo, TJovComponent)
  // Reads the environment once.
  explicit TJovSysInfo(TComponent* AOwner);
  ~TJovSysInfo() override;

  // Every property but Environment is read live; the setters do nothing.
  std::string VersionWIN() const;
  int BuildNumber() const;
  std::string Platform() const;
  int ScreenSaverDelay() const;  // minutes
  std::string WinPath() const;
  std::string WinSysPath() const;
  std::string TempPath() const;  // with its trailing backslash
  std::string CurrentUser() const;
  std::string Computername() const;
  std::string RegisteredCompany() const;
  std::string RegisteredOwner() const;
  std::string MemoryLoaded() const;  // "57 %"
  int MemPhysTotal() const;          // KB
  int MemPhysFree() const;
  int MemVirtTotal() const;
  int MemVirtFree() const;
  int MemPageTotal() const;
  int MemPageFree() const;
  std::string FreeSysRes() const;  // "0 %" on NT
  std::string FreeGdiRes() const;
  std::string FreeUsrRes() const;
  std::string ProcessorType() const;
  uint8_t ProcessorNumber() const;
  // The screen's and the printer's own lists, switched to sorted.
  TStrings* AllFonts() const;
  TStrings* AllPrinters() const;
  // "NAME=VALUE" lines, as at construction.
  TStrings* Environment() const { return environment_; }

 private:
  void SetText(const std::string&) {}
  void SetNumber(int) {}
  void SetByte(uint8_t) {}
  void SetList(TStrings*) {}

  TStringList* environment_;
};
