// The hint to the heap before the data file is loaded (`prepareHeapFor`,
// declared in system.h): on Linux with the GNU C library only.
#include <cstddef>

#include "platform/system.h"
#include "records/disk.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "records/node.h"

namespace {

// Below this size a file loads in a few milliseconds whatever the heap does.
constexpr std::uint64_t kWorthIt = std::uint64_t{4} << 20;
// A typical record line, in bytes, and what one record takes on the heap
// (its room in a block of the node pool, node_pool.cpp).
constexpr std::size_t kTypicalLine = 24;
constexpr std::size_t kBlockPerRecord = sizeof(Node);
// The most the heap is grown by in advance.
constexpr std::size_t kMostAhead = std::size_t{1} << 30;
// The allocator's usual growth step, restored afterwards.
constexpr int kUsualTopPad = 128 * 1024;

}  // namespace

void prepareHeapFor(Disk& disk, const std::string& path) {
  FileFacts file;
  if (disk.inspect(path, file) != 0 || !file.exists || file.size < kWorthIt) return;
  std::size_t ahead = static_cast<std::size_t>(file.size) / kTypicalLine * kBlockPerRecord;
  if (ahead > kMostAhead) ahead = kMostAhead;

  // Make the heap's next growth this large, and make it happen now with
  // blocks that are given back at once; the grown part stays the heap's.
  char* const before = static_cast<char*>(::sbrk(0));
  if (::mallopt(M_TOP_PAD, static_cast<int>(ahead)) == 0) return;
  void* probes[8] = {};
  int taken = 0;
  while (taken < 8 && static_cast<char*>(::sbrk(0)) == before) {
    probes[taken] = std::malloc(std::size_t{64} * 1024);
    if (probes[taken] == nullptr) break;
    ++taken;
  }
  while (taken > 0) std::free(probes[--taken]);
  ::mallopt(M_TOP_PAD, kUsualTopPad);

  // From the first page boundary in the grown part to its end.
  char* const after = static_cast<char*>(::sbrk(0));
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  char* const start = before + (page - reinterpret_cast<std::uintptr_t>(before) % page) % page;
  if (after > start) ::madvise(start, static_cast<std::size_t>(after - start), MADV_HUGEPAGE);
}

#else

void prepareHeapFor(Disk&, const std::string&) {}

#endif
