// Holds only what start-up and the level and frame loops call so far.
#pragma once

class CMPUIHandler {
 public:
  static bool m_bRoundDescriptionShown;
  static bool m_bRoundDescriptionDone;
};
