/* The portable quorvel-hdr (QUORVEL_HDR_PORTABLE, the .tar.gz's) runs on
 * any Linux with glibc 2.17 or later, as the libraries beside it do, though
 * it is built on Debian 12 (glibc 2.36). A program linked there imports the
 * newest version of every glibc symbol it calls: __libc_start_main@2.34,
 * exp@2.29 and the like. Each such symbol is wrapped at link time
 * (-Wl,--wrap=NAME, which sends every reference in every object, the
 * statically linked C++ runtime's included, to __wrap_NAME) and this file
 * defines the wrapper, in one of two ways:
 *
 *   QUORVEL_BASE(name)  the symbol exists at glibc's first version for the
 *                       machine (GLIBC_2.2.5 on x86-64, GLIBC_2.17 on
 *                       arm64): the wrapper jumps to that version, bound
 *                       with .symver; the arguments stay in their registers.
 *   QUORVEL_OWN(name)   it has no old version (getentropy, arc4random, the
 *                       stat family's new entry points, the unwinder's
 *                       _dl_find_object, __libc_single_threaded): the
 *                       wrapper is ours, over calls glibc 2.17 has.
 *
 * cmake/QuorvelGlibcBaseline.cmake reads the two lists below for the --wrap options,
 * and CI stage 65 checks the result: no GLIBC_ version above 2.17, nothing
 * needed beyond libc, libm, libdl and libpthread.
 *
 * Functions that moved from libdl and libpthread into libc in glibc 2.34 are
 * bound to their old versions; glibc 2.17 finds those in libdl.so.2 and
 * libpthread.so.0, which the program names before libc.so.6 so that they
 * are searched first (a versioned symbol is looked for in every object in
 * order, and is an error only once the search reaches the file the version
 * was linked from without finding it). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__)
#define QUORVEL_GLIBC_BASE "GLIBC_2.2.5"
#define QUORVEL_TAIL_JUMP(target) "jmp " target "@PLT"
#elif defined(__aarch64__)
#define QUORVEL_GLIBC_BASE "GLIBC_2.17"
#define QUORVEL_TAIL_JUMP(target) "b " target
#else
#error "the glibc baseline is set for x86-64 and arm64 only"
#endif

/* __wrap_NAME: a jump to NAME@<first version>, through quorvel_base_NAME,
 * a name of this file that .symver turns into that versioned reference. */
#define QUORVEL_BASE(name)                                                     \
  __asm__(".symver quorvel_base_" #name ", " #name "@" QUORVEL_GLIBC_BASE "\n" \
          ".pushsection .text\n"                                               \
          ".globl __wrap_" #name "\n"                                          \
          ".hidden __wrap_" #name "\n"                                         \
          ".type __wrap_" #name ", %function\n"                                \
          "__wrap_" #name ":\n\t" QUORVEL_TAIL_JUMP("quorvel_base_" #name) "\n" \
          ".size __wrap_" #name ", . - __wrap_" #name "\n"                     \
          ".popsection\n");
/* Marks a wrapper defined in C below, for the list CMake reads. */
#define QUORVEL_OWN(name)

/* libm: new versions for faster or more exact code, same contracts. */
QUORVEL_BASE(exp)
QUORVEL_BASE(exp2)
QUORVEL_BASE(expf)
QUORVEL_BASE(hypot)
QUORVEL_BASE(log)
QUORVEL_BASE(log2)
QUORVEL_BASE(pow)
QUORVEL_BASE(powf)
/* libdl and libpthread, in libc since glibc 2.34. */
QUORVEL_BASE(dlclose)
QUORVEL_BASE(dlerror)
QUORVEL_BASE(dlopen)
QUORVEL_BASE(dlsym)
QUORVEL_BASE(__pthread_key_create)
QUORVEL_BASE(pthread_create)
QUORVEL_BASE(pthread_detach)
QUORVEL_BASE(pthread_join)
QUORVEL_BASE(pthread_kill)
QUORVEL_BASE(pthread_once)

QUORVEL_OWN(__libc_start_main)
QUORVEL_OWN(__libc_single_threaded)
QUORVEL_OWN(_dl_find_object)
QUORVEL_OWN(getentropy)
QUORVEL_OWN(arc4random)
QUORVEL_OWN(stat)
QUORVEL_OWN(lstat)
QUORVEL_OWN(fstat)
QUORVEL_OWN(fstat64)

/* ---- start-up -------------------------------------------------------------
 * glibc 2.34's start files (crt1.o) leave running the program's
 * constructors to __libc_start_main@2.34; before, the start files passed a
 * function that runs them (init), and __libc_start_main ran that. The old
 * version, which old and new glibc alike have, is given such a function:
 * _init (the .init section) and then .init_array, as glibc's own did
 * (.preinit_array is run by the dynamic loader itself). fini stays as the
 * start files pass it: the loader runs the program's .fini_array at exit. */
typedef int MainFunction(int, char**, char**);
typedef void InitFunction(int, char**, char**);
extern int quorvel_base_libc_start_main(MainFunction* main, int argc, char** argv,
                                        InitFunction* init, void (*fini)(void),
                                        void (*rtld_fini)(void), void* stack_end);
__asm__(".symver quorvel_base_libc_start_main, __libc_start_main@" QUORVEL_GLIBC_BASE);
extern void _init(void);
extern InitFunction* __init_array_start[] __attribute__((visibility("hidden")));
extern InitFunction* __init_array_end[] __attribute__((visibility("hidden")));

static void RunConstructors(int argc, char** argv, char** environment) {
  _init();
  const size_t count = (size_t)(__init_array_end - __init_array_start);
  for (size_t i = 0; i < count; ++i) __init_array_start[i](argc, argv, environment);
}

int __wrap___libc_start_main(MainFunction* main, int argc, char** argv, InitFunction* init,
                             void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
  (void)init;  /* NULL from glibc 2.34's start files */
  return quorvel_base_libc_start_main(main, argc, argv, RunConstructors, fini, rtld_fini,
                                      stack_end);
}

/* ---- the C++ runtime's reference counts -----------------------------------
 * libstdc++ skips atomic operations while glibc 2.32+'s
 * __libc_single_threaded says the process has one thread. Ours always says
 * it may have more (0), which is right under every glibc, only slower in
 * code the tool does not spend its time in. */
char __wrap___libc_single_threaded = 0;

/* ---- the unwinder ---------------------------------------------------------
 * libgcc's unwinder, built against glibc 2.35+, asks _dl_find_object for
 * the exception-handling frame header (PT_GNU_EH_FRAME) of the object
 * holding an address, and finds no handler if that fails: every thrown
 * exception would end the program. The same from dl_iterate_phdr (glibc
 * 2.2.5), which the unwinder used before; only the fields the unwinder
 * reads are filled (no link map). */
struct ObjectSearch {
  uintptr_t address;
  struct dl_find_object* result;
};

static int FindObject(struct dl_phdr_info* info, size_t size, void* data) {
  (void)size;
  struct ObjectSearch* search = data;
  uintptr_t start = UINTPTR_MAX, end = 0;
  const void* frames = NULL;
  int holds = 0;
  for (size_t i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    const uintptr_t from = info->dlpi_addr + segment->p_vaddr;
    if (segment->p_type == PT_LOAD) {
      if (from < start) start = from;
      if (from + segment->p_memsz > end) end = from + segment->p_memsz;
      if (search->address >= from && search->address - from < segment->p_memsz) holds = 1;
    } else if (segment->p_type == PT_GNU_EH_FRAME) {
      frames = (const void*)from;
    }
  }
  if (!holds) return 0;
  memset(search->result, 0, sizeof *search->result);
  search->result->dlfo_map_start = (void*)start;
  search->result->dlfo_map_end = (void*)end;
  search->result->dlfo_eh_frame = (void*)frames;
  return 1;
}

int __wrap__dl_find_object(void* address, struct dl_find_object* result) {
  struct ObjectSearch search = {(uintptr_t)address, result};
  return dl_iterate_phdr(FindObject, &search) ? 0 : -1;
}

/* ---- random bytes (std::random_device) ------------------------------------
 * getrandom(2) where the kernel has it (3.17 and later), else
 * /dev/urandom: RHEL 7's kernel 3.10 has no getrandom. */
static int FillRandom(void* buffer, size_t length) {
  unsigned char* at = buffer;
  while (length > 0) {
    const long got = syscall(SYS_getrandom, at, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOSYS) break;
    if (got <= 0) return -1;
    at += got;
    length -= (size_t)got;
  }
  if (length == 0) return 0;
  const int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (file < 0) return -1;
  while (length > 0) {
    const ssize_t got = read(file, at, length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    at += got;
    length -= (size_t)got;
  }
  close(file);
  return length == 0 ? 0 : -1;
}

/* getentropy's contract: at most 256 bytes, all of them or -1 (EIO). */
int __wrap_getentropy(void* buffer, size_t length) {
  if (length > 256) {
    errno = EIO;
    return -1;
  }
  const int saved = errno;
  if (FillRandom(buffer, length) != 0) {
    errno = EIO;
    return -1;
  }
  errno = saved;
  return 0;
}

/* arc4random cannot fail; without random bytes there is nothing sound to
 * return. */
uint32_t __wrap_arc4random(void) {
  uint32_t value;
  if (FillRandom(&value, sizeof value) != 0) abort();
  return value;
}

/* ---- file status ----------------------------------------------------------
 * glibc 2.33 made stat, lstat and fstat functions of their own (before, the
 * headers called __xstat and its kin); the kernel's calls give the same
 * struct stat on x86-64 and arm64, so they go to it directly (as the
 * libraries do). */
int __wrap_stat(const char* path, struct stat* status) {
  return (int)syscall(SYS_newfstatat, AT_FDCWD, path, status, 0);
}

int __wrap_lstat(const char* path, struct stat* status) {
  return (int)syscall(SYS_newfstatat, AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

int __wrap_fstat(int file, struct stat* status) {
  return (int)syscall(SYS_fstat, file, status);
}

int __wrap_fstat64(int file, struct stat* status) { return __wrap_fstat(file, status); }
