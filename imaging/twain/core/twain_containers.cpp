/*
 * Reads the current value out of a TWAIN capability container without relying on its alignment or
 * on the sizes it states. Both entry points choose by container type, copy the fixed part into a
 * local record through Read, and for an enumeration go on to locate the current item. When they
 * return false, the caller's value has not been written.
 */
#include "twain_containers.h"

#include <cstring>

namespace twain {
namespace {

// Bytes per item in a container; 0 marks an unknown type, which EnumerationCurrent refuses.
size_t ItemSize(TW_UINT16 ItemType) {
  switch (ItemType) {
    case TWTY_INT8:
    case TWTY_UINT8: return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL: return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32: return 4;
    case TWTY_FRAME: return 16;
    case TWTY_STR32: return 34;
    case TWTY_STR64: return 66;
    case TWTY_STR128: return 130;
    case TWTY_STR255: return 256;
    default: return 0;
  }
}

constexpr size_t kEnumerationHeader = offsetof(TW_ENUMERATION, ItemList);

// A record at the start of the container, copied out: the block a source
// hands over has no alignment to rely on.
template <typename Record>
bool Read(const void* Container, size_t Size, size_t Needed, Record& R) {
  if (Size < Needed) return false;
  std::memcpy(&R, Container, Needed);
  return true;
}

bool EnumerationCurrent(const void* Container, size_t Size, TW_UINT32& Value) {
  TW_ENUMERATION e;
  if (!Read(Container, Size, kEnumerationHeader, e)) return false;
  const size_t item = ItemSize(e.ItemType);
  if (item == 0 || e.CurrentIndex >= e.NumItems) return false;
  // Worked out in 64 bits so that a huge index cannot wrap past the check. For 16-bit items and
  // index 2 the end is 14 + 3 * 2 = 20, and the value is in bytes 18 and 19.
  const uint64_t end = kEnumerationHeader + (uint64_t(e.CurrentIndex) + 1) * item;
  if (end > Size) return false;
  const auto* p = static_cast<const uint8_t*>(Container) + kEnumerationHeader + size_t(e.CurrentIndex) * item;
  Value = item == 1 ? p[0] : TW_UINT32(p[0] | p[1] << 8);
  return true;
}

}  // namespace

bool CurrentValue(TW_UINT16 ConType, const void* Container, size_t Size, TW_UINT32& Value) {
  switch (ConType) {
    case TWON_ENUMERATION: return EnumerationCurrent(Container, Size, Value);
    case TWON_ONEVALUE: {
      TW_ONEVALUE one;
      if (!Read(Container, Size, sizeof one, one)) return false;
      Value = one.Item;
      return true;
    }
    case TWON_RANGE: {
      TW_RANGE range;
      if (!Read(Container, Size, sizeof range, range)) return false;
      Value = range.CurrentValue;
      return true;
    }
    default: return false;
  }
}

bool CurrentBool(TW_UINT16 ConType, const void* Container, size_t Size, bool& Value) {
  TW_UINT32 value = 0;
  if (ConType == TWON_ENUMERATION) {
    if (!EnumerationCurrent(Container, Size, value)) return false;
  } else {
    TW_ONEVALUE one;
    // A one-value has to be of type TWTY_BOOL; an enumeration is accepted with any item type of
    // known size.
    if (ConType != TWON_ONEVALUE || !Read(Container, Size, sizeof one, one) || one.ItemType != TWTY_BOOL)
      return false;
    value = one.Item;
  }
  Value = value != 0;
  return true;
}

}  // namespace twain
