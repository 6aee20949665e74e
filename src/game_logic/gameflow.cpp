/*
 * Ends a level, at once or after a delay, and records a won single-player mission in the profile.
 * A delayed end keeps its outcome until the countdown runs out, then takes the same path as a
 * direct one.
 */
#include "game_logic/gameflow_local.h"

#include "game_logic/game.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"

void GameFlow::SetLevelFinished(bool finished) {
  m_levelFinished = finished;
  if (!finished || g_GameSettings.IsMultiplayer()) return;
  // A single-player level's end, won or lost, lists its casualties in the profile.
  GameplayStatManager::ListCasualties();
  if (!g_GameSettings.GetMissionSuccess()) return;
  int campaign = -1;
  int mission = -1;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
  SPlayerProfile* profile = g_GameSettings.GetProfile();
  profile->m_lastCompletedCampaign = campaign + 1;
  profile->m_lastCompletedMission = mission + 1;
  g_GameSettings.CompileCompletedObjectivesInfo();
}

void GameFlow::StartDelayedEndLevel(bool success, float seconds) {
  m_delayedEndSuccess = success;
  m_endTimer = seconds;
}

void GameFlow::UpdateEndTimer(float dt) {
  m_endTimer -= dt * (1.0f / 59.94f);
  if (m_endTimer > 0.0f) return;
  // The outcome is set first because SetLevelFinished reads it to decide whether to record the
  // mission.
  g_GameSettings.SetMissionSuccess(m_delayedEndSuccess != 0);
  SetLevelFinished(true);
  m_endTimer = 0.0f;
}
