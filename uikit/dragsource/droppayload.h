// The byte layouts of the drag-and-drop payloads kept in global memory: the
// DROPFILES block of a file list and the null-terminated texts. No Windows
// header: the drag source writes these blocks, the drop target of another
// program reads them, and the native build fuzzes the readers. Converting
// between the ANSI code page and UTF-16 stays with the callers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace droppayload {

// DROPFILES: offset of the first name, drop point x and y, non-client flag,
// wide flag (all 32-bit little-endian); the names follow.
inline constexpr size_t kFileListHeaderSize = 20;

// The block size the drag source allocates for a file list whose text (its
// lines, each followed by CR LF) is TextLength bytes long: room for every
// name as UTF-16, its zero and the list's closing zero.
inline size_t FileListBlockSize(size_t TextLength) { return TextLength * 2 + 35; }

// Converts Name into at most Room UTF-16 units at Out (no zero written);
// returns the units written.
using ToUtf16 = std::function<size_t(const std::string& Name, char16_t* Out, size_t Room)>;

// Fills a zero-filled Block of Size bytes (at least the header) with a file
// list: the header (first name at 20, wide flag 0xFFFFFFFF when Wide), then
// each name null-terminated, as UTF-16 through Convert when Wide, else as it
// is. A name that does not fit is cut; names stop once the block is full,
// and a zero always remains to end the list.
void WriteFileList(uint8_t* Block, size_t Size, bool Wide, const std::vector<std::string>& Names,
                   const ToUtf16& Convert);

// The names of a file-list block, as UTF-16 units when the header's wide
// flag is set, else as ANSI bytes. The list starts at the header's offset
// and ends at an empty name or the block's end; a name cut by the block's
// end is taken as far as it goes.
struct FileList {
  bool wide = false;
  std::vector<std::string> ansi;
  std::vector<std::u16string> utf16;
};
// False for a block shorter than its header.
bool ReadFileList(const uint8_t* Block, size_t Size, FileList& Out);

// The text at Offset up to its zero or the block's end: ANSI bytes, or
// UTF-16 units (a last odd byte is not a unit).
std::string TextAt(const uint8_t* Block, size_t Size, size_t Offset);
std::u16string Utf16At(const uint8_t* Block, size_t Size, size_t Offset);

}  // namespace droppayload
