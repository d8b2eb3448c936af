#include "batch/bracket_grouping.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pictures/exif_exposure.h"
#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

bool IsPictureName(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

}  // namespace

std::vector<std::string> FindPictureFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const std::string& path : paths) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      std::vector<std::string> inFolder;
      for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file(error) && IsPictureName(entry.path())) {
          inFolder.push_back(entry.path().string());
        }
      }
      if (error) Fail("batch: cannot list " + path + ": " + error.message());
      std::sort(inFolder.begin(), inFolder.end());
      found.insert(found.end(), inFolder.begin(), inFolder.end());
    } else if (std::filesystem::exists(path, error)) {
      found.push_back(path);
    } else {
      FailUsage("batch: " + path + " does not exist");
    }
  }
  if (found.empty()) FailUsage("batch: no PNG or JPEG files found");
  return found;
}

std::vector<CaptureFile> ReadCaptures(const std::vector<std::string>& paths) {
  std::vector<CaptureFile> files;
  for (const std::string& path : paths) {
    CaptureFile file;
    file.path = path;
    file.captured = ReadExifCaptureTime(path);
    // Without a capture time the exposure time cannot place the file.
    if (file.captured) {
      if (const auto time = ReadExifExposureTime(path)) file.seconds = time->seconds;
    }
    files.push_back(file);
  }
  return files;
}

std::vector<std::vector<std::string>> GroupBrackets(std::vector<CaptureFile> files,
                                                    int framesPerName) {
  std::vector<CaptureFile> timed, named;
  for (CaptureFile& file : files) {
    (file.captured && file.seconds ? timed : named).push_back(std::move(file));
  }
  std::stable_sort(timed.begin(), timed.end(), [](const CaptureFile& a, const CaptureFile& b) {
    return *a.captured != *b.captured ? *a.captured < *b.captured : a.path < b.path;
  });
  std::vector<std::vector<std::string>> brackets;
  std::vector<double> times;  // the open bracket's exposure times
  for (std::size_t i = 0; i < timed.size(); ++i) {
    bool opens = i == 0;
    if (!opens) {
      const CaptureFile& previous = timed[i - 1];
      const double pause = static_cast<double>(*timed[i].captured - *previous.captured);
      opens = pause > *previous.seconds + static_cast<double>(kBracketPauseSeconds) ||
              std::find(times.begin(), times.end(), *timed[i].seconds) != times.end();
    }
    if (opens) {
      brackets.emplace_back();
      times.clear();
    }
    brackets.back().push_back(timed[i].path);
    times.push_back(*timed[i].seconds);
  }
  if (!named.empty() && framesPerName <= 0) {
    FailUsage("batch: " + named.front().path +
              " carries no EXIF capture and exposure time to group it by; give --frames N to "
              "group such files by name, N to a bracket");
  }
  std::sort(named.begin(), named.end(),
            [](const CaptureFile& a, const CaptureFile& b) { return a.path < b.path; });
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (i % static_cast<std::size_t>(framesPerName) == 0) brackets.emplace_back();
    brackets.back().push_back(named[i].path);
  }
  return brackets;
}

}  // namespace quorvel_hdr
