/*
 * Converts between PCX bytes and rows of palette indices or colour triples, and reads and builds
 * DCX containers as byte spans. Decoding checks the header, settles size, depth and palette, asks
 * the caller for row memory, then unpacks and converts line by line; both DecodePcx overloads
 * share that loop and differ in where the rows go. Encoding validates the raster, picks a layout
 * from its depth and palette, and run-length codes each plane of a row. Reading or appending DCX
 * pages starts from the checked offset table, and an append rebuilds the whole container in
 * memory.
 */
#include "pcx_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixio::pcx {

static_assert(std::endian::native == std::endian::little,
              "the header is read as stored: little-endian hosts only");

namespace {

constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr size_t kTrailerBytes = 1 + 256 * 3;
// Both top bits set mark a count byte and the low six bits hold the count: 0xC5 announces five
// copies of the byte after it.
constexpr uint8_t kRunFlag = 0xC0;
constexpr uint8_t kMaxRun = 0x3F;

// Every byte of the image data comes through here; a short read is an error.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
  bool Byte(uint8_t& out) {
    if (pos_ >= data_.size()) return false;
    out = data_[pos_++];
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Unpacks the run-length (or plain) stream. A run may cross plane and line
// boundaries: some writers do that, so the state lives across lines.
class LineDecoder {
 public:
  LineDecoder(std::span<const uint8_t> data, bool runLength) : in_(data), runLength_(runLength) {}
  // Returns false when the input runs out, with the line partly overwritten. Lines must be asked
  // for in order, since left_ and value_ carry the rest of a run over: with 10-byte lines, a run
  // of 12 leaves 2 bytes for the next call.
  bool Fill(std::vector<uint8_t>& line) {
    for (uint8_t& out : line) {
      while (left_ == 0) {  // each pass reads input, so an empty run cannot spin
        uint8_t b;
        if (!in_.Byte(b)) return false;
        // In plain data a byte of 0xC0 or more is an ordinary value, hence the test of runLength_
        // first.
        if (runLength_ && (b & kRunFlag) == kRunFlag) {
          // 0xC0 itself gives a count of 0: its value byte is still consumed, then the loop reads
          // the next code.
          left_ = b & kMaxRun;
          if (!in_.Byte(value_)) return false;
        } else {
          left_ = 1;
          value_ = b;
        }
      }
      out = value_;
      --left_;
    }
    return true;
  }

 private:
  ByteReader in_;
  bool runLength_;
  uint8_t left_ = 0;
  uint8_t value_ = 0;
};

struct Layout {
  uint32_t width = 0, height = 0;
  int bits = 0, planes = 0;
  size_t bytesPerLine = 0;
  bool runLength = true;
  int TotalBits() const { return bits * planes; }
};

// The pairs accepted below 8 bits total at most 4 bits per pixel. Palette relies on that, because
// the header has room for 16 colours only.
bool KnownLayout(int bits, int planes) {
  if (bits == 8) return planes == 1 || planes == 3 || planes == 4;
  if (bits == 1) return planes >= 1 && planes <= 4;
  if (bits == 2) return planes == 1 || planes == 2;
  if (bits == 4) return planes == 1;
  return false;
}

Result<Layout> Validate(const PcxHeader& h, size_t dataBytes) {
  if (h.manufacturer != kManufacturer) return Status::NotPcx;
  if (h.encoding > 1) return Status::BadHeader;
  // Both corners belong to the picture, so equal minimum and maximum mean one pixel, not an empty
  // picture.
  if (h.xMax < h.xMin || h.yMax < h.yMin || h.planes == 0) return Status::BadHeader;
  Layout l;
  // The subtraction is done in int, so corners 0 and 65535 give a width of 65536 instead of
  // wrapping to 0.
  l.width = uint32_t(h.xMax - h.xMin) + 1;
  l.height = uint32_t(h.yMax - h.yMin) + 1;
  l.bits = h.bitsPerPixel;
  l.planes = h.planes;
  l.bytesPerLine = h.bytesPerLine;
  l.runLength = h.encoding == 1;
  if (!KnownLayout(l.bits, l.planes)) return Status::Unsupported;
  // Each plane must hold a full row, as ConvertLine indexes it by pixel without further checks.
  // Ten 1-bit pixels in one byte per line fail, since 8 < 10.
  if (uint64_t(l.bytesPerLine) * 8 < uint64_t(l.width) * l.bits) return Status::BadHeader;
  if (uint64_t(l.width) * l.height > kMaxPixels) return Status::TooLarge;
  // A run of 63 takes two bytes: data shorter than that bound cannot hold
  // the picture, so refuse before allocating anything for it.
  const uint64_t decoded = uint64_t(l.bytesPerLine) * l.planes * l.height;
  const uint64_t minimum = l.runLength ? (decoded + kMaxRun - 1) / kMaxRun * 2 : decoded;
  if (dataBytes < minimum) return Status::Truncated;
  return l;
}

std::vector<Rgb> GreyRamp() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i) p[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return p;
}

// Needs the whole page and not just its image data, because the 256-colour trailer is found by
// counting back from the end.
std::vector<Rgb> Palette(const Layout& l, const PcxHeader& h, std::span<const uint8_t> file) {
  const int total = l.TotalBits();
  // Two colours: many writers leave the header palette empty (black and
  // white is meant then); others put the two colours there.
  const uint8_t* e = h.egaPalette;
  // Compares entry 0 with entry 1, so two equal colours of whatever value count as an empty
  // palette; pixels could not be told apart with them.
  if (total == 1 && std::equal(e, e + 3, e + 3)) return {{0, 0, 0}, {255, 255, 255}};
  if (total <= 4) {
    // At most 1 << 4 = 16 entries, which is just what the 48 header bytes hold. Each index that
    // ConvertLine can build has an entry.
    std::vector<Rgb> p(size_t(1) << total);
    for (size_t i = 0; i < p.size(); ++i)
      p[i] = {h.egaPalette[i * 3], h.egaPalette[i * 3 + 1], h.egaPalette[i * 3 + 2]};
    return p;
  }
  // The size test keeps the marker's position behind the header and the subtraction from wrapping.
  // In a page of 1000 bytes the marker must be at 1000 - 769 = 231.
  if (l.bits == 8 && file.size() >= sizeof(PcxHeader) + kTrailerBytes &&
      file[file.size() - kTrailerBytes] == kPaletteMarker) {
    const uint8_t* t = file.data() + file.size() - kTrailerBytes + 1;
    std::vector<Rgb> p(256);
    for (size_t i = 0; i < 256; ++i) p[i] = {t[i * 3], t[i * 3 + 1], t[i * 3 + 2]};
    return p;
  }
  return GreyRamp();  // 8 bits with no palette: grey levels
}

// Rounds up to a depth that Raster allows: 2 and 3 bits become 4, and 32 bits become 24. The
// palette can therefore be shorter than the depth permits, such as 4 entries at depth 4.
int RasterDepth(const Layout& l) {
  if (l.bits == 8 && l.planes >= 3) return 24;
  const int total = l.TotalBits();
  return total == 1 ? 1 : total <= 4 ? 4 : 8;
}

// One decoded line (planes one after another) into one raster row; true
// colour red first, or blue first.
void ConvertLine(const Layout& l, const std::vector<uint8_t>& line, uint8_t* row, bool blueFirst) {
  // A fourth plane is unpacked with the line but not copied.
  if (l.bits == 8 && l.planes >= 3) {
    // Blue first only swaps the starting planes: red then points at the third plane and blue at
    // the first, and the loop stays the same.
    const uint8_t* red = line.data() + (blueFirst ? 2 * l.bytesPerLine : 0);
    const uint8_t* green = line.data() + l.bytesPerLine;
    const uint8_t* blue = line.data() + (blueFirst ? 0 : 2 * l.bytesPerLine);
    for (uint32_t x = 0; x < l.width; ++x, row += 3) {
      row[0] = red[x];
      row[1] = green[x];
      row[2] = blue[x];
    }
    return;
  }
  const int mask = (1 << l.bits) - 1;
  for (uint32_t x = 0; x < l.width; ++x) {
    const size_t bit = size_t(x) * l.bits;
    // Pixels are packed from the high bit down. At 2 bits, pixel 5 starts at bit 10, which is byte
    // 1 with a shift of 8 - 2 - 2 = 4.
    const int shift = 8 - l.bits - int(bit % 8);
    int index = 0;
    // Plane 0 gives the lowest bits of the index. Bits 1, 0, 1, 0 from four 1-bit planes make 1 +
    // 4 = 5.
    for (int p = 0; p < l.planes; ++p)
      index |= ((line[p * l.bytesPerLine + bit / 8] >> shift) & mask) << (p * l.bits);
    row[x] = uint8_t(index);
  }
}

// Low byte first, as the format stores it. The vector must already reach past the field; nothing
// is appended here.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// The caller must make sure that four bytes are there. The casts come before the shifts so that a
// top byte of 0x80 or more does not land in an int's sign bit.
uint32_t Get32(std::span<const uint8_t> in, size_t at) {
  return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 |
         uint32_t(in[at + 3]) << 24;
}

// Seventy equal bytes v become 0xFF v for the first 63 and 0xC7 v for the other 7.
void EncodeRuns(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < size;) {
    size_t run = 1;
    while (i + run < size && run < kMaxRun && data[i + run] == data[i]) ++run;
    // A lone byte below 0xC0 stands for itself. A lone 0xC5 must go out as 0xC1 0xC5, or the
    // decoder would take it for a count.
    if (run > 1 || (data[i] & kRunFlag) == kRunFlag) out.push_back(uint8_t(kRunFlag | run));
    out.push_back(data[i]);
    i += run;
  }
}

// InvertedBlackWhite writes the same header as BlackWhite and flips the bits instead.
enum class Plan { BlackWhite, InvertedBlackWhite, SixteenPlanes, Indexed256, TrueColour };

// Below 24 bits the palette decides, not the depth: a depth 8 raster with 16 entries or fewer
// still gets four planes. Two colours other than pure black and white also go there, so that they
// are kept exactly.
Plan ChoosePlan(const Raster& r) {
  if (r.depth == 24) return Plan::TrueColour;
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  if (r.palette.size() == 2 && r.palette[0] == black && r.palette[1] == white) return Plan::BlackWhite;
  if (r.palette.size() == 2 && r.palette[0] == white && r.palette[1] == black)
    return Plan::InvertedBlackWhite;
  return r.palette.size() <= 16 ? Plan::SixteenPlanes : Plan::Indexed256;
}

// EncodePcx indexes pixels and palette without checks of its own and relies on what is established
// here.
bool ValidRaster(const Raster& r) {
  if (r.width == 0 || r.height == 0) return false;
  if (r.depth != 1 && r.depth != 4 && r.depth != 8 && r.depth != 24) return false;
  // Tested before the size product below, which then stays within 3 * 2^28 bytes and fits even a
  // 32-bit size_t.
  if (uint64_t(r.width) * r.height > kMaxPixels) return false;
  if (r.pixels.size() != r.RowBytes() * r.height) return false;
  if (r.depth == 24) return true;
  if (r.palette.empty() || r.palette.size() > (size_t(1) << r.depth)) return false;
  // An index without a palette entry would be stored wrongly: 16 in a 16-entry palette would lose
  // its fifth bit in the four planes.
  return std::all_of(r.pixels.begin(), r.pixels.end(),
                     [&](uint8_t i) { return i < r.palette.size(); });
}

// Each page ends where the next one (by position) begins, the last at the
// file's end.
std::vector<std::span<const uint8_t>> Pages(std::span<const uint8_t> file,
                                            const std::vector<uint32_t>& offsets) {
  std::vector<uint32_t> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::span<const uint8_t>> pages;
  for (uint32_t start : offsets) {
    // Table order may differ from file order: offsets 9000 and 5000 in a file of 12000 bytes give
    // 9000 to 12000 and 5000 to 9000. Searching for the first greater offset steps over
    // duplicates, so two entries with the same offset yield the same page and not an empty one.
    auto next = std::upper_bound(sorted.begin(), sorted.end(), start);
    const size_t end = next == sorted.end() ? file.size() : *next;
    pages.push_back(file.subspan(start, end - start));
  }
  return pages;
}

Result<std::vector<uint32_t>> DcxOffsets(std::span<const uint8_t> file) {
  if (file.size() < 4) return Status::Truncated;
  if (Get32(file, 0) != kDcxMagic) return Status::NotPcx;
  std::vector<uint32_t> offsets;
  for (size_t at = 4;; at += 4) {
    if (at + 4 > file.size()) return Status::Truncated;
    const uint32_t o = Get32(file, at);
    if (o == 0) break;
    // A page starts behind the table's end marker and inside the file; one
    // past the end means the file was cut.
    if (o >= file.size()) return Status::Truncated;
    // The entry ends at at + 4 and a terminator needs four bytes more. For the first entry, at 4,
    // the lowest valid offset is 12.
    if (o < at + 8) return Status::BadHeader;
    offsets.push_back(o);
    // A full table ends here, without reading a terminator.
    if (offsets.size() == kDcxMaxPages) break;
  }
  return offsets;
}

// Takes at most kDcxMaxPages pages, so that the last table slot stays 0 as the end marker.
std::vector<uint8_t> BuildDcx(const std::vector<std::span<const uint8_t>>& pages) {
  std::vector<uint8_t> out(kDcxTableBytes, 0);
  Put32(out, 0, kDcxMagic);
  for (size_t i = 0; i < pages.size(); ++i) {
    // Taken before the page is added, so it is the page's start; the first page lands at 4100,
    // right behind the table.
    Put32(out, 4 + 4 * i, uint32_t(out.size()));
    out.insert(out.end(), pages[i].begin(), pages[i].end());
  }
  return out;
}

}  // namespace

namespace {

// Decodes the page's rows into the memory that Start gives once the
// raster's size, depth and palette are known: the top row, with the step
// to the next and whether true colour goes blue first (null: no memory).
template <typename Start>
Status DecodeRows(std::span<const uint8_t> file, Raster& r, Start&& start) {
  if (file.size() < sizeof(PcxHeader)) return Status::Truncated;
  PcxHeader h;
  std::memcpy(&h, file.data(), sizeof h);
  const auto data = file.subspan(sizeof h);
  auto checked = Validate(h, data.size());
  if (auto* s = std::get_if<Status>(&checked)) return *s;
  const Layout l = std::get<Layout>(checked);

  // These must be set before start runs, since both callers read them from r to size their memory.
  r.width = l.width;
  r.height = l.height;
  r.depth = RasterDepth(l);
  if (r.depth != 24) r.palette = Palette(l, h, file);
  ptrdiff_t step = 0;
  bool blueFirst = false;
  uint8_t* top = start(step, blueFirst);
  if (!top) return Status::NoMemory;

  LineDecoder decoder(data, l.runLength);
  // Holds every plane with its padding, so that padding bytes are consumed and the next line
  // begins at the right place in the stream.
  std::vector<uint8_t> line(l.bytesPerLine * l.planes);
  for (uint32_t y = 0; y < l.height; ++y) {
    if (!decoder.Fill(line)) return Status::Truncated;
    // The step is signed, so this also reaches rows at falling addresses, as in a bottom-up
    // bitmap.
    ConvertLine(l, line, top + ptrdiff_t(y) * step, blueFirst);
  }
  // Input left over after the last row, such as the palette trailer, is not an error.
  return Status::Ok;
}

}  // namespace

Result<Raster> DecodePcx(std::span<const uint8_t> file) {
  Raster r;
  const Status status = DecodeRows(file, r, [&r](ptrdiff_t& step, bool&) {
    // Validate lets no zero size through, so data() is not null here. A failed allocation throws
    // and does not come back as NoMemory.
    r.pixels.resize(r.RowBytes() * r.height);
    step = ptrdiff_t(r.RowBytes());
    return r.pixels.data();
  });
  if (status != Status::Ok) return status;
  return r;
}

Status DecodePcx(std::span<const uint8_t> file, formats::Picture* picture, int* code) {
  Raster r;
  *code = 0;
  return DecodeRows(file, r, [&](ptrdiff_t& step, bool& blueFirst) -> uint8_t* {
    // Allocate takes no arguments, so size, depth and colours go into the picture first. Step,
    // colour order and row address are asked for only once it has succeeded.
    picture->width = int(r.width);
    picture->height = int(r.height);
    picture->depth = r.depth;
    // Colours are appended, so the picture should arrive with none.
    for (const Rgb& c : r.palette) picture->colors.push_back(Quad{c.b, c.g, c.r, 0});
    if ((*code = picture->Allocate()) != 0) return nullptr;
    step = picture->Step();
    blueFirst = picture->BlueFirst();
    return picture->Row(0);
  });
}

Result<std::vector<uint8_t>> EncodePcx(const Raster& r) {
  if (!ValidRaster(r)) return Status::Unsupported;
  const Plan plan = ChoosePlan(r);
  int bits = 8, planes = 1;
  if (plan == Plan::BlackWhite || plan == Plan::InvertedBlackWhite) bits = 1;
  if (plan == Plan::SixteenPlanes) bits = 1, planes = 4;
  if (plan == Plan::TrueColour) planes = 3;
  // Rounded up to whole bytes, then to an even count: 17 pixels at 1 bit give 3 bytes, then 4.
  size_t bytesPerLine = (size_t(r.width) * bits + 7) / 8;
  bytesPerLine += bytesPerLine % 2;  // lines are an even number of bytes
  // The header's fields have 16 bits. A width of 65536 fits as 65535 in the corner field and
  // passes with 1-bit planes, but 8-bit planes stop at 65534 because of bytesPerLine.
  if (r.width > 0x10000 || r.height > 0x10000 || bytesPerLine > 0xFFFF) return Status::TooLarge;

  std::vector<uint8_t> out(sizeof(PcxHeader), 0);
  out[0] = kManufacturer;
  out[1] = 5;  // version 3.0 and later: palette information present
  out[2] = 1;
  out[3] = uint8_t(bits);
  // Offsets follow PcxHeader. xMin and yMin stay 0, so the far corner is the size less one.
  Put16(out, 8, uint16_t(r.width - 1));
  Put16(out, 10, uint16_t(r.height - 1));
  Put16(out, 12, 96);
  Put16(out, 14, 96);
  if (plan == Plan::BlackWhite || plan == Plan::InvertedBlackWhite) {
    std::fill(out.begin() + 19, out.begin() + 22, uint8_t(255));  // entry 1 white
  } else if (plan == Plan::SixteenPlanes) {
    for (size_t i = 0; i < r.palette.size(); ++i) {
      out[16 + i * 3] = r.palette[i].r;
      out[16 + i * 3 + 1] = r.palette[i].g;
      out[16 + i * 3 + 2] = r.palette[i].b;
    }
  }
  out[65] = uint8_t(planes);
  Put16(out, 66, uint16_t(bytesPerLine));
  Put16(out, 68, 1);

  std::vector<uint8_t> line(bytesPerLine * planes);
  for (uint32_t y = 0; y < r.height; ++y) {
    const uint8_t* row = r.pixels.data() + size_t(y) * r.RowBytes();
    // The bit layouts only set bits, so the previous row must be cleared; this also zeroes the
    // padding.
    std::fill(line.begin(), line.end(), 0);
    for (uint32_t x = 0; x < r.width; ++x) {
      switch (plan) {
        case Plan::TrueColour:
          for (int c = 0; c < 3; ++c) line[c * bytesPerLine + x] = row[x * 3 + c];
          break;
        case Plan::Indexed256:
          line[x] = row[x];
          break;
        case Plan::BlackWhite:
        case Plan::InvertedBlackWhite: {
          // White is stored as 1 in both plans: that is a nonzero index for BlackWhite and index 0
          // for InvertedBlackWhite.
          const bool white = (row[x] != 0) == (plan == Plan::BlackWhite);
          if (white) line[x / 8] |= uint8_t(0x80 >> (x % 8));
          break;
        }
        case Plan::SixteenPlanes:
          for (int p = 0; p < 4; ++p)
            if (row[x] & (1 << p)) line[p * bytesPerLine + x / 8] |= uint8_t(0x80 >> (x % 8));
          break;
      }
    }
    // Coding each plane on its own keeps runs from crossing plane or line boundaries.
    for (int p = 0; p < planes; ++p) EncodeRuns(line.data() + p * bytesPerLine, bytesPerLine, out);
  }

  if (plan == Plan::Indexed256) {
    out.push_back(kPaletteMarker);
    // Written in full even for a short palette, because the decoder expects the marker exactly 769
    // bytes before the end.
    for (size_t i = 0; i < 256; ++i) {
      const Rgb c = i < r.palette.size() ? r.palette[i] : Rgb{};
      out.insert(out.end(), {c.r, c.g, c.b});
    }
  }
  return out;
}

Result<size_t> DcxPageCount(std::span<const uint8_t> file) {
  auto offsets = DcxOffsets(file);
  if (auto* s = std::get_if<Status>(&offsets)) return *s;
  return std::get<std::vector<uint32_t>>(offsets).size();
}

Result<std::span<const uint8_t>> DcxPage(std::span<const uint8_t> file, size_t index) {
  auto offsets = DcxOffsets(file);
  if (auto* s = std::get_if<Status>(&offsets)) return *s;
  const auto& list = std::get<std::vector<uint32_t>>(offsets);
  if (index >= list.size()) return Status::BadPage;
  // The list of pages is temporary, but its spans view the caller's file bytes, so the result is
  // valid as long as those are.
  return Pages(file, list)[index];
}

std::vector<uint8_t> DcxEmpty() { return BuildDcx({}); }

Result<std::vector<uint8_t>> DcxAppend(std::span<const uint8_t> file,
                                       std::span<const uint8_t> page) {
  auto offsets = DcxOffsets(file);
  if (auto* s = std::get_if<Status>(&offsets)) return *s;
  const auto& list = std::get<std::vector<uint32_t>>(offsets);
  if (list.size() >= kDcxMaxPages) return Status::DcxFull;
  // Rebuilt with a full-size table, so a foreign file's short table never
  // runs into its first page.
  auto pages = Pages(file, list);
  pages.push_back(page);
  // Pages are laid out in table order, so entries that shared an offset become separate copies.
  return BuildDcx(pages);
}

}  // namespace pixio::pcx
