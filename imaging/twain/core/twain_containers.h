// The current value of a capability container as a source hands it over:
// any bytes of any size, checked before a field is read. No Windows header,
// so the checks are fuzzed natively.
#pragma once
#include <cstddef>

#include "twain_records.h"

namespace twain {

// A one-value's item, a range's current value or an enumeration's current
// item (its first 16 bits; 1-byte items whole). False for any other
// container, or one that its size does not hold.
bool CurrentValue(TW_UINT16 ConType, const void* Container, size_t Size, TW_UINT32& Value);

// A yes-or-no capability: an enumeration's current item or a one-value of
// the boolean type. False when the container says neither.
bool CurrentBool(TW_UINT16 ConType, const void* Container, size_t Size, bool& Value);

}  // namespace twain
