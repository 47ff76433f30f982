/*
 * Turns the fixed-size TGA records (header, footer and extension area) into structs and back, one
 * field at a time. Parse and write functions list the fields in the same order, and that order is
 * the file layout, so a change to one side has to be made on the other. Reads go through a
 * ByteReader limited to the record's size, while the ByteWriter is given no size, so callers must
 * supply a buffer that holds the whole record.
 */
#include "tga_records.h"

#include <cstring>

namespace orvo::targa {

// All or nothing: when fewer than n bytes remain, out is left as it was.
bool ByteReader::Bytes(void* out, size_t n) {
  const uint8_t* p = Take(n);
  if (!p) return false;
  if (n) std::memcpy(out, p, n);
  return true;
}

void ByteWriter::Bytes(const void* data, size_t n) {
  if (n) std::memcpy(out_ + pos_, data, n);
  pos_ += n;
}

// The caller must provide kHeaderSize bytes, which is why the results of the reads are not
// checked. Values are taken as they stand; judging type and depth is left to later steps.
Header ParseHeader(const uint8_t* bytes) {
  ByteReader r(bytes, kHeaderSize);
  Header h;
  r.U8(h.idLength);
  r.U8(h.colorMapType);
  r.U8(h.imageType);
  r.U16(h.firstIndex);
  r.U16(h.mapLength);
  r.U8(h.mapEntrySize);
  r.U16(h.xOrigin);
  r.U16(h.yOrigin);
  r.U16(h.width);
  r.U16(h.height);
  r.U8(h.depth);
  r.U8(h.descriptor);
  return h;
}

void WriteHeader(const Header& h, uint8_t* out) {
  ByteWriter w(out);
  w.U8(h.idLength);
  w.U8(h.colorMapType);
  w.U8(h.imageType);
  w.U16(h.firstIndex);
  w.U16(h.mapLength);
  w.U8(h.mapEntrySize);
  w.U16(h.xOrigin);
  w.U16(h.yOrigin);
  w.U16(h.width);
  w.U16(h.height);
  w.U8(h.depth);
  w.U8(h.descriptor);
}

bool ParseFooter(const uint8_t* last26, Footer& footer) {
  // The signature follows the two 4-byte offsets, hence the 8. Without a match footer is not
  // touched.
  if (std::memcmp(last26 + 8, kSignature, sizeof kSignature) != 0) return false;
  ByteReader r(last26, kFooterSize);
  r.U32(footer.extensionOffset);
  r.U32(footer.developerOffset);
  return true;
}

void WriteFooter(const Footer& footer, uint8_t* out) {
  ByteWriter w(out);
  w.U32(footer.extensionOffset);
  w.U32(footer.developerOffset);
  w.Bytes(kSignature, sizeof kSignature);
}

namespace {

// Text fields are copied whole and then terminated, whatever the file held.
void ReadText(ByteReader& r, char* out, size_t n) {
  r.Bytes(out, n);
  out[n - 1] = 0;
}

}  // namespace

int ParseExtension(const uint8_t* bytes, Extension& e) {
  ByteReader r(bytes, kExtensionSize);
  uint16_t size = 0;
  r.U16(size);
  // The size is checked before anything is stored, so a refused record leaves e unchanged.
  if (size != kExtensionSize) return kExtensionSizeWrong;
  ReadText(r, e.author, sizeof e.author);
  for (auto& line : e.comments) ReadText(r, line, sizeof line);
  for (auto& v : e.stamp) r.U16(v);
  ReadText(r, e.jobName, sizeof e.jobName);
  for (auto& v : e.jobTime) r.U16(v);
  ReadText(r, e.software, sizeof e.software);
  r.U16(e.versionNumber);
  r.U8(e.versionLetter);
  r.U32(e.keyColor);
  r.U16(e.aspect[0]);
  r.U16(e.aspect[1]);
  r.U16(e.gamma[0]);
  r.U16(e.gamma[1]);
  r.U32(e.colorCorrectionOffset);
  r.U32(e.stampOffset);
  r.U32(e.scanLineOffset);
  r.U8(e.attributes);
  return kOk;
}

void WriteExtension(const Extension& e, uint8_t* out) {
  ByteWriter w(out);
  w.U16(kExtensionSize);
  // Text arrays are written at full length, including what follows the terminator, so that later
  // fields keep their fixed offsets.
  w.Bytes(e.author, sizeof e.author);
  for (auto& line : e.comments) w.Bytes(line, sizeof line);
  for (auto v : e.stamp) w.U16(v);
  w.Bytes(e.jobName, sizeof e.jobName);
  for (auto v : e.jobTime) w.U16(v);
  w.Bytes(e.software, sizeof e.software);
  w.U16(e.versionNumber);
  w.U8(e.versionLetter);
  w.U32(e.keyColor);
  w.U16(e.aspect[0]);
  w.U16(e.aspect[1]);
  w.U16(e.gamma[0]);
  w.U16(e.gamma[1]);
  w.U32(e.colorCorrectionOffset);
  w.U32(e.stampOffset);
  w.U32(e.scanLineOffset);
  w.U8(e.attributes);
}

}  // namespace orvo::targa
