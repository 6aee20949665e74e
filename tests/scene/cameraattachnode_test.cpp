/*
 * Checks the static table of camera attach nodes, which level objects enter through their creation
 * callback and which is searched by id. The table outlives a test, so the fixture resets it before
 * and after each one.
 */
#include "scene/cameraattachnode.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/testing/records/levelobjects.h"

namespace {

using records::levelobjects::Placed;

class CameraAttachNodes : public ::testing::Test {
 protected:
  void SetUp() override { CameraAttachNode::Reset(); }
  void TearDown() override { CameraAttachNode::Reset(); }
  // Registers level objects with these ids, as their creation callback does.
  void Register(const std::vector<int>& ids) {
    // The x coordinate is the object's index, which lets a test tell from a matrix which object a
    // node came from.
    std::vector<Placed> placed;
    for (size_t i = 0; i < ids.size(); ++i) placed.push_back({ids[i], CVector3(float(i), 2.0f, 3.0f)});
    m_objects = records::levelobjects::Make(CameraAttachNode::kNodeIdKey, placed);
    for (TriggerObject& t : m_objects) CameraAttachNode::LoadCameraAttachNodePropertiesTrigger(&t);
  }
  // Nodes point back to these triggers, so the objects have to stay in place while the table is in
  // use.
  std::deque<TriggerObject> m_objects;
};

TEST_F(CameraAttachNodes, AThirtyThirdNodeIsNotRegisteredAndResetEmptiesTheTable) {
  std::vector<int> ids;
  // The ids run from 100 to 132, one more than the table holds.
  for (int i = 0; i < CameraAttachNode::kMaxNodes + 1; ++i) ids.push_back(100 + i);
  CameraAttachNode::LoadCameraAttachNodePropertiesTrigger(nullptr);
  Register(ids);
  EXPECT_EQ(CameraAttachNode::GetNumCameraAttachNodes(), 32);
  // Id 131 is the 32nd node; finding it shows that the null trigger took no slot.
  EXPECT_NE(CameraAttachNode::GetAttachNode(131), nullptr);
  EXPECT_EQ(CameraAttachNode::GetAttachNode(132), nullptr) << "the 33rd";
  CameraAttachNode::Reset();
  EXPECT_EQ(CameraAttachNode::GetNumCameraAttachNodes(), 0);
  EXPECT_EQ(CameraAttachNode::GetAttachNode(100), nullptr);
}

TEST_F(CameraAttachNodes, TheFirstNodeOfAnIdWinsAndGivesItsPlacement) {
  Register({7, 9, 7});
  CameraAttachNode* node = CameraAttachNode::GetAttachNode(7);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetTrigger(), &m_objects[0]);
  CMatrix m;
  CameraAttachNode::GetAttachNode(9)->GetMatrix(m);
  // Id 9 was registered second, at index 1, so its x is 1.
  EXPECT_FLOAT_EQ(m.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 3.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f) << "facing +y";
  EXPECT_FLOAT_EQ(m.m[3][3], 1.0f);
  EXPECT_EQ(CameraAttachNode::GetAttachNode(8), nullptr);
}

}  // namespace
