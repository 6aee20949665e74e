// Holds only what start-up and the level and frame loops call so far.
#pragma once

class LevelInfo;
class Level;

// The campaign grid: up to five campaigns of up to five missions.
class Campaign {
 public:
  static constexpr int kSize = 5;
  // Builds the grid from the levels' campaign and mission indices.
  void Init(const LevelInfo& levels);
  // The cell that holds the current level, or -1 and -1.
  void GetCurrentCampaignMission(int& campaign, int& mission) const;

 private:
  Level* m_grid[kSize][kSize] = {};
  int m_numCampaigns = 0;
  int m_numMissions[kSize] = {};
  const LevelInfo* m_levels = nullptr;
};
