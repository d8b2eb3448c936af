// What a file holds, told from its first bytes whatever it is called: only
// the formats the tool reads reach a decoder, and anything else is refused
// with a word on what it appears to be.
#ifndef QUORVEL_TOOLS_PICTURES_PICTURE_SIGNATURES_H
#define QUORVEL_TOOLS_PICTURES_PICTURE_SIGNATURES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel_hdr {

// kHdr is Radiance RGBE ("#?RADIANCE" or "#?RGBE"), kExr OpenEXR. The
// libraries' own radiance file has no signature and is never sniffed.
enum class PictureFormat { kPng, kJpeg, kHdr, kExr, kOther };

// Enough of a file's beginning to tell every signature below apart.
constexpr std::size_t kSignatureBytes = 32;

PictureFormat SniffPictureFormat(const std::uint8_t* bytes, std::size_t size);
PictureFormat SniffPictureFormat(const std::vector<std::uint8_t>& bytes);

// "a PNG picture", "a TGA picture (by its header)", "a GIF picture", "a
// text file", "no picture format the tool knows": the words for a refusal.
std::string WhatItAppearsToBe(const std::uint8_t* bytes, std::size_t size);

// The first kSignatureBytes of the file (fewer when it is shorter); fails
// naming the file when it cannot be opened.
std::vector<std::uint8_t> ReadSignature(const std::string& path);

}  // namespace quorvel_hdr

#endif
