// TLoadImage: saving in the format the file name's extension selects.
#include <memory>
#include <string>

#include "jpeg.h"
#include "loadimage.h"
#include "loadimage_gdi.h"
#include "pixio.h"
#include "pixio_targa.h"

using namespace loadimage;

namespace {

bool Succeeded(BOOL Result) { return (Result & 0xFF) != 0; }

// An existing file set aside while its replacement is written: put back
// when the save fails, dropped when it succeeds. So a failed save never
// costs the user the file they had. The file is moved aside in its own
// folder; where that is refused (a folder that takes no new files, a
// reader that does not share deletion) but the file itself may be
// written, a copy is kept in the temporary folder and the file is
// written in place.
class SetAside {
 public:
  explicit SetAside(const std::string& Target) : target_(Target) {
    std::string dir = ExtractFileDir(ExpandFileName(Target));
    if (dir.empty()) dir = ".";
    if (SetBackup(dir.c_str(), false)) return;
    if (!Writable(Target) || !SetBackup(TempFolder().c_str(), true))
      throw EFCreateError("Cannot create file " + Target);
    copied_ = true;
  }
  ~SetAside() {
    if (keep_) {
      DeleteFileA(backup_.c_str());
      return;
    }
    // Where the file cannot be put back, its copy stays in the temporary folder.
    if (copied_) {
      if (CopyFileA(backup_.c_str(), target_.c_str(), FALSE)) DeleteFileA(backup_.c_str());
    } else {
      DeleteFileA(target_.c_str());
      MoveFileExA(backup_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
  }
  SetAside(const SetAside&) = delete;
  SetAside& operator=(const SetAside&) = delete;
  void Commit() { keep_ = true; }

 private:
  // Moves or copies the file to a new temporary name in Folder.
  bool SetBackup(const char* Folder, bool Copy) {
    char backup[MAX_PATH] = {};
    if (!GetTempFileNameA(Folder, "ovw", 0, backup)) return false;
    if (!(Copy ? CopyFileA(target_.c_str(), backup, FALSE)
               : MoveFileExA(target_.c_str(), backup, MOVEFILE_REPLACE_EXISTING))) {
      DeleteFileA(backup);
      return false;
    }
    backup_ = backup;
    return true;
  }
  static bool Writable(const std::string& File) {
    HANDLE h = CreateFileA(File.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }
  static std::string TempFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, path);
    return n > 0 && n < MAX_PATH ? path : ".";
  }

  std::string target_;
  std::string backup_;
  bool copied_ = false;
  bool keep_ = false;
};

// The system's text of an error code, without its line end.
std::string SystemMessage(DWORD Error) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, Error, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
  return n > 0 ? std::string(text, n) : "Error " + std::to_string(Error);
}

// Why the file system would not take the file, as the system says it (the
// folder missing, access denied, the disk full); empty when it would. The
// writers of the formats each word such failures their own way, or lose
// the system's code: asking the system once more gives one wording for
// every format.
std::string FileSystemCause(const std::string& Name) {
  std::string dir = ExtractFileDir(ExpandFileName(Name));
  if (dir.empty()) dir = ".";
  const DWORD folder = GetFileAttributesA(dir.c_str());
  if (folder == INVALID_FILE_ATTRIBUTES || !(folder & FILE_ATTRIBUTE_DIRECTORY))
    return SystemMessage(ERROR_PATH_NOT_FOUND);
  // A file that is not there is made and goes again at once.
  const bool exists = FileExists(Name);
  HANDLE file = CreateFileA(Name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, exists ? OPEN_EXISTING : CREATE_NEW,
                            exists ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return SystemMessage(GetLastError());
  CloseHandle(file);
  ULARGE_INTEGER available{};
  if (GetDiskFreeSpaceExA(dir.c_str(), &available, nullptr, nullptr) && available.QuadPart == 0)
    return SystemMessage(ERROR_DISK_FULL);
  return std::string();
}

}  // namespace

void TLoadImage::SetSaveName(const std::string& FileName) {
  if (FileName.empty()) return;
  // Each save reports its own outcome: an earlier failure must not make a
  // good save look failed.
  imageError_ = false;
  statusText_.clear();
  saveFileName_ = FileName;
  const std::string key = ExtensionKey(FileName);
  ForgetWrittenCopy(FileName);
  std::unique_ptr<SetAside> aside;
  bool success = true;
  int code = 0;
  std::string reason;
  // What a failed save began under a new name goes again (once the cause
  // is known): no empty or cut file is left that looks like a picture.
  const bool existed = FileExists(FileName);
  auto dropUnfinished = [&] {
    if (!existed) DeleteFileA(FileName.c_str());
  };
  try {
    if (overWrite_ && existed) aside = std::make_unique<SetAside>(FileName);
    SaveWith(FileName, key, success, code, reason);
  } catch (const std::exception& E) {
    imageError_ = true;
    const std::string cause = FileSystemCause(FileName);
    statusText_ = cause.empty() ? E.what() : cause;
    dropUnfinished();
    throw;
  }
  if (!success && code == 0) code = ImgError();
  // A failure must say so, also when no library left a code behind.
  if (!success && code == 0) code = pixio::kErrFailed;
  if (code > 0 || !success) {
    imageError_ = true;
    statusText_ = FileSystemCause(FileName);
    if (statusText_.empty()) statusText_ = reason.empty() ? KitErrorText(code) : reason;
    dropUnfinished();
    return;
  }
  if (aside) aside->Commit();
  aside.reset();
  if (key == ".BMP" && !saveCroppedArea_) RememberWrittenCopy(FileName);
}

void TLoadImage::SaveWith(const std::string& Name, const std::string& Key, bool& Success, int& Code,
                          std::string& Reason) {
  const char* name = Name.c_str();
  const int show = showTiffSize_ ? 1 : 0;
  DWORD scratch = 0;
  TBitmap* working = WorkingBitmap();
  TBitmap* source = saveCroppedArea_ ? ShownBitmap() : working;
  HBITMAP bitmap = source ? source->ReadHandle() : nullptr;
  HPALETTE palette = source ? source->Palette() : nullptr;
  savePalette_ = palette;
  const bool monochrome = working && working->Monochrome();

  // An empty picture writes no file (an empty one would not load again).
  if (!bitmap) {
    Success = false;
    Code = pixio::kErrEmptyImage;
    return;
  }
  if (Key == ".TIF") {
    if (monochrome) {
      Success = Succeeded(SaveBitmapInTiffFile(name, bitmap, compression_, show));
    } else {
      GlobalBlock dib(ConvertBitmapToDIB(bitmap, palette));
      Success = dib && Succeeded(SaveDIBInTiffFormat(name, dib.get(), compression_, 1));
    }
    if (!Success) Code = TiffError();
  } else if (Key == ".PCX") {
    Success = Succeeded(SaveBitmapInPCXFormat(name, bitmap, &scratch));
  } else if (Key == ".DCX") {
    if (!FileExists(Name)) MakeDCXFile(name, &scratch);
    Success = Succeeded(SaveBitmapInDCXFormat(name, bitmap, &scratch));
  } else if (Key == ".JPG" || Key == ".JPE") {
    TJPEGImage jpeg;
    jpeg.Assign(source);
    jpeg.SaveToFile(Name);
  } else if (Key == ".TGA") {
    Success = Succeeded(SaveBitmapInTGAFormat(name, bitmap, palette, 1, show));
    char text[64] = {};
    if (!Success && GetTGAError()) Reason = GetTGAErrorString(text, GetTGAError());
  } else if (Key == ".GIF") {
    Success = Succeeded(SaveBitmapInGIFFormat(name, bitmap, imageNumber_ - 1, &scratch));
  } else if (Key == ".PNG") {
    GlobalBlock dib(ConvertBitmapToDIB(bitmap, palette));
    Success = dib && WriteGraphicFile(name, dib.get()) == 0;
  } else if (Key == ".BMP") {
    (saveCroppedArea_ ? Picture() : workingPicture_)->SaveToFile(Name);
  } else {
    // Metafiles and unknown extensions cannot be written: saying so is
    // better than reporting a file that was never made.
    Success = false;
    Code = pixio::kErrUnsupported;
  }
}
