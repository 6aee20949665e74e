// Animated objects: heading and placement, set-up with and without a skinned render node, hit
// locations through the hit boxes and the world, and the animation event records' actions.
#include "object/animobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/objectcreation.h"
#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "input/inputmanager.h"
#include "object/animobjectfactory.h"
#include "object/soldierobject.h"
#include "physics/characterdefinition.h"
#include "physics/physkitconvert.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerarms.h"
#include "player/playerweaponobject.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"
#include "system/alloc.h"
#include "testing/low_memory.h"
#include "testing/testplayer.h"
#include "tests/physics/testworld.h"
#include "volume/volume.h"
#include "writers/charcollision.h"
#include "writers/skeleton.h"

namespace {

using Dornal::Character::Opcode;

constexpr float kPi = 3.14159265358979f;

CMatrix At(float x, float y, float z) {
  CMatrix m;
  m.GetSlot(0);
  m.SetPos(CVector3(x, y, z));
  return m;
}

Opcode Record(uint16_t kind, uint32_t argument = 0, uint16_t argument2 = 0) {
  Opcode op{};
  op.m_kind = kind;
  op.m_argLow = uint16_t(argument & 0xFFFF);
  op.m_argHigh = uint16_t(argument >> 16);
  op.m_arg2 = argument2;
  return op;
}

// An animated object that records its script events and answers as the soldier or arms a test
// gives it.
class RecordingAnimObject : public CAnimObject {
 public:
  void TriggerScriptEvent(int id, void* data) override { m_events.emplace_back(id, data); }
  CSoldierObject* AsSoldierObject() override { return m_pSoldier; }
  PlayerArms* AsPlayerArms() override { return m_pArms; }

  std::vector<std::pair<int, void*>> m_events;
  CSoldierObject* m_pSoldier = nullptr;
  PlayerArms* m_pArms = nullptr;
};

// Counts the events of one id that reach the node it is the receiver of.
class AnimObjFamilyReceiver : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& event) override { m_ids.push_back(event.GetUID()); }
  std::vector<uint32_t> m_ids;
};

class AnimObjReceivingNode : public SceneNode {
 public:
  IEventReceiver* GetEventReceiver() override { return &m_receiver; }
  AnimObjFamilyReceiver m_receiver;
};

// A factory that only records what is handed back to it.
class AnimObjSpyFactory : public IAnimObjectFactory {
 public:
  CAnimObject* AllocateObject(unsigned, EObjectClass, BSObject*) override { return nullptr; }
  void ChangeAvatarSkin(CAvatarBody*, unsigned) override {}
  void ReleaseObject(CAnimObject* object) override { m_released.push_back(object); }
  std::vector<CAnimObject*> m_released;
};

class AnimObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    g_GameSettings.SetMultiplayer(false);
    CScene::Reset();
  }
  void TearDown() override {
    CScene::Reset();
    OSHostUnmapPersistent();
  }
};

TEST_F(AnimObjects, TheHeadingStaysWithinPlusMinusPiAndTurnsTheMatrixWhereTheObjectStands) {
  RecordingAnimObject object;
  object.SetPosition(CVector3(1.0f, 2.0f, 3.0f));
  object.SetOrientation(4.0f);
  EXPECT_FLOAT_EQ(object.GetOrientation(), 4.0f - 2.0f * kPi);
  // The heading faces (-sin h, cos h).
  CVector3 front;
  object.GetForward(front);
  EXPECT_NEAR(front.x, -std::sin(4.0f), 1e-5f);
  EXPECT_NEAR(front.y, std::cos(4.0f), 1e-5f);
  CVector3 at;
  object.GetPosition(at);
  EXPECT_EQ(at.x, 1.0f);
  EXPECT_EQ(at.z, 3.0f);

  for (float turn : {0.5f, 3.0f, -7.0f, 100.0f, -1000.0f, kPi, -kPi}) {
    SCOPED_TRACE(turn);
    const float before = object.GetOrientation();
    object.Yaw(turn);
    EXPECT_LE(std::fabs(object.GetOrientation()), kPi);
    EXPECT_NEAR(std::remainder(object.GetOrientation() - before - turn, 2.0f * kPi), 0.0f, 1e-3f);
  }
  object.SetOrientation(NAN);
  EXPECT_EQ(object.GetOrientation(), 0.0f);
  object.SetOrientation(1.0f);
  object.Reset();
  EXPECT_EQ(object.GetOrientation(), 0.0f);
  object.GetPosition(at);
  EXPECT_EQ(at.x, 0.0f);
}

// The objects of a level take their render nodes from the skinned pool; one that finds the pool
// empty is refused, and neither it nor a node of its joins the scene.
TEST_F(AnimObjects, AnObjectWithoutARenderNodeFailsItsInitAndStaysOutOfTheScene) {
  Level::InitClass();
  Level::GetLevelData()->m_skinnedRenderNodeCount = 1;
  RenderNodeFactory::Init();
  ASSERT_TRUE(InitObjectCreators(0));
  {
    RecordingAnimObject first;
    RecordingAnimObject second;
    ASSERT_NE(first.GetSkinnedRenderNode(), nullptr);
    EXPECT_EQ(second.GetSkinnedRenderNode(), nullptr);

    EXPECT_TRUE(first.Init());
    EXPECT_EQ(first.GetSkinnedRenderNode()->m_bInScene, 1);
    EXPECT_EQ(first.GetSkinnedRenderNode()->GetHost(), &first);
    EXPECT_EQ(first.GetCollisionId(), CAnimObject::kNoCollisionId);
    EXPECT_EQ(first.GetGroundSurfaceType(), CAnimObject::kDefaultGroundSurface);
    // A standing person with its feet at the origin.
    const auto* box = dynamic_cast<const CVolBox*>(first.GetLocalBoundingVolume());
    ASSERT_NE(box, nullptr);
    CVector3 min, max;
    box->GetExtents(min, max);
    EXPECT_FLOAT_EQ(min.x, -0.375f);
    EXPECT_FLOAT_EQ(max.y, 0.3f);
    EXPECT_FLOAT_EQ(min.z, 0.0f);
    EXPECT_FLOAT_EQ(max.z, 1.6f);
    EXPECT_EQ(first.GetProximityTracker().GetNode(), &first);
    // The skeleton and the choreographer know each other, and the records reach this object.
    EXPECT_EQ(first.GetChoreographer()->GetSkeleton(), first.GetSkeleton());
    EXPECT_EQ(first.GetSkeleton()->GetChoreographer(), first.GetChoreographer());
    EXPECT_EQ(first.GetOpcodeHandler().m_pOwner, &first);

    EXPECT_FALSE(second.Init());
    EXPECT_EQ(second.GetProximityTracker().GetNode(), nullptr);
    EXPECT_EQ(second.GetLocalBoundingVolume(), nullptr);
  }
  // Both went: the node is back in its pool.
  EXPECT_EQ(RenderNodeFactory::GetNumAllocated(), 0);
  ShutdownObjectCreators();
  RenderNodeFactory::Shutdown();
}

// Destroy hands the object to whichever animated-object factory is in use.
TEST_F(AnimObjects, DestroyHandsTheObjectBackToTheFactory) {
  AnimObjSpyFactory factory;
  IAnimObjectFactory::SetSingleton(&factory);
  RecordingAnimObject object;
  object.Destroy();
  IAnimObjectFactory::SetSingleton(nullptr);
  ASSERT_EQ(factory.m_released.size(), 1u);
  EXPECT_EQ(factory.m_released[0], &object);
}

// A body with a head and a pelvis, hit boxes on both.
class AnimObjectHits : public AnimObjects {
 protected:
  void SetUp() override {
    AnimObjects::SetUp();
    Physics::Character::CollisionDefinition::InitClass();
    g_GameSettings.SetDifficulty(1);
    Dornal::Character::SkeletonData::Reset();
    std::vector<tools::SkeletonJointDesc> joints = {{"JO_head", At(0, 0, 0), -1}, {"JO_pelvis", At(0, 0, 0), -1}};
    std::span<u8> block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_object.GetSkeleton()->Bind(Dornal::Character::Skeleton::Load(block.data(), int(block.size())));
    ASSERT_EQ(m_object.GetSkeleton()->GetNumJoints(), 2);
    *m_object.GetSkeleton()->GetMatrix(0) = At(0.0f, 0.0f, 1.7f);
    *m_object.GetSkeleton()->GetMatrix(1) = At(0.0f, 0.0f, 1.0f);

    const std::vector<uint8_t> bytes = tools::WriteCharCollision(
        {{.size = {0.2f, 0.2f, 0.2f}, .joint = "JO_head"}, {.size = {0.4f, 0.3f, 0.4f}, .joint = "JO_pelvis"}});
    m_collisionBytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    std::memcpy(m_collisionBytes, bytes.data(), bytes.size());
    m_pData = Dornal::Character::CollisionData::Load(m_collisionBytes, int(bytes.size()));
    ASSERT_NE(m_pData, nullptr);
    m_object.SetPosition(CVector3(0.0f, 5.0f, 0.0f));
  }
  void TearDown() override {
    m_object.BindLocationCollision(nullptr);
    Physics::Character::CollisionDefinition::ShutdownClass();
    Dornal::Character::SkeletonData::Reset();
    AnimObjects::TearDown();
  }
  ~AnimObjectHits() override { ZNK_free(m_collisionBytes); }

  PhysicsTestWorld m_world;
  RecordingAnimObject m_object;
  uint8_t* m_collisionBytes = nullptr;
  Dornal::Character::CollisionData* m_pData = nullptr;
};

TEST_F(AnimObjectHits, AnObjectWithoutHitBoxesReportsNoHitLocation) {
  DamageEvent event;
  CVector3 point(7.0f, 7.0f, 7.0f), normal(7.0f, 7.0f, 7.0f);
  EXPECT_FALSE(m_object.CheckHitLocation(CVector3(0, 0, 1.7f), CVector3(0, 5, 1.7f), &event, point, normal));
  EXPECT_EQ(point.x, 7.0f);
  EXPECT_EQ(event.m_boneCrc, 0u);
}

TEST_F(AnimObjectHits, AHitNamesTheBoneAndAWallBetweenHidesIt) {
  m_object.BindLocationCollision(m_pData);
  ASSERT_NE(m_object.GetCharacterCollision(), nullptr);

  // The shot stops short of the body: the ray runs on past its end and still finds the head.
  DamageEvent event;
  CVector3 point, normal;
  ASSERT_TRUE(m_object.CheckHitLocation(CVector3(0, 0, 1.7f), CVector3(0, 3, 1.7f), &event, point, normal));
  // The kit rounds box edges a little: the point is near the face of the flat box.
  EXPECT_NEAR(point.y, 4.9f, 0.03f);
  EXPECT_NEAR(point.z, 1.7f, 1e-4f);
  EXPECT_NEAR(normal.y, -1.0f, 0.01f);
  EXPECT_EQ(event.m_boneCrc, Qel::CRC32::CalcString("JO_head"));
  EXPECT_EQ(event.m_vPosition.y, point.y);
  EXPECT_EQ(event.m_vNormal.y, normal.y);

  // Nowhere near the body.
  EXPECT_FALSE(m_object.CheckHitLocation(CVector3(3, 0, 1.7f), CVector3(3, 5, 1.7f), &event, point, normal));

  // A wall between the shooter and the pelvis: no hit, though the event already has the point.
  m_world.AddFixedBox(hkVector4(2.0f, 0.1f, 2.0f, 0.0f), hkVector4(0.0f, 2.5f, 1.0f, 0.0f), CLSN_ID_ALL);
  DamageEvent hidden;
  EXPECT_FALSE(m_object.CheckHitLocation(CVector3(0, 0, 1.0f), CVector3(0, 5, 1.0f), &hidden, point, normal));
  EXPECT_EQ(hidden.m_boneCrc, Qel::CRC32::CalcString("JO_pelvis"));
  EXPECT_GT(hidden.m_vPosition.y, 4.5f);
  EXPECT_LT(hidden.m_vPosition.y, 5.0f);
}

TEST_F(AnimObjectHits, AttachPointsAndTheHitBoxesFollowTheJoints) {
  CMatrix m;
  ASSERT_EQ(m_object.GetAttachPointMatrix(CAnimObject::kPelvisJointCrc, m), 1);
  EXPECT_EQ(m.m[3][2], 1.0f);
  EXPECT_EQ(m_object.GetAttachPointMatrix(Qel::CRC32::CalcString("JO_hand_R"), m), 0);

  // Each update places the phantom at the pelvis in the world.
  m_object.BindLocationCollision(m_pData);
  m_object.BeginUpdate(1.0f);
  CVector3 centre(0, 0, 0);
  m_object.GetCollisionCenter(centre);
  EXPECT_NEAR(centre.y, 5.0f, 1e-4f);
  EXPECT_NEAR(centre.z, 1.0f, 1e-4f);
}

// --- The animation event records.

class AnimObjectOpcodes : public AnimObjects {
 protected:
  bool Execute(uint16_t kind, uint32_t argument = 0, uint16_t argument2 = 0) {
    Opcode op = Record(kind, argument, argument2);
    return m_object.GetOpcodeHandler().Execute(op);
  }
  void SetUp() override {
    AnimObjects::SetUp();
    m_object.GetOpcodeHandler().m_pOwner = &m_object;
  }
  RecordingAnimObject m_object;
};

TEST_F(AnimObjectOpcodes, ScriptEventRowsRaiseTheirEventsWithTheirData) {
  struct Case {
    uint16_t kind;
    uint32_t argument;
    int event;
    uintptr_t data;
  } const cases[] = {
      {0xC803, 0x12345, 50, 0x12345},
      {0xC804, 9, 49, 0},
      {0xC806, 7, 53, 7},
      {0xC808, 0, 64, 1},
      {0xC808, 5, 64, 0},
      {0xC80C, 9, 57, 0},
      {0xC810, 9, 58, 0},
      {0xC812, 4, 56, 4},
      {0xCA81, 0, 63, 1},
      {0xCA82, 9, 55, 0},
      {0xCB29, 9, 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    m_object.m_events.clear();
    EXPECT_TRUE(Execute(c.kind, c.argument));
    ASSERT_EQ(m_object.m_events.size(), 1u);
    EXPECT_EQ(m_object.m_events[0].first, c.event);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_object.m_events[0].second), c.data);
  }
  // 0xc805 hands over the record's kind field itself.
  m_object.m_events.clear();
  Opcode op = Record(0xC805);
  EXPECT_TRUE(m_object.GetOpcodeHandler().Execute(op));
  ASSERT_EQ(m_object.m_events.size(), 1u);
  EXPECT_EQ(m_object.m_events[0].first, 51);
  EXPECT_EQ(m_object.m_events[0].second, &op.m_kind);
}

// A record of kind 0xca1e with argument 3 raises event 61 before its foley; other arguments only
// play the foley.
TEST_F(AnimObjectOpcodes, TheFoleyRecordOfArgumentThreeAlsoRaisesEvent61) {
  for (uint32_t argument : {3u, 2u}) {
    SCOPED_TRACE(argument);
    m_object.m_events.clear();
    EXPECT_TRUE(Execute(0xCA1E, argument));
    const std::vector<std::pair<int, void*>> expected =
        argument == 3 ? std::vector<std::pair<int, void*>>{{61, nullptr}} : std::vector<std::pair<int, void*>>{};
    EXPECT_EQ(m_object.m_events, expected);
  }
  for (uint16_t kind : {0xCA00, 0xCA0A, 0xCA13, 0xCAF0, 0xC820, 0xCB28}) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(Execute(kind, 3)) << "handled even with nothing to play or send to";
  }
  EXPECT_TRUE(m_object.m_events.empty());
}

// 0xcb26 sends its message to the object and every node below it.
TEST_F(AnimObjectOpcodes, AFamilyMessageReachesTheObjectsChildren) {
  AnimObjReceivingNode child, grandchild;
  child.Attach(m_object, InheritFromParent::POSITION_AND_ORIENTATION, 0);
  grandchild.Attach(child, InheritFromParent::POSITION_AND_ORIENTATION, 0);
  EXPECT_TRUE(Execute(0xCB26, 0x1234));
  EXPECT_EQ(child.m_receiver.m_ids, std::vector<uint32_t>{0x1234});
  EXPECT_EQ(grandchild.m_receiver.m_ids, std::vector<uint32_t>{0x1234});
  grandchild.Detach();
  child.Detach();
}

TEST_F(AnimObjectOpcodes, UnknownKindsReturnFalseAndDoNothing) {
  for (uint16_t kind : {0x0000, 0xC800, 0xC813, 0xCB33, 0xFFFF}) {
    SCOPED_TRACE(kind);
    EXPECT_FALSE(Execute(kind, 1));
  }
  EXPECT_TRUE(m_object.m_events.empty());
}

// The choreographer notes the core pose and passes the record on to the object's handler.
TEST_F(AnimObjectOpcodes, ACorePoseRecordSetsTheCorePoseAndRaisesEvent59) {
  m_object.GetChoreographer()->SetOpcodeHandler(&m_object.GetOpcodeHandler());
  Opcode op = Record(Opcode::kCorePose, 0xABCD1234);
  m_object.GetChoreographer()->HandleOpcode(op);
  EXPECT_EQ(m_object.GetChoreographer()->GetCurrentCorePose(), 0xABCD1234u);
  ASSERT_EQ(m_object.m_events.size(), 1u);
  EXPECT_EQ(m_object.m_events[0].first, 59);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m_object.m_events[0].second), 0xABCD1234u);
}

TEST_F(AnimObjectOpcodes, ARumbleLastsItsSecondArgumentInTenthsOfASecond) {
  struct Case {
    uint16_t argument2;
    float seconds;
  } const cases[] = {{0, 0.1f}, {1, 0.1f}, {5, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument2);
    g_inputMgr.SetFeedback(0, 0, 0, 0.0f, 0.0f);
    EXPECT_TRUE(Execute(0xC80B, 0x0B, c.argument2));  // effect 11: continuous
    const ActuatorEffect& fx = g_inputMgr.GetDevice(0).GetActuator(0);
    EXPECT_EQ(fx.effect, 11);
    EXPECT_FLOAT_EQ(fx.duration, c.seconds);
  }
  g_inputMgr.SetFeedback(0, 0, 0, 0.0f, 0.0f);

  // In a multiplayer game the arms' player's pad rumbles; in a single-player game pad 0.
  PlayerArms arms;
  tools::TestPlayer player;
  player.SetPlayerIndex(2);
  arms.SetPlayer(&player);
  m_object.m_pArms = &arms;
  const uint8_t players = g_GameSettings.Core()->m_numPlayers;
  g_GameSettings.SetMultiplayer(true);
  g_GameSettings.Core()->m_numPlayers = 3;
  EXPECT_TRUE(Execute(0xC80B, 0x0B, 3));
  g_GameSettings.Core()->m_numPlayers = players;
  g_GameSettings.SetMultiplayer(false);
  EXPECT_EQ(g_inputMgr.GetDevice(2).GetActuator(0).effect, 11);
  EXPECT_FLOAT_EQ(g_inputMgr.GetDevice(2).GetActuator(0).duration, 0.3f);
  g_inputMgr.SetFeedback(2, 0, 0, 0.0f, 0.0f);
  m_object.m_pArms = nullptr;
}

TEST_F(AnimObjectOpcodes, SoldierRowsActOnASoldierAndDoNothingOnAPlainObject) {
  const uint16_t kinds[] = {0xC80D, 0xC80E, 0xCB27, 0xCB30, 0xCB31, 0xCB32};
  for (uint16_t kind : kinds) EXPECT_FALSE(Execute(kind)) << kind;
  EXPECT_TRUE(m_object.m_events.empty());

  CSoldierObject soldier(nullptr);
  m_object.m_pSoldier = &soldier;
  EXPECT_TRUE(Execute(0xC80D));
  EXPECT_TRUE(soldier.IsHeadTracking());
  EXPECT_TRUE(Execute(0xC80E));
  EXPECT_FALSE(soldier.IsHeadTracking());
  EXPECT_TRUE(Execute(0xCB31));
  EXPECT_EQ(soldier.m_stationaryAim, 1);
  EXPECT_TRUE(Execute(0xCB32));
  EXPECT_EQ(soldier.m_stationaryAim, 0);
  EXPECT_TRUE(Execute(0xCB27));
  EXPECT_TRUE(soldier.GetAnimationController().IsAnchorActive());
  soldier.m_ragdollEnabled = 1;
  EXPECT_TRUE(Execute(0xCB30));
  EXPECT_FALSE(soldier.IsRagdollEnabled()) << "a soldier without a brain at full detail does not go limp";
}

TEST_F(AnimObjectOpcodes, ArmsShowOrHideThemselvesAndThePlayersWeapon) {
  EXPECT_TRUE(Execute(0xC807, 1));  // no arms: nothing
  PlayerArms arms;
  m_object.m_pArms = &arms;
  EXPECT_TRUE(Execute(0xC807, 1));  // arms without a player: nothing
  EXPECT_EQ(arms.m_displayWord, 0);

  tools::TestPlayer player;
  PlayerWeaponObject weapon;
  player.SetCurrentPlayerWeapon(&weapon);
  arms.SetPlayer(&player);
  EXPECT_TRUE(Execute(0xC807, 0x10000));
  EXPECT_EQ(arms.m_displayWord, 1);
  EXPECT_EQ(weapon.m_displayWords[0], 1);
  EXPECT_EQ(weapon.m_displayWords[1], 1);
  EXPECT_TRUE(Execute(0xC807, 0));
  EXPECT_EQ(arms.m_displayWord, 0);
  EXPECT_EQ(weapon.m_displayWords[1], 0);
}

}  // namespace
