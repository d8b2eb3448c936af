// The loops of the rescale kernels, written once over a vector type and
// compiled into each instruction-set file (kernels_scalar.cpp,
// kernels_sse2.cpp, kernels_avx2.cpp, kernels_neon.cpp).
//
// Everything here has internal linkage (an unnamed namespace): each file
// gets its own copy built for its own instruction set, and the linker can
// never hand a baseline caller the AVX2 copy. Include only from the kernel
// files. The loops take a vector type in one of two roles:
//
//   PixelVector   4 floats: one output pixel's three channels and a spare
//                 lane (the row pass). Zero, Splat, Load(floats), Add, Mul,
//                 Store(4 bytes or 4 floats) with the store rule.
//   RunVector     kLanes contiguous elements of one output row (the column
//                 pass). Zero, Splat, Load(bytes or floats), Add, Mul,
//                 Store(bytes or floats) with the store rule, StorePair
//                 (two vectors' bytes in one store), StoreRaw(floats)
//                 without the rule (running sums).
//
// PixelVector_Scalar and RunVector_Scalar (kernels_scalar.cpp) play them one
// value at a time, Vector_Sse2 (below) and Vector_Neon (kernels_neon.cpp)
// play both, RunVector_Avx2 (kernels_avx2.cpp) is the AVX2 run.
#ifndef QUORVEL_RESCALE_KERNELS_H
#define QUORVEL_RESCALE_KERNELS_H

#include <cstring>
#include <type_traits>

#include "common/host_contract.h"
#include "common/simd.h"
#include "rescale/rescale.h"

#if defined(QUORVEL_X86)
#include <emmintrin.h>
#endif

namespace quorvel {
namespace {

// Elements between one pixel and the next, in rows and in the row pass.
constexpr int64_t kPixelStride = kChannels;

// One output pixel of the row pass before the store rule. Terms are added
// onto +0.0 in tap order; border entries copy the samples unchanged.
template <typename V>
inline typename V::Type SampledPixel(const float* row, const CubicTap& tap) {
  const float* samples = row + static_cast<int64_t>(tap.first) * kPixelStride;
  switch (tap.count) {
    // Between grid points four taps count, on them three (the one at
    // distance 2 is skipped): the two common cases, unrolled.
    case 4: {
      typename V::Type sum = V::Add(V::Zero(), V::Mul(V::Splat(tap.weights[0]), V::Load(samples)));
      sum = V::Add(sum, V::Mul(V::Splat(tap.weights[1]), V::Load(samples + 3)));
      sum = V::Add(sum, V::Mul(V::Splat(tap.weights[2]), V::Load(samples + 6)));
      return V::Add(sum, V::Mul(V::Splat(tap.weights[3]), V::Load(samples + 9)));
    }
    case 3: {
      typename V::Type sum = V::Add(V::Zero(), V::Mul(V::Splat(tap.weights[0]), V::Load(samples)));
      sum = V::Add(sum, V::Mul(V::Splat(tap.weights[1]), V::Load(samples + 3)));
      return V::Add(sum, V::Mul(V::Splat(tap.weights[2]), V::Load(samples + 6)));
    }
    case kBorderTap:
      return V::Load(samples);
    case kOutsideTap:
      return V::Zero();
    default: {
      typename V::Type sum = V::Zero();
      for (int32_t k = 0; k < tap.count; ++k) {
        sum = V::Add(sum, V::Mul(V::Splat(tap.weights[k]), V::Load(samples + k * kPixelStride)));
      }
      return sum;
    }
  }
}

// The row kernels write all four lanes: the spare one lands where the next
// pixel's channel 0 goes (and is overwritten by it) or in the row slack.
template <typename V, typename Element>
void RowBody(const float* row, const CubicTap* taps, int64_t outputs, Element* out) {
  for (int64_t j = 0; j < outputs; ++j) {
    V::Store(out + j * kPixelStride, SampledPixel<V>(row, taps[j]));
  }
}

// The row pass over a block of rows one row at a time, for the levels
// without a form across rows: each byte row is converted into the scratch
// first.
template <typename V, void (*kBytesToFloats)(const uint8_t*, int64_t, float*)>
void RowBlockBytesBody(const uint8_t* const* rows, int32_t rowCount, int64_t sourceElements,
                       const CubicTap* taps, int64_t outputs, uint8_t* const* out,
                       float* scratch) {
  for (int64_t i = 0; i < kRowSlack; ++i) scratch[sourceElements + i] = 0.0f;
  for (int32_t r = 0; r < rowCount; ++r) {
    kBytesToFloats(rows[r], sourceElements, scratch);
    RowBody<V>(scratch, taps, outputs, out[r]);
  }
}

template <typename V>
void RowBlockFloatsBody(const float* const* rows, int32_t rowCount, int64_t,
                        const CubicTap* taps, int64_t outputs, float* const* out, float*) {
  for (int32_t r = 0; r < rowCount; ++r) RowBody<V>(rows[r], taps, outputs, out[r]);
}

inline uint8_t StoreScalar(uint8_t*, float v) { return StoreByte(v); }
inline float StoreScalar(float*, float v) { return StoreRadiance(v); }

// One run of kLanes elements of an output row from the rows of its taps;
// the element type (byte or float) chooses the conversion on load and the
// store rule.
template <typename V, typename Element>
inline void CombineRun(const Element* const* rows, const CubicTap& tap, int64_t e,
                       Element* out) {
  typename V::Type sum = V::Zero();
  for (int32_t k = 0; k < tap.count; ++k) {
    sum = V::Add(sum, V::Mul(V::Splat(tap.weights[k]), V::Load(rows[k] + e)));
  }
  V::Store(out + e, sum);
}

// The same with the tap count fixed, weights splatted once per row.
template <int kTaps, typename V, typename Element>
inline void CombineRunFixed(const Element* const* rows, const typename V::Type* w,
                            int64_t e, Element* out) {
  typename V::Type sum = V::Add(V::Zero(), V::Mul(w[0], V::Load(rows[0] + e)));
  for (int k = 1; k < kTaps; ++k) sum = V::Add(sum, V::Mul(w[k], V::Load(rows[k] + e)));
  V::Store(out + e, sum);
}

template <int kTaps, typename V, typename Element>
inline void CombineFixed(const Element* const* rows, const CubicTap& tap, int64_t lastRun,
                         Element* out) {
  typename V::Type w[kTaps];
  for (int k = 0; k < kTaps; ++k) w[k] = V::Splat(tap.weights[k]);
  for (int64_t e = 0; e < lastRun; e += V::kLanes) CombineRunFixed<kTaps, V>(rows, w, e, out);
  CombineRunFixed<kTaps, V>(rows, w, lastRun, out);
}

// One output row segment of `length` elements of the column pass: rows[k]
// is the segment of the row of tap k (for a border entry, rows[0] is the
// segment of row `first`).
template <typename V, typename Element>
void CombineRowsBody(const Element* const* rows, const CubicTap& tap, int64_t length,
                     Element* out) {
  if (tap.count == kBorderTap) {
    // Stored values pass the store rule unchanged: a plain copy.
    std::memcpy(out, rows[0], static_cast<size_t>(length) * sizeof(Element));
    return;
  }
  if (tap.count <= 0) {
    std::memset(out, 0, static_cast<size_t>(length) * sizeof(Element));
    return;
  }
  if (length < V::kLanes) {
    for (int64_t e = 0; e < length; ++e) {
      float accumulator = 0.0f;
      for (int32_t k = 0; k < tap.count; ++k) {
        const float term = tap.weights[k] * static_cast<float>(rows[k][e]);
        accumulator = accumulator + term;
      }
      out[e] = StoreScalar(out, accumulator);
    }
    return;
  }
  // The last run ends exactly at `length`, overlapping the one before it:
  // those elements are computed twice to the same value, and nothing
  // outside the segment is written.
  const int64_t lastRun = length - V::kLanes;
  if (tap.count == 4) {
    CombineFixed<4, V>(rows, tap, lastRun, out);
  } else if (tap.count == 3) {
    CombineFixed<3, V>(rows, tap, lastRun, out);
  } else {
    for (int64_t e = 0; e < lastRun; e += V::kLanes) CombineRun<V>(rows, tap, e, out);
    CombineRun<V>(rows, tap, lastRun, out);
  }
}

// Terms of a column sum, added into the running sums of an output row:
// sums[e] = (first ? +0.0 : sums[e]) + weights[0] x lines[0][e] + ... in
// this order, `terms` of them (at most five). With the row's last tap the
// finished value is left by the store rule. Terms come in tap order, as the
// intermediate rows are made, so every sum is the column pass's own.
template <typename V>
void AccumulateBody(const float* const* lines, const float* weights, int32_t terms,
                    int64_t length, bool first, bool last, float* sums) {
  typename V::Type w[5];
  for (int32_t k = 0; k < terms; ++k) w[k] = V::Splat(weights[k]);
  int64_t e = 0;
  for (; e + V::kLanes <= length; e += V::kLanes) {
    typename V::Type sum = first ? V::Zero() : V::Load(sums + e);
    for (int32_t k = 0; k < terms; ++k) sum = V::Add(sum, V::Mul(w[k], V::Load(lines[k] + e)));
    if (last) {
      V::Store(sums + e, sum);
    } else {
      V::StoreRaw(sums + e, sum);
    }
  }
  for (; e < length; ++e) {
    float sum = first ? 0.0f : sums[e];
    for (int32_t k = 0; k < terms; ++k) {
      const float term = weights[k] * lines[k][e];
      sum = sum + term;
    }
    sums[e] = last ? StoreRadiance(sum) : sum;
  }
}

// Rows this far ahead have their newest tap row and their target segment
// asked for in advance: a block touches a short piece of every row, too
// many separate streams for the hardware prefetcher to follow.
constexpr int64_t kPrefetchRows = 4;

template <typename Element>
inline void PrefetchSegment(const Element* from, int64_t elements, bool forWriting) {
  // For reading, from the line holding the first element to the one holding
  // the last: a piece seldom starts on a line boundary, and stepping from its
  // first byte would miss the line its tail reaches into. For writing, from
  // the first byte: that last line is mostly the next block's to write, and
  // asking for it early measured slower on the byte enlargements.
  if (elements <= 0) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(from);
  const uintptr_t first = forWriting ? start : start & ~uintptr_t{63};
  const uintptr_t last = reinterpret_cast<uintptr_t>(from + elements) - 1;
  for (uintptr_t line = first; line <= last; line += 64) {
    const char* at = reinterpret_cast<const char*>(line);
#if defined(__GNUC__)
    if (forWriting) {
      __builtin_prefetch(at, 1);
    } else {
      __builtin_prefetch(at, 0);
    }
#elif defined(QUORVEL_X86)
    (void)forWriting;
    _mm_prefetch(at, _MM_HINT_T0);
#else
    (void)forWriting;
    (void)at;
#endif
  }
}

// One run of two vectors of an output row from its tap rows (floats, or
// bytes converted on load), stored as bytes together; kTaps 0 means
// tap.count taps.
template <int kTaps, typename V, typename Sample>
inline void BytePairRun(const Sample* const* rows, const CubicTap& tap,
                        const typename V::Type* w, int64_t e, uint8_t* out) {
  const int32_t taps = kTaps > 0 ? kTaps : tap.count;
  typename V::Type a = V::Add(V::Zero(), V::Mul(w[0], V::Load(rows[0] + e)));
  typename V::Type b = V::Add(V::Zero(), V::Mul(w[0], V::Load(rows[0] + e + V::kLanes)));
  for (int32_t k = 1; k < taps; ++k) {
    a = V::Add(a, V::Mul(w[k], V::Load(rows[k] + e)));
    b = V::Add(b, V::Mul(w[k], V::Load(rows[k] + e + V::kLanes)));
  }
  V::StorePair(out + e, a, b);
}

// One run of one vector, stored as bytes; kTaps as for BytePairRun.
template <int kTaps, typename V, typename Sample>
inline void ByteRun(const Sample* const* rows, const CubicTap& tap, const typename V::Type* w,
                    int64_t e, uint8_t* out) {
  const int32_t taps = kTaps > 0 ? kTaps : tap.count;
  typename V::Type a = V::Add(V::Zero(), V::Mul(w[0], V::Load(rows[0] + e)));
  for (int32_t k = 1; k < taps; ++k) a = V::Add(a, V::Mul(w[k], V::Load(rows[k] + e)));
  V::Store(out + e, a);
}

template <int kTaps, typename V, typename Sample>
inline void BytePairRow(const Sample* const* rows, const CubicTap& tap, int64_t length,
                        uint8_t* out) {
  typename V::Type w[5];
  for (int32_t k = 0; k < (kTaps > 0 ? kTaps : 5); ++k) w[k] = V::Splat(tap.weights[k]);
  // What the pairs leave, at most a pair, is one more pair that ends
  // exactly at `length`, overlapping the one before it: those elements are
  // computed twice to the same value. Straight from the bytes (the short
  // pieces), a single run does when that is enough.
  const int64_t lastRun = length - 2 * V::kLanes;
  int64_t e = 0;
  for (; e < lastRun; e += 2 * V::kLanes) BytePairRun<kTaps, V>(rows, tap, w, e, out);
  if constexpr (std::is_same<Sample, uint8_t>::value) {
    if (length - e <= V::kLanes) {
      ByteRun<kTaps, V>(rows, tap, w, length - V::kLanes, out);
      return;
    }
  }
  BytePairRun<kTaps, V>(rows, tap, w, lastRun, out);
}

// The row of one interior tap entry in pairs of vectors; `length` is at
// least a pair.
template <typename V, typename Sample>
inline void BytePairRowOf(const Sample* const* rows, const CubicTap& tap, int64_t length,
                          uint8_t* out) {
  if (tap.count == 4) {
    BytePairRow<4, V>(rows, tap, length, out);
  } else if (tap.count == 3) {
    BytePairRow<3, V>(rows, tap, length, out);
  } else {
    BytePairRow<0, V>(rows, tap, length, out);
  }
}

// Pieces shorter than this many vectors are worked straight from the bytes.
constexpr int64_t kColumnRingPiece = 8;

// Column pass of the byte resize over elements begin .. end-1: pieces of
// at most kColumnPiece elements, each intermediate row's piece converted to
// floats once into a ring of kColumnRing rows and reused by every output
// row it feeds (a row's taps are at most five consecutive rows, so they
// never share a slot).

template <typename V, void (*kBytesToFloats)(const uint8_t*, int64_t, float*)>
void ColumnBytesBody(const uint8_t* intermediate, int64_t stride, const CubicTap* taps,
                     int64_t rows, int64_t begin, int64_t end, uint8_t* target,
                     float* ring) {
  for (int64_t piece = begin; piece < end; piece += kColumnPiece) {
    const int64_t length = end - piece < kColumnPiece ? end - piece : kColumnPiece;
    int64_t held[kColumnRing];
    for (int64_t& row : held) row = -1;
    for (int64_t r = 0; r < rows; ++r) {
      if (r + kPrefetchRows < rows) {
        const CubicTap& later = taps[r + kPrefetchRows];
        if (later.count != kOutsideTap) {
          const int64_t newest = later.first + (later.count > 0 ? later.count - 1 : 0);
          PrefetchSegment(intermediate + newest * stride + piece, length, false);
        }
        PrefetchSegment(target + (r + kPrefetchRows) * stride + piece, length, true);
      }
      const CubicTap& tap = taps[r];
      uint8_t* out = target + r * stride + piece;
      if (tap.count <= 0 || length < kColumnRingPiece * V::kLanes) {
        // Border, outside, and pieces too short to gain from the ring (the
        // conversion's tail and the pairs' overlap cost more than the
        // conversions saved): straight from the bytes.
        const uint8_t* tapRows[5];
        const int32_t used = tap.count > 0 ? tap.count : 1;
        for (int32_t k = 0; k < used; ++k) {
          tapRows[k] = intermediate + (static_cast<int64_t>(tap.first) + k) * stride + piece;
        }
        if (tap.count <= 0 || length < 2 * V::kLanes) {
          CombineRowsBody<V>(tapRows, tap, length, out);
        } else {
          BytePairRowOf<V>(tapRows, tap, length, out);
        }
        continue;
      }
      const float* tapRows[5];
      for (int32_t k = 0; k < tap.count; ++k) {
        const int64_t row = static_cast<int64_t>(tap.first) + k;
        float* slot = ring + (row % kColumnRing) * kColumnPiece;
        if (held[row % kColumnRing] != row) {
          kBytesToFloats(intermediate + row * stride + piece, length, slot);
          held[row % kColumnRing] = row;
        }
        tapRows[k] = slot;
      }
      BytePairRowOf<V>(tapRows, tap, length, out);
    }
  }
}

template <typename V, typename Element>
void ColumnBody(const Element* intermediate, int64_t stride, const CubicTap* taps,
                int64_t rows, int64_t begin, int64_t end, Element* target) {
  for (int64_t r = 0; r < rows; ++r) {
    if (r + kPrefetchRows < rows) {
      const CubicTap& later = taps[r + kPrefetchRows];
      if (later.count != kOutsideTap) {
        const int64_t newest = later.first + (later.count > 0 ? later.count - 1 : 0);
        PrefetchSegment(intermediate + newest * stride + begin, end - begin, false);
      }
      PrefetchSegment(target + (r + kPrefetchRows) * stride + begin, end - begin, true);
    }
    const CubicTap& tap = taps[r];
    const Element* tapRows[5];
    const int32_t used = tap.count > 0 ? tap.count : 1;
    for (int32_t k = 0; k < used; ++k) {
      tapRows[k] = intermediate + (static_cast<int64_t>(tap.first) + k) * stride + begin;
    }
    CombineRowsBody<V>(tapRows, tap, end - begin, target + r * stride + begin);
  }
}

// The kernel table of one instruction set, every entry built from the bodies
// above; a level with kernels of its own replaces entries afterwards.
template <typename PixelVector, typename RunVector,
          void (*kBytesToFloats)(const uint8_t*, int64_t, float*)>
RescaleKernels KernelsFromBodies() {
  RescaleKernels kernels;
  kernels.rowBlockBytes = RowBlockBytesBody<PixelVector, kBytesToFloats>;
  kernels.rowBlockFloats = RowBlockFloatsBody<PixelVector>;
  kernels.columnBytes = ColumnBytesBody<RunVector, kBytesToFloats>;
  kernels.columnFloats = ColumnBody<RunVector, float>;
  kernels.combineBytes = CombineRowsBody<RunVector, uint8_t>;
  kernels.combineFloats = CombineRowsBody<RunVector, float>;
  kernels.accumulateFloats = AccumulateBody<RunVector>;
  return kernels;
}

#if defined(QUORVEL_X86)

// Four floats in an SSE register: the row pass's PixelVector in both vector
// kernel files, and the SSE2 kernels' RunVector.

// Float store rule as compare-and-mask: v >= 0 keeps v (-0.0 and +inf
// included), NaN and negatives become +0.0. A max would lose -0.0.
inline __m128 StoreRadiance4(__m128 v) {
  return _mm_and_ps(v, _mm_cmpge_ps(v, _mm_setzero_ps()));
}

// 8-bit store rule: the mask first (NaN and negatives to +0.0), then the
// upper clamp; what is left lies in 0..255 and truncates exactly.
inline __m128i ByteWords4(__m128 v) {
  return _mm_cvttps_epi32(_mm_min_ps(StoreRadiance4(v), _mm_set1_ps(kByteMax)));
}

inline void StoreBytes4(uint8_t* out, __m128 v) {
  const __m128i words = ByteWords4(v);
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
  const int32_t four = _mm_cvtsi128_si32(packed);
  std::memcpy(out, &four, sizeof four);
}

struct Vector_Sse2 {
  using Type = __m128;
  static constexpr int64_t kLanes = 4;
  static Type Zero() { return _mm_setzero_ps(); }
  static Type Splat(float v) { return _mm_set1_ps(v); }
  static Type Add(Type a, Type b) { return _mm_add_ps(a, b); }
  static Type Mul(Type a, Type b) { return _mm_mul_ps(a, b); }
  static Type Load(const float* values) { return _mm_loadu_ps(values); }
  static Type Load(const uint8_t* bytes) {
    int32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const __m128i zero = _mm_setzero_si128();
    const __m128i words = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero));
  }
  static void Store(float* out, Type v) { _mm_storeu_ps(out, StoreRadiance4(v)); }
  static void StoreRaw(float* out, Type v) { _mm_storeu_ps(out, v); }
  static void Store(uint8_t* out, Type v) { StoreBytes4(out, v); }
  static void StorePair(uint8_t* out, Type a, Type b) {
    const __m128i words = _mm_packs_epi32(ByteWords4(a), ByteWords4(b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
  }
};

#endif

}  // namespace
}  // namespace quorvel

#endif
