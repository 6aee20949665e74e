// Character collision blocks written by the writer: the boxes read back, and a block is restored
// once however often it is loaded, unless its buffer now holds another block.
#include "character/collisiondata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "testing/low_memory.h"
#include "writers/charcollision.h"

namespace {

using Dornal::Character::CollisionBox;
using Dornal::Character::CollisionData;

// The first box gives right and front but no up, so an up read back from it is one the writer
// filled in. The second leaves its axes to the descriptor's defaults, and only its size and joint
// name are checked.
const std::vector<tools::CharCollisionBoxDesc> kBoxes = {
    {.size = {1, 2, 3}, .right = {0, 1, 0}, .front = {-1, 0, 0}, .position = {0.1f, 0.2f, 0.3f}, .joint = "JO_head"},
    {.size = {4, 5, 6}, .position = {0, 0, -1}, .joint = "JO_knee_L"},
};

// Converts three stored big-endian floats to host floats so a whole vector compares in one
// EXPECT_EQ. The comparison is exact, as swapping bytes loses no bits.
std::vector<float> Floats(const be<float> (&values)[3]) { return {values[0], values[1], values[2]}; }

TEST(CollisionData, AWrittenBlockReadsItsSizesPlacementsAndJointNames) {
  const std::vector<uint8_t> written = tools::WriteCharCollision(kBoxes);
  EXPECT_EQ(written.size() >= CollisionData::size_of(2), true);
  EXPECT_EQ(CollisionData::size_of(2), 156u);
  const std::span<uint8_t> block = tools::LowCopy(written);
  const CollisionData* data = CollisionData::Load(block.data(), int(block.size()));
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->GetBoxCount(), 2);
  const CollisionBox& head = data->GetBox(0);
  EXPECT_EQ(Floats(head.m_size), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(Floats(head.m_right), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(Floats(head.m_front), (std::vector<float>{-1, 0, 0}));
  // No up was described: it equals right cross front, (0, 1, 0) x (-1, 0, 0) = (0, 0, 1). Swapping
  // the operands would give (0, 0, -1).
  EXPECT_EQ(Floats(head.m_up), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(Floats(head.m_position), (std::vector<float>{0.1f, 0.2f, 0.3f}));
  ASSERT_NE(head.m_jointName.get(), nullptr);
  EXPECT_STREQ(head.m_jointName.get(), "JO_head");
  EXPECT_EQ(Floats(data->GetBox(1).m_size), (std::vector<float>{4, 5, 6}));
  ASSERT_NE(data->GetBox(1).m_jointName.get(), nullptr);
  EXPECT_STREQ(data->GetBox(1).m_jointName.get(), "JO_knee_L");
}

TEST(CollisionData, ABlockIsRestoredOnceUnlessItsBufferHoldsAnotherBlock) {
  const std::vector<uint8_t> written = tools::WriteCharCollision(kBoxes);
  // Load resolves names inside the buffer it is given, so it works on a copy and the written bytes
  // stay fresh for the reload below.
  const std::span<uint8_t> block = tools::LowCopy(written);
  const CollisionData* first = CollisionData::Load(block.data(), int(block.size()));
  const char* name = first->GetBox(1).m_jointName.get();
  // Taken after the first load, so it holds resolved names; comparing with the written bytes
  // instead would fail.
  const std::vector<uint8_t> restored(block.begin(), block.end());
  EXPECT_EQ(CollisionData::Load(block.data(), int(block.size())), first);
  EXPECT_TRUE(std::equal(restored.begin(), restored.end(), block.begin())) << "not restored a second time";
  // Compares addresses, not text: the resolved pointer itself must be unchanged.
  EXPECT_EQ(first->GetBox(1).m_jointName.get(), name);

  // The level's buffer taken by a fresh block: its names are offsets again and are resolved.
  std::memcpy(block.data(), written.data(), written.size());
  const CollisionData* again = CollisionData::Load(block.data(), int(block.size()));
  // The address is the same either way, so this cannot show that the names were resolved again;
  // the name checks below do.
  EXPECT_EQ(again, first);
  ASSERT_NE(again->GetBox(1).m_jointName.get(), nullptr);
  EXPECT_STREQ(again->GetBox(1).m_jointName.get(), "JO_knee_L");
  CollisionData::UnloadAll();
}

}  // namespace
