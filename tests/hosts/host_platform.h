// What a host does differently on Windows and elsewhere: loading a library
// by name and finding an export in it, and opening a second handle on a file
// that the library is writing.
#ifndef QUORVEL_TESTS_HOSTS_HOST_PLATFORM_H
#define QUORVEL_TESTS_HOSTS_HOST_PLATFORM_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif

#include <cstdio>

namespace host {

// Runs work(args[i]) on `count` new threads at once and waits for them all.
// Threads that start and end while a library is loaded send it thread
// notifications, which its entry must take in its stride.
using ThreadWork = void (*)(void*);
struct ThreadStart {
  ThreadWork work;
  void* arg;
};
constexpr int kMaxThreads = 8;

#if defined(_WIN32)

using ThreadHandle = HANDLE;

inline DWORD WINAPI ThreadMain(LPVOID start) {
  static_cast<ThreadStart*>(start)->work(static_cast<ThreadStart*>(start)->arg);
  return 0;
}

inline bool StartThread(ThreadStart* start, ThreadHandle* thread) {
  *thread = CreateThread(nullptr, 0, ThreadMain, start, 0, nullptr);
  return *thread != nullptr;
}

inline void JoinThread(ThreadHandle thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

#else

using ThreadHandle = pthread_t;

inline void* ThreadMain(void* start) {
  static_cast<ThreadStart*>(start)->work(static_cast<ThreadStart*>(start)->arg);
  return nullptr;
}

inline bool StartThread(ThreadStart* start, ThreadHandle* thread) {
  return pthread_create(thread, nullptr, ThreadMain, start) == 0;
}

inline void JoinThread(ThreadHandle thread) { pthread_join(thread, nullptr); }

#endif

inline bool RunOnThreads(ThreadWork work, void* const* args, int count) {
  ThreadStart starts[kMaxThreads];
  ThreadHandle threads[kMaxThreads];
  int started = 0;
  for (; started < count && started < kMaxThreads; ++started) {
    starts[started] = {work, args[started]};
    if (!StartThread(&starts[started], &threads[started])) break;
  }
  for (int i = 0; i < started; ++i) JoinThread(threads[i]);
  return started == count;
}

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
