// The multiplayer stations with split-screen players: the class station's upgrades, queue and
// delay, the bazooka rack's action entries and its comings and goings, the territory's side as
// each team sees it, and the bounded player lists.
#include <gtest/gtest.h>

#include <vector>

#include "ai_script/bsgo.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/mpstationtriggers.h"
#include "gamescripts/objectiveelimination.h"
#include "gamescripts/scriptids.h"
#include "objectivefakes.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"

namespace gamescripts_test::objectives {
namespace {

using namespace ScriptEvent;

// The group the placed station and rack broadcast to. A RecordingBus listening to the same number
// hears their enable and disable messages.
constexpr uint32_t kStGroup = 0x7300;
// Timer units in one second. The timer keys are given in seconds while UpdateTimers takes units,
// so a delay of 2 seconds is over after 2 * 59.94 = 119.88 units.
constexpr float kStSecond = 59.94f;

// A multiplayer player reached from its level object, as the volumes and the player's action
// handling send their events; the upgrade and the bazooka are recorded.
class StPlayer : public PlayerMP {
 public:
  // An event carries only a BSObject, so the links built here lead back from it: object to owner,
  // owner to node, node to this player. They point into this very instance, so a copy would still
  // lead to the original.
  StPlayer(int index, int team) : m_team(team) {
    SetPlayerIndex(index);
    m_owner.node = this;
    m_object.m_pOwner = &m_owner;
  }
  int GetTeamEnum() const override { return m_team; }
  // The count shows a second upgrade that the flag alone would hide. The flag is what
  // HasClassUpgrade reports, which makes the station ignore this player from then on.
  void UpgradeClass() override {
    ++upgrades;
    upgraded = true;
  }
  bool HasClassUpgrade() const override { return upgraded; }
  bool HasBazooka() const override { return bazooka; }
  // This only ever sets the bazooka. A test that returns it or kills its carrier has to clear the
  // flag by hand before sending the matching event.
  void SwitchBazooka(BSObject* rack) override {
    bazooka = true;
    bazookaFrom = rack;
  }
  BSObject* Object() { return &m_object; }
  // Reads the player's own action list, so null means the rack has not offered its entry or has
  // withdrawn it.
  const CSAEntry* Entry(int32_t id) const { return GetCSAList().FindEntry(id); }

  int upgrades = 0;
  bool upgraded = false;
  bool bazooka = false;
  BSObject* bazookaFrom = nullptr;

 private:
  struct Owner : BSGO_Basic {
    SceneNode* GetSceneNode() const override { return node; }
    SceneNode* node = nullptr;
  };
  int m_team;
  Owner m_owner;
  BSObject m_object;
};

class Stations : public ObjectiveTest {
 protected:
  // The elimination test points this static at a local object that is already gone when TearDown
  // runs. It is cleared before the base teardown so that nothing there can follow it.
  void TearDown() override {
    ObjectiveElimination::m_pInstance = nullptr;
    ObjectiveTest::TearDown();
  }
  // Triggers the first placed object, with the player as sender. Without a player the sender is
  // null, as for events that concern the rack or station alone.
  void Send(uint32_t id, StPlayer* player = nullptr) {
    m_level->Trigger(0, id, nullptr, player ? player->Object() : nullptr);
  }
  // Goes straight to the behaviour of the first object instead of through the level's trigger
  // call.
  void Message(uint32_t id) {
    SimpleEvent event(id);
    Behaviour(0)->HandleEventOrMessage(event);
  }
};

// ---- Class station ----

class ClassStation : public Stations {
 protected:
  ClassPowerUpTrigger* station = nullptr;
  void Start() {
    Load({Placed("Station", "ClassPowerUpTrigger")
              .Float(MPStation::kTimerKey, 2.0f)
              .List(kBroadcastGroupsKey, {kStGroup})});
    station = Objective<ClassPowerUpTrigger>();
    ASSERT_NE(station, nullptr);
    LevelStart();
  }
};

TEST_F(ClassStation, TheFirstIsUpgradedAtOnceAndTheNextAfterTheDelay) {
  // The bus must exist before Start, because the station sends its first enable during the level
  // start.
  RecordingBus lamps({kStGroup});
  Start();
  ASSERT_EQ(lamps.heard.size(), 1u);
  EXPECT_EQ(lamps.heard[0].id, ObjectiveKey::kEnable);
  StPlayer first(0, 1), second(1, 2);

  // The station is active and nobody waits, so entering upgrades the player within the event
  // itself and starts the delay.
  Send(kPlayerEnter, &first);
  EXPECT_EQ(first.upgrades, 1);
  EXPECT_STREQ(station->GetStateName(), "WaitingBeforeReactivate");
  EXPECT_EQ(lamps.heard.back().id, ObjectiveKey::kDisable);
  // During the delay an entering player is queued instead, here in slot 0.
  Send(kPlayerEnter, &second);
  EXPECT_EQ(second.upgrades, 0);
  EXPECT_EQ(station->GetQueued(0), &second);

  // The delay is 119.88 units. This step stops at 118.88, just short of it, and the next one
  // reaches 120.88.
  ESM::Timer::UpdateTimers(2.0f * kStSecond - 1.0f);
  EXPECT_EQ(second.upgrades, 0);
  ESM::Timer::UpdateTimers(2.0f);
  EXPECT_EQ(second.upgrades, 1);
  EXPECT_EQ(station->GetQueueCount(), 0);
  // Served from the queue, the station is off for another delay.
  EXPECT_STREQ(station->GetStateName(), "WaitingBeforeReactivate");
  // Nobody is queued this time, so when the delay ends the station becomes active again and
  // switches its lamps back on.
  ESM::Timer::UpdateTimers(2.0f * kStSecond + 1.0f);
  EXPECT_STREQ(station->GetStateName(), "Active");
  EXPECT_TRUE(station->IsAvailable());
  EXPECT_EQ(lamps.heard.back().id, ObjectiveKey::kEnable);

  // Upgraded players are ignored, entering and leaving.
  Send(kPlayerEnter, &first);
  // The station also stays active: ignoring an upgraded player must not cost the others a delay.
  EXPECT_EQ(first.upgrades, 1);
  EXPECT_STREQ(station->GetStateName(), "Active");
}

TEST_F(ClassStation, AQueuedPlayerWhoLeavesIsDroppedAndOthersAreIgnored) {
  Start();
  StPlayer first(0, 1), leaver(1, 1), third(2, 2);
  // Uses up the active station, so the two players after him land in the queue.
  Send(kPlayerEnter, &first);
  Send(kPlayerEnter, &leaver);
  Send(kPlayerEnter, &third);
  // The leaver held slot 0, so dropping him must move the third player up into it.
  Send(kPlayerLeave, &leaver);
  EXPECT_EQ(station->GetQueueCount(), 1);
  EXPECT_EQ(station->GetQueued(0), &third);
  // A sender that is no multiplayer player changes nothing.
  Send(kPlayerEnter, nullptr);
  EXPECT_EQ(station->GetQueueCount(), 1);

  ESM::Timer::UpdateTimers(2.0f * kStSecond + 1.0f);
  EXPECT_EQ(third.upgrades, 1);
  EXPECT_EQ(leaver.upgrades, 0);
}

TEST_F(ClassStation, RepeatedEntersNeverOverrunTheQueue) {
  Start();
  StPlayer first(0, 1), repeater(1, 2);
  Send(kPlayerEnter, &first);
  // The queue does not look for duplicates: the repeater is not upgraded during the delay, so each
  // enter takes another slot until all are full, and further enters are dropped.
  for (int i = 0; i < 6; ++i) Send(kPlayerEnter, &repeater);
  EXPECT_EQ(station->GetQueueCount(), MPStation::kMaxPlayers);
  for (int i = 0; i < MPStation::kMaxPlayers; ++i) EXPECT_EQ(station->GetQueued(i), &repeater);
}

// ---- Bazooka rack ----

class Rack : public Stations {
 protected:
  BazookaTrigger* rack = nullptr;
  void Start() {
    Load({Placed("Rack", "BazookaTrigger")
              .Float(MPStation::kTimerKey, 3.0f)
              .String(BazookaTrigger::kWeaponKey, "Weapons\\Bazooka")
              .List(kBroadcastGroupsKey, {kStGroup})});
    rack = Objective<BazookaTrigger>();
    ASSERT_NE(rack, nullptr);
    // The level start reaches the rack in two ways, as a triggered event and as a direct message.
    Send(kLevelStart);
    Message(kLevelStartMessage);
  }
  // One update of the rack. It takes in a change of stance that came without any event.
  void Frame() { rack->BeginUpdate(1.0f); }
};

TEST_F(Rack, APronePlayerGetsNoEntryUntilHeStands) {
  Start();
  // The weapon key holds a path, but the checksum is made from its last part alone, so
  // "Weapons\\Bazooka" must give the same value as "Bazooka".
  EXPECT_EQ(BazookaTrigger::m_playerWeaponCrc, GetBaseNameCRC("Bazooka"));
  EXPECT_TRUE(rack->IsShown());
  StPlayer standing(0, 1), prone(1, 2);
  CMatrix at;
  // Moves the player to a spot of his own. The entry's 4 and 6 below then show that its position
  // is taken from him.
  at.BuildTrans(CVector3(4.0f, 5.0f, 6.0f));
  standing.SetTMLocalToWorld(at);
  prone.Enable(Player::AVATAR_PRONE);
  Send(kPlayerEnter, &standing);
  Send(kPlayerEnter, &prone);
  Frame();
  const CSAEntry* entry = standing.Entry(rack->GetEntryId());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_priority, BazookaTrigger::kActionPriority);
  EXPECT_EQ(entry->m_type, 2);
  EXPECT_EQ(entry->m_iconCrc, BazookaTrigger::kPromptIcon);
  EXPECT_TRUE(entry->m_showPrompt);
  EXPECT_FLOAT_EQ(entry->m_position.x, 4.0f);
  EXPECT_FLOAT_EQ(entry->m_position.z, 6.0f);
  // The entry names the rack's object as its receiver, which is why the tests send the performed
  // action to object 0.
  EXPECT_EQ(entry->m_pNotify, m_level->Object(0));
  EXPECT_EQ(prone.Entry(rack->GetEntryId()), nullptr);
  // A prone player cannot take it either.
  Send(kContextActionPerformed, &prone);
  EXPECT_FALSE(prone.bazooka);
  EXPECT_TRUE(rack->IsShown());

  // He never left the volume, so he is still on the rack's list and needs no second enter.
  prone.Disable(Player::AVATAR_PRONE);
  Frame();
  EXPECT_NE(prone.Entry(rack->GetEntryId()), nullptr);
  // Leaving withdraws the entry.
  Send(kPlayerLeave, &standing);
  EXPECT_EQ(standing.Entry(rack->GetEntryId()), nullptr);
  EXPECT_EQ(rack->GetNumPlayers(), 1);
}

TEST_F(Rack, TakingTheBazookaHidesTheRackUntilItIsReturnedOrTheDelayAfterItsCarrierDied) {
  RecordingBus lamps({kStGroup});
  Start();
  StPlayer carrier(0, 1), other(1, 2);
  Send(kPlayerEnter, &carrier);
  Send(kPlayerEnter, &other);
  Frame();
  Send(kContextActionPerformed, &carrier);
  EXPECT_TRUE(carrier.bazooka);
  EXPECT_EQ(carrier.bazookaFrom, m_level->Object(0));
  EXPECT_FALSE(rack->IsShown());
  EXPECT_EQ(lamps.heard.back().id, ObjectiveKey::kDisable);
  // Taking the bazooka withdraws the entry from everyone at the rack, not just from the carrier.
  EXPECT_EQ(carrier.Entry(rack->GetEntryId()), nullptr);
  EXPECT_EQ(other.Entry(rack->GetEntryId()), nullptr);
  // Another update must not offer the entry again while the rack is hidden.
  Frame();
  EXPECT_EQ(other.Entry(rack->GetEntryId()), nullptr);
  // A hidden rack hands nothing out.
  Send(kContextActionPerformed, &other);
  EXPECT_FALSE(other.bazooka);

  // Put back: shown again at once.
  carrier.bazooka = false;
  Send(kTimerExpired);
  EXPECT_TRUE(rack->IsShown());
  // The entry is back without an update in between: showing the rack offers it to the listed
  // players itself.
  EXPECT_NE(other.Entry(rack->GetEntryId()), nullptr);

  // Its carrier dies: shown again one delay later.
  Send(kContextActionPerformed, &carrier);
  carrier.bazooka = false;
  Send(kStart);
  // The 3 second delay is 179.82 units. The rack is still hidden at 178.82 and shown at 180.82.
  ESM::Timer::UpdateTimers(3.0f * kStSecond - 1.0f);
  EXPECT_FALSE(rack->IsShown());
  ESM::Timer::UpdateTimers(2.0f);
  EXPECT_TRUE(rack->IsShown());
  Frame();
  EXPECT_NE(carrier.Entry(rack->GetEntryId()), nullptr);
}

// Stands in for the running elimination objective and notes which racks register with it.
class RecordingElimination : public ObjectiveElimination {
 public:
  RecordingElimination() : ObjectiveElimination(nullptr) {}
  void AddBazookaTrigger(BazookaTrigger* trigger) override { racks.push_back(trigger); }
  std::vector<BazookaTrigger*> racks;
};

TEST_F(Rack, InTheEliminationModeTheRackStartsHiddenAndServesTheGeneral) {
  RecordingElimination elimination;
  // The instance and the objective type must both be set before Start, since the rack registers
  // and hides itself while starting.
  ObjectiveElimination::m_pInstance = &elimination;
  g_GameSettings.SetMPLevelObjectiveType(11);
  Start();
  ASSERT_EQ(elimination.racks.size(), 1u);
  EXPECT_EQ(elimination.racks[0], rack);
  EXPECT_FALSE(rack->IsShown());
  StPlayer general(0, 1);
  Send(kPlayerEnter, &general);
  Frame();
  EXPECT_EQ(general.Entry(rack->GetEntryId()), nullptr);
  // A direct request works although the rack is hidden and no entry was offered, and it leaves the
  // rack hidden.
  rack->RequestBazooka(&general);
  EXPECT_TRUE(general.bazooka);
  EXPECT_FALSE(rack->IsShown());
}

TEST_F(Rack, RepeatedEntersNeverOverrunThePlayerList) {
  Start();
  StPlayer repeater(0, 1);
  for (int i = 0; i < 5; ++i) Send(kPlayerEnter, &repeater);
  EXPECT_EQ(rack->GetNumPlayers(), MPStation::kMaxPlayers);
  // One leave frees one slot only, even though the same player fills them all.
  Send(kPlayerLeave, &repeater);
  EXPECT_EQ(rack->GetNumPlayers(), MPStation::kMaxPlayers - 1);
}

// ---- Territory ----

TEST_F(Stations, ATerritorySideIsSeenFromEachTeamAndLeavingClearsIt) {
  struct Case {
    int property;
    int team;
    int seen;
  };
  // The result is 1 on the player's own side and 0 on the other. Property 1 is team 1's land; 0
  // belongs to team 2, and so does 7, so every tested value but 1 counts as team 2's.
  const Case cases[] = {{1, 1, 1}, {1, 2, 0}, {0, 1, 0}, {0, 2, 1}, {7, 1, 0}, {7, 2, 1}};
  for (const Case& c : cases) {
    // The side is a property of the placed object, so each case loads a level of its own and
    // unloads it at the end.
    Load({Placed("Land", "TerritoryTrigger").Int(TerritoryTrigger::kTerritoryKey, c.property)});
    StPlayer player(0, c.team);
    Send(kPlayerEnter, &player);
    EXPECT_EQ(player.GetTerritory(), c.seen) << "side " << c.property << " team " << c.team;
    Send(kPlayerLeave, &player);
    EXPECT_EQ(player.GetTerritory(), TerritoryTrigger::kNoTerritory);
    Unload();
  }
}

}  // namespace
}  // namespace gamescripts_test::objectives
