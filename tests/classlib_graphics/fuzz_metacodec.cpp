// Any bytes as an icon file and as a metafile: what the headers hand to GDI
// lies inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "metacodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  metacodec::IconImage icon;
  if (metacodec::ChooseIconImage(data, size, 32, icon) &&
      (icon.offset + icon.size > size || icon.end > size || icon.size < 40 || icon.width < 1 || icon.height < 1))
    std::abort();
  metacodec::Metafile meta;
  if (metacodec::ParseMetafile(data, size, meta) && (meta.End() > size || meta.size == 0 || (meta.placeable && meta.inch <= 0)))
    std::abort();
  return 0;
}
