/*
 * Maps bytes, reverses pixel rows and turns blocks of pixels with SSE2, SSSE3 or AVX2
 * instructions, picked by processor features that are detected once and then shared. The three
 * public functions at the end check those features and pass the work to helpers built for one
 * instruction set each. MapBytes and ReverseRow finish the whole job or return false before
 * writing anything, so a caller can start over with its plain loop. TurnFourRows instead returns
 * how many result pixels it did, and 0 means none. On processors other than x86, stubs give the
 * same refusals.
 */
#include "simd.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define PIXIO_X86 1
#endif

namespace pixio::simd {

#ifdef PIXIO_X86

namespace {

struct Features {
  bool sse2 = false, ssse3 = false, avx2 = false;
};

// The static local is filled on the first call, and C++ makes that initialization thread-safe;
// later calls just read it. The target attributes below let the compiler emit instructions the
// processor may lack, so each of those functions must be reached only after the matching flag here
// was tested.
const Features& Cpu() {
  static const Features features = [] {
    __builtin_cpu_init();
    Features f;
    f.sse2 = __builtin_cpu_supports("sse2") != 0;
    f.ssse3 = __builtin_cpu_supports("ssse3") != 0;
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    return f;
  }();
  return features;
}

// Eight 16-bit values (0 to 255) through the map, as eight 16-bit results
// saturated to the int16 range.
__attribute__((target("sse2"))) inline __m128i Affine8(__m128i v, __m128i m, __m128i k, __m128i shift) {
  // The product needs 32 bits, so its low and high halves are computed apart and interleaved. With
  // v = 200, m = 300, k = 128 and shift 8: 60000 + 128 = 60128, shifted to 234. The 60000 alone
  // would not fit a signed 16-bit lane.
  const __m128i lo = _mm_mullo_epi16(v, m), hi = _mm_mulhi_epi16(v, m);
  const __m128i a = _mm_sra_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), k), shift);
  const __m128i b = _mm_sra_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), k), shift);
  // Saturation keeps the order of values, so the later pack to unsigned bytes gives the same
  // result as clamping the 32-bit value to 0..255 directly.
  return _mm_packs_epi32(a, b);
}

// Handles whole blocks of 16 bytes and returns how many bytes it did; the rest, up to 15, is left
// to MapBytes.
__attribute__((target("sse2"))) size_t MapBytesSse2(const uint8_t* src, uint8_t* dst, size_t n, const ByteAffine& f) {
  const __m128i m = _mm_set1_epi16(f.multiplier), k = _mm_set1_epi32(f.offset);
  const __m128i shift = _mm_cvtsi32_si128(f.shift), zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i low = Affine8(_mm_unpacklo_epi8(x, zero), m, k, shift);
    const __m128i high = Affine8(_mm_unpackhi_epi8(x, zero), m, k, shift);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(low, high));
  }
  return i;
}

__attribute__((target("avx2"))) inline __m256i Affine16(__m256i v, __m256i m, __m256i k, __m128i shift) {
  const __m256i lo = _mm256_mullo_epi16(v, m), hi = _mm256_mulhi_epi16(v, m);
  const __m256i a = _mm256_sra_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), k), shift);
  const __m256i b = _mm256_sra_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), k), shift);
  return _mm256_packs_epi32(a, b);
}

// The unpacks and packs work within each 128-bit half, so bytes come back
// in their places.
__attribute__((target("avx2"))) size_t MapBytesAvx2(const uint8_t* src, uint8_t* dst, size_t n, const ByteAffine& f) {
  const __m256i m = _mm256_set1_epi16(f.multiplier), k = _mm256_set1_epi32(f.offset);
  // The shift count stays in a 128-bit register because the AVX2 shift takes one count for all
  // lanes in that form.
  const __m128i shift = _mm_cvtsi32_si128(f.shift);
  const __m256i zero = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i low = Affine16(_mm256_unpacklo_epi8(x, zero), m, k, shift);
    const __m256i high = Affine16(_mm256_unpackhi_epi8(x, zero), m, k, shift);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(low, high));
  }
  return i;
}

// Five pixels (15 bytes) a step: each 16-byte load and store reaches one
// byte further, so the first and the last pixels go byte by byte.
__attribute__((target("ssse3"))) void ReverseRow24Ssse3(const uint8_t* src, uint8_t* dst, int width) {
  // Picks the fifth pixel first and the first pixel last while keeping the three bytes of each
  // pixel in order. Index 15 just carries the spare byte along.
  const __m128i reverse = _mm_setr_epi8(12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 15);
  std::memcpy(dst, src + size_t(width - 1) * 3, 3);
  // With width 7, pixel 0 is copied above, one vector step fills pixels 1 to 5 from source pixels
  // 5 to 1, and the loop below copies pixel 6. With width 6 the vector loop does not run.
  int x = 1;
  // The load of result pixels x..x+4 reads up to source pixel width-x
  // (inside, as x >= 1); the store writes into result pixel x+5, which a
  // later step overwrites (x + 5 <= width - 1).
  for (; x + 6 <= width; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(width - 5 - x) * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 3), _mm_shuffle_epi8(v, reverse));
  }
  for (; x < width; ++x) std::memcpy(dst + size_t(x) * 3, src + size_t(width - 1 - x) * 3, 3);
}

__attribute__((target("sse2"))) void ReverseRow32Sse2(const uint8_t* src, uint8_t* dst, int width) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(width - 4 - x) * 4));
    // 0x1B selects lanes 3, 2, 1, 0. With width 6, source pixels 2 to 5 become result pixels 3 to
    // 0, and the last two pixels are copied singly.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + size_t(x) * 4), _mm_shuffle_epi32(v, 0x1B));
  }
  for (; x < width; ++x) std::memcpy(dst + size_t(x) * 4, src + size_t(width - 1 - x) * 4, 4);
}

// Four pixels of four rows, transposed: lane j of row i becomes lane i of
// row j.
__attribute__((target("sse2"))) inline void Transpose(__m128i& a0, __m128i& a1, __m128i& a2, __m128i& a3) {
  // All four temporaries are taken before any argument is overwritten, since the result replaces
  // the input. t0 holds lanes 0 and 1 of rows 0 and 1 in pairs, and t1 the same for rows 2 and 3;
  // joining their low halves gives lane 0 of all four rows.
  const __m128i t0 = _mm_unpacklo_epi32(a0, a1), t1 = _mm_unpacklo_epi32(a2, a3);
  const __m128i t2 = _mm_unpackhi_epi32(a0, a1), t3 = _mm_unpackhi_epi32(a2, a3);
  a0 = _mm_unpacklo_epi64(t0, t1);
  a1 = _mm_unpackhi_epi64(t0, t1);
  a2 = _mm_unpacklo_epi64(t2, t3);
  a3 = _mm_unpackhi_epi64(t2, t3);
}

// Result row r takes lane r, or lane 3 - r when reversed: fixed at compile
// time, so that the four vectors stay in registers.
template <bool Reversed>
__attribute__((target("sse2"))) int TurnFourRows32(const uint8_t* const* rows, int count, size_t column,
                                                 uint8_t* const out[4]) {
  // Swapping the output pointers is enough to reverse the result rows; the loop is the same for
  // both directions.
  uint8_t* const o0 = out[Reversed ? 3 : 0];
  uint8_t* const o1 = out[Reversed ? 2 : 1];
  uint8_t* const o2 = out[Reversed ? 1 : 2];
  uint8_t* const o3 = out[Reversed ? 0 : 3];
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + column));
    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 1] + column));
    __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 2] + column));
    __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 3] + column));
    Transpose(a0, a1, a2, a3);
    const size_t at = size_t(i) * 4;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o0 + at), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o1 + at), a1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o2 + at), a2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o3 + at), a3);
  }
  // A multiple of four: for count 10 this is 8, and the caller fills the last two pixels of each
  // result row.
  return i;
}

// Stores the low 12 bytes of a vector.
__attribute__((target("sse2"))) inline void Store12(uint8_t* d, __m128i v) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
  const uint32_t tail = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
  std::memcpy(d + 8, &tail, 4);
}

// 3-byte pixels are widened to 4 bytes for the transposition and narrowed
// again; each result row takes exactly its 12 bytes.
template <bool Reversed>
__attribute__((target("ssse3"))) int TurnFourRows24(const uint8_t* const* rows, int count, size_t column,
                                                  uint8_t* const out[4]) {
  // An index of -1 writes a zero byte. Each load brings in 16 bytes but only the first 12, four
  // pixels, are used; narrow later drops the zero fillers.
  const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  uint8_t* const o0 = out[Reversed ? 3 : 0];
  uint8_t* const o1 = out[Reversed ? 2 : 1];
  uint8_t* const o2 = out[Reversed ? 1 : 2];
  uint8_t* const o3 = out[Reversed ? 0 : 3];
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i a0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + column)), widen);
    __m128i a1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 1] + column)), widen);
    __m128i a2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 2] + column)), widen);
    __m128i a3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i + 3] + column)), widen);
    Transpose(a0, a1, a2, a3);
    const size_t at = size_t(i) * 3;
    Store12(o0 + at, _mm_shuffle_epi8(a0, narrow));
    Store12(o1 + at, _mm_shuffle_epi8(a1, narrow));
    Store12(o2 + at, _mm_shuffle_epi8(a2, narrow));
    Store12(o3 + at, _mm_shuffle_epi8(a3, narrow));
  }
  return i;
}

}  // namespace

bool MapBytes(const uint8_t* src, uint8_t* dst, size_t n, const ByteAffine& f) {
  const Features& cpu = Cpu();
  // Tested before anything is written. The scalar map used for the tail shifts an int32_t, where a
  // negative count or one of 32 and more is undefined.
  if (f.shift < 0 || f.shift > 30) return false;
  size_t done = 0;
  if (cpu.avx2) {
    done = MapBytesAvx2(src, dst, n, f);
  } else if (cpu.sse2) {
    done = MapBytesSse2(src, dst, n, f);
  } else {
    return false;
  }
  // With n = 70 the vector code does 64 bytes and this loop the last 6, using the same formula so
  // that both parts agree.
  for (size_t i = done; i < n; ++i) dst[i] = f(src[i]);
  return true;
}

bool ReverseRow(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel) {
  // The 24-bit helper copies source pixel width - 1 unconditionally, so an empty row must not
  // reach it.
  if (width < 1) return false;
  if (bytesPerPixel == 3 && Cpu().ssse3) {
    ReverseRow24Ssse3(src, dst, width);
    return true;
  }
  if (bytesPerPixel == 4 && Cpu().sse2) {
    ReverseRow32Sse2(src, dst, width);
    return true;
  }
  return false;
}

int TurnFourRows(const uint8_t* const* rows, int count, size_t column, int bytesPerPixel, bool reversed,
                 uint8_t* const out[4]) {
  // The run-time flag becomes a template argument here, once per call, leaving no test of it
  // inside the loops.
  if (bytesPerPixel == 3 && Cpu().ssse3)
    return reversed ? TurnFourRows24<true>(rows, count, column, out) : TurnFourRows24<false>(rows, count, column, out);
  if (bytesPerPixel == 4 && Cpu().sse2)
    return reversed ? TurnFourRows32<true>(rows, count, column, out) : TurnFourRows32<false>(rows, count, column, out);
  return 0;
}

#else

// These stubs ignore their arguments and write nothing, so callers always take their plain loops.
bool MapBytes(const uint8_t*, uint8_t*, size_t, const ByteAffine&) { return false; }
bool ReverseRow(const uint8_t*, uint8_t*, int, int) { return false; }
int TurnFourRows(const uint8_t* const*, int, size_t, int, bool, uint8_t* const[4]) { return 0; }

#endif

}  // namespace pixio::simd
