// Holds only what the pad controller needs so far.
#pragma once

class Player;

// A context-sensitive action offered to the player (a door, a mounted gun, a pickup).
class CSAEntry {
 public:
  virtual ~CSAEntry() = default;
  // The use button's level every frame while the action is in focus, so that the action sees
  // how long it is held.
  virtual void UpdatePlayerCSAInput(Player* /*player*/, int /*value*/) {}
};
