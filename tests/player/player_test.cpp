/*
 * Checks the player and the objects around it one service at a time: health and death, blast
 * reactions, events, reloading, the links between player, arms, weapon and body, and the tuning
 * read from level data. Most tests call a player directly and then read back the counters and last
 * values it keeps, since the death sequence and the reload are only requested here. Some state is
 * global: tests that touch the game settings map the persistent block first and unmap it last, and
 * the test that loads tuning puts g_playerTuning back, because another test expects its built-in
 * values.
 */
#include "player/player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "ai/damageevent.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/gamesettings.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "player/playerarms.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "soundrecorder.h"
#include "statemachine/event.h"
#include "system/alloc.h"
#include "testing/avatarbodies.h"
#include "testing/playerarms.h"
#include "testing/testplayer.h"
#include "weapons/weapon.h"
#include "writers/propertyblock.h"

namespace {

// Death takes two steps. ModifyHealth only changes the number, and UpdateHealth turns a health of
// 0 into death and requests the death sequence. The two hits take 104 points together, yet the
// health reads exactly 0.
TEST(PlayerDeath, FollowsTheHealthAndTheRespawn) {
  // The respawn reads the game settings in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  tools::TestPlayer player;
  EXPECT_FALSE(player.IsDead());
  player.ModifyHealth(-99.0f);
  EXPECT_FALSE(player.IsDead());
  player.ModifyHealth(-5.0f);  // down to 0, not below
  EXPECT_EQ(player.GetHealth(), 0.0f);
  EXPECT_FALSE(player.IsDead()) << "until the post-update notices";
  player.UpdateHealth(1.0f);
  EXPECT_TRUE(player.IsDead());
  EXPECT_EQ(player.GetNumDeathSequencesRequested(), 1);
  // Death is a state of its own, not a test of the current health: the added points do not undo
  // it, and the second update must not request another sequence. Only Respawn clears it, and it
  // refills the health to its maximum.
  player.ModifyHealth(50.0f);  // healing does not bring it back
  player.UpdateHealth(1.0f);
  EXPECT_TRUE(player.IsDead());
  EXPECT_EQ(player.GetNumDeathSequencesRequested(), 1);
  player.Respawn();
  EXPECT_FALSE(player.IsDead());
  EXPECT_EQ(player.GetHealth(), player.GetHealthMax());
  OSHostUnmapPersistent();
}

// Before any tuning object is read, heads and bodies grow on the two easiest difficulties.
TEST(PlayerTuning, HitBoxScalesStartAtTheirBuiltInValues) {
  // A new object is examined instead of g_playerTuning, so whatever a level has loaded into the
  // global cannot affect the result.
  const PlayerTuning fresh;
  // One row for each difficulty, with the columns head, torso, arm and leg.
  const float expected[PlayerTuning::kNumDifficulties][4] = {
      {1.2f, 1.2f, 1.0f, 1.0f}, {1.1f, 1.1f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  for (int d = 0; d < PlayerTuning::kNumDifficulties; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(fresh.m_hitBoxScale[d].m_head, expected[d][0]);
    EXPECT_EQ(fresh.m_hitBoxScale[d].m_torso, expected[d][1]);
    EXPECT_EQ(fresh.m_hitBoxScale[d].m_arm, expected[d][2]);
    EXPECT_EQ(fresh.m_hitBoxScale[d].m_leg, expected[d][3]);
  }
}

}  // namespace

namespace {

TEST(PlayerServices, AvatarCallsAreKeptOrRecorded) {
  // The death sequence reads the game settings in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  player_test_sounds::SoundRecording<tools::TestPlayer> player;
  // The same player seen through the interface: what is set on one side must be readable on the
  // other.
  IAvatarContext& avatar = player;
  EXPECT_EQ(avatar.GetAccuracy(), 0.0f);
  EXPECT_FALSE(avatar.IsEnabled(IAvatarContext::kControlAimingDownSights));
  player.Enable(IAvatarContext::kControlAimingDownSights);
  EXPECT_TRUE(avatar.IsEnabled(IAvatarContext::kControlAimingDownSights));
  EXPECT_FALSE(avatar.IsEnabled(IAvatarContext::kControlSoldierCheck));
  // The sequence is requested directly here, with the health still full, so the request is counted
  // without any death.
  avatar.StartDeathSequence();
  EXPECT_EQ(player.GetNumDeathSequencesRequested(), 1);
  avatar.ModifyHealth(-30.0f);  // reaches the player's own health
  EXPECT_EQ(player.GetHealth(), Player::kDefaultHealth - 30.0f);

  ShellShockManager& shock = player.GetShellShockManager();
  // The manager is given its player before any shock is activated.
  shock.Init(&player);
  // The blocked blast is the stronger one, 0.9 against 0.5 later, so a disturbance time of 0 can
  // only come from the block. Once it is lifted, the 0.5 blast gives 0.1 of disturbance and 1.0 of
  // slow recovery.
  player.SetReactionBlock(1);  // a stance change blocks both
  player.ExplosionForce(0.9f);
  player.ActivateShellShock(0);
  EXPECT_EQ(player.GetExplosionDisturbanceTime(), 0.0f);
  EXPECT_EQ(shock.GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
  player.SetReactionBlock(0);
  player.ExplosionForce(0.5f);
  player.ActivateShellShock(1);
  EXPECT_FLOAT_EQ(player.GetExplosionDisturbanceTime(), 0.1f);
  EXPECT_FLOAT_EQ(player.GetSlowRecoveryTime(), 1.0f);
  EXPECT_EQ(shock.GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  EXPECT_EQ(shock.GetType(), ShellShockManager::SHELLSHOCK_TYPE_1);

  player.PlaySound(23);  // the nemesis objective's context sound
  // This has to stop the test when nothing was sent, because back() on an empty vector is
  // undefined.
  ASSERT_FALSE(player.m_sent.empty());
  EXPECT_EQ(player.m_sent.back().alias, player_test_sounds::kNemesisAlias);
  EXPECT_EQ(player.m_sent.back().emitterNode, &player) << "from the avatar";
  OSHostUnmapPersistent();
}

TEST(PlayerServices, AStaticCameraBlocksTheBlastReactionsWhileInUse) {
  tools::TestPlayer player;
  player.GetShellShockManager().Init(&player);
  player.SetStaticCameraInUse(true, 2);
  EXPECT_NE(player.GetReactionBlock(), 0u);
  player.ExplosionForce(0.5f);
  player.ActivateShellShock(1);
  EXPECT_EQ(player.GetExplosionDisturbanceTime(), 0.0f);
  EXPECT_EQ(player.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);

  player.SetStaticCameraInUse(false, -1);
  EXPECT_EQ(player.GetReactionBlock(), 0u);
  player.ExplosionForce(0.5f);
  EXPECT_FLOAT_EQ(player.GetExplosionDisturbanceTime(), 0.1f);

  // Leaving the static camera keeps a block that something else set.
  player.SetReactionBlock(1);
  player.SetStaticCameraInUse(true, 0);
  player.SetStaticCameraInUse(false, -1);
  EXPECT_EQ(player.GetReactionBlock(), 1u);
}

// Explosions hand their damage events to the node's event receiver.
TEST(PlayerServices, ThePlayerReceivesTheEventsSentToIt) {
  PlayerSP player;
  SceneNode& node = player;
  ASSERT_NE(node.GetEventReceiver(), nullptr);
  // The value -1 means that no damage event has arrived yet.
  EXPECT_EQ(player.GetLastDamageKind(), -1);
  DamageEvent damage;
  damage.InitializeAsExplosionDamage(nullptr, &player, 40.0f, CVector3(0.0f, 0.0f, 0.0f));
  node.GetEventReceiver()->HandleEventOrMessage(damage);
  EXPECT_EQ(player.GetNumEventsReceived(), 1);
  EXPECT_EQ(player.GetLastEventId(), DamageEvent::kEventId);
  EXPECT_EQ(player.GetLastDamageKind(), DamageEvent::kExplosion);
  // An event of another sort raises the count and replaces the last id, but the last damage kind
  // stays the explosion's. The two values can therefore describe different events.
  SimpleEvent other(0x1234);
  node.SendEventToFamily(other);
  EXPECT_EQ(player.GetNumEventsReceived(), 2);
  EXPECT_EQ(player.GetLastEventId(), 0x1234u);
  EXPECT_EQ(player.GetLastDamageKind(), DamageEvent::kExplosion);
}

// Reloading is the weapon script's to do: the player asks it (event 5) only when the weapon may
// reload, or for the grenade, and counts every request.
TEST(PlayerServices, ReloadAsksTheScriptOnlyWhenTheWeaponMayReload) {
  // One definition serves all the cases. Each weapon points to it through its InitStruct, so the
  // reload rule is rewritten for each case.
  WeaponProperties props;
  props.m_clipSize = 5;
  props.m_maxAmmo = 50;
  struct Case {
    const char* what;
    int16_t clip, reserve;
    int32_t onlyWhenEmpty;
    bool grenade, asks;
  } const cases[] = {
      {"part-empty clip with reserve", 2, 10, 0, false, true},
      {"full clip", 5, 10, 0, false, false},
      {"no reserve", 2, 0, 0, false, false},
      {"reloads only empty, clip not empty", 2, 10, 1, false, false},
      {"reloads only empty, clip empty", 0, 10, 1, false, true},
      {"the grenade always asks", 5, 0, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::TestPlayer player;
    // This call is the first of the two requests counted at the end; it also checks that reloading
    // with empty hands is harmless.
    player.ReloadWeapon();  // nothing held: only counted
    props.m_reloadOnlyWhenEmpty = c.onlyWhenEmpty;
    CWeapon::InitStruct init{0, &props, nullptr, 0};
    CWeapon weapon(init);
    weapon.m_roundsInClip = c.clip;
    weapon.m_reserveAmmo = c.reserve;
    PlayerWeaponObject object;
    object.SetWeapon(&weapon);
    player.SetCurrentPlayerWeapon(&object);
    // The same object is both the current weapon and the grenade, and that match lifts the
    // ammunition rules: a clip of 5 out of 5 with no reserve would otherwise be refused.
    if (c.grenade) player.SetGrenadePlayerWeapon(&object);
    player.ReloadWeapon();
    const std::vector<int>& events = player.GetScriptEvents();
    // Only event 5 is counted, so other events sent to the script do not disturb the result.
    EXPECT_EQ(std::count(events.begin(), events.end(), 5), c.asks ? 1 : 0);
    EXPECT_EQ(player.GetNumReloadsRequested(), 2);
    EXPECT_FALSE(weapon.IsReloading()) << "the script starts the reload";
  }
}

// An animation of the arms reaches the player's weapon through either object; their display
// words start hidden.
TEST(PlayerServices, TheArmsAndTheCurrentWeaponLeadBackToThePlayer) {
  // Declared before the player so that it outlives him, since his arms are made from it.
  testing_support::ArmsWorld world;
  tools::TestPlayer player;
  EXPECT_EQ(player.GetArms(), nullptr);
  ASSERT_NE(testing_support::ArmsWorld::Give(player), nullptr);
  EXPECT_EQ(player.GetArms()->GetPlayer(), &player);
  EXPECT_EQ(player.GetArms()->m_displayWord, 0);
  PlayerWeaponObject object;
  EXPECT_EQ(object.GetPlayer(), nullptr);
  player.SetCurrentPlayerWeapon(&object);
  EXPECT_EQ(object.GetPlayer(), &player);
  EXPECT_EQ(player.GetArms()->GetPlayer()->GetCurrentPlayerWeapon(), &object);
  EXPECT_EQ(object.m_displayWords[0], 0);
  EXPECT_EQ(object.m_displayWords[1], 0);
  // The object is declared after the player and is destroyed before him, so it is taken out of his
  // hands first.
  player.SetCurrentPlayerWeapon(nullptr);
}

TEST(PlayerServices, OnlyAMultiplayerPlayerReactsToAnExplosion) {
  // The multiplayer player's body is built from the skin in his settings slot.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // Cleared settings leave the skin in slot 0, set below, as the only choice made there. It must
  // be in place before LoadAvatarModel builds the body from it.
  std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  {
    // The bodies and both players live in this inner scope so that they are gone before the
    // persistent block is unmapped.
    testing_support::AvatarBodyWorld bodies;
    g_GameSettings.Core()->m_slots[0].m_skin = bodies.GetSkin();
    PlayerSP single;
    PlayerMP multi;
    multi.LoadAvatarModel();
    ASSERT_TRUE(multi.IsAvatarLoaded());
    const CVector3 at(0.0f, 0.0f, 0.0f);
    const CVector3 dir(0.0f, 1.0f, 0.0f);
    static_cast<IAvatarContext&>(single).ReactToExplosion(at, dir, 5.0f, 0.5f);
    static_cast<IAvatarContext&>(multi).ReactToExplosion(at, dir, 5.0f, 0.5f);
    // The lost helmet is the visible sign that the multiplayer player reacted; the same call on
    // the campaign player must change none of the values checked below.
    EXPECT_TRUE(multi.GetAvatarBodyPair().GetCurrentBody()->IsHelmetOff());
    // The campaign player is left as it was: its own blast reactions come from the explosion.
    EXPECT_EQ(single.GetHealth(), Player::kDefaultHealth);
    EXPECT_EQ(single.GetSlowRecoveryTime(), 0.0f);
    EXPECT_EQ(single.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
    EXPECT_EQ(single.GetNumEventsReceived(), 0);
    EXPECT_EQ(single.GetNumDeathSequencesRequested(), 0);
  }
  OSHostUnmapPersistent();
}

// A level's "PlayerTuning" object replaces the soldier damage multipliers and the hit-box
// scales as the level's objects are set up; one it lacks reads as 0.
TEST(PlayerServices, ThePlayerTuningObjectSetsTheDamageMultipliersAndHitBoxScales) {
  // The split-screen field of view reads the game settings in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  const PlayerTuning saved = g_playerTuning;
  const auto& hitBoxKeys = PlayerTuning::kKeyHitBoxScale;
  tools::PropertyBlockWriter w;
  // Each entry pairs a key with a byte offset into the record, in steps of 4, so the entries must
  // keep the order of the words below. The key hitBoxKeys[3][1] at offset 20, for example, reads
  // the sixth word, 2.0, which arrives as the torso scale of difficulty 3.
  w.AddClass({"PlayerTuning_Hard",
              "",
              {{int32_t(PlayerTuning::kKeyArmMultiplier), 1, 0},
               {int32_t(PlayerTuning::kKeyLegMultiplier), 1, 4},
               {int32_t(PlayerTuning::kKeyHeadMultiplier), 1, 8},
               {int32_t(hitBoxKeys[0][0]), 1, 12},
               {int32_t(hitBoxKeys[0][3]), 1, 16},
               {int32_t(hitBoxKeys[3][1]), 1, 20}}});
  tools::PropRecordDef tuning{"tuning", "PlayerTuning_Hard"};
  tuning.words = {std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(0.25f), std::bit_cast<uint32_t>(3.0f),
                  std::bit_cast<uint32_t>(1.5f), std::bit_cast<uint32_t>(0.75f), std::bit_cast<uint32_t>(2.0f)};
  w.AddRecord(tuning);
  const std::vector<uint8_t> bytes = w.Build();
  // The block comes from the engine's allocator because ZNK_free releases it at the end.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, bytes.data(), bytes.size());
  PropertyCreationCallbackObject::InitClass();
  ASSERT_TRUE(BSUtilInitScriptingSystem(false));
  // No separate call applies the tuning: loading the block sets up its objects, and that alone
  // must have filled g_playerTuning.
  ASSERT_TRUE(LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false));

  EXPECT_EQ(g_playerTuning.m_armDamageMultiplier, 0.5f);
  EXPECT_EQ(g_playerTuning.m_legDamageMultiplier, 0.25f);
  EXPECT_EQ(g_playerTuning.m_headDamageMultiplier, 3.0f);
  // The torso key is left out of the object, so its multiplier does not keep the built-in 1 but
  // becomes 0. A level's object therefore has to list every value it wants.
  EXPECT_EQ(g_playerTuning.m_torsoDamageMultiplier, 0.0f);
  EXPECT_EQ(g_playerTuning.m_hitBoxScale[0].m_head, 1.5f);
  EXPECT_EQ(g_playerTuning.m_hitBoxScale[0].m_leg, 0.75f);
  EXPECT_EQ(g_playerTuning.m_hitBoxScale[3].m_torso, 2.0f);
  EXPECT_EQ(g_playerTuning.m_hitBoxScale[0].m_torso, 0.0f);  // not in the object
  EXPECT_EQ(g_playerTuning.m_hitBoxScale[1].m_head, 0.0f);
  BuildTuningVariables(nullptr);  // no object: nothing changes
  EXPECT_EQ(g_playerTuning.m_headDamageMultiplier, 3.0f);

  // The script objects were set up from the block, so they are freed before it is.
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  ZNK_free(block);
  // Without this, later tests would see the loaded values, such as the head multiplier of 3 where
  // 1 is expected.
  g_playerTuning = saved;
  OSHostUnmapPersistent();
}

// Level data refers to the multipliers by these numbers, so a changed key would no longer find its
// value and would read 0. An unknown definition id must give null for weapons and arms alike.
TEST(PlayerServices, TuningKeysAndNeutralMultipliers) {
  EXPECT_EQ(PlayerTuning::kKeyArmMultiplier, 0x8a5d892bu);
  EXPECT_EQ(PlayerTuning::kKeyLegMultiplier, 0x91cf1effu);
  EXPECT_EQ(PlayerTuning::kKeyHeadMultiplier, 0xb2956060u);
  EXPECT_EQ(PlayerTuning::kKeyTorsoMultiplier, 0xeb53fcc1u);
  EXPECT_EQ(g_playerTuning.m_headDamageMultiplier, 1.0f);
  EXPECT_EQ(PlayerWeaponObject::FindDefinition(0x1234), nullptr);
  EXPECT_EQ(PlayerArms::FindDefinition(0x1234), nullptr);
}

}  // namespace

namespace {

TEST(PlayerServices, TheWeaponObjectEquipsItsWeapon) {
  PlayerWeaponObject object;
  // Equipping has to be harmless before a weapon is set. Afterwards the call only switches the
  // weapon's equipped flag, and the 8 rounds in the clip stay.
  object.SetEquipped(true);  // no weapon: nothing
  CWeapon::InitStruct init;
  CWeapon weapon(init);
  weapon.m_roundsInClip = 8;
  object.SetWeapon(&weapon);
  object.SetEquipped(true);
  EXPECT_TRUE(weapon.HasFlag(CWeapon::kFlagEquippedByPlayer));
  EXPECT_EQ(object.GetWeapon()->m_roundsInClip, 8);
  object.SetEquipped(false);
  EXPECT_FALSE(weapon.HasFlag(CWeapon::kFlagEquippedByPlayer));
}

TEST(PlayerServices, TheAvatarBodyKeepsWhatTheScriptsRead) {
  tools::TestPlayer player;
  CAvatarBody body;
  body.SetPlayer(&player);
  body.SetAvatarWeapon(0x51CE3554);
  // The peek is the second argument; the 0 passed first is not what GetAvatarPeek returns.
  body.SetAvatarPeekLean(0.0f, -0.5f);
  // Taken as a plain node, to check that code holding only a SceneNode can get back to the body.
  SceneNode& node = body;
  EXPECT_EQ(node.AsAvatarBody(), &body);
  EXPECT_EQ(body.GetPlayer(), &player);
  EXPECT_EQ(body.GetAvatarWeaponKind(), 0x51CE3554u);
  EXPECT_EQ(body.GetAvatarPeek(), -0.5f);
}

}  // namespace

namespace {

// Start-up registers the two first-person definition types; the level's stream hands their
// resources to these handlers.
TEST(PlayerServices, FirstPersonDefinitionTypesAreRegistered) {
  using Velmora::ResourceManager;
  const auto handlerOf = [](const char* type) {
    const ResourceManager::Id* id = nullptr;
    return ResourceManager::FindHandler(ResourceManager::CreateID(type).GetValue(), id);
  };
  // What the lookup gives for an unknown type is recorded first and used as the baseline, so the
  // test does not depend on whether that is null or some default handler.
  ResourceManager::Handler* const unregistered = handlerOf("NoSuchPlayerType");
  PlayerWeaponObject::InitClass();
  PlayerArms::InitClass();
  ResourceManager::Handler* weapons = handlerOf("PlayerWeaponType");
  ResourceManager::Handler* arms = handlerOf("PlayerArmsType");
  EXPECT_NE(weapons, unregistered);
  EXPECT_NE(arms, unregistered);
  EXPECT_NE(weapons, arms);
  PlayerWeaponObject::InitClass();  // again: the same handler
  PlayerArms::InitClass();
  EXPECT_EQ(handlerOf("PlayerWeaponType"), weapons);
  EXPECT_EQ(handlerOf("PlayerArmsType"), arms);
  const ResourceManager::Id type("PlayerWeaponType");
  EXPECT_FALSE(weapons->BeginResource(type, 0));  // definitions are not read: skipped whole
}

}  // namespace
