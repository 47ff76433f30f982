/*
 * Feeds arbitrary bytes to the Netpbm parser and ignores its result.
 */
#include <cstddef>
#include <cstdint>

#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvo::test::ParseNetpbm(data, size);
  return 0;
}
