#include "common/platform_file.h"

#include "common/fault_injection.h"

#if defined(_WIN32)
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#endif

namespace quorvel {

std::FILE* OpenSharedForWriting(const char* path) {
  if (FaultInjected(FaultSite::kFileOpen)) return nullptr;
#if defined(_WIN32)
  return _fsopen(path, "wb", _SH_DENYNO);
#else
  return std::fopen(path, "wb");
#endif
}

std::FILE* OpenSharedForReading(const char* path) {
  if (FaultInjected(FaultSite::kFileOpen)) return nullptr;
#if defined(_WIN32)
  return _fsopen(path, "rb", _SH_DENYNO);
#else
  return std::fopen(path, "rb");
#endif
}

std::size_t WriteToStream(std::FILE* stream, const void* data,
                          std::size_t bytes) {
  if (FaultInjected(FaultSite::kFileWrite)) return 0;
  return std::fwrite(data, 1, bytes, stream);
}

std::size_t ReadFromStream(std::FILE* stream, void* data, std::size_t bytes) {
  if (FaultInjected(FaultSite::kFileRead)) return 0;
  return std::fread(data, 1, InjectedReadLength(bytes), stream);
}

void DisableStreamBuffering(std::FILE* stream) {
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

bool CloseStream(std::FILE* stream) {
  const bool injected = FaultInjected(FaultSite::kFileClose);
  const bool closed = std::fclose(stream) == 0;
  return closed && !injected;
}

#if defined(_WIN32)

WrittenFileIdentity IdentifyWrittenFile(std::FILE* stream) {
  WrittenFileIdentity identity{false, 0, 0};
  if (stream == nullptr) return identity;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  // A disk file (not a console, pipe or device such as NUL) is all that is
  // needed here: Windows has no device nodes inside ordinary folders.
  identity.isRegularFile =
      handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
  return identity;
}

void DiscardWrittenFile(const char* path, const WrittenFileIdentity& identity) {
  if (!identity.isRegularFile) return;
  std::remove(path);
}

#else

// The file status calls. glibc 2.33 gave fstat and lstat new symbol
// versions, and a library that calls them no longer loads on an older
// glibc (RHEL 8, Ubuntu 20.04, Debian 11); on Linux the kernel's own calls
// serve instead, as glibc makes them, into a struct stat that has the
// kernel's layout on the 64-bit platforms we build for. That keeps every
// import at or below glibc 2.17.
#if defined(__linux__)
static_assert(sizeof(void*) == 8, "struct stat matches the kernel's on 64-bit Linux only");

static int StatusOfDescriptor(int fd, struct stat* info) {
  return static_cast<int>(syscall(SYS_fstat, fd, info));
}

static int StatusOfLink(const char* path, struct stat* info) {
  return static_cast<int>(syscall(SYS_newfstatat, AT_FDCWD, path, info, AT_SYMLINK_NOFOLLOW));
}
#else
static int StatusOfDescriptor(int fd, struct stat* info) { return fstat(fd, info); }
static int StatusOfLink(const char* path, struct stat* info) { return lstat(path, info); }
#endif

WrittenFileIdentity IdentifyWrittenFile(std::FILE* stream) {
  WrittenFileIdentity identity{false, 0, 0};
  if (stream == nullptr) return identity;
  struct stat info;
  if (StatusOfDescriptor(fileno(stream), &info) != 0) return identity;
  identity.isRegularFile = S_ISREG(info.st_mode);
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  return identity;
}

static bool SameFile(const struct stat& info,
                     const WrittenFileIdentity& identity) {
  return S_ISREG(info.st_mode) &&
         static_cast<std::uint64_t>(info.st_dev) == identity.device &&
         static_cast<std::uint64_t>(info.st_ino) == identity.inode;
}

void DiscardWrittenFile(const char* path, const WrittenFileIdentity& identity) {
  if (!identity.isRegularFile) return;
  struct stat info;
  if (StatusOfLink(path, &info) != 0) return;
  if (SameFile(info, identity)) {
    unlink(path);
    return;
  }
  if (!S_ISLNK(info.st_mode)) return;
  // Reached through a symbolic link: keep the link, empty the file. The
  // identity is checked again on the descriptor itself, so a link that is
  // swapped between the checks cannot make us truncate another file.
  const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat opened;
  if (StatusOfDescriptor(fd, &opened) == 0 && SameFile(opened, identity)) {
    if (ftruncate(fd, 0) != 0) {
      // Nothing more can be done; the failure is silent by contract.
    }
  }
  close(fd);
}

#endif

}  // namespace quorvel
