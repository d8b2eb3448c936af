#include "rescale/radiance_reader.h"

#include <cstring>

#include "common/host_contract.h"
#include "common/platform_file.h"
#include "common/memory.h"

namespace quorvel {

namespace {

constexpr int64_t kReadBytes = int64_t{1} << 20;  // fastest measured here
constexpr int64_t kSlack = kPageBytes;

int64_t RoundUpToPage(int64_t bytes) { return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes; }

}  // namespace

bool AllocateRadianceRowReader(int64_t rowBytes, int32_t blockRows, int64_t imageBytes,
                               RadianceRowReader* reader) {
  // Room in front of the read area for the part of a block left from the
  // previous read; a read at least a block long, so one read always
  // completes a block, and no longer than the image needs. A large image is
  // read in whole blocks, so that nothing is left over to join and every
  // read lands at the start of the read area.
  if (rowBytes > INT64_MAX / 4 / blockRows) return false;
  const int64_t blockBytes = rowBytes * blockRows;
  const int64_t carryBytes = RoundUpToPage(blockBytes);
  int64_t readBytes = imageBytes < kReadBytes || blockBytes == 0
                          ? RoundUpToPage(imageBytes)
                          : (kReadBytes + blockBytes - 1) / blockBytes * blockBytes;
  if (readBytes < carryBytes) readBytes = carryBytes;
  if (readBytes == 0) readBytes = kPageBytes;
  if (carryBytes > INT64_MAX / 4 || readBytes > INT64_MAX / 4) return false;
  const int64_t total = carryBytes + readBytes + kSlack;
  reader->block = static_cast<unsigned char*>(AllocateWorking(total, 1));
  if (reader->block == nullptr) return false;
  // Once, so that the bytes the kernels read past a row's end are defined.
  std::memset(reader->block, 0, static_cast<size_t>(total));
  reader->stream = nullptr;
  reader->readArea = reader->block + carryBytes;
  reader->readBytes = readBytes;
  reader->rowBytes = rowBytes;
  reader->next = reader->readArea;
  reader->available = 0;
  reader->ended = false;
  return true;
}

void ReleaseRadianceRowReader(RadianceRowReader* reader) {
  ReleaseAligned(reader->block);
  reader->block = nullptr;
}

const float* NextRadianceRows(RadianceRowReader* reader, int32_t rows) {
  const int64_t wanted = reader->rowBytes * rows;
  if (reader->available < wanted) {
    // Join what is left to the front of the read area, then read on (or,
    // after the end, fill the rest of the row with zeros there).
    // A partial value at the end counts as missing; dropping it keeps every
    // row 4-byte aligned.
    if (reader->ended) {
      reader->available = reader->available / kRadianceBytesPerValue * kRadianceBytesPerValue;
    }
    unsigned char* joined = reader->readArea - reader->available;
    std::memmove(joined, reader->next, static_cast<size_t>(reader->available));
    reader->next = joined;
    if (!reader->ended) {
      const std::size_t got = ReadFromStream(reader->stream, reader->readArea,
                                             static_cast<std::size_t>(reader->readBytes));
      if (static_cast<int64_t>(got) < reader->readBytes) reader->ended = true;
      reader->available += static_cast<int64_t>(got);
    }
    // Only after the end; what is left of a partial value is dropped with
    // the row, so every later row is all zeros.
    if (reader->available < wanted) {
      const int64_t complete =
          reader->available / kRadianceBytesPerValue * kRadianceBytesPerValue;
      std::memset(joined + complete, 0, static_cast<size_t>(wanted - complete));
      reader->available = wanted;
    }
  }
  const unsigned char* row = reader->next;
  reader->next += wanted;
  reader->available -= wanted;
  return reinterpret_cast<const float*>(row);
}

}  // namespace quorvel
