// OpenCV's photo module on the same series: its response calibration
// (CalibrateDebevec, CalibrateRobertson), its merges (MergeDebevec,
// MergeRobertson) and its alignment (AlignMTB), each as an application
// calls it, with OpenCV's own defaults.
#ifndef QUORVEL_TOOLS_BENCH_OPENCV_WORKFLOW_H
#define QUORVEL_TOOLS_BENCH_OPENCV_WORKFLOW_H

#include <vector>

#include <opencv2/core.hpp>

#include "alignment/frame_alignment.h"
#include "imaging/image_types.h"

namespace quorvel_bench {

// The frames as OpenCV takes them: 8-bit BGR Mats of their own, and the
// exposure times in seconds as floats, in the bracket's order.
struct OpenCvSeries {
  std::vector<cv::Mat> frames;
  std::vector<float> seconds;
};

OpenCvSeries ToOpenCv(const std::vector<quorvel_hdr::RgbImage>& frames,
                      const std::vector<double>& seconds);

// A 256x1 CV_32FC3 response, as OpenCV's calibrations give it.
cv::Mat OpenCvCalibrateDebevec(const OpenCvSeries& series);
cv::Mat OpenCvCalibrateRobertson(const OpenCvSeries& series);

// Radiance as a CV_32FC3 BGR Mat.
cv::Mat OpenCvMergeDebevec(const OpenCvSeries& series, const cv::Mat& response);
cv::Mat OpenCvMergeRobertson(const OpenCvSeries& series, const cv::Mat& response);

// A BGR radiance Mat as the host's RGB floats.
quorvel_hdr::FloatImage FromOpenCvRadiance(const cv::Mat& radiance);

// What AlignMTB finds for every frame against its reference, frame
// size / 2 of the series (the same frame as the host's middle exposure for
// six frames longest first), given in the host's sense: the frame's pixel
// (x + dx, y + dy) shows what the reference shows at (x, y). AlignMTB
// compares every frame with the reference directly.
std::vector<quorvel_hdr::imaging::FrameShift> OpenCvAlignShifts(const OpenCvSeries& series);

// AlignMTB::process as an application calls it: every frame shifted onto
// the reference, at full size (what it does not cover left black).
std::vector<cv::Mat> OpenCvAlign(const OpenCvSeries& series);

}  // namespace quorvel_bench

#endif
