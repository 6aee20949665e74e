// Holds only what start-up and the level and frame loops call so far.
#pragma once

class SubtitleHandler {
 public:
  static void UpdateSubtitles(float dt);
  static void Draw();
  static void RestartSubtitles();
  static void ShutdownSubtitles();
};
