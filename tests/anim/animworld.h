/*
 * The fixture writes a skeleton and an animation bank into memory blocks, loads them back through
 * the engine's loaders and joins the results to a choreographer. Tests derive from World, start
 * tasks on that choreographer or on tasks of their own, and read back poses, values and opcodes.
 * The bank hangs off the static AnimationBank::g_pBank, which each SetUp sets again, so a derived
 * SetUp has to call World::SetUp before it plays a clip.
 */
#pragma once
// What the pose tasks read, for the tests: a two-joint skeleton, the level's animation bank and
// a choreographer with that skeleton, pushed as the current one while the fixture lives. The
// client answers every expression with one value and the opcode handler records what fires.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "anim/pose/choreographer.h"
#include "character/animation.h"
#include "character/animationbank.h"
#include "character/opcode.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "testing/low_memory.h"
#include "writers/animbank.h"
#include "writers/skeleton.h"

namespace animworld {

inline uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }

// 2 seconds at 30 keys per second; the root slides along x at 1 unit per second.
inline const uint32_t kWalk = Crc("walk");
// One key: no length at all.
inline const uint32_t kFrozen = Crc("frozen");
inline constexpr float kWalkDuration = 2.0f;

// The place and heading are fixed at zero and the setters drop what they are given, so root motion
// has to be read from the choreographer's results and never from here.
class Client : public Dornal::Anim::Pose::ChoreographerClient {
 public:
  Dornal::Character::Skeleton* GetSkeleton() override { return m_pSkeleton; }
  void GetPosition(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  float GetOrientation() const override { return 0.0f; }
  void SetPosition(const CVector3&) override {}
  void SetOrientation(float) override {}
  void GetTMLocalToWorld(CMatrix& out) const override { out.GetSlot(0); }
  float GetValue(const char*) const override { return 0.0f; }
  int32_t EvaluateScript(const char*, unsigned, const char*) override { return 0; }
  float EvaluateExpr(LuaScript&, const char*) override { return m_value; }

  float m_value = 0.0f;
  // Null until World::SetUp points it at the fixture's skeleton, which this client does not own.
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
};

class Recorder : public Dornal::Character::Opcode::Handler {
 public:
  void HandleOpcode(Dornal::Character::Opcode& op) override { m_frames.push_back(op.m_frame); }
  std::vector<uint16_t> m_frames;
};

class World : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<tools::SkeletonJointDesc> joints(2);
    joints[0].name = "root";
    joints[0].skin.GetSlot(0);
    joints[1].name = "spine";
    joints[1].skin.GetSlot(0);
    joints[1].parent = 0;
    // One unit up along z, the same offset the walk's spine keys carry.
    joints[1].stillTranslation = CVector3(0.0f, 0.0f, 1.0f);
    auto skeletonBlock = tools::LowCopy(tools::WriteSkeleton(joints));
    m_skeleton.Bind(Dornal::Character::SkeletonData::Load(skeletonBlock.data(), int(skeletonBlock.size())));
    ASSERT_NE(m_skeleton.GetData(), nullptr);

    tools::AnimationDesc walk;
    walk.crc = kWalk;
    walk.duration = kWalkDuration;
    tools::AnimationDesc frozen;
    frozen.crc = kFrozen;
    frozen.frames = {0};
    tools::AnimJointDesc root, spine;
    root.crc = Crc("root");
    spine.crc = Crc("spine");
    // The bound is inclusive: 61 keys make 60 steps, and 60 / 30 is the 2 seconds of
    // kWalkDuration. The root's last key is therefore at x = 2. A change to one of these numbers
    // needs the others changed too.
    for (uint16_t frame = 0; frame <= 60; ++frame) {
      walk.frames.push_back(frame);
      root.rotation.push_back({0.0f, 0.0f, 0.0f, 1.0f});
      root.translation.emplace_back(float(frame) / 30.0f, 0.0f, 0.0f);
      spine.rotation.push_back({0.0f, 0.0f, 0.0f, 1.0f});
      spine.translation.emplace_back(0.0f, 0.0f, 1.0f);
    }
    walk.joints = {root, spine};
    // Cut from the root's track to its first key, at x = 0; the frozen clip has no track for the
    // spine.
    tools::AnimJointDesc still = root;
    still.rotation.resize(1);
    still.translation.resize(1);
    frozen.joints = {still};
    auto bankBlock = tools::LowCopy(tools::WriteAnimationBank({walk, frozen}, tools::ChannelForm::kRaw));
    Dornal::Character::AnimationBank::g_pBank =
        Dornal::Character::AnimationBank::Load(bankBlock.data(), uint32_t(bankBlock.size()));
    ASSERT_NE(Dornal::Character::AnimationBank::g_pBank, nullptr);

    m_choreographer.SetSkeleton(&m_skeleton);
    m_client.m_pSkeleton = &m_skeleton;
    m_choreographer.SetOpcodeHandler(&m_recorder);
  }
  void TearDown() override { Dornal::Character::Animation::Shutdown(); }

  Client m_client;
  Recorder m_recorder;
  Dornal::Character::Skeleton m_skeleton;
  Dornal::Anim::Pose::Choreographer m_choreographer{&m_client};
  // Declared last because it takes the choreographer's address, as the choreographer takes the
  // client's. Members go in reverse order, so the push ends before the choreographer does.
  Dornal::Anim::Pose::Choreographer::Scope m_current{&m_choreographer};
};

}  // namespace animworld
