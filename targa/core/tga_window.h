// The image data of a file read through one fixed window: a decode holds a
// few lines of the file at a time and never reads past what the image can
// use (a developer area after it, say). No Windows header: the library
// hands it a reader of its file; the native build fuzzes it with small
// windows over bytes in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tga_lines.h"

namespace orvo::targa {

// Reads Bytes bytes at Offset of the file into Out; false when it cannot.
using ReadAtFn = std::function<bool(uint64_t Offset, uint8_t* Out, size_t Bytes)>;

// Where the image data ends: at the first of the other parts of the file
// (their offsets, 0 for none) that lies after its start, else at fileSize.
uint64_t ImageDataEnd(uint64_t imageDataOffset, uint64_t fileSize, std::initializer_list<uint64_t> partOffsets);

// Turns the offsets of a scan-line table (offsets in the file) into offsets
// into the image data; kCorrupt when one lies outside [imageDataOffset,
// imageDataEnd).
int CheckScanLines(std::vector<uint32_t>& lines, uint64_t imageDataOffset, uint64_t imageDataEnd);

class FileWindow {
 public:
  // The image data starts at dataOffset of the file and runs for at most
  // dataBytes; lines (from CheckScanLines, or empty) are where each file
  // line starts. The window holds at least the most one line can take and
  // at most dataBytes, by default 1 MiB or two lines' most.
  FileWindow(ReadAtFn read, uint64_t dataOffset, uint64_t dataBytes, const Header& h,
             std::vector<uint32_t> lines = {}, size_t capacity = 0);

  // False when the window's memory cannot be had.
  bool Allocate();
  // Decodes file line n into a DIB row: lines in order, or through the
  // scan-line table from any line. kCorrupt when the data runs out or is
  // malformed, 39 when the file cannot be read.
  int Line(LineDecoder& decoder, int n, uint8_t* row);

 private:
  void Seek(uint64_t offset);
  bool Fill();

  ReadAtFn read_;
  uint64_t start_, end_;
  std::vector<uint32_t> lines_;
  size_t need_, capacity_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t base_ = 0;  // offset of the buffer's first byte in the image data
  size_t filled_ = 0, pos_ = 0;
};

}  // namespace orvo::targa
