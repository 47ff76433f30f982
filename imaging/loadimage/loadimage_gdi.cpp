/*
 * Scoped holders and helpers for GDI and file work. The holders change some state in the
 * constructor and put it back in the destructor, so nested ones must end in the reverse order of
 * their creation. The bitmap helpers first ask whether a handle is a DIB section, whose layout and
 * pixel memory can be read directly, and choose their route from the answer. The file helpers read
 * a few leading bytes and compare them with known signatures, treating an unreadable file as one
 * with no bytes.
 */
#include "loadimage_gdi.h"

#include <cstdint>
#include <cstring>

#include "forms.h"
#include "pixio.h"

namespace loadimage {

MemoryDC::MemoryDC(HBITMAP Bitmap, HDC Compatible) : dc_(CreateCompatibleDC(Compatible)) {
  if (!dc_) throw EOutOfResources("Out of system resources");
  // old_ stays null when no bitmap is given or the selection fails, and the destructor then has
  // nothing to put back.
  if (Bitmap) old_ = SelectObject(dc_, Bitmap);
}

MemoryDC::~MemoryDC() {
  // The bitmap must leave the context first: while selected it can be neither deleted nor selected
  // into another context.
  if (old_) SelectObject(dc_, old_);
  DeleteDC(dc_);
}

HourGlass::HourGlass() : old_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }

HourGlass::~HourGlass() { Screen->SetCursor(old_); }

namespace {
// The hook procedure receives no user pointer, so it finds its watch here. One per thread matches
// the hook, which is set for a single thread.
thread_local BoxWatch* currentWatch = nullptr;
}  // namespace

// The enclosing watch is remembered before this one takes its place. While watches are nested,
// only the innermost is marked.
BoxWatch::BoxWatch()
    : hook_(SetWindowsHookExA(WH_CBT, &BoxWatch::Hook, nullptr, GetCurrentThreadId())), previous_(currentWatch) {
  currentWatch = this;
}

BoxWatch::~BoxWatch() {
  currentWatch = previous_;
  if (hook_) UnhookWindowsHookEx(hook_);
}

LRESULT CALLBACK BoxWatch::Hook(int Code, WPARAM WParam, LPARAM LParam) {
  if (Code == HCBT_CREATEWND && currentWatch) {
    char name[16] = {};
    GetClassNameA(reinterpret_cast<HWND>(WParam), name, sizeof name);
    // "#32770" is the system's window class for dialogs, message boxes included.
    if (std::strcmp(name, "#32770") == 0) currentWatch->opened_ = true;
  }
  return CallNextHookEx(nullptr, Code, WParam, LParam);
}

bool BrightnessContrastInSection(HBITMAP Section, int Brightness, int Contrast, HPALETTE* Palette) {
  DIBSECTION section{};
  // GetObject fills a whole DIBSECTION only for a DIB section; a device bitmap gives the shorter
  // BITMAP, so the size returned tells them apart.
  if (!Section || GetObjectA(Section, sizeof section, &section) != int(sizeof section) || !section.dsBm.bmBits)
    return false;
  const int bitCount = section.dsBmih.biBitCount;
  if ((bitCount != 24 && bitCount != 32) || section.dsBmih.biCompression != BI_RGB) return false;
  // The kit's levels, read off a ramp of every byte value: it puts each
  // colour byte through one table. The picture then goes through that
  // table where it lies, read and written once, in memory it already has
  // (through a DIB and back it would be copied three times, twice into new
  // memory).
  constexpr size_t kRampBytes = 256 * 3;
  GlobalBlock ramp(GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + kRampBytes));
  auto* in = ramp ? static_cast<uint8_t*>(GlobalLock(ramp.get())) : nullptr;
  if (!in) return false;
  const BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), 256, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::memcpy(in, &header, sizeof header);
  // Three equal bytes per pixel: bytes 0 to 2 hold 0, bytes 3 to 5 hold 1, bytes 765 to 767 hold
  // 255. The row's 768 bytes divide by four, so it needs no padding.
  for (size_t i = 0; i < kRampBytes; ++i) in[sizeof header + i] = uint8_t(i / 3);
  GlobalUnlock(ramp.get());
  GlobalBlock levels(ColorBrightnessContrast(ramp.get(), Brightness, Contrast));
  const auto* out = levels ? static_cast<const uint8_t*>(GlobalLock(levels.get())) : nullptr;
  if (!out) return false;
  const auto* made = reinterpret_cast<const BITMAPINFOHEADER*>(out);
  const size_t bitsAt = made->biSize + size_t(made->biClrUsed) * sizeof(RGBQUAD);
  uint8_t table[256];
  bool usable = made->biWidth == 256 && made->biHeight == 1 && made->biBitCount == 24 &&
                made->biCompression == BI_RGB && GlobalSize(levels.get()) >= bitsAt + kRampBytes;
  for (size_t v = 0; usable && v < 256; ++v) {
    const uint8_t* pixel = out + bitsAt + 3 * v;
    table[v] = pixel[0];
    // One table serves all three channels only if the kit changed them alike. Any difference ends
    // the routine before a pixel or *Palette is touched.
    usable = pixel[1] == table[v] && pixel[2] == table[v];
  }
  GlobalUnlock(levels.get());
  if (!usable) return false;
  if (Palette) *Palette = CreateDIBPalette(levels.get());

  // GDI may still hold batched drawing for this section; it must finish before the memory is
  // accessed directly.
  GdiFlush();
  const int width = section.dsBm.bmWidth;
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes with one of padding.
  const size_t stride = ((size_t(width) * size_t(bitCount) + 31) / 32) * 4;
  auto* row = static_cast<uint8_t*>(section.dsBm.bmBits);
  for (int y = 0; y < section.dsBm.bmHeight; ++y, row += stride) {
    if (bitCount == 24) {
      for (size_t i = 0; i < size_t(width) * 3; ++i) row[i] = table[row[i]];
    } else {
      // The fourth byte of a pixel is no colour: it stays.
      for (uint8_t* p = row; p < row + size_t(width) * 4; p += 4) {
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
      }
    }
  }
  return true;
}

HBITMAP CreateLikeBitmap(HBITMAP Source, int Width, int Height) {
  if (Width <= 0 || Height <= 0) return nullptr;
  DIBSECTION section{};
  if (Source && GetObjectA(Source, sizeof section, &section) == int(sizeof section) && section.dsBm.bmBits) {
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[256];
    } info{};
    info.header = section.dsBmih;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = Width;
    info.header.biHeight = Height;
    // The source's image size and colour counts don't fit the new bitmap. Zero lets the system
    // work them out for an uncompressed layout.
    info.header.biSizeImage = 0;
    info.header.biClrUsed = 0;
    info.header.biClrImportant = 0;
    if (section.dsBmih.biCompression == BI_BITFIELDS) {
      // With BI_BITFIELDS the three channel masks stand right after the header, where the colour
      // table would be.
      std::memcpy(info.colors, section.dsBitfields, sizeof section.dsBitfields);
    } else if (section.dsBmih.biBitCount <= 8) {
      // GetDIBColorTable reads the table of the section selected in a context, and returns the
      // number of entries it copied.
      MemoryDC dc(Source);
      info.header.biClrUsed = GetDIBColorTable(dc.dc(), 0, 256, info.colors);
    }
    void* bits = nullptr;
    HBITMAP made = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (made && !bits) {
      DeleteObject(made);
      made = nullptr;
    }
    return made;
  }
  BITMAP bm{};
  if (Source && GetObjectA(Source, sizeof bm, &bm) && bm.bmBitsPixel == 1 && bm.bmPlanes == 1)
    return CreateBitmap(Width, Height, 1, 1, nullptr);
  // The screen's context is needed here: a new memory context holds a monochrome bitmap, and a
  // bitmap compatible with it would be monochrome too.
  HDC screen = GetDC(nullptr);
  HBITMAP made = CreateCompatibleBitmap(screen, Width, Height);
  ReleaseDC(nullptr, screen);
  return made;
}

int BitmapDepth(HBITMAP Bitmap) {
  BITMAP bm{};
  if (!Bitmap || !GetObjectA(Bitmap, sizeof bm, &bm)) return 0;
  return bm.bmBitsPixel * bm.bmPlanes;
}

std::string ExtensionKey(const std::string& Name) {
  const std::string file = ExtractFileName(Name);
  const size_t dot = file.rfind('.');
  if (dot == std::string::npos) return std::string();
  // The folder is already removed, so a dot in its name doesn't count: "pics.old\scan" gives an
  // empty key.
  return UpperCase(file.substr(dot, 4));
}

std::string KitErrorText(int Code) {
  char text[pixio::kErrorTextSize] = {};
  ImgErrorString(text, Code);
  return text;
}

namespace {
// Up to Count bytes from the start of the file (fewer when it is shorter,
// none when it cannot be read).
std::string FileHead(const std::string& Name, size_t Count) {
  HANDLE file = CreateFileA(Name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string head(Count, '\0');
  DWORD got = 0;
  if (!ReadFile(file, head.data(), DWORD(head.size()), &got, nullptr)) got = 0;
  CloseHandle(file);
  head.resize(got);
  return head;
}
}  // namespace

bool StartsWithSignature(const std::string& Name, const std::string& Signature) {
  return FileHead(Name, Signature.size()) == Signature;
}

std::string SignatureKey(const std::string& Name) {
  const std::string head = FileHead(Name, 4);
  // The size is passed explicitly because the TIFF signatures contain a zero byte, at which a
  // plain C string would end.
  auto starts = [&](const char* Signature, size_t Size) { return head.compare(0, Size, Signature, Size) == 0; };
  // Shorter files get no key, which also keeps the reads of head[1] to head[3] below in range.
  if (head.size() < 4) return std::string();
  if (starts("\xFF\xD8\xFF", 3)) return ".JPG";
  if (starts("\x89PNG", 4)) return ".PNG";
  if (starts("GIF8", 4)) return ".GIF";
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return ".TIF";
  if (starts("\xB1\x68\xDE\x3A", 4)) return ".DCX";
  if (starts("BM", 2)) return ".BMP";
  // PCX: the maker byte, a version the format knows, run-length coding and
  // a depth it has.
  const auto version = uint8_t(head[1]), bits = uint8_t(head[3]);
  if (head[0] == 0x0A && (version <= 5 && version != 1) && head[2] == 1 &&
      (bits == 1 || bits == 2 || bits == 4 || bits == 8))
    return ".PCX";
  return std::string();
}

}  // namespace loadimage
