// TJPEGImage over libjpeg.
//
// libjpeg reports errors through an error exit that must not return. Ours
// jumps back (longjmp) into the function that called libjpeg, which then
// returns false; only libjpeg's own frames lie between, and every C++ object
// of the image lives outside them, so nothing is skipped. The caller frees
// libjpeg's state and raises.
#include "jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// After windows.h: the library's configuration then takes the system's own
// boolean (unsigned char), which is what the library was built with.
extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}
using jpeg_boolean = boolean;

namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // A picture cut short is kept (the missing rows as libjpeg fills them)
  // and the warning said here, instead of an error.
  bool keepPartial;
  char warning[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

struct Source;
bool EndSupplied(j_common_ptr cinfo);

// Warnings (corrupt data that libjpeg works around) are counted, not shown:
// a windowed program has nowhere to print them. But image data that runs
// into the end marker we supplied is missing: that is an error, unless the
// caller takes what decoded.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (cinfo->err->msg_code == JWRN_HIT_MARKER && EndSupplied(cinfo)) {
    if (!err->keepPartial) ERREXIT(cinfo, JERR_INPUT_EOF);
    if (!err->warning[0]) {
      cinfo->err->msg_code = JWRN_JPEG_EOF;
      (*cinfo->err->format_message)(cinfo, err->warning);
    }
  }
  cinfo->err->num_warnings++;
}

void OutputMessage(j_common_ptr) {}

void InitErrors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  err.message[0] = '\0';
  err.keepPartial = false;
  err.warning[0] = '\0';
}

// Decoding from memory. Data that ends before the first scan is an error.
// Inside a scan an end marker is supplied: when the image data was all
// there (only the end marker was missing, which other readers accept) the
// image loads; when the decoder still needs data it warns, and EmitMessage
// makes that an error.
struct Source {
  jpeg_source_mgr pub;
  const uint8_t* data = nullptr;
  size_t size = 0;
  bool filled = false;  // the end marker was supplied
};

bool EndSupplied(j_common_ptr cinfo) {
  return cinfo->is_decompressor && reinterpret_cast<Source*>(reinterpret_cast<j_decompress_ptr>(cinfo)->src)->filled;
}

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  src->pub.next_input_byte = src->data;
  src->pub.bytes_in_buffer = src->size;
}

jpeg_boolean FillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (src->size == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  if (cinfo->input_scan_number == 0 || src->filled) ERREXIT(cinfo, JERR_INPUT_EOF);
  src->filled = true;
  src->pub.next_input_byte = kEndOfImage;
  src->pub.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  while (size_t(count) > src->pub.bytes_in_buffer) {
    count -= long(src->pub.bytes_in_buffer);
    FillInput(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

struct Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  Source src{};
  Decoder() {
    InitErrors(err);
    cinfo.err = &err.pub;
    src.pub.init_source = InitSource;
    src.pub.fill_input_buffer = FillInput;
    src.pub.skip_input_data = SkipInput;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = TermSource;
  }
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }  // frees every pool, whatever state it is in
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
};

// The largest of 8, 4 and 2 that leaves a Size-pixel side at least Cover
// pixels (libjpeg rounds a scaled side up), or 1.
unsigned Reduction(JDIMENSION Size, int Cover) {
  unsigned d = 8;
  while (d > 1 && (Size + d - 1) / d < JDIMENSION(std::max(Cover, 0))) d /= 2;
  return d;
}

// Reads the header and starts decompression, reduced to cover CoverWidth x
// CoverHeight when they are not 0. False on a libjpeg error.
bool StartDecoding(Decoder& d, bool grayscale, bool eightBit, int CoverWidth, int CoverHeight) {
  if (setjmp(d.err.jump)) return false;
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.src = &d.src.pub;
  jpeg_read_header(&d.cinfo, TRUE);
  if (CoverWidth > 0 && CoverHeight > 0) {
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom =
        std::min(Reduction(d.cinfo.image_width, CoverWidth), Reduction(d.cinfo.image_height, CoverHeight));
  }
  if (grayscale || d.cinfo.jpeg_color_space == JCS_GRAYSCALE) {
    d.cinfo.out_color_space = JCS_GRAYSCALE;
  } else if (d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK) {
    // libjpeg gives CMYK, which ReadRows turns into RGB.
    d.cinfo.out_color_space = JCS_CMYK;
  } else if (eightBit) {
    // The library's two-pass quantizer with Floyd-Steinberg dithering.
    d.cinfo.out_color_space = JCS_RGB;
    d.cinfo.quantize_colors = TRUE;
    d.cinfo.desired_number_of_colors = 256;
  } else {
    // Straight into the DIB's byte order.
    d.cinfo.out_color_space = JCS_EXT_BGR;
  }
  jpeg_start_decompress(&d.cinfo);
  return true;
}

// Reads every row into Top, Top + Step... (CMYK rows go through Scratch, 4
// bytes a pixel, and become BGR), each reached through Ahead first when
// given, then finishes. False on a libjpeg error.
bool ReadRows(Decoder& d, uint8_t* Top, ptrdiff_t Step, uint8_t* Scratch, TRowPrefault* Ahead) {
  if (setjmp(d.err.jump)) return false;
  const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
  // Adobe's files store the inks inverted.
  const bool inverted = d.cinfo.saw_Adobe_marker;
  const JDIMENSION width = d.cinfo.output_width;
  while (d.cinfo.output_scanline < d.cinfo.output_height) {
    uint8_t* target = Top + Step * ptrdiff_t(d.cinfo.output_scanline);
    if (Ahead) Ahead->Reach(int(d.cinfo.output_scanline));
    JSAMPROW row = cmyk ? Scratch : target;
    if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) ERREXIT(&d.cinfo, JERR_INPUT_EOF);
    if (cmyk) {
      for (JDIMENSION x = 0; x < width; ++x) {
        const uint8_t* ink = Scratch + 4 * x;
        // With inverted inks each byte is already 255 - ink.
        unsigned c = inverted ? ink[0] : 255u - ink[0], m = inverted ? ink[1] : 255u - ink[1];
        unsigned y = inverted ? ink[2] : 255u - ink[2], k = inverted ? ink[3] : 255u - ink[3];
        target[3 * x] = uint8_t((y * k + 127) / 255);
        target[3 * x + 1] = uint8_t((m * k + 127) / 255);
        target[3 * x + 2] = uint8_t((c * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&d.cinfo);
  return true;
}

// Encoding into memory.
struct Destination {
  jpeg_destination_mgr pub;
  std::vector<uint8_t>* out = nullptr;
  JOCTET buffer[10240];
};

void InitDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<Destination*>(cinfo->dest);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = sizeof dst->buffer;
}

bool Append(Destination* dst, size_t count) {
  try {
    dst->out->insert(dst->out->end(), dst->buffer, dst->buffer + count);
    return true;
  } catch (...) {
    return false;
  }
}

jpeg_boolean EmptyOutput(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<Destination*>(cinfo->dest);
  if (!Append(dst, sizeof dst->buffer)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dst->pub.next_output_byte = dst->buffer;
  dst->pub.free_in_buffer = sizeof dst->buffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  auto* dst = reinterpret_cast<Destination*>(cinfo->dest);
  if (!Append(dst, sizeof dst->buffer - dst->pub.free_in_buffer)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

struct Encoder {
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  Destination dst{};
  Encoder() {
    InitErrors(err);
    cinfo.err = &err.pub;
    dst.pub.init_destination = InitDestination;
    dst.pub.empty_output_buffer = EmptyOutput;
    dst.pub.term_destination = TermDestination;
  }
  ~Encoder() { jpeg_destroy_compress(&cinfo); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

// Compresses top-down rows of Components (1 or 3, RGB) bytes per pixel as
// a baseline JPEG. False on a libjpeg error.
bool EncodeRows(Encoder& e, const uint8_t* Rows, int Width, int Height, int Components, int Quality) {
  if (setjmp(e.err.jump)) return false;
  jpeg_create_compress(&e.cinfo);
  e.cinfo.dest = &e.dst.pub;
  e.cinfo.image_width = JDIMENSION(Width);
  e.cinfo.image_height = JDIMENSION(Height);
  e.cinfo.input_components = Components;
  e.cinfo.in_color_space = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&e.cinfo);
  jpeg_set_quality(&e.cinfo, Quality, TRUE);
  jpeg_start_compress(&e.cinfo, TRUE);
  const size_t stride = size_t(Width) * size_t(Components);
  while (e.cinfo.next_scanline < e.cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Rows + stride * e.cinfo.next_scanline);
    jpeg_write_scanlines(&e.cinfo, &row, 1);
  }
  jpeg_finish_compress(&e.cinfo);
  return true;
}

[[noreturn]] void Fail(const char* message) {
  throw EInvalidGraphic(std::string("JPEG image is not valid: ") + message);
}

HPALETTE MakePalette(const uint8_t* r, const uint8_t* g, const uint8_t* b, int count) {
  std::vector<unsigned char> block(sizeof(LOGPALETTE) + size_t(count) * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(count);
  for (int i = 0; i < count; ++i) lp->palPalEntry[i] = PALETTEENTRY{r[i], g[i], b[i], 0};
  HPALETTE palette = CreatePalette(lp);
  if (!palette) throw EOutOfResources("Out of system resources");
  return palette;
}

}  // namespace

ORVO_CLASS_INFO(TJPEGImage)

TJPEGImage::TJPEGImage() : pixelFormat_(ScreenBitsPerPixel() <= 8 ? jf8Bit : jf24Bit) {}

TJPEGImage::~TJPEGImage() { delete bitmap_; }

void TJPEGImage::SetBitmap(TBitmap* Value) {
  delete bitmap_;
  bitmap_ = Value;
}

bool TJPEGImage::Empty() const { return !bitmap_ || bitmap_->Empty(); }
int TJPEGImage::Width() const { return bitmap_ ? bitmap_->Width() : 0; }
int TJPEGImage::Height() const { return bitmap_ ? bitmap_->Height() : 0; }
void TJPEGImage::SetWidth(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
void TJPEGImage::SetHeight(int) { throw EInvalidGraphicOperation("Cannot change the size of a JPEG image"); }
HPALETTE TJPEGImage::Palette() { return bitmap_ ? bitmap_->Palette() : nullptr; }

void TJPEGImage::SetCompressionQuality(int Value) {
  Value = std::clamp(Value, 1, 100);
  if (Value == quality_) return;
  quality_ = Value;
  if (bitmap_) data_.clear();  // the next save compresses at the new quality
}

void TJPEGImage::SetGrayscale(bool Value) {
  if (Value == grayscale_) return;
  grayscale_ = Value;
  if (!data_.empty()) {
    Decode(data_, nullptr);
  } else if (Value && bitmap_ && !bitmap_->Empty()) {
    // Only the picture is there: its pixels become grey.
    auto* grey = new TBitmap;
    grey->Assign(bitmap_);
    grey->SetPixelFormat(pf24bit);
    for (int y = 0; y < grey->Height(); ++y) {
      auto* row = static_cast<uint8_t*>(grey->ScanLine(y));
      for (int x = 0; x < grey->Width(); ++x) {
        uint8_t* p = row + 3 * x;
        uint8_t v = uint8_t((p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000);
        p[0] = p[1] = p[2] = v;
      }
    }
    SetBitmap(grey);
  }
  Changed(this);
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat Value) {
  if (Value == pixelFormat_) return;
  pixelFormat_ = Value;
  if (!data_.empty()) {
    Decode(data_, nullptr);
    Changed(this);
  }
}

void TJPEGImage::Decode(const std::vector<uint8_t>& Data, size_t* Used) {
  Decoder d;
  d.src.data = Data.data();
  d.src.size = Data.size();
  d.err.keepPartial = keepPartial_;
  if (!StartDecoding(d, grayscale_, pixelFormat_ == jf8Bit, coverWidth_, coverHeight_)) Fail(d.err.message);
  const int width = int(d.cinfo.output_width), height = int(d.cinfo.output_height);
  const int reduction = int(d.cinfo.scale_denom);
  auto bitmap = std::make_unique<TBitmap>();
  if (d.cinfo.out_color_components == 1 || d.cinfo.quantize_colors) {
    bitmap->SetPixelFormat(pf8bit);
    bitmap->SetSizeToWrite(width, height);
    if (d.cinfo.quantize_colors) {
      JSAMPARRAY map = d.cinfo.colormap;
      bitmap->SetPalette(MakePalette(map[0], map[1], map[2], d.cinfo.actual_number_of_colors));
    } else {
      uint8_t ramp[256];
      for (int i = 0; i < 256; ++i) ramp[i] = uint8_t(i);
      bitmap->SetPalette(MakePalette(ramp, ramp, ramp, 256));
    }
  } else {
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetSizeToWrite(width, height);
  }
  auto* top = static_cast<uint8_t*>(bitmap->ScanLine(0));
  ptrdiff_t step = height > 1 ? static_cast<uint8_t*>(bitmap->ScanLine(1)) - top : 0;
  std::vector<uint8_t> scratch(d.cinfo.out_color_space == JCS_CMYK ? size_t(width) * 4 : 0);
  // A large picture's new memory is faulted in by a second thread while
  // libjpeg decodes: a fifth to a third of the decode's time otherwise.
  const size_t rowBytes = size_t(width) * (bitmap->PixelFormat() == pf8bit ? 1 : 3);
  std::unique_ptr<TRowPrefault> ahead;
  if (rowBytes * size_t(height) >= (size_t(4) << 20))
    ahead = std::make_unique<TRowPrefault>(top, step, rowBytes, height);
  if (!ReadRows(d, top, step, scratch.data(), ahead.get())) Fail(d.err.message);
  ahead.reset();
  // libjpeg quantizes only three channels: CMYK pictures are reduced here.
  if (pixelFormat_ == jf8Bit && d.cinfo.out_color_space == JCS_CMYK) bitmap->SetPixelFormat(pf8bit);
  if (Used) *Used = d.src.filled ? Data.size() : Data.size() - d.src.pub.bytes_in_buffer;
  bitmap->SetPaletteModified(false);
  SetBitmap(bitmap.release());
  warning_ = d.err.warning;
  reduction_ = reduction;
}

void TJPEGImage::SetCoverSize(int Width, int Height) {
  coverWidth_ = Width;
  coverHeight_ = Height;
}

void TJPEGImage::LoadFromStream(TStream* Stream) {
  const int64_t start = Stream->Position();
  int64_t available = std::max<int64_t>(Stream->Size() - start, 0);
  available = std::min<int64_t>(available, int64_t(1) << 30);
  std::vector<uint8_t> data(static_cast<size_t>(available));
  data.resize(size_t(Stream->Read(data.data(), int(data.size()))));
  size_t used = data.size();
  Decode(data, &used);
  data.resize(used);
  data_ = std::move(data);
  Stream->SetPosition(start + int64_t(used));
  Changed(this);
}

void TJPEGImage::Compress() {
  if (Empty()) return;
  TBitmap rgb;
  rgb.Assign(bitmap_);
  rgb.SetPixelFormat(pf24bit);
  const int width = rgb.Width(), height = rgb.Height(), components = grayscale_ ? 1 : 3;
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * size_t(components));
  for (int y = 0; y < height; ++y) {
    const auto* in = static_cast<const uint8_t*>(rgb.ScanLine(y));
    uint8_t* out = rows.data() + size_t(y) * size_t(width) * size_t(components);
    for (int x = 0; x < width; ++x, in += 3) {
      if (components == 1) {
        *out++ = uint8_t((in[2] * 299 + in[1] * 587 + in[0] * 114 + 500) / 1000);
      } else {
        *out++ = in[2];
        *out++ = in[1];
        *out++ = in[0];
      }
    }
  }
  std::vector<uint8_t> data;
  Encoder e;
  e.dst.out = &data;
  if (!EncodeRows(e, rows.data(), width, height, components, quality_))
    throw EInvalidGraphic(std::string("JPEG image cannot be written: ") + e.err.message);
  data_ = std::move(data);
}

void TJPEGImage::SaveToStream(TStream* Stream) {
  if (data_.empty()) Compress();
  if (!data_.empty()) Stream->WriteBuffer(data_.data(), int(data_.size()));
}

void TJPEGImage::Draw(TCanvas* Canvas, const TRect& Rect) {
  if (bitmap_ && Canvas) Canvas->StretchDraw(Rect, bitmap_);
}

void TJPEGImage::Assign(TPersistent* Source) {
  if (!Source) {
    SetBitmap(nullptr);
    data_.clear();
    reduction_ = 1;
    Changed(this);
    return;
  }
  if (auto* jpeg = dynamic_cast<TJPEGImage*>(Source)) {
    if (jpeg == this) return;
    TBitmap* copy = nullptr;
    if (jpeg->bitmap_) {
      copy = new TBitmap;
      copy->Assign(jpeg->bitmap_);
    }
    SetBitmap(copy);
    data_ = jpeg->data_;
    quality_ = jpeg->quality_;
    grayscale_ = jpeg->grayscale_;
    pixelFormat_ = jpeg->pixelFormat_;
    reduction_ = jpeg->reduction_;
    Changed(this);
    return;
  }
  if (auto* graphic = dynamic_cast<TGraphic*>(Source)) {
    auto copy = std::make_unique<TBitmap>();
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic)) {
      copy->Assign(bitmap);
    } else if (!graphic->Empty()) {
      copy->SetSize(graphic->Width(), graphic->Height());
      copy->Canvas()->Draw(0, 0, graphic);
    }
    SetBitmap(copy.release());
    data_.clear();
    grayscale_ = false;
    reduction_ = 1;
    Changed(this);
    return;
  }
  inherited::Assign(Source);
}

void TJPEGImage::AssignTo(TPersistent* Dest) {
  if (auto* bitmap = dynamic_cast<TBitmap*>(Dest)) {
    bitmap->Assign(bitmap_);
    return;
  }
  inherited::AssignTo(Dest);
}

void TJPEGImage::LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) {
  TBitmap bitmap;
  bitmap.LoadFromClipboardFormat(Format, Data, Palette);
  Assign(&bitmap);
}

void TJPEGImage::SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) {
  if (bitmap_) {
    bitmap_->SaveToClipboardFormat(Format, Data, Palette);
  } else {
    Format = CF_BITMAP;
    Data = nullptr;
    Palette = nullptr;
  }
}
