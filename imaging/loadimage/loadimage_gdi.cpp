#include "loadimage_gdi.h"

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

}  // namespace loadimage
