/*
 * Decodes one image file per call with its format's library and reports only success or failure;
 * the pixels are thrown away on return, so a caller can time the call as a whole. JPEG, PNG, Targa
 * and PCX files are first loaded whole by ReadAll and decoded from that memory, a BMP is only
 * loaded, and the TIFF and GIF libraries open the path themselves. The three JPEG entry points
 * share DecodeJpeg and differ in buffer size and scale.
 */
#include "bare_decode.h"

#include <windows.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <variant>
#include <vector>

extern "C" {
#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
}

#include "pcx_codec.h"
#include "tga_lines.h"

namespace bare {

namespace {

// Memory the decoder writes into: not touched before, as a new picture's.
std::unique_ptr<uint8_t[]> Fresh(size_t Bytes) { return std::unique_ptr<uint8_t[]>(new uint8_t[Bytes]); }

struct File {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// An empty file succeeds with size 0, because the loop never runs; callers must check the size or
// let the decoder reject it.
bool ReadAll(const std::string& Path, File& Out) {
  HANDLE file = CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file, &size) != 0;
  if (ok) {
    Out.size = size_t(size.QuadPart);
    Out.data = Fresh(Out.size);
    size_t done = 0;
    while (ok && done < Out.size) {
      DWORD got = 0;
      // Each request is capped at 16 MiB, so the size always fits a DWORD; a 40,000,000-byte file
      // takes at least three reads. A read of 0 bytes before the expected end counts as failure,
      // which also keeps the loop from spinning.
      ok = ReadFile(file, Out.data.get() + done, DWORD(std::min<size_t>(Out.size - done, 1u << 24)), &got, nullptr) &&
           got > 0;
      done += got;
    }
  }
  CloseHandle(file);
  return ok;
}

struct JpegError {
  // Must stay the first member: JpegExit casts libjpeg's pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void JpegExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

// A JPEG file decoded to BGR rows at 1/Reduction of its size: into a whole
// picture's fresh memory (Whole), or row after row through one row's buffer.
bool DecodeJpeg(const std::string& Path, bool Whole, int Reduction = 1) {
  File file;
  if (!ReadAll(Path, file)) return false;
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  // Set after jpeg_std_error, which fills in every handler; the default error_exit would end the
  // process.
  err.pub.error_exit = JpegExit;
  std::unique_ptr<uint8_t[]> pixels;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data.get(), static_cast<unsigned long>(file.size));
  jpeg_read_header(&cinfo, TRUE);
  // Output settings come after jpeg_read_header, which resets them to defaults, and before
  // jpeg_start_decompress, which fixes the output size.
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(Reduction);
  jpeg_start_decompress(&cinfo);
  // At full scale a width of 6000 gives rows of 18000 bytes; with Reduction 8 it is 750 pixels and
  // 2250 bytes.
  const size_t stride = size_t(cinfo.output_width) * 3;
  pixels = Fresh(Whole ? stride * cinfo.output_height : stride);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels.get() + (Whole ? stride * cinfo.output_scanline : 0);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool Jpeg(const std::string& Path) { return DecodeJpeg(Path, true); }

bool JpegRows(const std::string& Path) { return DecodeJpeg(Path, false); }

bool JpegReduced(const std::string& Path, int Reduction) { return DecodeJpeg(Path, true, Reduction); }

bool Png(const std::string& Path) {
  File file;
  if (!ReadAll(Path, file)) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data.get(), file.size)) return false;
  image.format = PNG_FORMAT_BGR;
  // PNG_IMAGE_SIZE depends on the format, so that is set first; the stride of 0 below means
  // tightly packed rows.
  std::unique_ptr<uint8_t[]> pixels = Fresh(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

bool Tiff(const std::string& Path) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(Path.c_str(), "r");
  if (!tif) return false;
  const tstrip_t strips = TIFFNumberOfStrips(tif);
  const tmsize_t stripSize = TIFFStripSize(tif);
  std::unique_ptr<uint8_t[]> pixels = Fresh(size_t(stripSize) * strips);
  bool ok = true;
  // Every strip gets a full-size slot, so a shorter last strip still fits; a negative count ends
  // the loop as failure.
  for (tstrip_t s = 0; s < strips && ok; ++s) ok = TIFFReadEncodedStrip(tif, s, pixels.get() + size_t(stripSize) * s, stripSize) >= 0;
  TIFFClose(tif);
  return ok;
}

bool Gif(const std::string& Path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(Path.c_str(), &error);
  if (!gif) return false;
  const bool ok = DGifSlurp(gif) == GIF_OK;
  DGifCloseFile(gif, &error);
  return ok;
}

bool Targa(const std::string& Path) {
  namespace tga = orvo::targa;
  File file;
  if (!ReadAll(Path, file) || file.size < tga::kHeaderSize) return false;
  const tga::Header h = tga::ParseHeader(file.data.get());
  const uint64_t at = tga::ImageDataOffset(h);
  // Keeps the subtraction file.size - at below from wrapping around.
  if (at > file.size) return false;
  tga::DibPlan plan;
  if (tga::PlanDib(h, file.data.get() + tga::kHeaderSize + h.idLength, size_t(tga::MapBytes(h)), plan) != tga::kOk)
    return false;
  std::unique_ptr<uint8_t[]> bits = Fresh(size_t(tga::DibStride(plan.bitCount, h.width)) * h.height);
  return tga::DecodeImage(h, plan, file.data.get() + at, file.size - size_t(at), nullptr, bits.get()) == tga::kOk;
}

bool Pcx(const std::string& Path) {
  File file;
  if (!ReadAll(Path, file)) return false;
  auto result = pixio::pcx::DecodePcx(std::span<const uint8_t>(file.data.get(), file.size));
  return std::holds_alternative<pixio::pcx::Raster>(result);
}

bool Bmp(const std::string& Path) {
  File file;
  return ReadAll(Path, file);
}

}  // namespace bare
