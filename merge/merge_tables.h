// Per-call tables for the fast merge paths. Every value the plain merge
// computes per pixel from the code alone (the scaled weight and its product
// with the response) is looked up instead, and everything that depends only
// on the exposures (the factors, the exposure extremes and with them the
// fallback values) is computed once. Each table entry is the very value the
// plain form would compute, by the same operations.
#ifndef QUORVEL_MERGE_MERGE_TABLES_H
#define QUORVEL_MERGE_MERGE_TABLES_H

#include <cstdint>

#include "merge/merge_inputs.h"

namespace quorvel {

constexpr uint8_t kTestDarker = 1;
constexpr uint8_t kTestBrighter = 2;

struct MergeTables {
  // For channel c and code k, at [(c * 256 + k) * 2]: w = weights[k] *
  // 0.99609375 and then w * responseCurves[c][k]. Side by side so that one
  // 8-byte load serves both. 32-byte aligned.
  float* weightPairs;
  float* factor;       // per image: 1 / exposure[m]
  // Per image, which neighbour tests can fail: kTestDarker when it has a
  // lower neighbour, kTestBrighter when it has an upper one (comparing an
  // image with itself always passes).
  uint8_t* needsTest;
  float fallback[3];   // per channel: the value when no image weighted it
};

// False when memory cannot be had; nothing is then left allocated.
bool BuildMergeTables(const MergeInputs& inputs, MergeTables* tables);
void ReleaseMergeTables(MergeTables* tables);

}  // namespace quorvel

#endif
