// Whole files read and written at once: as bytes, or as a string of bytes
// where a test compares or searches text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvo::test {

// Empty when the file cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& Path);
std::string ReadContents(const std::string& Path);
// Replaces the file; false when it cannot be written whole.
bool WriteBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);
bool WriteContents(const std::string& Path, std::string_view Contents);

}  // namespace orvo::test
