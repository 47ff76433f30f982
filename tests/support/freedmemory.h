// A heap checker for use after free in the Windows tests: while a
// FreedMemoryTrap lives, every C++ allocation gets pages of its own, and
// freeing one takes its pages away, so that any later read or write of the
// object faults at once (the test fails with an access violation) instead
// of seeing stale bytes. Objects made before the trap are freed as usual.
#pragma once

#include <cstddef>

namespace orvo::test {

class FreedMemoryTrap {
 public:
  FreedMemoryTrap();
  ~FreedMemoryTrap();
  FreedMemoryTrap(const FreedMemoryTrap&) = delete;
  FreedMemoryTrap& operator=(const FreedMemoryTrap&) = delete;

  // Allocations made on pages of their own so far (all traps together).
  static size_t Trapped();
  // Of those, the ones freed again.
  static size_t Freed();
};

}  // namespace orvo::test
