// The kernels with AVX2: the column pass eight values at a time, the row
// pass across blocks of eight rows (one row per lane).
// Never FMA: every multiply and add stays a separate rounding.
// Built with -mavx2 and only called when the CPU and the operating system
// offer AVX2; see kernels.h for why nothing built here can stand in for
// baseline code.
#include "common/simd.h"
#include "rescale/rescale.h"

#if defined(QUORVEL_X86)
QUORVEL_AVX2_SOURCE
#include <immintrin.h>

#include <cstring>

#include "rescale/kernels.h"

namespace quorvel {

namespace {

inline __m256 StoreRadiance8(__m256 v) {
  return _mm256_and_ps(v, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GE_OQ));
}

struct RunVector_Avx2 {
  using Type = __m256;
  static constexpr int64_t kLanes = 8;
  static Type Zero() { return _mm256_setzero_ps(); }
  static Type Splat(float v) { return _mm256_set1_ps(v); }
  static Type Add(Type a, Type b) { return _mm256_add_ps(a, b); }
  static Type Mul(Type a, Type b) { return _mm256_mul_ps(a, b); }
  static Type Load(const float* values) { return _mm256_loadu_ps(values); }
  static Type Load(const uint8_t* bytes) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes));
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(eight));
  }
  static void Store(float* out, Type v) { _mm256_storeu_ps(out, StoreRadiance8(v)); }
  static void StoreRaw(float* out, Type v) { _mm256_storeu_ps(out, v); }
  static void Store(uint8_t* out, Type v) {
    const __m256i words = _mm256_cvttps_epi32(
        _mm256_min_ps(StoreRadiance8(v), _mm256_set1_ps(kByteMax)));
    const __m128i halves = _mm_packs_epi32(_mm256_castsi256_si128(words),
                                           _mm256_extracti128_si256(words, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(halves, halves));
  }
  // Sixteen elements in one store.
  static void StorePair(uint8_t* out, Type a, Type b);
};


// ---- The row pass across a block of rows -------------------------------
//
// Eight source rows are turned so that lanes are rows: the window holds,
// for each source element (pixel x, channel c), one vector of the eight
// rows' values. An output element is then a handful of whole-vector
// multiplies and adds with the tap weights broadcast, exactly the one-row
// sum (+0.0 first, taps in order) in every lane. Groups of eight output
// pixels are turned back and stored row by row.

// Lane r of vector v[q] becomes lane q of vector v[r].
inline void Transpose8(__m256* v) {
  const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
  const __m256 t1 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 t2 = _mm256_unpacklo_ps(v[2], v[3]);
  const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
  const __m256 t4 = _mm256_unpacklo_ps(v[4], v[5]);
  const __m256 t5 = _mm256_unpackhi_ps(v[4], v[5]);
  const __m256 t6 = _mm256_unpacklo_ps(v[6], v[7]);
  const __m256 t7 = _mm256_unpackhi_ps(v[6], v[7]);
  const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
  const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
  const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
  v[0] = _mm256_permute2f128_ps(s0, s4, 0x20);
  v[1] = _mm256_permute2f128_ps(s1, s5, 0x20);
  v[2] = _mm256_permute2f128_ps(s2, s6, 0x20);
  v[3] = _mm256_permute2f128_ps(s3, s7, 0x20);
  v[4] = _mm256_permute2f128_ps(s0, s4, 0x31);
  v[5] = _mm256_permute2f128_ps(s1, s5, 0x31);
  v[6] = _mm256_permute2f128_ps(s2, s6, 0x31);
  v[7] = _mm256_permute2f128_ps(s3, s7, 0x31);
}

// Elements e .. e+7 of the eight rows, turned: out[8q + r] = rows[r][e + q].
inline void TurnElements(const float* const* rows, int64_t e, float* out) {
  __m256 v[8];
  for (int r = 0; r < 8; ++r) v[r] = _mm256_loadu_ps(rows[r] + e);
  Transpose8(v);
  for (int q = 0; q < 8; ++q) _mm256_storeu_ps(out + 8 * q, v[q]);
}

// Elements e .. e+15 of the eight byte rows, turned and converted exactly.
inline void TurnElements(const uint8_t* const* rows, int64_t e, float* out) {
  __m128i r[8];
  for (int k = 0; k < 8; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + e));
  // Interleave rows pairwise, then in fours, then in eights: each 8-byte
  // half of v[q] ends up holding one element of all eight rows.
  const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpackhi_epi8(r[0], r[1]);
  const __m128i t2 = _mm_unpacklo_epi8(r[2], r[3]), t3 = _mm_unpackhi_epi8(r[2], r[3]);
  const __m128i t4 = _mm_unpacklo_epi8(r[4], r[5]), t5 = _mm_unpackhi_epi8(r[4], r[5]);
  const __m128i t6 = _mm_unpacklo_epi8(r[6], r[7]), t7 = _mm_unpackhi_epi8(r[6], r[7]);
  const __m128i u0 = _mm_unpacklo_epi16(t0, t2), u1 = _mm_unpackhi_epi16(t0, t2);
  const __m128i u2 = _mm_unpacklo_epi16(t1, t3), u3 = _mm_unpackhi_epi16(t1, t3);
  const __m128i u4 = _mm_unpacklo_epi16(t4, t6), u5 = _mm_unpackhi_epi16(t4, t6);
  const __m128i u6 = _mm_unpacklo_epi16(t5, t7), u7 = _mm_unpackhi_epi16(t5, t7);
  const __m128i v[8] = {_mm_unpacklo_epi32(u0, u4), _mm_unpackhi_epi32(u0, u4),
                        _mm_unpacklo_epi32(u1, u5), _mm_unpackhi_epi32(u1, u5),
                        _mm_unpacklo_epi32(u2, u6), _mm_unpackhi_epi32(u2, u6),
                        _mm_unpacklo_epi32(u3, u7), _mm_unpackhi_epi32(u3, u7)};
  for (int q = 0; q < 8; ++q) {
    _mm256_storeu_ps(out + 16 * q, _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v[q])));
    _mm256_storeu_ps(out + 16 * q + 8,
                     _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_unpackhi_epi64(v[q], v[q]))));
  }
}

constexpr int64_t TurnWidth(const float*) { return 8; }
constexpr int64_t TurnWidth(const uint8_t*) { return 16; }

// Source pixels [first, end) of the block's rows, turned.
struct RowWindow {
  float* values;
  int64_t first;
  int64_t end;
};

// Pixels turned beyond what the current output pixel needs, so that the
// window grows in whole vectors rather than a pixel at a time.
constexpr int64_t kTurnAheadPixels = 64;

// Makes the window hold source pixels lo .. hi (hi - lo < 5).
template <typename Element>
inline void HoldPixels(RowWindow* window, const Element* const* rows, int64_t rowElements,
                       int64_t lo, int64_t hi) {
  if (lo >= window->first && hi < window->end) return;
  if (lo < window->first || hi >= window->first + kBlockWindowPixels) {
    window->first = lo;
    window->end = lo;
  }
  const int64_t pixels = rowElements / kPixelStride;
  int64_t end = hi + 1 + kTurnAheadPixels;
  if (end > window->first + kBlockWindowPixels) end = window->first + kBlockWindowPixels;
  if (end > pixels) end = pixels;
  const int64_t stop = end * kPixelStride;
  float* out = window->values + (window->end - window->first) * kPixelStride * 8;
  int64_t e = window->end * kPixelStride;
  // Whole vectors while they stay inside the requested pixels and the row.
  for (; e + TurnWidth(rows[0]) <= stop; e += TurnWidth(rows[0])) {
    TurnElements(rows, e, out);
    out += 8 * TurnWidth(rows[0]);
  }
  for (; e < stop; ++e, out += 8) {
    for (int r = 0; r < 8; ++r) out[r] = static_cast<float>(rows[r][e]);
  }
  window->end = end;
}

// The channel vectors of a pixel whose kTaps taps start at turned pixel p:
// weights broadcast once, terms added onto +0.0 in tap order.
template <int kTaps>
inline void FixedTapsPixel(const float* p, const CubicTap& tap, __m256* out) {
  __m256 w[kTaps];
  for (int k = 0; k < kTaps; ++k) w[k] = _mm256_broadcast_ss(&tap.weights[k]);
  for (int c = 0; c < 3; ++c) {
    __m256 sum = _mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(w[0], _mm256_loadu_ps(p + 8 * c)));
    for (int k = 1; k < kTaps; ++k) {
      sum = _mm256_add_ps(sum, _mm256_mul_ps(w[k], _mm256_loadu_ps(p + 24 * k + 8 * c)));
    }
    out[c] = sum;
  }
}

// The three channel vectors of one output pixel before the store rule.
inline void BlockPixel(const RowWindow& window, const CubicTap& tap, __m256* out) {
  const float* p = window.values + (tap.first - window.first) * kPixelStride * 8;
  switch (tap.count) {
    // Between grid points four taps count, on them three.
    case 4:
      FixedTapsPixel<4>(p, tap, out);
      return;
    case 3:
      FixedTapsPixel<3>(p, tap, out);
      return;
    case kBorderTap:
      for (int c = 0; c < 3; ++c) out[c] = _mm256_loadu_ps(p + 8 * c);
      return;
    case kOutsideTap:
      for (int c = 0; c < 3; ++c) out[c] = _mm256_setzero_ps();
      return;
    default:
      for (int c = 0; c < 3; ++c) {
        __m256 sum = _mm256_setzero_ps();
        for (int32_t k = 0; k < tap.count; ++k) {
          sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_broadcast_ss(&tap.weights[k]),
                                                 _mm256_loadu_ps(p + 24 * k + 8 * c)));
        }
        out[c] = sum;
      }
      return;
  }
}

inline __m256i ByteWords8(__m256 v) {
  return _mm256_cvttps_epi32(_mm256_min_ps(StoreRadiance8(v), _mm256_set1_ps(kByteMax)));
}

inline void RunVector_Avx2::StorePair(uint8_t* out, __m256 a, __m256 b) {
  // Per 128-bit half: 4 bytes of a, 4 of b, the same again.
  const __m256i words = _mm256_packs_epi32(ByteWords8(a), ByteWords8(b));
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i ordered =
      _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
}

// 24 elements of one row by the store rule.
inline void StoreElements24(uint8_t* out, const __m256* v) {
  const __m256i ab = _mm256_packs_epi32(ByteWords8(v[0]), ByteWords8(v[1]));
  const __m256i cc = _mm256_packs_epi32(ByteWords8(v[2]), ByteWords8(v[2]));
  // Per 128-bit half: 4 bytes each of v[0], v[1], v[2], v[2].
  const __m256i halves = _mm256_packus_epi16(ab, cc);
  const __m256i ordered =
      _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(ordered));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(ordered, 1));
}

inline void StoreElements24(float* out, const __m256* v) {
  for (int g = 0; g < 3; ++g) _mm256_storeu_ps(out + 8 * g, StoreRadiance8(v[g]));
}

template <typename Element, typename Out>
void RowBlock_Avx2(const Element* const* rows, int32_t rowCount, int64_t sourceElements,
                  const CubicTap* taps, int64_t outputs, Out* const* out, float* scratch) {
  RowWindow window = {scratch, 0, 0};
  // 24 vectors: channel vectors of eight output pixels, pixel by pixel.
  __m256* group = reinterpret_cast<__m256*>(scratch + kBlockWindowPixels * kPixelStride * 8);
  for (int64_t j0 = 0; j0 < outputs; j0 += 8) {
    const int64_t n = outputs - j0 < 8 ? outputs - j0 : 8;
    for (int64_t k = 0; k < n; ++k) {
      const CubicTap& tap = taps[j0 + k];
      if (tap.count == kBorderTap) {
        HoldPixels(&window, rows, sourceElements, tap.first, tap.first);
      } else if (tap.count > 0) {
        HoldPixels(&window, rows, sourceElements, tap.first,
                   static_cast<int64_t>(tap.first) + tap.count - 1);
      }
      BlockPixel(window, tap, group + kPixelStride * k);
    }
    for (int64_t k = n * kPixelStride; k < 24; ++k) group[k] = _mm256_setzero_ps();
    // Turn back: element groups 0-7, 8-15 and 16-23 of the eight rows.
    __m256 turned[3][8];
    for (int g = 0; g < 3; ++g) {
      for (int q = 0; q < 8; ++q) turned[g][q] = group[8 * g + q];
      Transpose8(turned[g]);
    }
    const int64_t e0 = j0 * kPixelStride;
    for (int32_t r = 0; r < rowCount; ++r) {
      const __m256 v[3] = {turned[0][r], turned[1][r], turned[2][r]};
      if (n == 8) {
        StoreElements24(out[r] + e0, v);
      } else {
        Out tail[32];
        StoreElements24(tail, v);
        std::memcpy(out[r] + e0, tail, static_cast<size_t>(n * kPixelStride) * sizeof(Out));
      }
    }
  }
}

void RowBlockBytes_Avx2(const uint8_t* const* rows, int32_t rowCount, int64_t sourceElements,
                       const CubicTap* taps, int64_t outputs, uint8_t* const* out,
                       float* scratch) {
  RowBlock_Avx2(rows, rowCount, sourceElements, taps, outputs, out, scratch);
}

void RowBlockFloats_Avx2(const float* const* rows, int32_t rowCount, int64_t sourceElements,
                        const CubicTap* taps, int64_t outputs, float* const* out,
                        float* scratch) {
  RowBlock_Avx2(rows, rowCount, sourceElements, taps, outputs, out, scratch);
}

// ---- The float column pass with whole lines streamed ---------------------
//
// A widening resize writes far more target than it reads, and a target
// line that is only written still costs a read from memory first, unless
// it is written whole by streaming stores. So inside each output row's
// piece the whole 64-byte lines are streamed; the partial lines at either
// end, which the neighbouring blocks share, are stored as usual. Each element's value is
// the same sum as in ColumnBody, only the stores differ. Border entries, and
// so the finished running sums of a reduction, are copied the same way.

constexpr int64_t kLineFloats = 16;

// Elements e .. e+7 of the output row before the store rule; kTaps 0
// means tap.count taps.
template <int kTaps>
inline __m256 ColumnRun(const float* const* rows, int32_t count, const __m256* w, int64_t e) {
  const int32_t taps = kTaps > 0 ? kTaps : count;
  __m256 sum = _mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(w[0], _mm256_loadu_ps(rows[0] + e)));
  for (int32_t k = 1; k < taps; ++k) {
    sum = _mm256_add_ps(sum, _mm256_mul_ps(w[k], _mm256_loadu_ps(rows[k] + e)));
  }
  return sum;
}

// Elements from .. to-1 of a piece (at most a line apart: the partial line
// at either end) by ordinary stores: two runs, the last one overlapping,
// or one element at a time when fewer than eight.
template <int kTaps>
inline void PartialLine(const float* const* rows, int32_t count, const __m256* w, int64_t from,
                        int64_t to, float* out) {
  const int64_t n = to - from;
  if (n <= 0) return;
  if (n < 8) {
    // One at a time: a run would read past the piece, and the last
    // intermediate row has less slack than a run.
    for (int64_t e = from; e < to; ++e) {
      float accumulator = 0.0f;
      for (int32_t k = 0; k < count; ++k) {
        const float term = _mm256_cvtss_f32(w[k]) * rows[k][e];
        accumulator = accumulator + term;
      }
      out[e] = StoreRadiance(accumulator);
    }
    return;
  }
  _mm256_storeu_ps(out + from, StoreRadiance8(ColumnRun<kTaps>(rows, count, w, from)));
  _mm256_storeu_ps(out + to - 8, StoreRadiance8(ColumnRun<kTaps>(rows, count, w, to - 8)));
}

// One output row's piece of `length` elements whose lines head .. tail-1
// (element offsets, line-aligned) are whole.
template <int kTaps>
inline void StreamedRow(const float* const* rows, const CubicTap& tap, int64_t head,
                        int64_t tail, int64_t length, float* out) {
  __m256 w[5];
  for (int32_t k = 0; k < (kTaps > 0 ? kTaps : tap.count); ++k) {
    w[k] = _mm256_broadcast_ss(&tap.weights[k]);
  }
  PartialLine<kTaps>(rows, tap.count, w, 0, head, out);
  for (int64_t e = head; e < tail; e += 8) {
    _mm256_stream_ps(out + e, StoreRadiance8(ColumnRun<kTaps>(rows, tap.count, w, e)));
  }
  PartialLine<kTaps>(rows, tap.count, w, tail, length, out);
}

// A border entry's row piece: its tap row copied unchanged (stored values
// pass the store rule as they are), the whole lines streamed.
inline void StreamedCopy(const float* row, int64_t head, int64_t tail, int64_t length,
                         float* out) {
  std::memcpy(out, row, static_cast<size_t>(head) * sizeof(float));
  for (int64_t e = head; e < tail; e += 8) _mm256_stream_ps(out + e, _mm256_loadu_ps(row + e));
  std::memcpy(out + tail, row + tail, static_cast<size_t>(length - tail) * sizeof(float));
}

void ColumnFloats_Avx2(const float* intermediate, int64_t stride, const CubicTap* taps,
                      int64_t rows, int64_t begin, int64_t end, float* target) {
  const int64_t length = end - begin;
  for (int64_t r = 0; r < rows; ++r) {
    float* out = target + r * stride + begin;
    if (r + kPrefetchRows < rows) {
      const CubicTap& later = taps[r + kPrefetchRows];
      if (later.count != kOutsideTap) {
        const int64_t newest = later.first + (later.count > 0 ? later.count - 1 : 0);
        PrefetchSegment(intermediate + newest * stride + begin, length, false);
      }
      // Only the partial lines at the ends are read before they are written.
      float* ahead = out + kPrefetchRows * stride;
      PrefetchSegment(ahead, 1, true);
      PrefetchSegment(ahead + length - 1, 1, true);
    }
    const CubicTap& tap = taps[r];
    const float* tapRows[5];
    const int32_t used = tap.count > 0 ? tap.count : 1;
    for (int32_t k = 0; k < used; ++k) {
      tapRows[k] = intermediate + (static_cast<int64_t>(tap.first) + k) * stride + begin;
    }
    // Element offsets of the first and past the last whole line; a target
    // not aligned to its floats has none.
    // Computed in 64 bits: with 32-bit pointers a row that ends before its
    // first line boundary made the difference wrap to nearly 4 GiB, and the
    // streamed stores ran far past the row.
    const int64_t at = static_cast<int64_t>(reinterpret_cast<uintptr_t>(out));
    const int64_t head = (((at + 63) & ~int64_t{63}) - at) / 4;
    const int64_t tail = (((at + length * 4) & ~int64_t{63}) - at) / 4;
    const bool streams = (at & 3) == 0 && tail - head >= kLineFloats &&
                         (tap.count > 0 || tap.count == kBorderTap);
    if (!streams) {
      CombineRowsBody<RunVector_Avx2>(tapRows, tap, length, out);
    } else if (tap.count == kBorderTap) {
      StreamedCopy(tapRows[0], head, tail, length, out);
    } else if (tap.count == 4) {
      StreamedRow<4>(tapRows, tap, head, tail, length, out);
    } else if (tap.count == 3) {
      StreamedRow<3>(tapRows, tap, head, tail, length, out);
    } else {
      StreamedRow<0>(tapRows, tap, head, tail, length, out);
    }
  }
  // Streaming stores are weakly ordered: they are made visible before the
  // report that follows this call.
  _mm_sfence();
}

void BytesToFloats_Avx2(const uint8_t* bytes, int64_t count, float* values) {
  int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    _mm256_storeu_ps(values + i, RunVector_Avx2::Load(bytes + i));
  }
  for (; i < count; ++i) values[i] = static_cast<float>(bytes[i]);
}

}  // namespace

RescaleKernels RescaleKernels_Avx2() {
  // The blocks of rows are turned and run eight rows wide; the SSE pixel
  // vector only fills the table's other entries.
  RescaleKernels kernels = KernelsFromBodies<Vector_Sse2, RunVector_Avx2, BytesToFloats_Avx2>();
  kernels.rowBlockBytes = RowBlockBytes_Avx2;
  kernels.rowBlockFloats = RowBlockFloats_Avx2;
  kernels.columnFloats = ColumnFloats_Avx2;
  return kernels;
}

}  // namespace quorvel

#else

namespace quorvel {
RescaleKernels RescaleKernels_Avx2() { return RescaleKernels_Sse2(); }
}  // namespace quorvel

#endif
