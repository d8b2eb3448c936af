#include "opencv_workflow.h"

#include <cstring>
#include <stdexcept>

#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>

namespace quorvel_bench {

using namespace quorvel_hdr;

OpenCvSeries ToOpenCv(const std::vector<RgbImage>& frames, const std::vector<double>& seconds) {
  OpenCvSeries series;
  for (const RgbImage& frame : frames) {
    // The Mat header borrows the pixels only for the conversion, which
    // writes a Mat of OpenCV's own.
    const cv::Mat rgb(frame.height, frame.width, CV_8UC3,
                      const_cast<std::uint8_t*>(frame.pixels.data()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    series.frames.push_back(bgr);
  }
  for (double s : seconds) series.seconds.push_back(static_cast<float>(s));
  return series;
}

cv::Mat OpenCvCalibrateDebevec(const OpenCvSeries& series) {
  cv::Mat response;
  cv::createCalibrateDebevec()->process(series.frames, response, series.seconds);
  return response;
}

cv::Mat OpenCvCalibrateRobertson(const OpenCvSeries& series) {
  cv::Mat response;
  cv::createCalibrateRobertson()->process(series.frames, response, series.seconds);
  return response;
}

cv::Mat OpenCvMergeDebevec(const OpenCvSeries& series, const cv::Mat& response) {
  cv::Mat radiance;
  cv::createMergeDebevec()->process(series.frames, radiance, series.seconds, response);
  return radiance;
}

cv::Mat OpenCvMergeRobertson(const OpenCvSeries& series, const cv::Mat& response) {
  cv::Mat radiance;
  cv::createMergeRobertson()->process(series.frames, radiance, series.seconds, response);
  return radiance;
}

FloatImage FromOpenCvRadiance(const cv::Mat& radiance) {
  if (radiance.type() != CV_32FC3) throw std::runtime_error("OpenCV's merge gave no CV_32FC3 image");
  cv::Mat rgb;
  cv::cvtColor(radiance, rgb, cv::COLOR_BGR2RGB);
  FloatImage image = MakeUnfilledFloatImage(rgb.cols, rgb.rows);
  const std::size_t rowBytes = static_cast<std::size_t>(rgb.cols) * 3 * sizeof(float);
  for (int y = 0; y < rgb.rows; ++y) {
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * rgb.cols * 3, rgb.ptr(y),
                rowBytes);
  }
  return image;
}

std::vector<imaging::FrameShift> OpenCvAlignShifts(const OpenCvSeries& series) {
  const cv::Ptr<cv::AlignMTB> align = cv::createAlignMTB();
  const std::size_t pivot = series.frames.size() / 2;
  cv::Mat referenceGrey;
  cv::cvtColor(series.frames[pivot], referenceGrey, cv::COLOR_BGR2GRAY);
  std::vector<imaging::FrameShift> shifts(series.frames.size());
  for (std::size_t m = 0; m < series.frames.size(); ++m) {
    if (m == pivot) continue;
    cv::Mat grey;
    cv::cvtColor(series.frames[m], grey, cv::COLOR_BGR2GRAY);
    // calculateShift gives the move that puts the frame onto the
    // reference: the opposite of where its content lies.
    const cv::Point moved = align->calculateShift(referenceGrey, grey);
    shifts[m] = {-moved.x, -moved.y};
  }
  return shifts;
}

std::vector<cv::Mat> OpenCvAlign(const OpenCvSeries& series) {
  std::vector<cv::Mat> aligned;
  cv::createAlignMTB()->process(series.frames, aligned);
  return aligned;
}

}  // namespace quorvel_bench
