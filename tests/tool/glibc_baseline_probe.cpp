// What the portable tool's glibc 2.17 bindings (tools/support/glibc_baseline.c)
// must keep working, in a program linked as the tool is: constructors run
// once and destructors at exit, exceptions caught on every thread (the
// unwinder's _dl_find_object), random bytes (getentropy), file status
// (stat, lstat, fstat), dlopen and dlsym, and the libm calls bound to
// their first version giving what the current ones give.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

int constructed = 0;
struct Counted {
  Counted() { ++constructed; }
} counted;
__attribute__((constructor)) void CountEarly() { ++constructed; }

int failures = 0;
void Expect(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "glibc baseline probe: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Expect(argc >= 1 && argv[0] != nullptr, "main has no argv");
  Expect(constructed == 2, "the program's constructors did not run exactly once each");
  std::string caught;
  try {
    throw std::runtime_error("thrown");
  } catch (const std::exception& error) {
    caught = error.what();
  }
  Expect(caught == "thrown", "an exception was not caught");
  int threadCaught = 0;
  std::thread worker([&threadCaught] {
    try {
      throw 7;
    } catch (int value) {
      threadCaught = value;
    }
  });
  worker.join();
  Expect(threadCaught == 7, "an exception on another thread was not caught");

  std::random_device device("default");
  unsigned any = 0;
  for (int i = 0; i < 4; ++i) any |= device();
  Expect(any != 0, "random_device gave four zeros");

  struct stat status {}, linkStatus {}, fileStatus {};
  Expect(stat("/", &status) == 0 && S_ISDIR(status.st_mode), "stat of / failed");
  Expect(lstat("/proc/self/exe", &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode),
         "lstat of /proc/self/exe is no link");
  const int file = open(argv[0], O_RDONLY);
  Expect(file >= 0 && fstat(file, &fileStatus) == 0 && fileStatus.st_size > 0,
         "fstat of the program failed");
  if (file >= 0) close(file);
  std::error_code error;
  Expect(std::filesystem::is_directory("/", error) && !std::filesystem::exists("/no/such", error),
         "std::filesystem's status calls failed");

  void* libm = dlopen("libm.so.6", RTLD_NOW);
  Expect(libm != nullptr, "dlopen of libm.so.6 failed");
  if (libm != nullptr) {
    auto* cosine = reinterpret_cast<double (*)(double)>(dlsym(libm, "cos"));
    Expect(cosine != nullptr && cosine(0.0) == 1.0, "dlsym of cos failed");
    dlclose(libm);
  }
  Expect(dlerror() == nullptr, "dlerror reports an error");

  // Exact cases for every implementation (volatile: computed at run time).
  volatile double zero = 0.0, two = 2.0, three = 3.0, four = 4.0;
  volatile float twoF = 2.0f;
  Expect(std::exp(zero) == 1.0 && std::log(1.0 + zero) == 0.0 && std::pow(two, 10.0) == 1024.0 &&
             std::exp2(three) == 8.0 && std::log2(four) == 2.0 && std::hypot(three, four) == 5.0 &&
             std::pow(twoF, 3.0f) == 8.0f && std::exp(static_cast<float>(zero)) == 1.0f,
         "a libm call gave a wrong result");
  std::puts(failures == 0 ? "glibc baseline probe: all held" : "glibc baseline probe: FAILED");
  return failures == 0 ? 0 : 1;
}
