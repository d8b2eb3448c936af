/*
 * Runs MergePixel over consecutive pixels, reusing one scratch buffer.
 */
#include "merge/merge_pixel.h"
#include "merge/merge_pixels.h"

namespace quorvel {

void MergePixelsPlain(const MergeInputs& inputs, int64_t first, int64_t count,
                      uint8_t* codeTriples, float* records) {
  for (int64_t i = 0; i < count; ++i) {
    // With first = 100, i = 2 merges pixel 102 into records[6..8].
    MergePixel(inputs, first + i, codeTriples, records + 3 * i);
  }
}

}  // namespace quorvel
