// Plumbing that the format DLLs (TIFF, PNG, GIF, PCX) share: files read
// whole, saves through a temporary file beside the target, and pictures
// moved between packed DIBs, bitmaps and one plain pixel form.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dib.h"
#include "picture.h"
#include "pixio.h"

namespace pixio::formats {

// Files larger than this are not read whole.
inline constexpr size_t kMaxFileBytes = size_t(1) << 30;

// The kit code for the last Win32 error of a file call.
int FileError(int fallback);

// Opens a file to read, shared with readers only, and gives its size: 0 or
// a kit code (no name, a file that cannot be opened, or one larger than the
// kit reads), when *file is INVALID_HANDLE_VALUE. The caller closes it.
int OpenToRead(LPCSTR name, HANDLE* file, uint64_t* size);

int ReadWholeFile(LPCSTR name, std::vector<uint8_t>* data);

// A save goes to a temporary file in the target's folder and replaces the
// target only when complete; a save that fails leaves the target as it was.
// Where the folder takes no new file, an existing target is written over in
// place from a temporary file in the system's temporary folder.
class ReplacingFile {
 public:
  explicit ReplacingFile(LPCSTR target) : target_(target ? target : "") {}
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  int Create();  // 0 or a kit code; then TempPath names an empty file
  const std::string& TempPath() const { return temp_; }
  int Commit();  // 0 or a kit code

 private:
  std::string target_;
  std::string temp_;
  bool committed_ = false;
  bool inPlace_ = false;
};

int WriteWholeFile(LPCSTR name, std::span<const uint8_t> bytes);

// Colour-table depths keep their indices; 16 and 32 bits become 24-bit.
int PictureFromDib(HGLOBAL dib, Picture* out);
int PictureFromBitmap(HBITMAP bitmap, Picture* out);

// Stores that a picture decodes into: a DIB section, or a packed DIB in
// global memory, with the colours the picture has when it asks for rows.
// What they made goes when they go, unless taken.
class SectionStore final : public RowStore {
 public:
  SectionStore() = default;
  ~SectionStore() override;
  SectionStore(const SectionStore&) = delete;
  SectionStore& operator=(const SectionStore&) = delete;
  uint8_t* Rows(const Picture& picture, ptrdiff_t* step) override;
  // The section; the store lets it go.
  HBITMAP Take();

 private:
  HBITMAP bitmap_ = nullptr;
};
class GlobalDibStore final : public RowStore {
 public:
  GlobalDibStore();
  ~GlobalDibStore() override;
  GlobalDibStore(const GlobalDibStore&) = delete;
  GlobalDibStore& operator=(const GlobalDibStore&) = delete;
  uint8_t* Rows(const Picture& picture, ptrdiff_t* step) override;
  // The DIB; the store lets it go.
  HGLOBAL Take();

 private:
  struct Block;
  Block* block_;
  DibOut out_;
};

// New DIB (the caller frees it) or bitmap; nullptr and *error on failure.
// A picture decoded into a store's rows is taken from there.
HGLOBAL DibFromPicture(const Picture& picture, int* error, GlobalDibStore* store = nullptr);
HBITMAP BitmapFromPicture(const Picture& picture, int* error, SectionStore* store = nullptr);

// Sets the kit's error code and gives the failure value of an entry.
template <typename T>
T Fail(int code, T failure = T{}) {
  ImgSetError(code);
  return failure;
}

}  // namespace pixio::formats
