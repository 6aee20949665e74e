#pragma once
// The memory-card commands of the movies: starting the card, creating, saving, loading, listing
// and deleting single-player profiles as jobs of the load/save manager, answering the messages
// the card shows, and the requests for the shown message and the profile's completed levels.
// While a job runs the UI stays in game state 12; when it ends, the job's result goes back to
// the script function whose name the movie gave as the command's first item.

#include <cstdint>

#include "userinterface/vyx/uimanager.h"

struct SPlayerProfile;

// A profile's difficulty: -1 while none was chosen.
enum EDifficultySetting : int32_t {
  DIFFICULTY_NONE = -1,
  DIFFICULTY_RECRUIT = 0,
  DIFFICULTY_VETERAN = 1,
  DIFFICULTY_ELITE = 2,
  DIFFICULTY_HERO = 3,
};

class CUILoadSaveHandler {
 public:
  // Registers the fourteen commands and two requests with the command bridge; Shutdown takes
  // all sixteen down.
  static void Initialize();
  static void Shutdown();

  // The game state the running job's completion puts back; 0 between jobs.
  static CUIManager::eGameState m_ePreviousState;
};

// Applies the profile's volumes, subtitles and sound mode to the settings in force and the mixer.
void LoadPlayerSettings(const SPlayerProfile& profile);

// Gives each level of the campaign grid, in campaign and mission order, the next of the
// profile's mission records with its campaign, mission, `difficulty` and completed bit; the
// records after the last level keep what they hold.
void InitializeProfileFinishedLevelData(SPlayerProfile& profile, bool completed, EDifficultySetting difficulty);
