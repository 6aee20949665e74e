/*
 * Turns the statistics of a level into flags in the save data. EvaluateBonusObjectives gathers the
 * inputs, and Evaluate compares them with fixed limits, working from its arguments alone. A
 * condition that fails leaves its flag as it was, so feats from earlier levels stay.
 */
#include "game_logic/bonusobjectivemanager_local.h"

#include <cstring>

#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "player/player.h"
#include "scene/scene.h"

namespace {

// How far the scene's player ends below its maximum health; 0 without a player.
float PlayerHealthShortfall() {
  const Player* player = CScene::GetAvatarPlayer(0);
  return player ? player->GetHealthMax() - player->GetHealth() : 0.0f;
}

}  // namespace

void SBonusObjectives::Reset() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

SBonusObjectives* BonusObjectiveManager::GetSaved() {
  // This is a view of the save bytes, not a copy, so a flag set through it is at once part of the
  // save data.
  return reinterpret_cast<SBonusObjectives*>(g_GameSettings.Core()->m_saveData.m_bonusObjectives);
}

void BonusObjectiveManager::EvaluateBonusObjectives(GameplayStatManager* stats) {
  if (!stats) return;
  Evaluate(*stats, *GetSaved(), PlayerHealthShortfall());
}

void BonusObjectiveManager::Evaluate(const GameplayStatManager& stats, SBonusObjectives& out, float healthShortfall) {
  auto set = [&out](int flag, bool condition) {
    if (condition) out.m_flags[flag] = 1;
  };
  const int hits = stats.GetStatValue(STAT_HITS, -1);
  const bool allHead = hits > 0 && hits == stats.GetStatValue(STAT_HITS, HITS_HEAD);
  // Hits that all went to the head are taken out here because that case heads both chains; the
  // other places count when it fails.
  const bool onlyAt = hits > 0 && !allHead;
  auto allAt = [&](int where) { return onlyAt && hits == stats.GetStatValue(STAT_HITS, where); };

  // Flags 0-1 and 2-5 are two if-else chains over where the hits landed.
  set(0, allHead);
  set(1, allAt(HITS_GROIN));
  set(2, allHead);
  set(3, allAt(HITS_LEFT_ARM));
  set(4, !allAt(HITS_LEFT_ARM) && allAt(HITS_LEFT_LEG));
  set(5, !allAt(HITS_LEFT_ARM) && !allAt(HITS_LEFT_LEG) && allAt(HITS_RIGHT_ARM));
  set(6, hits == 0);
  set(7, healthShortfall > 10.0f);
  set(8, stats.GetStatValue(STAT_KILLS, KILLS_TANKS) > 9);

  // Without a shot there is no accuracy to judge, and flags 9 to 11 are left alone. An accuracy of
  // 0.8 sets 9 and 10.
  if (stats.GetStatValue(STAT_SHOTS_FIRED, -1) > 0) {
    const float accuracy = stats.GetAccuracy();
    set(9, accuracy >= 0.5f);
    set(10, accuracy >= 0.75f);
    set(11, accuracy >= 1.0f);
  }
  const int rallies = stats.GetStatValue(STAT_RALLY_BAR_FILLED, -1);
  set(12, rallies > 0);
  set(13, rallies > 2);
  set(14, rallies > 4);
  const int kills = stats.GetStatValue(STAT_KILLS, -1);
  set(15, kills > 49);
  set(16, kills > 99);
  set(17, kills > 14 && stats.GetStatValue(STAT_KILLS, KILLS_STICK_GRENADES) > 14);
  set(18, stats.GetStatValue(STAT_PLAYER_SQUAD_DEATHS, -1) == 0);
}
