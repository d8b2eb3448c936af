/*
 * Quorvel.ProgressRelay: stands between a resize or merge and the Python
 * binding's progress callback, so that the library's reports reach Python
 * only as often as Python can take them.
 *
 * A ctypes callback must take the interpreter's lock at every report. A
 * resize reports about every hundredth of its rows and columns, every few
 * microseconds on a small picture, and calls on several threads then queue
 * for the lock at nearly every report: eight threads resizing 1000 x 1000
 * pictures with a progress function scaled 1.6x instead of 6x. This relay,
 * plain C with no Python in it, is the callback the library calls: it
 * counts every report and passes one on to the binding's callback only when
 * the last one passed on is at least `interval` nanoseconds old (the first
 * report always), and once that callback has asked to stop it says so at
 * every report.
 *
 * The library reports on the caller's thread and its callback takes no
 * context, so the relay of a call is found in a thread-local slot, set by
 * RelayEnter before the call and restored by RelayLeave after it (a call
 * made from within a progress function nests). This is a shared library
 * with no Python API: the package stays py3-none.
 */
#define _POSIX_C_SOURCE 199309L /* clock_gettime */
#include <stdint.h>
#include <time.h>

#if defined(__GNUC__)
#  define RELAY_API __attribute__((visibility("default")))
/* Initial-exec: the slot lies in the static TLS block that glibc keeps room
 * in for libraries loaded later, so no __tls_get_addr, and the relay needs
 * nothing of the dynamic loader but libc. */
#  define RELAY_THREAD_LOCAL __thread __attribute__((tls_model("initial-exec")))
#else
#  error "the relay is built with GCC or Clang"
#endif

typedef uint8_t (*RelayCallback)(int32_t step, int32_t total);

/* One call's relay, owned by the binding; its layout is mirrored there. */
typedef struct RelayState {
  RelayCallback forward;       /* the binding's callback */
  int64_t interval;            /* nanoseconds between reports passed on */
  int64_t next;                /* no report is passed on before this time */
  int32_t reports;             /* every report the library made */
  uint8_t stop;                /* what the binding's callback last answered */
  struct RelayState* previous; /* the thread's relay before this one */
} RelayState;

static RELAY_THREAD_LOCAL RelayState* current;

static int64_t Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

RELAY_API void RelayEnter(RelayState* state) {
  state->previous = current;
  current = state;
}

RELAY_API void RelayLeave(RelayState* state) { current = state->previous; }

RELAY_API uint8_t RelayReport(int32_t step, int32_t total) {
  RelayState* state = current;
  if (state == 0) return 0;
  ++state->reports;
  if (state->stop) return state->stop;
  if (state->reports > 1 && state->interval > 0) {
    const int64_t now = Now();
    if (now < state->next) return 0;
    state->next = now + state->interval;
  } else if (state->interval > 0) {
    state->next = Now() + state->interval;
  }
  state->stop = state->forward(step, total);
  return state->stop;
}
