#include "bench_opencv.h"

#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

#include "bench_support.h"

namespace quorvel_bench {

namespace {

void RescaleBytes(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  const cv::Mat source(workload.sourceHeight, workload.sourceWidth, CV_8UC3,
                       const_cast<uint8_t*>(inputs.picture.data()));
  cv::Mat target(workload.targetHeight, workload.targetWidth, CV_8UC3);
  const cv::Size size(workload.targetWidth, workload.targetHeight);
  TimeCalls(state, workload, [&] {
    cv::resize(source, target, size, 0, 0, cv::INTER_CUBIC);
    benchmark::DoNotOptimize(target.data);
    benchmark::ClobberMemory();
  });
}

// The same file is read into a Mat and then rescaled. Both Mats are allocated
// once, outside the timing, which gives OpenCV its best case. The source Mat
// is working memory of the job all the same (the caller holds only the
// result), so the memory figure counts it: for that call it is dropped
// beforehand and allocated again inside the call.
void RescaleRadianceFile(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  cv::Mat source(workload.sourceHeight, workload.sourceWidth, CV_32FC3);
  cv::Mat target(workload.targetHeight, workload.targetWidth, CV_32FC3);
  const cv::Size size(workload.targetWidth, workload.targetHeight);
  const size_t bytes = source.total() * source.elemSize();
  auto prepare = [&source](bool measuring) {
    if (measuring) source.release();
  };
  TimeCalls(state, workload, [&] {
    if (source.empty()) {
      source.create(workload.sourceHeight, workload.sourceWidth, CV_32FC3);
    }
    std::FILE* file = std::fopen(inputs.radiancePath.c_str(), "rb");
    size_t got = file ? std::fread(source.data, 1, bytes, file) : 0;
    if (file) std::fclose(file);
    if (got != bytes) {
      state.SkipWithError("cannot read the radiance file");
      return;
    }
    cv::resize(source, target, size, 0, 0, cv::INTER_CUBIC);
    benchmark::DoNotOptimize(target.data);
    benchmark::ClobberMemory();
  }, prepare);
}

// MergeDebevec with the same response tables and exposure times, and its
// result written as a radiance file of the same layout, so that both sides
// do the whole job. OpenCV weights codes with its own hat function. The
// result Mat, kept from call to call here, is allocated afresh for the call
// that measures memory, as a host's single call would.
void Merge(benchmark::State& state, const Workload& workload) {
  const WorkloadInputs& inputs = InputsFor(workload);
  const ExposureSeries& series = inputs.series;
  std::vector<cv::Mat> images;
  for (const uint8_t* image : inputs.imagePointers) {
    images.emplace_back(workload.sourceHeight, workload.sourceWidth, CV_8UC3,
                        const_cast<uint8_t*>(image));
  }
  cv::Mat response(256, 1, CV_32FC3);
  for (int z = 0; z < 256; ++z) {
    response.at<cv::Vec3f>(z, 0) = cv::Vec3f(series.responses[0][size_t(z)],
                                             series.responses[1][size_t(z)],
                                             series.responses[2][size_t(z)]);
  }
  cv::Mat times(int(series.exposureTimes.size()), 1, CV_32F,
                const_cast<float*>(series.exposureTimes.data()));
  cv::Ptr<cv::MergeDebevec> merge = cv::createMergeDebevec();
  cv::Mat radiance;
  TimeWritingCalls(state, workload, inputs.outputPath, [&] {
    merge->process(images, radiance, times, response);
    std::FILE* file = std::fopen(inputs.outputPath.c_str(), "wb");
    if (file == nullptr) {
      state.SkipWithError("cannot write the output file");
      return;
    }
    std::fwrite(radiance.data, radiance.elemSize(), radiance.total(), file);
    std::fclose(file);
  }, [&radiance](bool measuring) {
    if (measuring) radiance.release();
  });
  FailUnlessWrittenInFull(state, inputs, workload);
}

// The same work at OpenCV's default thread count (what a host gets without
// asking), reported in the "threads" counter; every other benchmark runs
// OpenCV on one thread.
template <WorkloadBenchmark kBody>
void WithDefaultThreads(benchmark::State& state, const Workload& workload) {
  cv::setNumThreads(-1);  // back to OpenCV's own default
  const int threads = cv::getNumThreads();
  kBody(state, workload);
  cv::setNumThreads(1);
  if (state.counters.count("ms") != 0) {
    state.counters["threads"] = benchmark::Counter(threads);
  }
}

}  // namespace

void RegisterOpenCvBenchmark(const Workload& workload) {
  RegisterByKind(workload, "opencv", RescaleBytes, RescaleRadianceFile, Merge);
  RegisterByKind(workload, "opencv_default_threads",
                 WithDefaultThreads<RescaleBytes>,
                 WithDefaultThreads<RescaleRadianceFile>,
                 WithDefaultThreads<Merge>);
}

void UseOneOpenCvThread() { cv::setNumThreads(1); }

}  // namespace quorvel_bench
