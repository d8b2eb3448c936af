#include "bench_io_limit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.h"

namespace quorvel_bench {

namespace {

// Pixels per block: the output is written in blocks of 768 KiB, large enough
// that the stream's own buffer is bypassed and every write goes straight to
// the page cache.
constexpr int64_t kBlockPixels = 65536;

// Touches every byte of the block with a cheap reduction the compiler can
// keep in registers, so that the read costs what memory bandwidth costs.
uint64_t ReadBlock(const uint8_t* data, size_t bytes) {
  uint64_t a = 0, b = 0, c = 0, d = 0;
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    uint64_t w[4];
    std::memcpy(w, data + i, sizeof w);
    a ^= w[0];
    b ^= w[1];
    c ^= w[2];
    d ^= w[3];
  }
  for (; i < bytes; ++i) a ^= data[i];
  return a ^ b ^ c ^ d;
}

void IoLimit(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  const int64_t pixels = int64_t(workload.sourceWidth) * workload.sourceHeight;
  // Page-aligned, as the best-placed buffer a writer could use.
  const size_t blockBytes = size_t(kBlockPixels) * 12;
  std::unique_ptr<float, decltype(&std::free)> block(
      static_cast<float*>(std::aligned_alloc(4096, blockBytes)), &std::free);
  std::fill(block.get(), block.get() + kBlockPixels * 3, 0.25f);
  TimeWritingCalls(state, workload, inputs.outputPath, [&] {
    std::FILE* file = std::fopen(inputs.outputPath.c_str(), "wb");
    if (file == nullptr) {
      state.SkipWithError("cannot write the output file");
      return;
    }
    for (int64_t first = 0; first < pixels; first += kBlockPixels) {
      int64_t count =
          pixels - first < kBlockPixels ? pixels - first : kBlockPixels;
      uint64_t seen = 0;
      for (const uint8_t* image : inputs.imagePointers) {
        seen ^= ReadBlock(image + first * 3, size_t(count) * 3);
      }
      benchmark::DoNotOptimize(seen);
      std::fwrite(block.get(), 12, size_t(count), file);
    }
    std::fclose(file);
  });
  FailUnlessWrittenInFull(state, inputs, workload);
}

// Writes every element of a rescale's result once with the plainest stores
// (memset), nothing computed. In report order, the order that a progress
// callback imposes on any rescale: the columns in blocks that end at a
// reported step, each block on every row before the next block starts,
// since at a report the later columns must still be untouched. Otherwise
// row after row.
void WriteResult(const Workload& workload, size_t elementBytes, bool reportOrder,
                 uint8_t* target) {
  const int64_t rowBytes = int64_t(workload.targetWidth) * 3 * int64_t(elementBytes);
  const int64_t rows = workload.targetHeight;
  if (!reportOrder) {
    std::memset(target, 0, size_t(rowBytes * rows));
    return;
  }
  const int64_t sourceHeight = workload.sourceHeight;
  const int64_t total = std::max<int64_t>(100, int64_t(workload.sourceWidth) + sourceHeight);
  const int64_t interval = total / 100;
  const int64_t pixelBytes = 3 * int64_t(elementBytes);
  for (int64_t column = 0; column < workload.targetWidth;) {
    // The block ends at the first column j >= column whose step
    // sourceHeight + j is reported.
    const int64_t remainder = (sourceHeight + column) % interval;
    int64_t end = (remainder == 0 ? column : column + interval - remainder) + 1;
    end = std::min<int64_t>(end, workload.targetWidth);
    for (int64_t r = 0; r < rows; ++r) {
      std::memset(target + r * rowBytes + column * pixelBytes, 0,
                  size_t((end - column) * pixelBytes));
    }
    column = end;
  }
}

// "<rescale workload>/io_limit" and ".../io_limit_no_callback": the least
// any rescale must do. Bytes: read the source once from memory. Radiance:
// read the file through the stream in 256 KiB pieces (they stay in the
// second-level cache), each value touched.
// Then write the result (WriteResult), in report order for the callback
// row, row after row for the other.
template <bool kReportOrder>
void RescaleIoLimit(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  const bool bytes = workload.kind == WorkloadKind::kRescaleBytes;
  const size_t elementBytes = bytes ? 1 : 4;
  std::vector<uint8_t> target(size_t(workload.targetWidth) * size_t(workload.targetHeight) * 3 *
                              elementBytes);
  const size_t pieceBytes = size_t(1) << 18;
  std::unique_ptr<uint8_t, decltype(&std::free)> piece(
      static_cast<uint8_t*>(std::aligned_alloc(4096, pieceBytes)), &std::free);
  TimeCalls(state, workload, [&] {
    uint64_t seen = 0;
    if (bytes) {
      seen = ReadBlock(inputs.picture.data(), inputs.picture.size());
    } else {
      std::FILE* file = std::fopen(inputs.radiancePath.c_str(), "rb");
      if (file == nullptr) {
        state.SkipWithError("cannot read the radiance file");
        return;
      }
      size_t got = 0;
      while ((got = std::fread(piece.get(), 1, pieceBytes, file)) > 0) {
        seen ^= ReadBlock(piece.get(), got);
      }
      std::fclose(file);
    }
    benchmark::DoNotOptimize(seen);
    WriteResult(workload, elementBytes, kReportOrder, target.data());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  });
}

}  // namespace

void RegisterIoLimitBenchmark(const Workload& workload) {
  RegisterByKind(workload, "io_limit", RescaleIoLimit<true>, RescaleIoLimit<true>, IoLimit);
  RegisterByKind(workload, "io_limit_no_callback", RescaleIoLimit<false>, RescaleIoLimit<false>,
                 nullptr);
}

}  // namespace quorvel_bench
