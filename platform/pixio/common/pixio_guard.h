// The edge of every kit entry: no C++ exception may leave a DLL (the
// caller's frames cannot unwind it, and i686 DWARF unwinding stops at
// foreign frames). Running out of memory inside an entry becomes the kit's
// error code and the entry's failure value, like any other failure.
#pragma once
#include <new>

#include "pixio.h"

namespace pixio {

// The code an escaping exception stands for.
inline int CodeOfException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return kErrNoMemory;
  } catch (...) {
    return kErrFailed;
  }
}

template <typename T, typename Body>
T Guarded(T failure, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    ImgSetError(CodeOfException());
    return failure;
  }
}

}  // namespace pixio
