// Reading one row of a radiance file in a single stream call.
#ifndef QUORVEL_RESCALE_RADIANCE_ROW_READER_H
#define QUORVEL_RESCALE_RADIANCE_ROW_READER_H

#include <cstdint>
#include <cstdio>

namespace quorvel {

// Reads the next `count` floats of the stream into values. Values the file
// has no complete 4 bytes for (a short file, a partial value at its end)
// become 0.0, exactly as reading them one by one would give.
void ReadRadianceRow(std::FILE* stream, float* values, int64_t count);

}  // namespace quorvel

#endif
