// The radiance file as a stream of 12-byte pixel records, batched into large
// writes. Records are gathered in a buffer of our own and handed to the file
// only when the buffer is full or the caller asks for it (before every
// progress report), so the file holds exactly the records of the pixels
// merged so far whenever the host is told of progress.
#ifndef QUORVEL_MERGE_RECORD_STREAM_H
#define QUORVEL_MERGE_RECORD_STREAM_H

#include <cstddef>
#include <cstdio>

namespace quorvel {

struct RecordStream {
  std::FILE* file;        // nullptr when the open failed: records are dropped
  float* buffer;          // capacity records of three floats, page aligned
  std::size_t capacity;   // records
  std::size_t pending;    // records in the buffer, not yet handed over
  bool failed;            // a write fell short: the file is incomplete
};

// Opens (creating or truncating) `path` and sets up the record buffer. A
// failed open is not an error: the stream then drops every record. Returns
// false only when the buffer cannot be had; the stream is then already closed
// and the file it created discarded.
bool OpenRecordStream(RecordStream* stream, const char* path);

// Room for stream->capacity - stream->pending records, three floats each.
inline float* FreeRecordSlots(RecordStream* stream) {
  return stream->buffer + 3 * stream->pending;
}

// Hands every pending record to the file.
void HandOverRecords(RecordStream* stream);

// Hands over what is pending and closes the file. Unless `complete` and every
// write and the close succeeded, the file this stream created is discarded
// (see DiscardWrittenFile) so that no partial file survives.
void CloseRecordStream(RecordStream* stream, const char* path, bool complete);

}  // namespace quorvel

#endif
