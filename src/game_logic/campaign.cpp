/*
 * Arranges levels in a grid by campaign and mission number. Init clears the grid and refills it
 * from the level table, and the queries then read it, so Init must run once the table is loaded
 * and again if it changes. The grid points at the table's levels and does not own them.
 */
#include "game_logic/campaign.h"

#include "corelib/sysprint.h"
#include "game_logic/game.h"

namespace {
bool InGrid(int n) { return n >= 0 && n < Campaign::kSize; }
const char* OrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

void Campaign::Init() {
  *this = Campaign{};
  const LevelInfo& levels = Game::s_Game.GetLevelInfo();
  for (uint32_t i = 0; i < levels.GetCount(); ++i) {
    Level* level = levels.GetLevelByIndex(i);
    const int c = level->m_campaignIndex;
    const int m = level->m_missionIndex;
    // An index of -1 keeps a level out of the campaigns on purpose, so it is skipped without a
    // message.
    if (c == -1 || m == -1) continue;
    if (!InGrid(c) || !InGrid(m)) {
      SysPrintMsg("Campaign: level %08x outside the campaign grid (%d:%d)\n", level->m_id, c, m);
      continue;
    }
    bool seen = false;
    // The row is searched before the level goes in, so a campaign is counted at its first level
    // and not again.
    for (int k = 0; k < kSize; ++k) seen = seen || m_grid[c][k];
    if (!seen) ++m_numCampaigns;
    ++m_numMissions[c];
    m_grid[c][m] = level;
  }
}

Level* Campaign::GetLevel(int campaign, int mission) const {
  return InGrid(campaign) && InGrid(mission) ? m_grid[campaign][mission] : nullptr;
}

bool Campaign::IsLevelInCampaign(uint32_t id) const {
  for (const auto& row : m_grid) {
    for (const Level* level : row) {
      if (level && level->m_id == id) return true;
    }
  }
  return false;
}

uint32_t Campaign::GetLevelID(int campaign, int mission) const {
  if (!InGrid(campaign) || !InGrid(mission)) {
    SysPrintMsg("Invalid campaign and mission number (%d:%d).", campaign, mission);
    return LEVEL_SHELL_ID;
  }
  const Level* level = m_grid[campaign][mission];
  return level ? level->m_id : LEVEL_SHELL_ID;
}

void Campaign::GetCurrentCampaignMission(int& campaign, int& mission) const {
  // Set first, so a missing level or one outside the grid gives -1 and -1.
  campaign = mission = -1;
  const Level* current = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  if (!current) return;
  for (int c = 0; c < kSize; ++c) {
    for (int m = 0; m < kSize; ++m) {
      if (m_grid[c][m] == current) {
        campaign = c;
        mission = m;
        return;
      }
    }
  }
}

const char* Campaign::GetCampaignName(int campaign) const {
  if (!InGrid(campaign)) return "";
  for (const Level* level : m_grid[campaign]) {
    if (level) return OrEmpty(level->GetCampaignName());
  }
  return "";
}

const char* Campaign::GetMissionName(int campaign, int mission) const {
  const Level* level = GetLevel(campaign, mission);
  return level ? OrEmpty(level->GetMissionName()) : "";
}

int Campaign::GetNumGameObjectives() const {
  const Level* shell = Game::s_Game.GetLevelInfo().GetLevelByName(LEVEL_SHELL_ID);
  int sum = 0;
  // The walk starts at 0 and stops at the counts, so it relies on campaigns and missions being
  // numbered without gaps.
  for (int c = 0; c < m_numCampaigns && c < kSize; ++c) {
    for (int m = 0; m < m_numMissions[c] && m < kSize; ++m) {
      const Level* level = m_grid[c][m] ? m_grid[c][m] : shell;
      if (level) sum += level->m_objectiveCount;
    }
  }
  return sum;
}
