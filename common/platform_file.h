// File access by narrow path, with sharing allowed to other readers and
// writers (on Windows the runtime's default open would lock them out).
#ifndef QUORVEL_COMMON_PLATFORM_FILE_H
#define QUORVEL_COMMON_PLATFORM_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace quorvel {

// Opens for binary writing, creating or truncating. nullptr on failure.
std::FILE* OpenSharedForWriting(const char* path);

// Opens for binary reading. nullptr on failure.
std::FILE* OpenSharedForReading(const char* path);

// Stream operations. They go through here, not straight to stdio, so that a
// test build can make any one of them fail.
std::size_t WriteToStream(std::FILE* stream, const void* data, std::size_t bytes);
std::size_t ReadFromStream(std::FILE* stream, void* data, std::size_t bytes);
// Turns off the runtime's own buffer, for writers that batch their data
// into large writes themselves: every write then goes to the file at once.
void DisableStreamBuffering(std::FILE* stream);
// Closes the stream; false when the close (and with it the final flush)
// failed. The stream is gone either way.
bool CloseStream(std::FILE* stream);

// What a writer needs to know to remove only the file it wrote itself.
struct WrittenFileIdentity {
  bool isRegularFile;  // false: never remove or truncate anything
  std::uint64_t device;
  std::uint64_t inode;
};

// Records which file `stream` has open. Call before closing it.
WrittenFileIdentity IdentifyWrittenFile(std::FILE* stream);

// Gets rid of the contents a writer left at `path`, after it closed the
// stream identified by `identity`:
//  - `path` itself names that regular file: the path is removed;
//  - `path` is a symbolic link that leads to it: the link stays and the file
//    is truncated to zero length;
//  - anything else (not a regular file, or the path was replaced meanwhile):
//    nothing is touched.
void DiscardWrittenFile(const char* path, const WrittenFileIdentity& identity);

}  // namespace quorvel

#endif
