// pixio_tiff: any page of a TIFF file to a bitmap through libtiff, bitmaps
// and DIBs to TIFF with a chosen compression, and tags added to a page.
//
// Compression codes of the saves (TIFF's own numbers, plus one of ours):
//   208    automatic lossless: CCITT Group 4 for black-and-white pictures,
//          LZW with horizontal differencing for everything else
//   1      none                  5      LZW
//   8      Deflate (also 32946)  32773  PackBits
//   2, 3, 4  CCITT modified Huffman, Group 3, Group 4: black and white only
//   7      JPEG, quality 90: true-colour and grey pictures only
#include <windows.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "format_io.h"
#include "pixio_guard.h"
#include "tiff_codec.h"

using namespace pixio;
using namespace pixio::formats;
using namespace pixio::tiff;

namespace {

constexpr WORD kAutomaticLossless = 208;
constexpr int kJpegQuality = 90;

// An open TIFF file to write or rewrite, closed on every path.
class Tiff {
 public:
  // Declare the Tiff after its ReplacingFile: destructors run in reverse, so the file is closed
  // before it is deleted, which Windows needs.
  ~Tiff() {
    if (tif_) TIFFClose(tif_);
  }
  int Open(const char* name, const char* mode) {
    TIFFOpenOptions* options = pixio::tiff::NewOpenOptions();
    tif_ = TIFFOpenExt(name, mode, options);
    TIFFOpenOptionsFree(options);
    return tif_ ? kErrNone : kErrNotThisFormat;
  }
  // Flushes and closes; false when the data could not be written.
  bool Close() {
    // TIFFClose returns nothing, so the flush is what shows a failed write. Close needs an open
    // file and leaves tif_ null, so the destructor does not close it twice.
    const bool flushed = TIFFFlush(tif_) != 0;
    TIFFClose(tif_);
    tif_ = nullptr;
    return flushed;
  }
  TIFF* operator*() const { return tif_; }

 private:
  TIFF* tif_ = nullptr;
};

// A TIFF file read where it lies, through libtiff's client I/O on a file
// handle, and with Mapped a read-only view of it (as libtiff maps the files
// it opens itself; its reader of uncompressed tiles needs one): only what a
// page needs is read, and counting the pages reads no pixels. Strips are
// better read without the view: its pages would be a second picture's worth
// of memory touched for an uncompressed one.
class TiffFileIn {
 public:
  // 0 or a kit code.
  int Open(LPCSTR name, bool Mapped = true) {
    uint64_t size = 0;
    if (const int code = OpenToRead(name, &file_, &size)) return code;
    TIFFOpenOptions* options = pixio::tiff::NewOpenOptions();
    // libtiff keeps this object's address as its file handle, so the object must not move while
    // tif_ is open. The m in "rm" turns mapping off. A file that libtiff refuses leaves tif_ null
    // though Open returns kErrNone, so users of get() must allow for null.
    tif_ = TIFFClientOpenExt("file", Mapped ? "r" : "rm", this, Read, Write, Seek, Close, Size, Map, Unmap, options);
    TIFFOpenOptionsFree(options);
    return kErrNone;
  }
  ~TiffFileIn() {
    if (tif_) TIFFClose(tif_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  TIFF* get() const { return tif_; }

 private:
  static HANDLE Handle(thandle_t self) { return static_cast<TiffFileIn*>(self)->file_; }
  static tmsize_t Read(thandle_t self, void* out, tmsize_t size) {
    tmsize_t done = 0;
    while (done < size) {
      DWORD got = 0;
      const DWORD want = DWORD(std::min<tmsize_t>(size - done, tmsize_t(1) << 24));
      // Bytes read before an error are returned as a short count; -1 is given when the first read
      // fails. End of file ends the loop with what there is.
      if (!ReadFile(Handle(self), static_cast<uint8_t*>(out) + done, want, &got, nullptr)) return done ? done : -1;
      if (got == 0) break;
      done += got;
    }
    return done;
  }
  static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
  static toff_t Seek(thandle_t self, toff_t offset, int whence) {
    LARGE_INTEGER distance, at;
    // toff_t is unsigned, so a step back arrives wrapped: -8 comes as 2^64 - 8, and the signed
    // cast makes it -8 again.
    distance.QuadPart = int64_t(offset);
    const DWORD method = whence == SEEK_CUR ? FILE_CURRENT : whence == SEEK_END ? FILE_END : FILE_BEGIN;
    if (!SetFilePointerEx(Handle(self), distance, &at, method)) return toff_t(-1);
    return toff_t(at.QuadPart);
  }
  static int Close(thandle_t) { return 0; }
  static toff_t Size(thandle_t self) {
    LARGE_INTEGER size;
    return GetFileSizeEx(Handle(self), &size) ? toff_t(size.QuadPart) : 0;
  }
  // Returning 0 is no error: libtiff then reads through Read and Seek. An empty file, or a size
  // that cannot be had, is declined here since a mapping of no bytes cannot be made.
  static int Map(thandle_t self, void** base, toff_t* size) {
    const toff_t bytes = Size(self);
    if (bytes == 0) return 0;
    HANDLE mapping = CreateFileMappingA(Handle(self), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) return 0;
    *base = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);  // the view keeps the mapping
    *size = bytes;
    return *base != nullptr;
  }
  static void Unmap(thandle_t, void* base, toff_t) { UnmapViewOfFile(base); }

  HANDLE file_ = INVALID_HANDLE_VALUE;
  TIFF* tif_ = nullptr;
};

enum class Kind { BlackWhite, Grey, Palette, Rgb };

bool IsBlack(const Quad& q) { return q.r == 0 && q.g == 0 && q.b == 0; }
bool IsWhite(const Quad& q) { return q.r == 255 && q.g == 255 && q.b == 255; }

// Judges by the colours, not the depth: an 8-bit picture whose table is just black and white, in
// either order, is stored at 1 bit. Grey needs all 256 entries with entry i equal to i, so a
// reversed ramp or a 4-bit grey picture stays Palette.
Kind KindOf(const Picture& p) {
  if (p.depth == 24) return Kind::Rgb;
  if (p.colors.size() == 2 && ((IsBlack(p.colors[0]) && IsWhite(p.colors[1])) ||
                               (IsWhite(p.colors[0]) && IsBlack(p.colors[1]))))
    return Kind::BlackWhite;
  if (p.depth == 8 && p.colors.size() == 256) {
    bool ramp = true;
    for (int i = 0; i < 256 && ramp; ++i)
      ramp = p.colors[i].r == i && p.colors[i].g == i && p.colors[i].b == i;
    if (ramp) return Kind::Grey;
  }
  return Kind::Palette;
}

// The libtiff compression for a code and a picture kind; 0 when refused.
uint16_t CompressionFor(WORD code, Kind kind) {
  const bool bilevel = kind == Kind::BlackWhite;
  switch (code) {
    case kAutomaticLossless: return bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_PACKBITS: return code;
    case COMPRESSION_DEFLATE: return COMPRESSION_ADOBE_DEFLATE;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return bilevel ? code : 0;
    // JPEG changes sample values slightly, which would turn palette indices into unrelated
    // colours.
    case COMPRESSION_JPEG: return kind == Kind::Rgb || kind == Kind::Grey ? code : 0;
    default: return 0;
  }
}

// The order matters: the compression must be set before the tags its codec adds, such as predictor
// and JPEG quality, and the strip size comes last because it is worked out from the row size and
// codec.
int SetFields(TIFF* tif, const Picture& p, Kind kind, uint16_t compression) {
  const uint16_t bits = kind == Kind::BlackWhite ? 1 : kind == Kind::Palette ? uint16_t(p.depth) : 8;
  const uint16_t samples = kind == Kind::Rgb ? 3 : 1;
  const uint16_t photometric = kind == Kind::BlackWhite ? PHOTOMETRIC_MINISWHITE
                               : kind == Kind::Grey     ? PHOTOMETRIC_MINISBLACK
                               : kind == Kind::Palette  ? PHOTOMETRIC_PALETTE
                                                        : PHOTOMETRIC_RGB;
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height)) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  if (!ok) return kErrCompression;
  if ((compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE) &&
      (kind == Kind::Rgb || kind == Kind::Grey))
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (compression == COMPRESSION_JPEG) TIFFSetField(tif, TIFFTAG_JPEGQUALITY, kJpegQuality);
  if (kind == Kind::Palette) {
    // Three tables in a row, red, green, blue, each of 2^bits entries: at 4 bits 48 in all, with
    // green from 16 and blue from 32. Entries past the picture's colours stay black.
    std::vector<uint16_t> map(size_t(3) << bits, 0);
    const size_t n = size_t(1) << bits;
    for (size_t i = 0; i < p.colors.size() && i < n; ++i) {
      // Times 257 stretches 8 bits to 16 exactly: 255 becomes 65535 and 128 becomes 32896.
      map[i] = uint16_t(p.colors[i].r * 257);
      map[n + i] = uint16_t(p.colors[i].g * 257);
      map[2 * n + i] = uint16_t(p.colors[i].b * 257);
    }
    if (!TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n))
      return kErrLibrary;
  }
  // Per metre to per centimetre: 3937 becomes 39.37, about 100 dots per inch. If either is 0 or
  // less no resolution is written.
  if (p.xPelsPerMeter > 0 && p.yPelsPerMeter > 0) {
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.xPelsPerMeter / 100.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.yPelsPerMeter / 100.0);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  return kErrNone;
}

// The line must hold a whole scanline. Rgb rows go out as they lie, so the picture must have its
// own red-first rows and not a store's.
void PackRow(const Picture& p, Kind kind, int y, std::vector<uint8_t>& line) {
  const uint8_t* row = p.Row(y);
  if (kind == Kind::Rgb || kind == Kind::Grey) {
    std::memcpy(line.data(), row, p.RowBytes());
    return;
  }
  // Pixels are ORed in below, so bits left from the row before must go.
  std::fill(line.begin(), line.end(), 0);
  const int bits = kind == Kind::BlackWhite ? 1 : p.depth;
  const uint8_t blackIndex = kind == Kind::BlackWhite && IsBlack(p.colors[1]) ? 1 : 0;
  for (int x = 0; x < p.width; ++x) {
    // Black and white is stored min-is-white: a set bit is black.
    const uint8_t value = kind == Kind::BlackWhite ? uint8_t(row[x] == blackIndex) : row[x];
    // The first pixel takes the high bits. At 4 bits, x = 3 starts at bit 12: byte 1, shift 0, the
    // low half. At 1 bit, x = 10 goes to byte 1 with shift 5.
    const size_t bit = size_t(x) * bits;
    line[bit / 8] |= uint8_t(value << (8 - bits - bit % 8));
  }
}

int WriteTiff(LPCSTR name, const Picture& p, WORD code) {
  const Kind kind = KindOf(p);
  const uint16_t compression = CompressionFor(code, kind);
  // Refused before any temporary file is made, both for codes that do not suit the picture and for
  // codecs this libtiff was built without.
  if (compression == 0 || !TIFFIsCODECConfigured(compression)) return kErrCompression;

  ReplacingFile out(name);
  if (int e = out.Create()) return e;
  Tiff tiff;
  if (tiff.Open(out.TempPath().c_str(), "w") != kErrNone) return kErrCannotCreate;
  if (int e = SetFields(*tiff, p, kind, compression)) return e;
  std::vector<uint8_t> line(size_t(TIFFScanlineSize(*tiff)) + 4);
  for (int y = 0; y < p.height; ++y) {
    PackRow(p, kind, y, line);
    if (TIFFWriteScanline(*tiff, line.data(), uint32_t(y), 0) < 0) return kErrWrite;
  }
  // Closed before Commit, since an open file may not be moved; closing also writes the last strip
  // and the directory.
  if (!tiff.Close()) return kErrWrite;
  return out.Commit();
}

// Tags that describe how the pixels are stored: changing one would make
// the page unreadable.
bool StructuralTag(WORD tag) {
  static const WORD kTags[] = {254, 255, 256, 257, 258, 259, 262, 266, 273, 277, 278, 279, 284,
                               317, 320, 322, 323, 324, 325, 330, 338, 339, 347, 530, 531, 532};
  return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}

// Numbers of a tag value: separated by blanks or commas.
bool ParseNumbers(const char* text, int count, std::vector<double>* out) {
  const char* p = text;
  // Appends until count numbers are there: "1, 2 3" with a count of 2 gives 1 and 2 and ignores
  // the rest. Too few numbers, or text that is none, give false.
  while (int(out->size()) < count) {
    while (*p == ' ' || *p == ',' || *p == '\t') ++p;
    if (*p == '\0') return false;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) return false;
    out->push_back(v);
    p = end;
  }
  return true;
}

// Converts to T and lays the values end to end in the machine's byte order; libtiff swaps them if
// the file needs it. Whole-number types drop the fraction, so 2.9 becomes 2.
template <typename T>
std::vector<uint8_t> Packed(const std::vector<double>& values) {
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  for (size_t i = 0; i < values.size(); ++i) {
    const T v = T(values[i]);
    std::memcpy(bytes.data() + i * sizeof(T), &v, sizeof v);
  }
  return bytes;
}

std::vector<uint8_t> ValuesAs(TIFFDataType type, const std::vector<double>& values) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED: return Packed<uint8_t>(values);
    case TIFF_SBYTE: return Packed<int8_t>(values);
    case TIFF_SHORT: return Packed<uint16_t>(values);
    case TIFF_SSHORT: return Packed<int16_t>(values);
    case TIFF_LONG: return Packed<uint32_t>(values);
    case TIFF_SLONG: return Packed<int32_t>(values);
    // libtiff takes arrays of rationals as floats and makes the fractions itself.
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_FLOAT: return Packed<float>(values);
    case TIFF_DOUBLE: return Packed<double>(values);
    default: return {};
  }
}

bool FloatType(TIFFDataType t) {
  return t == TIFF_RATIONAL || t == TIFF_SRATIONAL || t == TIFF_FLOAT || t == TIFF_DOUBLE;
}

int SetTag(TIFF* tif, WORD tag, WORD type, const char* value, int count) {
  // Static because libtiff keeps the pointer to the name instead of copying it.
  static char kCustomName[] = "OrvoTag";
  // For a tag libtiff knows, its own data type is used; the type argument counts just for tags it
  // does not know.
  const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
  if (field == nullptr) {
    const bool text = type == TIFF_ASCII;
    // An unknown tag must be registered before it can be set. Text goes as a bare string; numbers
    // go with a 32-bit count in front.
    TIFFFieldInfo info = {tag, short(text ? TIFF_VARIABLE : TIFF_VARIABLE2),
                          short(text ? TIFF_VARIABLE : TIFF_VARIABLE2), TIFFDataType(type),
                          FIELD_CUSTOM, 1, static_cast<unsigned char>(text ? 0 : 1), kCustomName};
    if (TIFFMergeFieldInfo(tif, &info, 1) != 0) return kErrLibrary;
    field = TIFFFindField(tif, tag, TIFF_ANY);
    if (field == nullptr) return kErrLibrary;
  }
  const TIFFDataType fieldType = TIFFFieldDataType(field);
  if (fieldType == TIFF_ASCII) return TIFFSetField(tif, tag, value) ? kErrNone : kErrInvalidArgument;

  const int writeCount = TIFFFieldWriteCount(field);
  const bool passCount = TIFFFieldPassCount(field) != 0;
  // The count argument matters just where the field takes one. Otherwise the field decides: a pair
  // needs two numbers whatever count says, and a variable field without a count takes one.
  const int wanted = passCount ? count : writeCount > 0 ? writeCount : 1;
  std::vector<double> numbers;
  if (wanted < 1 || wanted > 65535 || !ParseNumbers(value, wanted, &numbers)) return kErrInvalidArgument;
  std::vector<uint8_t> array = ValuesAs(fieldType, numbers);
  if (array.empty()) return kErrUnsupported;

  int ok = 0;
  if (passCount) {
    // TIFFSetField is variadic, so each argument must have the exact type it will read: 32 bits
    // for TIFF_VARIABLE2, an int otherwise.
    ok = writeCount == TIFF_VARIABLE2 ? TIFFSetField(tif, tag, uint32_t(wanted), array.data())
                                      : TIFFSetField(tif, tag, wanted, array.data());
  } else if (tag == TIFFTAG_PAGENUMBER || tag == TIFFTAG_HALFTONEHINTS ||
             tag == TIFFTAG_YCBCRSUBSAMPLING) {
    ok = TIFFSetField(tif, tag, int(numbers[0]), int(numbers[1]));  // pairs go as two values
  } else if (wanted == 1) {
    // One value goes by value, not by pointer: floating types as double, LONG as uint32_t, and the
    // rest as int.
    ok = FloatType(fieldType)       ? TIFFSetField(tif, tag, numbers[0])
         : fieldType == TIFF_LONG   ? TIFFSetField(tif, tag, uint32_t(numbers[0]))
                                    : TIFFSetField(tif, tag, int(numbers[0]));
  } else {
    ok = TIFFSetField(tif, tag, array.data());
  }
  return ok ? kErrNone : kErrInvalidArgument;
}

}  // namespace

extern "C" {

HBITMAP WINAPI LoadTiffIntoBitmap(LPCSTR name, int page, int /*showDialog: no dialog*/) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    ImgSetError(kErrNone);
    auto file = std::make_unique<TiffFileIn>();
    if (int e = file->Open(name, false)) return Fail<HBITMAP>(e);
    // A tiled page is reopened with the view. The test for a negative page comes before the cast
    // to the unsigned tdir_t. A page that cannot be selected keeps the first reader and is left to
    // DecodeTiffPage.
    if (TIFF* tif = file->get(); tif && page >= 0 && TIFFSetDirectory(tif, tdir_t(page)) && TIFFIsTiled(tif)) {
      file = std::make_unique<TiffFileIn>();
      if (int e = file->Open(name)) return Fail<HBITMAP>(e);
    }
    // Rows of 8 and 24 bits are decoded straight into this section, and BitmapFromPicture then
    // just takes it. If decoding fails, the store deletes it.
    SectionStore store;
    Picture picture;
    picture.store = &store;
    if (int e = DecodeTiffPage(file->get(), page, &picture)) return Fail<HBITMAP>(e);
    int error = kErrNone;
    HBITMAP bitmap = BitmapFromPicture(picture, &error, &store);
    return bitmap ? bitmap : Fail<HBITMAP>(error);
  });
}

int WINAPI GetNumberOfImagesInTiffFile(LPCSTR name) {
  return Guarded<int>(0, [&]() -> int {
    ImgSetError(kErrNone);
    TiffFileIn file;
    if (int e = file.Open(name)) return Fail<int>(e);
    int count = 0;
    if (int e = TiffPageCount(file.get(), &count)) return Fail<int>(e);
    return count;
  });
}

int WINAPI TiffError(void) { return ImgError(); }

BOOL WINAPI SaveBitmapInTiffFile(LPCSTR name, HBITMAP bitmap, WORD compression, int /*showDialog*/) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    ImgSetError(kErrNone);
    Picture picture;
    if (int e = PictureFromBitmap(bitmap, &picture)) return Fail<BOOL>(e);
    if (int e = WriteTiff(name, picture, compression)) return Fail<BOOL>(e);
    return TRUE;
  });
}

BOOL WINAPI SaveDIBInTiffFormat(LPCSTR name, HGLOBAL dib, WORD compression, int /*option*/) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    ImgSetError(kErrNone);
    Picture picture;
    // PictureFromDib just locks and unlocks the block, so the caller still owns the DIB.
    if (int e = PictureFromDib(dib, &picture)) return Fail<BOOL>(e);
    if (int e = WriteTiff(name, picture, compression)) return Fail<BOOL>(e);
    return TRUE;
  });
}

int WINAPI AddTiffTagToImage(LPCSTR name, int page, WORD tag, WORD type, LPCSTR value, int count) {
  return Guarded<int>(0, [&]() -> int {
    ImgSetError(kErrNone);
    if (value == nullptr || type < TIFF_BYTE || type > TIFF_DOUBLE || StructuralTag(tag))
      return Fail<int>(kErrInvalidArgument);
    if (name == nullptr || GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
      return Fail<int>(name ? FileError(kErrFileNotFound) : kErrInvalidArgument);
    // The tag goes into a copy, which replaces the file once libtiff has
    // rewritten the page's directory.
    ReplacingFile out(name);
    if (int e = out.Create()) return Fail<int>(e);
    if (!CopyFileA(name, out.TempPath().c_str(), FALSE)) return Fail<int>(FileError(kErrWrite));
    Tiff tiff;
    if (int e = tiff.Open(out.TempPath().c_str(), "r+")) return Fail<int>(e);
    // Tags go into the current directory, so the page is selected before SetTag.
    if (int e = SelectTiffPage(*tiff, page)) return Fail<int>(e);
    if (int e = SetTag(*tiff, tag, type, value, count)) return Fail<int>(e);
    // The directory is written anew at the end of the copy and linked in, while the pixels stay
    // where they are.
    if (!TIFFRewriteDirectory(*tiff) || !tiff.Close()) return Fail<int>(kErrWrite);
    if (int e = out.Commit()) return Fail<int>(e);
    return 1;
  });
}

}  // extern "C"
