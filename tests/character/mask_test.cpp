// Joint masks: adding joints, the walk range, set operations, and skeletons of up to 80 joints.
#include "character/mask.h"

#include <gtest/gtest.h>

#include <vector>

#include "character/skeleton.h"
#include "skeletonblock.h"

using Dornal::Anim::Pose::Mask;
using Dornal::Character::SkeletonData;

namespace {

// Skeletons are held in state shared through SkeletonData, so it is reset before and after each
// test. Bound loads a chain skeleton of the given length and binds a mask to it; Walk lists the
// joints that iterating over the mask visits.
class Masks : public testing::Test {
 protected:
  void SetUp() override { SkeletonData::Reset(); }
  void TearDown() override { SkeletonData::Reset(); }

  static std::vector<int> Walk(const Mask& mask) {
    std::vector<int> joints;
    for (int joint : mask) joints.push_back(joint);
    return joints;
  }
  Mask Bound(int joints) {
    Mask mask;
    mask.Bind(testskeleton::Load(testskeleton::Chain(joints)));
    return mask;
  }
};

TEST_F(Masks, AddingJointsWidensTheRange) {
  Mask mask = Bound(12);
  EXPECT_FALSE(mask.Add(-1));  // a name the skeleton lacks
  EXPECT_TRUE(mask.Empty());
  EXPECT_FALSE(mask.Add("no such joint"));
  for (int joint : {5, 2, 9}) EXPECT_TRUE(mask.Add(joint));
  EXPECT_EQ(mask.First(), 2);
  // Last is one past the highest joint, so 5, 2 and 9 give the half-open range 2 to 10, whatever
  // order they were added in.
  EXPECT_EQ(mask.Last(), 10);
  EXPECT_EQ(Walk(mask), (std::vector<int>{2, 5, 9}));
  EXPECT_TRUE(mask.Add("j11"));
  EXPECT_EQ(mask.Last(), 12);
}

// Masks hold 80 joints, as skeletons do: an index past them is refused like a negative one.
TEST_F(Masks, EightyJointSkeletonsAreCoveredWhole) {
  Mask mask = Bound(80);
  // Joint 70 lies beyond bit 63, so a single 64-bit word could not hold it.
  EXPECT_TRUE(mask.Add(70));
  EXPECT_TRUE(mask.Has(70));
  EXPECT_EQ(Walk(mask), (std::vector<int>{70}));
  EXPECT_FALSE(mask.Add(80));
  EXPECT_FALSE(mask.Has(80));
  // The refused 80 leaves the range alone: it still ends at 70 + 1.
  EXPECT_EQ(mask.Last(), 71);

  mask.SetAll(true);
  const std::vector<int> all = Walk(mask);
  ASSERT_EQ(all.size(), 80u);
  EXPECT_EQ(all.back(), 79);
}

TEST_F(Masks, TheInverseOfAnEmptyMaskIsEveryJoint) {
  const Mask empty = Bound(40);
  Mask inverse = empty;
  inverse.SetAsInverseOf(empty);
  EXPECT_EQ(inverse.First(), 0);
  EXPECT_EQ(inverse.Last(), 40);
  // Has reads the joint's bit without looking at the range, while a walk stops at Last, here the
  // skeleton's 40 joints.
  EXPECT_TRUE(inverse.Has(50));  // set, but outside the range
  EXPECT_EQ(Walk(inverse).size(), 40u);
}

TEST_F(Masks, SetOperationsKeepTheRangeOfTheSelectedJoints) {
  Mask a = Bound(40), b = a;
  for (int joint : {3, 10, 20}) a.Add(joint);
  for (int joint : {10, 20, 30}) b.Add(joint);

  Mask both = a;
  both &= b;
  EXPECT_EQ(Walk(both), (std::vector<int>{10, 20}));
  EXPECT_EQ(both.First(), 10);
  // The range shrinks with the joints: First rises from 3 to 10, and Last is 20 + 1.
  EXPECT_EQ(both.Last(), 21);

  Mask either = a;
  either |= b;
  EXPECT_EQ(Walk(either), (std::vector<int>{3, 10, 20, 30}));

  Mask one = a;
  one ^= b;
  EXPECT_EQ(Walk(one), (std::vector<int>{3, 30}));

  EXPECT_TRUE(a.MissingMask(&a).Empty());
  // The result is what the argument has and this mask lacks: of 10, 20 and 30, only 30 is not in
  // a. A null argument gives an empty mask.
  EXPECT_EQ(Walk(a.MissingMask(&b)), (std::vector<int>{30}));
  EXPECT_TRUE(a.MissingMask(nullptr).Empty());

  Mask disjoint = Bound(40);
  disjoint.Add(35);
  Mask none = a;
  none &= disjoint;
  EXPECT_TRUE(none.Empty());
}

}  // namespace
