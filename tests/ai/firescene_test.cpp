// A computer soldier's burst through a running scene: the soldier's brain runs its fire action
// in the scene's AI pass, the fire controller points and triggers the soldier's weapon, the weapon
// fires in the post-update pass, and the scene's bullet pass carries each bullet into the node
// whose body it strikes. Nothing here calls a weapon or bullet update directly.
#include <gtest/gtest.h>

#include <vector>

#include "ai/fireaction_local.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "ai_script/bsmessage.h"
#include "brain_fixture.h"
#include "statemachine/eventreceiver.h"
#include "tests/weapons/bullet_fixture.h"
#include "tools/testing/records/sound.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"

namespace {

using tools::CRCField;
using tools::FloatField;
using tools::IntField;
using Handler = ResourceManager::EnemyWeaponHandler;

constexpr int kFireDelay = 5;
constexpr uint32_t kAutomaticKind = 0x985ED31Cu;

// A soldier whose AI pass runs its brain, as the soldier object's update does.
class ThinkingSoldier : public aitest::TestSoldier {
 public:
  void UpdateAI(float frames) override { m_ai.Update(frames); }
  SoldierAI m_ai;
};

// A node with a body in the physics world that records every bullet that strikes it.
class StruckNode : public LogNode {
 public:
  StruckNode() : LogNode("target") {}
  void HandleBulletCollision(CBullet& bullet, const CCollision& /*c*/) override {
    firedBy.push_back(bullet.GetFiredBy());
  }
  std::vector<SceneNode*> firedBy;
};

class SoldierFireScene : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    CWeapon::InitClass();
    AI::Archetype::CArchetypeManager::InitClass();
    tools::ArchetypeDesc archetype;
    archetype.health = 100;
    ReadResourceStream(tools::WriteResourceStream({
        ProjectileDef("Rifle", {FloatField(CProjectileBullet::kFieldLifetime, 2.0f)}),
        {Crc("Rifle30"),
         Velmora::ResourceManager::Id("EnemyWeaponType").GetValue(),
         {IntField(Handler::kFieldClipSize, 30), IntField(Handler::kFieldMaxAmmo, 90),
          IntField(Handler::kFieldBulletsPerShot, 1), IntField(Handler::kFieldFireDelay, kFireDelay),
          FloatField(Handler::kFieldMuzzleSpeed, 3.0f), CRCField(Handler::kFieldProjectileBullet, Crc("Rifle")),
          CRCField(Handler::kFieldKind, kAutomaticKind)}},
        tools::ArchetypeResource(archetype),
    }));
    g_BulletFactory.Init();
    CWeaponFactory::Init();
    m_soldier.SetCollisionId(EClsnId(3));
    m_soldier.m_ai.Init(m_soldier, 1, 0);
    m_soldier.m_pAI = &m_soldier.m_ai;
    m_soldier.m_ai.m_fAccuracyAngle = 0.05f;  // the aim wanders, still well inside the wall
    CScene::Add(m_soldier);
    CScene::Add(m_target);
    AddWall(4.0f, &m_target);
  }
  void TearDown() override {
    m_soldier.m_ai.Actions()->ClearActionList();
    CDestructorQueue::Clear();
    for (CWeapon*& weapon : m_soldier.m_weaponSlots) weapon = nullptr;
    CWeaponFactory::Shutdown();
    CScene::Remove(m_soldier);
    CScene::Remove(m_target);
    CWeapon::Shutdown();
    AI::Archetype::CArchetypeManager::Shutdown();
    BulletTest::TearDown();
  }

  // One frame of the game loop's simulation: the scene's update, then the destructor queue.
  static void Frame() {
    CScene::Update(1.0f);
    CDestructorQueue::Execute();
  }

  ThinkingSoldier m_soldier;
  StruckNode m_target;
  TargetableFakeObject m_aim;
};

TEST_F(SoldierFireScene, ABurstOfThreeGoesThroughTheWeaponAndItsBulletsIntoTheTarget) {
  CWeapon* rifle = CWeaponFactory::CreateWeapon(int(Crc("Rifle30")), &m_soldier, 60);
  ASSERT_NE(rifle, nullptr);
  m_soldier.m_weaponSlots[0] = rifle;
  ASSERT_EQ(rifle->m_roundsInClip, 30);
  m_aim.Init(CVector3(0.5f, 4.0f, 0.0f), TargetableObject::kTeamAxis);
  SoldierAI& brain = m_soldier.m_ai;
  brain.Targeting()->SetCurrentTarget(&m_aim, 0.0f, true);
  brain.Actions()->AddAction(new CFireAction(3, 0, AI::Weapon::FIRE_DIRECTION_BASE_TARGET));

  int frames = 0;
  for (; frames < 60 && !brain.Actions()->IsEmpty(); ++frames) Frame();
  for (int settle = 0; settle < 5; ++settle) Frame();  // the last bullet's flight

  EXPECT_LT(frames, 60) << "the fire action ended with its burst";
  EXPECT_FALSE(brain.WeaponSystem()->GetFireController().IsFiring());
  EXPECT_EQ(rifle->m_shootMode, WEAPON_SHOOT_IDLE);
  EXPECT_EQ(rifle->m_roundsInClip, 27);
  ASSERT_EQ(m_target.firedBy.size(), 3u);
  for (SceneNode* shooter : m_target.firedBy) EXPECT_EQ(shooter, &m_soldier);
  EXPECT_EQ(g_BulletFactory.GetProjectilePool().GetNumUsed(), 0);
}

// Sound records of the soldier's animations: the reload phase through the primary weapon, the
// movement foley and the named sound, each from the soldier.
TEST_F(SoldierFireScene, SoundRecordsPlayTheReloadTheFoleyAndTheNamedSoundFromTheSoldier) {
  CWeapon* rifle = CWeaponFactory::CreateWeapon(int(Crc("Rifle30")), &m_soldier, 60);
  ASSERT_NE(rifle, nullptr);
  m_soldier.m_weaponSlots[0] = rifle;
  LogNode ear("ear");
  CScene::AddAvatar(&ear);
  m_soldier.GetOpcodeHandler().m_pOwner = &m_soldier;  // as the object's Init installs it
  records::sound::LoadAliasNames({"WpnReload_NPC_NPC_Model_14_Sound3", "NPC_Step_Run", "Fst_Anim_Shout"});
  const struct {
    uint16_t kind;
    uint32_t argument;
    const char* alias;
  } kCases[] = {
      {0xC820, 2, "WpnReload_NPC_NPC_Model_14_Sound3"},  // phase 2 of gun sound type 0
      {0xCA00, 9, "NPC_Step_Run"},
      {0xCAF0, Crc("Fst_Anim_Shout"), "Fst_Anim_Shout"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.alias);
    Dornal::Character::Opcode op{};
    op.m_kind = c.kind;
    op.m_argLow = uint16_t(c.argument & 0xFFFF);
    op.m_argHigh = uint16_t(c.argument >> 16);
    const uint32_t mark = records::sound::MarkIds(c.alias);
    EXPECT_TRUE(m_soldier.GetOpcodeHandler().Execute(op));
    EXPECT_EQ(records::sound::StartedSince(mark), 1);
    EXPECT_TRUE(records::sound::LastIs(c.alias));
  }
}

// A listener in a broadcast group, as the level's scripted objects are.
class FsGroupEar : public IEventReceiver {
 public:
  explicit FsGroupEar(uint32_t group) : m_group(group) { EventReceivers::Add(*this); }
  ~FsGroupEar() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& e) override {
    const BSMessageEvent* message = std::as_const(e).AsBSMessageEvent();
    heard.emplace_back(e.GetUID(), message ? message->m_pFrom : nullptr);
  }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return m_group; }
  std::vector<std::pair<uint32_t, const BSObject*>> heard;

 private:
  uint32_t m_group;
};

// A script-message record is posted from the soldier's script to every group; a soldier without
// state machines posts nothing.
TEST_F(SoldierFireScene, AScriptMessageRecordIsPostedFromTheSoldiersScriptToEveryGroup) {
  FsGroupEar first(0x11), second(0x22);
  m_soldier.GetOpcodeHandler().m_pOwner = &m_soldier;
  Dornal::Character::Opcode op{};
  op.m_kind = 0xCB25;
  op.m_argLow = 0x0042;
  EXPECT_TRUE(m_soldier.GetOpcodeHandler().Execute(op));
  EXPECT_TRUE(first.heard.empty()) << "no state machines, no message";

  StateMachines machines("Soldier");
  m_soldier.m_script.m_type = BSObject::TYPE_STATE_MACHINES;
  m_soldier.m_script.m_pStateMachines = &machines;
  EXPECT_TRUE(m_soldier.GetOpcodeHandler().Execute(op));
  m_soldier.m_script.m_pStateMachines = nullptr;
  const std::vector<std::pair<uint32_t, const BSObject*>> expected{{0x42u, &m_soldier.m_script}};
  EXPECT_EQ(first.heard, expected);
  EXPECT_EQ(second.heard, expected);
}

}  // namespace
