/*
 * Reads and writes whole files in binary mode, so that line endings stay as they are; the byte
 * versions go through the string versions.
 */
#include "files.h"

#include <fstream>
#include <iterator>

namespace orvo::test {

std::string ReadContents(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> ReadBytes(const std::string& Path) {
  const std::string contents = ReadContents(Path);
  return std::vector<uint8_t>(contents.begin(), contents.end());
}

bool WriteContents(const std::string& Path, std::string_view Contents) {
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out.write(Contents.data(), std::streamsize(Contents.size()));
  // Closing flushes the buffer, so an error on the last bytes still reaches the stream state
  // returned below.
  out.close();
  return bool(out);
}

bool WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  return WriteContents(Path, std::string_view(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()));
}

}  // namespace orvo::test
