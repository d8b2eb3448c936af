// 32-bit Windows hosts (.NET's DllImport, VB6, Delphi) call the exports and
// the progress callback as __stdcall and keep the stack 4-byte aligned only.
// The DLLs are loaded by name and each export called through a pointer
// declared as such a host declares it, thousands of times: the callee must
// remove exactly its own arguments, keep the registers a caller relies on,
// and run its SSE2 and AVX2 code on a stack at any 4-byte offset.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

// QuorvelCallShifted(function, arguments, count, shift): pushes the `count`
// 32-bit `arguments` (the last first, as C does) onto a stack that stood
// `shift` bytes below a 16-byte boundary, calls `function`, and returns by
// how many bytes the stack pointer then differs from where it stood before
// the pushes: 0 for a __stdcall callee that removed its arguments, minus
// their size for one that left them. Written by hand so that nothing a
// compiler does keeps the stack aligned or hides a wrong adjustment.
extern "C" std::int32_t QuorvelCallShifted(const void* function,
                                           const std::uint32_t* arguments,
                                           std::int32_t count,
                                           std::int32_t shift);
asm(".text\n"
    ".globl _QuorvelCallShifted\n"
    "_QuorvelCallShifted:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  pushl %ebx\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "  andl $-16, %esp\n"
    "  subl 20(%ebp), %esp\n"
    "  movl %esp, %edi\n"
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  pushl -4(%esi,%ecx,4)\n"
    "  decl %ecx\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *%eax\n"
    "  movl %esp, %eax\n"
    "  subl %edi, %eax\n"
    "  leal -12(%ebp), %esp\n"
    "  popl %ebx\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace quorvel_test {
namespace {

// As a host declares them, not taken from our headers.
using HostProgress = std::uint8_t(__stdcall*)(std::int32_t, std::int32_t);
using HostRun = void(__stdcall*)(const float*, const float* const*, std::int32_t,
                                 std::int32_t, std::int32_t, const float*,
                                 const char*, std::int32_t,
                                 const std::uint8_t* const*, HostProgress);
using HostRescaleByte = void(__stdcall*)(float, const std::uint8_t*,
                                         std::uint8_t*, std::int32_t,
                                         std::int32_t, std::int32_t,
                                         std::int32_t, HostProgress);
using HostRescaleSingle = void(__stdcall*)(float, const char*, float*,
                                           std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t,
                                           HostProgress);
static_assert(std::is_same<ProgressCallback, HostProgress>::value,
              "the header's callback must be __stdcall here");
static_assert(std::is_same<decltype(&Run), HostRun>::value &&
                  std::is_same<decltype(&RunRescale_Byte), HostRescaleByte>::value &&
                  std::is_same<decltype(&RunRescale_Single), HostRescaleSingle>::value,
              "the header's exports must be __stdcall here");

constexpr int kCalls = 2000;
constexpr std::int32_t kShifts[] = {0, 4, 8, 12};

std::int32_t reports = 0;
std::uint8_t __stdcall CountReport(std::int32_t, std::int32_t) {
  ++reports;
  return 0;
}

template <typename Function>
Function Export(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

std::uint32_t Word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint32_t Word(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::uint32_t Word(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::uintptr_t StackPointer() {
  std::uintptr_t esp;
  asm volatile("movl %%esp, %0" : "=r"(esp));
  return esp;
}

class Stdcall : public ::testing::Test {
 protected:
  void SetUp() override {
    merge_ = LoadLibraryA("Quorvel.ApplyResponse.dll");
    rescale_ = LoadLibraryA("Quorvel.Rescale.dll");
    ASSERT_NE(merge_, nullptr);
    ASSERT_NE(rescale_, nullptr);
    run_ = Export<HostRun>(merge_, "Run");
    byte_ = Export<HostRescaleByte>(rescale_, "RunRescale_Byte");
    single_ = Export<HostRescaleSingle>(rescale_, "RunRescale_Single");
    ASSERT_NE(run_, nullptr);
    ASSERT_NE(byte_, nullptr);
    ASSERT_NE(single_, nullptr);
  }
  void TearDown() override {
    if (rescale_ != nullptr) FreeLibrary(rescale_);
    if (merge_ != nullptr) FreeLibrary(merge_);
  }

  HMODULE merge_ = nullptr, rescale_ = nullptr;
  HostRun run_ = nullptr;
  HostRescaleByte byte_ = nullptr;
  HostRescaleSingle single_ = nullptr;
};

// Plain C++ calls through the host's pointers: a callee that left its
// arguments would move the stack pointer by their size on every call.
TEST_F(Stdcall, TypedPointersLeaveTheStackWhereItWas) {
  const MergeSeries in = MakeMergeSeries(12, 9, 3, 7);
  const std::vector<std::uint8_t> image = MakePackedImage(16, 8, 5);
  TempDir dir;
  const std::string path = dir.File("typed.rad");
  std::vector<std::uint8_t> bytes(24 * 5 * 3), firstBytes;
  std::vector<float> floats(7 * 13 * 3), firstFloats;
  reports = 0;
  const std::uintptr_t before = StackPointer();
  for (int i = 0; i < kCalls; ++i) {
    if (i % 10 == 0) {
      run_(in.weights.data(), in.curvePointers, 256, in.width, in.height,
           in.inverseExposures.data(), path.c_str(), in.imageCount,
           in.imagePointers.data(), CountReport);
    }
    byte_(-0.5f, image.data(), bytes.data(), 16, 8, 24, 5, CountReport);
    single_(-0.75f, path.c_str(), floats.data(), in.width, in.height, 7, 13,
            CountReport);
    if (i == 0) {
      firstBytes = bytes;
      firstFloats = floats;
    }
  }
  const std::uintptr_t after = StackPointer();
  EXPECT_EQ(before, after);
  EXPECT_EQ(bytes, firstBytes);
  EXPECT_EQ(floats, firstFloats);
  EXPECT_GT(reports, 3 * kCalls);
}

// Each export from a stack at every 4-byte offset from a 16-byte boundary,
// with its arguments pushed by hand: the same results as the typed call,
// and the stack pointer exactly where it was after every call.
TEST_F(Stdcall, EveryStackOffsetGivesTheSameResults) {
  const MergeSeries in = MakeMergeSeries(12, 9, 3, 7);
  const std::vector<std::uint8_t> image = MakePackedImage(40, 6, 9);
  TempDir dir;
  const std::string reference = dir.File("reference.rad");
  const std::string path = dir.File("shifted.rad");
  run_(in.weights.data(), in.curvePointers, 256, in.width, in.height,
       in.inverseExposures.data(), reference.c_str(), in.imageCount,
       in.imagePointers.data(), nullptr);
  std::vector<std::uint8_t> expectedBytes(57 * 11 * 3);
  byte_(-0.5f, image.data(), expectedBytes.data(), 40, 6, 57, 11, nullptr);
  std::vector<float> expectedFloats(29 * 17 * 3);
  single_(-0.5f, reference.c_str(), expectedFloats.data(), in.width, in.height,
          29, 17, nullptr);

  for (std::int32_t shift : kShifts) {
    std::vector<std::uint8_t> bytes(expectedBytes.size());
    std::vector<float> floats(expectedFloats.size());
    const std::uint32_t runArguments[] = {
        Word(in.weights.data()), Word(in.curvePointers), Word(256),
        Word(in.width), Word(in.height), Word(in.inverseExposures.data()),
        Word(path.c_str()), Word(in.imageCount), Word(in.imagePointers.data()),
        Word(reinterpret_cast<const void*>(CountReport))};
    const std::uint32_t byteArguments[] = {
        Word(-0.5f), Word(image.data()), Word(bytes.data()), Word(40), Word(6),
        Word(57), Word(11), Word(reinterpret_cast<const void*>(CountReport))};
    const std::uint32_t singleArguments[] = {
        Word(-0.5f), Word(path.c_str()), Word(floats.data()), Word(in.width),
        Word(in.height), Word(29), Word(17),
        Word(reinterpret_cast<const void*>(CountReport))};
    int moved = 0;
    for (int i = 0; i < kCalls; ++i) {
      if (i % 10 == 0) {
        moved += QuorvelCallShifted(reinterpret_cast<const void*>(run_),
                                    runArguments, 10, shift) != 0;
      }
      moved += QuorvelCallShifted(reinterpret_cast<const void*>(byte_),
                                  byteArguments, 8, shift) != 0;
      moved += QuorvelCallShifted(reinterpret_cast<const void*>(single_),
                                  singleArguments, 8, shift) != 0;
    }
    EXPECT_EQ(moved, 0) << "shift " << shift;
    EXPECT_EQ(ReadWholeFile(path), ReadWholeFile(reference)) << "shift " << shift;
    EXPECT_EQ(bytes, expectedBytes) << "shift " << shift;
    EXPECT_EQ(floats, expectedFloats) << "shift " << shift;
  }
}

}  // namespace
}  // namespace quorvel_test
