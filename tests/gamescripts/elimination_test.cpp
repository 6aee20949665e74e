// The elimination objective with recording stand-ins: who scores, the round end at the limit,
// the general's class, the bazooka's spawn points and the respawn of an untaken bazooka.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/mpstationtriggers.h"
#include "gamescripts/objectiveelimination.h"
#include "mpavatarfake.h"
#include "statemachine/esmtimer.h"

namespace gamescripts_test::objectives {
namespace {

// Plays rounds of the elimination objective in a small level and checks what it reports. Start()
// loads the objective as record 0, followed by bazooka objects, a crate and a rack, and has to run
// first in a test because it sets elim. The tests then hand the general's role around, report
// kills and let frames or timers pass. Pickups placed and removed land in two file-level lists
// through hooks, while points, texts, narration and round ends are read from Rec().
constexpr uint32_t kElStartEvent = 2;
const CVector3 kElSpawnAt[] = {{10.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f}, {30.0f, 0.0f, 0.0f}};

struct ElPlaced {
  CVector3 at;
  DumpObject* pickup;
};
std::vector<ElPlaced> s_elPlaced;
std::vector<DumpObject*> s_elRemoved;

DumpObject* ElPlace(const CMatrix& m) {
  // The handle is only an address to compare and must not be dereferenced. It is built from the
  // list size before the push, so the first is 0x1000, the second 0x1010, and no two placements in
  // a test share one.
  auto* pickup = reinterpret_cast<DumpObject*>(uintptr_t(0x1000 + 0x10 * s_elPlaced.size()));
  s_elPlaced.push_back({CVector3(m.m[3][0], m.m[3][1], m.m[3][2]), pickup});
  return pickup;
}
void ElRemove(DumpObject* pickup) { s_elRemoved.push_back(pickup); }

class Elimination : public ObjectiveTest {
 protected:
  void SetUp() override {
    ObjectiveTest::SetUp();
    // The lists outlive a test, so leftovers would shift both the counts and the handles.
    s_elPlaced.clear();
    s_elRemoved.clear();
    // The hooks must be in place before Start(), since the level start already places a bazooka.
    ObjectiveElimination::SetPickupHooks({ElPlace, ElRemove});
    MathFunSRandom(3);
  }
  void TearDown() override {
    ObjectiveElimination::ResetPickupHooks();
    ObjectiveTest::TearDown();
  }
  // The objective, then `spawns` bazooka spawn points and a multiplayer object of another name.
  void Start(int spawns = 3, std::vector<std::pair<uint32_t, float>> floats = {}) {
    tools::PropFieldRecord objective = Placed("Elim", "ObjectiveElimination").Int(ObjectiveKey::kScoreLimit, 3);
    for (auto [key, value] : floats) objective.Float(key, value);
    std::vector<tools::PropFieldRecord> level = {objective};
    // Positions repeat every three objects, so Bazooka3 stands at x 10 again. They all have y 0
    // and x of at least 10, which later checks use to recognise a spawn point.
    for (int i = 0; i < spawns; ++i)
      level.push_back(Placed(("Bazooka" + std::to_string(i)).c_str(), "MPObject", kElSpawnAt[i % 3]));
    // Same class as the spawn points but another name, so counting it would break the expected
    // zero in the last test.
    level.push_back(Placed("AmmoCrate", "MPObject"));
    level.push_back(Placed("Rack", "BazookaTrigger"));
    g_GameSettings.SetMPLevelObjectiveType(ObjectiveElimination::kObjectiveType);  // the rack asks at its start
    Load(level);
    elim = Objective<ObjectiveElimination>();
    ASSERT_NE(elim, nullptr);
    ASSERT_EQ(ObjectiveElimination::m_pInstance, elim);
    m_level->Trigger(0, 1);
    // The rack is addressed as the last record, so further records must be pushed before it.
    m_level->Trigger(int(level.size()) - 1, 1);  // the rack starts and registers
    LevelStart();
    ASSERT_NE(elim->GetBazookaTrigger(), nullptr) << "the level's rack registers with the objective";
  }

  ObjectiveElimination* elim = nullptr;
};

TEST_F(Elimination, OnlyTheGeneralScoresAndNeverForATeamKill) {
  Start();
  // The second argument is the team: general and mate share team 1, enemy and other are on team 2.
  MpAvatar general(0, 1), enemy(1, 2), mate(2, 1), other(3, 2);
  elim->AssignGeneral(&general, true);
  elim->PlayerKilled(&general, &enemy);
  elim->PlayerKilled(&general, &enemy);
  elim->PlayerKilled(&general, &general);
  elim->PlayerKilled(&general, &mate);
  elim->PlayerKilled(&other, &general);
  elim->PlayerKilled(&enemy, &enemy);
  elim->PlayerKilled(nullptr, &enemy);
  // Two enemy kills give 1 each and the general's suicide takes 1 away, so the team stands at 1 +
  // 1 - 1 = 1. The team kill, the kills by others and the null killer leave no entry.
  const std::vector<std::pair<IAvatarContext*, int>> expected = {{&general, 1}, {&general, 1}, {&general, -1}};
  EXPECT_EQ(Rec().points, expected);
  EXPECT_EQ(Rec().teamScores[0], 1);
  // Without teams a kill of someone who would be a team mate scores.
  Rec().teamGame = false;
  elim->PlayerKilled(&general, &mate);
  EXPECT_EQ(Rec().points.back(), (std::pair<IAvatarContext*, int>{&general, 1}));
}

TEST_F(Elimination, TheThirdPointEndsTheRoundInTheNextFrame) {
  Start();
  MpAvatar general(0, 2), enemy(1, 1);
  elim->AssignGeneral(&general, true);
  for (int i = 0; i < 3; ++i) elim->PlayerKilled(&general, &enemy);
  // The third kill reaches the limit of 3 set in Start(), but PlayerKilled itself reports no round
  // end; that happens in the frame run next.
  EXPECT_TRUE(Rec().roundEnds.empty());
  Run(1, 1.0f);
  ASSERT_EQ(Rec().roundEnds.size(), 1u);
  EXPECT_EQ(Rec().roundEnds[0].winner, TEAM_2);
  EXPECT_EQ(elim->GetGeneralAvatar(), nullptr);
  // Further frames must not report the same round end again.
  Run(3, 1.0f);
  EXPECT_EQ(Rec().roundEnds.size(), 1u);
}

TEST_F(Elimination, TakingTheBazookaMakesAGeneralAndUsingItUpGivesHisClassBack) {
  Start();
  ASSERT_EQ(s_elPlaced.size(), 1u) << "the level start places the first bazooka";
  EXPECT_EQ(Rec().texts.back().id, ObjectiveElimination::kTextBazookaPlaced);
  MpAvatar player(1, 2);
  player.mpClass = 2;
  elim->AssignGeneral(&player, true);
  EXPECT_EQ(elim->GetGeneralAvatar(), &player);
  EXPECT_EQ(player.mpClass, 4);
  EXPECT_EQ(player.savedClass, 2);
  EXPECT_EQ(player.bazookasTaken, 1) << "the rack hands the general its bazooka";
  EXPECT_EQ(elim->GetBazookaPickup(), nullptr);
  EXPECT_EQ(Rec().texts.back().id, ObjectiveElimination::kTextNewGeneral);
  EXPECT_EQ(Rec().texts.back().player, &player);
  EXPECT_EQ(Rec().narration.back(), (Narration{true, ObjectiveElimination::kNarrateTeamGeneral, 2}));

  // Passing false ends the role: class 4 goes back to the saved 2, and a second bazooka is placed
  // for the next general.
  elim->AssignGeneral(&player, false);
  EXPECT_EQ(elim->GetGeneralAvatar(), nullptr);
  EXPECT_EQ(player.mpClass, 2);
  EXPECT_EQ(s_elPlaced.size(), 2u);
}

TEST_F(Elimination, AnUntakenDroppedBazookaMovesAfterTheDelayUnlessTakenAgain) {
  Start();
  EXPECT_FLOAT_EQ(elim->GetRespawnDelay(), 5.0f * 59.94f);
  EXPECT_EQ(elim->GetBazookaAmmo(), -1);
  // Both passes share one level, so the second inherits the pickups of the first and compares with
  // the count in placed instead of a fixed number.
  for (bool takenAgain : {false, true}) {
    MpAvatar general(0, 1);
    elim->AssignGeneral(&general, true);
    general.dying = true;
    Run(1, 1.0f);
    EXPECT_EQ(elim->GetGeneralAvatar(), nullptr);
    EXPECT_EQ(general.mpClass, 4) << "a dead general's class is not given back";
    // The player code drops his gear and tells the objective.
    CMatrix where;
    where.BuildTrans(CVector3(5.0f, 5.0f, 0.0f));
    elim->SpawnBazooka(&where);
    DumpObject* dropped = elim->GetBazookaPickup();
    m_level->Trigger(0, kElStartEvent);
    const size_t placed = s_elPlaced.size();
    // The delay is 5 * 59.94 = 299.7 frames, so 299 is just short of it and one more frame passes
    // it.
    ESM::Timer::UpdateTimers(299.0f);
    EXPECT_EQ(s_elPlaced.size(), placed);
    if (takenAgain) elim->AssignGeneral(&general, true);
    ESM::Timer::UpdateTimers(1.0f);
    if (takenAgain) {
      EXPECT_EQ(s_elPlaced.size(), placed);
      // The list can still hold the pickup removed in the first pass, so only its last entry is
      // compared.
      EXPECT_TRUE(s_elRemoved.empty() || s_elRemoved.back() != dropped);
      elim->AssignGeneral(nullptr, true);
    } else {
      ASSERT_EQ(s_elPlaced.size(), placed + 1);
      EXPECT_EQ(s_elRemoved.back(), dropped);
      // The drop was at y 5, so y 0 shows that the bazooka moved.
      EXPECT_FLOAT_EQ(s_elPlaced.back().at.y, 0.0f) << "at a spawn point";
      EXPECT_EQ(Rec().texts.back().id, ObjectiveElimination::kTextBazookaPlaced);
    }
  }
}

TEST_F(Elimination, SpawnPointsAreTheBazookaObjectsUpToEight) {
  Start(0, {{ObjectiveElimination::kBazookaRespawnDelay, 2.0f}});
  EXPECT_FLOAT_EQ(elim->GetRespawnDelay(), 2.0f * 59.94f);
  EXPECT_EQ(elim->GetNumSpawnPoints(), 0);
  EXPECT_TRUE(s_elPlaced.empty()) << "no spawn point places nothing";
  // A null matrix leaves the choice of place to the objective, which has no spawn point to choose
  // here.
  elim->SpawnBazooka(nullptr);
  EXPECT_TRUE(s_elPlaced.empty());
  Unload();
  Start(9);
  // Nine objects are offered and the ninth is left out, so index 7 is the last valid one.
  EXPECT_EQ(elim->GetNumSpawnPoints(), 8);
  EXPECT_STREQ(elim->GetSpawnPoint(7)->GetName(), "Bazooka7");
  // Repeated placements give each pick a chance to go wrong; an x below 10 would be no spawn
  // point.
  for (int i = 0; i < 40; ++i) elim->SpawnBazooka(nullptr);
  for (const ElPlaced& p : s_elPlaced) EXPECT_GE(p.at.x, 10.0f);
}

}  // namespace
}  // namespace gamescripts_test::objectives
