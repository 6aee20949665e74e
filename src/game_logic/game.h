// Holds only what start-up and the level and frame loops call so far.
#pragma once

#include "game_logic/campaign.h"
#include "game_logic/gameflow.h"
#include "game_logic/levelinfo.h"

// Where the game is: the game flow, the level table and the campaign grid.
class Game {
 public:
  static Game s_Game;
  // Starts the background job thread "Background"; true.
  bool Init(const char* arg);
  GameFlow& GetGameFlow() { return m_gameFlow; }
  LevelInfo& GetLevelInfo() { return m_levelInfo; }
  Campaign& GetCampaign() { return m_campaign; }

 private:
  GameFlow m_gameFlow;
  LevelInfo m_levelInfo;
  Campaign m_campaign;
};
