// Any bytes as a capability container from a source: the first two bytes
// choose the container type, the rest is the block the source hands over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "twain_containers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TW_UINT16 conType;
  std::memcpy(&conType, data, 2);
  // A block of its own, so that a read past it shows.
  const std::vector<uint8_t> block(data + 2, data + size);
  TW_UINT32 value;
  bool yes;
  twain::CurrentValue(conType, block.data(), block.size(), value);
  twain::CurrentBool(conType, block.data(), block.size(), yes);
  return 0;
}
