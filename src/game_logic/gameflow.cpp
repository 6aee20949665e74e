// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/gameflow.h"

#include "game_logic/game.h"
#include "game_logic/gamesettings.h"

namespace {
constexpr uint32_t kLastCampaign = SETTINGS_PROFILE + 3924;
constexpr uint32_t kLastMission = SETTINGS_PROFILE + 3928;
}  // namespace

void GameFlow::SetLevelFinished(bool finished) {
  m_levelFinished = finished;
  if (!finished || g_GameSettings.IsMultiplayer() || !g_GameSettings.GetMissionSuccess()) return;
  int campaign = -1;
  int mission = -1;
  Game::s_Game.GetCampaign().GetCurrentCampaignMission(campaign, mission);
  g_GameSettings.SetWord(kLastCampaign, static_cast<uint32_t>(campaign + 1));
  g_GameSettings.SetWord(kLastMission, static_cast<uint32_t>(mission + 1));
}

void GameFlow::StartDelayedEndLevel(bool success, float seconds) {
  m_delayedEndSuccess = success;
  m_endTimer = seconds;
}

void GameFlow::UpdateEndTimer(float dt) {
  m_endTimer -= dt * (1.0f / 59.94f);
  if (m_endTimer > 0.0f) return;
  g_GameSettings.SetMissionSuccess(m_delayedEndSuccess != 0);
  SetLevelFinished(true);
  m_endTimer = 0.0f;
}
