#pragma once
// The game object: the program's background job thread "Background" and the three records that
// say where the game is: the game flow, the level table and the campaign grid.

#include "game_logic/campaign.h"
#include "game_logic/gameflow_local.h"
#include "game_logic/levelinfo.h"
#include "system/jobthread.h"

class Game : public Thread {
 public:
  static Game s_Game;

  Game() = default;
  // Starts the job thread: three job records and a 98,304-byte stack. The text is not used;
  // true.
  bool Init(const char* arg);
  GameFlow& GetGameFlow() { return m_gameFlow; }
  LevelInfo& GetLevelInfo() { return m_levelInfo; }
  Campaign& GetCampaign() { return m_campaign; }

 private:
  GameFlow m_gameFlow;
  LevelInfo m_levelInfo;
  Campaign m_campaign;
};
