// Holds only what the multiplayer avatar set-up needs so far.
#pragma once

// Turns a pad's input into the player's actions; the stand-in knows its pad.
class CPlayerController {
 public:
  explicit CPlayerController(int pad) : m_pad(pad) {}
  int GetPad() const { return m_pad; }

 private:
  int m_pad;
};
