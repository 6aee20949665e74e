// The multiplayer avatar with two local players (an Allied one and an Axis one): class change,
// respawn classes and invincibility, gear packs, territory, the death camera, the empty bazooka,
// the jump cooldown, the stick, the name, quick chat, the objectives' hand-offs and what the body
// pair is told.

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/bsutil.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "character/skeleton.h"
#include "character/skeletondata.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "corelib/sysprint_host.h"
#include "display/camera.h"
#include "fixture.h"
#include "game_logic/mputilities.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gamescripts/bombsitestatemachine.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/objectiveelimination.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/animobjectfactory.h"
#include "object/animobjectfactoryprivate.h"
#include "object/pickupinfo.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/physkit/hkbase.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponhandler.h"
#include "player/playerweaponobject.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/animobjectresources.h"
#include "testing/avatarbodies.h"
#include "testing/resourcestream.h"
#include "testing/staticobjects.h"
#include "tests/physics/testworld.h"
#include "userinterface/dpadmenu.h"
#include "userinterface/headsupdisplay.h"
#include "weapons/weapon.h"
#include "weapons/weaponfactory.h"
#include "writers/playerweapon.h"
#include "writers/resourcestream/animobjecttype.h"
#include "writers/resourcestream/staticobjecttype.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

using namespace mp_test;

namespace {

// A carried weapon without a factory: the object, its weapon and the weapon's definition block.
struct PmGun {
  explicit PmGun(int16_t clip, int16_t reserve) {
    props.m_clipSize = 5;
    props.m_maxAmmo = 50;
    weapon.m_roundsInClip = clip;
    weapon.m_reserveAmmo = reserve;
    // The object gets the address of a sibling member, so a PmGun has to stay where it was built:
    // a copy's object would still point at the first one's weapon.
    object.SetWeapon(&weapon);
    // Marks the gun as free to be switched. With 0 here a gear pack is made to wait, as the pack
    // test shows by clearing it for a moment.
    object.m_switchReady = 1;
  }
  // The declaration order matters, because members are built in it: the block first, then the init
  // struct that points at it, then the weapon made from that struct, and last the object. Moving
  // init below weapon would hand the weapon's constructor a struct not yet filled.
  WeaponProperties props;
  CWeapon::InitStruct init{0, &props, nullptr, 0};
  CWeapon weapon{init};
  PlayerWeaponObject object;
};

// Health, regeneration and speed of the five classes, as a level's tuning object gives them.
constexpr float kPmHealth[PlayerTuning::kNumClasses] = {100.0f, 120.0f, 60.0f, 80.0f, 150.0f};

// Sets up two avatars in a fresh scene, player 0 on team 0 and player 1 on team 1, both without a
// class so that each test picks its own. The tuning, scene and slots are globals shared with other
// tests, which is why the setup writes them anew. The guns are fixture members and so outlive
// TearDown, in which the avatars pointing at them are deleted.
class MPAvatar : public MPTest {
 protected:
  void SetUp() override {
    MPTest::SetUp();
    // The loop below overwrites the classes of the global tuning, so the whole object is kept here
    // and put back in TearDown.
    m_savedTuning = g_playerTuning;
    for (int c = 0; c < PlayerTuning::kNumClasses; ++c) {
      PlayerTuning::ClassRecord& r = g_playerTuning.m_classes[c];
      // Clears the record first, so that nothing from the earlier tuning, such as weapon ids or
      // start ammunition, leaks in. A fixture that wants class weapons has to fill them in after
      // this setup has run.
      r = PlayerTuning::ClassRecord{};
      r.m_healthTotal = kPmHealth[c];
      r.m_healthRegenerateDelay = 3.0f;
      r.m_healthRegenerationRate = 5.0f;
      r.m_moveSpeedFactor = 1.0f;
      r.m_moveSpeedFactorCarryingFlag = 0.8f;
    }
    CScene::Reset();
    // The game's flags, player count and teams are in place before the avatars are initialized
    // below, each with its slot index.
    Core()->m_gameFlags = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame;
    Core()->m_numPlayers = 2;
    Core()->m_slots[0].m_team = 0;  // Allied
    Core()->m_slots[1].m_team = 1;  // Axis
    for (int i = 0; i < 2; ++i) {
      // No class is chosen yet. Health and speed are 0 in that state, so a test that needs a
      // living player calls SetCurrentMPClass first.
      Core()->m_slots[i].m_class = IAvatarContext::kNoClass;
      // The scene takes ownership through AddAvatar; nothing in the fixture deletes the player
      // itself.
      auto* player = new PlayerMP;
      MPUtilities::InitializeAvatar(player, i);
      CScene::AddAvatar(player);
    }
  }
  void TearDown() override {
    // Takes the guns out of the players' hands while both the guns and the players still exist,
    // before the scene deletes the players.
    for (int i = 0; i < 2; ++i) P(i)->SetCurrentPlayerWeapon(nullptr);
    CScene::Shutdown();  // deletes the avatars and their cameras
    g_playerTuning = m_savedTuning;
    MPTest::TearDown();
  }
  static PlayerMP* P(int i) { return CScene::GetAvatarPlayer(i)->AsPlayerMP(); }
  // Puts a gun in the carried list before naming it primary or secondary, then makes the primary
  // both the gun in hand and the previous gun. The secondary may be null, for a player with one
  // gun.
  static void Carry(PlayerMP& player, PmGun& primary, PmGun* secondary) {
    player.AddWeaponObject(&primary.object);
    player.SetPrimaryPlayerWeapon(&primary.object);
    if (secondary) {
      player.AddWeaponObject(&secondary->object);
      player.SetSecondaryPlayerWeapon(&secondary->object);
    }
    player.SetCurrentPlayerWeapon(&primary.object);
    player.SetPreviousGun(&primary.object);
  }
  // Counts the script events with the value 6, which is how a request to switch weapons shows up
  // here. Events pile up until they are cleared, so callers run ClearScriptEvents just before the
  // step they want to measure.
  static int SwitchRequests(const Player& player) {
    int n = 0;
    for (int event : player.GetScriptEvents()) n += event == 6 ? 1 : 0;
    return n;
  }

  PlayerTuning m_savedTuning;
  // Rounds in the clip, then in reserve. The reserve of 10 lies well below the 50 of the
  // definition block, which leaves room for a refill to show.
  PmGun m_rifle{5, 10};
  PmGun m_pistol{2, 0};
  // Empty in clip and reserve alike, the state in which the player is expected to put it away.
  PmGun m_bazooka{0, 0};
};

// GetTeam gives the slot's team as it stands, while GetTeamEnum counts from 1: slot team 0 reads
// as 1 and slot team 1 as 2. Mixing the two up would swap or lose a side.
TEST_F(MPAvatar, TheTwoPlayersPlayForTheirSlotsSides) {
  EXPECT_EQ(P(0)->GetTeamEnum(), 1);
  EXPECT_STREQ(P(0)->GetTeamName(), "Allied");
  EXPECT_EQ(P(1)->GetTeamEnum(), 2);
  EXPECT_STREQ(P(1)->GetTeamName(), "Axis");
  EXPECT_EQ(P(1)->GetTeam(), 1);
}

TEST_F(MPAvatar, HealthRegenerationAndSpeedComeFromTheClassAndNothingWithoutOne) {
  PlayerMP& p = *P(0);
  EXPECT_EQ(p.GetHealthMax(), 0.0f);
  EXPECT_EQ(p.GetMoveSpeedFactor(), 0.0f);
  // Taking a class also fills the health to that class's maximum, here 120. The second argument is
  // true in the tests that expect guns straight after the call; this one needs the tuning numbers
  // alone.
  p.SetCurrentMPClass(1, false);
  EXPECT_EQ(p.GetHealthMax(), 120.0f);
  EXPECT_EQ(p.GetHealth(), 120.0f);
  EXPECT_EQ(p.GetRegenerateDelay(), 3.0f);
  EXPECT_EQ(p.GetRegenerateRate(), 5.0f);
  EXPECT_EQ(p.GetMoveSpeedFactor(), 1.0f);
  p.SetCTFHasFlag(true);
  EXPECT_EQ(p.GetMoveSpeedFactor(), 0.8f);
}

TEST_F(MPAvatar, ARiflemanChangingClassBecomesASoldierWithTheSameHealth) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(3, false);
  ASSERT_EQ(p.GetHealth(), 80.0f);
  // The health has to be lowered before the change. At 50 it differs from the old maximum of 80
  // and the new one of 100, so a refill to either would be noticed.
  p.SetHealth(50.0f);
  // The handler accepts a null entry: it works out the next class from the player, and class 3
  // wraps round to 0.
  p.HandleClassChangeCSA(nullptr);
  EXPECT_EQ(p.GetCurrentMPClass(), 0);
  EXPECT_EQ(p.GetHealthMax(), 100.0f);
  EXPECT_EQ(p.GetHealth(), 50.0f);
  // The change to the class after the Soldier is offered at once, as the player's own action.
  const CSAEntry* next = p.GetCSAList().FindEntry(int(reinterpret_cast<uintptr_t>(&p)));
  // The offer is filed under the player's own address cut down to an int, so the lookup has to cut
  // it in the same way.
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->m_type, CSAEntry::CSA_CLASS_CHANGE);
  // A General is never offered a class change.
  p.RemoveNextClassChangeCSA();
  // The offer made by the earlier change had to be removed first, since the count below covers the
  // whole list and not just class changes.
  p.SetCurrentMPClass(4, false);
  p.AddNextClassChangeCSA();
  EXPECT_EQ(p.GetCSAList().GetCount(), 0);
}

TEST_F(MPAvatar, AGeneralRespawnsAsItsPreviousClassAndANewcomerAsTheMenusClass) {
  PlayerMP& general = *P(0);
  general.SetCurrentMPClass(1, false);
  // The saved class is separate from the current one and is set while the player still has class
  // 1. After the change to 4 it is what remains to say where a respawn should lead.
  general.SetSavedMPClass(1);
  general.SetCurrentMPClass(4, false);
  // Writing the slot alone does not touch the player, as the assertion below confirms. Respawn is
  // what reads the slot's class, for a player who has none.
  Core()->m_slots[1].m_class = 2;
  PlayerMP& newcomer = *P(1);
  ASSERT_EQ(newcomer.GetCurrentMPClass(), IAvatarContext::kNoClass);
  for (PlayerMP* p : {&general, &newcomer}) p->Respawn();
  EXPECT_EQ(general.GetCurrentMPClass(), 1);
  EXPECT_EQ(general.GetHealth(), 120.0f);
  EXPECT_EQ(newcomer.GetCurrentMPClass(), 2);
  EXPECT_EQ(newcomer.GetHealth(), 60.0f);
}

TEST_F(MPAvatar, ARespawnGivesFiveSecondsOfInvincibilityThatMovingOrShootingEnds) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  // Gives the territory a value to lose, so that the check after the respawn proves a reset and
  // not a default.
  p.SetTerritory(1);
  p.Respawn();
  EXPECT_TRUE(p.IsInvincible());
  // The time is held in ticks at 59.94 a second, so five seconds come to 299.7.
  EXPECT_FLOAT_EQ(p.GetInvincibilityFrames(), 5.0f * 59.94f);
  EXPECT_EQ(p.GetTerritory(), PlayerMP::TERRITORY_NONE);
  p.ObjectMove(0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(p.IsInvincible()) << "standing still keeps it";
  p.ObjectMove(1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(p.IsInvincible());
  // The move above used up the first grant, so a second respawn is needed to test shooting by
  // itself. The test gave this player no gun: the attempt to shoot is enough to end the
  // protection.
  p.Respawn();
  p.ShootWeapon();
  EXPECT_FALSE(p.IsInvincible());
}

TEST_F(MPAvatar, AGearPackOfTheOwnClassRefillsAmmunitionAndNeverChangesHealth) {
  PlayerMP& p = *P(0);
  PmGun& rifle = m_rifle;
  PmGun& pistol = m_pistol;
  Carry(p, rifle, &pistol);
  p.SetCurrentMPClass(0, false);
  // Well below the maximum of 100, so that any healing by the pack would show.
  p.SetHealth(40.0f);
  PickupInfo pack;
  // The pack's value is the class it belongs to. 0 is the player's own, which takes the refill
  // path instead of the class change.
  pack.m_value = 0;
  p.TakeGearPack(pack);
  EXPECT_EQ(p.GetCurrentMPClass(), 0);
  EXPECT_EQ(p.GetHealth(), 40.0f);
  EXPECT_EQ(rifle.weapon.m_reserveAmmo, rifle.weapon.GetMaxReserveAmo());
  EXPECT_EQ(pistol.weapon.m_reserveAmmo, pistol.weapon.GetMaxReserveAmo());
  // Guards the two checks above: had the maximum been 10 or less, they could have held without any
  // refill.
  EXPECT_GT(rifle.weapon.m_reserveAmmo, 10);
  // Another class's pack changes the class but never heals: the Sniper has 120 at most.
  pack.m_value = 1;
  p.TakeGearPack(pack);
  EXPECT_EQ(p.GetCurrentMPClass(), 1);
  EXPECT_EQ(p.GetHealth(), 40.0f);
}

// For player 0 the given value is stored unchanged, while for player 1 the values 0 and 1 trade
// places: given 1 he stores 0, and given 0 he stores 1. The value 2 belongs to neither side and
// stays 2 for both.
TEST_F(MPAvatar, TerritoryIsStoredRelativeToTheSide) {
  const struct {
    int player;
    int given;
    int stored;
  } cases[] = {{0, 1, 1}, {1, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 2, 2}, {1, 2, 2}};
  for (const auto& c : cases) {
    P(c.player)->SetTerritory(c.given);
    EXPECT_EQ(P(c.player)->GetTerritory(), c.stored) << "player " << c.player << " given " << c.given;
  }
}

// The eight directions form a ring, and the yaw returned is the index of the chosen one times the
// step. In the second case the directions 6, 7 and 0 make a run of three across the end of the
// array, which beats the lone 3, so the answer is 6 steps. When all eight are free no run has a
// beginning, and direction 0 is taken.
TEST_F(MPAvatar, TheDeathCameraTakesTheFirstOfTheLongestFreeRun) {
  const float step = PlayerMP::kDeathCamStep;
  const struct {
    bool clear[8];
    float expectedYaw;
  } cases[] = {
      {{true, true, true, true, true, true, true, true}, 0.0f},
      // The run through direction 0 counts whole.
      {{true, false, false, true, false, false, true, true}, 6 * step},
      // Two runs of two: the first wins.
      {{false, true, true, false, true, true, false, false}, 1 * step},
  };
  // The distances to a hit count only when no direction is free. Each case here has a free one, so
  // zeros will do and the result is the full distance of 1.
  const float noHits[8] = {};
  for (const auto& c : cases) {
    // Values the function cannot return for these cases, so a result left unwritten fails the
    // checks.
    float yaw = -1.0f, distance = -1.0f;
    PlayerMP::ChooseDeathCamDirection(c.clear, noHits, yaw, distance);
    EXPECT_FLOAT_EQ(yaw, c.expectedYaw);
    EXPECT_EQ(distance, 1.0f);
  }
}

TEST_F(MPAvatar, WithEveryDeathCameraDirectionBlockedTheLongestFreeDistanceWins) {
  PhysicsTestWorld world;
  // A narrow room around the player; its back wall (-x) lies furthest.
  world.AddFixedBox(hkVector4(0.05f, 5, 5), hkVector4(0.35f, 0, 0), 1);
  // The inner face lies at 0.5 - 0.05 = 0.45, against 0.30 for the other three walls. A slanted
  // ray straight back runs 0.45 / cos 45° = 0.64. The diagonals beside it meet a side wall after
  // 0.42 across the floor, which is 0.60 along the ray. The margin is small, so moving a wall can
  // change the winner.
  world.AddFixedBox(hkVector4(0.05f, 5, 5), hkVector4(-0.5f, 0, 0), 1);
  world.AddFixedBox(hkVector4(5, 0.05f, 5), hkVector4(0, 0.35f, 0), 1);
  world.AddFixedBox(hkVector4(5, 0.05f, 5), hkVector4(0, -0.35f, 0), 1);
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  p.StartDeathSequence();
  ASSERT_TRUE(p.IsDeathCameraRunning());
  // Direction 4 of 8 is half a turn, which points along -x at the back wall.
  EXPECT_NEAR(p.GetDeathCamYaw(), 4 * PlayerMP::kDeathCamStep, 1e-5f);
  // The wall 0.45 away across the floor, met by a ray climbing or falling at 45 degrees.
  EXPECT_NEAR(p.GetDeathCamDistance(), 0.45f / std::cos(PlayerMP::kDeathCamPitch), 0.02f);
  EXPECT_LT(p.GetDeathCamDistance(), 1.0f);
  p.Respawn();
  EXPECT_FALSE(p.IsDeathCameraRunning());
}

TEST_F(MPAvatar, AnEmptyBazookaInHandIsSwitchedAway) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  PmGun& rifle = m_rifle;
  PmGun& bazooka = m_bazooka;
  Carry(p, rifle, nullptr);
  p.AddWeaponObject(&bazooka.object);
  p.SetBazookaPlayerWeapon(&bazooka.object);
  p.SetCurrentPlayerWeapon(&bazooka.object);
  ASSERT_TRUE(p.HasBazooka());
  // Setting up the guns may leave events behind, so they are cleared to count just what the update
  // asks for.
  p.ClearScriptEvents();
  p.BeginUpdate(1.0f);
  EXPECT_EQ(SwitchRequests(p), 1);
  // A rocket left keeps it in hand.
  bazooka.weapon.m_reserveAmmo = 1;
  // The request from the first update is still in the list and would be counted again. The single
  // rocket sits in the reserve with the clip at 0, so the test for empty has to look at both.
  p.ClearScriptEvents();
  p.BeginUpdate(1.0f);
  EXPECT_EQ(SwitchRequests(p), 0);
}

TEST_F(MPAvatar, AnEliminationGeneralsEmptyBazookaGivesUpTheCommandOnceAndGoesBackToHisGun) {
  const uint32_t savedMode = g_GameSettings.m_mpObjectiveType;
  // The mode is a global that other tests read, so it is restored at the end. The inner block
  // makes sure the objective is destroyed while its own mode is still set.
  g_GameSettings.m_mpObjectiveType = IAvatarContext::kEliminationGameMode;
  {
    // It is not passed to the player anywhere: building it is all the test does for the player to
    // find it.
    ObjectiveElimination elimination(nullptr);
    PlayerMP& p = *P(0);
    p.SetCurrentMPClass(1, false);
    // This is the class he falls back to on giving up the command, so it must be saved before he
    // becomes the General.
    p.SetSavedMPClass(1);
    p.SetCurrentMPClass(IAvatarContext::kClassGeneral, false);
    Carry(p, m_rifle, nullptr);
    p.AddWeaponObject(&m_bazooka.object);
    p.SetBazookaPlayerWeapon(&m_bazooka.object);
    p.SetCurrentPlayerWeapon(&m_bazooka.object);
    p.ClearScriptEvents();
    p.BeginUpdate(1.0f);
    EXPECT_EQ(p.GetCurrentMPClass(), 1) << "no longer the General";
    EXPECT_EQ(SwitchRequests(p), 1) << "the empty bazooka is put away";
    // The next frames, before the switch is made, do not hand the command back again (which
    // would heal him and place one more bazooka each frame).
    p.SetHealth(30.0f);
    p.BeginUpdate(1.0f);
    EXPECT_EQ(p.GetHealth(), 30.0f);
  }
  g_GameSettings.m_mpObjectiveType = savedMode;
}

// The flags' models, by the flag's pickup kind, as a level defines them.
constexpr struct {
  // The same number serves as the pickup's type and as the type given to SetCTFFlagType. Other
  // tests write the model for kind 9 out by hand, so a change in this table has to be made there
  // too.
  int kind;
  uint32_t model;
} kPmFlagModels[] = {{7, 0xda9b5d5f}, {9, 0x644c7e5d}, {10, 0x2a05b3e8}};

// Players whose skin the level defines, so that their body pairs are made from the body pool; the
// level also holds the flags' models for a carrier's body to hang.
class MPAvatarBodies : public MPAvatar {
 protected:
  // The base setup comes first because it prepares the slots and players. The skins are filled in
  // before any test calls LoadAvatarModel, which is when the body pairs are made.
  void SetUp() override {
    MPAvatar::SetUp();
    CDestructorQueue::InitClass();
    m_bodies.emplace();
    for (int i = 0; i < 2; ++i) Core()->m_slots[i].m_skin = m_bodies->GetSkin();
    std::vector<tools::StreamResource> props{
        tools::AssetResource(kPmFlagMeshAsset, tools::WriteStaticMesh(tools::StaticMeshDesc{}).record)};
    for (const auto& flag : kPmFlagModels) {
      props.push_back(tools::StaticObjectResource({.name = "PmFlag", .meshes = {kPmFlagMeshAsset}}));
      // The three flags share one name and one mesh, so the id is set by hand. It is what tells
      // them apart when the carrier's body asks for a model.
      props.back().id = flag.model;
    }
    ASSERT_TRUE(tools::LoadStaticObjects(props));
  }
  void TearDown() override {
    // The players give their bodies back to the pool as they go; a dropped flag waits in the queue.
    MPAvatar::TearDown();
    // The queue is emptied before the factory shuts down, because a flag waiting in it is a static
    // object that belongs to the factory. The body pool goes last, after the players have returned
    // their bodies.
    CDestructorQueue::Clear();
    StaticObjectFactory::Shutdown();
    m_bodies.reset();
  }
  static constexpr uint32_t kPmFlagMeshAsset = 0x9A0B0002;
  // Needs a loaded body pair: the current body is null until LoadAvatarModel has run, and it is
  // dereferenced here without a check.
  static const CAvatarBody& Body(const PlayerMP& p) { return *p.GetAvatarBodyPair().GetCurrentBody(); }
  // What hangs on the body where a carried flag hangs, and its model; null and 0 for nothing.
  static const CStaticObject* HungFlagObject(const PlayerMP& p) {
    // A negative slot means that the body has no attachment at that point, so it must not be used
    // as an index.
    const int slot = Body(p).GetAttachPoint("JO_lumbar2");
    return slot < 0 ? nullptr : Body(p).GetSlot(slot).m_pObject;
  }
  static uint32_t HungFlag(const PlayerMP& p) {
    const CStaticObject* flag = HungFlagObject(p);
    return flag ? uint32_t(flag->m_def) : 0;
  }

  std::optional<testing_support::AvatarBodyWorld> m_bodies;
};

TEST_F(MPAvatarBodies, TheBodyFadesBeforeANearViewerAndLosesItsHelmetInABlast) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  p.LoadAvatarModel();
  // The fade follows the square of the distance, from 0 at 1 m to 1 at 2 m: at 1.5 m it is (2.25 -
  // 1) / 3, about 0.42. Beyond 2 m it stays at 1, and it does not drop below 0.1, so the body
  // remains faintly visible even at distance 0.
  const struct {
    float apart;
    float fade;
  } cases[] = {{3.0f, 1.0f}, {2.0f, 1.0f}, {1.5f, (2.25f - 1.0f) / 3.0f}, {1.0f, 0.1f}, {0.0f, 0.1f}};
  for (const auto& c : cases) {
    CMatrix at = CMatrix().GetSlot(0);
    at.SetPos(CVector3(c.apart, 0.0f, 0.0f));
    P(1)->SetTMLocalToWorld(at);
    p.ComputePenetrationFading(P(1));
    EXPECT_FLOAT_EQ(Body(p).PenetrationFadeValue(), c.fade) << c.apart << " m apart";
  }
  p.ReactToExplosion(CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), 5.0f, 0.5f);
  EXPECT_TRUE(Body(p).IsHelmetOff());
}

TEST_F(MPAvatar, ADeathCameraOverACameraWithoutAnIndexStillGivesTheCameraBack) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  CCamera* camera = p.GetCamera();
  ASSERT_NE(camera, nullptr);
  p.AttachCamera(*camera);
  // The index is removed after the camera has been attached, so the death camera cannot rely on it
  // to find its way back. The player has to get this camera back as its child all the same.
  camera->m_playerIndex = -1;
  p.StartDeathSequence();
  EXPECT_TRUE(p.IsDeathCameraRunning());
  EXPECT_NE(camera->GetParent(), &p) << "the death camera flies on its own";
  p.Respawn();
  EXPECT_FALSE(p.IsDeathCameraRunning());
  EXPECT_EQ(camera->GetParent(), &p);
}

TEST_F(MPAvatar, AJumpWaitsForItsCooldown) {
  PlayerMP& p = *P(1);
  p.SetCurrentMPClass(0, false);
  EXPECT_TRUE(p.CanJump());
  // There is no ground in this test, so the flag is set by hand; without it the jump would not
  // have a floor to start from.
  p.Enable(Player::AVATAR_ON_GROUND);
  // The third argument is the jump; the first two, the movement across the ground, stay at 0.
  p.ObjectMove(0.0f, 0.0f, 1.0f);
  ASSERT_TRUE(p.IsEnabled(Player::AVATAR_AIRBORNE)) << "the jump left the ground";
  EXPECT_FLOAT_EQ(p.GetJumpCooldown(), 0.8f);
  EXPECT_FALSE(p.CanJump());
  // The cooldown is held in seconds but BeginUpdate takes ticks. Half a second's worth leaves 0.3
  // of the 0.8, and the next call uses up the rest.
  p.BeginUpdate(0.5f * 59.94f);
  EXPECT_FALSE(p.CanJump());
  p.BeginUpdate(0.3f * 59.94f);
  EXPECT_TRUE(p.CanJump());
}

TEST_F(MPAvatarBodies, TheBodyPairIsDrivenEveryFrameOnceLoaded) {
  PlayerMP& p = *P(0);
  // An update before any model is loaded has to pass without a body and must not create one.
  p.PostUpdate(1.0f);
  EXPECT_EQ(p.GetAvatarBodyPair().GetCurrentBody(), nullptr) << "no pair loaded yet";
  p.SetCurrentMPClass(2, false);
  p.LoadAvatarModel();
  ASSERT_TRUE(p.IsAvatarLoaded());
  EXPECT_EQ(p.GetAvatarBodyPair().GetMPClass(), 2);
  EXPECT_EQ(Body(p).m_dead, 0) << "the loaded pair respawned its body";
  CMatrix at = CMatrix().GetSlot(0);
  at.SetPos(CVector3(3.0f, 4.0f, 0.0f));
  p.SetTMLocalToWorld(at);
  p.PostUpdate(1.0f);
  EXPECT_FLOAT_EQ(Body(p).GetTMLocalToWorld().m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(Body(p).GetTMLocalToWorld().m[3][1], 4.0f);
  // It aims along the player's forward axis (ten metres out, which the body carries to 100).
  CVector3 aim;
  // The player stands at (3, 4) and faces along +y, so x stays at 3 and y becomes 4 + 100 = 104.
  Body(p).GetAimTarget(aim);
  EXPECT_NEAR(aim.x, 3.0f, 1e-4f);
  EXPECT_NEAR(aim.y, 104.0f, 1e-3f);
}

TEST_F(MPAvatar, AKillIsCountedForTheKillerAndTheVictimOnlyOnceTheVictimFalls) {
  PlayerMP& victim = *P(0);
  PlayerMP& killer = *P(1);
  victim.SetCurrentMPClass(0, false);
  killer.SetCurrentMPClass(0, false);
  DamageEvent hit;
  hit.InitializeAsMeleeDamage(&killer, &victim, 40.0f, CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
  // Takes the health from 100 to 60. The same event is used again for the second hit, so the count
  // turns on whether the victim falls and not on the event.
  victim.ModifyHealth(-40.0f, hit);
  EXPECT_EQ(int(Core()->m_roundRecords[1][0]), 0) << "a hit alone kills nobody";
  victim.ModifyHealth(-100.0f, hit);
  // The first index is the player's slot and the second the record: 0 for kills, 1 for deaths.
  EXPECT_EQ(int(Core()->m_roundRecords[1][0]), 1) << "the killer's kills";
  EXPECT_EQ(int(Core()->m_roundRecords[0][1]), 1) << "the victim's deaths";
}

TEST_F(MPAvatarBodies, ACarriedFlagHangsOnTheBodyUntilItIsLetGo) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  p.LoadAvatarModel();
  // The type goes in before the flag is handed over, because SetCTFHasFlag(true) hangs the model
  // that belongs to the type held at that moment.
  p.SetCTFFlagType(EPowerupType(9));
  p.SetCTFHasFlag(true);
  EXPECT_TRUE(p.CTFHasFlag());
  EXPECT_EQ(HungFlag(p), 0x644c7e5du);
  CVector3 zone(1.0f, 2.0f, 0.0f);
  // Gives the carrier a bead other than 0, so that the check at the end shows it being cleared.
  p.SetCTFDropZoneInfo(77, zone);
  p.SetCTFHasFlag(false);
  EXPECT_EQ(Body(p).GetAttachPoint("JO_lumbar2"), -1);
  EXPECT_EQ(p.GetCTFDropZoneBead(), 0) << "the drop zone's bead goes with the flag";
}

TEST_F(MPAvatar, TheStickIsLivelierThanTheCampaignsAndSlowLyingProne) {
  PlayerMP& p = *P(0);
  // Both speeds are the tuned value times 1.3. Lying prone multiplies that again by 0.3, so the
  // stick turns at 0.39 of the tuned speed.
  const float yaw = g_playerTuning.m_aimingLeftRightSpeed * 1.3f;
  const float pitch = g_playerTuning.m_aimingUpDownSpeed * 1.3f;
  const struct {
    Player::EStance stance;
    float factor;
  } cases[] = {{Player::STANCE_STANDING, 1.0f}, {Player::STANCE_CROUCHED, 1.0f}, {Player::STANCE_PRONE, 0.3f}};
  for (const auto& c : cases) {
    // The stance is forced, so that no collision test can refuse it in a scene without a floor.
    p.ChangeStance(c.stance, Player::STANCE_COLL_FORCE);
    EXPECT_FLOAT_EQ(p.GetAimingLeftRightSpeed(), yaw * c.factor) << "stance " << c.stance;
    EXPECT_FLOAT_EQ(p.GetAimingUpDownSpeed(), pitch * c.factor) << "stance " << c.stance;
  }
}

TEST_F(MPAvatar, EachPlayerGoesByTheNameInHisSettings) {
  // A player's name is found through his slot's profile number and not through his index, so slot
  // 1 has to point at the second profile.
  Core()->m_slots[1].m_profile = 1;
  g_GameSettings.SetMPPlayerName(0, "Alice");
  g_GameSettings.SetMPPlayerName(1, "Bob");
  EXPECT_STREQ(P(0)->GetName(), "Alice");
  EXPECT_STREQ(P(1)->GetName(), "Bob");
  // A card's name that fills its field to the end is read no further than the field.
  SMPProfile& card = Core()->m_profile.m_mpProfiles[1];
  // Fills the whole field and leaves no terminating zero. A plain string read would run on into
  // what follows, where the 'y' set next would show up in the name.
  std::memset(card.m_name, 'x', sizeof card.m_name);
  card.m_controllerConfig = 'y';
  EXPECT_EQ(std::string(P(1)->GetName()), std::string(sizeof card.m_name, 'x'));
  // A name given to the player stands in the settings' place.
  P(0)->SetName("Zed");
  EXPECT_STREQ(P(0)->GetName(), "Zed");
}

TEST_F(MPAvatar, QuickChatOpensAndClosesAndStaysShutTwoSecondsAfterAMessage) {
  PlayerMP& p = *P(0);
  EXPECT_FALSE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN)) << "no menu on the HUD";
  CHeadsUpDisplay* hud = p.GetCamera()->GetHUD();
  ASSERT_NE(hud, nullptr);
  // The menu lives on the test's stack and the HUD keeps a plain pointer to it, so the pointer is
  // set back to null before the test returns.
  hud::DPadMenu menu(0x500);
  menu.Initialize(hud->GetHudManager());
  hud->SetDPadMenu(&menu);

  EXPECT_TRUE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN));
  EXPECT_TRUE(menu.IsEnabled());
  EXPECT_TRUE(p.IsEnabled(Player::AVATAR_COMM_INTENT)) << "the scope does not zoom meanwhile";
  EXPECT_FALSE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN)) << "open already";
  // A page of the menu sends nothing and keeps it open.
  p.CommunicateIntent(2);
  EXPECT_TRUE(menu.IsEnabled());
  EXPECT_EQ(p.GetCommIntentDelay(), 0.0f);
  EXPECT_TRUE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_CLOSE));
  EXPECT_FALSE(menu.IsEnabled());
  EXPECT_FALSE(p.IsEnabled(Player::AVATAR_COMM_INTENT));
  EXPECT_FALSE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_CLOSE)) << "shut already";
  p.CommunicateIntent(1);
  EXPECT_EQ(p.GetCommIntentDelay(), 0.0f) << "a closed menu sends nothing";

  // A message sent ("Taking Fire!") closes the menu for two seconds.
  ASSERT_TRUE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN));
  p.CommunicateIntent(1);
  EXPECT_FALSE(menu.IsEnabled());
  EXPECT_FALSE(p.IsEnabled(Player::AVATAR_COMM_INTENT));
  EXPECT_FLOAT_EQ(p.GetCommIntentDelay(), PlayerMP::s_CommIntentDelayTicks);
  EXPECT_FALSE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN));
  // Leaves one tick on the clock, so opening is still refused. The next update takes two ticks,
  // and the delay stops at 0 instead of going to -1.
  p.PhysKitUpdate(PlayerMP::s_CommIntentDelayTicks - 1.0f);
  EXPECT_FALSE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN));
  p.PhysKitUpdate(2.0f);
  EXPECT_EQ(p.GetCommIntentDelay(), 0.0f) << "never below 0";
  EXPECT_TRUE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN));
  // A respawn forgets the delay and shuts the menu.
  p.CommunicateIntent(1);
  ASSERT_GT(p.GetCommIntentDelay(), 0.0f);
  // The respawn below needs a class to come back with, and none was chosen earlier in this test.
  p.SetCurrentMPClass(0, false);
  p.Respawn();
  EXPECT_EQ(p.GetCommIntentDelay(), 0.0f);
  ASSERT_TRUE(p.SetCommunicateIntentEnableFlag(PlayerMP::COMM_INTENT_OPEN));
  p.Respawn();
  EXPECT_FALSE(menu.IsEnabled());
  hud->SetDPadMenu(nullptr);
}

// The objectives' sides of the hand-offs, recording what the players tell them.
class PmBombSite : public BombSiteStateMachine {
 public:
  // The third argument makes it the site for TEAM_2's bomb, the side player 1 plays for.
  PmBombSite() : BombSiteStateMachine(1, 0, TEAM_2, 5.0f, 30.0f, 3.0f, true, nullptr) {}
  // Records the call in place of the site's own handling. The player is therefore not marked as
  // carrying the bomb, and the test has to do that itself with SetHasBomb.
  void OnBombPickedUp(IAvatarContext* avatar) override { m_pickedUpBy.push_back(avatar); }
  void PlayerWithBombDied(IAvatarContext* avatar) override { m_diedWithBomb.push_back(avatar); }
  std::vector<IAvatarContext*> m_pickedUpBy;
  std::vector<IAvatarContext*> m_diedWithBomb;
};

class PmFlags : public ObjectiveFlagManager {
 public:
  // Stands in for the flag objective's decision: m_allow is the answer, and each question is noted
  // whether or not it is granted.
  bool CanPickupFlag(EPowerupType type, IAvatarContext* /*player*/) override {
    m_asked.push_back(type);
    return m_allow;
  }
  // As the flag objectives do, the carrier drops the flag where he dies and carries the one he takes.
  void PlayerWithFlagDied(IAvatarContext* player) override {
    m_diedWithFlag.push_back(player);
    // The player relies on the objective to take the flag from him at death. This call is what
    // clears it from his body.
    player->SetCTFHasFlag(false);
  }
  void FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* /*pickup*/, bool destroy) override {
    m_taken.push_back(type);
    m_takenBy = player;
    m_destroyed = destroy;
    // The type has to be known before the flag is handed over, since it decides which model is
    // hung.
    player->SetCTFFlagType(type);
    player->SetCTFHasFlag(true);
  }
  bool m_allow = true;
  std::vector<int> m_asked;
  std::vector<int> m_taken;
  IAvatarContext* m_takenBy = nullptr;
  bool m_destroyed = false;
  std::vector<IAvatarContext*> m_diedWithFlag;
};

class PmElimination : public ObjectiveElimination {
 public:
  PmElimination() : ObjectiveElimination(nullptr) {}
  // Notes the assignment without passing it on to the objective, so no General is set by it.
  void AssignGeneral(IAvatarContext* player, bool take) override {
    m_assigned = player;
    m_took = take;
    ++m_assignments;
  }
  IAvatarContext* m_assigned = nullptr;
  bool m_took = false;
  int m_assignments = 0;
};

// Gives the player as the interface pointer that the recorders store, so that the comparisons work
// on one type.
IAvatarContext* PmAvatar(PlayerMP& p) { return &p; }

TEST_F(MPAvatar, TheBombGoesToTheSiteOnlyForItsSideAndIsGivenUpAtDeath) {
  PmBombSite site;
  g_pBombRunBombSite = &site;
  PlayerMP& allied = *P(0);
  PlayerMP& axis = *P(1);
  for (PlayerMP* p : {&allied, &axis}) {
    p->SetCurrentMPClass(0, false);
    // The bomb belongs to TEAM_2 for both players. That makes player 1 the one who may take it,
    // and player 0, on team 1, is refused.
    p->SetBombTeam(TEAM_2);
  }
  PickupInfo bomb;
  bomb.m_type = PlayerMP::kPickupBomb;
  EXPECT_FALSE(allied.HandleHitPickup(nullptr, bomb, nullptr)) << "not his side's bomb";
  EXPECT_TRUE(site.m_pickedUpBy.empty());
  EXPECT_TRUE(axis.HandleHitPickup(nullptr, bomb, nullptr)) << "the pickup is used up";
  EXPECT_EQ(site.m_pickedUpBy, std::vector<IAvatarContext*>{PmAvatar(axis)});
  // The recording site did not mark him as the carrier. Both the refusal of a second bomb and the
  // report at his death depend on this mark.
  axis.SetHasBomb(true);
  EXPECT_FALSE(axis.HandleHitPickup(nullptr, bomb, nullptr)) << "one bomb at a time";
  EXPECT_EQ(site.m_pickedUpBy.size(), 1u);

  allied.StartDeathSequence();
  EXPECT_TRUE(site.m_diedWithBomb.empty()) << "he had no bomb";
  axis.StartDeathSequence();
  EXPECT_EQ(site.m_diedWithBomb, std::vector<IAvatarContext*>{PmAvatar(axis)});
}

TEST_F(MPAvatarBodies, AFlagIsTakenWhenTheFlagsAllowItAndGivenUpAtDeath) {
  PmFlags flags;
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  p.LoadAvatarModel();
  PickupInfo flag;
  for (const auto& [kind, model] : kPmFlagModels) {
    flag.m_type = kind;
    flags.m_allow = false;
    // The return value is false whether the flag is refused or taken, because it tells if the
    // pickup is to be used up by the caller. The recorded calls and the hung model are what tell
    // the two apart.
    EXPECT_FALSE(p.HandleHitPickup(nullptr, flag, nullptr));
    EXPECT_TRUE(flags.m_taken.empty()) << "kind " << kind << " refused";
    EXPECT_EQ(HungFlag(p), 0u) << "kind " << kind << " refused";
    flags.m_allow = true;
    EXPECT_FALSE(p.HandleHitPickup(nullptr, flag, nullptr)) << "the flags remove their own pickup";
    ASSERT_EQ(flags.m_taken, std::vector<int>{kind});
    EXPECT_EQ(flags.m_takenBy, PmAvatar(p));
    EXPECT_TRUE(flags.m_destroyed);
    EXPECT_EQ(flags.m_asked.back(), kind);
    EXPECT_EQ(HungFlag(p), model) << "kind " << kind << ": its own flag hangs on the carrier";
    flags.m_taken.clear();
    // Frees the carrier for the next kind of flag; after the last round it also leaves him without
    // one for the first death below.
    p.SetCTFHasFlag(false);  // handed in
    EXPECT_EQ(HungFlag(p), 0u) << "kind " << kind;
  }
  p.StartDeathSequence();
  EXPECT_TRUE(flags.m_diedWithFlag.empty()) << "he carried none";
  p.Respawn();
  flag.m_type = 9;
  p.HandleHitPickup(nullptr, flag, nullptr);
  // Body and flag are remembered before the death, because afterwards the slot is empty and the
  // flag could no longer be found through it.
  const CAvatarBody& carrier = Body(p);
  ASSERT_EQ(HungFlag(p), 0x644c7e5du);
  const CStaticObject* carried = HungFlagObject(p);
  p.StartDeathSequence();
  EXPECT_EQ(flags.m_diedWithFlag, std::vector<IAvatarContext*>{PmAvatar(p)});
  EXPECT_EQ(&Body(p), &carrier) << "the body that fell";
  EXPECT_EQ(HungFlag(p), 0u) << "the flag is gone from the body at death";
  EXPECT_TRUE(CDestructorQueue::IsQueued(carried)) << "and its model with it";
}

// The points the elimination objective hands out.
std::vector<std::pair<IAvatarContext*, int>> g_pmPoints;

TEST_F(MPAvatar, TheEliminationBazookaMakesAStandingPlayerTheGeneralAndHisKillsAreTold) {
  const uint32_t savedMode = g_GameSettings.m_mpObjectiveType;
  g_GameSettings.m_mpObjectiveType = IAvatarContext::kEliminationGameMode;
  ObjectiveServices services = ObjectiveServices::Get();
  // The lambda captures nothing and writes to a global list, which is cleared before the test
  // starts. The other services are kept, as this is a copy of the current set with one entry
  // replaced.
  services.addPoints = [](IAvatarContext* player, int points) { g_pmPoints.emplace_back(player, points); };
  ObjectiveServices::Set(services);
  g_pmPoints.clear();
  {
    PmElimination elimination;
    PlayerMP& general = *P(1);
    PlayerMP& victim = *P(0);
    for (PlayerMP* p : {&general, &victim}) p->SetCurrentMPClass(0, false);
    PickupInfo bazooka;
    bazooka.m_type = PlayerMP::kPickupEliminationBazooka;
    general.ChangeStance(Player::STANCE_PRONE, Player::STANCE_COLL_FORCE);
    EXPECT_FALSE(general.HandleHitPickup(nullptr, bazooka, nullptr)) << "not lying prone";
    EXPECT_EQ(elimination.m_assignments, 0);
    general.ChangeStance(Player::STANCE_STANDING, Player::STANCE_COLL_FORCE);
    EXPECT_TRUE(general.HandleHitPickup(nullptr, bazooka, nullptr));
    EXPECT_EQ(elimination.m_assigned, PmAvatar(general));
    EXPECT_TRUE(elimination.m_took);

    // The objective hears of the kill, and scores the General's.
    elimination.SetGeneralAvatar(&general);
    DamageEvent hit;
    hit.InitializeAsMeleeDamage(&general, &victim, 200.0f, CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f));
    // Takes the health from 100 to -100 in one hit, and a single point for the General must
    // follow.
    victim.ModifyHealth(-200.0f, hit);
    ASSERT_LE(victim.GetHealth(), 0.0f);
    EXPECT_EQ(g_pmPoints, (std::vector<std::pair<IAvatarContext*, int>>{{PmAvatar(general), 1}}));
  }
  ObjectiveServices::Reset();
  g_GameSettings.m_mpObjectiveType = savedMode;
}

TEST_F(MPAvatarBodies, StanceJumpLeanSightsAndEventsReachTheBodyOnlyOnceItIsLoaded) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  // The same sequence runs once before and once after the body is loaded, so the two results
  // differ by the body alone.
  auto drive = [&p] {
    p.ChangeStance(Player::STANCE_CROUCHED, Player::STANCE_COLL_FORCE);
    p.SetAvatarJumping(true);
    p.SetAvatarIronSights(true);
    // The movement is read as a lean while this state is on, which is why 0.5 arrives as the
    // body's lean. Switching the state off afterwards does not send the body back upright.
    p.Enable(Player::AVATAR_PEEK_LEAN);
    p.ObjectMove(0.5f, -0.25f, 0.0f);
    p.Disable(Player::AVATAR_PEEK_LEAN);
    p.SendAvatarEvent(Player::AVATAR_EVENT_RELOAD);
  };
  drive();
  EXPECT_EQ(p.GetAvatarBodyPair().GetCurrentBody(), nullptr) << "nothing to drive before the model loads";

  p.LoadAvatarModel();
  const CAvatarBody& body = Body(p);
  // The jump from the first run is not caught up on when the body loads, so the second run has to
  // deliver it anew.
  EXPECT_FALSE(body.IsAvatarJumping());
  drive();
  EXPECT_EQ(body.GetStance(), Player::STANCE_CROUCHED);
  EXPECT_TRUE(body.IsAvatarJumping());
  EXPECT_TRUE(body.IsInIronSights());
  EXPECT_FLOAT_EQ(body.GetAvatarLean(), 0.5f);
  EXPECT_EQ(body.GetLastEvent(), Player::AVATAR_EVENT_RELOAD);
  EXPECT_FALSE(body.IsShownToItsPlayer());
  p.StartDeathSequence();
  EXPECT_TRUE(body.IsShownToItsPlayer()) << "the death reached the body: it falls and its own player may see it";
}

// Weapons made from the level's pool: the class's rifle and pistol, and their upgrades.
class MPAvatarWeapons : public MPAvatar {
 protected:
  void SetUp() override {
    MPAvatar::SetUp();
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    CWeaponFactory::Init();
    AnimObjectFactoryPrivate::Init();
    for (size_t i = 0; i < std::size(m_defs); ++i) {
      // Weapons are looked up by the checksum of their name, so the ids must be made the same way
      // here and in Crc below.
      m_defs[i].m_defId = Qel::CRC32::CalcString(kPmWeaponNames[i]);
      m_defs[i].m_props.m_clipSize = 5;
      m_defs[i].m_props.m_maxAmmo = 50;
      // Hands over the address of a fixture member. PlayerWeaponObject is shut down in TearDown,
      // before the fixture and its definitions go.
      PlayerWeaponObject::AddDefinition(&m_defs[i]);
    }
    PlayerTuning::ClassRecord& soldier = g_playerTuning.m_classes[0];
    // The order within the record carries the meaning: primary, secondary, then the upgrades of
    // each. The Allied table is enough, because these tests use player 0.
    for (int w = 0; w < 4; ++w) soldier.m_alliedWeapons[w] = m_defs[w].m_defId;
    soldier.m_alliedStartAmmo[0] = 20;
    soldier.m_alliedStartAmmo[1] = 8;
  }
  void TearDown() override {
    // The weapons go first, while the factories and the script system they were made with are
    // still running. Objects they leave in the queue are cleared before the factories close.
    for (int i = 0; i < 2; ++i) P(i)->DestroyWeapons();
    CDestructorQueue::Clear();
    AnimObjectFactoryPrivate::Shutdown();
    CWeaponFactory::Shutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    PlayerWeaponObject::Shutdown();
    MPAvatar::TearDown();
  }
  static uint32_t Crc(int i) { return Qel::CRC32::CalcString(kPmWeaponNames[i]); }
  static constexpr const char* kPmWeaponNames[4] = {"MpRifle", "MpPistol", "MpRifleUp", "MpPistolUp"};
  ::ResourceManager::PlayerWeaponDefStruct m_defs[4];
};

TEST_F(MPAvatarWeapons, AClassUpgradeWaitsForTheNextWeaponStepAndSwapsBothGuns) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, true);
  ASSERT_NE(p.GetPrimaryPlayerWeapon(), nullptr);
  ASSERT_EQ(p.GetPrimaryPlayerWeapon()->GetWeaponCRC(), Crc(0));
  ASSERT_EQ(p.GetSecondaryPlayerWeapon()->GetWeaponCRC(), Crc(1));
  PlayerWeaponObject* rifle = p.GetPrimaryPlayerWeapon();
  EXPECT_EQ(p.GetCurrentPlayerWeapon(), rifle);
  const size_t carried = p.GetWeapons().size();

  // This just marks the upgrade as wanted; UpdateWeapons carries it out.
  p.UpgradeClass();
  EXPECT_TRUE(p.IsUpgradePending());
  EXPECT_EQ(p.GetPrimaryPlayerWeapon(), rifle) << "nothing changes before the weapon step";
  p.ClearScriptEvents();
  p.UpdateWeapons();
  EXPECT_FALSE(p.IsUpgradePending());
  EXPECT_TRUE(p.HasClassUpgrade());
  // The gun in hand is swapped through a switch to the new one; the other in its place, hidden.
  EXPECT_EQ(p.GetPrimaryPlayerWeapon()->GetWeaponCRC(), Crc(2));
  EXPECT_EQ(SwitchRequests(p), 1);
  EXPECT_EQ(p.GetSecondaryPlayerWeapon()->GetWeaponCRC(), Crc(3));
  EXPECT_TRUE(p.GetSecondaryPlayerWeapon()->m_hidden);
  // The pistol's swap leaves the count unchanged, while the new rifle joins the list with the old
  // one still in it: one more in all.
  EXPECT_EQ(p.GetWeapons().size(), carried + 1) << "the old rifle goes once the switch is made";
  EXPECT_EQ(p.GetWeaponIndexByCRC(Crc(1)), -1);
  // A pack of another class clears the upgrade and brings that class's guns.
  PickupInfo pack;
  pack.m_value = 1;
  p.TakeGearPack(pack);
  EXPECT_FALSE(p.HasClassUpgrade());
}

TEST_F(MPAvatarWeapons, AnotherClassesPackBringsThatClassesGunsWithoutHealing) {
  PlayerTuning::ClassRecord& sniper = g_playerTuning.m_classes[1];
  // The Sniper borrows the upgraded guns' ids, simply because they differ from the Soldier's two
  // and so show that the guns were exchanged.
  sniper.m_alliedWeapons[0] = Crc(2);
  sniper.m_alliedWeapons[1] = Crc(3);
  sniper.m_alliedStartAmmo[0] = 12;
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, true);
  p.SetHealth(40.0f);
  PickupInfo pack;
  pack.m_value = 1;
  p.TakeGearPack(pack);
  EXPECT_EQ(p.GetCurrentMPClass(), 1);
  EXPECT_EQ(p.GetHealth(), 40.0f);
  ASSERT_NE(p.GetPrimaryPlayerWeapon(), nullptr);
  EXPECT_EQ(p.GetPrimaryPlayerWeapon()->GetWeaponCRC(), Crc(2));
  EXPECT_EQ(p.GetSecondaryPlayerWeapon()->GetWeaponCRC(), Crc(3));
  EXPECT_EQ(p.GetWeaponIndexByCRC(Crc(1)), -1) << "the old pistol leaves the list";
}

TEST_F(MPAvatarWeapons, AnOwnClassPackReloadsAnEmptyGunInHand) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, true);
  CWeapon* rifle = p.GetPrimaryWeapon();
  ASSERT_NE(rifle, nullptr);
  ASSERT_EQ(p.GetCurrentPlayerWeapon(), p.GetPrimaryPlayerWeapon());
  // Clip and reserve are both emptied, so a reload has rounds to draw on only after the pack has
  // refilled the reserve.
  rifle->SetAmmo(0, 0);
  // Requests are counted from here, since taking the class may already have asked for some.
  const int reloads = p.GetNumReloadsRequested();
  PickupInfo pack;
  pack.m_value = 0;
  p.TakeGearPack(pack);
  EXPECT_EQ(p.GetNumReloadsRequested(), reloads + 1);
  EXPECT_GT(rifle->m_reserveAmmo, 0);
}

TEST_F(MPAvatarWeapons, AnUpgradeInPlaceMovesTheGunToGoBackToFromAMountedGun) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, true);
  PlayerWeaponObject* rifle = p.GetPrimaryPlayerWeapon();
  ASSERT_NE(rifle, nullptr);
  rifle->m_switchReady = 1;
  // No definition has this name. The player still counts as being on the mounted gun, which is all
  // the test needs.
  p.AttachToMMG(int(Qel::CRC32::CalcString("MpNoSuchGun")), CMatrix().GetSlot(0));
  ASSERT_TRUE(p.IsEnabled(Player::AVATAR_ON_MMG));
  // The mounted gun in hand stands for any weapon but the rifle.
  p.SetCurrentPlayerWeapon(p.GetSecondaryPlayerWeapon());
  p.UpgradeWeapon(int(Crc(2)), true, -1);
  PlayerWeaponObject* upgraded = p.GetPrimaryPlayerWeapon();
  ASSERT_EQ(upgraded->GetWeaponCRC(), Crc(2));
  // Leaving the mounted gun returns to the gun remembered on mounting, which was the old rifle.
  // The upgrade has to move that memory to the new gun, or he would go back to one about to be
  // dropped.
  p.DetachFromMMG(true);
  EXPECT_EQ(p.GetCurrentPlayerWeapon(), upgraded) << "not the rifle that is on its way out";
}

TEST_F(MPAvatarWeapons, AnUpgradeSwitchRefusedToTheDeadDropsNothingAfterTheRespawn) {
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, true);
  p.SetHealth(0.0f);
  p.ClearScriptEvents();
  // With the health at 0 no switch is requested, so the step that would drop the old rifle does
  // not come. A drop still left waiting must not survive the respawn.
  p.UpgradeWeapon(int(Crc(2)), true, -1);
  ASSERT_EQ(SwitchRequests(p), 0) << "the dead switch nothing";
  p.Respawn();
  PlayerWeaponObject* fresh = p.GetPrimaryPlayerWeapon();
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(p.GetCurrentPlayerWeapon(), fresh);
  // Putting the new rifle away is the moment at which a leftover drop would strike, and it would
  // take the wrong gun.
  p.SetCurrentPlayerWeapon(p.GetSecondaryPlayerWeapon());
  EXPECT_GE(p.GetWeaponIndexByCRC(fresh->GetWeaponCRC()), 0) << "the respawn's rifle stays carried";
}

TEST_F(MPAvatarWeapons, APlayerClassedAtCreationStartsTheGameWithHisSkinsArms) {
  Core()->m_slots[0].m_skin = 0x61829b73u;
  PlayerMP& p = *P(0);
  p.SetCurrentMPClass(0, false);
  const bool verbose = SysPrintMsgIsVerbose();
  // The message that the check looks for needs verbose printing. The old setting is put back after
  // the capture has ended.
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  p.Init_GameStart();
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(verbose);
  // The test level has no arms models: the one asked for shows in the refusal.
  EXPECT_NE(printed.find("no first-person arms 22e1a1a6"), std::string::npos) << printed;
  EXPECT_NE(p.GetPrimaryPlayerWeapon(), nullptr) << "the game start's weapons";
}

// Gear packs lying in the level, as fallen players leave them.
class MPAvatarPacks : public MPAvatar {
 protected:
  void SetUp() override {
    MPAvatar::SetUp();
    // The queue, the level and the scripting system are up before the object creators, and the
    // creators before the packs are loaded. TearDown first removes the packs still lying about.
    CDestructorQueue::InitClass();
    Level::InitClass();
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
    ASSERT_TRUE(InitObjectCreators(1));
    std::vector<tools::StreamResource> packs;
    for (uint32_t kind : IAvatarContext::kGearPackKind) {
      packs.push_back(tools::StaticObjectResource({.name = "GearPack"}));
      // A dropped pack is looked up by the id of its kind, so each resource gets that id in place
      // of the one from their shared name.
      packs.back().id = kind;
    }
    ASSERT_TRUE(tools::LoadStaticObjects(packs));
  }
  void TearDown() override {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    // A used pack waits in the queue: it goes back to its pool before the pool goes.
    CDestructorQueue::Clear();
    ShutdownObjectCreators();
    StaticObjectFactory::Shutdown();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    MPAvatar::TearDown();
  }
  // The pack of the class, dropped where player 1 stands.
  static DumpObject* Pack(int mpClass) {
    // Changes player 1's class for good, and the pack he drops carries it. The first object in the
    // container is returned, so this suits a test that has nothing else lying about.
    P(1)->SetCurrentMPClass(mpClass, false);
    P(1)->DropGearPack();
    return g_DumpObjectContainer.GetFirstDumpObject();
  }
};

TEST_F(MPAvatarPacks, TouchingAPackOffersItAndUsingItRefillsTheOwnClass) {
  PlayerMP& p = *P(0);
  Carry(p, m_rifle, &m_pistol);
  p.SetCurrentMPClass(0, false);
  p.SetHealth(30.0f);
  DumpObject* pack = Pack(0);
  ASSERT_NE(pack, nullptr);
  EXPECT_FALSE(p.HandleHitPickup(pack->m_pStaticObject, pack->m_pickup, pack)) << "the pack stays until it is used";
  CSAEntry* offer = p.GetCSAList().FindEntry(PlayerMP::kGearPackCSAId);
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->m_type, CSAEntry::CSA_GEAR_PACK);
  EXPECT_EQ(offer->m_priority, PlayerMP::kGearPackCSAPriority);
  EXPECT_EQ(offer->GetNode(), pack->m_pStaticObject);
  // A weapon still busy in its script: the pack waits.
  m_rifle.object.m_switchReady = 0;
  // Nothing may be used up while the gun is busy: the pack stays in the level and the reserve
  // stays at 10. The same offer is then valid for the second try.
  p.HandleGearPackCSA(offer);
  EXPECT_NE(g_DumpObjectContainer.GetFirstDumpObject(), nullptr);
  EXPECT_EQ(m_rifle.weapon.m_reserveAmmo, 10);
  m_rifle.object.m_switchReady = 1;
  p.HandleGearPackCSA(offer);
  EXPECT_EQ(g_DumpObjectContainer.GetFirstDumpObject(), nullptr) << "a used pack goes";
  EXPECT_EQ(p.GetCSAList().FindEntry(PlayerMP::kGearPackCSAId), nullptr);
  EXPECT_EQ(m_rifle.weapon.m_reserveAmmo, m_rifle.weapon.GetMaxReserveAmo());
  EXPECT_EQ(p.GetHealth(), 30.0f);
}

TEST_F(MPAvatarPacks, NoPackIsOfferedThroughTheSightsOrToAGeneral) {
  PlayerMP& p = *P(0);
  DumpObject* pack = Pack(2);
  ASSERT_NE(pack, nullptr);
  p.SetCurrentMPClass(0, false);
  p.Enable(Player::AVATAR_IRON_SIGHTS);
  p.HandleHitPickup(pack->m_pStaticObject, pack->m_pickup, pack);
  EXPECT_EQ(p.GetCSAList().FindEntry(PlayerMP::kGearPackCSAId), nullptr);
  // The sights are lowered again, so that the second refusal can come from the General's class
  // alone.
  p.Disable(Player::AVATAR_IRON_SIGHTS);
  p.SetCurrentMPClass(4, false);
  p.HandleHitPickup(pack->m_pStaticObject, pack->m_pickup, pack);
  EXPECT_EQ(p.GetCSAList().FindEntry(PlayerMP::kGearPackCSAId), nullptr);
}

}  // namespace
