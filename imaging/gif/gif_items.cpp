// The GIF unit's module routines, colour tables and item bases.
#include <algorithm>
#include <cstring>

#include "gifimage.h"
#include "typinfo.h"

// ---------------------------------------------------------------------------
// Texts.

namespace {

struct Text {
  int id;
  const char* text;
};
#define GIF_TEXT(Name) {Name, Name##_TEXT}
// What the string table holds, for a module that was linked without it.
const Text kTexts[] = {
    GIF_TEXT(sgifInvalidSignature),      GIF_TEXT(sgifScreenDescriptorColors), GIF_TEXT(sgifImageDescriptorColors),
    GIF_TEXT(sgifPrematureEnd),          GIF_TEXT(sgifUnknownExtension),       GIF_TEXT(sgifBadExtensionIntroducer),
    GIF_TEXT(sgifExtensionLabelMismatch), GIF_TEXT(sgifAppExtensionBlockSize), GIF_TEXT(sgifInvalidData),
    GIF_TEXT(sgifUnknownBlockType),      GIF_TEXT(sgifExceedsScreen),          GIF_TEXT(sgifInvalidTrailer),
    GIF_TEXT(sgifInvalidColorIndex),     GIF_TEXT(sgifUnsupportedVersion),     GIF_TEXT(sgifColorTableOverflow),
    GIF_TEXT(sgifOutOfResources),        GIF_TEXT(sgifCircularEntry),          GIF_TEXT(sgifBitBufferUnderrun),
    GIF_TEXT(sgifNoColorTable),          GIF_TEXT(sgifWidthTooSmall),          GIF_TEXT(sgifHeightTooSmall),
    GIF_TEXT(sgifUnsupportedObject),     GIF_TEXT(sgifInvalidBitmap),          GIF_TEXT(sgifUnsupportedPixelFormat),
    GIF_TEXT(sgifDIBAllocation),         GIF_TEXT(sgifDIBCreate),              GIF_TEXT(sgifNoDIB),
    GIF_TEXT(sgifScanLineIndex),         GIF_TEXT(sgifLoading),                GIF_TEXT(sgifSaving),
    GIF_TEXT(sgifConverting),            GIF_TEXT(sgifRendering),              GIF_TEXT(sgifCopying),
    GIF_TEXT(sgifBadCodeSize),           GIF_TEXT(sgifImageTooLarge),          GIF_TEXT(sgifDescription),
};
#undef GIF_TEXT
static_assert(std::size(kTexts) == GIF_STRINGS_COUNT);

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

}  // namespace

std::string GIFText(int Id) {
  char buffer[256];
  int n = LoadStringA(ThisModule(), UINT(Id), buffer, sizeof buffer);
  if (n > 0) return std::string(buffer, size_t(n));
  for (const Text& t : kTexts)
    if (t.id == Id) return t.text;
  return {};
}

void RaiseGIFError(const std::string& Message) { throw GIFException(Message); }
void RaiseGIFError(int TextId) { throw GIFException(GIFText(TextId)); }

void RaiseOutOfResources() {
  DWORD error = GetLastError();
  std::string text;
  if (error != 0) {
    char buffer[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == ' ')) --n;
    text.assign(buffer, n);
  }
  if (text.empty()) text = GIFText(sgifOutOfResources);
  throw EOutOfResources(text);
}

void ReadExact(TStream* Stream, void* Buffer, int Count) {
  if (Count <= 0) return;
  if (Stream->Read(Buffer, Count) != Count) RaiseGIFError(sgifPrematureEnd);
}

uint8_t ReadByte(TStream* Stream) {
  uint8_t value = 0;
  if (Stream->Read(&value, 1) != 1) return 0;
  return value;
}

void WriteByte(TStream* Stream, uint8_t Value) { Stream->WriteBuffer(&Value, 1); }

void WriteSubBlocks(TStream* Stream, TStrings* Lines) {
  std::vector<std::string> lines;
  for (int i = 0; i < Lines->Count(); ++i) lines.push_back(Lines->Strings(i));
  TGIFStreamSink sink(Stream);
  gifcore::WriteSubBlocks(sink, lines);
}

void ReadSubBlocks(TStream* Stream, TStrings* Lines) {
  Lines->Clear();
  TGIFStreamSource source(Stream);
  std::vector<std::string> lines;
  const gifcore::BlockStatus status = gifcore::ReadSubBlocks(source, lines);
  for (const std::string& line : lines) Lines->Add(line);
  if (status != gifcore::BlockStatus::Ok) RaiseGIFError(sgifPrematureEnd);
}

int BitsForColors(int N) { return gifcore::BitsForColors(N); }

int ScanlineBytes(int Pixels, int BitsPerPixel, int AlignmentBits) {
  return gifcore::ScanlineBytes(Pixels, BitsPerPixel, AlignmentBits);
}

namespace {
// A logical palette of version 0x300 from 0x00BBGGRR-ordered entries.
HPALETTE MakePalette(const std::vector<PALETTEENTRY>& Entries) {
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + Entries.size() * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
  log->palVersion = 0x300;
  log->palNumEntries = WORD(Entries.size());
  std::memcpy(log->palPalEntry, Entries.data(), Entries.size() * sizeof(PALETTEENTRY));
  return CheckGDIHandle(CreatePalette(log));
}
}  // namespace

HPALETTE CreateColorCubePalette() {
  std::vector<PALETTEENTRY> entries;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) entries.push_back({BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
  return MakePalette(entries);
}

HPALETTE CreateGreyPalette(int Levels) {
  Levels = std::clamp(Levels, 2, 256);
  std::vector<PALETTEENTRY> entries;
  for (int i = 0; i < Levels; ++i) {
    const BYTE v = BYTE(i * 255 / (Levels - 1));
    entries.push_back({v, v, v, 0});
  }
  return MakePalette(entries);
}

HPALETTE CopyPaletteHandle(HPALETTE Palette) {
  if (!Palette) return nullptr;
  WORD count = 0;
  if (GetObjectA(Palette, sizeof count, &count) == 0 || count == 0) return nullptr;
  std::vector<PALETTEENTRY> entries(count);
  GetPaletteEntries(Palette, 0, count, entries.data());
  return MakePalette(entries);
}

bool GIFPaletteDisplay() { return ScreenIsPaletteDevice(); }

UINT CF_GIF() {
  static const UINT format = RegisterClipboardFormatA(sgifDescription_TEXT);
  return format;
}

// ---------------------------------------------------------------------------
// Streams for the core.

namespace {
constexpr size_t kReadAhead = 64 * 1024;
}

TGIFStreamSource::TGIFStreamSource(TStream* Stream)
    : stream_(Stream), behind_(std::max<int64_t>(0, Stream->Size() - Stream->Position())) {}

TGIFStreamSource::~TGIFStreamSource() {
  if (Buffered() == 0) return;
  try {
    stream_->Seek(-int64_t(Buffered()), soFromCurrent);
  } catch (...) {
    // A stream that cannot seek back has no later reader to mislead.
  }
}

size_t TGIFStreamSource::Read(void* Buffer, size_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  size_t done = 0;
  while (done < Count) {
    if (Buffered() > 0) {
      const size_t n = std::min(Count - done, Buffered());
      std::memcpy(out + done, buffer_.data() + at_, n);
      at_ += n;
      done += n;
      continue;
    }
    // Large reads go straight into the caller's memory.
    const bool direct = Count - done >= kReadAhead;
    if (!direct) buffer_.resize(kReadAhead);
    uint8_t* into = direct ? out + done : buffer_.data();
    const int n = stream_->Read(into, int(std::min<size_t>(direct ? Count - done : kReadAhead, 1 << 30)));
    if (n <= 0) break;
    behind_ = std::max<int64_t>(0, behind_ - n);
    if (direct) {
      done += size_t(n);
    } else {
      at_ = 0;
      end_ = size_t(n);
    }
  }
  return done;
}

int64_t TGIFStreamSource::Remaining() { return int64_t(Buffered()) + behind_; }

void TGIFStreamSource::Skip(int64_t Offset) {
  if (Offset >= 0 && uint64_t(Offset) <= Buffered()) {
    at_ += size_t(Offset);
    return;
  }
  const int64_t buffered = int64_t(Buffered());
  at_ = end_ = 0;
  stream_->Seek(Offset - buffered, soFromCurrent);
  behind_ = std::max<int64_t>(0, stream_->Size() - stream_->Position());
}

void TGIFStreamSink::Write(const void* Data, size_t Count) { stream_->WriteBuffer(Data, int(Count)); }

// ---------------------------------------------------------------------------
// Colour tables.

ORVO_CLASS_INFO(TGIFColorMap)
ORVO_CLASS_INFO(TGIFGlobalColorMap)
ORVO_CLASS_INFO(TGIFLocalColorMap)

void TGIFColorMap::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TGIFColorMap*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  if (source == this) return;
  Clear();
  capacity_ = source->capacity_;
  count_ = source->count_;
  sorted_ = source->sorted_;
  data_.assign(size_t(capacity_) * 3, 0);
  std::copy_n(source->data_.begin(), size_t(count_) * 3, data_.begin());
  Changed();
}

void TGIFColorMap::Clear() {
  data_.clear();
  data_.shrink_to_fit();
  count_ = capacity_ = 0;
  sorted_ = false;
}

void TGIFColorMap::Grow(int N) {
  if (N < capacity_) return;
  capacity_ = N <= 16 ? 16 : std::min(256, (N + 31) / 32 * 32);
  data_.resize(size_t(capacity_) * 3, 0);
}

void TGIFColorMap::LoadFromStream(TStream* Stream, int Count) {
  Clear();
  Grow(Count);
  ReadExact(Stream, data_.data(), Count * 3);
  count_ = Count;
}

void TGIFColorMap::SaveToStream(TStream* Stream) const {
  if (count_ == 0) return;
  Stream->WriteBuffer(data_.data(), count_ * 3);
  const int padding = (1 << BitsPerPixel()) - count_;
  if (padding > 0) {
    const std::vector<uint8_t> zeros(size_t(padding) * 3, 0);
    Stream->WriteBuffer(zeros.data(), int(zeros.size()));
  }
}

int TGIFColorMap::BitsPerPixel() const { return BitsForColors(count_); }

int TGIFColorMap::IndexOf(TColor Color) const {
  const uint8_t r = uint8_t(Color), g = uint8_t(Color >> 8), b = uint8_t(Color >> 16);
  auto at = [&](int i) { return data_[size_t(i) * 3] == r && data_[size_t(i) * 3 + 1] == g && data_[size_t(i) * 3 + 2] == b; };
  if (sorted_) {
    for (int i = 0; i < count_; ++i)
      if (at(i)) return i;
  } else {
    for (int i = count_ - 1; i >= 0; --i)
      if (at(i)) return i;
  }
  return -1;
}

int TGIFColorMap::Add(TColor Color) {
  const int existing = IndexOf(Color);
  if (existing >= 0) return existing;
  if (count_ >= 256) RaiseGIFError(sgifColorTableOverflow);
  if (count_ >= capacity_) Grow(count_ + 1);
  data_[size_t(count_) * 3] = uint8_t(Color);
  data_[size_t(count_) * 3 + 1] = uint8_t(Color >> 8);
  data_[size_t(count_) * 3 + 2] = uint8_t(Color >> 16);
  sorted_ = false;
  Changed();
  return count_++;
}

TColor TGIFColorMap::Colors(int Index) {
  if (Index < 0 || Index >= count_) {
    ReportWarning(1, GIFText(sgifInvalidColorIndex));
    return clBlack;
  }
  const uint8_t* e = data_.data() + size_t(Index) * 3;
  return TColor(e[0] | (e[1] << 8) | (e[2] << 16));
}

void TGIFColorMap::ImportRGBQuads(const RGBQUAD* Quads, int N) {
  Clear();
  if (N <= 0) return;
  N = std::min(N, 256);
  Grow(N);
  for (int i = 0; i < N; ++i) {
    data_[size_t(i) * 3] = Quads[i].rgbRed;
    data_[size_t(i) * 3 + 1] = Quads[i].rgbGreen;
    data_[size_t(i) * 3 + 2] = Quads[i].rgbBlue;
  }
  count_ = N;
  Changed();
}

HPALETTE TGIFColorMap::CreatePaletteHandle() const {
  if (count_ == 0) return nullptr;
  std::vector<PALETTEENTRY> entries(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i)
    entries[size_t(i)] = {data_[size_t(i) * 3], data_[size_t(i) * 3 + 1], data_[size_t(i) * 3 + 2], 0};
  return MakePalette(entries);
}

bool TGIFColorMap::SortByUse(TGIFSubImage* Frame, bool DeleteUnused) {
  if (count_ < 2) return false;
  sorted_ = true;
  struct Use {
    int index;
    int uses;
  };
  std::vector<Use> uses(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) uses[size_t(i)] = {i, 0};
  const uint8_t* pixels = Frame ? Frame->Data() : nullptr;
  const size_t size = pixels ? size_t(Frame->DataSize()) : 0;
  for (size_t i = 0; i < size; ++i)
    if (pixels[i] < count_) ++uses[pixels[i]].uses;
  std::stable_sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.uses > b.uses; });

  bool moved = false;
  for (int i = 0; i < count_; ++i) moved |= uses[size_t(i)].index != i;
  if (moved) {
    // The new place of every old index; pixels beyond the table keep theirs.
    uint8_t place[256];
    for (int i = 0; i < 256; ++i) place[i] = uint8_t(i);
    for (int rank = 0; rank < count_; ++rank) place[uses[size_t(rank)].index] = uint8_t(rank);
    if (Frame) {
      uint8_t* data = Frame->Data();
      for (size_t i = 0; i < size; ++i) data[i] = place[data[i]];
      if (TGIFGraphicControlExtension* gce = Frame->GraphicControlExtension(); gce && Frame->Transparent())
        gce->SetTransparentColorIndex(place[gce->TransparentColorIndex()]);
    }
    std::vector<uint8_t> reordered(data_.size(), 0);
    for (int rank = 0; rank < count_; ++rank)
      std::copy_n(data_.begin() + std::ptrdiff_t(uses[size_t(rank)].index) * 3, 3,
                  reordered.begin() + std::ptrdiff_t(rank) * 3);
    data_.swap(reordered);
  }
  if (DeleteUnused) {
    for (int rank = 0; rank < count_; ++rank)
      if (uses[size_t(rank)].uses == 0) {
        count_ = rank;
        break;
      }
  }
  Changed();
  return true;
}

void TGIFGlobalColorMap::ReportWarning(uint8_t Severity, const std::string& Message) {
  if (header_ && header_->Image()) header_->Image()->ReportWarning(this, Severity, Message);
}

bool TGIFGlobalColorMap::SortByUse() {
  TGIFImage* image = header_ ? header_->Image() : nullptr;
  if (!image || image->Images()->Count() == 0) return false;
  return SortByUse(image->Images()->SubImages(0), image->Images()->Count() == 1);
}

void TGIFGlobalColorMap::Changed() {
  if (header_ && header_->Image()) header_->Image()->SetPalette(nullptr);
}

void TGIFLocalColorMap::ReportWarning(uint8_t Severity, const std::string& Message) {
  if (subImage_ && subImage_->Image()) subImage_->Image()->ReportWarning(this, Severity, Message);
}

bool TGIFLocalColorMap::SortByUse() { return SortByUse(subImage_, true); }

void TGIFLocalColorMap::Changed() {
  if (subImage_) subImage_->SetPalette(nullptr);
}

// ---------------------------------------------------------------------------
// Items and lists.

ORVO_CLASS_INFO(TGIFItem)
ORVO_CLASS_INFO(TGIFList)
ORVO_CLASS_INFO(TGIFImageList)
ORVO_CLASS_INFO(TGIFExtensionList)

void TGIFItem::ReportWarning(uint8_t Severity, const std::string& Message) {
  if (image_) image_->ReportWarning(this, Severity, Message);
}

void TGIFList::Delete(int Index) {
  TGIFItem* item = Items(Index);
  list_.Delete(Index);
  delete item;
}

void TGIFList::Clear() {
  while (Count() > 0) Delete(0);
}

void TGIFList::ReportWarning(uint8_t Severity, const std::string& Message) {
  if (image_) image_->ReportWarning(this, Severity, Message);
}

void TGIFList::SaveToStream(TStream* Stream) {
  for (int i = 0; i < Count(); ++i) Items(i)->SaveToStream(Stream);
}

TGIFSubImage* TGIFImageList::SubImages(int Index) const { return static_cast<TGIFSubImage*>(Items(Index)); }

TGIFExtensionList::TGIFExtensionList(TGIFSubImage* SubImage)
    : TGIFList(SubImage ? SubImage->Image() : nullptr), subImage_(SubImage) {}

TGIFExtension* TGIFExtensionList::Extensions(int Index) const { return static_cast<TGIFExtension*>(Items(Index)); }
