#pragma once
// The campaign grid: up to five campaigns of up to five missions, each cell a level of the
// game's level table.

#include <cstdint>

class Level;

class Campaign {
 public:
  static constexpr int kSize = 5;

  Campaign() = default;
  // Builds the grid from the level table's campaign and mission indices; indices outside 0..4
  // keep a level out of the grid (debug print).
  void Init();
  bool IsLevelInCampaign(uint32_t id) const;
  // The cell's level id; the shell's id for an empty cell or numbers outside 0..4.
  uint32_t GetLevelID(int campaign, int mission) const;
  // The cell that holds the current level, or -1 and -1.
  void GetCurrentCampaignMission(int& campaign, int& mission) const;
  // The campaign name of its first existing mission; "" when none exists.
  const char* GetCampaignName(int campaign) const;
  // The mission name of the cell's level; "" for an empty cell.
  const char* GetMissionName(int campaign, int mission) const;
  // The objective counts of the campaigns' missions summed (an empty cell counts the shell's).
  int GetNumGameObjectives() const;
  int GetNumCampaigns() const { return m_numCampaigns; }
  int GetNumMissions(int campaign) const { return campaign >= 0 && campaign < kSize ? m_numMissions[campaign] : 0; }
  // The cell's level, or null.
  Level* GetLevel(int campaign, int mission) const;

 private:
  Level* m_grid[kSize][kSize] = {};
  int32_t m_numCampaigns = 0;
  int32_t m_numMissions[kSize] = {};
};
