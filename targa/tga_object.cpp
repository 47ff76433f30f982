// File objects: opening and creating files, the header parts and the
// optional parts of a version 2 file, closing (which writes a new file's
// tail) and removing.
#include "tga_object.h"

#include <algorithm>
#include <cstring>

namespace orvo::targa {

// Functions here store a code on failure, and the exported ones that work on objects reset it to 0
// on entry. A cleanup call therefore wipes the code of the step that failed, so OpenTGAFile copies
// it before RemoveTGAFileInfo and stores it again afterwards.
DWORD g_error = 0;
// Set by TGADllEntry on process attach. The dialogs are looked up in this module's resources
// through it.
HINSTANCE g_instance = nullptr;

// Returns a zeroed, movable block owned by the caller. A size of 0 becomes 1, because GlobalAlloc
// answers a movable request for 0 bytes with a discarded block that has no memory to lock.
HGLOBAL AllocTGAGlobal(SIZE_T size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
  if (!h) {
    GlobalCompact(static_cast<DWORD>(size));
    h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
  }
  if (!h) SetError(1);
  return h;
}

// A null handle simply allocates. On failure the result is null but the old block still exists
// under h, so a caller must keep h until it has seen a handle come back. On success only the
// returned handle counts, and bytes added by growth are zero.
HGLOBAL ReAllocTGAGlobal(HGLOBAL h, SIZE_T size) {
  if (!h) return AllocTGAGlobal(size);
  if (GlobalSize(h) == size) return h;
  HGLOBAL n = GlobalReAlloc(h, size ? size : 1, GMEM_MOVEABLE | GMEM_ZEROINIT);
  if (!n) {
    GlobalCompact(static_cast<DWORD>(size));
    n = GlobalReAlloc(h, size ? size : 1, GMEM_MOVEABLE | GMEM_ZEROINIT);
  }
  if (!n) SetError(1);
  return n;
}

// Takes the handle by reference so that it ends up null, which makes a second call on the same
// field harmless.
void FreeGlobal(HGLOBAL& h) {
  if (h) GlobalFree(h);
  h = nullptr;
}

void CompactHeap() {
  const SIZE_T largest = GlobalCompact(0);
  GlobalCompact(static_cast<DWORD>(largest));
}

Header HeaderOf(const TGAOriginalFile& f) {
  Header h;
  // The length is worked out from the text each time, as the object stores no separate length that
  // could disagree with it.
  h.idLength = IdLength(f);
  h.colorMapType = f.colorMapType;
  h.imageType = f.imageType;
  h.firstIndex = f.firstIndex;
  h.mapLength = f.mapLength;
  h.mapEntrySize = f.mapEntrySize;
  h.xOrigin = f.xOrigin;
  h.yOrigin = f.yOrigin;
  h.width = f.width;
  h.height = f.height;
  h.depth = f.depth;
  h.descriptor = f.descriptor;
  return h;
}

// The identification length in h is not taken over. ReadTGAHeader copies the text itself, and
// IdLength derives the length from that.
void SetHeader(TGAOriginalFile& f, const Header& h) {
  f.colorMapType = h.colorMapType;
  f.imageType = h.imageType;
  f.firstIndex = h.firstIndex;
  f.mapLength = h.mapLength;
  f.mapEntrySize = h.mapEntrySize;
  f.xOrigin = h.xOrigin;
  f.yOrigin = h.yOrigin;
  f.width = h.width;
  f.height = h.height;
  f.depth = h.depth;
  f.descriptor = h.descriptor;
}

// The stored length counts the terminating zero: "abc" gives 4, while an empty text gives 0 and
// takes no room in the file.
BYTE IdLength(const TGAOriginalFile& f) {
  const size_t n = strnlen(f.id, sizeof f.id - 1);
  return static_cast<BYTE>(n ? n + 1 : 0);
}

bool SeekTo(HANDLE file, uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN);
}

// Offsets are absolute, so callers need not care where the file pointer stands, though the call
// moves it. A short read counts as failure, and so does a null file, which is how an object whose
// file was closed by CloseFile is turned away.
bool ReadAt(HANDLE file, uint64_t offset, void* out, DWORD size) {
  DWORD got = 0;
  return file && SeekTo(file, offset) && ReadFile(file, out, size, &got, nullptr) && got == size;
}

// Writes at the current file pointer, so a SeekTo comes first where the position matters. Data
// goes out in pieces of at most 16 MiB: 40 MiB becomes 16, 16 and 8. A size of 0 succeeds without
// writing.
bool WriteAll(HANDLE file, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
    DWORD put = 0;
    if (!WriteFile(file, p, chunk, &put, nullptr) || put != chunk) return false;
    p += chunk;
    size -= chunk;
  }
  return true;
}

// An image without a color map succeeds with an empty vector. One that declares a map not yet
// loaded by GetTGAClrMap fails without setting a code, so callers must tell these two cases apart
// themselves.
bool LoadColorMap(TGAOriginalFile& f, std::vector<uint8_t>& map) {
  map.clear();
  if (f.colorMapType != 1) return true;
  if (!f.colorMap) return false;
  Locked<uint8_t> m(f.colorMap);
  if (!m) {
    SetError(2);
    return false;
  }
  const size_t bytes = size_t(f.mapLength) * MapEntryBytes(f.mapEntrySize);
  // The header fields can be changed after the block was loaded, so the copy is also limited by
  // the block's real size. The result may then be shorter than mapLength asks for.
  map.assign(m.get(), m.get() + std::min<size_t>(bytes, GlobalSize(f.colorMap)));
  return true;
}

// The header is passed separately from the object, so a caller can plan for a header that differs
// from the one in f. The map still comes from f, and a map that is not loaded reaches PlanDib as
// zero bytes.
int PlanFor(TGAOriginalFile& f, const Header& h, DibPlan& plan) {
  std::vector<uint8_t> map;
  if (h.colorMapType == 1 && f.colorMap) LoadColorMap(f, map);
  return PlanDib(h, map.data(), map.size(), plan);
}

void FillDescription(Description& d, int width, int height, int bitCount, const std::vector<Quad>& table) {
  std::memset(&d, 0, sizeof d);
  d.header.biSize = sizeof(BITMAPINFOHEADER);
  d.header.biWidth = width;
  d.header.biHeight = height;
  d.header.biPlanes = 1;
  d.header.biBitCount = static_cast<WORD>(bitCount);
  d.header.biCompression = BI_RGB;
  // At most 256 colors are described and further table entries are dropped. An empty table gives
  // 0, and the loop below then copies nothing.
  d.header.biClrUsed = static_cast<DWORD>(std::min<size_t>(table.size(), 256));
  for (size_t i = 0; i < d.header.biClrUsed; ++i)
    d.colors[i] = RGBQUAD{table[i].b, table[i].g, table[i].r, 0};
}

namespace {

// Has the layout of LOGPALETTE with room for 256 entries. MakePalette casts it to that type, so
// the order and types of the fields must not change.
struct LogPalette256 {
  WORD version;
  WORD count;
  PALETTEENTRY entries[256];
};

HPALETTE MakePalette(const LogPalette256& p) {
  HPALETTE h = CreatePalette(reinterpret_cast<const LOGPALETTE*>(&p));
  if (!h) SetError(35);
  return h;
}

}  // namespace

// The entry count is kept within 1 to 256. An empty table therefore yields a palette with one
// black entry instead of a count of 0. The caller owns the returned palette.
HPALETTE PaletteFromTable(const std::vector<Quad>& table) {
  LogPalette256 p{0x300, static_cast<WORD>(std::clamp<size_t>(table.size(), 1, 256)), {}};
  for (size_t i = 0; i < std::min<size_t>(table.size(), 256); ++i)
    p.entries[i] = PALETTEENTRY{table[i].r, table[i].g, table[i].b, 0};
  return MakePalette(p);
}

// Treats the index as three bits of red, three of green and two of blue. Index 227 is 111 000 11
// in binary, which gives red 7 x 36 = 252, green 0 and blue 3 x 85 = 255.
HPALETTE Palette332() {
  LogPalette256 p{0x300, 256, {}};
  for (int i = 0; i < 256; ++i)
    p.entries[i] = PALETTEENTRY{BYTE((i >> 5) * 36), BYTE(((i >> 2) & 7) * 36), BYTE((i & 3) * 85), 0};
  return MakePalette(p);
}

namespace {

// An object is two blocks: the public record and the codec state whose handle it holds. Both start
// zeroed, so every handle, offset and name in them counts as not set until a later step fills it
// in.
HGLOBAL AllocTGAOriginalFile() {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TGAOriginalFile));
  if (!h) {
    SetError(5);
    return nullptr;
  }
  HGLOBAL codec = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TGACodecState));
  Locked<TGAOriginalFile> f(h);
  if (!codec || !f) {
    SetError(codec ? 6 : 5);
    if (codec) GlobalFree(codec);
    return GlobalFree(h), nullptr;
  }
  f->codec = codec;
  return h;
}

// The name keeps the caller's spelling (a case-sensitive drive, or simply the
// user's choice); only the copy shown in captions is upper-cased.
void SetFileName(TGACodecState& c, const char* name) {
  // The copies are unbounded, so the name must be shorter than the field. OpenTGAFileHandle and
  // RenameTGAFile both check this before they call.
  std::strcpy(c.fileName, name);
  std::strcpy(c.displayName, name);
  CharUpperA(c.displayName);
}

// System errors are shifted up by 40 to stay apart from the module's own codes: a missing file,
// system error 2, becomes 42. Call it before any other system call can replace the last error.
DWORD FileErrorCode() {
  const DWORD e = GetLastError();
  return 40 + (e ? e : 0);
}

// Opens or creates the file. A new file is written under a temporary name in
// the target's folder, so that a failed save never harms an existing file.
bool OpenTGAFileHandle(LPCSTR name, TGACodecState& c, DWORD mode) {
  // The low word selects how to open: bit 0x1000 creates a new file, otherwise the lowest two bits
  // mean write for 1, read and write for 2, and read for the rest. The high bits are handled in
  // OpenTGAFile.
  const WORD low = LOWORD(mode);
  if (!name || !*name || std::strlen(name) >= sizeof c.fileName) {
    SetError(40 + ERROR_INVALID_NAME);
    return false;
  }
  HANDLE file;
  if (low & 0x1000) {
    char folder[MAX_PATH];
    char* filePart = nullptr;
    if (!GetFullPathNameA(name, MAX_PATH, folder, &filePart) || !filePart) {
      SetError(FileErrorCode());
      return false;
    }
    *filePart = 0;
    // With 0 as its number argument this call also creates the empty file. That is why the open
    // below uses CREATE_ALWAYS, and why a failed open has to delete the file again.
    if (!GetTempFileNameA(folder, "tga", 0, c.tempName)) {
      SetError(FileErrorCode());
      return false;
    }
    file = CreateFileA(c.tempName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      // The code is taken before DeleteFileA, which could overwrite the last error.
      SetError(FileErrorCode());
      DeleteFileA(c.tempName);
      c.tempName[0] = 0;
      return false;
    }
  } else {
    const DWORD access = (low & 3) == 1 ? GENERIC_WRITE : (low & 3) == 2 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    file = CreateFileA(name, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      SetError(FileErrorCode());
      return false;
    }
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  // An existing file needs at least 19 bytes, one more than the 18-byte TGA header. The upper
  // limit is there because sizes and offsets are kept in 32 bits. A new file is still empty and
  // skips the test.
  if (mode != TGA_MODE_CREATE && (size.QuadPart < 19 || size.QuadPart > 0xFFFFFFFFll)) {
    SetError(19);
    CloseHandle(file);
    return false;
  }
  c.fileSize = static_cast<DWORD>(size.QuadPart);
  c.openMode = mode;
  // The handle is stored only after all checks have passed. Until then the error paths above close
  // it themselves, and RemoveTGAFileInfo finds no file to close.
  c.file = file;
  SetFileName(c, name);
  return true;
}

// Decides the version of the file. The signature at the very end is read alone first, since a
// small version 1 file can be shorter than a whole footer. Without the signature the file is
// version 1, which is no error, and both area offsets stay 0.
bool ReadTGAFooter(TGAOriginalFile& f, TGACodecState& c) {
  uint8_t tail[kFooterSize] = {};
  const DWORD sigBytes = sizeof kSignature;
  if (!ReadAt(c.file, c.fileSize - sigBytes, tail + kFooterSize - sigBytes, sigBytes)) {
    SetError(39);
    return false;
  }
  if (std::memcmp(tail + kFooterSize - sigBytes, kSignature, sigBytes) != 0) {
    f.version = 1;
    return true;
  }
  if (c.fileSize < kHeaderSize + kFooterSize || !ReadAt(c.file, c.fileSize - kFooterSize, tail, kFooterSize)) {
    SetError(19);
    return false;
  }
  Footer footer;
  ParseFooter(tail, footer);
  f.version = 2;
  c.extOffset = footer.extensionOffset;
  c.devOffset = footer.developerOffset;
  return true;
}

bool ReadTGAHeader(TGAOriginalFile& f, TGACodecState& c) {
  uint8_t bytes[kHeaderSize + 256] = {};
  // Header and longest possible identification text are fetched in one read, cut to the file's
  // size. The check after parsing then makes sure that the text the header announces was really
  // within the file.
  const DWORD want = std::min<DWORD>(sizeof bytes, c.fileSize);
  if (!ReadAt(c.file, 0, bytes, want)) {
    SetError(39);
    return false;
  }
  const Header h = ParseHeader(bytes);
  if (want < kHeaderSize + h.idLength || h.colorMapType > 1) {
    SetError(19);
    return false;
  }
  SetHeader(f, h);
  // The identification text is at most its field, terminated.
  std::memset(f.id, 0, sizeof f.id);
  std::memcpy(f.id, bytes + kHeaderSize, h.idLength);
  // A length byte reaches 255 at most, so the text fills positions 0 to 254 and this last position
  // holds the terminator.
  f.id[255] = 0;
  c.depth = h.depth;
  c.imageDataOffset = static_cast<DWORD>(ImageDataOffset(h));
  return true;
}

// Relies on CreateTGAExtStruct having checked that the extension record lies inside the file. An
// unreadable developer count is remembered as failure, but the extension is still parsed, so the
// object gets whatever could be read.
bool ReadTGAExtArea(TGAExtDevArea& e, TGACodecState& c) {
  bool ok = true;
  if (c.devOffset) {
    WORD count = 0;
    if (uint64_t(c.devOffset) + 2 <= c.fileSize && ReadAt(c.file, c.devOffset, &count, 2)) {
      e.devCount = count;
    } else {
      SetError(20);
      ok = false;
    }
  }
  uint8_t bytes[kExtensionSize];
  if (!ReadAt(c.file, c.extOffset, bytes, kExtensionSize)) {
    SetError(20);
    return false;
  }
  if (const int code = ParseExtension(bytes, e.ext)) {
    SetError(code);
    return false;
  }
  c.colorCorrectionOffset = e.ext.colorCorrectionOffset;
  c.stampOffset = e.ext.stampOffset;
  c.scanLineOffset = e.ext.scanLineOffset;
  // These two flags only say that the file names an offset. The parts themselves are checked and
  // loaded on request, the correction table for instance by GetTGAClrCorrTable.
  e.colorCorrectionFlag = c.colorCorrectionOffset != 0;
  e.scanLineFlag = c.scanLineOffset != 0;
  e.stampFlag = FALSE;
  BYTE size[2];
  if (c.stampOffset && uint64_t(c.stampOffset) + 2 <= c.fileSize && ReadAt(c.file, c.stampOffset, size, 2)) {
    e.stampFlag = TRUE;
    e.stampWidth = std::min<BYTE>(size[0], kMaxStampSide);
    e.stampHeight = std::min<BYTE>(size[1], kMaxStampSide);
  }
  return ok;
}

// Null is the mark for a closed file. RemoveTGAFileInfo relies on it to avoid closing the same
// handle twice.
void CloseFile(TGACodecState& c) {
  if (c.file) CloseHandle(c.file);
  c.file = nullptr;
}

}  // namespace

}  // namespace orvo::targa

using namespace orvo::targa;

extern "C" {

// Opens or creates, then reads footer before header. For an existing file the extension record
// follows if the footer names one. Trouble with that record does not fail the open: the handle is
// returned and the code stays readable. A handle returned here must go to CloseTGAFile or
// RemoveTGAFileInfo.
HGLOBAL WINAPI OpenTGAFile(LPCSTR name, DWORD mode) {
  return Guarded<HGLOBAL>(nullptr, [&]() -> HGLOBAL {
    SetError(0);
    HGLOBAL handle = AllocTGAOriginalFile();
    if (!handle) return nullptr;
    bool ok;
    {
      Locked<TGAOriginalFile> f(handle);
      Locked<TGACodecState> c(f ? f->codec : nullptr);
      if (!f || !c) {
        SetError(6);
        return handle;
      }
      ok = OpenTGAFileHandle(name, *c, mode);
      // A new file has nothing to read yet. It starts as version 1 and becomes version 2 when
      // CreateTGAExtStruct adds the extension record.
      if (ok && mode == TGA_MODE_CREATE) {
        f->version = 1;
        return handle;
      }
      ok = ok && ReadTGAFooter(*f, *c) && ReadTGAHeader(*f, *c);
    }
    if (ok) {
      Locked<TGAOriginalFile> f(handle);
      if (f->version == 2) {
        Locked<TGACodecState> c(f->codec);
        const DWORD saved = g_error;
        if (c->extOffset && CreateTGAExtStruct(handle)) {
          Locked<TGAExtDevArea> e(f->ext);
          if (!e)
            SetError(10);
          else if (!ReadTGAExtArea(*e, *c))
            SetError(12);
        } else if (!c->extOffset) {
          SetError(saved);  // no extension area at all: nothing wrong
        }
      }
      // Bit 31 asks for information only, so the file is closed again before returning. Bit 30
      // adds the postage stamp, which must be read before the close; if that read fails, the whole
      // open fails.
      if (mode & 0x80000000u) {
        if ((mode & 0x40000000u) && f->version == 2 && f->ext) ok = GetTGAPostageStamp(handle);
        Locked<TGACodecState> c(f->codec);
        CloseFile(*c);
      }
    }
    if (!ok) {
      const DWORD code = g_error;
      RemoveTGAFileInfo(handle);
      SetError(code);
      return nullptr;
    }
    return handle;
  });
}

// The result is the same kind of object that OpenTGAFile returns, and the caller releases it in
// the same way.
HGLOBAL WINAPI GetTGAFileInfo(LPCSTR name, BOOL withStamp) {
  SetError(0);
  return OpenTGAFile(name, withStamp ? TGA_MODE_INFO_STAMP : TGA_MODE_INFO);
}

// Adds an empty, zeroed extension record, or keeps the one already there and returns TRUE. An
// existing file must really contain the record at the footer's offset; only a file being created
// may gain one from nothing.
BOOL WINAPI CreateTGAExtStruct(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    Locked<TGACodecState> c(f ? f->codec : nullptr);
    if (!f || !c) {
      SetError(2);
      return FALSE;
    }
    if (f->ext) return TRUE;
    const bool fits = c->extOffset && uint64_t(c->extOffset) + kExtensionSize <= c->fileSize;
    if (!fits && c->openMode != TGA_MODE_CREATE) {
      SetError(20);
      return FALSE;
    }
    f->ext = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(TGAExtDevArea));
    if (!f->ext) {
      SetError(9);
      return FALSE;
    }
    // From here on CloseTGAFile writes the version 2 tail, provided the object was opened for
    // writing.
    f->version = 2;
    return TRUE;
  });
}

BOOL WINAPI RemoveTGAExtStruct(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) {
      SetError(6);
      return FALSE;
    }
    if (f->version != 2 || !f->ext) {
      // A version 2 object that never got its record, for example because the offset lay outside
      // the file, goes back to version 1.
      if (f->version == 2) f->version = 1;
      return TRUE;
    }
    {
      Locked<TGAExtDevArea> e(f->ext);
      if (!e) {
        SetError(10);
        return FALSE;
      }
      // The record holds the only handles to these four blocks, so they are freed before the
      // record itself. The inner scope ends first so that the record is unlocked when it is freed.
      FreeGlobal(e->devDir);
      FreeGlobal(e->devData);
      FreeGlobal(e->colorCorrection);
      FreeGlobal(e->stampData);
    }
    FreeGlobal(f->ext);
    f->version = 1;
    return TRUE;
  });
}

// Frees everything an object owns without writing anything, and so also serves to abandon a save.
// CloseTGAFile ends here too. After TRUE the handle is invalid.
BOOL WINAPI RemoveTGAFileInfo(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    if (!handle || !RemoveTGAExtStruct(handle)) {
      if (!handle) SetError(6);
      return FALSE;
    }
    HGLOBAL codec;
    {
      Locked<TGAOriginalFile> f(handle);
      if (!f) {
        SetError(6);
        return FALSE;
      }
      // Copied out because the codec block can be freed only after its lock is gone, and by then f
      // is no longer accessible.
      codec = f->codec;
      Locked<TGACodecState> c(codec);
      if (c) {
        FreeGlobal(c->scanLineTable);
        // The file is closed before the temporary name is deleted, since a new file is open
        // without sharing and could not be deleted while open.
        if (c->file && !CloseHandle(c->file)) SetError(40);
        c->file = nullptr;
        // A new file never completed is dropped; the target stays as it was.
        if (c->tempName[0]) DeleteFileA(c->tempName);
        c->tempName[0] = 0;
        if (c->palette) DeleteObject(c->palette);
        c->palette = nullptr;
        FreeGlobal(c->description);
      }
      FreeGlobal(f->colorMap);
    }
    if (codec) GlobalFree(codec);
    GlobalFree(handle);
    return g_error == 0;
  });
}

// Loads the color map from the file into the object. An image without one returns TRUE and loads
// nothing. The old map is replaced only after the new one has been read completely, so a failure
// leaves it in place.
BOOL WINAPI GetTGAClrMap(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(6), FALSE;
    Locked<TGACodecState> c(f->codec);
    if (!c) return SetError(2), FALSE;
    if (f->colorMapType != 1) return TRUE;
    const DWORD bytes = DWORD(f->mapLength) * DWORD(MapEntryBytes(f->mapEntrySize));
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes ? bytes : 1);
    if (!block) return SetError(5), FALSE;
    // The length byte is read from the file again because IdLength stops at the first zero. If a
    // 10-byte field holds "abc", IdLength gives 4, but the map starts 10 bytes after the header.
    BYTE idLength = 0;
    bool ok = false;
    {
      Locked<uint8_t> m(block);
      ok = m && ReadAt(c->file, 0, &idLength, 1) &&
           (bytes == 0 || ReadAt(c->file, kHeaderSize + idLength, m.get(), bytes));
    }
    if (!ok) {
      GlobalFree(block);
      return SetError(c->file ? 19 : 39), FALSE;
    }
    FreeGlobal(f->colorMap);
    f->colorMap = block;
    return TRUE;
  });
}

namespace {

// The version 2 parts need a version 2 object with its extension record.
struct PartAccess {
  // Members are initialized in the order of their declaration, not of this list. f must stay
  // declared first, as the other two locks take their handles from it.
  explicit PartAccess(HGLOBAL handle) : f(handle), c(f ? f->codec : nullptr), e(f ? f->ext : nullptr) {}
  // Must return true before c or e is used. Each failure sets its own code, which tells a version
  // 1 file (21) from a missing or unlockable extension record (10).
  bool Check() {
    if (!f) return SetError(6), false;
    if (!c) return SetError(2), false;
    if (f->version != 2) return SetError(21), false;
    if (!e) return SetError(10), false;
    return true;
  }
  Locked<TGAOriginalFile> f;
  Locked<TGACodecState> c;
  Locked<TGAExtDevArea> e;
};

// Reads and checks the directory for both GetTGADevDir and GetTGADevField. An entry is a 2-byte
// tag, a 4-byte file offset at position 2 and a 4-byte size at position 6.
bool ReadDirectory(TGACodecState& c, WORD& count, std::vector<uint8_t>& dir) {
  if (!c.devOffset) return SetError(27), false;
  if (uint64_t(c.devOffset) + 2 > c.fileSize || !ReadAt(c.file, c.devOffset, &count, 2)) return SetError(20), false;
  // Computed in 64 bits so that a large offset cannot wrap round and pass the test. Three entries
  // at offset 1000 end at 1000 + 2 + 30 = 1032.
  const uint64_t end = uint64_t(c.devOffset) + 2 + uint64_t(kDevEntrySize) * count;
  if (end > c.fileSize) return SetError(20), false;
  dir.resize(size_t(kDevEntrySize) * count);
  if (count && !ReadAt(c.file, c.devOffset + 2, dir.data(), DWORD(dir.size()))) return SetError(39), false;
  // Every field must lie inside the file.
  for (WORD i = 0; i < count; ++i) {
    ByteReader r(dir.data() + i * kDevEntrySize, kDevEntrySize);
    uint16_t tag;
    uint32_t offset, size;
    r.U16(tag);
    r.U32(offset);
    r.U32(size);
    if (uint64_t(offset) + size > c.fileSize) return SetError(20), false;
  }
  return true;
}

}  // namespace

BOOL WINAPI GetTGADevDir(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    PartAccess a(handle);
    if (!a.Check()) return FALSE;
    WORD count = 0;
    std::vector<uint8_t> dir;
    if (!ReadDirectory(*a.c, count, dir)) return FALSE;
    // The two extra bytes keep the request above zero for a directory without entries.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, dir.size() + 2);
    if (!block) return SetError(13), FALSE;
    {
      Locked<uint8_t> m(block);
      if (!m) {
        GlobalFree(block);
        return SetError(14), FALSE;
      }
      // In memory an offset counts from the end of the directory's entries:
      // file offset - (developer offset + 10 x count). Writing adds the same.
      const uint32_t base = a.c->devOffset + uint32_t(kDevEntrySize) * count;
      for (WORD i = 0; i < count; ++i) {
        uint8_t* entry = m.get() + i * kDevEntrySize;
        std::memcpy(entry, dir.data() + i * kDevEntrySize, kDevEntrySize);
        uint32_t offset;
        std::memcpy(&offset, entry + 2, 4);
        // With the area at 1000 and three entries, base is 1030, so a field at file offset 1032 is
        // kept as 2. If BuildTail later places the area at 5000, it adds 5030 and gets 5032, again
        // the first byte after the directory.
        offset -= base;
        std::memcpy(entry + 2, &offset, 4);
      }
    }
    FreeGlobal(a.e->devDir);
    a.e->devDir = block;
    a.e->devCount = count;
    return TRUE;
  });
}

// Loads the field data as one run that starts right after the directory and is as long as all
// sizes together. The offsets in the entries are not used to find it. Two entries of 100 and 50
// bytes at offset 1000 mean 150 bytes from 1022.
BOOL WINAPI GetTGADevField(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    PartAccess a(handle);
    if (!a.Check()) return FALSE;
    WORD count = 0;
    std::vector<uint8_t> dir;
    if (!ReadDirectory(*a.c, count, dir)) return FALSE;
    uint64_t sum = 0;
    for (WORD i = 0; i < count; ++i) {
      uint32_t size;
      std::memcpy(&size, dir.data() + i * kDevEntrySize + 6, 4);
      sum += size;
    }
    const uint64_t start = uint64_t(a.c->devOffset) + 2 + dir.size();
    // Also proves that the sum fits in 32 bits, because the file size does. The narrowing casts
    // below depend on this test.
    if (start + sum > a.c->fileSize) return SetError(20), FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(sum) + 2);
    if (!block) return SetError(13), FALSE;
    DWORD code = 0;
    {
      Locked<uint8_t> m(block);
      if (!m)
        code = 14;
      else if (sum && !ReadAt(a.c->file, start, m.get(), DWORD(sum)))
        code = 39;
    }
    if (code) {
      GlobalFree(block);
      return SetError(code), FALSE;
    }
    FreeGlobal(a.e->devData);
    a.e->devData = block;
    a.e->devDataSize = DWORD(sum);
    return TRUE;
  });
}

// Loads the table as raw bytes of fixed size. Code 26 means there is no extension area and 28 that
// the area names no table.
BOOL WINAPI GetTGAClrCorrTable(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    PartAccess a(handle);
    if (!a.Check()) return FALSE;
    if (!a.c->extOffset) return SetError(26), FALSE;
    if (!a.c->colorCorrectionOffset) return SetError(28), FALSE;
    if (uint64_t(a.c->colorCorrectionOffset) + kColorCorrectionSize > a.c->fileSize) return SetError(20), FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kColorCorrectionSize);
    if (!block) return SetError(9), FALSE;
    bool ok;
    {
      Locked<uint8_t> m(block);
      ok = m && ReadAt(a.c->file, a.c->colorCorrectionOffset, m.get(), kColorCorrectionSize);
    }
    if (!ok) {
      GlobalFree(block);
      return SetError(39), FALSE;
    }
    FreeGlobal(a.e->colorCorrection);
    a.e->colorCorrection = block;
    return TRUE;
  });
}

BOOL WINAPI GetTGAPostageStamp(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    PartAccess a(handle);
    if (!a.Check()) return FALSE;
    // No stamp is not an error: the call succeeds and leaves the stamp fields alone. OpenTGAFile
    // depends on this when it is asked for a stamp the file lacks.
    if (!a.e->stampFlag) return TRUE;
    BYTE size[2];
    if (!ReadAt(a.c->file, a.c->stampOffset, size, 2)) return SetError(20), FALSE;
    const int w = std::min<int>(size[0], kMaxStampSide), h = std::min<int>(size[1], kMaxStampSide);
    // Stamps are stored uncompressed whatever the image's coding.
    const uint64_t bytes = FileLineBytes(w, a.f->depth) * h;
    if (uint64_t(a.c->stampOffset) + 2 + bytes > a.c->fileSize) return SetError(20), FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, SIZE_T(bytes) + 1);
    if (!block) return SetError(9), FALSE;
    bool ok;
    {
      Locked<uint8_t> m(block);
      ok = m && (bytes == 0 || ReadAt(a.c->file, a.c->stampOffset + 2, m.get(), DWORD(bytes)));
    }
    if (!ok) {
      GlobalFree(block);
      return SetError(39), FALSE;
    }
    FreeGlobal(a.e->stampData);
    a.e->stampData = block;
    a.e->stampDataSize = DWORD(bytes);
    a.e->stampWidth = BYTE(w);
    a.e->stampHeight = BYTE(h);
    return TRUE;
  });
}

namespace {

// The vector may move its storage while growing, so pointers into it do not survive a call, and
// data must not point into out itself.
void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

// Builds the version 2 tail (developer area .. footer) that starts at base.
bool BuildTail(TGAOriginalFile& f, TGACodecState& c, TGAExtDevArea& e, DWORD base, std::vector<uint8_t>& tail) {
  // Each part's offset is base plus the tail's size just before the part is appended, so offsets
  // and order always agree. A false result makes CloseTGAFile stop before a temporary file takes
  // the target's place.
  bool ok = true;
  Footer footer;
  if (e.devDir && e.devCount) {
    Locked<uint8_t> dir(e.devDir);
    Locked<uint8_t> data(e.devData);
    if (!dir || (e.devData && !data)) {
      SetError(14);
      return false;
    }
    footer.developerOffset = base;
    // Low byte first, as the format requires: 300 entries are stored as 2C 01 in hexadecimal.
    uint8_t count[2] = {uint8_t(e.devCount), uint8_t(e.devCount >> 8)};
    Append(tail, count, 2);
    const uint32_t rebase = base + uint32_t(kDevEntrySize) * e.devCount;
    for (WORD i = 0; i < e.devCount; ++i) {
      uint8_t entry[kDevEntrySize];
      std::memcpy(entry, dir.get() + i * kDevEntrySize, kDevEntrySize);
      uint32_t offset;
      std::memcpy(&offset, entry + 2, 4);
      offset += rebase;
      std::memcpy(entry + 2, &offset, 4);
      Append(tail, entry, kDevEntrySize);
    }
    if (data) Append(tail, data.get(), std::min<size_t>(e.devDataSize, GlobalSize(e.devData)));
  }
  // Room for the extension record is reserved now and filled at the end, when the offsets of the
  // parts behind it are known. Its place is kept as an index because the vector may move.
  const size_t extAt = tail.size();
  footer.extensionOffset = base + DWORD(extAt);
  tail.resize(tail.size() + kExtensionSize);
  // Works on a copy, so the record in memory keeps its own offsets. Offsets left from a file that
  // was read would be wrong here; each is set to 0 and given a value only when its part is
  // appended.
  Extension ext = e.ext;
  ext.scanLineOffset = 0;
  if (e.scanLineFlag && c.scanLineTable) {
    Locked<uint8_t> table(c.scanLineTable);
    if (!table) {
      SetError(8);
      return false;
    }
    ext.scanLineOffset = base + DWORD(tail.size());
    // Four bytes for each image line, so the table must have been built for the current height.
    Append(tail, table.get(), size_t(f.height) * 4);
  }
  ext.stampOffset = 0;
  if (e.stampFlag) {
    // Reached only when no stamp data was loaded or supplied. e is the record behind f.ext, so the
    // test further down sees whether a stamp has been made.
    if (!e.stampData && c.bitmap) MakeStamp(f, c, c.bitmap);
    if (!e.stampData && c.dib) {
      // A packed DIB being saved: its stamp comes from a bitmap of it.
      Locked<BITMAPINFO> info(c.dib);
      if (info) {
        const BITMAPINFOHEADER& bh = info->bmiHeader;
        // The pixels follow the header and its color table or masks. With a 40-byte header, 8 bits
        // and biClrUsed 0 there are 256 colors, so they start at 40 + 1024 = 1064. With
        // BI_BITFIELDS three masks put them at 52.
        const DWORD colors = bh.biBitCount <= 8 ? (bh.biClrUsed ? bh.biClrUsed : 1u << bh.biBitCount)
                             : bh.biCompression == BI_BITFIELDS ? 3 : 0;
        const BYTE* bits = reinterpret_cast<const BYTE*>(info.get()) + bh.biSize + 4 * colors;
        ScreenDC dc;
        HBITMAP bitmap = CreateDIBitmap(dc.get(), &bh, CBM_INIT, bits, info.get(), DIB_RGB_COLORS);
        if (bitmap) {
          MakeStamp(f, c, bitmap);
          DeleteObject(bitmap);
        }
      }
    }
    if (e.stampData) {
      Locked<uint8_t> stamp(e.stampData);
      if (!stamp) {
        SetError(16);
        return false;
      }
      ext.stampOffset = base + DWORD(tail.size());
      tail.push_back(e.stampWidth);
      tail.push_back(e.stampHeight);
      Append(tail, stamp.get(), e.stampDataSize);
    } else {
      ok = false;  // the stamp is left out; the rest is still written
    }
  }
  ext.colorCorrectionOffset = 0;
  if (e.colorCorrection) {
    Locked<uint8_t> table(e.colorCorrection);
    if (!table) {
      SetError(18);
      return false;
    }
    ext.colorCorrectionOffset = base + DWORD(tail.size());
    Append(tail, table.get(), kColorCorrectionSize);
  }
  WriteExtension(ext, tail.data() + extAt);
  uint8_t foot[kFooterSize];
  WriteFooter(footer, foot);
  Append(tail, foot, kFooterSize);
  return ok;
}

}  // namespace

// For a file opened for writing, completes it on disk and then releases the object; otherwise it
// only releases. The image must have been encoded before. When it returns early with an error the
// object still exists, and RemoveTGAFileInfo has to drop it.
BOOL WINAPI CloseTGAFile(HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    {
      Locked<TGAOriginalFile> f(handle);
      if (!f) return SetError(6), FALSE;
      Locked<TGACodecState> c(f->codec);
      if (!c) return SetError(2), FALSE;
      if (c->openMode != 0 && !(c->openMode & 0x80000000u)) {
        if (!c->encoded) return SetError(22), FALSE;
        uint8_t head[kHeaderSize];
        const Header h = HeaderOf(*f);
        WriteHeader(h, head);
        // The header goes in last, over the start of a file that already holds the image. The text
        // in f->id must keep its length after encoding, because readers compute the start of the
        // image data from the length written here.
        bool ok = SeekTo(c->file, 0) && WriteAll(c->file, head, kHeaderSize) && WriteAll(c->file, f->id, h.idLength);
        if (!ok) return SetError(39), FALSE;
        bool tailOk = true;
        if (f->version == 2 && f->ext) {
          Locked<TGAExtDevArea> e(f->ext);
          if (!e) return SetError(10), FALSE;
          std::vector<uint8_t> tail;
          tailOk = BuildTail(*f, *c, *e, c->endOfImage, tail);
          // Nothing was built at all. BuildTail has already stored the reason, so no new code is
          // set.
          if (tail.empty()) return FALSE;
          if (!SeekTo(c->file, c->endOfImage) || !WriteAll(c->file, tail.data(), tail.size())) return SetError(39), FALSE;
          // Cuts off whatever an older, longer file had behind the new tail. ReadTGAFooter looks
          // for the signature in the last bytes, so nothing may follow the footer.
          SetEndOfFile(c->file);
        }
        // Forgotten, not deleted. It had to stay set until now because BuildTail may make the
        // stamp from it.
        c->bitmap = nullptr;
        if (!tailOk) return FALSE;
        if (c->tempName[0]) {
          // The whole file is written: only now does it take the target's place.
          CloseHandle(c->file);
          // Cleared before the move, so that RemoveTGAFileInfo does not close the handle again
          // whether or not the move succeeds.
          c->file = nullptr;
          if (!MoveFileExA(c->tempName, c->fileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
            return SetError(FileErrorCode()), FALSE;
          // Cleared only after a successful move. Otherwise the name stays set and
          // RemoveTGAFileInfo deletes the temporary file.
          c->tempName[0] = 0;
        }
      }
    }
    // The locks have ended with the scope above, so the blocks can be freed.
    return RemoveTGAFileInfo(handle);
  });
}

// Without a handle this is a plain rename on disk. With one, the object's name changes as well,
// and a file that was open is reopened under its new name.
BOOL WINAPI RenameTGAFile(HGLOBAL handle, LPCSTR oldName, LPCSTR newName) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    if (!oldName || !newName) return SetError(40 + ERROR_INVALID_NAME), FALSE;
    if (!handle) {
      if (!MoveFileA(oldName, newName)) return SetError(FileErrorCode()), FALSE;
      return TRUE;
    }
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(6), FALSE;
    Locked<TGACodecState> c(f->codec);
    if (!c) return SetError(2), FALSE;
    if (std::strlen(newName) >= sizeof c->fileName) return SetError(40 + ERROR_INVALID_NAME), FALSE;
    if (c->tempName[0]) {
      // A file being written keeps its temporary file; only its target changes.
      SetFileName(*c, newName);
      return TRUE;
    }
    const bool wasOpen = c->file != nullptr;
    // The file is open without delete sharing, so Windows would refuse to rename it while this
    // handle exists.
    CloseFile(*c);
    if (!MoveFileA(oldName, newName)) return SetError(FileErrorCode()), FALSE;
    SetFileName(*c, newName);
    if (!wasOpen) return TRUE;
    // Same access as in OpenTGAFileHandle. The new handle starts at offset 0, which does not
    // matter to ReadAt because it always seeks first.
    const DWORD access = (c->openMode & 3) == 1 ? GENERIC_WRITE : (c->openMode & 3) == 2 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    c->file = CreateFileA(newName, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (c->file == INVALID_HANDLE_VALUE) {
      c->file = nullptr;
      return SetError(FileErrorCode()), FALSE;
    }
    return TRUE;
  });
}

// Valid reasons are 0 to 3: process detach, process attach, thread attach and thread detach. Only
// process attach has work to do.
BOOL WINAPI TGADllEntry(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason > 3) return FALSE;
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return TGADllEntry(instance, reason, reserved);
}

}  // extern "C"
