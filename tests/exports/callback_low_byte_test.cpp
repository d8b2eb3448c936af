// Only the low byte of the callback's answer counts. A host whose boolean is
// wider than a byte may leave garbage above it: 0x100 must let the call go
// on, while any nonzero low byte (1, 0x80, 0xFF) stops it. The answers are
// produced by tiny hand-written functions so that the upper bits of the
// return register really are set, which no C++ function returning uint8_t
// would do.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/temp_dir.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(_WIN32))

// Both x86-64 conventions (System V and Windows) return in eax; only ELF
// knows symbol types. On 32-bit Windows the callback is __stdcall: its C name
// carries an underscore and the size of its arguments, and it pops them.
#if defined(__i386__)
#define QUORVEL_TEST_SYMBOL(name) "_" #name "@8"
#define QUORVEL_TEST_RETURN "ret $8"
#else
#define QUORVEL_TEST_SYMBOL(name) #name
#define QUORVEL_TEST_RETURN "ret"
#endif
#if defined(_WIN32)
#define QUORVEL_TEST_FUNCTION_TYPE(name) ""
#else
#define QUORVEL_TEST_FUNCTION_TYPE(name) ".type " #name ",@function\n"
#endif

#define QUORVEL_TEST_ANSWER(name, value)                                  \
  asm(".text\n.globl " QUORVEL_TEST_SYMBOL(name) "\n"                      \
      QUORVEL_TEST_FUNCTION_TYPE(name) QUORVEL_TEST_SYMBOL(name)           \
      ":\n  movl $" #value ", %eax\n  " QUORVEL_TEST_RETURN "\n");         \
  extern "C" uint8_t QUORVEL_CALL name(int32_t, int32_t);

QUORVEL_TEST_ANSWER(QuorvelAnswer0x100, 0x100)
QUORVEL_TEST_ANSWER(QuorvelAnswer0xFFFFFF00, 0xFFFFFF00)
QUORVEL_TEST_ANSWER(QuorvelAnswer0x101, 0x101)
QUORVEL_TEST_ANSWER(QuorvelAnswer0x80, 0x80)

namespace {

struct AnswerCase {
  ProgressCallback callback;
  bool stops;
};

const AnswerCase kAnswers[] = {
    {QuorvelAnswer0x100, false},
    {QuorvelAnswer0xFFFFFF00, false},
    {QuorvelAnswer0x101, true},
    {QuorvelAnswer0x80, true},
};

TEST(CallbackLowByte, MergeLooksOnlyAtTheLowByte) {
  std::vector<float> weights(256, 1.0f);
  std::vector<float> response(256, 0.5f);
  const float* curves[3] = {response.data(), response.data(), response.data()};
  const float inverseExposure = 1.0f;
  std::vector<uint8_t> image(10 * 10 * 3, 100);
  const uint8_t* images[1] = {image.data()};
  for (const AnswerCase& answer : kAnswers) {
    quorvel_test::TempDir dir;
    const std::string path = dir.File("out.radiance");
    ::Run(weights.data(), curves, 256, 10, 10, &inverseExposure, path.c_str(), 1,
        images, answer.callback);
    if (answer.stops) {
      EXPECT_FALSE(quorvel_test::FileExists(path));
    } else {
      EXPECT_EQ(quorvel_test::ReadWholeFile(path).size(), 10u * 10u * 12u);
    }
  }
}

TEST(CallbackLowByte, RescaleLooksOnlyAtTheLowByte) {
  std::vector<uint8_t> source(8 * 8 * 3, 77);
  for (const AnswerCase& answer : kAnswers) {
    std::vector<uint8_t> target(8 * 8 * 3, 1);
    RunRescale_Byte(-0.5f, source.data(), target.data(), 8, 8, 8, 8,
                    answer.callback);
    // Stopping at row 0 leaves the result untouched; going on copies the
    // source exactly.
    EXPECT_EQ(target, answer.stops ? std::vector<uint8_t>(8 * 8 * 3, 1) : source);
  }
}

}  // namespace

#endif
