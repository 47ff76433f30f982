/*
 * Moves files and pictures between disk, GDI and the plain Picture form. Reads go through
 * OpenToRead, which checks the size before ReadWholeFile makes room. Saves call Create, write and
 * close the file at TempPath, then call Commit; without a Commit the target keeps its old bytes. A
 * bitmap is first made into a packed DIB, so both kinds of input end in PictureFromDib. On the way
 * out, a picture decoded into a store's rows is taken from that store, and any other is copied row
 * by row with red and blue exchanged or indices packed.
 */
#include "format_io.h"

#include <cstring>
#include <utility>

namespace pixio::formats {

namespace {

// Closes a kernel handle on every path.
struct FileHandle {
  HANDLE h;
  explicit FileHandle(HANDLE handle) : h(handle) {}
  ~FileHandle() {
    // INVALID_HANDLE_VALUE means nothing to close, which lets OpenToRead swap the handle out and
    // keep it open for its caller.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
};

// Locks a global block for the length of a call.
class Locked {
 public:
  explicit Locked(HGLOBAL block) : block_(block) {
    if (block_) data_ = static_cast<const uint8_t*>(GlobalLock(block_));
  }
  ~Locked() {
    if (data_) GlobalUnlock(block_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return data_ ? GlobalSize(block_) : 0; }

 private:
  HGLOBAL block_;
  const uint8_t* data_ = nullptr;
};

// A new DIB in moveable global memory; freed unless released.
class GlobalBlock final : public DibAllocator {
 public:
  GlobalBlock() = default;
  ~GlobalBlock() override {
    if (data_) GlobalUnlock(handle_);
    if (handle_) GlobalFree(handle_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  uint8_t* Allocate(size_t bytes) override {
    // GHND clears the memory, so row padding starts as zeros. Call this once per object: handle_
    // is overwritten, not freed.
    handle_ = GlobalAlloc(GHND, bytes);
    data_ = handle_ ? static_cast<uint8_t*>(GlobalLock(handle_)) : nullptr;
    return data_;
  }
  // The block leaves unlocked and belongs to the caller; with both members cleared, the destructor
  // has nothing left to free. Gives null when nothing was allocated.
  HGLOBAL Release() {
    if (data_) GlobalUnlock(handle_);
    data_ = nullptr;
    HGLOBAL h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  HGLOBAL handle_ = nullptr;
  uint8_t* data_ = nullptr;
};

// A root keeps its slash: "C:\a.tif" gives "C:\", because "C:" alone means the drive's current
// folder, while "C:\x\a.tif" gives "C:\x". A bare "a.tif" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

}  // namespace

// Call this straight after the failing call, as any later Win32 call may change the last error.
int FileError(int fallback) { return ErrorFromWin32(GetLastError(), fallback); }

int OpenToRead(LPCSTR name, HANDLE* file, uint64_t* size) {
  *file = INVALID_HANDLE_VALUE;
  if (name == nullptr || *name == '\0') return kErrInvalidArgument;
  FileHandle opened(CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (opened.h == INVALID_HANDLE_VALUE) return FileError(kErrCannotOpen);
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(opened.h, &bytes)) return FileError(kErrRead);
  if (uint64_t(bytes.QuadPart) > kMaxFileBytes) return kErrTooLarge;
  *size = uint64_t(bytes.QuadPart);
  std::swap(*file, opened.h);
  return kErrNone;
}

int ReadWholeFile(LPCSTR name, std::vector<uint8_t>* data) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  uint64_t size = 0;
  if (const int code = OpenToRead(name, &opened, &size)) return code;
  FileHandle file(opened);
  // OpenToRead caps the size at 1 GiB, so the cast loses nothing in a 32-bit build. An empty file
  // skips the loop and succeeds with no bytes.
  data->resize(size_t(size));
  size_t done = 0;
  while (done < data->size()) {
    DWORD got = 0;
    // Parts of at most 16 MiB keep the count within a DWORD; 40 MiB takes at least three reads.
    const DWORD want = DWORD(std::min<size_t>(data->size() - done, 1 << 24));
    if (!ReadFile(file.h, data->data() + done, want, &got, nullptr)) return FileError(kErrRead);
    if (got == 0) return kErrRead;  // the file shrank under us
    done += got;
  }
  return kErrNone;
}

ReplacingFile::~ReplacingFile() {
  // A moved file is gone from temp_, but the in-place copy leaves it behind, so that one is
  // deleted after success as well.
  if (!temp_.empty() && (!committed_ || inPlace_)) DeleteFileA(temp_.c_str());
}

namespace {
// A new empty file in Folder, named there; false when none could be made
// (some systems give a name also when the file was refused).
bool MakeTempFile(const std::string& Folder, char (&Name)[MAX_PATH + 16]) {
  return GetTempFileNameA(Folder.c_str(), "pxo", 0, Name) != 0 && GetFileAttributesA(Name) != INVALID_FILE_ATTRIBUTES;
}
}  // namespace

int ReplacingFile::Create() {
  if (target_.empty()) return kErrInvalidArgument;
  char temp[MAX_PATH + 16];
  if (MakeTempFile(FolderOf(target_), temp)) {
    temp_ = temp;
    return kErrNone;
  }
  const int code = FileError(kErrCannotCreate);
  // A folder that takes no new files may still let its files be written:
  // the new file is made in the temporary folder and then written over the
  // target in place, so that a failed save still leaves the target alone.
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  // The fallback needs an existing plain file to write over. GetTempPathA returns 0 on failure and
  // the size it needs when the buffer is too short, hence both length checks.
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && length > 0 &&
      length < sizeof folder && MakeTempFile(folder, temp)) {
    temp_ = temp;
    inPlace_ = true;
    return kErrNone;
  }
  // A save may name a file that does not exist yet, so "not found" would mislead the caller.
  return code == kErrFileNotFound ? kErrCannotCreate : code;
}

// The writer must have closed the temporary file by now, or the move can fail. After a failure
// committed_ stays false and the destructor removes the temporary file.
int ReplacingFile::Commit() {
  const bool done =
      inPlace_ ? CopyFileA(temp_.c_str(), target_.c_str(), FALSE)
               : MoveFileExA(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
  if (!done) return FileError(kErrCannotCreate);
  committed_ = true;
  return kErrNone;
}

int WriteWholeFile(LPCSTR name, std::span<const uint8_t> bytes) {
  ReplacingFile out(name);
  if (int e = out.Create()) return e;
  {
    // The inner scope closes the handle before Commit moves the file, and on an early return
    // before out deletes it.
    FileHandle file(CreateFileA(out.TempPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return FileError(kErrCannotCreate);
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD wrote = 0;
      const DWORD want = DWORD(std::min<size_t>(bytes.size() - done, 1 << 24));
      if (!WriteFile(file.h, bytes.data() + done, want, &wrote, nullptr) || wrote == 0)
        return FileError(kErrWrite);
      done += wrote;
    }
    // Flushed first, so that a late disk error is reported while the target is still untouched.
    if (!FlushFileBuffers(file.h)) return FileError(kErrWrite);
  }
  return out.Commit();
}

int PictureFromDib(HGLOBAL dib, Picture* out) {
  if (dib == nullptr) return kErrBadDib;
  Locked block(dib);
  if (block.Data() == nullptr) return kErrBadDib;
  DibView view;
  if (int e = ParseDib(block.Data(), block.Size(), &view)) return e;
  out->width = view.width;
  out->height = view.height;
  // Depth is set before Allocate because it fixes the row size: 100 pixels take 100 bytes as
  // indices and 300 as 24-bit.
  out->depth = view.bitCount <= 8 ? view.bitCount : 24;
  out->colors = view.bitCount <= 8 ? view.colors : std::vector<Quad>{};
  out->xPelsPerMeter = view.xPelsPerMeter;
  out->yPelsPerMeter = view.yPelsPerMeter;
  // The loops below write red first, so out must come without a store, whose 24-bit rows are blue
  // first.
  if (int e = out->Allocate()) return e;
  for (int y = 0; y < view.height; ++y) {
    const uint8_t* src = view.Row(y);
    uint8_t* dst = out->Row(y);
    if (out->depth != 24) {
      for (int x = 0; x < view.width; ++x) {
        const uint32_t index = GetIndex(src, x, view.bitCount);
        dst[x] = index < out->colors.size() ? uint8_t(index) : 0;  // stray index: first colour
      }
    } else if (view.bitCount == 24) {
      for (int x = 0; x < view.width; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
    } else {
      for (int x = 0; x < view.width; ++x, dst += 3) {
        const Quad q = ReadColor(view, src, x);
        dst[0] = q.r, dst[1] = q.g, dst[2] = q.b;
      }
    }
  }
  return kErrNone;
}

int PictureFromBitmap(HBITMAP bitmap, Picture* out) {
  if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP) return kErrBadBitmap;
  HGLOBAL dib = ConvertBitmapToDIB(bitmap, nullptr);
  if (dib == nullptr) {
    // The converter reports through the kit's error code; when that is 0 the bitmap itself is
    // blamed, so a failure never returns 0.
    const int e = ImgError();
    return e ? e : kErrBadBitmap;
  }
  const int e = PictureFromDib(dib, out);
  GlobalFree(dib);
  return e;
}

namespace {

// A bottom-up DIB section for a picture, with its colour table; null when
// GDI has no room.
HBITMAP NewSection(const Picture& picture, void** bits) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info{};
  const bool indexed = picture.depth != 24;
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = picture.width;
  info.header.biHeight = picture.height;
  info.header.biPlanes = 1;
  info.header.biBitCount = WORD(picture.depth);
  info.header.biCompression = BI_RGB;
  info.header.biXPelsPerMeter = picture.xPelsPerMeter;
  info.header.biYPelsPerMeter = picture.yPelsPerMeter;
  if (indexed) {
    // With no colours this stays 0, which GDI takes as a full table for the depth; the cleared
    // entries make it all black.
    info.header.biClrUsed = DWORD(std::min<size_t>(picture.colors.size(), 256));
    for (size_t i = 0; i < info.header.biClrUsed; ++i) {
      const Quad& q = picture.colors[i];
      info.colors[i] = RGBQUAD{q.b, q.g, q.r, 0};
    }
  }
  *bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, bits, nullptr, 0);
  if (bitmap && !*bits) {
    DeleteObject(bitmap);
    bitmap = nullptr;
  }
  return bitmap;
}

DibFormat FormatOf(const Picture& picture) {
  DibFormat format;
  format.width = picture.width;
  format.height = picture.height;
  format.bitCount = picture.depth;
  if (picture.depth != 24) format.colors = picture.colors;
  format.xPelsPerMeter = picture.xPelsPerMeter;
  format.yPelsPerMeter = picture.yPelsPerMeter;
  return format;
}

}  // namespace

SectionStore::~SectionStore() {
  if (bitmap_) DeleteObject(bitmap_);
}

uint8_t* SectionStore::Rows(const Picture& picture, ptrdiff_t* step) {
  if (bitmap_) DeleteObject(bitmap_);
  void* bits = nullptr;
  bitmap_ = NewSection(picture, &bits);
  // Picture::Allocate catches this and returns kErrNoMemory.
  if (!bitmap_) throw std::bad_alloc();
  // Bottom-up memory: 10 pixels by 4 rows at 24 bits has a stride of 32, so the top row is at bits
  // + 96 and the step is -32.
  const ptrdiff_t stride = ptrdiff_t(DibStride(picture.width, picture.depth));
  *step = -stride;
  return static_cast<uint8_t*>(bits) + stride * (picture.height - 1);
}

HBITMAP SectionStore::Take() {
  HBITMAP bitmap = bitmap_;
  bitmap_ = nullptr;
  return bitmap;
}

struct GlobalDibStore::Block {
  GlobalBlock memory;
};

GlobalDibStore::GlobalDibStore() : block_(new Block) {}
GlobalDibStore::~GlobalDibStore() { delete block_; }

uint8_t* GlobalDibStore::Rows(const Picture& picture, ptrdiff_t* step) {
  delete block_;
  block_ = new Block;
  if (CreateDib(FormatOf(picture), block_->memory, &out_) != kErrNone) throw std::bad_alloc();
  *step = -ptrdiff_t(out_.stride);
  return out_.Row(0);
}

HGLOBAL GlobalDibStore::Take() { return block_->memory.Release(); }

HGLOBAL DibFromPicture(const Picture& picture, int* error, GlobalDibStore* store) {
  // The store must be the one the picture was decoded into. Take empties it, so a second call for
  // the same picture ends in kErrNoMemory.
  if (store && picture.Stored()) {
    HGLOBAL dib = store->Take();
    if (!dib) *error = kErrNoMemory;
    return dib;
  }
  const DibFormat format = FormatOf(picture);
  // The copy loop relies on these sizes: 10 by 4 at 24 bits needs exactly 120 bytes. The max keeps
  // a negative height from becoming a huge size_t.
  if (picture.pixels.size() != picture.RowBytes() * size_t(std::max(picture.height, 0))) {
    *error = kErrInvalidArgument;
    return nullptr;
  }
  GlobalBlock block;
  DibOut out;
  if ((*error = CreateDib(format, block, &out)) != kErrNone) return nullptr;
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* src = picture.Row(y);
    uint8_t* dst = out.Row(y);
    if (picture.depth == 24) {
      for (int x = 0; x < picture.width; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
    } else {
      for (int x = 0; x < picture.width; ++x) SetIndex(dst, x, picture.depth, src[x]);
    }
  }
  return block.Release();
}

HBITMAP BitmapFromPicture(const Picture& picture, int* error, SectionStore* store) {
  if (store && picture.Stored()) {
    HBITMAP bitmap = store->Take();
    if (!bitmap) *error = kErrNoMemory;
    return bitmap;
  }
  // Into a DIB section: the pixels are copied once.
  if (picture.width <= 0 || picture.height <= 0) {
    *error = kErrEmptyImage;
    return nullptr;
  }
  const bool indexed = picture.depth != 24;
  // Indexed depths are limited to 1, 4 and 8, with at most 2, 16 and 256 colours, which also keeps
  // the table within NewSection's 256 slots.
  if (picture.pixels.size() != picture.RowBytes() * size_t(picture.height) ||
      (indexed && picture.depth != 1 && picture.depth != 4 && picture.depth != 8) ||
      (indexed && picture.colors.size() > (size_t(1) << picture.depth))) {
    *error = kErrInvalidArgument;
    return nullptr;
  }
  // 64-bit, so that stride times height cannot overflow before it is compared with the limit.
  const int64_t stride = DibStride(picture.width, picture.depth);
  if (picture.width > kMaxDimension || picture.height > kMaxDimension || stride * picture.height > kMaxBitsBytes) {
    *error = kErrTooLarge;
    return nullptr;
  }
  void* memory = nullptr;
  HBITMAP bitmap = NewSection(picture, &memory);
  if (bitmap == nullptr) {
    *error = kErrNoMemory;
    return nullptr;
  }
  auto* bits = static_cast<uint8_t*>(memory);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* src = picture.Row(y);
    uint8_t* dst = bits + size_t(stride) * size_t(picture.height - 1 - y);
    if (!indexed) {
      for (int x = 0; x < picture.width; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
    } else if (picture.depth == 8) {
      std::memcpy(dst, src, size_t(picture.width));
    } else {
      for (int x = 0; x < picture.width; ++x) SetIndex(dst, x, picture.depth, src[x]);
    }
  }
  return bitmap;
}

}  // namespace pixio::formats
