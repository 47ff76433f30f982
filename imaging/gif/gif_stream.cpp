// The GIF stream: header, block list, frames as stored, extensions and the
// trailer, with the registries of extension classes.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "gifimage.h"
#include "typinfo.h"

// ---------------------------------------------------------------------------
// Registries.

namespace {

struct LabelEntry {
  uint8_t label;
  TGIFExtensionClass cls;
};
struct AppEntry {
  std::string identifier;
  TGIFExtensionClass cls;
};
struct Registries {
  std::mutex lock;
  std::vector<LabelEntry> labels;
  std::vector<AppEntry> applications;
};

Registries& TheRegistries() {
  // Made on first use; the program's end frees it.
  static Registries registries;
  static std::once_flag filled;
  std::call_once(filled, [] {
    Registries& r = registries;
    r.labels = {{gifcore::kLabelPlainText, TGIFTextExtension::StaticExtensionClass()},
                {gifcore::kLabelGraphicControl, TGIFGraphicControlExtension::StaticExtensionClass()},
                {gifcore::kLabelComment, TGIFCommentExtension::StaticExtensionClass()},
                {gifcore::kLabelApplication, TGIFApplicationExtension::StaticExtensionClass()}};
    r.applications = {{"NETSCAPE2.0", TGIFAppExtNSLoop::StaticExtensionClass()},
                      {"ANIMEXTS1.0", TGIFAppExtNSLoop::StaticExtensionClass()}};
  });
  return registries;
}

TGIFExtensionClass AnswerSelf(TGIFExtensionClass Self, TStream*) { return Self; }

}  // namespace

void RegisterExtensionClass(uint8_t Label, TGIFExtensionClass Class) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  r.labels.push_back({Label, Class});
}

TGIFExtensionClass FindExtensionClass(uint8_t Label) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto e = r.labels.rbegin(); e != r.labels.rend(); ++e)
    if (e->label == Label) return e->cls;
  return nullptr;
}

void RegisterAppExtensionClass(const std::string& Identifier, TGIFExtensionClass Class) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  r.applications.push_back({Identifier.substr(0, 11), Class});
}

TGIFExtensionClass FindAppExtensionClass(const std::string& Identifier) {
  Registries& r = TheRegistries();
  std::lock_guard<std::mutex> guard(r.lock);
  for (auto e = r.applications.rbegin(); e != r.applications.rend(); ++e)
    if (e->identifier.size() == 11 && Identifier.size() == 11 && e->identifier == Identifier) return e->cls;
  return nullptr;
}

#define ORVO_GIF_EXTENSION_INFO(Cls, Refine)                                            \
  ORVO_CLASS_INFO(Cls)                                                                  \
  TGIFExtensionClass Cls::StaticExtensionClass() {                                      \
    static const TGIFExtensionClassInfo info{                                           \
        #Cls, [](TGIFSubImage* SubImage) -> TGIFExtension* { return new Cls(SubImage); }, \
        Refine};                                                                        \
    return &info;                                                                       \
  }

ORVO_GIF_EXTENSION_INFO(TGIFGraphicControlExtension, &AnswerSelf)
ORVO_GIF_EXTENSION_INFO(TGIFTextExtension, &AnswerSelf)
ORVO_GIF_EXTENSION_INFO(TGIFCommentExtension, &AnswerSelf)
ORVO_GIF_EXTENSION_INFO(TGIFApplicationExtension, &TGIFApplicationExtension::RefineClass)
ORVO_GIF_EXTENSION_INFO(TGIFUnknownAppExtension, &TGIFApplicationExtension::RefineClass)
ORVO_GIF_EXTENSION_INFO(TGIFAppExtNSLoop, &TGIFApplicationExtension::RefineClass)
ORVO_CLASS_INFO(TGIFExtension)
ORVO_CLASS_INFO(TGIFHeader)
ORVO_CLASS_INFO(TGIFTrailer)

// ---------------------------------------------------------------------------
// Header.

TGIFHeader::TGIFHeader(TGIFImage* Image) : TGIFItem(Image), colorMap_(new TGIFGlobalColorMap(this)) {}

TGIFHeader::~TGIFHeader() { delete colorMap_; }

void TGIFHeader::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TGIFHeader*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  if (source == this) return;
  screen_ = source->screen_;
  colorMap_->Assign(source->colorMap_);
}

void TGIFHeader::Clear() {
  colorMap_->Clear();
  screen_.Width = screen_.Height = 0;
  UpdatePackedFields();
}

void TGIFHeader::LoadFromStream(TStream* Stream) {
  char signature[6];
  ReadExact(Stream, signature, 6);
  if (UpperCase(std::string(signature, 3)) != "GIF") RaiseGIFError(sgifInvalidSignature);
  ReadExact(Stream, &screen_, sizeof screen_);
  // Painting makes a bitmap of the screen's size.
  if (int64_t(screen_.Width) * screen_.Height > kGIFMaxPixels) RaiseGIFError(sgifImageTooLarge);
  if (screen_.PackedFields & 0x80) {
    const int count = gifcore::ColorTableEntries(screen_.PackedFields);
    if (count < 2 || count > 256) RaiseGIFError(sgifScreenDescriptorColors);
    colorMap_->LoadFromStream(Stream, count);
  } else {
    colorMap_->Clear();
  }
}

void TGIFHeader::UpdatePackedFields() {
  uint8_t packed = 0;
  const int count = colorMap_->Count();
  if (count > 0) packed |= 0x80;
  if (colorMap_->Sorted()) packed |= 0x08;
  if (image_) packed |= uint8_t((image_->ColorResolution() & 7) << 4);
  if (count > 0) packed |= uint8_t((colorMap_->BitsPerPixel() - 1) & 7);
  else if (image_) packed |= uint8_t((image_->BitsPerPixel() - 1) & 7);
  screen_.PackedFields = packed;
}

void TGIFHeader::SaveToStream(TStream* Stream) {
  const TGIFVersion version = image_ ? image_->Version() : gvUnknown;
  if (version == gvUnknown) RaiseGIFError(sgifUnsupportedVersion);
  Stream->WriteBuffer(version == gv87a ? "GIF87a" : "GIF89a", 6);
  UpdatePackedFields();
  Stream->WriteBuffer(&screen_, sizeof screen_);
  if (screen_.PackedFields & 0x80) colorMap_->SaveToStream(Stream);
}

// ---------------------------------------------------------------------------
// Trailer.

void TGIFTrailer::SaveToStream(TStream* Stream) { WriteByte(Stream, gifcore::kTrailer); }

void TGIFTrailer::LoadFromStream(TStream* Stream) {
  uint8_t b = 0;
  if (Stream->Read(&b, 1) == 1 && b != gifcore::kTrailer) ReportWarning(1, GIFText(sgifInvalidTrailer));
}

// ---------------------------------------------------------------------------
// The block list.

void TGIFImageList::LoadFromStream(TStream* Stream, TObject* Parent) {
  auto* image = dynamic_cast<TGIFImage*>(Parent);
  if (!image) image = image_;
  for (;;) {
    uint8_t b = 0;
    if (Stream->Read(&b, 1) != 1) return;
    if (b == 0) continue;
    Stream->Seek(-1, soFromCurrent);
    if (b == gifcore::kTrailer) return;
    if (b != gifcore::kExtensionIntroducer && b != gifcore::kImageSeparator) {
      ReportWarning(1, GIFText(sgifUnknownBlockType));
      return;
    }
    auto* frame = new TGIFSubImage(image);
    try {
      frame->LoadFromStream(Stream);
    } catch (...) {
      delete frame;
      throw;
    }
    Add(frame);
    const int64_t size = Stream->Size();
    const int percent = size > 0 ? int(std::min<int64_t>(100, Stream->Position() * 100 / size)) : 100;
    image->Progress(image, psRunning, uint8_t(percent), false, TRect{}, GIFText(sgifLoading));
  }
}

void TGIFExtensionList::LoadFromStream(TStream* Stream, TObject*) {
  uint8_t b = 0;
  if (Stream->Read(&b, 1) != 1) return;
  while (b != gifcore::kImageSeparator && b != gifcore::kTrailer) {
    if (b != gifcore::kExtensionIntroducer) {
      ReportWarning(1, GIFText(sgifBadExtensionIntroducer));
      break;
    }
    TGIFExtensionClass cls = TGIFExtension::ExtensionClassAt(Stream);
    if (!cls) RaiseGIFError(sgifUnknownExtension);
    Stream->Seek(-1, soFromCurrent);
    TGIFExtension* extension = cls->Create(subImage_);
    try {
      extension->LoadFromStream(Stream);
    } catch (...) {
      delete extension;
      throw;
    }
    Add(extension);
    if (Stream->Read(&b, 1) != 1) return;
  }
  Stream->Seek(-1, soFromCurrent);
}

// ---------------------------------------------------------------------------
// Frames as stored.

void TGIFSubImage::LoadFromStream(TStream* Stream) {
  Clear();
  extensions_->LoadFromStream(Stream, this);
  uint8_t b = 0;
  if (Stream->Read(&b, 1) != 1) return;
  Stream->Seek(-1, soFromCurrent);
  if (b == gifcore::kTrailer || b == 0) return;
  ReadExact(Stream, &descriptor_, sizeof descriptor_);
  if (descriptor_.Width == 0 || descriptor_.Height == 0) {
    descriptor_.Width = uint16_t(image_ ? image_->Width() : 0);
    descriptor_.Height = uint16_t(image_ ? image_->Height() : 0);
    ReportWarning(1, GIFText(sgifExceedsScreen));
  }
  if (descriptor_.PackedFields & 0x80) {
    const int count = gifcore::ColorTableEntries(descriptor_.PackedFields);
    if (count < 2 || count > 256) RaiseGIFError(sgifImageDescriptorColors);
    colorMap_->LoadFromStream(Stream, count);
  }
  Decompress(Stream);
}

void TGIFSubImage::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TGIFSubImage::UpdatePackedFields() {
  if (colorMap_->Count() > 0) {
    uint8_t packed = 0x80;
    if (colorMap_->Sorted()) packed |= 0x20;
    packed |= uint8_t((colorMap_->BitsPerPixel() - 1) & 7);
    descriptor_.PackedFields = packed;
  } else {
    descriptor_.PackedFields &= 0x58;
  }
}

void TGIFSubImage::SaveToStream(TStream* Stream) {
  extensions_->SaveToStream(Stream);
  if (Empty()) return;
  UpdatePackedFields();
  descriptor_.Separator = gifcore::kImageSeparator;
  Stream->WriteBuffer(&descriptor_, sizeof descriptor_);
  if (colorMap_->Count() > 0) colorMap_->SaveToStream(Stream);
  Compress(Stream);
}

namespace {
// The decoder's warnings, as the frame's.
class FrameWarnings : public gifcore::DecodeWarnings {
 public:
  explicit FrameWarnings(TGIFSubImage* Frame) : frame_(Frame) {}
  void Warn(gifcore::DecodeWarning W) override {
    frame_->ReportWarning(1, GIFText(W == gifcore::DecodeWarning::PrematureEnd ? sgifPrematureEnd
                                                                               : sgifBitBufferUnderrun));
  }

 private:
  TGIFSubImage* frame_;
};
}  // namespace

void TGIFSubImage::Decompress(TStream* Stream) {
  AllocatePixels();
  TGIFStreamSource source(Stream);
  FrameWarnings warnings(this);
  switch (gifcore::DecodeImage(source, Data(), Width(), Height(), Interlaced(), &warnings)) {
    case gifcore::DecodeStatus::Ok:
      break;
    case gifcore::DecodeStatus::CircularEntry:
      RaiseGIFError(sgifCircularEntry);
    case gifcore::DecodeStatus::BadCodeSize:
      RaiseGIFError(sgifBadCodeSize);
  }
}

void TGIFSubImage::Compress(TStream* Stream) {
  int bits = colorMap_->Count() > 0 ? colorMap_->BitsPerPixel() : (image_ ? image_->BitsPerPixel() : 0);
  // Indexes beyond the tables still need codes of their own.
  bits = gifcore::EncodeBits(bits, data_.data(), data_.size());
  TGIFStreamSink sink(Stream);
  gifcore::EncodeImage(sink, data_.data(), Width(), Height(), Interlaced(), bits);
}

// ---------------------------------------------------------------------------
// Extensions.

TGIFExtension::TGIFExtension(TGIFSubImage* SubImage)
    : TGIFItem(SubImage ? SubImage->Image() : nullptr), subImage_(SubImage) {}

void TGIFExtension::SaveToStream(TStream* Stream) {
  WriteByte(Stream, gifcore::kExtensionIntroducer);
  WriteByte(Stream, ExtensionLabel());
}

void TGIFExtension::LoadFromStream(TStream* Stream) {
  uint8_t head[2];
  ReadExact(Stream, head, 2);
  if (head[0] != gifcore::kExtensionIntroducer) RaiseGIFError(sgifBadExtensionIntroducer);
  if (head[1] != ExtensionLabel()) RaiseGIFError(sgifExtensionLabelMismatch);
}

TGIFExtensionClass TGIFExtension::ExtensionClassAt(TStream* Stream) {
  const int64_t position = Stream->Position();
  TGIFExtensionClass cls = nullptr;
  uint8_t label = 0;
  if (Stream->Read(&label, 1) == 1) {
    cls = FindExtensionClass(label);
    while (cls) {
      TGIFExtensionClass refined = cls->RefineClass(cls, Stream);
      if (refined == cls) break;
      cls = refined;
    }
  }
  Stream->SetPosition(position);
  return cls;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* SubImage) : TGIFExtension(SubImage) {
  if (SubImage && !SubImage->graphicControl_) SubImage->graphicControl_ = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
  TGIFSubImage* frame = SubImage();
  if (!frame) return;
  if (TransparentFlag()) frame->transparent_ = false;
  if (frame->graphicControl_ == this) frame->graphicControl_ = nullptr;
}

void TGIFGraphicControlExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  Stream->WriteBuffer(&block_, sizeof block_);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  ReadExact(Stream, &block_, sizeof block_);
  if (TransparentFlag() && SubImage()) SubImage()->transparent_ = true;
}

void TGIFGraphicControlExtension::SetTransparentFlag(bool Value) {
  block_.PackedFields = uint8_t(Value ? block_.PackedFields | 0x01 : block_.PackedFields & ~0x01);
  if (TGIFSubImage* frame = SubImage(); frame && frame->graphicControl_ == this) {
    frame->transparent_ = Value;
    frame->ReleaseMask();
    frame->ReleaseBitmap();
  }
}

void TGIFGraphicControlExtension::SetDisposal(int Value) {
  block_.PackedFields = uint8_t((block_.PackedFields & ~0x1C) | ((Value & 7) << 2));
}

void TGIFGraphicControlExtension::SetUserInput(bool Value) {
  block_.PackedFields = uint8_t(Value ? block_.PackedFields | 0x02 : block_.PackedFields & ~0x02);
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int Value) {
  TGIFColorMap* map = SubImage() ? SubImage()->EffectiveColorMap() : nullptr;
  if (map && map->Count() > 0 && (Value < 0 || Value >= map->Count())) {
    ReportWarning(1, GIFText(sgifInvalidColorIndex));
    Value = 0;
  }
  block_.TransparentColorIndex = uint8_t(Value);
  if (TGIFSubImage* frame = SubImage(); frame && frame->graphicControl_ == this) {
    frame->ReleaseMask();
    frame->ReleaseBitmap();
  }
}

TGIFTextExtension::TGIFTextExtension(TGIFSubImage* SubImage) : TGIFExtension(SubImage), text_(new TStringList) {}

TGIFTextExtension::~TGIFTextExtension() { delete text_; }

void TGIFTextExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  Stream->WriteBuffer(&block_, sizeof block_);
  WriteSubBlocks(Stream, text_);
}

void TGIFTextExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  ReadExact(Stream, &block_, sizeof block_);
  ReadSubBlocks(Stream, text_);
}

TGIFCommentExtension::TGIFCommentExtension(TGIFSubImage* SubImage)
    : TGIFExtension(SubImage), text_(new TStringList) {}

TGIFCommentExtension::~TGIFCommentExtension() { delete text_; }

void TGIFCommentExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteSubBlocks(Stream, text_);
}

void TGIFCommentExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  ReadSubBlocks(Stream, text_);
}

TGIFApplicationExtension::TGIFApplicationExtension(TGIFSubImage* SubImage)
    : TGIFExtension(SubImage), identifier_(11, '\0') {}

void TGIFApplicationExtension::SetIdentifier(const std::string& Value) {
  identifier_ = Value.substr(0, 11);
  identifier_.resize(11, '\0');
}

void TGIFApplicationExtension::SaveToStream(TStream* Stream) {
  TGIFExtension::SaveToStream(Stream);
  WriteByte(Stream, uint8_t(11 + header_.size()));
  Stream->WriteBuffer(identifier_.data(), 11);
  if (!header_.empty()) Stream->WriteBuffer(header_.data(), int(header_.size()));
  WriteBody(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream* Stream) {
  TGIFExtension::LoadFromStream(Stream);
  const uint8_t size = ReadByte(Stream);
  identifier_.assign(11, '\0');
  header_.clear();
  if (size == 10) {
    // The identifier runs into the first sub-block's length byte.
    ReadExact(Stream, identifier_.data(), 11);
    Stream->Seek(-1, soFromCurrent);
  } else if (size < 11) {
    RaiseGIFError(sgifAppExtensionBlockSize);
  } else {
    ReadExact(Stream, identifier_.data(), 11);
    header_.resize(size - 11);
    ReadExact(Stream, header_.data(), int(header_.size()));
  }
  ReadBody(Stream);
}

void TGIFApplicationExtension::WriteBody(TStream* Stream) { WriteByte(Stream, 0); }

void TGIFApplicationExtension::ReadBody(TStream* Stream) {
  TGIFStreamSource source(Stream);
  gifcore::SkipSubBlocks(source);
}

TGIFExtensionClass TGIFApplicationExtension::RefineClass(TGIFExtensionClass Self, TStream* Stream) {
  const int64_t position = Stream->Position();
  uint8_t size = 0;
  if (Stream->Read(&size, 1) != 1) return nullptr;
  if (size == 10) {
    char skipped[10];
    if (Stream->Read(skipped, 10) != 10) return nullptr;
    return TGIFUnknownAppExtension::StaticExtensionClass();
  }
  if (size >= 11) {
    std::string identifier(11, '\0');
    if (Stream->Read(identifier.data(), 11) == 11) {
      // A refinement knows the block of 11 bytes only; any other is kept whole.
      TGIFExtensionClass cls = size == 11 ? FindAppExtensionClass(identifier) : nullptr;
      return cls ? cls : TGIFUnknownAppExtension::StaticExtensionClass();
    }
  }
  Stream->SetPosition(position);
  return Self;
}

void TGIFUnknownAppExtension::WriteBody(TStream* Stream) {
  for (const TGIFBlock& block : blocks_) {
    WriteByte(Stream, uint8_t(block.Data.size()));
    Stream->WriteBuffer(block.Data.data(), int(block.Data.size()));
  }
  WriteByte(Stream, 0);
}

void TGIFUnknownAppExtension::ReadBody(TStream* Stream) {
  blocks_.clear();
  uint8_t length = 0;
  while (Stream->Read(&length, 1) == 1 && length != 0) {
    TGIFBlock block;
    block.Data.resize(length);
    ReadExact(Stream, block.Data.data(), length);
    blocks_.push_back(std::move(block));
  }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* SubImage) : TGIFApplicationExtension(SubImage) {
  SetIdentifier("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::WriteBody(TStream* Stream) {
  const uint8_t body[5] = {3, 1, uint8_t(loops_), uint8_t(loops_ >> 8), 0};
  Stream->WriteBuffer(body, 5);
}

void TGIFAppExtNSLoop::ReadBody(TStream* Stream) {
  if (ReadByte(Stream) != 3 || ReadByte(Stream) != 1) RaiseGIFError(sgifInvalidData);
  uint8_t count[2];
  ReadExact(Stream, count, 2);
  loops_ = uint16_t(count[0] | (count[1] << 8));
  if (ReadByte(Stream) != 0) RaiseGIFError(sgifInvalidData);
}
