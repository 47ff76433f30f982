// TJPEGBitmap over libjpeg with stream source and destination managers.
//
// libjpeg's errors, and its first warning, end in the message output, which
// jumps (longjmp) back to the function that called libjpeg; that function
// returns false and its caller destroys libjpeg's state and raises. Only
// libjpeg's frames and our callbacks lie between, and neither holds a C++
// object then. An exception of the stream is caught inside the callback,
// kept, and raised again once libjpeg is left.
#include "jpegbitmap.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "forms.h"

// After windows.h: the library's configuration then takes the system's own
// boolean, which is what the library was built with.
extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}
using jpeg_boolean = boolean;

namespace {

constexpr size_t kBufferSize = 10240;
constexpr int kRowsAtOnce = 8;
// A decoded picture's rows, in bytes: beyond this the picture is refused.
constexpr uint64_t kMaxBitsBytes = uint64_t(1) << 30;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int code;
  std::exception_ptr pending;  // the stream's own exception
};

// Errors and the first warning of an image come here: the message is kept
// and libjpeg is left.
void OutputMessage(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  err->code = cinfo->err->msg_code;
  longjmp(err->jump, 1);
}

void ErrorExit(j_common_ptr cinfo) { (*cinfo->err->output_message)(cinfo); }

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.output_message = OutputMessage;
  err.message[0] = '\0';
  err.code = 0;
}

ErrorManager* Errors(j_common_ptr cinfo) { return reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void Raise(ErrorManager& err) {
  if (err.pending) std::rethrow_exception(err.pending);
  throw EInOutError(err.message, DWORD(err.code));
}

// ---------------------------------------------------------------------------
// Stream source.

struct StreamSource {
  jpeg_source_mgr pub;
  TStream* stream;
  JOCTET* buffer;
  bool startOfFile;
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<StreamSource*>(cinfo->src)->startOfFile = true; }

jpeg_boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  int got = 0;
  bool failed = false;
  try {
    got = src->stream->Read(src->buffer, int(kBufferSize));
  } catch (...) {
    Errors(reinterpret_cast<j_common_ptr>(cinfo))->pending = std::current_exception();
    failed = true;
  }
  if (failed) ERREXIT(cinfo, JERR_FILE_READ);
  if (got <= 0) {
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // The warning leaves libjpeg; a fake end of image would end it cleanly.
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    got = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = size_t(got);
  src->startOfFile = false;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  if (count <= 0) return;
  while (size_t(count) > src->pub.bytes_in_buffer) {
    count -= long(src->pub.bytes_in_buffer);
    FillInput(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void AttachSource(j_decompress_ptr cinfo, TStream* stream) {
  if (!cinfo->src) {
    auto* src = static_cast<StreamSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
    src->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBufferSize));
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<StreamSource*>(cinfo->src);
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInput;
  src->pub.skip_input_data = SkipInput;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->stream = stream;
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
}

int NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// Comment markers: the length, then the text, which is skipped.
jpeg_boolean SkipComment(j_decompress_ptr cinfo) {
  int length = NextByte(cinfo) << 8;
  length += NextByte(cinfo);
  if (length > 2) (*cinfo->src->skip_input_data)(cinfo, long(length - 2));
  return TRUE;
}

// ---------------------------------------------------------------------------
// Stream destination.

struct StreamDestination {
  jpeg_destination_mgr pub;
  TStream* stream;
  JOCTET* buffer;
};

void WriteOut(j_compress_ptr cinfo, size_t count) {
  auto* dst = reinterpret_cast<StreamDestination*>(cinfo->dest);
  int written = 0;
  bool failed = false;
  try {
    written = dst->stream->Write(dst->buffer, int(count));
  } catch (...) {
    Errors(reinterpret_cast<j_common_ptr>(cinfo))->pending = std::current_exception();
    failed = true;
  }
  if (failed || written != int(count)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dst->buffer = static_cast<JOCTET*>(
      (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kBufferSize));
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kBufferSize;
}

jpeg_boolean EmptyOutput(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<StreamDestination*>(cinfo->dest);
  WriteOut(cinfo, kBufferSize);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = kBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<StreamDestination*>(cinfo->dest);
  const size_t rest = kBufferSize - dst->pub.free_in_buffer;
  if (rest) WriteOut(cinfo, rest);
}

void AttachDestination(j_compress_ptr cinfo, TStream* stream) {
  if (!cinfo->dest) {
    cinfo->dest = static_cast<jpeg_destination_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamDestination)));
  }
  auto* dst = reinterpret_cast<StreamDestination*>(cinfo->dest);
  dst->pub.init_destination = InitDestination;
  dst->pub.empty_output_buffer = EmptyOutput;
  dst->pub.term_destination = TermDestination;
  dst->stream = stream;
  dst->buffer = nullptr;
}

// ---------------------------------------------------------------------------
// Decoding.

struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Decoder() {
    InitErrors(err);
    cinfo.err = &err.pub;
  }
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }  // frees every pool, whatever state it is in
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// Reads the header and starts decompression. On an 8-bit screen colour
// images are reduced to 256 colours by libjpeg. False on a libjpeg error.
bool StartDecoding(Decoder& d, TStream* stream, bool eightBit) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  jpeg_set_marker_processor(&d.cinfo, JPEG_COM, SkipComment);
  AttachSource(&d.cinfo, stream);
  jpeg_read_header(&d.cinfo, TRUE);
  d.cinfo.scale_num = 1;
  d.cinfo.scale_denom = 1;
  d.cinfo.do_block_smoothing = TRUE;
  if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
    d.cinfo.out_color_space = JCS_CMYK;  // turned into RGB below
  } else if (eightBit && d.cinfo.out_color_space == JCS_RGB) {
    d.cinfo.quantize_colors = TRUE;
    d.cinfo.desired_number_of_colors = 256;
  }
  jpeg_start_decompress(&d.cinfo);
  return true;
}

// The DIB's size and depth: indices of libjpeg's colours, or grey bytes for
// an 8-bit screen; blue, green, red triples for every other screen.
struct DibFormat {
  int width = 0;
  int height = 0;
  bool quantized = false;
  int bitCount = 24;
  size_t stride = 0;
};

// The DIB for the started decoding; a picture whose rows would be too large
// is refused before anything is allocated.
DibFormat ChooseFormat(const jpeg_decompress_struct& cinfo, bool eightBit) {
  DibFormat f;
  f.width = int(cinfo.output_width);
  f.height = int(cinfo.output_height);
  f.quantized = cinfo.quantize_colors;
  const bool grey = cinfo.out_color_components == 1;
  f.bitCount = f.quantized || (grey && eightBit) ? 8 : 24;
  f.stride = (size_t(f.width) * size_t(f.bitCount / 8) + 3) / 4 * 4;
  if (uint64_t(f.stride) * uint64_t(f.height) > kMaxBitsBytes) throw EOutOfMemory("The JPEG image is too large");
  return f;
}

// Reads every scanline, up to 8 at a time, into the DIB's rows (bottom row
// first) from its top row downward, then finishes. False on a libjpeg error.
bool ReadRows(Decoder& d, uint8_t* bits, const DibFormat& dib) {
  if (setjmp(d.err.jump)) return false;
  j_decompress_ptr cinfo = &d.cinfo;
  const JDIMENSION width = cinfo->output_width;
  const int components = cinfo->quantize_colors ? 1 : cinfo->out_color_components;
  JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                width * JDIMENSION(components), kRowsAtOnce);
  // Adobe's CMYK files store the inks inverted.
  const bool inverted = cinfo->saw_Adobe_marker;
  const size_t height = cinfo->output_height;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, kRowsAtOnce);
    if (got == 0) ERREXIT(cinfo, JERR_INPUT_EOF);
    for (JDIMENSION r = 0; r < got; ++r) {
      const JSAMPLE* in = rows[r];
      uint8_t* out = bits + (height - 1 - (first + r)) * dib.stride;
      if (dib.bitCount == 8) {
        std::memcpy(out, in, width);
      } else if (components == 1) {
        for (JDIMENSION x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = in[x];
      } else if (components == 3) {
        for (JDIMENSION x = 0; x < width; ++x, in += 3, out += 3) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        }
      } else {
        for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
          // With inverted inks each byte is already 255 - ink.
          const unsigned c = inverted ? in[0] : 255u - in[0], m = inverted ? in[1] : 255u - in[1];
          const unsigned y = inverted ? in[2] : 255u - in[2], k = inverted ? in[3] : 255u - in[3];
          out[0] = uint8_t((y * k + 127) / 255);
          out[1] = uint8_t((m * k + 127) / 255);
          out[2] = uint8_t((c * k + 127) / 255);
        }
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

HPALETTE MakePalette(const RGBQUAD* colors, int count) {
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + size_t(count) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(count);
  for (int i = 0; i < count; ++i)
    lp->palPalEntry[i] = PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
  HPALETTE palette = CreatePalette(lp);
  if (!palette) throw EOutOfResources("Out of system resources");
  return palette;
}

// The temporary bitmap's format for the screen's depth.
TPixelFormat ScreenFormat(int bits) {
  switch (bits) {
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    default: return pfDevice;
  }
}

// The hourglass while a picture is decoded; the cursor before it comes back
// however the decoding ends.
class HourGlass {
 public:
  HourGlass() : saved_(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~HourGlass() { Screen->SetCursor(saved_); }
  HourGlass(const HourGlass&) = delete;
  HourGlass& operator=(const HourGlass&) = delete;

 private:
  TCursor saved_;
};

// The DIB's header and, with 8 bits, its colours: libjpeg's, or a grey ramp.
struct DibInfo {
  std::vector<unsigned char> block;
  int colorCount = 0;
  BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(block.data()); }
};

DibInfo MakeDibInfo(const jpeg_decompress_struct& cinfo, const DibFormat& f) {
  DibInfo info;
  info.block.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
  BITMAPINFO* bmi = info.Get();
  bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi->bmiHeader.biWidth = f.width;
  bmi->bmiHeader.biHeight = f.height;
  bmi->bmiHeader.biPlanes = 1;
  bmi->bmiHeader.biBitCount = WORD(f.bitCount);
  bmi->bmiHeader.biCompression = BI_RGB;
  bmi->bmiHeader.biSizeImage = DWORD(f.stride * size_t(f.height));
  if (f.bitCount != 8) return info;
  info.colorCount = f.quantized ? cinfo.actual_number_of_colors : 256;
  for (int i = 0; i < info.colorCount; ++i) {
    RGBQUAD& q = bmi->bmiColors[i];
    if (f.quantized) {
      JSAMPARRAY map = cinfo.colormap;
      q = RGBQUAD{map[2][i], map[1][i], map[0][i], 0};
    } else {
      q = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    }
  }
  bmi->bmiHeader.biClrUsed = DWORD(info.colorCount);
  return info;
}

// A DIB's rows; running out of memory is the graphic's own error.
std::vector<uint8_t> AllocateBits(size_t size) {
  std::vector<uint8_t> bits;
  try {
    bits.resize(size);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Not enough memory for the JPEG image");
  }
  return bits;
}

// The decoded rows as a bitmap for a screen of ScreenBits. The rows are freed
// once the bitmap holds them.
void FillPicture(TBitmap& Picture, std::vector<uint8_t>& Bits, DibInfo& Info, const DibFormat& F, int ScreenBits) {
  const bool eightBit = ScreenBits == 8;
  if (F.bitCount == 8) {
    Picture.SetPixelFormat(pf8bit);
    Picture.SetSize(F.width, F.height);
    Picture.SetPalette(MakePalette(Info.Get()->bmiColors, Info.colorCount));
  } else {
    // An 8-bit screen gets its colours reduced once the pixels are in.
    Picture.SetPixelFormat(eightBit ? pf24bit : ScreenFormat(ScreenBits));
    Picture.SetSize(F.width, F.height);
  }
  HDC dc = GetDC(nullptr);
  const int lines = SetDIBits(dc, Picture.Handle(), 0, UINT(F.height), Bits.data(), Info.Get(), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != F.height) throw EOutOfResources("Out of system resources");
  Bits = std::vector<uint8_t>();
  if (eightBit && F.bitCount != 8) Picture.SetPixelFormat(pf8bit);
}

// ---------------------------------------------------------------------------
// Encoding.

struct Encoder {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  Encoder() {
    InitErrors(err);
    cinfo.err = &err.pub;
  }
  ~Encoder() { jpeg_destroy_compress(&cinfo); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

// Compresses a bottom-up 24-bit DIB (blue, green, red). False on a libjpeg
// error.
bool EncodeRows(Encoder& e, TStream* stream, const uint8_t* bits, size_t stride, int width, int height) {
  if (setjmp(e.err.jump)) return false;
  j_compress_ptr cinfo = &e.cinfo;
  jpeg_create_compress(cinfo);
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  cinfo->input_components = 3;
  cinfo->data_precision = 8;
  cinfo->image_width = JDIMENSION(width);
  cinfo->image_height = JDIMENSION(height);
  jpeg_default_colorspace(cinfo);
  jpeg_set_quality(cinfo, 85, TRUE);
  cinfo->optimize_coding = TRUE;
  cinfo->smoothing_factor = 0;
  cinfo->dct_method = JDCT_ISLOW;
  AttachDestination(cinfo, stream);
  jpeg_start_compress(cinfo, TRUE);
  JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                JDIMENSION(width) * 3, kRowsAtOnce);
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION first = cinfo->next_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(kRowsAtOnce, cinfo->image_height - first);
    for (JDIMENSION r = 0; r < count; ++r) {
      const uint8_t* in = bits + size_t(height - 1 - int(first + r)) * stride;
      JSAMPLE* out = rows[r];
      for (int x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      }
    }
    jpeg_write_scanlines(cinfo, rows, count);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

ORVO_CLASS_INFO(TJPEGBitmap)

void TJPEGBitmap::LoadFromStream(TStream* Stream) {
  const int screenBits = ScreenBitsPerPixel();
  HourGlass hourGlass;
  Decoder d;
  if (!StartDecoding(d, Stream, screenBits == 8)) Raise(d.err);
  const DibFormat format = ChooseFormat(d.cinfo, screenBits == 8);
  DibInfo info = MakeDibInfo(d.cinfo, format);
  std::vector<uint8_t> bits = AllocateBits(format.stride * size_t(format.height));
  if (!ReadRows(d, bits.data(), format)) Raise(d.err);
  TBitmap picture;
  FillPicture(picture, bits, info, format, screenBits);

  // The graphic takes the new picture only now: a failure above left the
  // old one in place.
  HPALETTE palette = picture.ReleasePalette();
  HBITMAP handle = picture.ReleaseHandle();
  FreeImage();
  SetHandle(handle);
  SetPalette(palette);
}

void TJPEGBitmap::SaveToStream(TStream* Stream) {
  const int width = Width(), height = Height();
  if (width <= 0 || height <= 0) throw EInvalidGraphic("Cannot save an empty bitmap as a JPEG image");
  // Any bitmap, whatever its own depth, is read as 24 bits through its
  // palette.
  const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> bits = AllocateBits(stride * size_t(height));
  {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 24;
    bmi.bmiHeader.biCompression = BI_RGB;
    HPALETTE palette = Palette();
    HBITMAP handle = Handle();
    HDC dc = GetDC(nullptr);
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette) RealizePalette(dc);
    const int lines = GetDIBits(dc, handle, 0, UINT(height), bits.data(), &bmi, DIB_RGB_COLORS);
    if (palette) SelectPalette(dc, oldPalette, FALSE);
    ReleaseDC(nullptr, dc);
    if (lines != height) throw EInvalidGraphic("Bitmap image is not valid");
  }
  Encoder e;
  if (!EncodeRows(e, Stream, bits.data(), stride, width, height)) Raise(e.err);
}

void RegisterJPEGBitmap() {
  TPicture::RegisterFileFormat("jpg", "JPG", TJPEGBitmap::StaticClassType());
  TPicture::RegisterFileFormat("jpeg", "JPEG", TJPEGBitmap::StaticClassType());
}
