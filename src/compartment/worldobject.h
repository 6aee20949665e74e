// Holds only what start-up and the level and frame loops call so far.
#pragma once

// The level's streamed world.
class CWorldObject {
 public:
  void BeginUpdate(float dt);
  void ReleaseCompartmentsSync(int arg);
};

// Waits until the world's requested compartments are in.
void WaitForCompartmentsToLoad();
