// The creative grenade reactions over real thrown bullets: a grenade comes to rest beside the
// path network and makes its danger spot and rig, and soldiers near it brace, flee, or walk up to
// it and pick it up or kick it, the grenade flying off from the soldier's hand or foot.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/grenadereactionstactic_local.h"
#include "ai/hotspotmanager.h"
#include "ai/hotspotpoint.h"
#include "ai/runtimerigprivate.h"
#include "brain_fixture.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "nav_fixture.h"
#include "playable_anims.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "testing/low_memory.h"
#include "testing/resourcestream.h"
#include "voicecall_ear.h"
#include "weapons/bulletfactory.h"
#include "weapons/thrownbullet.h"
#include "writers/runtimerigs.h"
#include "writers/skeleton.h"

namespace {

using AI::Creative::GrenadeReactionsTactic;
using AI::Creative::KickGrenadeAction;
using AI::Creative::PickupGrenadeAction;
namespace rr = AI::RuntimeRig;

// Puts a real thrown bullet down at rest near a soldier, then checks what the grenade tactic
// queues on his action list and what those actions do to the grenade. The grenade's first frame
// makes a danger spot with a rig, the tactic's evaluation turns that into a walk and two steps on
// the rig, or into a flight or a brace, and the steps carry, throw or kick the grenade. Some tests
// run the whole chain through Eval, others start at ThrowGrenade or KickGrenade and step the
// actions by hand. Scene, bullet factory, path finder and the rig and hot spot managers are
// global, so the fixture's order of set-up and tear-down matters.
const uint32_t kGrtGrenadeDef = Qel::CRC32::CalcString("GrtGrenade");
constexpr uint32_t kGrtRigType = 0x4b1d0002;
constexpr float kGrtBlastRadius = 5.0f;  // the spot's radius is 4
// The spot covers 0.8 of the blast: 0.8 * 5 = 4. With the grenade at x = 15 its near edge is at x
// = 11, so a soldier at 13 is inside, and one between 10 and 11 is within a unit of the edge.
constexpr float kGrtRadius = 0.8f * kGrtBlastRadius;
// Fuses count in frames at 59.94 a second, so this is about 5 seconds. A spot's lifetime counts in
// seconds, which is why the same extension later adds 59.94 to one and 1.0 to the other.
constexpr float kGrtFuseFrames = 300.0f;
constexpr int kGrtUsSgt = 9;
const CVector3 kGrtAt(15.0f, 5.0f, 0.0f);

// A soldier with a brain on a floor of 10 m squares (a row of three unless a suite says otherwise),
// the grenade rig's definition loaded, the bullet factory ready with one grenade definition, and
// the sound side listening for voice calls.
class GrenadeReactionsTest : public aitest::BrainTest {
 protected:
  void SetUp() override {
    m_ear.Start();
    CDestructorQueue::InitClass();
    CScene::SetHooks(SSceneHooks());
    CScene::Reset();
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(Floor()));
    Velmora::ResourceManager::Initialize();
    rr::RigManager::InitClass();
    // The definition is streamed in between the rig manager's InitClass and its Startup, so it is
    // there when the manager starts. Its type is the one a grenade's danger spot asks for.
    tools::RigDefinitionDesc rig{HotSpotPoint::kGrenadeRigType, kGrtRigType, 0x31, 0.5f, 0, 0, false, {}};
    ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({tools::RigDefinitionResource(rig)})));
    rr::RigManager::Startup();
    BrainTest::SetUp();
    // Room is made for exactly the one definition added next. It is filled in before the factory's
    // Init, and Grenade() later finds it by its name's CRC.
    g_BulletFactory.AllocateThrownDefsArray(1);
    ThrownBulletProperties* def = g_BulletFactory.AddThrownDef();
    ASSERT_NE(def, nullptr);
    def->m_nameCrc = kGrtGrenadeDef;
    def->m_flags = ThrownBulletProperties::kTimedFuse;  // it lies where it is put
    def->m_fBlastRadius = kGrtBlastRadius;
    def->m_fFuse = kGrtFuseFrames;
    g_BulletFactory.Init();
    m_soldier.m_voiceType = aitest::VoiceCallEar::VoiceType(kGrtUsSgt);
    CScene::Add(m_soldier);
    Stand(5.0f);
    m_ai.GetSquadMemberController()->SetMicroObjective(kGrtAt);
    for (unsigned protocol : {GrenadeReactionsTactic::kProtocolPickup, GrenadeReactionsTactic::kProtocolThrowBack,
                              GrenadeReactionsTactic::kProtocolKick, GrenadeReactionsTactic::kProtocolKickFollowUp})
      m_anims.Allow(0x31, protocol);  // the grenade rig's package
  }
  void TearDown() override {
    // The actions go first: a cleared pick-up puts its grenade back into the scene, so both must
    // still exist at that point. The soldier's rig is given up next, before the spots that carry
    // the rigs are reset.
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    HotSpotManager::Reset();
    CDestructorQueue::Clear();
    g_BulletFactory.Shutdown();
    // A test may already have taken the soldier out of the scene, so this is checked first.
    if (CScene::IsNodeInScene(m_soldier)) CScene::Remove(m_soldier);
    CScene::Reset();
    // Cleared a second time for whatever the factory's shutdown and the scene's reset may have
    // queued since the first.
    CDestructorQueue::Clear();
    BrainTest::TearDown();
    rr::RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
    m_ear.Stop();
  }
  // SetUp runs once the object is fully constructed, so its call reaches the floor of a derived
  // suite; a call from a constructor would not.
  virtual tools::NavBlockWriter Floor() const { return navtest::Row(3); }

  aitest::PlayableAnims m_anims;

  // A grenade put down at rest: in its first frame it makes its danger spot.
  CThrownBullet* Grenade(const CVector3& at = kGrtAt) {
    CBullet* bullet = g_BulletFactory.CreateBullet(kGrtGrenadeDef, CThrownBullet::kGrenadeKind, false, at,
                                                   CVector3(0, 0, 1), 0.0f, CLSN_ID_NONE, 0.0f, nullptr, 0);
    // The result is null if the factory makes no bullet or one that is not a thrown bullet, so
    // callers assert on it before use.
    CThrownBullet* grenade = bullet ? bullet->AsThrown() : nullptr;
    if (!grenade) return nullptr;
    // No game loop runs here, so both halves of the frame are called by hand; afterwards the
    // danger spot can be read at once.
    grenade->BeginUpdate(1.0f);
    grenade->PostUpdate(1.0f);
    return grenade;
  }
  void Stand(float x, float y = 5.0f) { m_soldier.SetPosition(CVector3(x, y, 0.0f)); }
  // The soldier faces along -x.
  void FaceMinusX() {
    CMatrix m;
    m.BuildRotZ(1.5707964f);
    // The new matrix replaces the whole transform, so the soldier's position is copied into it;
    // without this he would not stay where he was put.
    m.SetPos(PositionOf(m_soldier));
    m_soldier.SetTMLocalToWorld(m);
  }
  static CVector3 PositionOf(const SceneNode& node) {
    const CMatrix& m = node.GetTMLocalToWorld();
    // The translation is held in the fourth row of the matrix.
    return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  int Eval() { return GrenadeReactionsTactic::GetInstance()->Eval(&m_ai); }
  AIAction* Action(int slot) const { return m_ai.Actions()->GetAction(slot); }
  std::vector<unsigned> QueuedTypes() const {
    std::vector<unsigned> types;
    for (int i = 0; i < m_ai.Actions()->GetNumActions(); ++i) types.push_back(Action(i)->GetType());
    return types;
  }
  // Whether the soldier said that call since the last quiet.
  bool Said(int call) const {
    // Both the call and the speaker must match. Heard lines pile up until Quiet, so without Forget
    // between two cases a call from the first would count for the second.
    for (const aitest::HeardCall& line : aitest::VoiceCallEar::Heard())
      if (line.call == call && line.speaker == &m_soldier) return true;
    return false;
  }
  // The end of the queued walk.
  CVector3 WalkGoal() const {
    const AI::Pathfinding::PathfinderController& path = *m_ai.Pathfinding();
    // This needs a path with at least one node, since an empty one would give index -1; the tests
    // first check that a walk was queued.
    return path.GetSolutionNode(path.GetNumSolutionNodes() - 1);
  }
  void Forget() {
    // Makes the soldier idle again between two cases. The grenade, its spot and any time added to
    // its fuse stay as they are, so loops must read the fuse afresh in each round.
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    aitest::VoiceCallEar::Quiet();
  }
  // Checks a thrown grenade's velocity: 0.15 to 0.2 units a frame, rising 15 to 25 degrees along
  // the soldier's facing (-x).
  static void ExpectThrownForwardAndUp(const CThrownBullet& grenade) {
    CVector3 v;
    grenade.GetVelocity(v);
    const float speed = v.Length();
    EXPECT_GE(speed, 0.15f - 1e-5f);
    EXPECT_LE(speed, 0.2f + 1e-5f);
    EXPECT_LT(v.x, 0.0f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    // The sine of the rise is the upward part over the speed, and 57.29578 turns radians into
    // degrees. A velocity of (-0.17, 0, 0.06) has a speed of 0.180 and rises asin(0.333) = 19.4
    // degrees, so it passes. The direction check holds only after FaceMinusX.
    const float rise = std::asin(v.z / speed) * 57.29578f;
    EXPECT_GE(rise, 15.0f - 0.1f);
    EXPECT_LE(rise, 25.0f + 0.1f);
  }

  aitest::VoiceCallEar m_ear;
};

TEST_F(GrenadeReactionsTest, AGrenadeAtRestMakesASpotWithARigThatTheReactionUses) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  HotSpotPoint* spot = grenade->GetDangerSpot();
  ASSERT_NE(spot, nullptr);
  EXPECT_FLOAT_EQ(spot->m_fRadius, kGrtRadius);
  EXPECT_EQ(spot->GetOwner(), grenade);
  ASSERT_NE(spot->GetRig(), nullptr);
  EXPECT_TRUE(GrenadeReactionsTactic::ShouldApproachGrenade(&m_ai, spot));
  rr::RigController comrade;
  // A second controller takes the part of another soldier: the same spot and grenade are refused
  // as long as he holds the rig, which he gives back before he goes out of scope.
  comrade.LockRig(spot->GetRig());
  EXPECT_FALSE(GrenadeReactionsTactic::ShouldApproachGrenade(&m_ai, spot)) << "somebody holds its rig";
  comrade.UnLockRig(spot->GetRig());
}

TEST_F(GrenadeReactionsTest, AGrenadeThatLeftItsRigIsFledFromNotWalkedTo) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  HotSpotPoint* spot = grenade->GetDangerSpot();
  const float rigRadius = spot->GetRig()->GetRadius();
  const struct {
    float moved;
    bool approached;
  } cases[] = {{0.5f * rigRadius, true}, {rigRadius + 0.3f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moved);
    // Kicked along +x and come to rest again: the spot follows it, the rig does not.
    grenade->SetPosition(CVector3(kGrtAt.x + c.moved, kGrtAt.y, kGrtAt.z));
    grenade->BeginUpdate(1.0f);
    grenade->PostUpdate(1.0f);
    ASSERT_NEAR(spot->m_position.x, kGrtAt.x + c.moved, 1e-4f);
    EXPECT_EQ(GrenadeReactionsTactic::ShouldApproachGrenade(&m_ai, spot), c.approached);
    Stand(13.0f);
    ASSERT_EQ(Eval(), 1);
    // Handling the grenade queues a walk and at least one step on the rig; fleeing queues the walk
    // alone, and without the warning call.
    if (c.approached) {
      EXPECT_GE(QueuedTypes().size(), 2u);
    } else {
      EXPECT_EQ(QueuedTypes(), std::vector<unsigned>{CLocomotionAction::kType});
      EXPECT_FALSE(Said(GrenadeReactionsTactic::kVoiceCallGrenade));
    }
    Forget();
  }
}

TEST_F(GrenadeReactionsTest, WithinOneUnitOutsideTheEdgeTheSoldierBracesAndFurtherOutItIgnoresTheGrenade) {
  ASSERT_NE(Grenade(), nullptr);
  const struct {
    const char* what;
    float outside;  // how far outside the edge the soldier stands
    int accepted;
  } cases[] = {
      {"on the edge", 0.0f, 1},
      {"half a unit out", 0.5f, 1},
      {"a unit out", 1.0f, 1},
      {"a unit and a half out", 1.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The soldier stands at 15 - 4 - outside, which gives x = 11, 10.5, 10 and 9.5. The band
    // includes its far end at 10; from 9.5 the tactic returns 0 and queues nothing.
    Stand(kGrtAt.x - kGrtRadius - c.outside);
    EXPECT_EQ(Eval(), c.accepted);
    if (c.accepted) {
      ASSERT_EQ(m_ai.Actions()->GetNumActions(), 1);
      EXPECT_EQ(Action(0)->GetType(), CStationaryAction::kType);
      EXPECT_EQ(Action(0)->GetProtocol(), HotSpotTactic::kBraceProtocol);
      EXPECT_FALSE(Said(GrenadeReactionsTactic::kVoiceCallGrenade)) << "bracing is silent";
    } else {
      EXPECT_TRUE(m_ai.Actions()->IsEmpty());
    }
    Forget();
  }
}

TEST_F(GrenadeReactionsTest, ASoldierInsideWalksToTheGrenadeAndPicksItUpOrKicksItWithAnExtraSecondOfFuse) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  HotSpotPoint* spot = grenade->GetDangerSpot();
  rr::IRigInstance* rig = spot->GetRig();
  bool sawPickup = false, sawKick = false;
  // Pick-up or kick is drawn at random. Fixed seeds make each run repeatable, and the two flags
  // check after the loop that both choices came up among the sixteen.
  for (uint32_t seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    MathFunSRandom(seed);
    Stand(13.0f);
    // Read again in every round, because the time added before stays on the grenade: after sixteen
    // rounds its fuse is 16 * 59.94 = 959.04 frames longer.
    const float fuse = grenade->GetFuse();
    const float lifetime = spot->m_fLifetime;
    ASSERT_EQ(Eval(), 1);
    EXPECT_FLOAT_EQ(grenade->GetFuse(), fuse + 59.94f) << "exactly one more second";
    EXPECT_FLOAT_EQ(spot->m_fLifetime, lifetime + 1.0f) << "its rig stays while the grenade does";
    EXPECT_TRUE(Said(GrenadeReactionsTactic::kVoiceCallGrenade));
    const std::vector<unsigned> types = QueuedTypes();
    ASSERT_EQ(types.size(), 3u);
    EXPECT_EQ(types[0], CLocomotionAction::kType);
    auto* first = dynamic_cast<CStationaryAction*>(Action(1));
    auto* second = dynamic_cast<CStationaryAction*>(Action(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetRig(), rig);
    EXPECT_EQ(second->GetRig(), rig);
    // Both steps use one rig and only the second releases it, so no other soldier can take the
    // grenade in between.
    EXPECT_FALSE(first->ReleasesRig());
    EXPECT_TRUE(second->ReleasesRig()) << "the last step lets go of the grenade's rig";
    EXPECT_EQ(rig->GetLockedBy(), m_ai.GetRigController());
    // The type number decides which case this is; the downcast to the pick-up action below is
    // valid only after this check.
    if (types[1] == PickupGrenadeAction::kType) {
      sawPickup = true;
      EXPECT_EQ(first->GetProtocol(), GrenadeReactionsTactic::kProtocolPickup);
      EXPECT_EQ(static_cast<PickupGrenadeAction*>(first)->GetGrenade(), grenade);
      EXPECT_EQ(second->GetProtocol(), GrenadeReactionsTactic::kProtocolThrowBack);
      EXPECT_EQ(second->GetLink(), nullptr);
    } else {
      sawKick = true;
      EXPECT_EQ(first->GetProtocol(), GrenadeReactionsTactic::kProtocolKick);
      EXPECT_EQ(second->GetProtocol(), GrenadeReactionsTactic::kProtocolKickFollowUp);
      // The kick is linked to the follow-up step and has no slot of its own, so it runs during
      // that animation and the list holds three actions in both cases.
      auto* kick = dynamic_cast<KickGrenadeAction*>(second->GetLink());
      ASSERT_NE(kick, nullptr) << "the kick rides on the follow-up";
      EXPECT_EQ(kick->GetGrenade(), grenade);
    }
    Forget();
  }
  EXPECT_TRUE(sawPickup);
  EXPECT_TRUE(sawKick);
}

TEST_F(GrenadeReactionsTest, ASoldierWithinOneUnitOfTheGrenadeStillWalksUpToIt) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  // All three places are inside the radius of 4. The first two are closer than one unit, where the
  // soldier might seem to be there already, yet the walk still comes first so that he reaches the
  // rig.
  for (float distance : {0.6f, 0.95f, 3.0f}) {
    SCOPED_TRACE(distance);
    Stand(kGrtAt.x - distance);
    const float fuse = grenade->GetFuse();
    ASSERT_EQ(Eval(), 1);
    const std::vector<unsigned> types = QueuedTypes();
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], CLocomotionAction::kType);
    EXPECT_TRUE(types[1] == PickupGrenadeAction::kType || types[1] == CStationaryAction::kType);
    EXPECT_FLOAT_EQ(grenade->GetFuse(), fuse + 59.94f);
    Forget();
  }
}

TEST_F(GrenadeReactionsTest, AGrenadeSomebodyElseHandlesOrADemolitionChargeIsFledFrom) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  HotSpotPoint* spot = grenade->GetDangerSpot();
  rr::RigController comrade;
  comrade.LockRig(spot->GetRig());
  Stand(13.0f);
  const float fuse = grenade->GetFuse();
  ASSERT_EQ(Eval(), 1);
  EXPECT_EQ(QueuedTypes(), std::vector<unsigned>{CLocomotionAction::kType});
  // The goal lies on the soldier's side, the radius plus the margin away from the grenade: 15 - 4
  // = 11, less the margin.
  EXPECT_NEAR(WalkGoal().x, kGrtAt.x - kGrtRadius - HotSpotTactic::kFleeMargin, 1e-3f);
  EXPECT_EQ(grenade->GetFuse(), fuse) << "nobody gives the soldier time";
  EXPECT_FALSE(Said(GrenadeReactionsTactic::kVoiceCallGrenade));
  Forget();
  comrade.UnLockRig(spot->GetRig());

  // A charge is never handled, only fled from, whatever stands near it.
  HotSpotManager::Reset();
  SceneNode charge;
  auto* armed = new HotSpotPoint;
  armed->Init(kGrtAt, kGrtRadius, HotSpotPoint::kTypeDemoCharge, 10.0f, &charge, 0);
  // These places are 2 and 3.5 units from the charge. Both lead to the same goal, because it is
  // measured from the charge and not from the soldier.
  for (float x : {13.0f, 11.5f}) {
    Stand(x);
    ASSERT_EQ(Eval(), 1) << x;
    EXPECT_EQ(QueuedTypes(), std::vector<unsigned>{CLocomotionAction::kType}) << x;
    EXPECT_NEAR(WalkGoal().x, kGrtAt.x - kGrtRadius - HotSpotTactic::kFleeMargin, 1e-3f);
    Forget();
  }
}

TEST_F(GrenadeReactionsTest, AGrenadeSpotWithoutItsGrenadeOrAnUnknownDangerIsIgnored) {
  Stand(13.0f);
  auto* orphan = new HotSpotPoint;
  // The spot has the grenade's type and rig but a null owner, so there is nothing to pick up or
  // kick, and the soldier does not flee either.
  orphan->Init(kGrtAt, kGrtRadius, HotSpotPoint::kTypeGrenade, 10.0f, nullptr, HotSpotPoint::kGrenadeRigType);
  EXPECT_EQ(Eval(), 0);
  HotSpotManager::Reset();
  auto* other = new HotSpotPoint;
  other->Init(kGrtAt, kGrtRadius, 0x1234, 10.0f, nullptr, 0);
  EXPECT_EQ(Eval(), 0);
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
  // The low resolution evaluation and a null brain both give 0, and neither may queue anything or
  // fail.
  EXPECT_EQ(GrenadeReactionsTactic::GetInstance()->EvalLowResolution(&m_ai), 0);
  EXPECT_EQ(Eval(), 0);
  EXPECT_EQ(GrenadeReactionsTactic::GetInstance()->Eval(nullptr), 0);
}

TEST_F(GrenadeReactionsTest, ThePickedUpGrenadeFollowsTheHandAndIsThrownForwardAndUpWhenTheAnimationEnds) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  FaceMinusX();
  // Called directly, this queues no walk, so the pick-up is in slot 0.
  GrenadeReactionsTactic::ThrowGrenade(&m_ai, grenade->GetDangerSpot()->GetRig(), grenade);
  auto* pickup = dynamic_cast<PickupGrenadeAction*>(Action(0));
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->IsBusy(), 1);

  EXPECT_EQ(pickup->Run(1.0f, &m_ai), 1);
  // The test calls Run itself instead of going through the action list, so it also has to mark the
  // action as run.
  pickup->SetHasRun();
  EXPECT_EQ(grenade->GetParent(), &m_soldier) << "in the hand";
  // A hand joint that has moved since the grenade was taken: the grenade goes with it.
  std::vector<tools::SkeletonJointDesc> joints(1);
  joints[0].name = PickupGrenadeAction::kHandJoint;
  joints[0].skin.GetSlot(0);
  auto skeleton = tools::LowCopy(tools::WriteSkeleton(joints));
  // One joint with the hand's name is all the pick-up needs to find. The skeleton image is a local
  // buffer, so it is unbound again further down, before the buffer goes.
  m_soldier.GetSkeleton()->Bind(Dornal::Character::SkeletonData::Load(skeleton.data(), int(skeleton.size())));
  ASSERT_EQ(m_soldier.GetSkeleton()->GetNumJoints(), 1);
  CMatrix hand;
  hand.GetSlot(0);
  hand.SetPos(CVector3(0.3f, 0.2f, 1.2f));
  *m_soldier.GetSkeleton()->GetMatrix(0) = hand;
  EXPECT_EQ(pickup->Run(1.0f, &m_ai), 1);
  EXPECT_EQ(grenade->GetParent(), &m_soldier);
  // The grenade hangs on the soldier, so its local matrix is the joint's own and can be compared
  // without his place in the world.
  const CMatrix& inHand = grenade->GetTMLocalToParent();
  EXPECT_FLOAT_EQ(inHand.m[3][0], 0.3f);
  EXPECT_FLOAT_EQ(inHand.m[3][1], 0.2f);
  EXPECT_FLOAT_EQ(inHand.m[3][2], 1.2f);
  m_soldier.GetSkeleton()->Bind(nullptr);
  CVector3 held;
  grenade->GetVelocity(held);
  EXPECT_EQ(held.Length(), 0.0f);

  // The end of the animation is only noted here; the next Run acts on it, lets go of the grenade,
  // throws it and returns 0 for done.
  pickup->OnPlaybackCycleEnd();
  EXPECT_EQ(pickup->Run(1.0f, &m_ai), 0);
  EXPECT_NE(grenade->GetParent(), &m_soldier) << "let go";
  ExpectThrownForwardAndUp(*grenade);
}

TEST_F(GrenadeReactionsTest, APickupCutShortDropsTheGrenadeWhereTheHandHeldIt) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  Stand(13.0f);
  for (bool outOfScene : {false, true}) {
    SCOPED_TRACE(outOfScene ? "soldier taken out of the scene first" : "soldier in the scene");
    GrenadeReactionsTactic::ThrowGrenade(&m_ai, grenade->GetDangerSpot()->GetRig(), grenade);
    auto* pickup = dynamic_cast<PickupGrenadeAction*>(Action(0));
    ASSERT_NE(pickup, nullptr);
    m_ai.Actions()->RunAction(1.0f, &m_ai);
    ASSERT_EQ(grenade->GetParent(), &m_soldier);
    // Taken before the list is cleared, because the drop changes the grenade's parent. The second
    // round picks up the same grenade again from where the first one dropped it.
    const CVector3 held = PositionOf(*grenade);
    EXPECT_NEAR(held.x, 13.0f, 1e-4f) << "in the soldier's hand";
    if (outOfScene) CScene::Remove(m_soldier);
    m_ai.Actions()->ClearActionList();
    EXPECT_EQ(grenade->GetParent(), CScene::GetRoot());
    // The grenade now hangs on the root, so its world matrix is brought up to date before the two
    // places are compared; the allowed 1e-6 is squared, that is 0.001 units.
    grenade->UpdateLocalToWorld();
    const CVector3 dropped = PositionOf(*grenade);
    EXPECT_NEAR(dropped.DistanceSquared(held), 0.0f, 1e-6f) << "dropped where it was held";
    CVector3 v;
    grenade->GetVelocity(v);
    EXPECT_EQ(v.Length(), 0.0f) << "dropped, not thrown";
  }
}

TEST_F(GrenadeReactionsTest, ADyingSoldierDropsTheGrenadeAndEndsThePickup) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  Stand(13.0f);
  GrenadeReactionsTactic::ThrowGrenade(&m_ai, grenade->GetDangerSpot()->GetRig(), grenade);
  auto* pickup = dynamic_cast<PickupGrenadeAction*>(Action(0));
  ASSERT_NE(pickup, nullptr);
  EXPECT_EQ(pickup->Run(1.0f, &m_ai), 1);
  pickup->SetHasRun();
  ASSERT_EQ(grenade->GetParent(), &m_soldier);
  m_ai.SetIsDying(true);
  // Run ends the action as soon as it finds the soldier dying, without waiting for the animation,
  // and leaves the grenade with no speed.
  EXPECT_EQ(pickup->Run(1.0f, &m_ai), 0);
  EXPECT_EQ(grenade->GetParent(), CScene::GetRoot());
  CVector3 v;
  grenade->GetVelocity(v);
  EXPECT_EQ(v.Length(), 0.0f);
  m_ai.SetIsDying(false);
}

TEST_F(GrenadeReactionsTest, AGrenadeThatGoesOffWhileCarriedLetsThePickupFinishWithoutAThrow) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  Stand(13.0f);
  GrenadeReactionsTactic::ThrowGrenade(&m_ai, grenade->GetDangerSpot()->GetRig(), grenade);
  auto* pickup = dynamic_cast<PickupGrenadeAction*>(Action(0));
  ASSERT_NE(pickup, nullptr);
  AIActionList& actions = *m_ai.Actions();
  actions.RunAction(1.0f, &m_ai);
  ASSERT_EQ(grenade->GetParent(), &m_soldier);
  // Going off happens in two stages: the action's pointer to the grenade is cleared at once, while
  // the spot and its rig go only when the destructor queue is executed. Each stage is checked
  // separately.
  grenade->Explode();
  EXPECT_EQ(pickup->GetGrenade(), nullptr) << "forgotten as it goes off";
  // The spot and its rig go with the grenade.
  CDestructorQueue::Execute();
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);
  ASSERT_EQ(actions.GetNumActions(), 1) << "the pick-up plays on; the throw is dropped";
  EXPECT_EQ(Action(0), pickup);
  actions.RunAction(1.0f, &m_ai);
  EXPECT_EQ(Action(0), pickup) << "the animation plays on";
  pickup->OnPlaybackCycleEnd();
  actions.RunAction(1.0f, &m_ai);
  EXPECT_TRUE(actions.IsEmpty()) << "no throw follows";
}

TEST_F(GrenadeReactionsTest, AKickedGrenadeGoingOffLetsTheFollowUpFinish) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  Stand(13.0f);
  GrenadeReactionsTactic::KickGrenade(&m_ai, grenade->GetDangerSpot()->GetRig(), grenade);
  AIActionList& actions = *m_ai.Actions();
  actions.RunAction(1.0f, &m_ai);
  // Ending the first step's animation lets the next RunAction drop it, which leaves the follow-up
  // alone in the list. One more RunAction runs the linked kick, which is finished in a single
  // frame and unlinked.
  static_cast<CStationaryAction*>(Action(0))->OnPlaybackCycleEnd();
  actions.RunAction(1.0f, &m_ai);
  ASSERT_EQ(actions.GetNumActions(), 1);
  auto* followUp = static_cast<CStationaryAction*>(Action(0));
  EXPECT_EQ(followUp->GetProtocol(), GrenadeReactionsTactic::kProtocolKickFollowUp);
  actions.RunAction(1.0f, &m_ai);
  EXPECT_EQ(followUp->GetLink(), nullptr) << "the kick is done";
  grenade->Explode();
  CDestructorQueue::Execute();
  ASSERT_EQ(Action(0), followUp) << "not cut short";
  // The rig is gone, yet the step stays queued until its own animation ends, since by now it no
  // longer needs the grenade.
  EXPECT_EQ(followUp->GetRig(), nullptr);
  actions.RunAction(1.0f, &m_ai);
  EXPECT_EQ(Action(0), followUp);
  followUp->OnPlaybackCycleEnd();
  actions.RunAction(1.0f, &m_ai);
  EXPECT_TRUE(actions.IsEmpty());
}

TEST_F(GrenadeReactionsTest, AGrenadeRigGoingWhileTheSoldierWalksToItStillInterruptsHim) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  Stand(13.0f);
  ASSERT_EQ(Eval(), 1);
  ASSERT_EQ(Action(0)->GetType(), CLocomotionAction::kType);
  // The soldier is still on his way, so he has no animation to finish: losing the rig empties the
  // whole list, the walk included, unlike in the two tests before.
  grenade->Explode();
  CDestructorQueue::Execute();
  EXPECT_TRUE(m_ai.Actions()->IsEmpty());
}

TEST_F(GrenadeReactionsTest, TheKickSendsTheGrenadeOffOnceAsTheFollowUpStarts) {
  CThrownBullet* grenade = Grenade();
  ASSERT_NE(grenade, nullptr);
  FaceMinusX();
  GrenadeReactionsTactic::KickGrenade(&m_ai, grenade->GetDangerSpot()->GetRig(), grenade);
  // Slot 0 holds the kicking step and slot 1 the follow-up, so the linked action is looked up on
  // slot 1.
  ASSERT_EQ(m_ai.Actions()->GetNumActions(), 2);
  auto* kick = dynamic_cast<KickGrenadeAction*>(Action(1)->GetLink());
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->Run(1.0f, &m_ai), 0) << "done in one frame";
  ExpectThrownForwardAndUp(*grenade);
  kick->SetHasRun();
  // Run again while the grenade is still live, it kicks no more.
  grenade->SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(kick->Run(1.0f, &m_ai), 0);
  CVector3 after;
  grenade->GetVelocity(after);
  EXPECT_EQ(after.Length(), 0.0f) << "kicked once";

  // Gone before the follow-up starts, the grenade is not touched.
  grenade->Explode();
  EXPECT_EQ(kick->GetGrenade(), nullptr);
  EXPECT_EQ(kick->Run(1.0f, &m_ai), 0);
  CDestructorQueue::Execute();
}

// The soldier's square (0..10, 0..10) has a square above it across a gap of 2, reached only the
// long way round: a grenade there is near in a straight line but far to walk to.
class GrenadeDetourTest : public GrenadeReactionsTest {
 protected:
  tools::NavBlockWriter Floor() const override {
    tools::NavBlockWriter w;
    w.AddSquare(0.0f, 0.0f, 10.0f);
    w.AddSquare(10.0f, 0.0f, 10.0f);
    // The extra corner at (10, 12) gives this area the edge from (10, 12) to (10, 20) in common
    // with the last one, which touches nothing else. From (5, 9.5) to (5, 13) the shortest walk
    // goes by (10, 10) and (10, 12): about 5.0 + 2 + 5.1 = 12.1 units, against 3.5 in a straight
    // line.
    w.AddArea({{{10, 10, 0}, {20, 10, 0}, {20, 20, 0}, {10, 20, 0}, {10, 12, 0}}});
    w.AddArea({{{0, 12, 0}, {10, 12, 0}, {10, 20, 0}, {0, 20, 0}}});
    return w;
  }
};

TEST_F(GrenadeDetourTest, WhenNoWalkToTheGrenadeFitsTheSoldierFleesInstead) {
  CThrownBullet* grenade = Grenade(CVector3(5.0f, 13.0f, 0.0f));
  ASSERT_NE(grenade, nullptr);
  ASSERT_NE(grenade->GetDangerSpot(), nullptr);
  Stand(5.0f, 9.5f);  // 3.5 away in a straight line, inside the radius of 4
  const float fuse = grenade->GetFuse();
  ASSERT_EQ(Eval(), 1);
  EXPECT_EQ(QueuedTypes(), std::vector<unsigned>{CLocomotionAction::kType});
  // The flight leads back down into his own square: the spot's edge is at y = 13 - 4 = 9, and the
  // goal lies below it by the margin. The fuse and the silence are checked because extra time and
  // the call belong only to a soldier who goes to the grenade.
  EXPECT_NEAR(WalkGoal().y, 13.0f - kGrtRadius - HotSpotTactic::kFleeMargin, 1e-3f);
  EXPECT_EQ(grenade->GetFuse(), fuse);
  EXPECT_FALSE(Said(GrenadeReactionsTactic::kVoiceCallGrenade));
}

}  // namespace
