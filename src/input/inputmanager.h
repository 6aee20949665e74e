// Holds only what start-up, the level and frame loops, the gag actions and the multiplayer
// round call so far.
#pragma once

#include <cstdint>

// A key map: pairs {event id, button code} ended by an event id of 0xffff.
struct KEYMAP {
  uint16_t event;
  uint16_t button;
};

extern KEYMAP g_keymap;

class CInputManager {
 public:
  static constexpr int kNumPads = 4;

  // The last rumble asked of a pad, and how much of it is left.
  struct Feedback {
    int motorSet = 0;
    int motor = 0;
    float strength = 0.0f;
    float seconds = 0.0f;
    float left = 0.0f;  // seconds; 0 once stopped
  };

  void Init();
  void SetKeymap(int pad, KEYMAP* keymap);
  // Latches the pads for this frame and runs down the rumbles (dt in frames of 1/59.94 s).
  void Update(float dt);
  void Reset();
  // A blocked pad does not rumble.
  void SetBlockVibrations(bool block, int pad);
  // Rumbles the pad's motor at that strength for that many seconds; zeros stop it. Pads
  // outside 0-3 are ignored.
  void SetFeedback(int pad, int motorSet, int motor, float strength, float seconds);
  // Null for pads outside 0-3.
  const Feedback* GetFeedback(int pad) const;
  // Whether any pad gives input this frame.
  bool GetInputAnyDevice();
  // Whether the pad is plugged in and readable.
  bool IsReady(int pad);
  void Unload();

 private:
  Feedback m_feedback[kNumPads];
  bool m_blocked[kNumPads] = {};
};

extern CInputManager g_inputMgr;
