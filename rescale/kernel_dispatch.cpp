#include "rescale/kernel_dispatch.h"

#include "common/image_layout.h"

namespace quorvel {

ResampleKernels KernelsFor(SimdLevel level) {
  switch (level) {
    case SimdLevel::kAvx2:
      return Avx2Kernels();
    case SimdLevel::kSse2:
      return Sse2Kernels();
    case SimdLevel::kScalar:
      break;
  }
  return ScalarKernels();
}

int64_t RowBlockScratchFloats(int64_t sourceElements) {
  // Also the byte column pass's ring. One source row as floats (the plain forms convert a row at a time), or
  // the vector form's window of turned pixels and one group of results
  // (eight output pixels): one vector of kBlockRows floats per element.
  const int64_t row = sourceElements + kRowSlack;
  const int64_t window = (kBlockWindowPixels + 8) * kChannels * kBlockRows;
  const int64_t larger = row > window ? row : window;
  return larger > ColumnScratchFloats() ? larger : ColumnScratchFloats();
}

int64_t ColumnBlockEnd(int64_t column, int64_t sourceHeight,
                       int32_t progressInterval, int64_t targetWidth) {
  const int64_t remainder = (sourceHeight + column) % progressInterval;
  const int64_t reportColumn =
      remainder == 0 ? column : column + (progressInterval - remainder);
  return reportColumn < targetWidth ? reportColumn + 1 : targetWidth;
}

}  // namespace quorvel
