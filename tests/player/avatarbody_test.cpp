// The multiplayer avatar body: its movement rows and blends, turns on the spot, the animation
// names it plays on its two partitions (read back from the choreographer's contexts), its
// upper-body events, aim limits, the weapon in its hand, death (the ragdoll's push and the
// dropped weapon) and respawn.
#include "player/avatarbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "anim/taskfactory.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "character/state.h"
#include "corelib/crc32.h"
#include "corelib/sysprint_host.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "platform/os/persistent.h"
#include "player/playerweaponhandler.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/low_memory.h"
#include "testing/staticobjects.h"
#include "tests/physics/testworld.h"
#include "weapons/weapon.h"
#include "writers/animstate.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

using Dornal::Anim::Pose::Choreographer;

// Compared for exact equality with what GetMovementAngle returns for BACKWARD, so it has to be the
// very same float and not merely a value close to pi.
constexpr float kAbPi = 3.1415927f;
// The state the body plays from when its weapon's kind is 0, as with default WeaponProperties;
// m_rifle registers its tasks under this id.
constexpr uint32_t kAbRifleState = 0xb580790c;
// The weapon kind whose state has no weapon-ready move, and that state.
constexpr uint32_t kAbNoReadyMoveKind = 0x902bb5de;
constexpr uint32_t kAbNoReadyMoveState = 0x49b68c51;

// The choreographer's contexts hold an animation as the CRC of its name, so expected names are
// hashed the same way before they are compared.
uint32_t AbCrc(const char* text) { return Qel::CRC32::CalcString(text); }

// Heading 0 looks along +y and positive headings turn left, the convention FrameAt uses as well: a
// heading of pi/2 looks along -x.
CMatrix AbFacing(float heading, const CVector3& at = CVector3(0.0f, 0.0f, 0.0f)) {
  CMatrix m;
  m.BuildRotZ(heading);
  m.SetPos(at);
  return m;
}

// The avatar's node: the body runs by its velocity.
class AbAvatarNode : public SceneNode {
 public:
  // The tests write m_velocity directly, so the body sees any speed they like without a physics
  // body having to move.
  CVector3 GetWorldLinearVelocity() const override { return m_velocity; }
  CVector3 m_velocity{0.0f, 0.0f, 0.0f};
};

// The least the body needs from its player: health and a node to read the velocity from. Bodies
// get a pointer to it in InitSkin, so it has to outlive them.
class AbAvatar : public IAvatarContext {
 public:
  float GetHealth() const override { return m_health; }
  float GetHealthMax() const override { return 100.0f; }
  bool SetHealth(float health) override {
    m_health = health;
    return true;
  }
  SceneNode* GetSceneNode() override { return &m_node; }

  float m_health = 100.0f;
  AbAvatarNode m_node;
};

// Keeps every ragdoll it is asked for (and still starts it) and names the prop its hand drops.
class AbRecordingBody : public CAvatarBody {
 public:
  // The arguments of one RequestRagdoll call. A push on the whole body leaves hitJoint and
  // hitImpulse at 0.
  struct Ragdoll {
    CVector3 point;
    bool explosion;
    float bodyImpulse;
    uint32_t hitJoint;
    float hitImpulse;
  };
  std::vector<Ragdoll> m_ragdolls;
  // Answered through GetDeathDropPropId, so a test has to set it before it triggers the death
  // event.
  uint32_t m_dropProp = 0;

 protected:
  void RequestRagdoll(const CVector3& point, bool explosion, float bodyImpulse, uint32_t hitJoint,
                      float hitImpulse) override {
    // Recorded first and then passed on to the real body: the death test also needs the ragdoll to
    // run on the lower partition and report its cycle end to the body.
    m_ragdolls.push_back({point, explosion, bodyImpulse, hitJoint, hitImpulse});
    CAvatarBody::RequestRagdoll(point, explosion, bodyImpulse, hitJoint, hitImpulse);
  }
  uint32_t GetDeathDropPropId() const override { return m_dropProp; }
};

// An animation state whose sub-states are the names given (each a task the choreographer can
// play), with the state's fallback control beside them.
class AbStates {
 public:
  // Builds a state in memory, loads it and registers each sub-state in the shared TaskFactory
  // under the pair (id, CRC of the name). That pair is how the body asks for an animation, so a
  // name missing from the list is one the body cannot find.
  AbStates(uint32_t id, const char* name, const std::vector<std::string>& animations) {
    tools::StateDesc desc;
    for (const std::string& animation : animations) desc.substates.push_back({animation, tools::StateMessage()});
    // Added last so that its index equals animations.size(), the index used for the
    // kFallbackControl registration below.
    desc.substates.push_back({"fallback", tools::StateMessage()});
    m_block = tools::WriteAnimationState(desc);
    m_state = Dornal::Character::State::Load(m_block.data(), int32_t(m_block.size()), name);
    // After a failed load nothing is registered; the fixture's SetUp stops on Loaded() instead of
    // running tests without animations.
    if (!m_state) return;
    auto* factory = Dornal::Anim::Pose::TaskFactory::Instance();
    for (unsigned i = 0; i < animations.size(); ++i)
      factory->RegisterFactory(id, AbCrc(animations[i].c_str()), m_state->GetSubstate(i));
    factory->RegisterFactory(id, CAvatarBody::kFallbackControl, m_state->GetSubstate(unsigned(animations.size())));
  }
  bool Loaded() const { return bool(m_state); }

 private:
  // Declared before m_state: members are destroyed in reverse order, so the handle goes before the
  // bytes it was loaded from.
  std::vector<uint8_t> m_block;
  Dornal::Character::StateHandle m_state;
};

// A respawned body of a soldier skeleton, seen by player 1, facing 0 at the origin.
class AvatarBodies : public ::testing::Test {
 protected:
  // The two AbStates members have already registered their animations when this runs, because
  // members are constructed before SetUp. Clearing the TaskFactory here would therefore leave the
  // body with nothing to play.
  void SetUp() override {
    CScene::Reset();
    Level::InitClass();
    // The count has to be in place before RenderNodeFactory::Init on the next line. Four is ample,
    // as no test here holds more than two bodies at once.
    Level::GetLevelData()->m_skinnedRenderNodeCount = 4;
    RenderNodeFactory::Init();
    ASSERT_TRUE(m_rifle.Loaded() && m_noReadyMove.Loaded());
    Dornal::Character::SkeletonData::Reset();
    // A flat skeleton: the first joint gets parent -1, because the list is still empty when its
    // entry is built, and all others hang directly from it at index 0. Each has an identity
    // matrix; the names are what matter, as the body looks its joints up by them.
    std::vector<tools::SkeletonJointDesc> joints;
    for (const char* name :
         {"character_root", "JO_pelvis", "JO_hip_L", "JO_hip_R", "JO_knee_L", "JO_knee_R", "JO_ankle_L", "JO_ankle_R",
          "JO_ball_L", "JO_ball_R", "JO_toe_L", "JO_toe_R", "JO_lumbar2", "JO_thoracic", "JO_object_R", "JO_helmet"})
      joints.push_back({name, CMatrix().GetSlot(0), joints.empty() ? -1 : 0});
    // Kept in a member because each MakeBody call loads its skeleton from these same bytes, and
    // one test makes a second body.
    m_skeleton = tools::LowCopy(tools::WriteSkeleton(joints));
    m_body = MakeBody();
    ASSERT_NE(m_body, nullptr);
    m_body->Respawn();
    // A respawned body is drawn only once it has been given a matrix, so the tests that look at
    // the render node depend on this call.
    m_body->SetAvatarTMLocalToWorld(AbFacing(0.0f));
    Frame(0.0f, 0.0f);  // the first update picks the animations afresh
  }
  // The body goes first, while the scene, the render nodes and the animation tasks it uses still
  // exist; the registries behind it follow.
  void TearDown() override {
    m_body.reset();
    CScene::Reset();
    RenderNodeFactory::Shutdown();
    Level::ShutdownClass();
    Dornal::Anim::Pose::TaskFactory::Shutdown();
    Dornal::Character::State::UnloadAll();
  }

  // Set up as the body pair does, not yet respawned.
  std::unique_ptr<AbRecordingBody> MakeBody() {
    // The skeleton is bound before Init. A body whose Init fails is returned as null, which the
    // callers assert on.
    auto body = std::make_unique<AbRecordingBody>();
    body->GetSkeleton()->Bind(Dornal::Character::Skeleton::Load(m_skeleton.data(), int(m_skeleton.size())));
    if (!body->Init()) return nullptr;
    // The 1 is the owning player's viewport, which ends up in the render node's m_uViewport.
    body->InitSkin(&m_avatar, 1);
    return body;
  }

  // Null for a partition on which nothing has been played yet, as with a body that was never
  // respawned.
  const Choreographer::Context* Context(const Dornal::Character::Skeleton::Partition& partition) {
    return m_body->GetChoreographer()->FindContext(&partition);
  }
  // The animation the partition plays; 0 none.
  uint32_t Lower() {
    const Choreographer::Context* c = Context(CAvatarBody::m_partitionLower);
    return c ? c->m_substate : 0;
  }
  // Tells what was played last, not what is showing: after a shot has ended Upper() still gives
  // "stand_fire". Ask IsUpperActive() whether the upper body is in use.
  uint32_t Upper() {
    const Choreographer::Context* c = Context(CAvatarBody::m_partitionUpper);
    return c ? c->m_substate : 0;
  }
  // The task playing: a new one means the animation started again.
  const void* LowerTask() { return Context(CAvatarBody::m_partitionLower)->m_task.get(); }
  // Unlike Upper(), this needs an existing context, so call it only after the partition has played
  // something. Tests compare the pointer with an earlier one to tell a running animation from a
  // restarted one with the same name.
  const void* UpperTask() { return Context(CAvatarBody::m_partitionUpper)->m_task.get(); }

  // One frame with the avatar at this velocity (units per frame).
  void Frame(float vx, float vy) {
    // The velocity is in world axes, not relative to the facing. Frame(0, 1) is straight ahead
    // only while the avatar has heading 0.
    m_avatar.m_node.m_velocity = CVector3(vx, vy, 0.0f);
    m_body->UpdateAvatarAnimation(1.0f);
  }
  // One frame moving at `rel` radians from the facing (0 straight ahead).
  void FrameAt(float rel) { Frame(-std::sin(rel), std::cos(rel)); }

  // The names left out count too: "crouch2prone" is missing so that the change from crouched to
  // prone has to use the fallback control.
  AbStates m_rifle{kAbRifleState,
                   "AbRifle",
                   {"stand_idle",
                    "stand_mv",
                    "crouch_idle",
                    "stand2crouch",
                    "stand_idle_iron_sights",
                    "stand_turn_left_45",
                    "stand_turn_left_90",
                    "stand_turn_left_180",
                    "stand_turn_right_45",
                    "stand_turn_right_90",
                    "stand_turn_right_180",
                    "crouch_turn_left_45",
                    "crouch_turn_right_45",
                    "stand_turn_left_45_iron_sights",
                    "stand_turn_right_45_iron_sights",
                    "stand_fire",
                    "stand_reload",
                    "stand_hit",
                    "stand_melee",
                    "stand_jump",
                    "stand_mv_wpnready"}};
  // Holds "stand_mv_wpnready" although this weapon kind does not use it. When the move stays
  // unplayed, that is the body's own choice and not the result of a missing animation.
  AbStates m_noReadyMove{
      kAbNoReadyMoveState, "AbPistol", {"stand_idle", "stand_mv", "stand_fire", "stand_mv_wpnready"}};
  std::span<uint8_t> m_skeleton;
  // Declared before m_body so that it is destroyed after it.
  AbAvatar m_avatar;
  std::unique_ptr<AbRecordingBody> m_body;
};

TEST_F(AvatarBodies, TheyAreBuiltOnTheirPartitionsAndStandIdleAfterRespawn) {
  // The masks split the skeleton at the hips: the knees and the root stay out of the upper
  // partition, which takes the thoracic joint, while the toes belong to the lower one.
  EXPECT_EQ(CAvatarBody::m_partitionLower.GetId(), 1);
  EXPECT_EQ(CAvatarBody::m_partitionUpper.GetId(), 2);
  const Dornal::Anim::Pose::Mask& upper = CAvatarBody::m_partitionUpper.GetMask();
  const Dornal::Character::Skeleton& skeleton = *m_body->GetSkeleton();
  EXPECT_FALSE(upper.Has(skeleton.FindJoint(AbCrc("JO_knee_L"))));
  EXPECT_FALSE(upper.Has(skeleton.FindJoint(AbCrc("character_root"))));
  EXPECT_TRUE(upper.Has(skeleton.FindJoint(AbCrc("JO_thoracic"))));
  EXPECT_TRUE(CAvatarBody::m_partitionLower.GetMask().Has(skeleton.FindJoint(AbCrc("JO_toe_R"))));

  EXPECT_EQ(m_body->m_dead, 0);
  EXPECT_EQ(m_body->GetCollisionId(), CAvatarBody::kAliveCollisionId);
  EXPECT_EQ(Lower(), AbCrc("stand_idle"));
  EXPECT_FALSE(m_body->IsUpperActive()) << "with no event the whole body shows above the hips";
  // Hidden in its own player's view, drawn from the first matrix on.
  const CSkinnedRenderNode* node = m_body->GetSkinnedRenderNode();
  // The filter is on and "only in viewport" is off, which makes it an exclusion: viewport 1 does
  // not show the body and the others do.
  EXPECT_EQ(node->m_bViewportFilter, 1);
  EXPECT_EQ(node->m_bOnlyInViewport, 0);
  EXPECT_EQ(node->m_uViewport, 1);
  EXPECT_EQ(node->m_bDrawEnabled, 1);
}

// From idle the first row whose enter range holds the angle wins, and the blend jumps to that
// row's target.
TEST_F(AvatarBodies, AMoveFromIdleEntersTheRowOfItsAngle) {
  // For a body facing +y, velocity (1, 0) is -90 degrees and (-1, 0) is +90. On an edge the
  // lower-numbered row wins: -90 gives row 1 and not 2, +90 gives row 2 and not 3.
  struct Case {
    const char* name;
    float vx, vy;
    int row;
    AvatarMovementState::Type state;
    float blend;
  } const cases[] = {
      {"ahead", 0.0f, 1.0f, 2, AvatarMovementState::FORWARD, 0.0f},
      {"exactly -90 degrees", 1.0f, 0.0f, 1, AvatarMovementState::BACKWARD, 1.0f},
      {"exactly +90 degrees", -1.0f, 0.0f, 2, AvatarMovementState::FORWARD, 0.0f},
      {"straight back", 0.0f, -1.0f, 1, AvatarMovementState::BACKWARD, 1.0f},
      {"back to the left", -0.5f, -0.5f, 3, AvatarMovementState::BACKWARD, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has to start from idle, since a body already moving keeps its row by the wider
    // stay range and blends instead of jumping.
    m_body->Respawn();
    Frame(c.vx, c.vy);
    EXPECT_EQ(m_body->GetRangeIndex(), c.row);
    EXPECT_EQ(m_body->GetMovementState(), c.state);
    EXPECT_EQ(m_body->m_forwardBackwardBlend, c.blend);
    // One frame's step of 0.1. Only the forward/backward blend jumps to its target on leaving
    // idle; the blend from idle to moving still grows frame by frame.
    EXPECT_FLOAT_EQ(m_body->m_idleToMovingBlend, 0.1f);
    EXPECT_EQ(Lower(), AbCrc("stand_mv"));
    Frame(0.0f, 0.0f);
    EXPECT_EQ(m_body->GetMovementState(), AvatarMovementState::IDLE);
    EXPECT_EQ(m_body->m_forwardBackwardBlend, 0.0f);
    EXPECT_EQ(Lower(), AbCrc("stand_idle"));
  }
}

TEST_F(AvatarBodies, ARunnerKeepsItsRowUntilTheAnglePassesTheStayRange) {
  FrameAt(0.0f);
  const void* run = LowerTask();
  // The stay range reaches pi/100, about 0.0314, past the quarter turn. So 0.02 beyond it keeps
  // row 2, and 0.04 beyond it in the next frame changes to row 3. The margin stops a runner near
  // the edge from flickering between rows.
  FrameAt(kAbPi / 2 + 0.02f);
  EXPECT_EQ(m_body->GetRangeIndex(), 2) << "still forward inside pi/2 + pi/100";
  FrameAt(kAbPi / 2 + 0.04f);
  EXPECT_EQ(m_body->GetRangeIndex(), 3);
  EXPECT_EQ(m_body->GetMovementState(), AvatarMovementState::BACKWARD);
  EXPECT_EQ(LowerTask(), run) << "one looping animation for the whole group";
  EXPECT_FLOAT_EQ(m_body->m_forwardBackwardBlend, 0.1f) << "blended, not snapped, within the group";
  FrameAt(kAbPi / 2 + 0.04f);
  // The second frame in the backward row adds another 0.1 on the way to 1.
  EXPECT_FLOAT_EQ(m_body->m_forwardBackwardBlend, 0.2f);
  // Moving, the body faces where the player does at once.
  m_body->SetAvatarTMLocalToWorld(AbFacing(1.0f));
  // The direction is given in world axes, so moving at 1.0 with the avatar's heading also 1.0 is
  // running straight ahead.
  FrameAt(1.0f);
  EXPECT_EQ(m_body->GetFacing(), m_body->GetDesiredFacing());
  EXPECT_NEAR(m_body->GetFacing(), 1.0f, 1e-5f);
}

// The second row is entered between -1 and 1 and kept between -1.1 and 1.1. An angle of 2.0 fits
// neither, so row 1 stays and a warning is printed; 0.5 from row 0 finds row 1 in the usual way.
TEST(AvatarBodyRanges, ARangeTableWithAGapKeepsItsRowAndWarns) {
  const CAvatarBody::AnimRange gapped[] = {
      CAvatarBody::s_animRanges[0],
      {-1.0f, 1.0f, -1.1f, 1.1f, 0, AvatarMovementState::FORWARD, 0.0f},
  };
  // The message is looked for in the captured stderr, so verbose printing is on for these two
  // calls only and is switched off again for the tests that follow.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CAvatarBody::SelectAnimRange(gapped, 2.0f, 1), 1);
  EXPECT_EQ(CAvatarBody::SelectAnimRange(gapped, 0.5f, 0), 1);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  EXPECT_NE(printed.find("WARNING - didn't find a valid animation range for angle: 2.000000"), std::string::npos)
      << printed;
}

// A standing body keeps its facing and plays a turn; crouched or along the sights every turn is
// the short one.
TEST_F(AvatarBodies, HeadingChangesTurnOnTheSpotBySize) {
  // Positive degrees are to the left. In radians 20 degrees is 0.35, below the smallest turn; 30
  // is 0.52 and gives the 45 turn, 80 is 1.40 and gives the 90, and 170 is 2.97 and gives the 180.
  struct Case {
    const char* name;
    float degrees;
    Player::EStance stance;
    bool ironSights;
    const char* animation;
  } const cases[] = {
      {"20 left", 20.0f, Player::STANCE_STANDING, false, "stand_idle"},
      {"30 left", 30.0f, Player::STANCE_STANDING, false, "stand_turn_left_45"},
      {"80 right", -80.0f, Player::STANCE_STANDING, false, "stand_turn_right_90"},
      {"170 left", 170.0f, Player::STANCE_STANDING, false, "stand_turn_left_180"},
      {"170 crouched", 170.0f, Player::STANCE_CROUCHED, false, "crouch_turn_left_45"},
      {"90 right crouched", -90.0f, Player::STANCE_CROUCHED, false, "crouch_turn_right_45"},
      {"170 along the sights", 170.0f, Player::STANCE_STANDING, true, "stand_turn_left_45_iron_sights"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_body->Respawn();
    // Gives the respawned body its facing of 0 first, so that the second matrix below counts as a
    // change of heading and not as the pose it starts in.
    m_body->SetAvatarTMLocalToWorld(AbFacing(0.0f));
    m_body->SetAvatarStance(c.stance);
    m_body->SetAvatarIronSights(c.ironSights);
    m_body->SetAvatarTMLocalToWorld(AbFacing(c.degrees * kAbPi / 180.0f));
    // Zero velocity matters here: a moving body would take the new heading at once instead of
    // playing a turn.
    Frame(0.0f, 0.0f);
    EXPECT_EQ(Lower(), AbCrc(c.animation));
    EXPECT_EQ(m_body->GetFacing(), 0.0f) << "the turn animation carries the facing round";
    EXPECT_EQ(m_body->IsTurning(), std::string(c.animation).find("turn") != std::string::npos);
  }
}

TEST_F(AvatarBodies, AStanceChangePlaysItsOwnAnimationAndAnUnknownNameTheFallback) {
  // The stance change plays immediately, without waiting for a frame update.
  m_body->SetAvatarStance(Player::STANCE_CROUCHED);
  EXPECT_EQ(Lower(), AbCrc("stand2crouch"));
  EXPECT_EQ(m_body->GetStance(), Player::STANCE_CROUCHED);
  // The test reports the cycle end itself in place of running the animation to its end; the body
  // answers by choosing the idle of its new stance.
  m_body->OnAnimationCycleEnd(&CAvatarBody::m_partitionLower);
  EXPECT_EQ(Lower(), AbCrc("crouch_idle"));
  m_body->SetAvatarStance(Player::STANCE_PRONE);  // "crouch2prone" is not in the state
  EXPECT_EQ(Lower(), CAvatarBody::kFallbackControl);
  // The fallback comes from the same weapon state, not from some other one.
  EXPECT_EQ(Context(CAvatarBody::m_partitionLower)->m_state, kAbRifleState);
}

TEST_F(AvatarBodies, AMeleeDuringAMeleeIsIgnoredAndHitsCutIntoAnything) {
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_MELEE);
  EXPECT_EQ(Upper(), AbCrc("stand_melee"));
  EXPECT_TRUE(m_body->IsUpperActive());
  // The name would be the same after a restart, so only the task pointer can show that the second
  // melee was ignored.
  const void* melee = UpperTask();
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_MELEE);
  EXPECT_EQ(UpperTask(), melee) << "not restarted";

  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_RELOAD);  // waits: a melee is not cut short
  EXPECT_EQ(Upper(), AbCrc("stand_melee"));
  // The end of the melee releases the waiting reload.
  m_body->OnAnimationCycleEnd(&CAvatarBody::m_partitionUpper);
  EXPECT_EQ(Upper(), AbCrc("stand_reload"));
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_FIRE);
  EXPECT_EQ(Upper(), AbCrc("stand_reload")) << "a reload finishes before the shot";
  // A hit replaces the reload at once. The shot asked for during the reload does not come back
  // either: when the hit ends, the upper body goes inactive.
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_HIT);
  EXPECT_EQ(Upper(), AbCrc("stand_hit"));
  m_body->OnAnimationCycleEnd(&CAvatarBody::m_partitionUpper);  // nothing pending
  EXPECT_FALSE(m_body->IsUpperActive());
  // The choreographer's own context has to be switched off along with the body's flag, or the
  // upper partition would go on covering the whole-body animation.
  EXPECT_EQ(Context(CAvatarBody::m_partitionUpper)->m_active, 0u);
}

// Running on after a shot, standing without the sights, keeps the weapon up; one weapon kind has
// no such move.
TEST_F(AvatarBodies, AShotThenARunKeepsTheWeaponReadyExceptForOneKind) {
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_FIRE);
  EXPECT_EQ(Upper(), AbCrc("stand_fire"));
  // The frame between the shot and its cycle end makes the body a runner; what follows the shot is
  // chosen from its movement at the moment the shot ends.
  Frame(0.0f, 1.0f);
  m_body->OnAnimationCycleEnd(&CAvatarBody::m_partitionUpper);
  EXPECT_EQ(Upper(), AbCrc("stand_mv_wpnready"));
  EXPECT_TRUE(m_body->IsUpperActive());
  // The weapon-ready move is cut short by the next shot.
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_FIRE);
  EXPECT_EQ(Upper(), AbCrc("stand_fire"));

  m_body->Respawn();
  // This call gives only the kind, with no weapon object; that is enough to change the animation
  // state.
  m_body->SetAvatarWeapon(kAbNoReadyMoveKind);
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_FIRE);
  EXPECT_EQ(Context(CAvatarBody::m_partitionUpper)->m_state, kAbNoReadyMoveState);
  Frame(0.0f, 1.0f);
  m_body->OnAnimationCycleEnd(&CAvatarBody::m_partitionUpper);
  EXPECT_FALSE(m_body->IsUpperActive());
  // The context still names the shot, which shows that no weapon-ready move was started after it.
  EXPECT_EQ(Upper(), AbCrc("stand_fire"));
}

// The weapon's kind chooses the animation state at once; only a first weapon starts hidden, to
// fade in.
TEST_F(AvatarBodies, TheWeaponInHandChoosesTheStateAndOnlyAFirstOneFadesIn) {
  // Both properties are declared before the weapons that point at them and so outlive them. The
  // rifle's kind is left at its default of 0.
  WeaponProperties pistol;
  pistol.m_kindCrc = kAbNoReadyMoveKind;
  WeaponProperties rifle;
  CWeapon::InitStruct init;
  init.properties = &pistol;
  CWeapon first(init);
  // The same init struct is pointed at the other properties only after the first weapon has been
  // built from it.
  init.properties = &rifle;
  CWeapon second(init);
  m_body->SetAvatarWeapon(&first);
  EXPECT_EQ(m_body->GetWeapon(), &first);
  EXPECT_EQ(m_body->GetAvatarWeaponKind(), kAbNoReadyMoveKind);
  EXPECT_EQ(Context(CAvatarBody::m_partitionLower)->m_state, kAbNoReadyMoveState);
  EXPECT_FALSE(first.IsDrawEnabled());
  m_body->SetAvatarWeapon(&second);
  EXPECT_EQ(m_body->GetAvatarWeaponKind(), 0u);
  EXPECT_EQ(Context(CAvatarBody::m_partitionLower)->m_state, kAbRifleState);
  EXPECT_TRUE(second.IsDrawEnabled()) << "a change of weapon shows at once";
  // Takes the weapon away while it still exists; both are locals of this test, whereas the body
  // lives until TearDown.
  m_body->SetAvatarWeapon(nullptr);
  EXPECT_EQ(m_body->GetWeapon(), nullptr);
}

TEST_F(AvatarBodies, AJumpPlaysOnlyFromIdleAndLandingPlaysNothing) {
  // The time scale changes even when no jump is played: a moving body keeps its running task but
  // plays it at half pace while in the air.
  Frame(0.0f, 1.0f);
  const void* run = LowerTask();
  m_body->SetAvatarJumping(true);
  EXPECT_EQ(LowerTask(), run) << "no jump while moving";
  EXPECT_EQ(m_body->GetAnimationTimeScale(), 0.5f);
  m_body->SetAvatarJumping(false);
  EXPECT_EQ(LowerTask(), run) << "no landing animation";

  Frame(0.0f, 0.0f);
  m_body->SetAvatarJumping(true);
  EXPECT_EQ(Lower(), AbCrc("stand_jump"));
  EXPECT_EQ(m_body->GetAnimationTimeScale(), 0.5f) << "a jump plays at half pace";
  const void* jump = LowerTask();
  m_body->SetAvatarJumping(true);  // no change, no event
  m_body->SetAvatarJumping(false);
  // The landing neither stops nor replaces the jump task; only the pace goes back to normal.
  EXPECT_EQ(LowerTask(), jump);
  EXPECT_EQ(m_body->GetAnimationTimeScale(), 1.0f) << "landed";
}

TEST_F(AvatarBodies, TheAimPitchIsHeldWithinTheStancesLimits) {
  // The slope is height over horizontal distance. Target (3, 4, 1) has a horizontal distance of 5,
  // so its 0.2 passes unchanged. Target (0, 10, 50) has slope 5 and is held to 0.839 when
  // standing; when prone, -0.1 is raised to 0, as that stance cannot aim below level.
  struct Case {
    const char* name;
    Player::EStance stance;
    CVector3 target;
    float slope;  // of the aim point's rise over its horizontal distance
  } const cases[] = {
      {"standing, steeply up", Player::STANCE_STANDING, {0.0f, 10.0f, 50.0f}, 0.839f},
      {"standing, steeply down", Player::STANCE_STANDING, {0.0f, 10.0f, -50.0f}, -0.7f},
      {"standing, within", Player::STANCE_STANDING, {3.0f, 4.0f, 1.0f}, 0.2f},
      {"prone, down", Player::STANCE_PRONE, {0.0f, 10.0f, -1.0f}, 0.0f},
      {"crouched, up", Player::STANCE_CROUCHED, {0.0f, 10.0f, 10.0f}, 0.577f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_body->Respawn();
    m_body->SetAvatarStance(c.stance);
    m_body->SetAimTarget(c.target);
    CVector3 aim;
    m_body->GetAimTarget(aim);
    const float h = std::sqrt(aim.x * aim.x + aim.y * aim.y);
    EXPECT_NEAR(aim.z / h, c.slope, 1e-5f);
    // The held direction is moved out to 100 units whatever the target's own distance. For (3, 4,
    // 1), whose length is about 5.1, the point ends up about 98.1 away horizontally and 19.6 up.
    EXPECT_NEAR(std::sqrt(h * h + aim.z * aim.z), 100.0f, 1e-3f);
    EXPECT_NEAR(aim.x / aim.y, c.target.x / c.target.y, 1e-5f) << "the heading is kept";
  }
  // With no horizontal distance there is no slope to limit and no heading to keep, so the point
  // comes back as it was given.
  m_body->SetAimTarget(CVector3(0.0f, 0.0f, -5.0f));
  CVector3 below;
  m_body->GetAimTarget(below);
  EXPECT_EQ(below.z, -5.0f) << "straight below is used unchanged";
}

TEST_F(AvatarBodies, ThePeekHasLessRoomTheFurtherTheBodyLeans) {
  // The expected values fit a sideways room of 1 - |forward| / 2. A lean of 0.5 leaves 0.75, so
  // -0.7 passes; a lean of 1 leaves 0.5 and cuts 0.7 to 0.5; a lean of 2 leaves nothing.
  struct Case {
    float forward, sideways, peek;
  } const cases[] = {
      {0.0f, 2.0f, 1.0f}, {0.5f, -0.7f, -0.7f}, {-1.0f, -2.0f, -0.5f}, {1.0f, 0.7f, 0.5f}, {2.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    m_body->SetAvatarPeekLean(c.forward, c.sideways);
    EXPECT_FLOAT_EQ(m_body->GetAvatarPeek(), c.peek) << c.forward << " " << c.sideways;
    // Only the peek is limited; the lean is kept as given, even at 2.
    EXPECT_EQ(m_body->GetAvatarLean(), c.forward);
  }
}

TEST_F(AvatarBodies, ABodyNeverRespawnedStaysDeadAndUnseen) {
  std::unique_ptr<CAvatarBody> body = MakeBody();
  ASSERT_NE(body, nullptr);
  body->SetAvatarTMLocalToWorld(AbFacing(0.5f, CVector3(1.0f, 2.0f, 0.0f)));
  // Matrices and updates alone do not bring a body to life; only Respawn does, so nothing may have
  // changed after three frames.
  for (int frame = 0; frame < 3; ++frame) body->BeginUpdate(1.0f);
  EXPECT_EQ(body->m_dead, 1);
  EXPECT_EQ(body->GetSkinnedRenderNode()->m_bDrawEnabled, 0);
  EXPECT_EQ(body->GetCollisionId(), CAvatarBody::kDeadCollisionId);
  EXPECT_TRUE(body->IsHelmetOff());
  EXPECT_EQ(body->GetChoreographer()->FindContext(&CAvatarBody::m_partitionLower), nullptr) << "nothing chosen";
}

// Death cuts the whole body at once; the ragdoll's cycle end starts the fade, after which the
// body is no longer drawn until its next respawn.
TEST_F(AvatarBodies, DeathFallsFadesAndRespawnBringsTheBodyBack) {
  DamageEvent blast;
  blast.InitializeAsExplosionDamage(nullptr, m_body.get(), 50.0f, CVector3(1.0f, 0.0f, 0.0f));
  blast.m_hitDirection = 2;
  m_body->SetAvatarDamageEvent(blast);
  EXPECT_EQ(m_body->m_lastHitDirection, 2);
  // Starts an upper-body animation first, so that there is something for the death to cut off.
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_FIRE);
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
  EXPECT_EQ(m_body->m_dead, 1);
  EXPECT_EQ(m_body->GetCollisionId(), CAvatarBody::kDeadCollisionId);
  EXPECT_FALSE(m_body->IsUpperActive());
  EXPECT_EQ(Context(CAvatarBody::m_partitionUpper)->m_active, 0u);
  ASSERT_EQ(m_body->m_ragdolls.size(), 1u);
  EXPECT_EQ(Context(CAvatarBody::m_partitionLower)->m_pObserver,
            static_cast<Dornal::Anim::Pose::Observer*>(m_body.get()))
      << "the ragdoll reports to the body";
  // The filter that hides the body from its own player is lifted at death.
  EXPECT_EQ(m_body->GetSkinnedRenderNode()->m_bViewportFilter, 0) << "its player sees it fall";
  EXPECT_EQ(m_body->GetRenderNode().m_restricted, 0);
  EXPECT_FALSE(m_body->HasDeathFadeStarted());
  m_body->SetAvatarJumping(true);
  EXPECT_EQ(m_body->GetAnimationTimeScale(), 1.0f) << "a dead body ignores jumps";

  // Stands for the end of the ragdoll, which the body hears of as the observer of the lower
  // partition. Until then the fade must not have begun.
  m_body->OnAnimationCycleEnd(&CAvatarBody::m_partitionLower);
  EXPECT_TRUE(m_body->HasDeathFadeStarted());
  EXPECT_EQ(m_body->GetFadeManager().GetState(), CObjectFadeManager::FADE_OUT);
  // The limit of 400 frames keeps a fade that never ends from hanging the test; the check after
  // the loop then fails instead.
  for (int frame = 0; frame < 400 && m_body->GetSkinnedRenderNode()->m_bDrawEnabled; ++frame) m_body->BeginUpdate(1.0f);
  EXPECT_EQ(m_body->GetSkinnedRenderNode()->m_bDrawEnabled, 0);

  m_body->Respawn();
  EXPECT_EQ(m_body->m_dead, 0);
  EXPECT_EQ(m_body->GetCollisionId(), CAvatarBody::kAliveCollisionId);
  EXPECT_EQ(m_body->GetFadeManager().GetState(), CObjectFadeManager::FADE_IN);
  EXPECT_EQ(Lower(), AbCrc("stand_idle"));
  // Respawn alone only starts the fade in; the body is drawn again from its first new matrix.
  m_body->SetAvatarTMLocalToWorld(AbFacing(0.0f));
  EXPECT_EQ(m_body->GetSkinnedRenderNode()->m_bDrawEnabled, 1);
}

// The killing damage chooses the push: a bullet's at the chest behind its travel, on its bone; an
// explosion's at its centre on the whole body; lying prone, both weaker.
TEST_F(AvatarBodies, DeathAsksForARagdollPushedByTheKillingDamage) {
  // Moved away from the origin so that the chest, the point behind the bullet and the blast centre
  // are three different points and cannot be mistaken for one another.
  m_body->SetAvatarTMLocalToWorld(AbFacing(0.0f, CVector3(4.0f, 0.0f, 0.0f)));
  CVector3 chest;
  m_body->GetWorldThoracicJointPosition(chest);
  // The bullets below travel along +y, so one unit back along their path is the chest's y minus 1.
  const CVector3 behindBullet(chest.x, chest.y - 1.0f, chest.z);
  const CVector3 blastCentre(1.0f, 2.0f, 3.0f);
  // Prone scales each push to 0.3 of the standing one: 0.025 to 0.0075 and 160 to 48 for a bullet,
  // 0.09 to 0.027 for an explosion. Damage of any other kind still asks for a ragdoll, but without
  // a push.
  struct Case {
    const char* name;
    int32_t kind;
    Player::EStance stance;
    CVector3 point;
    bool explosion;
    float bodyImpulse;
    uint32_t hitJoint;
    float hitImpulse;
  } const cases[] = {
      {"bullet", DamageEvent::kBullet, Player::STANCE_STANDING, behindBullet, false, 0.025f, 0x0B0E, 160.0f},
      {"bullet, prone", DamageEvent::kBullet, Player::STANCE_PRONE, behindBullet, false, 0.0075f, 0x0B0E, 48.0f},
      {"explosion", DamageEvent::kExplosion, Player::STANCE_STANDING, blastCentre, true, 0.09f, 0, 0.0f},
      {"explosion, prone", DamageEvent::kExplosion, Player::STANCE_PRONE, blastCentre, true, 0.027f, 0, 0.0f},
      {"anything else", DamageEvent::kGeneric, Player::STANCE_STANDING, chest, false, 0.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_body->Respawn();
    m_body->SetAvatarStance(c.stance);
    // The requests of the previous case are dropped so that the count of 1 below belongs to this
    // death alone.
    m_body->m_ragdolls.clear();
    DamageEvent damage;
    damage.m_kind = c.kind;
    damage.m_fAmount = 40.0f;
    // The bone and the position are filled in for every kind on purpose: an explosion has to
    // ignore the bone, and a bullet has to ignore the position.
    damage.m_boneCrc = 0x0B0E;
    damage.m_vTravelDirection = CVector3(0.0f, 1.0f, 0.0f);
    damage.m_vPosition = blastCentre;
    m_body->SetAvatarDamageEvent(damage);
    m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
    ASSERT_EQ(m_body->m_ragdolls.size(), 1u);
    const AbRecordingBody::Ragdoll& r = m_body->m_ragdolls[0];
    EXPECT_FLOAT_EQ(r.point.x, c.point.x);
    EXPECT_FLOAT_EQ(r.point.y, c.point.y);
    EXPECT_FLOAT_EQ(r.point.z, c.point.z);
    EXPECT_EQ(r.explosion, c.explosion);
    EXPECT_FLOAT_EQ(r.bodyImpulse, c.bodyImpulse);
    EXPECT_EQ(r.hitJoint, c.hitJoint);
    EXPECT_FLOAT_EQ(r.hitImpulse, c.hitImpulse);
  }
}

constexpr uint32_t kAbMeshAsset = 0xAB0D0201;
// Registered as a weapon definition in SetUp, and used again as a drop name that makes a plain
// prop and no thrown object.
constexpr uint32_t kAbWeaponDefId = 0xAB0D0EF1;

// Bodies whose weapons have meshes and whose hands drop props into a physics world.
class AvatarBodyHands : public AvatarBodies {
 protected:
  // The persistent memory, heap, registry and asset table are set up before the base fixture makes
  // its body; the meshes and props come after it, when the default resource type can be registered
  // to load them.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    CDestructorQueue::InitClass();
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    AvatarBodies::SetUp();
    m_physics = std::make_unique<PhysicsTestWorld>();
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    // The mesh's grip, the point that sits on the hand's joint, is 0.25 above its origin.
    tools::StaticMeshDesc mesh;
    // Four rows with the translation in the last one, (0, 0, 0.25), and no rotation.
    mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.25f, 1}};
    // The body finds the grip by this id.
    mesh.attachNodeIds = {CAvatarBody::kWeaponAttachId};
    ASSERT_TRUE(tools::LoadStaticObjects(
        {tools::AssetResource(kAbMeshAsset, tools::WriteStaticMesh(mesh).record),
         tools::StaticObjectResource({.name = "AbRifleProp", .meshes = {kAbMeshAsset}}),
         tools::StaticObjectResource(
             {.name = "AbDroppedRifle", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000})},
        {.props = 4, .thrown = 2, .recycled = 1}));
    // Made to get a loaded mesh for the weapon to share. It is held until TearDown because the
    // weapon goes on pointing at that mesh.
    m_prop = StaticObjectFactory::AllocateStaticObject(int(AbCrc("AbRifleProp")), 8, -1, nullptr, nullptr, -1);
    ASSERT_NE(m_prop, nullptr);
    m_prop->Init();
    ASSERT_NE(m_prop->GetMesh(), nullptr);
    m_weaponDef.m_defId = kAbWeaponDefId;
    // Registered by address, so the definition is a member of the fixture and lives until
    // PlayerWeaponObject::Shutdown in TearDown.
    PlayerWeaponObject::AddDefinition(&m_weaponDef);
    CWeapon::InitStruct init;
    // Set before the weapon is built from these properties, so that it has its mesh from the
    // start.
    m_rifleProperties.m_pMesh = m_prop->GetMesh();
    init.properties = &m_rifleProperties;
    m_weapon = std::make_unique<CWeapon>(init);
  }
  void TearDown() override {
    // The body lets go of the weapon before the weapon is destroyed further down.
    m_body->SetAvatarWeapon(nullptr);
    // Walks the thrown pool, where a serial of 0 marks a free slot, and marks what a test has
    // dropped. The queue then destroys it while the pools and the physics world still exist.
    for (auto it = StaticObjectFactory::m_ThrownObjectFactory.Begin(); !it.IsDone(); ++it)
      if (auto* thrown = it->serial != 0 ? dynamic_cast<CStaticObject*>(it->object) : nullptr)
        thrown->MarkForDestruction(0);
    CDestructorQueue::Execute();
    CDestructorQueue::Clear();
    m_weapon.reset();
    // Given back only after the weapon that uses its mesh is gone.
    StaticObjectFactory::DeallocateStaticObject(m_prop);
    PlayerWeaponObject::Shutdown();
    AvatarBodies::TearDown();
    StaticObjectFactory::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    // Released late, after the dropped objects and the props that may have bodies in this world.
    m_physics.reset();
    OSHostUnmapPersistent();
  }

  static int ThrownCount() { return StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(); }
  // Null when no slot is in use, or when the first used one holds something other than a thrown
  // object.
  static CThrownObject* FirstThrown() {
    for (auto it = StaticObjectFactory::m_ThrownObjectFactory.Begin(); !it.IsDone(); ++it)
      if (it->serial != 0) return dynamic_cast<CThrownObject*>(it->object);
    return nullptr;
  }

  std::unique_ptr<PhysicsTestWorld> m_physics;
  CStaticObject* m_prop = nullptr;
  ResourceManager::PlayerWeaponDefStruct m_weaponDef;
  WeaponProperties m_rifleProperties;
  std::unique_ptr<CWeapon> m_weapon;
};

TEST_F(AvatarBodyHands, TheWeaponHangsByItsGripOnTheRightHandsObjectJoint) {
  m_body->SetAvatarWeapon(m_weapon.get());
  const int slot = m_body->GetAttachPoint("JO_object_R");
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m_body->GetSlot(slot).m_pObject, m_weapon.get());
  // An offset means that the grip was found in the mesh; without one the weapon's origin would sit
  // on the joint.
  EXPECT_TRUE(m_body->GetSlot(slot).HasOffset()) << "placed by the mesh's own weapon attach point";
  m_body->SetAvatarWeapon(nullptr);
  EXPECT_EQ(m_body->GetAttachPoint("JO_object_R"), -1) << "taken off the hand";
}

TEST_F(AvatarBodyHands, DeathDropsTheHeldWeaponAsAFadingThrownObject) {
  m_body->SetAvatarWeapon(m_weapon.get());
  // Set before the death event, during which the body asks for the name of the prop to drop.
  m_body->m_dropProp = AbCrc("AbDroppedRifle");
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
  EXPECT_EQ(m_body->GetAttachPoint("JO_object_R"), -1) << "the hand lets go";
  ASSERT_EQ(ThrownCount(), 1);
  const CThrownObject* dropped = FirstThrown();
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->m_type, 4) << "lands with a weapon's sound";
  EXPECT_NE(dropped->m_thrownFlags & CThrownObject::kFlagFadeOut, 0u);
}

// A drop name that makes only a plain prop (a weapon's own) gives that prop straight back.
TEST_F(AvatarBodyHands, ADropThatIsNoThrownObjectLeavesNoPropBehind) {
  m_body->SetAvatarWeapon(m_weapon.get());
  // Counted with the fixture's own prop already alive, so only a difference shows a prop left
  // behind.
  const int before = tools::LiveStaticObjects();
  m_body->m_dropProp = kAbWeaponDefId;
  m_body->TriggerEvent(CAvatarBody::AVATAR_EVENT_DEATH);
  // A prop given back may still be waiting in the destructor queue, so the queue is run before
  // counting again.
  CDestructorQueue::Execute();
  EXPECT_EQ(tools::LiveStaticObjects(), before);
  EXPECT_EQ(ThrownCount(), 0);
}

// The sign is that of a minus b, taken the short way round the circle. For -2.8 and 2.8 the
// difference is -5.6, which plus 2 pi is 0.68 and gives 45; for -3.1 and 3.1 it comes to only
// 0.08, which is no turn.
TEST(AvatarBodyTurns, TheTurnSizeFollowsTheAngleBetweenTheFacings) {
  struct Case {
    float a, b;
    int turn;
  } const cases[] = {{0.0f, 0.39f, 0},  {0.0f, 0.4f, -45},  {0.4f, 0.0f, 45},  {0.0f, 1.2f, -90}, {0.0f, 3.0f, -180},
                     {-2.8f, 2.8f, 45}, {2.8f, -2.8f, -45}, {-2.0f, 2.0f, 90}, {-3.1f, 3.1f, 0}};
  for (const Case& c : cases) EXPECT_EQ(CAvatarBody::AngleDiffGtThreshold(c.a, c.b), c.turn) << c.a << " " << c.b;
  // A step that would pass the target stops on it: 0.95 plus 0.1 gives exactly 1.0. The next line
  // steps downward in the same way.
  EXPECT_EQ(CAvatarBody::Blend(0.95f, 1.0f, 0.1f), 1.0f);
  EXPECT_FLOAT_EQ(CAvatarBody::Blend(0.5f, 0.0f, 0.1f), 0.4f);
  EXPECT_EQ(CAvatarBody::GetMovementAngle(AvatarMovementState::BACKWARD), kAbPi);
  EXPECT_EQ(CAvatarBody::GetMovementAngle(AvatarMovementState::FORWARD), 0.0f);
}

}  // namespace
