#include "tool_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ReadText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

namespace {

// The run as a shell line: before, the tool (in the background when after
// is not empty, as $!), after.
ToolRun RunInShell(const std::string& folder, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment, const std::string& before,
                   const std::string& after) {
  const std::string outPath = folder + "/.tool-stdout";
  const std::string errPath = folder + "/.tool-stderr";
  std::string command = "cd " + Quote(folder) + " && " + before + " env";
  for (const std::string& setting : environment) command += " " + Quote(setting);
  command += " " + Quote(QUORVEL_HDR_EXECUTABLE);
  for (const std::string& arg : args) command += " " + Quote(arg);
  command += " >" + Quote(outPath) + " 2>" + Quote(errPath);
  if (!after.empty()) command += " & " + after;
  const int status = std::system(command.c_str());
  ToolRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

}  // namespace

ToolRun RunTool(const std::string& folder, const std::vector<std::string>& args,
                const std::vector<std::string>& environment) {
  return RunInShell(folder, args, environment, "", "");
}

ToolRun RunToolWithFileSizeLimit(const std::string& folder, const std::vector<std::string>& args,
                                 int blocks) {
  // SIGXFSZ ignored, so that a write past the limit fails as on a full disk
  // instead of ending the process.
  return RunInShell(folder, args, {},
                    "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + " &&", "");
}

ToolRun RunToolInterrupted(const std::string& folder, const std::vector<std::string>& args,
                           double seconds) {
  return RunInShell(folder, args, {}, "",
                    "sleep " + std::to_string(seconds) + "; kill -INT $! 2>/dev/null; wait $!");
}

std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return files;
}

quorvel_hdr::RgbImage RandomPicture(int width, int height, unsigned seed) {
  quorvel_hdr::RgbImage picture = quorvel_hdr::MakeRgbImage(width, height);
  std::mt19937 generator(seed);
  for (std::uint8_t& code : picture.pixels) {
    code = static_cast<std::uint8_t>(generator() & 0xFF);
  }
  return picture;
}

quorvel_hdr::RgbImage UniformPicture(int width, int height, int code) {
  quorvel_hdr::RgbImage picture = quorvel_hdr::MakeRgbImage(width, height);
  for (std::uint8_t& value : picture.pixels) value = static_cast<std::uint8_t>(code);
  return picture;
}

quorvel_hdr::RgbImage GradientPicture(int width, int height) {
  quorvel_hdr::RgbImage picture = quorvel_hdr::MakeRgbImage(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = &picture.pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      pixel[0] = static_cast<std::uint8_t>(40 + 3 * x);
      pixel[1] = static_cast<std::uint8_t>(200 - 2 * y);
      pixel[2] = static_cast<std::uint8_t>(x < width / 2 ? 60 : 180);
    }
  }
  return picture;
}

}  // namespace quorvel_test
