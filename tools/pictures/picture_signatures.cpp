#include "pictures/picture_signatures.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/tool_error.h"

namespace quorvel_hdr {
namespace {

bool StartsWith(const std::uint8_t* bytes, std::size_t size, const char* text,
                std::size_t length) {
  return size >= length && std::memcmp(bytes, text, length) == 0;
}

#define QUORVEL_STARTS_WITH(literal) StartsWith(bytes, size, literal, sizeof(literal) - 1)

// TGA has no signature: its 18-byte header is judged as stb judges it
// (a colour map type of 0 or 1, a known image type, a plausible depth).
bool LooksLikeTga(const std::uint8_t* bytes, std::size_t size) {
  if (size < 18 || bytes[1] > 1) return false;
  const int type = bytes[2];
  const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 ||
                         type == 11;
  const int depth = bytes[16];
  const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  const bool hasSize = (bytes[12] | bytes[13]) != 0 && (bytes[14] | bytes[15]) != 0;
  return knownType && knownDepth && hasSize;
}

bool LooksLikeText(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return false;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t c = bytes[i];
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
    if (c == 0x7F) return false;
  }
  return true;
}

}  // namespace

PictureFormat SniffPictureFormat(const std::uint8_t* bytes, std::size_t size) {
  if (QUORVEL_STARTS_WITH("\x89PNG\r\n\x1A\n")) return PictureFormat::kPng;
  if (QUORVEL_STARTS_WITH("\xFF\xD8\xFF")) return PictureFormat::kJpeg;
  if (QUORVEL_STARTS_WITH("#?RADIANCE\n") || QUORVEL_STARTS_WITH("#?RGBE\n")) {
    return PictureFormat::kHdr;
  }
  if (QUORVEL_STARTS_WITH("\x76\x2F\x31\x01")) return PictureFormat::kExr;
  return PictureFormat::kOther;
}

PictureFormat SniffPictureFormat(const std::vector<std::uint8_t>& bytes) {
  return SniffPictureFormat(bytes.data(), bytes.size());
}

std::string WhatItAppearsToBe(const std::uint8_t* bytes, std::size_t size) {
  switch (SniffPictureFormat(bytes, size)) {
    case PictureFormat::kPng: return "a PNG picture";
    case PictureFormat::kJpeg: return "a JPEG picture";
    case PictureFormat::kHdr: return "a Radiance .hdr file";
    case PictureFormat::kExr: return "an OpenEXR file";
    case PictureFormat::kOther: break;
  }
  if (size == 0) return "an empty file";
  if (QUORVEL_STARTS_WITH("GIF87a") || QUORVEL_STARTS_WITH("GIF89a")) return "a GIF picture";
  if (QUORVEL_STARTS_WITH("BM")) return "a BMP picture";
  if (QUORVEL_STARTS_WITH("II*\0") || QUORVEL_STARTS_WITH("MM\0*")) return "a TIFF picture";
  if (size >= 12 && QUORVEL_STARTS_WITH("RIFF") && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
    return "a WebP picture";
  }
  if (QUORVEL_STARTS_WITH("8BPS")) return "a Photoshop file";
  if (QUORVEL_STARTS_WITH("qoif")) return "a QOI picture";
  if (QUORVEL_STARTS_WITH("\0\0\0\x0CjP  ") || QUORVEL_STARTS_WITH("\xFF\x4F\xFF\x51")) {
    return "a JPEG 2000 picture";
  }
  if (size >= 12 && std::memcmp(bytes + 4, "ftyp", 4) == 0) return "an HEIF/AVIF or MP4 file";
  if (QUORVEL_STARTS_WITH("%PDF")) return "a PDF document";
  if (QUORVEL_STARTS_WITH("PK\x03\x04")) return "a zip archive";
  if (QUORVEL_STARTS_WITH("\x1F\x8B")) return "a gzip archive";
  if (size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      (bytes[2] == '\n' || bytes[2] == ' ' || bytes[2] == '\r')) {
    return "a PNM (netpbm) picture";
  }
  if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    return "the start of a JPEG without the marker after it";
  }
  if (LooksLikeTga(bytes, size)) return "a TGA picture (by its header)";
  if (LooksLikeText(bytes, size)) return "a text file";
  return "no picture format the tool knows";
}

#undef QUORVEL_STARTS_WITH

std::vector<std::uint8_t> ReadSignature(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) Fail("cannot read " + path + ": it is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path + ": no such file or no permission");
  std::vector<std::uint8_t> bytes(kSignatureBytes);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace quorvel_hdr
