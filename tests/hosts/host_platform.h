// What a host does differently on Windows and elsewhere: loading a library
// by name and finding an export in it, and opening a second handle on a file
// that the library is writing.
#ifndef QUORVEL_TESTS_HOSTS_HOST_PLATFORM_H
#define QUORVEL_TESTS_HOSTS_HOST_PLATFORM_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>

namespace host {

#if defined(_WIN32)

using LibraryHandle = HMODULE;

inline LibraryHandle LoadLibraryByName(const char* name) {
  return LoadLibraryA(name);
}

inline void* FindExport(LibraryHandle library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}

inline void UnloadLibrary(LibraryHandle library) { FreeLibrary(library); }

// Read and write access, sharing reads and writes. This only succeeds when
// the library's own handle shares both reading and writing.
using SecondHandle = HANDLE;
inline SecondHandle OpenSecondHandle(const char* path) {
  HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}
inline void CloseSecondHandle(SecondHandle handle) { CloseHandle(handle); }

#else

using LibraryHandle = void*;

inline LibraryHandle LoadLibraryByName(const char* name) {
  return dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

inline void* FindExport(LibraryHandle library, const char* name) {
  return dlsym(library, name);
}

inline void UnloadLibrary(LibraryHandle library) { dlclose(library); }

using SecondHandle = std::FILE*;
inline SecondHandle OpenSecondHandle(const char* path) {
  return std::fopen(path, "r+b");
}
inline void CloseSecondHandle(SecondHandle handle) { std::fclose(handle); }

#endif

}  // namespace host

#endif
