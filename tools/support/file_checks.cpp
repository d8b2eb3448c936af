#include "support/file_checks.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/tool_error.h"

namespace quorvel_hdr {

void RequireReadable(const std::string& path) {
  std::ifstream probe(path, std::ios::binary);
  if (!probe) Fail("cannot read " + path + ": no such file or no permission");
}

void RefuseOverwrites(const std::vector<std::string>& paths, bool force) {
  for (const std::string& path : paths) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (std::filesystem::is_directory(status)) {
      Fail("cannot write " + path + ": it is a folder");
    }
    if (std::filesystem::exists(status) && !force) {
      Fail(path + " exists; use --force to overwrite it");
    }
  }
}

void CreateOutputFolders(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) continue;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
      Fail("cannot create the folder " + folder.string() +
           (error ? ": " + error.message() : ""));
    }
  }
}

}  // namespace quorvel_hdr
