/*
 * A preloaded allocator for the bindings' tests: it refuses every request of
 * at least QUORVEL_REFUSE_BYTES bytes that comes from one of the Quorvel
 * libraries, and passes everything else (the interpreter's, the runtime's,
 * NumPy's) to glibc. The libraries cannot report such a failure through their
 * C contract, so this is how the tests show what a binding makes of it.
 *
 *   LD_PRELOAD=libquorvel_refuse_allocations.so QUORVEL_REFUSE_BYTES=65536 ...
 *
 * glibc's own entry points are used for the real work, not dlsym, which may
 * itself allocate while the first malloc is being resolved.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

extern void* __libc_malloc(size_t bytes);
extern void* __libc_memalign(size_t alignment, size_t bytes);

static size_t RefusedFrom(void) {
  const char* text = getenv("QUORVEL_REFUSE_BYTES");
  if (text == NULL || *text == '\0') return (size_t)-1;
  return (size_t)strtoull(text, NULL, 10);
}

static int FromQuorvel(const void* caller) {
  Dl_info info;
  if (dladdr(caller, &info) == 0 || info.dli_fname == NULL) return 0;
  return strstr(info.dli_fname, "Quorvel") != NULL;
}

void* malloc(size_t bytes) {
  if (bytes >= RefusedFrom() && FromQuorvel(__builtin_return_address(0))) {
    errno = ENOMEM;
    return NULL;
  }
  return __libc_malloc(bytes);
}

int posix_memalign(void** block, size_t alignment, size_t bytes) {
  if (bytes >= RefusedFrom() && FromQuorvel(__builtin_return_address(0))) {
    return ENOMEM;
  }
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* got = __libc_memalign(alignment, bytes);
  if (got == NULL) return ENOMEM;
  *block = got;
  return 0;
}
