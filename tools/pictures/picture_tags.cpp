#include "pictures/picture_tags.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "pictures/picture_damage.h"

namespace quorvel_hdr {
namespace {

constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifPointer = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagExposureTime = 0x829A;
constexpr std::uint16_t kTagShutterSpeedValue = 0x9201;
constexpr std::uint16_t kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5,
                        kTypeSignedRational = 10;
// A ShutterSpeedValue beyond this many stops either way (2^31 s, 2^-31 s)
// is no camera's.
constexpr double kMostShutterStops = 31.0;
constexpr std::size_t kCaptureTimeLength = 19;  // "YYYY:MM:DD HH:MM:SS"
constexpr std::size_t kPngSignatureSize = 8;

std::uint32_t BigEndian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

// A TIFF block read with its own byte order; every read is bounded by it.
struct TiffReader {
  const std::uint8_t* data;
  std::size_t size;
  bool little;
  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= size && count <= size - offset;
  }
  std::uint32_t Get(std::size_t offset, int bytes) const {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::size_t at = offset + static_cast<std::size_t>(little ? bytes - 1 - i : i);
      const std::uint8_t b = data[at];
      value = (value << 8) | b;
    }
    return value;
  }
};

// The entry with tag in the IFD at offset: where its 12 bytes start, or 0.
std::size_t FindEntry(const TiffReader& tiff, std::size_t ifd, std::uint16_t tag) {
  if (ifd == 0 || !tiff.Has(ifd, 2)) return 0;
  const std::uint32_t count = tiff.Get(ifd, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
    if (!tiff.Has(entry, 12)) return 0;
    if (tiff.Get(entry, 2) == tag) return entry;
  }
  return 0;
}

// The first fraction of a RATIONAL or SRATIONAL entry (8 bytes, always
// behind an offset): false when the entry is another type or its value
// lies outside the block.
bool GetFraction(const TiffReader& tiff, std::size_t entry, std::uint16_t type,
                 std::uint32_t& numerator, std::uint32_t& denominator) {
  if (entry == 0 || tiff.Get(entry + 2, 2) != type || tiff.Get(entry + 4, 4) < 1) return false;
  const std::size_t at = tiff.Get(entry + 8, 4);
  if (!tiff.Has(at, 8)) return false;
  numerator = tiff.Get(at, 4);
  denominator = tiff.Get(at + 4, 4);
  return true;
}

// The exposure time in the Exif IFD (where cameras put it) or IFD0 (where
// some converters do). ShutterSpeedValue is the APEX time value Tv, the
// exposure lasting 2^-Tv s: kept as a camera's nominal fraction ("1/125"
// for Tv 6.97), its seconds exactly as the tag gives them.
std::optional<ExposureTime> FindExposureTime(const TiffReader& tiff, std::size_t ifd0,
                                             std::size_t exifIfd) {
  std::uint32_t numerator = 0, denominator = 0;
  for (std::size_t ifd : {exifIfd, ifd0}) {
    if (GetFraction(tiff, FindEntry(tiff, ifd, kTagExposureTime), kTypeRational, numerator,
                    denominator) &&
        numerator > 0 && denominator > 0) {
      return ExposureTimeFromFraction(numerator, denominator);
    }
  }
  if (!GetFraction(tiff, FindEntry(tiff, exifIfd, kTagShutterSpeedValue), kTypeSignedRational,
                   numerator, denominator) ||
      static_cast<std::int32_t>(denominator) == 0) {
    return std::nullopt;
  }
  const double stops = static_cast<double>(static_cast<std::int32_t>(numerator)) /
                       static_cast<double>(static_cast<std::int32_t>(denominator));
  if (!(std::fabs(stops) <= kMostShutterStops)) return std::nullopt;
  ExposureTime time;
  time.seconds = std::pow(2.0, -stops);
  char text[32];
  if (stops > 0) {
    std::snprintf(text, sizeof text, "1/%.4g", std::pow(2.0, stops));
  } else {
    std::snprintf(text, sizeof text, "%.4g", time.seconds);
  }
  time.text = text;
  return time;
}

void PutBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutEntry(std::vector<std::uint8_t>& out, std::uint16_t tag, std::uint16_t type,
              std::uint32_t count, std::uint32_t value) {
  PutBig(out, tag, 2);
  PutBig(out, type, 2);
  PutBig(out, count, 4);
  PutBig(out, value, 4);
}

}  // namespace

ExifBlock FindExifBlock(const std::vector<std::uint8_t>& bytes) {
  const std::size_t size = bytes.size();
  if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    std::size_t at = 2;
    while (at + 4 <= size && bytes[at] == 0xFF) {
      const std::uint8_t marker = bytes[at + 1];
      if (marker == 0xFF) {  // fill byte
        ++at;
        continue;
      }
      if (marker == 0xDA || marker == 0xD9) break;  // the scan: no header segment follows
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        at += 2;
        continue;
      }
      const std::size_t length = BigEndian(&bytes[at + 2], 2);
      if (length < 2 || at + 2 + length > size) break;
      const std::size_t payload = at + 4, payloadSize = length - 2;
      if (marker == 0xE1 && payloadSize > sizeof kExifPrefix &&
          std::memcmp(&bytes[payload], kExifPrefix, sizeof kExifPrefix) == 0) {
        return {payload + sizeof kExifPrefix, payloadSize - sizeof kExifPrefix};
      }
      at += 2 + length;
    }
    return {};
  }
  static const std::uint8_t kPngSignature[kPngSignatureSize] = {0x89, 'P',  'N',  'G',
                                                                0x0D, 0x0A, 0x1A, 0x0A};
  if (size < kPngSignatureSize || std::memcmp(bytes.data(), kPngSignature, kPngSignatureSize) != 0) {
    return {};
  }
  std::size_t at = kPngSignatureSize;
  while (at + 12 <= size) {
    const std::size_t length = BigEndian(&bytes[at], 4);
    if (length > size - at - 12) break;
    if (std::memcmp(&bytes[at + 4], "eXIf", 4) == 0) return {at + 8, length};
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
    at += 12 + length;
  }
  return {};
}

ExifTags ReadExifTags(const std::vector<std::uint8_t>& bytes) {
  ExifTags tags;
  const ExifBlock block = FindExifBlock(bytes);
  if (block.size < 8) return tags;
  const std::uint8_t* data = bytes.data() + block.offset;
  const bool little = data[0] == 'I' && data[1] == 'I';
  if (!little && !(data[0] == 'M' && data[1] == 'M')) return tags;
  const TiffReader tiff{data, block.size, little};
  if (tiff.Get(2, 2) != 42) return tags;
  const std::size_t ifd0 = tiff.Get(4, 4);
  const std::size_t orientation = FindEntry(tiff, ifd0, kTagOrientation);
  if (orientation != 0 && tiff.Get(orientation + 2, 2) == kTypeShort) {
    const std::uint32_t value = tiff.Get(orientation + 8, 2);
    if (value >= 1 && value <= 8) tags.orientation = static_cast<int>(value);
  }
  const std::size_t pointer = FindEntry(tiff, ifd0, kTagExifPointer);
  const std::size_t exifIfd = pointer == 0 ? 0 : tiff.Get(pointer + 8, 4);
  tags.exposureTime = FindExposureTime(tiff, ifd0, exifIfd);
  const std::size_t time = FindEntry(tiff, exifIfd, kTagDateTimeOriginal);
  if (time != 0 && tiff.Get(time + 2, 2) == kTypeAscii &&
      tiff.Get(time + 4, 4) >= kCaptureTimeLength) {
    const std::size_t at = tiff.Get(time + 8, 4);
    if (tiff.Has(at, kCaptureTimeLength)) {
      std::string text(reinterpret_cast<const char*>(data + at), kCaptureTimeLength);
      bool printable = true;
      for (char c : text) printable = printable && c >= ' ' && c <= '~';
      if (printable) tags.captureTime = text;
    }
  }
  return tags;
}

RgbImage TurnUpright(RgbImage stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;  // moved, as a parameter
  const bool swapped = orientation >= 5;
  const int w = stored.width, h = stored.height;
  RgbImage upright = MakeUnfilledRgbImage(swapped ? h : w, swapped ? w : h);
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      // The stored pixel seen at (x, y).
      int column = x, row = y;
      switch (orientation) {
        case 2: column = w - 1 - x; break;
        case 3: column = w - 1 - x; row = h - 1 - y; break;
        case 4: row = h - 1 - y; break;
        case 5: column = y; row = x; break;
        case 6: column = y; row = h - 1 - x; break;
        case 7: column = w - 1 - y; row = h - 1 - x; break;
        default: column = w - 1 - y; row = x; break;  // 8
      }
      const std::size_t from = (static_cast<std::size_t>(row) * w + column) * 3;
      const std::size_t to = (static_cast<std::size_t>(y) * upright.width + x) * 3;
      for (int c = 0; c < 3; ++c) upright.pixels[to + c] = stored.pixels[from + c];
    }
  }
  return upright;
}

void InsertSrgbChunk(std::vector<std::uint8_t>& png) {
  // Signature, then IHDR: length, type, 13 bytes, CRC.
  const std::size_t afterHeader = kPngSignatureSize + 4 + 4 + 13 + 4;
  if (png.size() < afterHeader || std::memcmp(&png[kPngSignatureSize + 4], "IHDR", 4) != 0) {
    return;
  }
  std::vector<std::uint8_t> chunk;
  PutBig(chunk, 1, 4);
  for (char c : {'s', 'R', 'G', 'B'}) chunk.push_back(static_cast<std::uint8_t>(c));
  chunk.push_back(0);  // perceptual rendering intent
  PutBig(chunk, Crc32(chunk.data() + 4, chunk.size() - 4), 4);
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk.begin(), chunk.end());
}

std::vector<std::uint8_t> ExifSegment(const std::string& captureTime) {
  const bool timed = captureTime.size() == kCaptureTimeLength;
  // Big-endian TIFF: header, IFD0 (Orientation and, with a time, the
  // pointer to the Exif IFD), the Exif IFD, the time.
  std::vector<std::uint8_t> tiff = {'M', 'M', 0, 42};
  PutBig(tiff, 8, 4);
  const std::uint32_t entries = timed ? 2 : 1;
  const std::uint32_t exifIfd = 8 + 2 + 12 * entries + 4;
  PutBig(tiff, entries, 2);
  PutEntry(tiff, kTagOrientation, kTypeShort, 1, 1u << 16);  // the short in the first half
  if (timed) PutEntry(tiff, kTagExifPointer, kTypeLong, 1, exifIfd);
  PutBig(tiff, 0, 4);
  if (timed) {
    PutBig(tiff, 1, 2);
    PutEntry(tiff, kTagDateTimeOriginal, kTypeAscii, kCaptureTimeLength + 1, exifIfd + 2 + 12 + 4);
    PutBig(tiff, 0, 4);
    tiff.insert(tiff.end(), captureTime.begin(), captureTime.end());
    tiff.push_back(0);
  }
  std::vector<std::uint8_t> segment = {0xFF, 0xE1};
  PutBig(segment, static_cast<std::uint32_t>(2 + sizeof kExifPrefix + tiff.size()), 2);
  segment.insert(segment.end(), kExifPrefix, kExifPrefix + sizeof kExifPrefix);
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  return segment;
}

std::size_t ExifSegmentPlace(const std::uint8_t* jpeg, std::size_t size) {
  if (size < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
  std::size_t at = 2;
  if (jpeg[2] == 0xFF && jpeg[3] == 0xE0 && size >= 6) {
    const std::size_t length = BigEndian(&jpeg[4], 2);
    if (at + 2 + length <= size) at += 2 + length;
  }
  return at;
}

void InsertExifSegment(std::vector<std::uint8_t>& jpeg, const std::string& captureTime) {
  const std::size_t at = ExifSegmentPlace(jpeg.data(), jpeg.size());
  if (at == 0) return;
  const std::vector<std::uint8_t> segment = ExifSegment(captureTime);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
}

}  // namespace quorvel_hdr
