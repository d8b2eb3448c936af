// Which implementation of the per-pixel merge a call uses. Every path gives
// the same bits; they differ only in speed. The export always asks for the
// best one the CPU offers; the others exist so that tests can force each in
// turn and compare it with the plain form.
#ifndef QUORVEL_MERGE_MERGE_PATH_H
#define QUORVEL_MERGE_MERGE_PATH_H

namespace quorvel {

enum class MergePath {
  kPlain,   // one pixel at a time, step by step as written
  kTables,  // per-call tables, one pixel at a time, any CPU
  kSse2,    // per-call tables, four pixels at a time (every x86-64 CPU)
  kAvx2,    // per-call tables, eight pixels at a time (AVX2 CPUs only)
  kBest,    // the fastest path this CPU supports
};

}  // namespace quorvel

#endif
