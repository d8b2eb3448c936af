// Controller for the fault-injection builds of the libraries.
//
// Those builds compile the library sources with QUORVEL_FAULT_INJECTION, so
// every allocation and stream operation first asks FaultInjected whether it
// is to fail. The controller answers: it counts the hits of each site and
// fails the planned one (or every one from it on).
//
// The test binaries are also linked with -Wl,--wrap for the C allocation and
// stream functions, so the controller sees what the library code calls behind
// the seam. Comparing the two tells whether anything allocates or touches a
// stream without first passing the seam.
#ifndef QUORVEL_TESTS_SUPPORT_FAULT_CONTROLLER_H
#define QUORVEL_TESTS_SUPPORT_FAULT_CONTROLLER_H

#include <cstdint>
#include <string>

#include "common/fault_injection.h"

namespace quorvel_test {

using quorvel::FaultSite;

constexpr int kFaultSiteCount = 5;
const char* FaultSiteName(FaultSite site);

// Forgets all hits, plans nothing, zeroes the call counters.
void ResetFaults();

// Fails hit number `hit` (1-based) of `site`; with `persistent`, every later
// hit of that site fails too.
void PlanFault(FaultSite site, std::int64_t hit, bool persistent);

// Makes the one read that would deliver the byte at offset `byte` of the
// stream (counting what every read since ResetFaults delivered) stop just
// before it: a short read in the middle of a file. Later reads deliver in
// full again, from where the stream then stands.
void PlanShortRead(std::int64_t byte);

std::int64_t FaultHits(FaultSite site);
std::int64_t FaultsInjected();  // over all sites

// The test's progress callback tells the controller about each report, so it
// knows what had been reported when the first planned fault fired.
void NoteReport(std::int32_t step);
std::int64_t ReportsBeforeFirstFault();  // -1 while no fault fired
std::int32_t LastStepBeforeFirstFault();  // -1 when none was reported

// What the linked code called behind the seam while counting was on.
struct WrappedCalls {
  std::int64_t allocations = 0;       // malloc and posix_memalign that succeeded
  std::int64_t releases = 0;          // free of a non-null block
  std::int64_t opens = 0;             // fopen that succeeded
  std::int64_t closes = 0;            // fclose
  std::int64_t writes = 0;            // fwrite
  std::int64_t reads = 0;             // fread
  std::int64_t bytesRead = 0;         // what those freads delivered
  std::int64_t bypasses = 0;          // anything the libraries must never call
  std::string firstBypass;            // name of the first such call
};

// Counts only while on, so the test's own set-up is not mixed in.
void CountWrappedCalls(bool on);
WrappedCalls CountedCalls();

// Empty when the wrapped calls agree with the seam's hits over the counted
// window (every call behind the seam passed it first, every block and stream
// was given back); otherwise a description of the disagreement.
std::string SeamDisagreement();

}  // namespace quorvel_test

#endif
