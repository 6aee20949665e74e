// Holds only what the gag actions need so far.
#pragma once

class HudObject;

// The HUD's elements by key. Elements file themselves when they are built; none are built
// from data yet.
class HudManager {
 public:
  // A second element under one key replaces the first.
  static void AddObject(int key, HudObject& object);
  static void RemoveObject(int key);
  // Null when no element has that key.
  static HudObject* GetObject(int key);
};
