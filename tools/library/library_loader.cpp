#include "library/library_loader.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/tool_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quorvel_hdr {
namespace {

#if defined(_WIN32)
const char* const kMergeLibrary = "Quorvel.ApplyResponse.dll";
const char* const kRescaleLibrary = "Quorvel.Rescale.dll";
using LibraryHandle = HMODULE;

LibraryHandle OpenLibrary(const std::string& path, std::string& reason) {
  LibraryHandle handle = LoadLibraryA(path.c_str());
  if (handle == nullptr) {
    reason = "error " + std::to_string(GetLastError());
  }
  return handle;
}

void* FindSymbol(LibraryHandle handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(handle, name));
}

std::filesystem::path ExecutableFolder() {
  char buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return {};
  return std::filesystem::path(std::string(buffer, length)).parent_path();
}
#else
const char* const kMergeLibrary = "libQuorvel.ApplyResponse.so";
const char* const kRescaleLibrary = "libQuorvel.Rescale.so";
using LibraryHandle = void*;

LibraryHandle OpenLibrary(const std::string& path, std::string& reason) {
  LibraryHandle handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* message = dlerror();
    reason = message != nullptr ? message : "unknown error";
  }
  return handle;
}

void* FindSymbol(LibraryHandle handle, const char* name) {
  return dlsym(handle, name);
}

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}
#endif

std::filesystem::path SearchFolder(const std::string& libraryDir) {
  if (!libraryDir.empty()) return libraryDir;
  const char* fromEnvironment = std::getenv("QUORVEL_LIB_DIR");
  if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    return fromEnvironment;
  }
  return ExecutableFolder();
}

// An explicitly named folder must hold the library: quietly falling back to
// some other copy on the system would hide a mistake in the option.
LibraryHandle Load(const std::filesystem::path& folder, const char* name,
                   bool folderIsExplicit) {
  std::string reason;
  const std::filesystem::path candidate = folder / name;
  std::error_code error;
  if (!folder.empty() && std::filesystem::exists(candidate, error)) {
    LibraryHandle handle = OpenLibrary(candidate.string(), reason);
    if (handle == nullptr) Fail("cannot load " + candidate.string() + ": " + reason);
    return handle;
  }
  if (folderIsExplicit) {
    Fail("cannot load " + std::string(name) + ": not found in " + folder.string());
  }
  LibraryHandle handle = OpenLibrary(name, reason);
  if (handle == nullptr) {
    Fail("cannot load " + std::string(name) + " (looked beside the executable "
         "and on the system's library path; --lib-dir or QUORVEL_LIB_DIR "
         "names its folder): " + reason);
  }
  return handle;
}

template <typename Function>
Function Resolve(LibraryHandle handle, const char* library, const char* name) {
  void* symbol = FindSymbol(handle, name);
  if (symbol == nullptr) {
    Fail(std::string(library) + " has no export named " + name);
  }
  return reinterpret_cast<Function>(symbol);
}

}  // namespace

QuorvelExports LoadQuorvelExports(const std::string& libraryDir) {
  const char* fromEnvironment = std::getenv("QUORVEL_LIB_DIR");
  const bool explicitFolder = !libraryDir.empty() ||
      (fromEnvironment != nullptr && *fromEnvironment != '\0');
  const std::filesystem::path folder = SearchFolder(libraryDir);
  LibraryHandle merge = Load(folder, kMergeLibrary, explicitFolder);
  LibraryHandle rescale = Load(folder, kRescaleLibrary, explicitFolder);
  QuorvelExports exports;
  exports.run = Resolve<RunFunction>(merge, kMergeLibrary, "Run");
  exports.rescaleByte =
      Resolve<RescaleByteFunction>(rescale, kRescaleLibrary, "RunRescale_Byte");
  exports.rescaleSingle = Resolve<RescaleSingleFunction>(
      rescale, kRescaleLibrary, "RunRescale_Single");
  return exports;
}

}  // namespace quorvel_hdr
