// The DLLs in a long-running host: loaded and unloaded many times, each load
// followed by a call, without the process gaining handles or memory; and the
// version resource that Windows shows in a DLL's properties.
#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/apply_response.h"
#include "quorvel/rescale.h"
#include "support/temp_dir.h"
#include "support/test_inputs.h"

namespace quorvel_test {
namespace {

using RunFunction = decltype(&Run);
using RescaleByteFunction = decltype(&RunRescale_Byte);
using RescaleSingleFunction = decltype(&RunRescale_Single);

template <typename Function>
Function Export(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// One load of each DLL with a call of each export, then both unloaded.
// False when a load or an export lookup failed.
bool LoadCallUnload(const TempDir& dir, const MergeSeries& in,
                    const std::vector<std::uint8_t>& image) {
  HMODULE merge = LoadLibraryA("Quorvel.ApplyResponse.dll");
  HMODULE rescale = LoadLibraryA("Quorvel.Rescale.dll");
  bool found = merge != nullptr && rescale != nullptr;
  if (found) {
    auto run = Export<RunFunction>(merge, "Run");
    auto byte = Export<RescaleByteFunction>(rescale, "RunRescale_Byte");
    auto single = Export<RescaleSingleFunction>(rescale, "RunRescale_Single");
    found = run != nullptr && byte != nullptr && single != nullptr;
    if (found) {
      const std::string path = dir.File("loop.rad");
      run(in.weights.data(), in.curvePointers, 256, in.width, in.height,
          in.inverseExposures.data(), path.c_str(), in.imageCount,
          in.imagePointers.data(), nullptr);
      std::vector<std::uint8_t> bytes(6 * 5 * 3);
      byte(-0.5f, image.data(), bytes.data(), 8, 4, 6, 5, nullptr);
      std::vector<float> floats(6 * 5 * 3);
      single(-0.5f, path.c_str(), floats.data(), in.width, in.height, 6, 5,
             nullptr);
    }
  }
  if (rescale != nullptr) FreeLibrary(rescale);
  if (merge != nullptr) FreeLibrary(merge);
  return found;
}

struct Usage {
  DWORD handles = 0;
  SIZE_T privateBytes = 0;
};

// The process's handles in the system's handle list (information class
// 16, SystemHandleInformation), for where GetProcessHandleCount is a stub
// that answers 0 (Wine).
DWORD HandlesInSystemList() {
  struct Entry {
    ULONG process;
    UCHAR type, flags;
    USHORT value;
    PVOID object;
    ACCESS_MASK access;
  };
  std::vector<std::uint8_t> buffer(1 << 20);
  for (;;) {
    ULONG needed = 0;
    const NTSTATUS status = NtQuerySystemInformation(
        static_cast<SYSTEM_INFORMATION_CLASS>(16), buffer.data(),
        static_cast<ULONG>(buffer.size()), &needed);
    if (status == 0) break;
    if (buffer.size() >= (1u << 28)) return 0;
    buffer.resize(buffer.size() * 2);
  }
  const ULONG count = *reinterpret_cast<const ULONG*>(buffer.data());
  const Entry* entries = reinterpret_cast<const Entry*>(buffer.data() + sizeof(void*));
  DWORD mine = 0;
  for (ULONG i = 0; i < count; ++i) {
    if (entries[i].process == GetCurrentProcessId()) ++mine;
  }
  return mine;
}

// The committed private pages of the process, summed over its address
// space, for where GetProcessMemoryInfo leaves PrivateUsage at 0 (Wine).
SIZE_T CommittedPrivateBytes() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION region;
  const char* address = nullptr;
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += region.RegionSize;
    }
    const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
    if (next <= address) break;
    address = next;
  }
  return total;
}

Usage Measure() {
  Usage usage;
  if (!GetProcessHandleCount(GetCurrentProcess(), &usage.handles) ||
      usage.handles == 0) {
    usage.handles = HandlesInSystemList();
  }
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(),
                       reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  usage.privateBytes = counters.PrivateUsage;
  if (usage.privateBytes == 0) usage.privateBytes = CommittedPrivateBytes();
  return usage;
}

// A warm-up lets the C runtime and the loader reach their steady state
// (first-use allocations, the loader's caches); after it, hundreds of rounds
// may move the counts by a little noise, but a leak of one handle or one
// working buffer per round would show many times over.
TEST(WindowsLoading, RepeatedLoadAndUnloadKeepsHandlesAndMemory) {
  constexpr int kWarmUp = 20, kRounds = 300;
  constexpr DWORD kHandleTolerance = 4;
  constexpr SIZE_T kMemoryTolerance = 512 * 1024;  // one round leaks > 4 KiB
  TempDir dir;
  const MergeSeries in = MakeMergeSeries(16, 16, 2, 3);
  const std::vector<std::uint8_t> image = MakePackedImage(8, 4, 9);
  ASSERT_EQ(GetModuleHandleA("Quorvel.ApplyResponse.dll"), nullptr)
      << "the test must not be linked with the DLLs";
  for (int i = 0; i < kWarmUp; ++i) ASSERT_TRUE(LoadCallUnload(dir, in, image));
  const Usage before = Measure();
  ASSERT_GT(before.handles, 0u);
  ASSERT_GT(before.privateBytes, 0u);
  for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(LoadCallUnload(dir, in, image));
  const Usage after = Measure();
  EXPECT_LE(after.handles, before.handles + kHandleTolerance)
      << before.handles << " handles before, " << after.handles << " after";
  EXPECT_LE(after.privateBytes, before.privateBytes + kMemoryTolerance)
      << before.privateBytes << " private bytes before, " << after.privateBytes
      << " after";
  EXPECT_EQ(GetModuleHandleA("Quorvel.ApplyResponse.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA("Quorvel.Rescale.dll"), nullptr);
}

std::string StringValue(const std::vector<char>& info, const char* name) {
  void* value = nullptr;
  UINT length = 0;
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), key.c_str(), &value, &length) || length == 0) {
    return "";
  }
  return std::string(static_cast<const char*>(value));
}

// Explorer's Details tab reads these fields: the fixed version numbers and
// the strings, all from the project's one version.
TEST(WindowsVersionResource, BothDllsCarryTheProjectVersion) {
  for (const char* dll : {"Quorvel.ApplyResponse.dll", "Quorvel.Rescale.dll"}) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    ASSERT_GT(size, 0u) << dll << " has no version resource";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(dll, 0, size, info.data())) << dll;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\",
                               reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const std::string fixedVersion =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
        std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(fixedVersion, QUORVEL_EXPECTED_VERSION) << dll;
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL)) << dll;
    EXPECT_EQ(StringValue(info, "FileVersion"), QUORVEL_EXPECTED_VERSION) << dll;
    EXPECT_EQ(StringValue(info, "ProductVersion"), QUORVEL_EXPECTED_VERSION) << dll;
    EXPECT_EQ(StringValue(info, "ProductName"), "Quorvel") << dll;
    EXPECT_EQ(StringValue(info, "OriginalFilename"), dll);
    EXPECT_FALSE(StringValue(info, "FileDescription").empty()) << dll;
  }
}

}  // namespace
}  // namespace quorvel_test
