// Capability containers as a source hands them over: the current value is
// read only from a container whose size holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "twain_containers.h"

using namespace twain;

namespace {

template <typename Record>
std::vector<uint8_t> Bytes(const Record& R, size_t Extra = 0) {
  std::vector<uint8_t> b(sizeof R + Extra);
  std::memcpy(b.data(), &R, sizeof R);
  return b;
}

// An enumeration of items 10, 20, 30... whose current index is given; it
// may claim more items than the block holds.
std::vector<uint8_t> Enumeration(TW_UINT16 ItemType, TW_UINT32 Items, TW_UINT32 Current, size_t ItemBytes,
                                 TW_UINT32 Held = ~0u) {
  Held = std::min(Held, Items);
  std::vector<uint8_t> b(offsetof(TW_ENUMERATION, ItemList) + Held * ItemBytes);
  TW_ENUMERATION e{};
  e.ItemType = ItemType;
  e.NumItems = Items;
  e.CurrentIndex = Current;
  std::memcpy(b.data(), &e, offsetof(TW_ENUMERATION, ItemList));
  for (TW_UINT32 i = 0; i < Held; ++i) b[offsetof(TW_ENUMERATION, ItemList) + i * ItemBytes] = uint8_t(10 * (i + 1));
  return b;
}

}  // namespace

TEST(TwainContainers, TheCurrentValueOfEachKind) {
  TW_RANGE range{TWTY_UINT16, 50, 1200, 50, 300, 600};
  TW_ONEVALUE one{TWTY_UINT32, 0x12345678};
  struct Case {
    const char* name;
    TW_UINT16 conType;
    std::vector<uint8_t> bytes;
    bool ok;
    TW_UINT32 value;
  } cases[] = {
      {"one value", TWON_ONEVALUE, Bytes(one), true, 0x12345678},
      {"one value cut short", TWON_ONEVALUE, std::vector<uint8_t>(5), false, 0},
      {"range", TWON_RANGE, Bytes(range), true, 600},
      {"range cut short", TWON_RANGE, std::vector<uint8_t>(sizeof range - 1), false, 0},
      {"enumeration", TWON_ENUMERATION, Enumeration(TWTY_UINT16, 3, 1, 2), true, 20},
      {"enumeration of bytes", TWON_ENUMERATION, Enumeration(TWTY_UINT8, 3, 2, 1), true, 30},
      {"index past the items", TWON_ENUMERATION, Enumeration(TWTY_UINT16, 3, 3, 2), false, 0},
      {"items past the block", TWON_ENUMERATION, Enumeration(TWTY_UINT16, 1000, 999, 2, 3), false, 0},
      {"unknown item type", TWON_ENUMERATION, Enumeration(0x77, 3, 0, 2), false, 0},
      {"header cut short", TWON_ENUMERATION, std::vector<uint8_t>(13), false, 0},
      {"array", TWON_ARRAY, Bytes(one), false, 0},
  };
  for (const Case& c : cases) {
    TW_UINT32 value = 0;
    EXPECT_EQ(CurrentValue(c.conType, c.bytes.data(), c.bytes.size(), value), c.ok) << c.name;
    if (c.ok) EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST(TwainContainers, YesOrNoComesFromABooleanOrAnEnumeration) {
  bool value = false;
  TW_ONEVALUE yes{TWTY_BOOL, 1}, number{TWTY_UINT16, 1};
  EXPECT_TRUE(CurrentBool(TWON_ONEVALUE, &yes, sizeof yes, value));
  EXPECT_TRUE(value);
  EXPECT_FALSE(CurrentBool(TWON_ONEVALUE, &number, sizeof number, value));
  EXPECT_FALSE(CurrentBool(TWON_ONEVALUE, &yes, sizeof yes - 1, value));
  const std::vector<uint8_t> e = Enumeration(TWTY_BOOL, 2, 0, 2);
  EXPECT_TRUE(CurrentBool(TWON_ENUMERATION, e.data(), e.size(), value));
  EXPECT_TRUE(value);
  TW_RANGE range{TWTY_BOOL, 0, 1, 1, 0, 1};
  EXPECT_FALSE(CurrentBool(TWON_RANGE, &range, sizeof range, value));
}
