// Holds only what start-up and the level and frame loops call so far.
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
  void Init();
  void SetKeymap(int pad, KEYMAP* keymap);
  // Latches the pads for this frame.
  void Update(float dt);
  void Reset();
  void SetBlockVibrations(bool block, int pad);
  void SetFeedback(int pad, int effect, int motor, float strength, float duration);
  // Whether any pad gives input this frame.
  bool GetInputAnyDevice();
  // Whether the pad is plugged in and readable.
  bool IsReady(int pad);
  void Unload();
};

extern CInputManager g_inputMgr;
