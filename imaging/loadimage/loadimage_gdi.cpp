#include "loadimage_gdi.h"

#include <cstdint>
#include <cstring>

#include "forms.h"
#include "pixio.h"

namespace loadimage {

MemoryDC::MemoryDC(HBITMAP Bitmap, HDC Compatible) : dc_(CreateCompatibleDC(Compatible)) {
  if (!dc_) throw EOutOfResources("Out of system resources");
  if (Bitmap) old_ = SelectObject(dc_, Bitmap);
}

MemoryDC::~MemoryDC() {
  if (old_) SelectObject(dc_, old_);
  DeleteDC(dc_);
}

HourGlass::HourGlass() : old_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }

HourGlass::~HourGlass() { Screen->SetCursor(old_); }

namespace {
thread_local BoxWatch* currentWatch = nullptr;
}  // namespace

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
    if (std::strcmp(name, "#32770") == 0) currentWatch->opened_ = true;
  }
  return CallNextHookEx(nullptr, Code, WParam, LParam);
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
    info.header.biSizeImage = 0;
    info.header.biClrUsed = 0;
    info.header.biClrImportant = 0;
    if (section.dsBmih.biCompression == BI_BITFIELDS) {
      std::memcpy(info.colors, section.dsBitfields, sizeof section.dsBitfields);
    } else if (section.dsBmih.biBitCount <= 8) {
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
  auto starts = [&](const char* Signature, size_t Size) { return head.compare(0, Size, Signature, Size) == 0; };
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
