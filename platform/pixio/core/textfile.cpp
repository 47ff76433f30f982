// LoadASCIIFile: a plain text file drawn black on white in a fixed-pitch
// font, one line per line of the file, tabs expanded.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pixio.h"
#include "pixio_guard.h"
#include "win_dib.h"

using namespace pixio;

namespace {

constexpr size_t kMaxTextBytes = size_t(16) << 20;
constexpr int kTabWidth = 8;
// Text beyond this size in pixels is cut off at the right and bottom. The
// pixels in all are bounded too: the programs make 32-bit copies of the
// picture (to show and to edit it), which a 32-bit process must find room
// for: 2^25 pixels make 128 MB.
constexpr int kMaxWidth = 8192, kMaxHeight = 32768;
constexpr int64_t kMaxPixels = int64_t(1) << 25;

// Lines of the file: CR LF, LF and CR each end one; tabs go to the next
// multiple of kTabWidth; other control characters show as blanks.
std::vector<std::string> SplitLines(const std::vector<uint8_t>& text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) lines.emplace_back();
    } else if (c == '\t') {
      lines.back().append(kTabWidth - lines.back().size() % kTabWidth, ' ');
    } else {
      lines.back().push_back(c < 0x20 || c == 0x7F ? ' ' : char(c));
    }
  }
  return lines;
}

HFONT CreateFixedFont() {
  return CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
}

}  // namespace

extern "C" HBITMAP WINAPI LoadASCIIFile(LPCSTR name, int /*option*/) {
  return Guarded<HBITMAP>(nullptr, [&]() -> HBITMAP {
    SetError(kErrNone);
    std::vector<uint8_t> text;
    if (int error = ReadWholeFile(name, kMaxTextBytes, &text)) {
      SetError(error);
      return nullptr;
    }
    const std::vector<std::string> lines = SplitLines(text);

    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFixedFont();
    if (dc == nullptr || font == nullptr) {
      if (dc) DeleteDC(dc);
      if (font) DeleteObject(font);
      SetError(kErrGdi);
      return nullptr;
    }
    HGDIOBJ oldFont = SelectObject(dc, font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int cellWidth = std::max<int>(1, metrics.tmAveCharWidth);
    const int lineHeight = std::max<int>(1, metrics.tmHeight);
    const int margin = cellWidth;
    size_t columns = 1;
    for (const std::string& line : lines) columns = std::max(columns, line.size());
    const int width = int(std::min<int64_t>(kMaxWidth, int64_t(columns) * cellWidth + 2 * margin));
    const int height = int(std::min<int64_t>({kMaxHeight, kMaxPixels / width,
                                              int64_t(lines.size()) * lineHeight + 2 * margin}));

    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colors[2];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biClrUsed = 2;
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
      HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
      PatBlt(dc, 0, 0, width, height, WHITENESS);
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(255, 255, 255));
      SetBkMode(dc, OPAQUE);
      const size_t visible = size_t(std::max(0, (height - margin) / lineHeight + 1));
      for (size_t i = 0; i < lines.size() && i < visible; ++i) {
        const size_t length = std::min<size_t>(lines[i].size(), size_t(width / cellWidth + 1));
        if (length) TextOutA(dc, margin, margin + int(i) * lineHeight, lines[i].data(), int(length));
      }
      GdiFlush();
      SelectObject(dc, oldBitmap);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteDC(dc);
    SetError(bitmap ? kErrNone : kErrNoMemory);
    return bitmap;
  });
}
