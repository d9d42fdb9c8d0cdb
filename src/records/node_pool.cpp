// The node pool: the room of every record made with `new`, taken from
// blocks of 64 KB had from the allocator, so that a record costs a few
// instructions and no allocator header. A deleted record's room goes on a
// free list and is the next record's; the blocks themselves stay with the
// program until it ends (a deleted record is rare, and its room is soon
// another's). One thread makes and deletes records.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "records/node.h"
#include "records/pool_marks.h"

namespace {

// A block: the link to the block had before it, which keeps every block
// reachable, then the rooms, one record each.
constexpr std::size_t kBlockSize = std::size_t{64} * 1024;
constexpr std::size_t kRoomSize = sizeof(Node);
constexpr std::size_t kRoomsStart = (sizeof(void*) + alignof(Node) - 1) / alignof(Node) * alignof(Node);
constexpr std::size_t kRoomsPerBlock = (kBlockSize - kRoomsStart) / kRoomSize;
static_assert(kRoomsPerBlock > 0 && alignof(Node) <= alignof(std::max_align_t));
static_assert(kRoomSize >= sizeof(void*), "a given-back room holds the free list's link");

// The newest block, its next room never taken and the end of its rooms.
char* newestBlock = nullptr;
char* nextFresh = nullptr;
char* freshEnd = nullptr;
// The rooms given back, the last first; each holds the next one's address.
void* givenBack = nullptr;

// Takes room for a record, or returns nullptr when no block can be had.
void* takeRoom() noexcept {
  if (givenBack != nullptr) {
    void* const room = givenBack;
    markLinkReadable(room);
    std::memcpy(&givenBack, room, sizeof givenBack);
    markRecordTaken(room, kRoomSize);
    return room;
  }
  if (nextFresh == freshEnd) {
    char* const block = static_cast<char*>(std::malloc(kBlockSize));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &newestBlock, sizeof newestBlock);
    newestBlock = block;
    nextFresh = block + kRoomsStart;
    freshEnd = nextFresh + kRoomsPerBlock * kRoomSize;
    markPoolBlock(nextFresh, kRoomsPerBlock * kRoomSize);
  }
  void* const room = nextFresh;
  nextFresh += kRoomSize;
  markRecordTaken(room, kRoomSize);
  return room;
}

// Puts `room` on the free list.
void giveBack(void* room) noexcept {
  if (room == nullptr) return;
  std::memcpy(room, &givenBack, sizeof givenBack);
  givenBack = room;
  markRecordGiven(room, kRoomSize);
}

}  // namespace

// Node is final: every size asked for is sizeof(Node).
void* Node::operator new(std::size_t) {
  void* const room = takeRoom();
  if (room == nullptr) throw std::bad_alloc();
  return room;
}

void* Node::operator new(std::size_t, const std::nothrow_t&) noexcept { return takeRoom(); }

void Node::operator delete(void* room, std::size_t) noexcept { giveBack(room); }

void Node::operator delete(void* room, const std::nothrow_t&) noexcept { giveBack(room); }
