#pragma once
// Dialogue subtitles. When a sound with a subtitle starts, its alias CRC (also the string id of
// the subtitle text) comes to DisplaySubtitle, which cuts the text into lines of at most 35
// characters, each with its own start time, and queues them. Each frame UpdateSubtitles moves the
// lines that came due into four display slots and Draw prints them centred near the bottom of the
// screen. Everything is static: one set of subtitles for the whole program.
//
// Text markup: a leading "^" shows the subtitle even with the player's subtitles option off; a
// "{AABBGGRR}" block (hexadecimal, at least two digits) colours every line, and the text starts
// after its "}"; "[seconds]" ends a line and delays the next one; "|" ends a line.

#include <cstdint>

#include "corelib/color.h"
#include "system/znk_list.h"

class CFont;

// One queued line.
struct SubtitleLine {
  float startDelay = 0.0f;  // seconds still to wait
  CColor colour{255, 255, 255, 255};
  char text[60] = {};  // at most 35 characters, zero-terminated
};

// The lines waiting to be shown, over a pool of SubtitleHandler::kQueueSize nodes.
extern znk::list<SubtitleLine> g_subtitle_queue;
extern int32_t g_subtitle_queue_initialized;

class SubtitleHandler {
 public:
  static constexpr int kNumLines = 4;
  static constexpr int kMaxLineChars = 35;
  static constexpr int kQueueSize = 30;
  static constexpr unsigned int kFontFace = 0xfd0b0fe4;
  static constexpr int kFontSize = 16;
  // Untimed subtitles show four lines at a time, this long each group.
  static constexpr float kUntimedGroupSeconds = 8.0f;
  // Shown lines stay this long each once nothing more waits.
  static constexpr float kSecondsPerShownLine = 2.0f;
  static constexpr float kSecondsPerFrame = 0.016683351f;
  static constexpr float kTextScale = 0.8f;

  // Level load: the queue's pool (when it has none) and the fonts.
  static void StartupSubtitles();
  static void LoadFonts();
  // Level shutdown: the queue and its pool go, nothing is shown.
  static void ShutdownSubtitles();
  static void RestartSubtitles();
  // Nothing shown and nothing waiting; the pool stays.
  static void KillCurrentSubtitles();
  static void ClearText();
  static void SetText(int line, const char* text);
  // A string id without text changes nothing.
  static void DisplaySubtitle(unsigned int id);
  // dt in frames; nothing counts down while the game is paused.
  static void UpdateSubtitles(float dt);
  static void UpdatePositions();
  static void Draw();
  // value = the hexadecimal number from first to last inclusive; true when every character there
  // is a digit and first lies before last.
  static bool HexToDecimal(unsigned int& value, const char* first, const char* last);

  static CFont* m_aFont[kNumLines];
  static CColor m_aSubtitleColors[kNumLines];
  static uint16_t m_aSubtitleText[kNumLines][kMaxLineChars + 1];
  static float m_afPosX[kNumLines];
  static float m_afPosY[kNumLines];
  static int32_t m_bTextChanged;
  static float m_fTimeUntilClear;

 private:
  static void CreateQueue();
  static void QueueLines(const char* text, CColor colour, bool timed);
};
