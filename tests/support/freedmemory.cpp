/*
 * Replaces the program's global operators new and delete, and while a trap is alive serves
 * allocations from pages of their own that are decommitted on delete. The operators defined here
 * all go through Allocate or Release. Release chooses by address and not by the trap count, so a
 * trapped block may outlive its trap and an older block may be freed during one.
 */
#include "freedmemory.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// One reserved range of address space; each trapped allocation commits
// pages from it and leaves one page uncommitted behind them. Freed pages
// are decommitted, never reused.
#ifdef _WIN64
constexpr size_t kRange = size_t(1) << 31;
#else
constexpr size_t kRange = size_t(64) << 20;
#endif
constexpr size_t kPage = 4096;

// A count and not a flag, so that traps may nest or overlap.
std::atomic<int> traps{0};
// Offset of the next unused page in the range; it only grows, which keeps freed addresses from
// coming back.
std::atomic<size_t> next{0};
std::atomic<size_t> trapped{0}, freed{0};
char* base = nullptr;

// The local static reserves the range once, even with several threads. If that fails, base stays
// null and InRange is false for every pointer.
char* Range() {
  static char* range = [] {
    base = static_cast<char*>(VirtualAlloc(nullptr, kRange, MEM_RESERVE, PAGE_NOACCESS));
    return base;
  }();
  return range;
}

bool InRange(void* P) {
  return base && static_cast<char*>(P) >= base && static_cast<char*>(P) < base + kRange;
}

// The block's size sits in the 16 bytes in front of it.
void* TrappedAlloc(size_t Size) {
  char* range = Range();
  if (!range) return nullptr;
  // Rounds up with the 16-byte header included: 4080 bytes still fit one page, 4081 need two. The
  // offset then moves on by one page more, the gap that stays uncommitted.
  const size_t pages = (Size + 16 + kPage - 1) / kPage;
  const size_t offset = next.fetch_add((pages + 1) * kPage);
  // Once the range is used up, null makes Allocate fall back to malloc.
  if (offset + (pages + 1) * kPage > kRange) return nullptr;
  char* block = static_cast<char*>(VirtualAlloc(range + offset, pages * kPage, MEM_COMMIT, PAGE_READWRITE));
  if (!block) return nullptr;
  *reinterpret_cast<size_t*>(block) = pages * kPage;
  ++trapped;
  return block + 16;
}

void TrappedFree(void* P) {
  char* block = static_cast<char*>(P) - 16;
  // Must be read first, as the header goes away with the pages.
  const size_t bytes = *reinterpret_cast<size_t*>(block);
  VirtualFree(block, bytes, MEM_DECOMMIT);
  ++freed;
}

void* Allocate(size_t Size) {
  // malloc may return null for 0 bytes, which would look like a lack of memory.
  if (Size == 0) Size = 1;
  if (traps.load() > 0)
    if (void* p = TrappedAlloc(Size)) return p;
  for (;;) {
    if (void* p = std::malloc(Size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    // The handler has to free some memory, throw or install another handler, or this loop goes on.
    handler();
  }
}

void Release(void* P) {
  if (!P) return;
  if (InRange(P)) TrappedFree(P);
  else std::free(P);
}

}  // namespace

void* operator new(size_t Size) { return Allocate(Size); }
void* operator new[](size_t Size) { return Allocate(Size); }
void* operator new(size_t Size, const std::nothrow_t&) noexcept {
  // What Allocate or a new handler throws must not leave a noexcept function; it becomes null.
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(Size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* P) noexcept { Release(P); }
void operator delete[](void* P) noexcept { Release(P); }
void operator delete(void* P, size_t) noexcept { Release(P); }
void operator delete[](void* P, size_t) noexcept { Release(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { Release(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { Release(P); }

namespace orvo::test {

FreedMemoryTrap::FreedMemoryTrap() {
  Range();
  ++traps;
}

FreedMemoryTrap::~FreedMemoryTrap() { --traps; }

size_t FreedMemoryTrap::Trapped() { return trapped.load(); }
size_t FreedMemoryTrap::Freed() { return freed.load(); }

}  // namespace orvo::test
