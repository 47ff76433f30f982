// The bare library decode of a file: the file read into memory and decoded
// by its library alone into a fresh buffer, as a program built straight on
// that library would do it. The reference of bench_open.
#pragma once
#include <string>

namespace bare {

bool Jpeg(const std::string& Path);
// The same decode through one row's buffer, as djpeg decodes: the decoder
// alone, without the first touch of a whole picture's new memory.
bool JpegRows(const std::string& Path);    // libjpeg-turbo, to BGR
// The decode at 1/Reduction of the size (2, 4 or 8) into fresh memory, as a
// preview smaller than the picture decodes.
bool JpegReduced(const std::string& Path, int Reduction);
bool Png(const std::string& Path);     // libpng, to BGR
bool Tiff(const std::string& Path);    // libtiff, every strip decoded
bool Gif(const std::string& Path);     // giflib, the whole file
bool Targa(const std::string& Path);   // the TGA library's own core, to DIB rows
bool Pcx(const std::string& Path);     // the PCX codec
bool Bmp(const std::string& Path);     // a plain read of the file

}  // namespace bare
