// Holds only what start-up, the level loader, the level and frame loops and the scripted gags
// call so far.
#pragma once

#include <cstdint>

class SubtitleHandler {
 public:
  // Prepares the subtitles for a level: none shown.
  static void StartupSubtitles();
  static void UpdateSubtitles(float dt);
  static void Draw();
  static void RestartSubtitles();
  static void ShutdownSubtitles();
  // Shows the subtitle of a sound alias. No subtitle texts are loaded yet: the alias is kept
  // as the one shown.
  static void DisplaySubtitle(uint32_t aliasKey);
  // Takes the subtitle on screen away.
  static void KillCurrentSubtitles();
  // The alias whose subtitle is shown, 0 for none.
  static uint32_t GetDisplayedSubtitle() { return s_shown; }

 private:
  static uint32_t s_shown;
};
