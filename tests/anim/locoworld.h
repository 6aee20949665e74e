#pragma once
// The locomotion tests' world: a soldier skeleton with the joints the bank and the aim need, the
// written "Locomotion" package with extra clips registered under table ids, and a soldier
// animation controller whose Init loads the bank.

#include <gtest/gtest.h>

#include <initializer_list>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "anim/locomotionbank.h"
#include "anim/motionplanning.h"
#include "anim/rtrmotiongraph.h"
#include "anim/soldieranimationcontroller.h"
#include "anim/taskfactory.h"
#include "animworld.h"
#include "character/animation.h"
#include "character/animationbank.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "writers/locomotionpackage.h"
#include "writers/skeleton.h"

namespace locoworld {

// The soldier the controller asks for its place; the test moves it where the planner put it.
class LocoOwner : public animworld::Client {
 public:
  void GetPosition(CVector3& out) const override { out = m_position; }
  float GetOrientation() const override { return m_heading; }
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_heading = 0.0f;
};

// A soldier skeleton, the written package with extra clips registered under table ids, and a
// soldier animation controller whose Init loads the bank.
class LocoWorld : public testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    // A bank another soldier loaded earlier in the process would stand in for this package's.
    LocomotionBank::Shutdown();
  }
  void TearDown() override {
    m_controller.reset();
    LocomotionBank::Shutdown();
    m_state = nullptr;
    Dornal::Character::State::UnloadAll();
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    RTRMotionGraph::Shutdown();
    Dornal::Character::Animation::Shutdown();
  }

  // extra: more clips; registered: (table id, index of the clip in the package) pairs.
  void Load(std::vector<tools::LocomotionClipDesc> extra = {}, std::vector<std::pair<unsigned, int>> registered = {}) {
    std::vector<tools::SkeletonJointDesc> joints;
    for (const char* name :
         {"character_root", "JO_pelvis", "JO_ball_L", "JO_ball_R", "JO_lumbar1", "JO_thoracic", "JO_aim"}) {
      tools::SkeletonJointDesc joint;
      joint.name = name;
      joint.skin.GetSlot(0);
      joint.parent = joints.empty() ? -1 : int(joints.size()) - 1;
      joints.push_back(joint);
    }
    auto skeleton = tools::LowCopy(tools::WriteSkeleton(joints));
    m_data = Dornal::Character::SkeletonData::Load(skeleton.data(), int(skeleton.size()));
    ASSERT_NE(m_data, nullptr);
    std::vector<tools::LocomotionClipDesc> clips = tools::StandardLocomotionClips();
    clips.insert(clips.end(), extra.begin(), extra.end());
    const tools::LocomotionPackage package = tools::WriteLocomotionPackage(clips);
    auto bank = tools::LowCopy(package.bank);
    Dornal::Character::AnimationBank::g_pBank =
        Dornal::Character::AnimationBank::Load(bank.data(), uint32_t(bank.size()));
    ASSERT_NE(Dornal::Character::AnimationBank::g_pBank, nullptr);
    m_state = Dornal::Character::State::Load(package.state.data(), int32_t(package.state.size()), "Locomotion");
    ASSERT_TRUE(m_state);
    ASSERT_EQ(m_state->GetId(), LocomotionBank::GetPackageCRC());
    for (const auto& [id, index] : registered)
      Dornal::Anim::Pose::TaskFactory::Instance()->RegisterFactory(LocomotionBank::GetPackageCRC(), id,
                                                                   m_state->GetSubstate(unsigned(index)));
    m_controller = std::make_unique<SoldierAnimationController>(&m_owner);
    m_controller->Init(*m_data);
  }
  LocomotionBank& Bank() { return LocomotionBank::GetInstance(); }
  SoldierAnimationController& Sac() { return *m_controller; }

  // One frame of a planner, as the soldier then takes the planner's place.
  bool Step(MotionPlanning& planner, float dt) {
    const bool done = planner.Execute(dt, Sac());
    Sac().Update(dt, m_owner.m_position, m_owner.m_heading);
    return done;
  }
  void Plan(MotionPlanning& planner, const StartWayPoint& start, const std::list<MiddleWayPoint*>& middles,
            const EndWayPoint& end) {
    Sac().SetLocomotionOverride(true);
    planner.Init(nullptr, start, middles, end, Sac());
  }

  Dornal::Character::SkeletonData* m_data = nullptr;
  Dornal::Character::StateHandle m_state;
  LocoOwner m_owner;
  std::unique_ptr<SoldierAnimationController> m_controller;
};

// Owns the middle way points of a request.
struct LocoMiddles {
  explicit LocoMiddles(std::initializer_list<CVector3> points, float speed = -1.0f) {
    for (const CVector3& p : points) {
      owned.push_back(std::make_unique<MiddleWayPoint>(p));
      if (speed >= 0.0f) owned.back()->SetSpeed(speed);
      list.push_back(owned.back().get());
    }
  }
  std::vector<std::unique_ptr<MiddleWayPoint>> owned;
  std::list<MiddleWayPoint*> list;
};

}  // namespace locoworld
