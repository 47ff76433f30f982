// Encoding: the header and colour map of a new file from a bitmap or a
// packed DIB, the image data line by line, and postage stamps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tga_codec.h"

namespace orvo::targa {

namespace {

// Copies at most 256 colours, whatever biClrUsed says, and puts 0 in the fourth byte. A count of
// 0, as true-colour descriptions have, gives an empty table.
std::vector<Quad> TableOf(const Description& d) {
  std::vector<Quad> table(std::min<DWORD>(d.header.biClrUsed, 256));
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = Quad{d.colors[i].rgbBlue, d.colors[i].rgbGreen, d.colors[i].rgbRed, 0};
  return table;
}

// Colour map of type 1 from a colour table: 24-bit entries, first index 0.
bool PutTGAClrMapFromRGBQuad(TGAOriginalFile& f, const std::vector<Quad>& table) {
  f.colorMapType = 1;
  f.mapLength = static_cast<WORD>(table.size());
  // The low three bits become 1 and the bits above them stay, so run-length bit 8 survives: type
  // 11 gives 8 + 1 = 9.
  f.imageType = static_cast<BYTE>((f.imageType & ~7) + 1);
  f.mapEntrySize = 24;
  f.firstIndex = 0;
  // The new handle is held in a local first, so f.colorMap is not overwritten with null when the
  // allocation fails.
  HGLOBAL block = ReAllocTGAGlobal(f.colorMap, 3 * table.size());
  if (!block) return SetError(5), false;
  f.colorMap = block;
  Locked<uint8_t> m(block);
  if (!m) return SetError(2), false;
  for (size_t i = 0; i < table.size(); ++i) {
    // Entries are packed as blue, green, red without padding: entry 2 takes bytes 6 to 8.
    m.get()[3 * i] = table[i].b;
    m.get()[3 * i + 1] = table[i].g;
    m.get()[3 * i + 2] = table[i].r;
  }
  return true;
}

// Settles the file's type, map and depth for the description's bit count:
// grey types are written colour-mapped, true colour without a map.
bool SettleTarget(TGAOriginalFile& f, const Description& d) {
  // Turns 3 into 1 and 11 into 9, so grey images reach the colour-mapped branch below with their
  // compression bit kept.
  if ((f.imageType & 7) == 3) f.imageType = static_cast<BYTE>((f.imageType & 8) | 1);
  const int bitCount = d.header.biBitCount;
  if ((f.imageType & 7) == 1 && bitCount <= 8) {
    if (!PutTGAClrMapFromRGBQuad(f, TableOf(d))) return false;
    // An index a byte, whatever the bitmap's depth: other readers take no
    // narrower colour-mapped pixels.
    f.depth = 8;
  } else if ((f.imageType & 7) == 2) {
    // A colour-map type is never written without its map.
    f.colorMapType = 0;
    f.mapLength = 0;
    f.mapEntrySize = 0;
    f.firstIndex = 0;
    // Descriptions deeper than 8 bits are written from 24-bit rows, so this is the depth that goes
    // with type 2.
    f.depth = 24;
  }
  // The header is built again after the changes above. Check also decides the pairs neither branch
  // took, such as type 1 with a 24-bit description; any result but zero refuses the encoding.
  if (LineEncoder::Check(HeaderOf(f), bitCount)) return SetError(32), false;
  return true;
}

// Writes through a buffer; the position counts from the start of the file.
class FileSink {
 public:
  // The sink neither opens nor closes the handle. Its count starts at 0, so the file pointer must
  // already be at the start of the file, or Position would not match the real offsets.
  explicit FileSink(HANDLE file) : file_(file) {}
  // A destructor cannot report failure, so a caller that needs the result has to call Flush itself
  // first; this one covers the early returns.
  ~FileSink() { Flush(); }
  std::vector<uint8_t>& Buffer() { return buffer_; }
  // Counts bytes still in the buffer as well as those written, so an offset can be taken at any
  // moment without flushing.
  DWORD Position() const { return DWORD(written_ + buffer_.size()); }
  bool Flush() {
    // After one failed write nothing more is written, and later calls with or without data return
    // false.
    if (!ok_ || buffer_.empty()) return ok_;
    ok_ = WriteAll(file_, buffer_.data(), buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
    return ok_;
  }
  // Writes out only once 4 MiB have gathered. The buffer can pass that mark by the length of the
  // last line added.
  bool MaybeFlush() { return buffer_.size() < (4u << 20) || Flush(); }

 private:
  HANDLE file_;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
  bool ok_ = true;
};

// Header, identification, map and image data; rowOf gives the DIB row of a
// DIB row number, or nullptr to stop.
bool WriteImage(TGAOriginalFile& f, TGACodecState& c, const Description& d,
                const std::function<const uint8_t*(int row)>& rowOf) {
  // This has to come before HeaderOf: it changes the type, map fields and depth that the header
  // copy below takes from f.
  if (!SettleTarget(f, d)) return false;
  const Header h = HeaderOf(f);
  std::vector<uint32_t> scanLines;
  bool wantTable = false;
  // Line offsets are collected only for a version 2 file whose extension area asks for them. The
  // lock ends with this block, before any line is encoded.
  if (f.version == 2 && f.ext) {
    Locked<TGAExtDevArea> e(f.ext);
    if (!e) return SetError(2), false;
    wantTable = e->scanLineFlag;
  }
  if (!c.tempName[0] && (c.openMode & 3) == 0) return SetError(39), false;  // opened for reading only
  // A name already in tempName means that c.file is the file to write to, so a second encoding
  // reuses it.
  if (!c.tempName[0]) {
    // A file opened for reading and writing is written anew beside itself;
    // the close puts it in the original's place, so a failure harms nothing.
    HANDLE temp = CreateTempBeside(c.fileName, c.tempName);
    if (!temp) return false;
    // The old handle is closed only once its replacement exists; if creating that fails, c.file is
    // still the open original.
    CloseHandle(c.file);
    c.file = temp;
  }
  // Cutting the file to nothing keeps the tail of a longer earlier image from staying behind the
  // new one.
  if (!SeekTo(c.file, 0) || !SetEndOfFile(c.file)) return SetError(39), false;
  FileSink sink(c.file);
  // This refers to the sink's own buffer, which Flush empties. Its size is therefore no file
  // offset; those come from Position.
  auto& out = sink.Buffer();
  out.resize(kHeaderSize);
  WriteHeader(h, out.data());
  out.insert(out.end(), f.id, f.id + h.idLength);
  // The factor 3 relies on the 24-bit entries that PutTGAClrMapFromRGBQuad stores: 256 colours add
  // 768 bytes between the identification and the image data.
  if (f.colorMapType == 1) {
    Locked<uint8_t> m(f.colorMap);
    if (!m) return SetError(2), false;
    out.insert(out.end(), m.get(), m.get() + size_t(f.mapLength) * 3);
  }
  c.imageDataOffset = sink.Position();
  // Declared before the encoder, so that it outlives the object that is given a pointer into it.
  const std::vector<Quad> table = TableOf(d);
  LineEncoder encoder(h, d.header.biBitCount, table.data(), table.size());
  c.width = h.width;
  c.depth = h.depth;
  for (int line = 0; line < h.height; ++line) {
    // Lines are counted in file order, and RowOf turns each into the DIB row that belongs there. A
    // null row ends the encoding with whatever error the row source has set; encoded is not set
    // then.
    const uint8_t* row = rowOf(encoder.RowOf(line));
    if (!row) return false;
    // The offset is taken before the line is encoded, so it points to the line's first byte.
    if (wantTable) scanLines.push_back(sink.Position());
    const size_t before = out.size();
    encoder.Line(row, out);
    // Must be worked out before MaybeFlush, which may empty the buffer and make the difference
    // meaningless. After the loop it holds the size of the last line.
    c.byteCount = DWORD(out.size() - before);
    c.currentLine = line + 1;
    if (!sink.MaybeFlush()) return SetError(39), false;
  }
  // Writes the remainder here rather than in the destructor, so that a failed write is reported
  // and the state below is left unset.
  if (!sink.Flush()) return SetError(39), false;
  if (wantTable) {
    FreeGlobal(c.scanLineTable);
    // Four bytes a line in file order: 480 lines take 1920 bytes. A failed allocation shows up as
    // a failed lock just below.
    c.scanLineTable = AllocTGAGlobal(scanLines.size() * 4);
    Locked<uint8_t> t(c.scanLineTable);
    if (!t) return SetError(33), false;
    std::memcpy(t.get(), scanLines.data(), scanLines.size() * 4);
  }
  // The offset just past the last image byte. This and the encoded flag are set only when all
  // lines and the line table have succeeded.
  c.endOfImage = sink.Position();
  c.encoded = TRUE;
  return true;
}

// One DIB row of 16 or 32 bits as 24-bit BGR.
void RowTo24(const uint8_t* src, int width, const BITMAPINFOHEADER& bh, const DWORD* masks, uint8_t* out) {
  // The masks argument is read only for BI_BITFIELDS. Otherwise the standard layouts apply: five
  // bits a channel at 16 bits, eight at 32, where the top byte is ignored.
  DWORD rm, gm, bm;
  if (bh.biCompression == BI_BITFIELDS) {
    rm = masks[0], gm = masks[1], bm = masks[2];
  } else if (bh.biBitCount == 16) {
    rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
  } else {
    rm = 0xFF0000, gm = 0x00FF00, bm = 0x0000FF;
  }
  auto channel = [](DWORD v, DWORD mask) -> uint8_t {
    // A zero mask has to leave here, since the loop below looks for its lowest set bit and would
    // find none.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // The largest value the channel can hold, used to scale it to 0..255. With mask 0x7C00 the
    // shift is 10 and top is 31, so 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
    const DWORD top = mask >> shift;
    return uint8_t(((v & mask) >> shift) * 255 / top);
  };
  for (int x = 0; x < width; ++x) {
    // Pixels are put together from single bytes, lowest first, so the row needs no alignment. The
    // top byte is made a DWORD before its shift, which would otherwise reach the sign bit of an
    // int.
    const DWORD v = bh.biBitCount == 16 ? DWORD(src[2 * x] | src[2 * x + 1] << 8)
                                        : DWORD(src[4 * x] | src[4 * x + 1] << 8 | src[4 * x + 2] << 16 |
                                                DWORD(src[4 * x + 3]) << 24);
    out[3 * x] = channel(v, bm);
    out[3 * x + 1] = channel(v, gm);
    out[3 * x + 2] = channel(v, rm);
  }
}

// The colours a bitmap of 8 bits or fewer really has: for a DIB section, its
// table up to the highest index its pixels use (some systems keep a full
// table for a section made with fewer colours); else the palette's entries;
// 2^bits when nothing says.
DWORD ColourCount(HBITMAP bitmap, HPALETTE palette, int bitCount) {
  const DWORD most = 1u << bitCount;
  DIBSECTION section;
  // GetObject fills a whole DIBSECTION only for a DIB section; for other bitmaps it returns a
  // smaller size, and the palette decides below.
  if (GetObject(bitmap, sizeof section, &section) == sizeof section && section.dsBm.bmBits) {
    HDC dc = CreateCompatibleDC(nullptr);
    // GetDIBColorTable reads the table of the section selected into the DC, hence the selection
    // and its undoing afterwards.
    HGDIOBJ old = SelectObject(dc, bitmap);
    RGBQUAD table[256];
    const UINT n = GetDIBColorTable(dc, 0, 256, table);
    SelectObject(dc, old);
    DeleteDC(dc);
    // GDI may still hold drawing calls back; they must be finished before the pixels are read
    // straight from memory.
    GdiFlush();
    // The highest index plus one is a count: a section with a 256-entry table whose pixels go no
    // higher than 15 has 16 colours.
    const uint32_t used = HighestIndex(static_cast<const uint8_t*>(section.dsBm.bmBits), section.dsBm.bmWidthBytes,
                                       section.dsBm.bmWidth, std::abs(section.dsBm.bmHeight), bitCount) + 1;
    return std::min<DWORD>({n ? n : most, used, most});
  }
  WORD entries = 0;
  // For a palette, GetObject gives the number of entries as a WORD. With 236 entries an 8-bit
  // bitmap gets 236 and a 4-bit one 16.
  if (palette && GetObject(palette, sizeof entries, &entries) && entries) return std::min<DWORD>(entries, most);
  return most;
}

// A packed DIB that holds what its header says, or nullptr.
const BITMAPINFOHEADER* CheckedDib(const uint8_t* p, SIZE_T size) {
  if (!p || size < sizeof(BITMAPINFOHEADER)) return nullptr;
  const auto* bh = reinterpret_cast<const BITMAPINFOHEADER*>(p);
  const int b = bh->biBitCount;
  // The size limits keep the header inside the block, and the side limits let width and height fit
  // the WORD fields of a TGA header. A negative height marks a top-down DIB; its lower bound also
  // makes the std::abs calls on it well defined.
  if (bh->biSize < sizeof(BITMAPINFOHEADER) || bh->biSize > size || bh->biWidth <= 0 || bh->biWidth > 65535 ||
      bh->biHeight == 0 || bh->biHeight > 65535 || bh->biHeight < -65535 || bh->biPlanes != 1)
    return nullptr;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return nullptr;
  if (!(bh->biCompression == BI_RGB || (bh->biCompression == BI_BITFIELDS && (b == 16 || b == 32)))) return nullptr;
  // A table may not have more colours than the pixels can name, 16 at 4 bits. Deeper DIBs may
  // carry one too, of up to 256 entries.
  if ((b <= 8 && bh->biClrUsed > (1u << b)) || bh->biClrUsed > 256) return nullptr;
  // Computed in 64 bits, so large dimensions cannot wrap round and pass the test. Rows are padded
  // to four bytes: 5 pixels at 24 bits take 16 bytes, and 10 such rows 160.
  const uint64_t need = DibBitsOffset(*bh) + uint64_t(DibStride(b, bh->biWidth)) * std::abs(bh->biHeight);
  return need <= size ? bh : nullptr;
}

}  // namespace

HBITMAP StretchTGAStamp(TGAOriginalFile& f, HBITMAP source) {
  BITMAP bm;
  if (!GetObject(source, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return SetError(29), nullptr;
  int w, h;
  // The longer side is cut to kMaxStampSide and the other follows in proportion; smaller bitmaps
  // are not enlarged. The division can give 0 for a very long, thin bitmap, so the shorter side is
  // held at 1 or more.
  if (bm.bmWidth >= bm.bmHeight) {
    w = std::min<int>(bm.bmWidth, kMaxStampSide);
    h = std::max<int>(1, w * bm.bmHeight / bm.bmWidth);
  } else {
    h = std::min<int>(bm.bmHeight, kMaxStampSide);
    w = std::max<int>(1, h * bm.bmWidth / bm.bmHeight);
  }
  ScreenDC screen;
  HDC from = CreateCompatibleDC(screen.get());
  HDC to = CreateCompatibleDC(screen.get());
  HBITMAP stamp = nullptr;
  if (!screen.get() || !from || !to) {
    SetError(34);
  } else if (!(stamp = CreateCompatibleBitmap(screen.get(), w, h))) {
    SetError(38);
  } else {
    HGDIOBJ oldFrom = SelectObject(from, source);
    HGDIOBJ oldTo = SelectObject(to, stamp);
    // Drops surplus rows and columns instead of combining them, which would spoil a colour image.
    SetStretchBltMode(to, COLORONCOLOR);
    StretchBlt(to, 0, 0, w, h, from, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    // Both bitmaps must be out of the DCs before these are deleted, and GetDIBits in MakeStamp
    // requires that the stamp is not selected anywhere.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    // MakeStamp reads the stamp's size back from these two fields, so they must be set before the
    // function returns.
    if (f.version == 2 && f.ext) {
      Locked<TGAExtDevArea> e(f.ext);
      if (e) {
        e->stampWidth = BYTE(w);
        e->stampHeight = BYTE(h);
      }
    }
  }
  if (from) DeleteDC(from);
  if (to) DeleteDC(to);
  // The caller owns the bitmap and has to delete it; null means that an error has been set.
  return stamp;
}

// Shrinks the source, reads it back as 24-bit rows, turns these into colour indices if the image
// is colour-mapped, and encodes them into the extension area. The image's description must exist
// already, since its header and colour table serve the stamp too.
bool MakeStamp(TGAOriginalFile& f, TGACodecState& c, HBITMAP source) {
  if (!source) return SetError(29), false;
  if (f.version != 2 || !f.ext) return SetError(21), false;
  Locked<Description> image(c.description);
  if (!image) return SetError(2), false;
  Locked<TGAExtDevArea> e(f.ext);
  if (!e) return SetError(2), false;
  HBITMAP stamp = StretchTGAStamp(f, source);
  if (!stamp) return false;
  // The stamp has a description of its own: the stamp's size at 24 bits;
  // GetDIBits would replace a colour table it was given with the screen's,
  // so colour-mapped stamps take the image's indices here.
  Description d{};
  d.header = image->header;
  d.header.biWidth = e->stampWidth;
  d.header.biHeight = e->stampHeight;
  d.header.biBitCount = 24;
  d.header.biClrUsed = 0;
  d.header.biSizeImage = 0;
  Header h = HeaderOf(f);
  h.width = e->stampWidth;
  h.height = e->stampHeight;
  h.imageType &= ~8;  // stamps are stored uncompressed
  // Grey becomes colour-mapped here just as in SettleTarget, so stamp and image have the same kind
  // of pixels.
  if ((h.imageType & 7) == 3) h.imageType = 1;
  // The stamp's indices take the bit count of the image's own; true-colour stamps stay at 24 bits.
  const int bitCount = (h.imageType & 7) == 1 ? image->header.biBitCount : 24;
  bool ok = LineEncoder::Check(h, bitCount) == kOk;
  if (!ok) SetError(32);
  std::vector<uint8_t> bits(size_t(DibStride(24, h.width)) * h.height);
  if (ok) {
    ScreenDC dc;
    if (!dc.get()) {
      ok = false;
      SetError(34);
    } else if (GetDIBits(dc.get(), stamp, 0, h.height, bits.data(), reinterpret_cast<BITMAPINFO*>(&d),
                         DIB_RGB_COLORS) != h.height) {
      ok = false;
      SetError(37);
    }
  }
  // The pixels are in bits by now, or have failed to arrive; the bitmap is deleted on both paths.
  DeleteObject(stamp);
  if (!ok) return e->stampFlag = FALSE, false;
  const std::vector<Quad> table = TableOf(*image);
  if (bitCount != 24) {
    // Indices the file's depth can hold (a 2-bit image takes the first 4).
    const size_t usable = std::min<size_t>(table.size(), size_t(1) << h.depth);
    std::vector<uint8_t> indices(size_t(DibStride(bitCount, h.width)) * h.height);
    for (int row = 0; row < h.height; ++row)
      NearestIndices(bits.data() + size_t(row) * DibStride(24, h.width), h.width, table.data(), usable, bitCount,
                     indices.data() + size_t(row) * DibStride(bitCount, h.width));
    // From here bits holds rows of bitCount bits, which is the stride the encoding loop uses.
    bits.swap(indices);
  }
  LineEncoder encoder(h, bitCount, table.data(), table.size());
  const size_t stride = DibStride(bitCount, h.width);
  std::vector<uint8_t> data;
  for (int line = 0; line < h.height; ++line) encoder.Line(bits.data() + size_t(encoder.RowOf(line)) * stride, data);
  // The extra byte keeps the request above zero; stampDataSize leaves it out.
  HGLOBAL block = ReAllocTGAGlobal(e->stampData, data.size() + 1);
  if (!block) return SetError(33), e->stampFlag = FALSE, false;
  e->stampData = block;
  Locked<uint8_t> m(block);
  if (!m) return SetError(2), e->stampFlag = FALSE, false;
  std::memcpy(m.get(), data.data(), data.size());
  e->stampDataSize = DWORD(data.size());
  // Set last, once data and size are in place; the failures after the bitmap was made clear it
  // instead.
  e->stampFlag = TRUE;
  return true;
}

BOOL PutTGADimensionsFromDIB(HGLOBAL dib, HGLOBAL handle) {
  SetError(0);
  Locked<TGAOriginalFile> f(handle);
  if (!f) return SetError(2), FALSE;
  Locked<TGACodecState> c(f->codec);
  if (!c) return SetError(2), FALSE;
  Locked<uint8_t> p(dib);
  if (!p) return SetError(2), FALSE;
  const BITMAPINFOHEADER* bh = CheckedDib(p.get(), GlobalSize(dib));
  if (!bh) return SetError(23), FALSE;
  // Only the handle is kept. EncodeTGAImage reads the pixels through it when no bitmap is set, so
  // the block must stay valid until then.
  c->dib = dib;
  if (!c->description) c->description = AllocTGAGlobal(sizeof(Description));
  Locked<Description> d(c->description);
  // Code 1 means that the description could not be allocated, 2 that it exists but could not be
  // locked.
  if (!d) return SetError(c->description ? 2 : 1), FALSE;
  const int b = bh->biBitCount;
  std::vector<Quad> table;
  if (b <= 8) {
    // A count of 0 stands for the full table, so a 4-bit DIB has 16 colours. The table begins
    // biSize bytes in, which also holds for headers longer than BITMAPINFOHEADER.
    const DWORD colors = bh->biClrUsed ? bh->biClrUsed : 1u << b;
    const RGBQUAD* q = reinterpret_cast<const RGBQUAD*>(p.get() + bh->biSize);
    for (DWORD i = 0; i < colors; ++i) table.push_back(Quad{q[i].rgbBlue, q[i].rgbGreen, q[i].rgbRed, 0});
  }
  // DIBs of 16 and 32 bits are described as 24-bit because EncodeTGAImageFromDIB converts their
  // rows to that. The height loses its sign here; the row direction is dealt with there as well.
  FillDescription(*d, bh->biWidth, std::abs(bh->biHeight), b <= 8 ? b : 24, table);
  Header h;
  h.width = WORD(bh->biWidth);
  h.height = WORD(std::abs(bh->biHeight));
  h.imageType = b <= 8 ? 1 : 2;
  h.depth = BYTE(b <= 8 ? b : 24);
  SetHeader(*f, h);
  std::memset(f->id, 0, sizeof f->id);
  if (b <= 8 && !PutTGAClrMapFromRGBQuad(*f, table)) return FALSE;
  return TRUE;
}

BOOL EncodeTGAImageFromDIB(HGLOBAL handle, HGLOBAL dib, TGALineProc lineProc) {
  SetError(0);
  Locked<TGAOriginalFile> f(handle);
  if (!f) return SetError(2), FALSE;
  Locked<TGACodecState> c(f->codec);
  if (!c || !c->description) return SetError(2), FALSE;
  Locked<Description> d(c->description);
  Locked<uint8_t> p(dib);
  if (!d || !p) return SetError(2), FALSE;
  const BITMAPINFOHEADER* bh = CheckedDib(p.get(), GlobalSize(dib));
  if (!bh) return SetError(23), FALSE;
  const int b = bh->biBitCount;
  const DWORD* masks = DibMasks(*bh);
  const uint8_t* bits = p.get() + DibBitsOffset(*bh);
  const size_t stride = DibStride(b, bh->biWidth);
  const int height = std::abs(bh->biHeight);
  std::vector<uint8_t> line(stride + 4), wide(DibStride(24, bh->biWidth) + 4);
  return WriteImage(*f, *c, *d, [&](int row) -> const uint8_t* {
    // Row numbers count from the bottom. A top-down DIB stores them the other way round: with 10
    // rows, row 0 is the stored row 9.
    const uint8_t* src = bits + size_t(bh->biHeight > 0 ? row : height - 1 - row) * stride;
    if (lineProc) {
      // The routine sees the DIB's own row, and may change it.
      std::memcpy(line.data(), src, stride);
      // The context is null, as there is no bitmap or DC to read from. A FALSE result makes
      // WriteImage stop.
      if (!lineProc(line.data(), DWORD(row), nullptr)) return nullptr;
      src = line.data();
    }
    // Conversion comes after the line routine, which therefore works on pixels of the DIB's
    // original depth. Rows of 24 bits or of indices pass unchanged.
    if (b > 8 && b != 24) {
      RowTo24(src, bh->biWidth, *bh, masks, wide.data());
      src = wide.data();
    }
    return src;
  });
}

}  // namespace orvo::targa

using namespace orvo::targa;

extern "C" {

BOOL WINAPI PutTGADimensions(HBITMAP bitmap, HPALETTE palette, HGLOBAL handle) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(2), FALSE;
    Locked<TGACodecState> c(f->codec);
    if (!c) return SetError(2), FALSE;
    BITMAP bm;
    if (!bitmap || !GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidth > 65535 || bm.bmHeight > 65535)
      return SetError(23), FALSE;
    c->bitmap = bitmap;
    c->bitmapPalette = palette;
    // Cleared so that EncodeTGAImage takes the bitmap and not a DIB given earlier.
    c->dib = nullptr;
    // Planes count too: four planes of one bit make a 4-bit bitmap.
    const int b = bm.bmPlanes * bm.bmBitsPixel;
    // Bitmaps deeper than 8 bits (every screen bitmap on a true-colour
    // display) are written as 24-bit true colour.
    const int bitCount = b == 1 ? 1 : b <= 4 ? 4 : b <= 8 ? 8 : 24;
    if (!c->description) c->description = AllocTGAGlobal(sizeof(Description));
    Locked<Description> d(c->description);
    if (!d) return SetError(c->description ? 2 : 1), FALSE;
    FillDescription(*d, bm.bmWidth, bm.bmHeight, bitCount, {});
    d->header.biClrUsed = bitCount <= 8 ? 1u << bitCount : 0;
    {
      ScreenDC dc;
      if (!dc.get()) return SetError(34), FALSE;
      HPALETTE use = palette ? palette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
      // GetDIBits takes colours from the palette selected into the DC, so this must come before
      // the call below.
      HPALETTE old = SelectPalette(dc.get(), use, FALSE);
      RealizePalette(dc.get());
      // One row is read only to have GetDIBits fill the colour table behind the header; the pixels
      // are dropped.
      std::vector<uint8_t> scratch(DibStride(bitCount, bm.bmWidth) + 4);
      const int got = GetDIBits(dc.get(), bitmap, 0, 1, scratch.data(), reinterpret_cast<BITMAPINFO*>(d.get()),
                                DIB_RGB_COLORS);
      if (old) SelectPalette(dc.get(), old, FALSE);
      if (got != 1) return SetError(37), FALSE;
    }
    // Must follow GetDIBits: the table was asked for in full, and its count is now cut to the
    // colours in use, which limits the map written to the file.
    d->header.biClrUsed = bitCount <= 8 ? ColourCount(bitmap, palette, bitCount) : 0;
    d->header.biSizeImage = 0;
    Header h;
    h.width = WORD(bm.bmWidth);
    h.height = WORD(bm.bmHeight);
    h.imageType = bitCount <= 8 ? 1 : 2;
    h.depth = BYTE(bitCount);
    SetHeader(*f, h);
    std::memset(f->id, 0, sizeof f->id);
    if (bitCount <= 8) {
      // The colour table GetDIBits gave: the palette's colours, or the table
      // of a DIB section without a palette.
      std::vector<Quad> table;
      for (DWORD i = 0; i < d->header.biClrUsed; ++i)
        table.push_back(Quad{d->colors[i].rgbBlue, d->colors[i].rgbGreen, d->colors[i].rgbRed, 0});
      if (!PutTGAClrMapFromRGBQuad(*f, table)) return FALSE;
    }
    return TRUE;
  });
}

// A ready-made line routine for EncodeTGAImage. The buffer must hold one row at the depth
// ctx->info describes, and line counts from the bottom. A null context, as DIB encoding passes,
// gives error 37.
BOOL WINAPI FillTGALine(LPBYTE buffer, DWORD line, LPVOID context) {
  const auto* ctx = static_cast<const TGALineContext*>(context);
  if (!ctx || GetDIBits(ctx->dc, ctx->bitmap, line, 1, buffer, ctx->info, DIB_RGB_COLORS) != 1)
    return SetError(37), FALSE;
  return TRUE;
}

BOOL WINAPI EncodeTGAImage(HGLOBAL handle, TGALineProc lineProc) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    SetError(0);
    Locked<TGAOriginalFile> f(handle);
    if (!f) return SetError(2), FALSE;
    Locked<TGACodecState> c(f->codec);
    if (!c || !c->description) return SetError(2), FALSE;
    if (!c->file) return SetError(39), FALSE;
    if (c->dib && !c->bitmap) return EncodeTGAImageFromDIB(handle, c->dib, lineProc);
    Locked<Description> d(c->description);
    if (!d) return SetError(2), FALSE;
    const int width = d->header.biWidth, height = d->header.biHeight;
    const size_t stride = DibStride(d->header.biBitCount, width);
    ScreenDC dc;
    if (!dc.get()) return SetError(34), FALSE;
    // The bitmap's colours are read through its palette, as its description
    // was (it matters on palette displays).
    struct SelectedPalette {
      HDC dc;
      HPALETTE old;
      // This object is declared after the ScreenDC and so destroyed before it: the old palette
      // goes back while the DC is still there, on every return path.
      ~SelectedPalette() {
        if (old) SelectPalette(dc, old, FALSE);
      }
    } selected{dc.get(), SelectPalette(dc.get(), c->bitmapPalette ? c->bitmapPalette
                                                                   : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)),
                                        FALSE)};
    RealizePalette(dc.get());
    std::vector<uint8_t> memory;
    Description working = *d;  // GetDIBits may rewrite the header it is given
    TGALineContext ctx{dc.get(), c->bitmap, reinterpret_cast<BITMAPINFO*>(&working), DIB_RGB_COLORS};
    if (!lineProc) {
      // Without a line routine the whole bitmap is read in one call: 100 by 50 pixels at 8 bits
      // take 5000 bytes. With one, a single row buffer is used again for each row.
      memory.resize(stride * height);
      if (GetDIBits(dc.get(), c->bitmap, 0, height, memory.data(), reinterpret_cast<BITMAPINFO*>(&working),
                    DIB_RGB_COLORS) != height)
        return SetError(37), FALSE;
    } else {
      memory.resize(stride + 4);
    }
    // ctx.info points to this copy, so restoring it gives the line routine the description as it
    // was before GetDIBits.
    working = *d;
    return WriteImage(*f, *c, *d, [&](int row) -> const uint8_t* {
      if (!lineProc) return memory.data() + size_t(row) * stride;
      return lineProc(memory.data(), DWORD(row), &ctx) ? memory.data() : nullptr;
    });
  });
}

BOOL WINAPI MakeTGAStamp(HGLOBAL handle, HBITMAP bitmap) {
  return Guarded<BOOL>(FALSE, [&]() -> BOOL {
    if (!bitmap) return SetError(29), FALSE;
    SetError(0);
    bool ok;
    {
      Locked<TGAOriginalFile> f(handle);
      if (!f) return SetError(2), FALSE;
      if (f->version != 2 || !f->ext) return SetError(21), FALSE;
      Locked<TGACodecState> c(f->codec);
      if (!c) return SetError(2), FALSE;
      // The block around this call ends the locks on the file and its codec state before
      // RemoveTGAExtStruct works on the same handle.
      ok = MakeStamp(*f, *c, bitmap);
    }
    if (!ok) {
      // A failed stamp costs the file its whole extension area. The code is kept across the
      // removal, so that the caller learns why the stamp failed.
      const DWORD code = g_error;
      RemoveTGAExtStruct(handle);
      SetError(code);
    }
    return ok;
  });
}

}  // extern "C"
