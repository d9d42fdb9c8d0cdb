// make_data COUNT PATH: writes a benchmark data file of COUNT records to PATH
// and prints the last record's number and name, for searching it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "data_gen.h"

/// Writes the file and prints "ID NAME". Returns 0, or 1 on bad use or failure.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_data COUNT PATH\n");
    return 1;
  }
  const long long count = std::atoll(argv[1]);
  if (count <= 0) {
    std::fprintf(stderr, "make_data: COUNT must be a positive number\n");
    return 1;
  }
  const LastRecord last = writeDataFile(argv[2], static_cast<std::size_t>(count));
  if (last.id == 0) {
    std::fprintf(stderr, "make_data: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%d %s\n", static_cast<int>(last.id), last.name.c_str());
  return 0;
}
