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

// The libraries' SONAME carries their major version, which the build gives.
#ifndef QUORVEL_HDR_SOVERSION
#define QUORVEL_HDR_SOVERSION 1
#endif
#define QUORVEL_HDR_TEXT(x) QUORVEL_HDR_TEXT_OF(x)
#define QUORVEL_HDR_TEXT_OF(x) #x

// Each library by its file name, as a folder of ours holds it, and by the
// name the system's loader should find: the SONAME, whose major version is
// the interface this tool was built for (the bare .so is a link for
// linkers, and may one day point at another major version).
struct LibraryName {
  const char* file;
  const char* system;
};

#if defined(_WIN32)
const LibraryName kMergeLibrary = {"Quorvel.ApplyResponse.dll", "Quorvel.ApplyResponse.dll"};
const LibraryName kRescaleLibrary = {"Quorvel.Rescale.dll", "Quorvel.Rescale.dll"};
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
const LibraryName kMergeLibrary = {
    "libQuorvel.ApplyResponse.so",
    "libQuorvel.ApplyResponse.so." QUORVEL_HDR_TEXT(QUORVEL_HDR_SOVERSION)};
const LibraryName kRescaleLibrary = {
    "libQuorvel.Rescale.so", "libQuorvel.Rescale.so." QUORVEL_HDR_TEXT(QUORVEL_HDR_SOVERSION)};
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
LibraryHandle Load(const std::filesystem::path& folder, const LibraryName& library,
                   bool folderIsExplicit) {
  const char* const name = library.file;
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
  // By its bare name the loader searches the program's run path (an
  // unpacked .tar.gz's lib/ folder) and then the system's library path.
  LibraryHandle handle = OpenLibrary(library.system, reason);
  if (handle == nullptr) {
    Fail("cannot load " + std::string(library.system) + " (looked beside the executable, "
         "in its run path and on the system's library path; --lib-dir or "
         "QUORVEL_LIB_DIR names its folder): " + reason);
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
  exports.run = Resolve<RunFunction>(merge, kMergeLibrary.file, "Run");
  exports.rescaleByte =
      Resolve<RescaleByteFunction>(rescale, kRescaleLibrary.file, "RunRescale_Byte");
  exports.rescaleSingle = Resolve<RescaleSingleFunction>(
      rescale, kRescaleLibrary.file, "RunRescale_Single");
  return exports;
}

}  // namespace quorvel_hdr
