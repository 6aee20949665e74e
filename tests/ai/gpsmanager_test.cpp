// Squads made from "SquadDefinition" level objects written with the property block writer and
// loaded as the game loads a level: their members, behaviours, properties, script events and
// per-frame objective checks. Members are brains whose game objects record what they are sent.
#include "ai/gpsmanager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/damageevent.h"
#include "ai/globalai.h"
#include "ai/soldierai.h"
#include "ai/squadbehaviors.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "object/lodmanager.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "pointlevel_fixture.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "system/alloc.h"
#include "testing/testplayer.h"
#include "writers/propertyblock.h"
#include "writers/squaddefinition.h"

namespace {

// Builds squads either straight through GpsManager::CreateSquad or from level definitions that are
// written to a property block and loaded, then fills them with brains whose recording bodies show
// what arrived. Script events go in through a squad's script object, so the tests that send them
// load a definition first; squads created directly are driven by plain calls and updates. The
// manager and the player's squad are shared static state, which the fixture sets up and clears
// around each test. Squad ids are the CRC32 of a name, except where a test uses small plain
// numbers.
uint32_t GpstId(const char* name) { return Qel::CRC32::CalcString(name); }

// A member's game object: it records the events it is sent and takes level-of-detail settings.
class GpstBody : public SceneNode, public IEventReceiver {
 public:
  // Takes the place of a real level-of-detail controller: it reports the origin as its position
  // and ignores what is selected, so a selection has no effect on the body under test.
  class Lod : public LODController {
   public:
    void GetPosition(CVector3& out) override { out = CVector3(0.0f, 0.0f, 0.0f); }
    void SelectSkinLOD(CSkinnedRenderNode::SKIN_LOD) override {}
    void SelectSkeletonLOD(CSkinnedRenderNode::SKIN_LOD) override {}
    void SelectAILOD(AI::IAIObject::AI_LOD) override {}
    void ForceCurrentLODToHigh() override {}
    void Interrupt() override {}
  };
  IEventReceiver* GetEventReceiver() override { return this; }
  LODController* GetLODController() override { return &lod; }
  // The id of each event goes into heard in order of arrival; the cast then picks out the damage
  // events, whose kinds go into a second list as well. A script event therefore shows up only in
  // heard, a damage event in both lists.
  void HandleEventOrMessage(IEvent& event) override {
    heard.push_back(event.GetUID());
    if (const auto* damage = dynamic_cast<const DamageEvent*>(&event)) damageKinds.push_back(damage->GetKind());
  }
  std::vector<uint32_t> heard;
  std::vector<int32_t> damageKinds;
  Lod lod;
};

// A member: a brain on a recording body, with the health given.
struct GpstMember {
  // Only the last value passed to Initialize varies: a health of 0 makes a member that counts as
  // dead from the start.
  explicit GpstMember(float health = 100.0f) {
    brain.m_pGameObject = &body;
    brain.GetHealthController()->Initialize(brain, 100.0f, health);
  }
  void Join(unsigned squadId) { brain.JoinSquad(squadId); }
  // Declared before the brain, so it is constructed first and destroyed last: the pointer the
  // brain holds to it stays valid through the brain's own destructor.
  GpstBody body;
  SoldierAI brain;
};

class SquadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GpsManager::Init();
    PlayerSquad::Reset();
  }
  void TearDown() override {
    // Unless a test has already reset the manager, the members go while their squads still exist,
    // so their controllers leave live squads. The level objects are then unloaded before the
    // manager drops the squads made from them.
    m_members.clear();
    PlayerSquad::Reset();
    Unload();
    GpsManager::Reset();
  }
  // The level's squad definitions, loaded as a level load makes its level objects.
  void Load(const std::vector<tools::SquadDefinitionDesc>& squads) {
    // All the definitions go into one block, one record each. A failed assertion returns only from
    // Load, so the calling test is marked as failed but still runs on.
    tools::PropertyBlockWriter w;
    for (const tools::SquadDefinitionDesc& squad : squads) w.AddFieldRecord(tools::SquadDefinitionRecord(squad));
    ASSERT_TRUE(m_level.Load(w));
  }
  void Unload() { m_level.Unload(); }
  GpstMember& AddMember(unsigned squadId, float health = 100.0f) {
    // Each member has its own allocation, so it keeps its address when the vector grows; the
    // returned reference and the brain's pointer to its body both depend on that. A member the
    // squad refuses is kept too, so that a test can look at its null controller.
    m_members.push_back(std::make_unique<GpstMember>(health));
    m_members.back()->Join(squadId);
    return *m_members.back();
  }
  static void Send(Gps* squad, uint32_t event, uintptr_t data = 0) {
    ASSERT_NE(squad->GetBSObject(), nullptr);
    // The number in data travels as the event's pointer argument, for example the id of the squad
    // to move to; the default 0 arrives as a null pointer.
    BSObjectTriggerEvent(squad->GetBSObject(), int(event), reinterpret_cast<void*>(data), nullptr);
  }

  std::vector<std::unique_ptr<GpstMember>> m_members;
  pointtest::PointLevel m_level;
};

TEST_F(SquadTest, DefinitionsMakeOneSquadPerIdWithItsBehaviourAndScriptObject) {
  // The third definition repeats SquadA with 3 where the first had 0. Two squads in all, with
  // SquadA still named Alpha and still on its first behaviour, show that the first definition
  // wins.
  Load({{"Alpha", "SquadA", 0, "PointA1"}, {"Bravo", "SquadB", 2, ""}, {"AlphaAgain", "SquadA", 3, ""}});
  ASSERT_EQ(GpsManager::GetNumSquads(), 2) << "a second definition of one id finds the first squad";
  Gps* alpha = GpsManager::GetSquad(GpstId("SquadA"));
  Gps* bravo = GpsManager::GetSquad(GpstId("SquadB"));
  ASSERT_NE(alpha, nullptr);
  ASSERT_NE(bravo, nullptr);
  EXPECT_NE(alpha->GetBehaviorOfType(kGpsSquadBhv), nullptr);
  EXPECT_NE(bravo->GetBehaviorOfType(kGpsPlatformerBhv), nullptr);
  EXPECT_EQ(bravo->GetBehaviorOfType(kGpsSquadBhv), nullptr);
  EXPECT_EQ(alpha->GetObjectiveController().GetFirstObjectiveId(), GpstId("PointA1"));
  EXPECT_STREQ(alpha->GetObjectiveController().GetName(), "Alpha");
  EXPECT_STREQ(alpha->GetStateName(), "Active");
  EXPECT_EQ(GetTrigger(0)->GetBSObject(), alpha->GetBSObject()) << "the trigger's events reach the squad";

  // The cursor is advanced by reference: from 0 it yields the squads in the order they were made,
  // then null.
  int cursor = 0;
  EXPECT_EQ(GpsManager::GetNextSquad(cursor), alpha);
  EXPECT_EQ(GpsManager::GetNextSquad(cursor), bravo);
  EXPECT_EQ(GpsManager::GetNextSquad(cursor), nullptr);
  EXPECT_EQ(GpsManager::GetSquad(GpstId("Nobody")), nullptr);
  GpstMember stray;
  // Registering with an unknown id gives null and does not make the squad on the way.
  EXPECT_EQ(GpsManager::RegisterNPCSquadMember(GpstId("Nobody"), &stray.brain), nullptr);
}

TEST_F(SquadTest, ATwentyFirstMemberAndAHundredAndTwentyNinthSquadAreRefused) {
  Gps* squad = GpsManager::CreateSquad(1, nullptr);
  ASSERT_NE(squad, nullptr);
  for (int i = 0; i < Gps::kMaxMembers; ++i) ASSERT_NE(AddMember(1).brain.GetSquadMemberController(), nullptr) << i;
  // A refused member is left without a controller, and the squad's count stays at its maximum.
  EXPECT_EQ(AddMember(1).brain.GetSquadMemberController(), nullptr);
  EXPECT_EQ(squad->GetNumMembers(), Gps::kMaxMembers);

  // Squad 1 from above counts towards the limit, so the ids 2 to 128 fill the rest and 999 would
  // be the 129th.
  for (unsigned id = 2; id <= GpsManager::kMaxSquads; ++id) ASSERT_NE(GpsManager::CreateSquad(id, nullptr), nullptr);
  EXPECT_EQ(GpsManager::CreateSquad(999, nullptr), nullptr);
  EXPECT_EQ(GpsManager::GetNumSquads(), GpsManager::kMaxSquads);
  EXPECT_EQ(GpsManager::GetSquad(999), nullptr);
}

TEST_F(SquadTest, SetBehaviorReplacesOnlyForAnotherKnownKind) {
  Gps* squad = GpsManager::CreateSquad(1, nullptr);
  GpsBehavior* first = squad->GetBehavior();
  ASSERT_NE(first, nullptr);

  squad->SetBehavior(kGpsSquadBhv);
  EXPECT_EQ(squad->GetBehavior(), first) << "the current kind: the same object";
  // None of these kinds has a behaviour. Asking for one must keep the current object, not leave
  // the squad with none.
  for (int kind : {4, 5, -1, 7}) {
    squad->SetBehavior(GpsBehaviorEnum(kind));
    EXPECT_EQ(squad->GetBehavior(), first) << "no behaviour of kind " << kind;
  }

  // A platformer squad told that its behaviour was set sends its members to the objective at its
  // next update; setting the same kind again tells it nothing.
  GpsMemberController& member = *AddMember(1).brain.GetSquadMemberController();
  // The point is set before the change of kind, so that the platformer behaviour has x = 4 to hand
  // on in its first update.
  AI::ObjectiveController::PointSettings point;
  point.position = CVector3(4.0f, 0.0f, 0.0f);
  squad->GetObjectiveController().SetCurrentPoint(point);
  squad->SetBehavior(kGpsPlatformerBhv);
  GpsBehavior* platformer = squad->GetBehaviorOfType(kGpsPlatformerBhv);
  ASSERT_NE(platformer, nullptr);
  platformer->Update(1.0f);
  EXPECT_EQ(member.GetMicroObjective().x, 4.0f);
  // The point moves to x = 9 while the kind stays the same. A member still at 4 after the update
  // shows that the repeated call did not announce a new behaviour.
  point.position = CVector3(9.0f, 0.0f, 0.0f);
  squad->GetObjectiveController().SetCurrentPoint(point);
  squad->SetBehavior(kGpsPlatformerBhv);
  EXPECT_EQ(squad->GetBehavior(), platformer);
  platformer->Update(1.0f);
  EXPECT_EQ(member.GetMicroObjective().x, 4.0f) << "no message, no new objective";

  squad->SetBehavior(kGpsVehicleBhv);
  EXPECT_NE(squad->GetBehaviorOfType(kGpsVehicleBhv), nullptr);
}

TEST_F(SquadTest, MembersKeepTheirOrderAndLeaveWithTheirControllers) {
  Gps* squad = GpsManager::CreateSquad(1, nullptr);
  GpstMember& a = AddMember(1);
  GpstMember& b = AddMember(1);
  GpstMember& c = AddMember(1);
  ASSERT_EQ(squad->GetNumMembers(), 3);
  // Destroying the controller is what takes the member out of the squad. The others move down in
  // order, b to 0 and c to 1; filling the gap with the last member would give c, b instead.
  a.brain.m_pSquadMember.reset();
  ASSERT_EQ(squad->GetNumMembers(), 2);
  EXPECT_EQ(squad->GetMember(0)->GetMember(), &b.brain);
  EXPECT_EQ(squad->GetMember(1)->GetMember(), &c.brain);
  EXPECT_EQ(squad->GetSide(), c.brain.GetTeam()) << "the last member's team";

  // The level's squads go before its soldiers: the members are left without one.
  GpsManager::Reset();
  EXPECT_EQ(b.brain.GetSquadMemberController()->GetSquad(), nullptr);
  // A controller that has lost its squad still answers: -1 for a value and false for a flag.
  EXPECT_EQ(b.brain.GetSquadMemberController()->GetProperty(kSquadPropertyWalkLength), -1.0f);
  EXPECT_FALSE(b.brain.GetSquadMemberController()->IsPropertySet(kSquadPropertyHurry));
}

TEST_F(SquadTest, PropertiesComeFromTheCurrentPointWithDefaults) {
  Gps* squad = GpsManager::CreateSquad(1, nullptr);
  GpsMemberController& member = *AddMember(1).brain.GetSquadMemberController();
  // With no point set, properties 0, 1 and 2 fall back to 6, 0.25 and 15, and the others tried
  // give -1. Property 1 is property 0 capped at a quarter: min(6, 0.25) = 0.25 here, and min(0.2,
  // 0.25) = 0.2 once the point below is set.
  const struct {
    uint32_t property;
    float value;
    bool set;
  } defaults[] = {{0, 6.0f, false},  {1, 0.25f, false}, {2, 15.0f, false},
                  {3, -1.0f, false}, {4, -1.0f, false}, {9, -1.0f, false}};
  for (const auto& c : defaults) {
    EXPECT_EQ(member.GetProperty(c.property), c.value) << c.property;
    EXPECT_EQ(member.IsPropertySet(c.property), c.set) << c.property;
  }
  EXPECT_EQ(member.GetPropertySquared(0), 36.0f);
  EXPECT_EQ(squad->GetRadius(), 10.0f);
  EXPECT_EQ(squad->GetMaintainDistance(), 5.0f);
  EXPECT_EQ(squad->GetEngagementDistance(), 20.0f);

  AI::ObjectiveController::PointSettings point;
  // Each value replaces its own default: 0.2 for 6, radius 4 for 10, maintain distance 0 for 5 and
  // engagement distance 30 for 20.
  point.microObjectiveThreshold = 0.2f;
  point.squadRadius = 4.0f;
  point.maintainDistance = 0.0f;  // 0 counts: only a negative distance falls back
  point.engagementDistance = 30.0f;
  point.flags = Gps::kPointSprint | Gps::kPointFireFromSpot;
  squad->GetObjectiveController().SetCurrentPoint(point);
  EXPECT_FLOAT_EQ(member.GetProperty(0), 0.2f);
  EXPECT_FLOAT_EQ(member.GetProperty(1), 0.2f) << "below a quarter metre the smaller";
  EXPECT_TRUE(member.IsPropertySet(kSquadPropertyHurry));
  EXPECT_TRUE(member.IsPropertySet(kSquadPropertyFireFromSpot));
  EXPECT_EQ(member.GetProperty(3), -1.0f);
  EXPECT_EQ(squad->GetRadius(), 4.0f);
  EXPECT_EQ(squad->GetMaintainDistance(), 0.0f);
  EXPECT_EQ(squad->GetEngagementDistance(), 30.0f);
}

TEST_F(SquadTest, AMemberIsLockedWithinReachOfItsMicroObjectiveAcrossTheGround) {
  Gps* squad = GpsManager::CreateSquad(1, nullptr);
  GpstMember& m = AddMember(1);
  m.body.SetPosition(CVector3(0.0f, 0.0f, 0.0f));
  GpsMemberController& member = *m.brain.GetSquadMemberController();
  // This call has to come before the body moves: it fixes the initial position at x = 0, which the
  // check after the move to x = 3 relies on.
  EXPECT_EQ(member.GetInitialPosition().x, 0.0f);
  // The height of 50 proves that only x and y count, since with it the distance would be about
  // 50.4. The limit itself is still within reach, while 6.01 below is just outside.
  member.SetMicroObjective(CVector3(6.0f, 0.0f, 50.0f));  // exactly the default 6 away
  EXPECT_TRUE(squad->IsSquadMemberLocked(&member));
  member.SetMicroObjective(CVector3(6.01f, 0.0f, 0.0f));
  EXPECT_FALSE(squad->IsSquadMemberLocked(&member));
  m.body.SetPosition(CVector3(3.0f, 0.0f, 0.0f));
  EXPECT_EQ(member.GetInitialPosition().x, 0.0f) << "remembered from the first call";
  EXPECT_TRUE(squad->IsLODActive());
  m.brain.SetAILOD(AI::IAIObject::AI_LOD_2);
  EXPECT_FALSE(squad->IsLODActive());
}

// The manager's update runs from the global AI's; a squad without members or player has no
// objective checks.
TEST_F(SquadTest, ANewObjectiveReachesTheMembersOfASquadThatIsNotEmpty) {
  Gps* squad = GpsManager::CreateSquad(1, nullptr);
  AI::ObjectiveController::PointSettings point;
  point.flags = Gps::kPointInvincible;
  point.aiLODSetting = LODController::kSettingNoTopLevel;
  point.formation = 0;  // no formation: the squad's command stays
  squad->GetObjectiveController().SetCurrentPoint(point);
  AI::GlobalAI::Update(1.0f);
  // The change stays pending while the squad is empty, so it is not lost: the second update
  // delivers it once a member has joined.
  EXPECT_TRUE(squad->GetObjectiveController().HasObjectiveChanged()) << "skipped while empty";

  GpstMember& m = AddMember(1);
  // Casting to a reference throws if the default behaviour is of another class, which fails the
  // test here.
  auto& behaviour = dynamic_cast<SquadBhv&>(*squad->GetBehavior());
  // A command is given before the update so that there is one to lose; formation 0 must leave it
  // at 3.
  behaviour.HandlePlayerSquadCommand(3, CVector3(0.0f, 0.0f, 0.0f));
  AI::GlobalAI::Update(1.0f);
  EXPECT_FALSE(squad->GetObjectiveController().HasObjectiveChanged());
  EXPECT_TRUE(m.brain.GetHealthController()->GetFlags() & AI::Life::Health::kFlagInvulnerable);
  EXPECT_EQ(behaviour.GetCurrentCommand(), 3);
}

TEST_F(SquadTest, TheSuicideSparesTheDead) {
  Load({{"Alpha", "SquadA"}});
  Gps* squad = GpsManager::GetSquad(GpstId("SquadA"));
  // Health 40, 0 and 1 place the limit at zero: a member with 1 left still gets the damage event,
  // only the one at 0 is passed over.
  GpstMember& alive = AddMember(GpstId("SquadA"), 40.0f);
  GpstMember& dead = AddMember(GpstId("SquadA"), 0.0f);
  GpstMember& wounded = AddMember(GpstId("SquadA"), 1.0f);
  Send(squad, Gps::kEventSquadSuicide);
  EXPECT_EQ(alive.body.damageKinds, std::vector<int32_t>{DamageEvent::kSuicide});
  EXPECT_TRUE(dead.body.damageKinds.empty());
  EXPECT_EQ(wounded.body.damageKinds, std::vector<int32_t>{DamageEvent::kSuicide});
  // Every member hears the script event itself first.
  EXPECT_EQ(dead.body.heard.front(), Gps::kEventSquadSuicide);
}

TEST_F(SquadTest, VanishAndSendBackReachEveryMember) {
  Load({{"Alpha", "SquadA"}});
  Gps* squad = GpsManager::GetSquad(GpstId("SquadA"));
  // Zero health on purpose: unlike the suicide, these two events reach the dead as well.
  GpstMember& a = AddMember(GpstId("SquadA"), 0.0f);
  GpstMember& b = AddMember(GpstId("SquadA"));
  const struct {
    uint32_t event;
    int32_t kind;
  } cases[] = {{Gps::kEventSquadVanish, DamageEvent::kVanish},
               {Gps::kEventSendBackToSpawner, DamageEvent::kSendBackToSpawner}};
  for (const auto& c : cases) {
    // Cleared in each round, so that a list of one element proves one damage event per script
    // event.
    a.body.damageKinds.clear();
    b.body.damageKinds.clear();
    Send(squad, c.event);
    EXPECT_EQ(a.body.damageKinds, std::vector<int32_t>{c.kind});
    EXPECT_EQ(b.body.damageKinds, std::vector<int32_t>{c.kind});
  }
}

TEST_F(SquadTest, FourMembersSentToAnotherSquadAllArrive) {
  Load({{"Alpha", "SquadA"}, {"Bravo", "SquadB"}});
  Gps* alpha = GpsManager::GetSquad(GpstId("SquadA"));
  Gps* bravo = GpsManager::GetSquad(GpstId("SquadB"));
  std::vector<SoldierAI*> brains;
  // Moving a member shrinks the list being walked. A loop stepping through it by index would move
  // the first and third and leave the second and fourth behind; an empty first squad and an
  // unchanged order in the second rule that out.
  for (int i = 0; i < 4; ++i) brains.push_back(&AddMember(GpstId("SquadA")).brain);
  Send(alpha, Gps::kEventSendToSquad, GpstId("SquadB"));
  EXPECT_EQ(alpha->GetNumMembers(), 0);
  ASSERT_EQ(bravo->GetNumMembers(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bravo->GetMember(i)->GetMember(), brains[size_t(i)]) << i;
    EXPECT_EQ(brains[size_t(i)]->GetSquadMemberController()->GetSquad(), bravo) << i;
  }
}

TEST_F(SquadTest, ScriptEventsAttachAndDetachThePlayer) {
  Load({{"Alpha", "SquadA"}});
  Gps* squad = GpsManager::GetSquad(GpstId("SquadA"));
  tools::TestPlayer player;
  // The attach event carries no player, so he has to be in the scene before it is sent.
  CScene::AddAvatar(&player);
  AddMember(GpstId("SquadA"));
  Send(squad, Gps::kEventAttachPlayer);
  EXPECT_EQ(PlayerSquad::Instance().GetSquad(), squad);
  EXPECT_EQ(squad->GetBehavior()->GetRegisteredPlayer(), &player);
  EXPECT_EQ(PlayerSquad::Instance().GetNumSoldiersInSquad(), 1);
  Send(squad, Gps::kEventDetachPlayer);
  EXPECT_EQ(PlayerSquad::Instance().GetSquad(), nullptr);
  EXPECT_EQ(squad->GetBehavior()->GetRegisteredPlayer(), nullptr);

  // The level's squads go while the player still leads one: he is left with none.
  Send(squad, Gps::kEventAttachPlayer);
  GpsManager::Reset();
  EXPECT_EQ(PlayerSquad::Instance().GetSquad(), nullptr);
  EXPECT_EQ(PlayerSquad::Instance().GetNumSoldiersInSquad(), 0);
  // The player is a local object, so the scene has to let go of him before the test returns.
  CScene::Reset();
}

}  // namespace
