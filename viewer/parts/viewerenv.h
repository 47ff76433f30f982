// What the viewer's forms share: where its registry values live, the shell
// calls it makes, the program-wide select-area flag, and the seams to kit
// and imaging classes that the viewer uses through one small interface.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "forms.h"
#include "graphics.h"
#include "maker.h"

class TMenuItem;

// ---------------------------------------------------------------------------
// Registry places.

struct TRegPlace {
  HKEY Root;
  std::string Key;
};

// Where a key of the viewer really lies: as given, unless tests moved every
// root below one scratch key (the root's name then becomes a subkey).
TRegPlace ViewerRegPlace(HKEY Root, const std::string& Key);
// Tests: Base under BaseRoot holds every key from now on; an empty Base
// restores the real places.
void RedirectViewerRegistry(HKEY BaseRoot, const std::string& Base);

// The frame's own values (last1 to last5, LastDir, Toolbar, DockTo, ToOpen).
inline constexpr const char* kViewerKey = "SOFTWARE\\OrvoViewer\\";
inline constexpr const char* kDesktopKey = "Control Panel\\Desktop\\";
inline constexpr const char* kAssocAskKey = "SOFTWARE\\Velmora\\OrvoZip";
// The key text itself names the root: the value lies in a subkey of that name.
inline constexpr const char* kQualityKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora\\OrvoViewer";

// Values in the frame's key (HKEY_LOCAL_MACHINE; writes create it, reads
// only read). ReadFrameString gives "" for a missing value; ReadFrameBool
// and ReadFrameInteger raise ERegistryException for one.
std::string ReadFrameString(const std::string& Name);
void WriteFrameString(const std::string& Name, const std::string& Value);
bool ReadFrameBool(const std::string& Name);
void WriteFrameBool(const std::string& Name, bool Value);
int ReadFrameInteger(const std::string& Name);
void WriteFrameInteger(const std::string& Name, int Value);

// Shows the recent files (last1 to last5) in the five menu items Item(0) to
// Item(4), hiding the empty ones; an item whose value cannot be read keeps
// what it shows.
void ShowRecentFiles(const std::function<TMenuItem*(int)>& Item);

// Runs Write, a write of the user's settings. A setting that cannot be
// written (a user who may read the viewer's key but not write it) is
// skipped: a setting never stops the command it belongs to. The first such
// failure of a run is reported, unless Quiet (a default written for a value
// that was missing, which the next start finds missing and defaults again);
// later ones are skipped without a word. False when it was skipped.
bool SaveSetting(const std::function<void()>& Write, bool Quiet = false);

// Opens Key under Root with create and writes Value as the string Name (the
// default value when Name is empty).
void SetValInReg(HKEY Root, const std::string& Key, const std::string& Value, const std::string& Name);
// The default value (or Name) of Key under Root, the key opened for reading
// only; "" when there is none.
std::string GetValInReg(HKEY Root, const std::string& Key, const std::string& Name);
// Deletes Key under Root.
void RegDeleteKey(HKEY Root, const std::string& Key);

// ---------------------------------------------------------------------------
// The program-wide state.

// Set while the active document is zoomed or fitted; the frame's timer then
// leaves the select-area button disabled.
extern bool SelectAreaBlocked;

inline constexpr const char* kHomePage = kMakerHomePage;

// The program's arguments, ParamStr(1) to ParamStr(ParamCount()); tests
// put their own in place.
std::vector<std::string>& ViewerParams();
// The name of the semaphore that tells a second instance (tests use their own).
extern std::string ViewerInstanceName;

// The program's file, full path.
std::string ViewerProgramPath();

// The shell calls of the viewer, replaceable by tests (a help file starts
// winhlp32 and a URL a browser under Wine).
struct TViewerShell {
  std::function<bool(const std::string& Target)> Open;    // ShellExecuteA "open", shown normally; false: failed
  std::function<bool(const std::string& CommandLine)> Exec;  // WinExec with SW_SHOW; false: failed
  std::function<void(const std::string& Path)> Wallpaper;    // tells the desktop its new wallpaper
};
TViewerShell& ViewerShell();

// Processes pending messages of the thread (the application's loop).
void ViewerProcessMessages();

// The viewer's own folder for files it makes for the user (the wallpaper
// copy): "OrvoViewer" in the user's application data, made when missing.
// Raises EInOutError when there is none.
std::string ViewerDataFolder();

// ---------------------------------------------------------------------------
// Seams to classes of other parts of the system.

// The first image of a GIF file as a new bitmap, read by the GIF graphic
// with its animation off; null when the file cannot be read. Frames, when
// given, receives the number of images in the file.
TBitmap* LoadGifFirstFrame(const std::string& FileName, int* Frames = nullptr);

// Stand-ins for the frame's TWAIN component (tests): one image without the
// source's user interface into Picture, and the source selection. Empty
// functions leave the work to the component.
struct TViewerTwain {
  std::function<void(TBitmap* Picture)> Acquire;
  std::function<void()> SelectSource;
};
TViewerTwain& ViewerTwain();

// An item line of the registry persistence component, and its root, with
// the key moved where ViewerRegPlace puts it.
std::string ViewerIniItem(HKEY Root, const std::string& Line);
HKEY ViewerIniRoot(HKEY Root);

// The hourglass while it lives; the previous cursor after.
class TViewerHourGlass {
 public:
  TViewerHourGlass();
  ~TViewerHourGlass();
  TViewerHourGlass(const TViewerHourGlass&) = delete;
  TViewerHourGlass& operator=(const TViewerHourGlass&) = delete;

 private:
  TCursor saved_;
};

// "Caption" and the hint of a menu item made in code, under Parent.
TMenuItem* NewMenuItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                       const std::string& ShortCut = "", TNotifyEvent OnClick = nullptr,
                       const std::string& Hint = "");
