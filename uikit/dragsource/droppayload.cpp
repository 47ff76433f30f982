/*
 * Lays out and takes apart file-list blocks and reads null-terminated texts, checking positions
 * against the block's size. The writer steps over terminators instead of writing them, so it
 * relies on the caller's zero fill. The reader fetches names with TextAt or Utf16At and uses their
 * lengths to find the next one.
 */
#include "droppayload.h"

#include <algorithm>
#include <cstring>

namespace droppayload {

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The UTF-16 unit at Offset, 0 where the block has no whole unit left.
char16_t UnitAt(const uint8_t* Block, size_t Size, size_t Offset) {
  // A 0 past the end makes the block's end look like a terminator, which stops loops over units.
  // Testing Offset first keeps the subtraction from wrapping.
  if (Offset >= Size || Size - Offset < 2) return 0;
  return char16_t(Block[Offset] | Block[Offset + 1] << 8);
}

}  // namespace

void WriteFileList(uint8_t* Block, size_t Size, bool Wide, const std::vector<std::string>& Names,
                   const ToUtf16& Convert) {
  if (Size < kFileListHeaderSize) return;
  Put32(Block, uint32_t(kFileListHeaderSize));
  Put32(Block + 4, 0);  // drop point
  Put32(Block + 8, 0);
  Put32(Block + 12, 0);  // client coordinates
  Put32(Block + 16, Wide ? 0xFFFFFFFFu : 0u);
  size_t offset = kFileListHeaderSize;
  std::u16string units;
  for (const std::string& name : Names) {
    if (offset >= Size) break;
    if (Wide) {
      // Room for the name's zero and the list's closing zero.
      const size_t whole = (Size - offset) / 2;
      if (whole <= 2) break;
      units.assign(whole - 2, u'\0');
      // Clamped in case Convert reports more units than it had room for. In a 40-byte block 20
      // bytes remain, or 10 units, so the first name gets up to 8 and two zeros follow.
      const size_t n = std::min(Convert(name, units.data(), units.size()), units.size());
      for (size_t i = 0; i < n; ++i) {
        Block[offset + 2 * i] = uint8_t(units[i]);
        Block[offset + 2 * i + 1] = uint8_t(units[i] >> 8);
      }
      offset += (n + 1) * 2;
    } else {
      if (Size - offset <= 2) break;
      const size_t n = std::min(name.size(), Size - offset - 2);
      std::memcpy(Block + offset, name.data(), n);
      offset += n + 1;
    }
  }
}

bool ReadFileList(const uint8_t* Block, size_t Size, FileList& Out) {
  Out = FileList{};
  if (Size < kFileListHeaderSize) return false;
  Out.wide = Get32(Block + 16) != 0;
  // Used as the block gives it: an offset at or beyond Size makes an empty list, and the result is
  // still true.
  size_t offset = Get32(Block);
  while (offset < Size) {
    if (Out.wide) {
      if (UnitAt(Block, Size, offset) == 0) break;
      std::u16string name = Utf16At(Block, Size, offset);
      // Past the name as it stands in the block.
      offset += 2 * name.size() + 2;
      // The move may empty name, so offset has to be advanced first.
      Out.utf16.push_back(std::move(name));
    } else {
      if (Block[offset] == 0) break;
      std::string name = TextAt(Block, Size, offset);
      offset += name.size() + 1;
      Out.ansi.push_back(std::move(name));
    }
  }
  return true;
}

std::string TextAt(const uint8_t* Block, size_t Size, size_t Offset) {
  if (Offset >= Size) return {};
  const uint8_t* end = std::find(Block + Offset, Block + Size, uint8_t(0));
  return std::string(Block + Offset, end);
}

std::u16string Utf16At(const uint8_t* Block, size_t Size, size_t Offset) {
  std::u16string text;
  for (size_t at = Offset; char16_t c = UnitAt(Block, Size, at); at += 2) text.push_back(c);
  return text;
}

}  // namespace droppayload
