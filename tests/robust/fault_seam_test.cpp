// The fault controller itself: it must notice whatever slips past the seam,
// or the fault tests of the libraries would prove nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "common/memory.h"
#include "common/platform_file.h"
#include "support/fault_controller.h"
#include "support/temp_dir.h"

namespace quorvel_test {
namespace {

struct SeamRow {
  const char* name;
  std::function<void(const std::string& path)> body;
  bool agrees;
};

void* volatile g_sink;
// What a row leaves behind on purpose, tidied after counting.
void* g_leftBlock = nullptr;
std::FILE* g_leftStream = nullptr;

const SeamRow kSeamRows[] = {
    {"allocate and release through the seam",
     [](const std::string&) {
       quorvel::Release(quorvel::Allocate(10));
       quorvel::ReleaseAligned(quorvel::AllocateAligned(64, 32));
     },
     true},
    {"stream opened, written and closed through the seam",
     [](const std::string& path) {
       std::FILE* stream = quorvel::OpenSharedForWriting(path.c_str());
       quorvel::WriteToStream(stream, "abc", 3);
       quorvel::CloseStream(stream);
     },
     true},
    {"a block that is never released",
     [](const std::string&) { g_leftBlock = quorvel::Allocate(10); },
     false},
    {"malloc behind the seam's back",
     [](const std::string&) { std::free(g_sink = std::malloc(10)); },
     false},
    {"calloc",
     [](const std::string&) { std::free(g_sink = std::calloc(2, 10)); },
     false},
    {"fopen behind the seam's back",
     [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "wb")); },
     false},
    {"a stream that is never closed",
     [](const std::string& path) {
       g_leftStream = quorvel::OpenSharedForWriting(path.c_str());
     },
     false},
    {"fputc past the write seam",
     [](const std::string& path) {
       std::FILE* stream = quorvel::OpenSharedForWriting(path.c_str());
       std::fputc('x', stream);
       quorvel::CloseStream(stream);
     },
     false},
};

TEST(FaultSeam, ControllerNoticesWhatBypassesTheSeam) {
  for (const SeamRow& row : kSeamRows) {
    TempDir dir;
    const std::string path = dir.File("file");
    ResetFaults();
    CountWrappedCalls(true);
    row.body(path);
    CountWrappedCalls(false);
    EXPECT_EQ(SeamDisagreement().empty(), row.agrees)
        << row.name << ": " << SeamDisagreement();
    quorvel::Release(g_leftBlock);
    g_leftBlock = nullptr;
    if (g_leftStream != nullptr) quorvel::CloseStream(g_leftStream);
    g_leftStream = nullptr;
  }
}

TEST(FaultSeam, PlannedHitFailsOnceOrFromThenOn) {
  for (bool persistent : {false, true}) {
    ResetFaults();
    PlanFault(FaultSite::kAllocation, 2, persistent);
    void* blocks[4];
    for (void*& block : blocks) block = quorvel::Allocate(8);
    EXPECT_NE(blocks[0], nullptr);
    EXPECT_EQ(blocks[1], nullptr);
    EXPECT_EQ(blocks[2] == nullptr, persistent);
    EXPECT_EQ(blocks[3] == nullptr, persistent);
    EXPECT_EQ(FaultHits(FaultSite::kAllocation), 4);
    for (void* block : blocks) quorvel::Release(block);
  }
}

}  // namespace
}  // namespace quorvel_test
