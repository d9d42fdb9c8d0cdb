#include "fuzz_support.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

void enterScratchDirectory() {
  struct stat shm {};
  const bool onShm = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode);
  // Removed when the fuzzer ends normally; after a crash it stays, with the
  // state the crash left.
  static const std::unique_ptr<ScratchDirectory> scratch = std::make_unique<ScratchDirectory>(
      ScratchOptions{.parent = onShm ? std::filesystem::path("/dev/shm") : ""});
  if (scratch->path().empty()) violated("no scratch directory");
}

void violated(const std::string& what) {
  std::fprintf(stderr, "gradebook fuzz: %s\n", what.c_str());
  std::abort();
}
