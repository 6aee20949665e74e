#include "scene/cameraattachnode.h"

#include <gtest/gtest.h>

namespace {

TEST(CameraAttachNodes, TakeUpTo32SlotsUntilReset) {
  CameraAttachNode::Reset();
  auto* trigger = reinterpret_cast<TriggerObject*>(0x1000);  // only kept, never read
  CameraAttachNode::LoadCameraAttachNodePropertiesTrigger(nullptr);
  EXPECT_EQ(CameraAttachNode::GetNumCameraAttachNodes(), 0);
  for (int i = 0; i < CameraAttachNode::kMaxNodes + 3; ++i)
    CameraAttachNode::LoadCameraAttachNodePropertiesTrigger(trigger);
  EXPECT_EQ(CameraAttachNode::GetNumCameraAttachNodes(), 32);
  ASSERT_NE(CameraAttachNode::s_aCameraAttachNodes[31], nullptr);
  EXPECT_EQ(CameraAttachNode::s_aCameraAttachNodes[31]->GetTrigger(), trigger);
  CameraAttachNode::Reset();
  EXPECT_EQ(CameraAttachNode::GetNumCameraAttachNodes(), 0);
  EXPECT_EQ(CameraAttachNode::s_aCameraAttachNodes[0], nullptr);
}

}  // namespace
