// The node pool: every record its own room, whole and apart from the
// others across many blocks, and a deleted record's room the next one's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "records/node.h"

namespace {

// Fills every byte of `node`, its link too, from `seed`.
void stamp(Node& node, std::uint8_t seed) {
  unsigned char bytes[sizeof(Node)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
  std::memcpy(&node, bytes, sizeof bytes);
}

// True when `node` holds what `stamp(node, seed)` put there.
bool holdsStamp(const Node& node, std::uint8_t seed) {
  Node expected{};
  stamp(expected, seed);
  return std::memcmp(&node, &expected, sizeof(Node)) == 0;
}

TEST(NodePoolTest, RecordsOverManyBlocksStayWholeAndADeletedOnesRoomIsTheNext) {
  // Enough records for several of the pool's blocks.
  constexpr std::size_t kCount = 2000;
  std::vector<Node*> nodes;
  for (std::size_t i = 0; i < kCount; ++i) {
    nodes.push_back(new Node{});
    stamp(*nodes.back(), static_cast<std::uint8_t>(i));
  }
  for (std::size_t i = 0; i < kCount; ++i)
    ASSERT_TRUE(holdsStamp(*nodes[i], static_cast<std::uint8_t>(i))) << i;

  // Every third record deleted: the next records made take their rooms.
  std::set<Node*> freed;
  for (std::size_t i = 0; i < kCount; i += 3) {
    freed.insert(nodes[i]);
    delete nodes[i];
    nodes[i] = nullptr;
  }
  std::set<Node*> remade;
  for (std::size_t i = 0; i < kCount; i += 3) {
    nodes[i] = new Node{};
    stamp(*nodes[i], static_cast<std::uint8_t>(i + 1));
    remade.insert(nodes[i]);
  }
  EXPECT_EQ(remade, freed);
  for (std::size_t i = 0; i < kCount; ++i) {
    const auto seed = static_cast<std::uint8_t>(i % 3 == 0 ? i + 1 : i);
    ASSERT_TRUE(holdsStamp(*nodes[i], seed)) << i;
  }
  for (Node* node : nodes) delete node;
}

}  // namespace
