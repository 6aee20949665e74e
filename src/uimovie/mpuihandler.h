// Holds only what start-up, the level and frame loops and the multiplayer round end call so far.
#pragma once

class CMPUIHandler {
 public:
  static bool m_bRoundDescriptionShown;
  static bool m_bRoundDescriptionDone;
  // The end of a round shows only the final statistics (a map cycle of one map).
  static bool m_bShowFinalStatsOnly;
};
