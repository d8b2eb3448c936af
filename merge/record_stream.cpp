#include "merge/record_stream.h"

#include "common/memory.h"
#include "common/host_contract.h"
#include "common/platform_file.h"

namespace quorvel {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "records are written as the platform's floats, which must be little-endian"
#endif

// About 1 MiB per write: small writes cost several times more per byte in the
// page cache, and a page-aligned block copies fastest.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// A full buffer is a whole number of pages (1024 records are 3 pages), so
// writes between two reports start and end on page boundaries.
constexpr std::size_t kBufferRecords =
    kBufferBytes / kRadianceBytesPerPixel / 1024 * 1024;

bool OpenRecordStream(RecordStream* stream, const char* path) {
  stream->file = OpenSharedForWriting(path);
  // Our buffer does the batching; a second one in the runtime would only copy
  // every record again and hold back records we mean to have handed over.
  if (stream->file != nullptr) DisableStreamBuffering(stream->file);
  stream->capacity = kBufferRecords;
  stream->pending = 0;
  stream->failed = false;
  stream->buffer = static_cast<float*>(AllocateAligned(kBufferBytes, kPageBytes));
  if (stream->buffer == nullptr) {
    CloseRecordStream(stream, path, false);
    return false;
  }
  return true;
}

void HandOverRecords(RecordStream* stream) {
  const std::size_t bytes = stream->pending * kRadianceBytesPerPixel;
  stream->pending = 0;
  // After a short write the file is going to be discarded anyway.
  if (stream->file == nullptr || stream->failed || bytes == 0) return;
  if (WriteToStream(stream->file, stream->buffer, bytes) != bytes) {
    stream->failed = true;
  }
}

void CloseRecordStream(RecordStream* stream, const char* path, bool complete) {
  if (stream->buffer != nullptr) {
    HandOverRecords(stream);
    ReleaseAligned(stream->buffer);
    stream->buffer = nullptr;
  }
  if (stream->file == nullptr) return;
  const WrittenFileIdentity identity = IdentifyWrittenFile(stream->file);
  const bool closed = CloseStream(stream->file);
  stream->file = nullptr;
  if (!complete || !closed || stream->failed) DiscardWrittenFile(path, identity);
}

}  // namespace quorvel
