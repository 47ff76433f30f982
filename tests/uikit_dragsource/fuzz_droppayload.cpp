// Any block as each dropped payload: a file list (wide or not, as its
// header says), Unicode text and text. The names read are written again
// into a block of the size the drag source allocates, which must read back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "droppayload.h"

using namespace droppayload;

namespace {

size_t Widen(const std::string& Name, char16_t* Out, size_t Room) {
  const size_t n = std::min(Name.size(), Room);
  for (size_t i = 0; i < n; ++i) Out[i] = char16_t(uint8_t(Name[i]));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TextAt(data, size, 0);
  Utf16At(data, size, 0);
  FileList list;
  if (!ReadFileList(data, size, list)) return 0;
  if (list.wide) return 0;
  std::string text;
  for (const std::string& name : list.ansi) text += name + "\r\n";
  for (bool wide : {true, false}) {
    std::vector<uint8_t> block(FileListBlockSize(text.size()), 0);
    WriteFileList(block.data(), block.size(), wide, list.ansi, Widen);
    FileList again;
    if (!ReadFileList(block.data(), block.size(), again) || again.wide != wide) std::abort();
    if (wide) {
      if (again.utf16.size() != list.ansi.size()) std::abort();
      for (size_t i = 0; i < again.utf16.size(); ++i) {
        std::u16string widened(list.ansi[i].size(), u'\0');
        Widen(list.ansi[i], widened.data(), widened.size());
        if (again.utf16[i] != widened) std::abort();
      }
    } else if (again.ansi != list.ansi) {
      std::abort();
    }
  }
  return 0;
}
