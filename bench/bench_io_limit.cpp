#include "bench_io_limit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

}  // namespace

void RegisterIoLimitBenchmark(const Workload& workload) {
  RegisterByKind(workload, "io_limit", nullptr, nullptr, IoLimit);
}

}  // namespace quorvel_bench
