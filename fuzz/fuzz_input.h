// Turns the fuzzer's bytes into arguments. Once the bytes run out every
// further value is zero, so short inputs are still whole calls.
#ifndef QUORVEL_FUZZ_FUZZ_INPUT_H
#define QUORVEL_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvel_fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  std::uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }

  std::uint32_t Bits32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return value;
  }

  // Any float, NaNs and infinities included.
  float AnyFloat() {
    const std::uint32_t bits = Bits32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // A value from lowest to highest inclusive (a span below 2^16).
  std::int32_t Range(std::int32_t lowest, std::int32_t highest) {
    const std::uint32_t span = static_cast<std::uint32_t>(highest - lowest) + 1;
    const std::uint32_t raw = static_cast<std::uint32_t>(Byte()) |
                              static_cast<std::uint32_t>(Byte()) << 8;
    return lowest + static_cast<std::int32_t>(raw % span);
  }

  // Copies the next `bytes` input bytes (zeros past the end).
  void Fill(void* target, std::size_t bytes) {
    auto* out = static_cast<std::uint8_t*>(target);
    const std::size_t available = offset_ < size_ ? size_ - offset_ : 0;
    const std::size_t taken = bytes < available ? bytes : available;
    if (taken > 0) std::memcpy(out, data_ + offset_, taken);
    if (bytes > taken) std::memset(out + taken, 0, bytes - taken);
    offset_ += taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace quorvel_fuzz

#endif
