// Mounted-gun points of a level written with the property block writer and loaded as the game
// loads one, with the gun definitions and rig definitions read from a stream: the traverse limits,
// the messages, soldiers manning the gun, and the player's action of taking it, offered to a
// player whose action list records what it is given.
#include "ai/mmgpoint.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ai/mmgmanager.h"
#include "ai/runtimerigprivate.h"
#include "ai_script/bsobject.h"
#include "ai_script/triggerobject.h"
#include "brain_fixture.h"
#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "nav_fixture.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "pointlevel_fixture.h"
#include "scene/scene.h"
#include "testing/resourcestream.h"
#include "testing/testplayer.h"
#include "writers/airesources.h"
#include "writers/propertyblock.h"
#include "writers/runtimerigs.h"

namespace {

using AI::RuntimeRig::IRigInstance;
using AI::RuntimeRig::MMGPoint;
using AI::RuntimeRig::RigManager;
namespace rr = AI::RuntimeRig;

// Names become ids through the CRC32 of their text, so a string written into a level and a
// constant compared in a test match when both start from the same spelling.
uint32_t MmgpCrc(const char* text) { return Qel::CRC32::CalcString(text); }

const uint32_t kMmgpGunRig = MmgpCrc("MmgpGunRig");
// The chain a loaded gun follows: the level's "MmgpGun" string hashes to this id, its definition
// names kMmgpGunRig as the rig to build and kMmgpPlayerGun as the weapon the player gets. Changing
// one name without its partner leaves the gun without a rig.
const uint32_t kMmgpDefinition = MmgpCrc("MmgpGun");
constexpr uint32_t kMmgpPlayerGun = 0x31053dc7;
constexpr uint32_t kMmgpListenerGroup = 710;

// Hears the messages sent to the listener group.
class MmgpListener : public IEventReceiver {
 public:
  // Registration lasts exactly as long as the object, so the receiver list keeps no pointer to a
  // listener that is gone. As a fixture member it hears everything sent to its group during one
  // test.
  MmgpListener() { EventReceivers::Add(*this); }
  ~MmgpListener() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& event) override { heard.push_back(event.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return kMmgpListenerGroup; }
  // Messages are kept as ids, so the name is hashed before counting. A message never heard gives
  // 0.
  int Count(const char* message) const { return int(std::count(heard.begin(), heard.end(), MmgpCrc(message))); }
  std::vector<uint32_t> heard;
};

// The local player, whose context-action list records the offers it holds, and who may take or
// leave a gun as the test says.
class MmgpPlayer : public tools::TestPlayer {
 public:
  // The entry is copied into last because tests read its fields, and hand it back to
  // ManMountedGunOf, after this call has returned. The ids form a set, so offering the same id
  // twice still leaves one offer, and one removal withdraws it.
  bool AddCSA(const CSAEntry* entry) override {
    offers.insert(entry->m_id);
    last = *entry;
    ++added;
    return true;
  }
  bool RemoveCSA(int id) override { return offers.erase(id) != 0; }
  bool CanAttachToMMG() const override { return canAttach; }
  bool CanDetachFromMMG() const override { return canDetach; }
  // Records the weapon id instead of attaching anything. It starts at 0, so a test can tell a
  // refused or missing mount by attachedGun still being 0.
  void AttachToMMG(int weaponCRC, const CMatrix& /*place*/) override { attachedGun = weaponCRC; }
  // Keeps the force flag of every call in order, so a test can check both how often the player was
  // detached and whether it was forced.
  void DetachFromMMG(bool force) override { detaches.push_back(force); }

  std::set<int> offers;
  CSAEntry last;
  int added = 0;
  bool canAttach = true;
  bool canDetach = true;
  int attachedGun = 0;
  std::vector<bool> detaches;
};

// What a test varies about the gun. The limits are in degrees, in the order positive yaw, negative
// yaw, positive pitch, negative pitch, and a 0 is written to the level as it stands.
struct MmgpOptions {
  std::string definition = "MmgpGun";
  float limits[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool once = false;
};

// Holds a soldier (m_ai, from BrainTest), a listener, a level with one gun and, where a test asks
// for one, a local player. A test calls Load before anything that goes through Object() or
// Point(), and AddPlayer before the events that should reach a player.
class MmgPointTest : public aitest::BrainTest {
 protected:
  // The order matters: the managers must exist before the stream is read, since its resources land
  // in them, and the rig definitions are in place before RigManager::Startup. The body rig
  // definition is there for the test that starts the player's own rig controller.
  void SetUp() override {
    AI::Pathfinding::PathfinderManager::Init();
    ASSERT_TRUE(navtest::Import(navtest::Row(3)));
    Velmora::ResourceManager::Initialize();
    RigManager::InitClass();
    rr::MMGManager::InitClass();
    tools::RigDefinitionDesc gun{kMmgpGunRig, rr::kRigTypeMMG, 0x99, 0.5f, 0, 0, false, {0x2a6c22fa}};
    tools::RigDefinitionDesc body{
        rr::RigControllerPlayer::kBodyRigDefinition, rr::kRigTypeMelee, 0x98, 2.0f, 0, 0, false, {}};
    tools::MMGDefinitionDesc definition{kMmgpDefinition, kMmgpGunRig, kMmgpPlayerGun, 0, 0, 0};
    ASSERT_TRUE(tools::ReadWholeStream(
        tools::WriteResourceStream({tools::RigDefinitionResource(gun), tools::RigDefinitionResource(body),
                                    tools::MMGDefinitionResource(definition)})));
    RigManager::Startup();
    BrainTest::SetUp();
    Game::s_Game.GetGameFlow().m_inLevel = 1;
  }
  // Takes things down from the user to the used: the soldier drops his actions and his rig while
  // the gun still exists, then the level goes with its gun. The scene is reset before the player
  // is destroyed because AddAvatar was given a raw pointer to him, and the managers go last.
  void TearDown() override {
    Game::s_Game.GetGameFlow().m_inLevel = 0;
    m_ai.Actions()->ClearActionList();
    m_ai.GetRigController()->ActionSetRig(nullptr, true);
    Unload();
    CScene::Reset();
    m_player.reset();
    BrainTest::TearDown();
    rr::MMGManager::Shutdown();
    RigManager::Shutdown();
    AI::Pathfinding::PathfinderManager::Shutdown();
  }
  // The local player, standing at the gun.
  MmgpPlayer& AddPlayer() {
    m_player = std::make_unique<MmgpPlayer>();
    CMatrix at;
    at.GetSlot(0);
    // Row 3 of the matrix is the position, here (15, 6): one unit from the gun at (15, 5), on the
    // side it faces.
    at.m[3][0] = 15.0f;
    at.m[3][1] = 6.0f;
    m_player->SetTMLocalToWorld(at);
    CScene::AddAvatar(m_player.get());
    return *m_player;
  }
  // Record 0 the gun at (15, 5), facing +y, active from the start.
  void Load(const MmgpOptions& o) {
    tools::PropertyBlockWriter w;
    tools::PropFieldRecord point("Gun1", "MMGPoint");
    point.At(15.0f, 5.0f, 0.0f)
        .String(rr::MMGKey::kDefinition, o.definition)
        .Float(rr::MMGKey::kYawLimitPositive, o.limits[0])
        .Float(rr::MMGKey::kYawLimitNegative, o.limits[1])
        .Float(rr::MMGKey::kPitchLimitPositive, o.limits[2])
        .Float(rr::MMGKey::kPitchLimitNegative, o.limits[3])
        .Bool(rr::MMGKey::kStartActive, true);
    // Pairs each occasion's property keys with a message name of its own, so the listener can tell
    // the four apart. All four sets share the listener's group and the same once setting.
    const struct {
      rr::MMGMessageKeys keys;
      const char* message;
    } sets[] = {{rr::kMMGNpcEnterKeys, "Manned"},
                {rr::kMMGNpcExitKeys, "Unmanned"},
                {rr::kMMGMountKeys, "Mounted"},
                {rr::kMMGDismountKeys, "Dismounted"}};
    for (const auto& set : sets) {
      point.Names(set.keys.messages, {set.message}).List(set.keys.groups, {kMmgpListenerGroup});
      point.Bool(set.keys.once, o.once);
    }
    w.AddFieldRecord(point);
    ASSERT_TRUE(m_level.Load(w));
    // The point is brought to life by this event after loading, so the state and the rig are to be
    // read only once Load has returned.
    Send(rr::MMGEvent::kInit);
  }
  void Unload() { m_level.Unload(); }
  static BSObject* Object() { return pointtest::PointLevel::Object(0); }
  // Looks the point up anew on each call, so no pointer outlives an Unload. The object must be
  // loaded and its first state machine must be an MMGPoint, as the cast result is dereferenced
  // unchecked.
  MMGPoint& Point() const { return *dynamic_cast<MMGPoint*>(Object()->m_pStateMachines->GetStateMachine(0)); }
  std::string State() const { return Point().GetStateName(); }
  void Send(uint32_t id) const { BSObjectTriggerEvent(Object(), int(id), nullptr, nullptr); }
  // The soldier takes the gun's rig as its actions do, then leaves it.
  void Enter() {
    // Lock first, then set, the same two steps a soldier's actions take. The lock alone already
    // withdraws the player's offer; setting the rig is what makes the point "Mounted".
    m_ai.GetRigController()->ActionLockRig(Point().GetRig());
    m_ai.GetRigController()->ActionSetRig(Point().GetRig(), false);
  }
  void Leave() { m_ai.GetRigController()->ActionSetRig(nullptr, false); }
  // Offers are keyed by the point's id. Without a player the answer is false, so the check is
  // usable in tests that never call AddPlayer.
  bool Offered() const { return m_player && m_player->offers.count(Point().GetCSAId()) != 0; }
  // The gun rigs a query finds around the gun, served from the cache when it may be.
  static int GunsFound(uint32_t cacheUse) {
    rr::RigQuery q;
    q.position = CVector3(15.0f, 5.0f, 0.0f);
    q.radius = 3.0f;
    q.maximumPathDistance = 3.0f;
    // The cached form asks for rigs of any type, so the loop below has to pick out the guns
    // itself. Result slots may be null, which is why each is tested before its type is read.
    q.type = cacheUse ? rr::RigQuery::kTypeAny : rr::kRigTypeMMG;
    q.cacheUse = cacheUse;
    RigManager::GetSingleton().RunQuery(q);
    int guns = 0;
    for (uint32_t i = 0; i < q.count; ++i) guns += q.results[i] && q.results[i]->GetType() == rr::kRigTypeMMG;
    return guns;
  }

  pointtest::PointLevel m_level;
  MmgpListener m_listener;
  std::unique_ptr<MmgpPlayer> m_player;
};

TEST_F(MmgPointTest, AnActiveGunOwnsAHookedRigAndAnswersWithItsLimitsWhereZeroReadsAsTheDefault) {
  const struct {
    float given[4];
    float read[4];
  } cases[] = {
      {{0.0f, 0.0f, 0.0f, 0.0f}, {60.0f, 60.0f, 40.0f, 40.0f}},
      {{30.0f, 0.0f, 10.0f, 5.0f}, {30.0f, 60.0f, 10.0f, 5.0f}},
  };
  for (const auto& c : cases) {
    MmgpOptions o;
    // The second case mixes both kinds of value: 30, 0, 10, 5 reads back as 30, 60, 10, 5, so the
    // default replaces a zero limit by itself and leaves its neighbours alone.
    std::copy(std::begin(c.given), std::end(c.given), o.limits);
    Load(o);
    EXPECT_EQ(State(), "Active");
    IRigInstance* rig = Point().GetRig();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->GetType(), rr::kRigTypeMMG);
    EXPECT_NE(rig->GetFlags() & rr::kProtocolFlagMMG, 0u);
    EXPECT_EQ(GunsFound(0), 1);
    rr::QueryMMGEvent query;
    rig->GetEventReceiver()->HandleEventOrMessage(query);
    ASSERT_EQ(query.GetPoint(), &Point());
    EXPECT_EQ(query.GetPoint()->GetYawLimitPositive(), c.read[0]);
    EXPECT_EQ(query.GetPoint()->GetYawLimitNegative(), c.read[1]);
    EXPECT_EQ(query.GetPoint()->GetPitchLimitPositive(), c.read[2]);
    EXPECT_EQ(query.GetPoint()->GetPitchLimitNegative(), c.read[3]);
    EXPECT_EQ(Point().GetDefinition()->playerGun, kMmgpPlayerGun);

    // Deactivating destroys the rig, so the rig pointer taken above must not be used from here on.
    // The second query therefore goes straight to the point.
    Send(rr::MMGEvent::kDeactivate);
    EXPECT_EQ(State(), "Inactive");
    EXPECT_EQ(Point().GetRig(), nullptr);
    EXPECT_EQ(GunsFound(0), 0);
    rr::QueryMMGEvent unanswered;
    Point().HandleEventOrMessage(unanswered);
    EXPECT_EQ(unanswered.GetPoint(), nullptr) << "an inactive gun does not answer";
    Unload();
  }
}

TEST_F(MmgPointTest, AMessageSetWithItsOncePropertyGoesOnTheFirstOccasionOnly) {
  for (bool once : {true, false}) {
    SCOPED_TRACE(once);
    MmgpOptions o;
    o.once = once;
    Load(o);
    // The listener outlives the round, so what the first round sent has to be dropped before the
    // second is counted.
    m_listener.heard.clear();
    for (int use = 0; use < 3; ++use) {
      Enter();
      EXPECT_EQ(State(), "Mounted");
      Leave();
      EXPECT_EQ(State(), "Active");
    }
    // Three rounds of entering and leaving give three messages of each kind, or one of each with
    // once set. Entering and leaving count separately: the first "Manned" does not use up
    // "Unmanned".
    EXPECT_EQ(m_listener.Count("Manned"), once ? 1 : 3);
    EXPECT_EQ(m_listener.Count("Unmanned"), once ? 1 : 3);
    Unload();
  }
}

TEST_F(MmgPointTest, TheUseOfTheOfferMansTheGunAndAGunThatGoesIsNotKept) {
  MmgpPlayer& player = AddPlayer();
  MmgpOptions o;
  o.limits[0] = 30.0f;  // positive yaw: the player turns as far the same way
  o.limits[1] = 20.0f;  // negative yaw
  Load(o);
  Send(rr::MMGEvent::kDeactivate);
  // An entry built by hand, since an inactive gun makes no offer. It carries just the type and the
  // object to notify, enough to lead the player to the point.
  CSAEntry inactive;
  inactive.Clear();
  inactive.m_type = CSAEntry::CSA_MOUNTED_GUN;
  inactive.m_pNotify = Object();
  player.ManMountedGunOf(inactive);
  EXPECT_EQ(player.GetMachineGun(), nullptr) << "an inactive gun names none";
  EXPECT_EQ(player.attachedGun, 0);

  Send(rr::MMGEvent::kActivate);
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  ASSERT_TRUE(Offered());
  player.ManMountedGunOf(player.last);
  EXPECT_EQ(State(), "Mounted");
  EXPECT_EQ(player.attachedGun, int(kMmgpPlayerGun));
  IMountedGun* gun = player.GetMachineGun();
  ASSERT_EQ(gun, Point().GetMountedGun());
  // Left takes the negative yaw limit and right the positive one. The unequal values 20 and 30
  // would expose a swap.
  EXPECT_EQ(gun->GetLeftLimit(), 20.0f);
  EXPECT_EQ(gun->GetRightLimit(), 30.0f);
  EXPECT_NEAR(gun->GetGunMatrix().m[3][0], 15.0f, 1e-5f);
  EXPECT_NEAR(gun->GetGunMatrix().m[3][1], 5.0f, 1e-5f);
  Unload();
  EXPECT_EQ(player.GetMachineGun(), nullptr) << "the point took its gun with it";
}

TEST_F(MmgPointTest, WhileASoldierHoldsTheGunThePlayerIsOfferedNothingAndTheOfferReturnsWhenHeLeaves) {
  MmgpPlayer& player = AddPlayer();
  Load({});
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  ASSERT_TRUE(Offered());
  EXPECT_EQ(player.last.m_type, CSAEntry::CSA_MOUNTED_GUN);
  // The offer's id is the hash of the level object's name, read as a signed number.
  EXPECT_EQ(player.last.m_id, int32_t(MmgpCrc("Gun1")));
  EXPECT_EQ(player.last.m_priority, 6u);
  EXPECT_EQ(player.last.m_iconCrc, 0x3e4467b9u);
  EXPECT_TRUE(player.last.m_inFrontOnly);
  // The gun faces +y, so a player looking at it from its front looks along -y. The cone below is
  // 120 degrees in radians.
  EXPECT_NEAR(player.last.m_direction.y, -1.0f, 1e-6f) << "the player faces the gun from its front";
  EXPECT_NEAR(player.last.m_coneAngle, 2.0943954f, 1e-6f);
  EXPECT_EQ(player.last.m_pNotify, Object());

  Enter();
  EXPECT_EQ(State(), "Mounted");
  EXPECT_FALSE(Offered()) << "the soldier's lock withdraws the offer";
  EXPECT_TRUE(m_ai.WeaponSystem()->GetFireController().IsApproaching()) << "the manned gun slews";
  Send(rr::MMGEvent::kPlayerLeftVolume);
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  EXPECT_FALSE(Offered()) << "walking in while the soldier holds the gun";

  Leave();
  EXPECT_EQ(State(), "Active");
  EXPECT_TRUE(Offered());
  EXPECT_FALSE(m_ai.WeaponSystem()->GetFireController().IsApproaching());

  // A soldier that locks the gun and goes elsewhere without manning it gives the offer back.
  m_ai.GetRigController()->ActionLockRig(Point().GetRig());
  EXPECT_FALSE(Offered());
  m_ai.GetRigController()->ActionUnLockRig(Point().GetRig());
  EXPECT_TRUE(Offered());
  Send(rr::MMGEvent::kPlayerLeftVolume);
  EXPECT_FALSE(Offered());

  // A stray "taken off" while a soldier mans the gun keeps the gun's one rig.
  Enter();
  // The rig is compared by address: a rig destroyed and rebuilt, or a second one built beside it,
  // would leave the soldier holding something the point no longer owns.
  IRigInstance* rig = Point().GetRig();
  Send(rr::MMGEvent::kPlayerTakenOff);
  EXPECT_EQ(Point().GetRig(), rig);
  EXPECT_EQ(GunsFound(0), 1);
}

TEST_F(MmgPointTest, ThePlayersOwnBodyRigLockingTheGunNeitherWithdrawsNorBlocksTheOffer) {
  MmgpPlayer& player = AddPlayer();
  Load({});
  player.GetRigController().Start(&player);
  ASSERT_EQ(Point().GetRig()->GetLockedBy(), &player.GetRigController()) << "the body rig overlaps the gun";
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  EXPECT_TRUE(Offered());
  // The player moves: his body rig lets go of the gun and locks it again.
  CMatrix moved = player.GetTMLocalToWorld();
  // The step to (16, 6) changes the distance to the gun from 1 to about 1.41 units, still near
  // enough for the body rig to lock it again.
  moved.m[3][0] += 1.0f;
  player.SetTMLocalToWorld(moved);
  player.GetRigController().Update(&player);
  EXPECT_EQ(Point().GetRig()->GetLockedBy(), &player.GetRigController());
  EXPECT_TRUE(Offered());
  // Lets go of the gun while both player and point still exist; TearDown unloads the gun before it
  // destroys the player.
  player.GetRigController().Reset();
}

TEST_F(MmgPointTest, ThePlayerTakingTheGunDestroysItsRigAndARefusedRequestChangesNothing) {
  MmgpPlayer& player = AddPlayer();
  Load({});
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  // This query fills the cache on purpose. The same query after the mount must give 0, which fails
  // if the destroyed rig is still served from the cached result.
  ASSERT_EQ(GunsFound(1), 1) << "a soldier's query, kept in the cache";

  player.canAttach = false;
  Send(rr::MMGEvent::kMount);
  EXPECT_EQ(State(), "Active") << "a refused mount";
  EXPECT_NE(Point().GetRig(), nullptr);
  EXPECT_EQ(player.attachedGun, 0);

  player.canAttach = true;
  Send(rr::MMGEvent::kMount);
  EXPECT_EQ(State(), "Mounted");
  EXPECT_EQ(player.attachedGun, int(kMmgpPlayerGun));
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(GunsFound(1), 0) << "the cached query does not see the gone rig";
  EXPECT_FALSE(Offered());
  EXPECT_EQ(m_listener.Count("Mounted"), 1);
  // The player on the gun walks through its volume again: nothing is offered.
  Send(rr::MMGEvent::kPlayerLeftVolume);
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  EXPECT_FALSE(Offered());

  player.canDetach = false;
  Send(rr::MMGEvent::kPlayerAsksToLeave);
  EXPECT_EQ(State(), "Mounted") << "a refused dismount";
  EXPECT_TRUE(player.detaches.empty());

  player.canDetach = true;
  Send(rr::MMGEvent::kPlayerAsksToLeave);
  EXPECT_EQ(State(), "Active");
  // One call with force false: a dismount the player asked for, after the refused one left the
  // list empty.
  EXPECT_EQ(player.detaches, std::vector<bool>{false});
  EXPECT_NE(Point().GetRig(), nullptr);
  EXPECT_EQ(GunsFound(0), 1);
  EXPECT_TRUE(Offered());
  EXPECT_EQ(m_listener.Count("Dismounted"), 1);

  // Taken off the gun by death: the rig comes back, the dead player is offered nothing.
  Send(rr::MMGEvent::kMount);
  // Empties the list by hand so that an offer found after the next event could only have been
  // added by it.
  player.offers.clear();
  Send(rr::MMGEvent::kPlayerTakenOff);
  EXPECT_EQ(State(), "Active");
  EXPECT_NE(Point().GetRig(), nullptr);
  EXPECT_FALSE(Offered());
}

TEST_F(MmgPointTest, AGunWithoutDefinitionStaysInertAndADestroyedGunTakesItsRigWithIt) {
  MmgpPlayer& player = AddPlayer();
  MmgpOptions unknown;
  unknown.definition = "MmgpNoSuchGun";
  Load(unknown);
  EXPECT_EQ(State(), "Active");
  EXPECT_EQ(Point().GetDefinition(), nullptr);
  EXPECT_EQ(Point().GetRig(), nullptr);
  EXPECT_EQ(GunsFound(0), 0);
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  EXPECT_FALSE(Offered());
  Send(rr::MMGEvent::kMount);
  EXPECT_EQ(State(), "Active");
  EXPECT_EQ(player.attachedGun, 0);
  Unload();

  // The gun's level object goes while a soldier mans it: the rig goes too and the soldier is out.
  Load({});
  // The soldier is left on the gun deliberately, so freeing the objects has to clear his
  // controller's rig pointer as well as the rig manager's entry.
  Enter();
  ASSERT_EQ(GunsFound(0), 1);
  BSFreeAllBSObject();
  EXPECT_EQ(GunsFound(0), 0);
  EXPECT_EQ(m_ai.GetRigController()->GetRig(), nullptr);
}

TEST_F(MmgPointTest, WithoutALocalPlayerTheVolumeOffersNothingAndTheGunStaysAsItIs) {
  Load({});
  Send(rr::MMGEvent::kPlayerEnteredVolume);
  Send(rr::MMGEvent::kMount);
  EXPECT_EQ(State(), "Active");
  EXPECT_NE(Point().GetRig(), nullptr);
  // Leaving the volume must also cope with there being no player to withdraw an offer from.
  Send(rr::MMGEvent::kPlayerLeftVolume);
}

}  // namespace

namespace {

// The definitions as a level's stream gives them: fields by id, others ignored, missing ones 0,
// and no more records than the stream announced.
TEST(MmgManager, ReadsTheDefinitionsTheStreamAnnouncesAndFreesThemAtTheLevelsEnd) {
  namespace rr = AI::RuntimeRig;
  // A plain test without the fixture, so it starts the resource and gun managers itself and shuts
  // the gun manager down at its end.
  Velmora::ResourceManager::Initialize();
  ASSERT_TRUE(rr::MMGManager::InitClass());
  const uint32_t full = MmgpCrc("MmgpFull"), sparse = MmgpCrc("MmgpSparse"), extra = MmgpCrc("MmgpExtra");
  // The three records differ by purpose: a full one with an unknown field 0x1234 added, one with
  // just the player gun, and one too many. The stream announces 2, so the third is left out though
  // it is well formed.
  const std::vector<tools::StreamResource> guns = {
      tools::MMGDefinitionResource({full, 1, 2, 3, 4, 5}, {tools::IntField(0x1234, 99)}),
      {sparse, tools::MMGDefinitionType(), {tools::IntField(rr::MMGManager::kFieldPlayerGun, 7)}},
      tools::MMGDefinitionResource({extra, 9, 9, 9, 9, 9}),
  };
  ASSERT_TRUE(tools::ReadWholeStream(tools::WriteResourceStream({{tools::MMGDefinitionType(), 2}}, guns)));
  const rr::MMGDefinition* a = rr::MMGManager::FindMMGDefinition(full);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->rigDefinition, 1u);
  EXPECT_EQ(a->playerGun, 2u);
  EXPECT_EQ(a->npcWeapon, 3u);
  EXPECT_EQ(a->staticObjectA, 4u);
  EXPECT_EQ(a->staticObjectB, 5u);
  const rr::MMGDefinition* b = rr::MMGManager::FindMMGDefinition(sparse);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->playerGun, 7u);
  EXPECT_EQ(b->rigDefinition, 0u);
  EXPECT_EQ(rr::MMGManager::FindMMGDefinition(extra), nullptr) << "beyond the announced count";
  EXPECT_EQ(rr::MMGManager::GetSingleton()->GetNumDefinitions(), 2);
  rr::MMGManager::Shutdown();
  // Looking up an id after Shutdown gives null, and GetSingleton still returns an object whose
  // count is 0.
  EXPECT_EQ(rr::MMGManager::FindMMGDefinition(full), nullptr);
  EXPECT_EQ(rr::MMGManager::GetSingleton()->GetNumDefinitions(), 0);
}

}  // namespace
