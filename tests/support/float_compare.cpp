/*
 * Compares floats by their bits, with NaNs taken as equal to each other, and words the mismatches
 * for GoogleTest. Both assertions rest on SameFloat for the verdict and on DescribeFloat for the
 * message.
 */
#include "float_compare.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace quorvel_test {

std::uint32_t BitsOf(float value) {
  std::uint32_t bits;
  // memcpy reads the bits without breaking the aliasing rules, as a pointer cast would.
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float FloatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

bool SameFloat(float expected, float actual) {
  if (std::isnan(expected) && std::isnan(actual)) return true;
  return BitsOf(expected) == BitsOf(actual);
}

std::string DescribeFloat(float value) {
  char text[64];
  // Nine significant digits tell any two finite floats apart, and the bits show what digits hide,
  // such as which NaN it is; 1.0f gives "1 (0x3F800000)".
  std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(value),
                static_cast<unsigned>(BitsOf(value)));
  return text;
}

::testing::AssertionResult SameFloatAssertion(const char* expectedText,
                                              const char* actualText,
                                              float expected, float actual) {
  if (SameFloat(expected, actual)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actualText << " is " << DescribeFloat(actual) << ", expected "
         << expectedText << " = " << DescribeFloat(expected);
}

::testing::AssertionResult SameFloats(const float* expected,
                                      const float* actual, std::size_t count) {
  std::size_t mismatches = 0;
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  for (std::size_t i = 0; i < count; ++i) {
    if (SameFloat(expected[i], actual[i])) continue;
    // Only the first five mismatches are spelt out, but the count runs on for the total below.
    if (++mismatches <= 5) {
      result << "\n  [" << i << "] is " << DescribeFloat(actual[i])
             << ", expected " << DescribeFloat(expected[i]);
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  result << "\n  " << mismatches << " of " << count << " values differ";
  return result;
}

}  // namespace quorvel_test
