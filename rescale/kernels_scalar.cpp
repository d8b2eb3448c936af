// The scalar kernels, one value at a time: the level for CPUs without SSE2. The
// same loops as the vector sets, over "vectors" of plain floats.
#include "rescale/kernels.h"
#include "rescale/rescale.h"

namespace quorvel {

namespace {

// One output pixel: channels 0, 1, 2 and the spare lane.
struct Pixel {
  float lane[4];
};

struct PixelVector_Scalar {
  using Type = Pixel;
  // Lane 3 takes part in the arithmetic like the colour channels, so it must start at zero too and
  // not be left indeterminate.
  static Type Zero() { return Pixel{{0.0f, 0.0f, 0.0f, 0.0f}}; }
  static Type Splat(float v) { return Pixel{{v, v, v, v}}; }
  static Type Add(Type a, Type b) {
    // The operand arrives by value, so it can serve as the accumulator without changing the
    // caller's copy.
    for (int i = 0; i < 4; ++i) a.lane[i] = a.lane[i] + b.lane[i];
    return a;
  }
  static Type Mul(Type a, Type b) {
    for (int i = 0; i < 4; ++i) a.lane[i] = a.lane[i] * b.lane[i];
    return a;
  }
  static Type Load(const float* values) {
    // Four floats are read for a three-channel pixel, so one more element must be readable after
    // the pixel.
    return Pixel{{values[0], values[1], values[2], values[3]}};
  }
  static void Store(float* out, Type v) {
    for (int i = 0; i < 4; ++i) out[i] = StoreRadiance(v.lane[i]);
  }
  static void Store(uint8_t* out, Type v) {
    // The spare lane is written as well: a pixel stored at element 3 touches elements 3 to 6, so
    // the output needs room for it.
    for (int i = 0; i < 4; ++i) out[i] = StoreByte(v.lane[i]);
  }
};

struct RunVector_Scalar {
  using Type = float;
  static constexpr int64_t kLanes = 1;
  static Type Zero() { return 0.0f; }
  static Type Splat(float v) { return v; }
  static Type Add(Type a, Type b) { return a + b; }
  static Type Mul(Type a, Type b) { return a * b; }
  static Type Load(const float* values) { return *values; }
  static Type Load(const uint8_t* bytes) { return static_cast<float>(*bytes); }
  static void Store(float* out, Type v) { *out = StoreRadiance(v); }
  // Skips the store rule, so negative values and NaN stay as they are.
  static void StoreRaw(float* out, Type v) { *out = v; }
  static void Store(uint8_t* out, Type v) { *out = StoreByte(v); }
  static void StorePair(uint8_t* out, Type a, Type b) {
    out[0] = StoreByte(a);
    out[1] = StoreByte(b);
  }
};

void BytesToFloats_Scalar(const uint8_t* bytes, int64_t count, float* values) {
  // Every byte value from 0 to 255 is exact as a float, so nothing is rounded here.
  for (int64_t i = 0; i < count; ++i) values[i] = static_cast<float>(bytes[i]);
}

}  // namespace

RescaleKernels RescaleKernels_Scalar() {
  return KernelsFromBodies<PixelVector_Scalar, RunVector_Scalar, BytesToFloats_Scalar>();
}

}  // namespace quorvel
