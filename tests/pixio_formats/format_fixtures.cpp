/*
 * Makes test pictures in memory, turns them into packed DIBs, bitmaps or PPM files, and has host
 * tools decode files so that tests can compare the results. MakeBitmap goes through MakeDib, while
 * Reference and MagickPage give two independent readings of a file, both over white. Folder paths
 * are kept in Unix form and converted at the Win32 calls, because host commands need the one and
 * the DLLs the other. The folder lookups report a missing folder as an empty result, so a test has
 * to check for that itself.
 */
#include "format_fixtures.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace orvo::test::formats {

namespace {

// Past the fixed table the products wrap to 8 bits: 16 gives {80, 79, 87}. Because 37 is odd, red
// alone keeps the computed colours below index 256 apart.
Rgba Vivid(int i) {
  static const Rgba kBase[] = {{255, 0, 0},   {0, 160, 0},   {0, 0, 255},     {255, 255, 0},
                               {0, 255, 255}, {255, 0, 255}, {128, 64, 0},    {0, 0, 0},
                               {255, 255, 255}, {90, 90, 90}, {200, 120, 40}, {30, 200, 140},
                               {70, 20, 160}, {250, 170, 190}, {10, 90, 60},  {160, 200, 250}};
  if (i < 16) return kBase[i];
  return Rgba{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 101 + 7)};
}

// The wildcard may stand in the pattern alone, and the first match wins. An empty string means
// that either the match or its subfolder is missing.
std::string FindDir(const std::string& parentUnix, const std::string& pattern, const std::string& sub) {
  WIN32_FIND_DATAA found;
  const std::string parent = ToWindowsPath(parentUnix);
  HANDLE h = FindFirstFileA((parent + "\\" + pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return {};
  FindClose(h);
  const std::string dir = parentUnix + "/" + found.cFileName + "/" + sub;
  return GetFileAttributesA(ToWindowsPath(dir).c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : dir;
}

}  // namespace

Image Pattern(int width, int height, int colours) {
  Image image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A step right adds 3 + y and a step down 5 + x, so rows run through the colours at
      // different strides. With 16 colours, (2, 1) gives 6 + 5 + 2 = 13. The count must be
      // positive, being the divisor.
      const int i = (x * 3 + y * 5 + x * y) % colours;
      image.at(x, y) = colours == 2 ? (i ? Rgba{255, 255, 255} : Rgba{0, 0, 0}) : Vivid(i);
    }
  return image;
}

Image Gradient(int width, int height) {
  Image image(width, height);
  // Red climbs from 0 to 255 across, green downwards, and blue from 64 to 191 along the diagonal.
  // The max calls avoid a division by zero when a side is one pixel long.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.at(x, y) = Rgba{uint8_t(x * 255 / std::max(1, width - 1)), uint8_t(y * 255 / std::max(1, height - 1)),
                            uint8_t((x + y) * 127 / std::max(1, width + height - 2) + 64)};
  return image;
}

Image Exact555(const Image& picture) {
  Image out = picture;
  // 100 keeps its top five bits as 96 and takes 100 >> 5 = 3 below them, giving 99. Widening 99
  // gives 99 again, so a second pass changes nothing.
  auto widen = [](uint8_t c) { return uint8_t((c & 0xF8) | (c >> 5)); };
  for (Rgba& p : out.pixels) p = Rgba{widen(p.r), widen(p.g), widen(p.b), p.a};
  return out;
}

// The caller owns the returned block. Null means the picture has more colours than the depth can
// index.
HGLOBAL MakeDib(const Image& picture, int bitCount) {
  std::vector<Rgba> table;
  std::map<uint32_t, int> index;
  if (bitCount <= 8) {
    for (const Rgba& p : picture.pixels) {
      const uint32_t key = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
      // Indices follow the order of first appearance; emplace leaves a known colour's index as it
      // was.
      if (index.emplace(key, int(table.size())).second) table.push_back(p);
    }
    if (table.size() > (size_t(1) << bitCount)) return nullptr;
  }
  // Rows are padded to 32 bits: 37 pixels at 4 bits are 148 bits, hence 5 words or 20 bytes.
  const size_t stride = ((size_t(picture.width) * bitCount + 31) / 32) * 4;
  const size_t headerBytes = sizeof(BITMAPINFOHEADER) + table.size() * 4;
  // GHND zeroes the memory, which the OR-ing of packed pixels, the row padding and the unset
  // header fields rely on.
  HGLOBAL block = GlobalAlloc(GHND, headerBytes + stride * picture.height);
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = picture.width;
  header->biHeight = picture.height;
  header->biPlanes = 1;
  header->biBitCount = WORD(bitCount);
  header->biCompression = BI_RGB;
  // A short table has to be declared, or readers would assume a full one and look for the pixels
  // too far on.
  header->biClrUsed = DWORD(table.size());
  header->biXPelsPerMeter = header->biYPelsPerMeter = 3780;
  auto* quads = reinterpret_cast<RGBQUAD*>(bytes + sizeof(BITMAPINFOHEADER));
  for (size_t i = 0; i < table.size(); ++i) quads[i] = RGBQUAD{table[i].b, table[i].g, table[i].r, 0};
  for (int y = 0; y < picture.height; ++y) {
    // A positive biHeight means bottom-up storage, so the top row goes last.
    uint8_t* row = bytes + headerBytes + stride * size_t(picture.height - 1 - y);
    for (int x = 0; x < picture.width; ++x) {
      const Rgba& p = picture.at(x, y);
      switch (bitCount) {
        case 1:
        case 4:
        case 8: {
          const int i = index[uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b];
          const size_t bit = size_t(x) * bitCount;
          // The leftmost pixel takes the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0.
          row[bit / 8] |= uint8_t(i << (8 - bitCount - bit % 8));
          break;
        }
        case 16: {
          const uint16_t v = uint16_t((p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
          std::memcpy(row + x * 2, &v, 2);
          break;
        }
        default: {
          // At 32 bits the fourth byte keeps its zero.
          uint8_t* q = row + x * (bitCount / 8);
          q[0] = p.b, q[1] = p.g, q[2] = p.r;
        }
      }
    }
  }
  GlobalUnlock(block);
  return block;
}

HBITMAP MakeBitmap(const Image& picture, int bitCount) {
  Dib dib(MakeDib(picture, bitCount));
  return dib ? ConvertDIBToBitmap(dib.get()) : nullptr;
}

void WritePpm(const Image& picture, const std::string& windowsPath) {
  // Text mode would expand line feeds on Windows and so damage pixel bytes of value 10.
  std::ofstream out(windowsPath, std::ios::binary);
  out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
  for (const Rgba& p : picture.pixels) out.put(char(p.r)).put(char(p.g)).put(char(p.b));
}

::testing::AssertionResult Host(const std::string& command) {
  const HostResult r = RunHost(command);
  if (r.exitCode == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << command << " -> " << r.exitCode << ": " << r.output;
}

Image Reference(const std::string& windowsPath) {
  std::string error;
  Image image = DecodeWithHost("pillow", windowsPath, &error);
  EXPECT_FALSE(image.empty()) << error;
  return OverWhite(image);
}

Image MagickPage(const std::string& windowsPath, int page) {
  ScratchDir dir;
  const std::string out = dir.UnixFile("page.pam");
  // The bracketed number is ImageMagick's frame selector, counted from 0. It is quoted with the
  // path so that the shell does not treat it as a glob.
  const std::string in = ToUnixPath(windowsPath) + "[" + std::to_string(page) + "]";
  if (!Host("convert " + ShellQuote(in) + " -depth 8 -background white -alpha remove PAM:" + ShellQuote(out)))
    return {};
  return ReadNetpbm(dir.File("page.pam"));
}

// The unpacked Debian sources of the dependencies (scripts/build-deps.sh).
static std::string SourcesDir() {
  char cache[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("ORVO_DEPS_CACHE", cache, sizeof cache);
  // The call returns 0 for an unset variable and the needed size for one that does not fit; both
  // lead to the default folder.
  return (n > 0 && n < sizeof cache ? std::string(cache) : std::string("/var/cache/orvo-deps")) + "/src";
}

std::string PngSuiteDir() { return FindDir(SourcesDir(), "libpng1.6-*", "contrib/pngsuite"); }
std::string TiffImagesDir() { return FindDir(SourcesDir(), "tiff-*", "test/images"); }
std::string GiflibPicturesDir() { return FindDir(SourcesDir(), "giflib-*", "pic"); }

// Sorted because the search order depends on the file system. A missing folder and a pattern
// without matches both give an empty list.
std::vector<std::string> FilesIn(const std::string& unixDir, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((ToWindowsPath(unixDir) + "\\" + pattern).c_str(), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ErrorName(int code) {
  char text[pixio::kErrorTextSize];
  // ImgErrorString is passed no length, so the buffer must have the size pixio declares.
  ImgErrorString(text, code);
  return std::to_string(code) + " (" + text + ")";
}

}  // namespace orvo::test::formats
