#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

std::string scratchDirectory;

// Removes the scratch directory when the fuzzer ends normally; after a crash
// it stays, with the state the crash left.
void removeScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(scratchDirectory, ignored);
}

}  // namespace

void enterScratchDirectory() {
  struct stat shm {};
  const char* base = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : nullptr;
  if (base == nullptr) base = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  std::string pattern = std::string(base) + "/gradebook-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) violated("no scratch directory");
  scratchDirectory = pattern;
  std::atexit(removeScratchDirectory);
}

void writeWholeFile(const char* path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out.flush()) violated(std::string("cannot write ") + path);
}

std::string readWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void violated(const std::string& what) {
  std::fprintf(stderr, "gradebook fuzz: %s\n", what.c_str());
  std::abort();
}
