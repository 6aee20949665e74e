// Holds only what the pad controller and the heads-up display need so far.
#pragma once

#include <cstdint>

class Player;

// A context-sensitive action offered to the player (a door, a mounted gun, a pickup).
class CSAEntry {
 public:
  virtual ~CSAEntry() = default;
  // The use button's level every frame while the action is in focus, so that the action sees
  // how long it is held.
  virtual void UpdatePlayerCSAInput(Player* /*player*/, int /*value*/) {}

  static constexpr int kPromptCapacity = 128;  // 127 characters and the terminator

  int32_t m_id = 0;        // 0: none
  uint32_t m_iconCrc = 0;  // the HUD art shown with the prompt
  bool m_showPrompt = false;
  char m_promptText[kPromptCapacity] = {};
};
