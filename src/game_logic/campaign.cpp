// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/campaign.h"

#include "game_logic/levelinfo.h"
#include "platform/os/os.h"

void Campaign::Init(const LevelInfo& levels) {
  *this = Campaign{};
  m_levels = &levels;
  for (uint32_t i = 0; i < levels.GetCount(); ++i) {
    Level* level = levels.GetLevelByIndex(i);
    const int c = level->m_campaignIndex;
    const int m = level->m_missionIndex;
    if (c == -1 || m == -1) continue;
    // The grid is five by five; other indices stay out of it.
    if (c < 0 || c >= kSize || m < 0 || m >= kSize) {
      OSReport("Campaign: level %08x outside the campaign grid (%d:%d)\n", level->m_id, c, m);
      continue;
    }
    if (m_numMissions[c] == 0) ++m_numCampaigns;
    ++m_numMissions[c];
    m_grid[c][m] = level;
  }
}

void Campaign::GetCurrentCampaignMission(int& campaign, int& mission) const {
  campaign = mission = -1;
  const Level* current = m_levels ? m_levels->GetCurrentLevel() : nullptr;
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
