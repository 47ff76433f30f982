// The headers of the class library's other picture files, byte by byte: the
// directory of an icon file and the headers of placeable, plain and
// enhanced metafiles. No Windows header, so the native build fuzzes them;
// TIcon and TMetafile hand what these find to GDI.
#pragma once
#include <cstddef>
#include <cstdint>

namespace metacodec {

// The image of an icon file to show: the one whose width is nearest to
// WantWidth, the deepest of those. False when the directory or an entry
// does not fit the file.
struct IconImage {
  size_t offset = 0, size = 0;  // its bytes in the file
  int width = 0, height = 0;
  size_t end = 0;  // the bytes the file takes
};
bool ChooseIconImage(const uint8_t* Data, size_t Size, int WantWidth, IconImage& Out);

// A metafile: placeable (a 22-byte header, then a Windows metafile),
// enhanced, or a plain Windows metafile. False when it is none of these or
// its header does not fit the file.
struct Metafile {
  bool enhanced = false;
  bool placeable = false;
  size_t offset = 0, size = 0;  // the records GDI takes, in the file
  // Placeable: the box in hundredths of a millimetre and the units per inch.
  int mmWidth = 0, mmHeight = 0, inch = 0;
  size_t End() const { return offset + size; }
};
bool ParseMetafile(const uint8_t* Data, size_t Size, Metafile& Out);

}  // namespace metacodec
