// Shared by the TGA tests: the fixture folder (made once per run by the
// host tools), file helpers and the library's results as pictures.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "image.h"
#include "scratch.h"

namespace targa_test {

// Files written by tests/targa/make_fixtures.py (Pillow, ImageMagick,
// netpbm and hand-built ones with their expected .pam).
const orvo::test::ScratchDir& Fixtures();

using orvo::test::ReadBytes;
using orvo::test::WriteBytes;

// A file decoded by an independent decoder ("pillow", "magick", "netpbm").
// ImageMagick 6 keeps a TGA's rows in file order and only records the
// orientation, so it is asked to apply it (-auto-orient). tgatoppm ignores
// the right-to-left bit: leave it out for such files. Its 5-bit colour is
// widened by the library's own rule, so that it compares exactly.
orvo::test::Image DecodeWith(const std::string& decoder, const std::string& windowsPath,
                             std::string* error = nullptr);

// The picture of a file loaded through LoadTGAIntoDIB; empty when it failed.
orvo::test::Image LoadThroughDib(const std::string& path);
// The same through LoadTGAIntoBitmap.
orvo::test::Image LoadThroughBitmap(const std::string& path);

// A bitmap of the picture at 24 or 32 bits (a DIB section), or one of 1, 4
// or 8 bits with the picture's own colours as its table (at most 2^bits colours).
HBITMAP MakeBitmap(const orvo::test::Image& image, int bitCount);

// A test picture with flat stretches and a few colours, w x h.
orvo::test::Image Pattern(int w, int h, int colours = 0);

uint16_t Le16(const std::vector<uint8_t>& b, size_t at);
uint32_t Le32(const std::vector<uint8_t>& b, size_t at);

}  // namespace targa_test
