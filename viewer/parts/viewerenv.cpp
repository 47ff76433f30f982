/*
 * Connects the viewer to its surroundings: registry, command line, shell, data folder, GIF reader
 * and menus. The registry helpers here pass their root and key through ViewerRegPlace, so one call
 * of RedirectViewerRegistry moves them to another place; it has to come before the first access
 * that should be moved. Reads and writes go through OpenedKey, which reports failures as
 * ERegistryException, and SaveSetting turns that exception into at most one warning per run.
 */
#include "viewerenv.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "comobj.h"
#include "dialogs.h"
#include "menus.h"
#include "gifimage.h"
#include "registry.h"
#include "sysutils.h"

bool SelectAreaBlocked = false;

namespace {

// Null means no redirection, and redirectBase is then not looked at.
HKEY redirectRoot = nullptr;
std::string redirectBase;

// The name becomes one level of the redirected key, which keeps equal keys of different roots
// apart. Roots not listed here share the level "OTHER".
const char* RootName(HKEY Root) {
  if (Root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (Root == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (Root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (Root == HKEY_USERS) return "HKEY_USERS";
  return "OTHER";
}

// A registry object opened on Key under Root: for writing (created when
// missing), or only for reading, which needs no right to write and leaves
// no empty key behind.
class OpenedKey {
 public:
  enum Mode { ForWriting, ForReading };
  OpenedKey(HKEY Root, const std::string& Key, Mode Access) {
    const TRegPlace place = ViewerRegPlace(Root, Key);
    reg_.SetRootKey(place.Root);
    if (Access == ForWriting) {
      // Writing to a key that did not open would lose the value, so this throws; open_ can
      // therefore be false only for reading.
      if (!reg_.OpenKey(place.Key, true)) throw ERegistryException("Failed to create key " + place.Key);
    } else {
      open_ = reg_.OpenKeyReadOnly(place.Key);
    }
  }
  // A key that is not there reads as empty.
  bool Open() const { return open_; }
  TRegistry* operator->() { return &reg_; }

 private:
  TRegistry reg_;
  bool open_ = true;
};

}  // namespace

// With the base "Test", the key "\Software\X" under HKEY_CURRENT_USER becomes
// "Test\HKEY_CURRENT_USER\Software\X". Leading backslashes are dropped so that none is doubled,
// and an empty key adds no trailing one. Without redirection the key passes through unchanged.
TRegPlace ViewerRegPlace(HKEY Root, const std::string& Key) {
  if (!redirectRoot) return TRegPlace{Root, Key};
  std::string k = Key;
  while (!k.empty() && k.front() == '\\') k.erase(0, 1);
  return TRegPlace{redirectRoot, redirectBase + "\\" + RootName(Root) + (k.empty() ? "" : "\\" + k)};
}

// An empty Base ends the redirection, whatever BaseRoot is.
void RedirectViewerRegistry(HKEY BaseRoot, const std::string& Base) {
  redirectRoot = Base.empty() ? nullptr : BaseRoot;
  redirectBase = Base;
}

std::string ReadFrameString(const std::string& Name) { return GetValInReg(HKEY_LOCAL_MACHINE, kViewerKey, Name); }

void ShowRecentFiles(const std::function<TMenuItem*(int)>& Item) {
  for (int i = 0; i < 5; ++i) {
    TMenuItem* item = Item(i);
    std::string caption = item->Caption();
    // If the read throws, the item keeps the caption it had. A missing key does not throw but
    // reads as empty, which hides the item.
    try {
      caption = ReadFrameString("last" + IntToStr(i + 1));
    } catch (const Exception&) {
    }
    // Each item changes once at most: a shown item that changes rebuilds the
    // menu bar it lies in.
    item->SetCaption(caption);
    item->SetVisible(!caption.empty());
  }
}

void WriteFrameString(const std::string& Name, const std::string& Value) {
  OpenedKey key(HKEY_LOCAL_MACHINE, kViewerKey, OpenedKey::ForWriting);
  key->WriteString(Name, Value);
}

bool ReadFrameBool(const std::string& Name) {
  OpenedKey key(HKEY_LOCAL_MACHINE, kViewerKey, OpenedKey::ForReading);
  // A missing key throws instead of giving false, so the caller can tell "not stored" from a
  // stored false and apply its own default. ReadFrameInteger does the same.
  if (!key.Open()) throw ERegistryException("Invalid data type for '" + Name + "'");
  return key->ReadBool(Name);
}

void WriteFrameBool(const std::string& Name, bool Value) {
  OpenedKey key(HKEY_LOCAL_MACHINE, kViewerKey, OpenedKey::ForWriting);
  key->WriteBool(Name, Value);
}

int ReadFrameInteger(const std::string& Name) {
  OpenedKey key(HKEY_LOCAL_MACHINE, kViewerKey, OpenedKey::ForReading);
  if (!key.Open()) throw ERegistryException("Invalid data type for '" + Name + "'");
  return key->ReadInteger(Name);
}

void WriteFrameInteger(const std::string& Name, int Value) {
  OpenedKey key(HKEY_LOCAL_MACHINE, kViewerKey, OpenedKey::ForWriting);
  key->WriteInteger(Name, Value);
}

// Returns whether Write went through. Only registry errors are caught; other exceptions reach the
// caller. A quiet failure does not set reported, so a later one that is not quiet can still show
// the warning.
bool SaveSetting(const std::function<void()>& Write, bool Quiet) {
  static bool reported = false;
  try {
    Write();
    return true;
  } catch (const ERegistryException& E) {
    if (Quiet || reported) return false;
    reported = true;
    HWND owner = GetActiveWindow();
    ShowMessageBox(owner, std::string("Settings cannot be saved: ") + E.what() +
                              "\nThe viewer works on without them; changed settings are not remembered.",
                   "OrvoViewer", MB_OK | MB_ICONWARNING);
    return false;
  }
}

// Value comes before Name here, the reverse of WriteString. An empty Name sets the default value
// of the key.
void SetValInReg(HKEY Root, const std::string& Key, const std::string& Value, const std::string& Name) {
  OpenedKey key(Root, Key, OpenedKey::ForWriting);
  key->WriteString(Name, Value);
}

std::string GetValInReg(HKEY Root, const std::string& Key, const std::string& Name) {
  OpenedKey key(Root, Key, OpenedKey::ForReading);
  if (!key.Open()) return "";
  return key->ReadString(Name);
}

void RegDeleteKey(HKEY Root, const std::string& Key) {
  const TRegPlace place = ViewerRegPlace(Root, Key);
  TRegistry reg;
  reg.SetRootKey(place.Root);
  reg.DeleteKey(place.Key);
}

std::vector<std::string>& ViewerParams() {
  // Filled once, on the first call. Callers get a reference to the list itself, so a change they
  // make is seen by later callers.
  static std::vector<std::string> params = [] {
    std::vector<std::string> p;
    // The COM start-up's switches name no file.
    for (int i = 1; i <= ParamCount(); ++i)
      if (!IsComStartSwitch(ParamStr(i))) p.push_back(ParamStr(i));
    return p;
  }();
  return params;
}

std::string ViewerInstanceName = "OrvoViewer";

std::string ViewerProgramPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

TViewerShell& ViewerShell() {
  static TViewerShell shell{
      [](const std::string& Target) {
        // ShellExecute signals success with a value above 32, WinExec below with one above 31.
        return reinterpret_cast<INT_PTR>(
                   ShellExecuteA(nullptr, "open", Target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
      },
      [](const std::string& CommandLine) { return WinExec(CommandLine.c_str(), SW_SHOW) > 31; },
      [](const std::string& Path) {
        // The registry values are written already: only tell the desktop.
        std::string path = Path;
        // Takes a pointer to writable memory, hence the local copy of the path.
        SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), SPIF_SENDWININICHANGE);
      }};
  return shell;
}

void ViewerProcessMessages() { Application->ProcessMessages(); }

std::string ViewerDataFolder() {
  char path[MAX_PATH] = {};
  std::string base;
  const DWORD length = GetEnvironmentVariableA("APPDATA", path, MAX_PATH);
  // A length of 0 means the variable is not set, and MAX_PATH or more that the buffer was too
  // small. Both fall through to the shell's folder.
  if (length > 0 && length < MAX_PATH) base = path;
  else if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, path))) base = path;
  else throw EInOutError("No folder for the application's data", ERROR_PATH_NOT_FOUND);
  const std::string folder = ExcludeTrailingBackslash(base) + "\\OrvoViewer";
  if (!DirectoryExists(folder) && !CreateDirectoryA(folder.c_str(), nullptr)) {
    // Read at once, since the calls that build the message could overwrite the error code.
    const DWORD code = GetLastError();
    throw EInOutError("Cannot create folder " + folder + ": " + SysErrorMessage(code), code);
  }
  return folder;
}

// ---------------------------------------------------------------------------
// Seams.

TBitmap* LoadGifFirstFrame(const std::string& FileName, int* Frames) {
  try {
    TGIFImage gif;
    gif.SetDrawOptions({});  // no animation: the first frame is the picture
    gif.LoadFromFile(FileName);
    TBitmap* first = gif.GetBitmap();
    if (!first || first->Empty()) return nullptr;
    if (Frames) *Frames = gif.Images()->Count();
    // The frame is copied because gif is destroyed on return. The caller owns the copy and has to
    // delete it.
    auto* copy = new TBitmap;
    copy->Assign(first);
    return copy;
  } catch (const Exception&) {
    // Data the GIF reader refuses: the document reports the file as not loaded.
    return nullptr;
  }
}

TViewerTwain& ViewerTwain() {
  // Empty: the frame's TWAIN component does the work.
  static TViewerTwain twain;
  return twain;
}

// Replaces the fourth field, the key, with its redirected form and joins the line again. Empty
// fields are kept, so in "CheckBox3;Checked;;SOFTWARE\OrvoViewer;..." the key is still at index 3.
// A line with fewer than five fields comes back unchanged.
std::string ViewerIniItem(HKEY Root, const std::string& Line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t semi = Line.find(';', start);
    fields.push_back(Line.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  if (fields.size() < 5) return Line;
  fields[3] = ViewerRegPlace(Root, fields[3]).Key;
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? ";" : "") + fields[i];
  return out;
}

HKEY ViewerIniRoot(HKEY Root) { return ViewerRegPlace(Root, "").Root; }

TViewerHourGlass::TViewerHourGlass() : saved_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
// Restores the cursor found at construction, also when an exception leaves the scope. Nested
// objects work too: the inner one puts back the hourglass, the outer one the original cursor.
TViewerHourGlass::~TViewerHourGlass() { Screen->SetCursor(saved_); }

TMenuItem* NewMenuItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                       const std::string& ShortCut, TNotifyEvent OnClick, const std::string& Hint) {
  auto* item = new TMenuItem(Owner);
  if (!Name.empty()) item->SetName(Name);
  item->SetCaption(Caption);
  if (!ShortCut.empty()) item->SetShortCut(TextToShortCut(ShortCut));
  if (OnClick) item->SetOnClick(std::move(OnClick));
  if (!Hint.empty()) item->SetHint(Hint);
  // Added last, so the item enters the menu complete and does not change while it is already shown
  // there.
  if (Parent) Parent->Add(item);
  return item;
}
