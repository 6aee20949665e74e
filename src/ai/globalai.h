#pragma once
// The AI subsystem's façade: the managers are made once at program start-up, started, reset and
// shut down with each level, and the level-wide ones updated once a frame. The brains are not
// updated here: each soldier or vehicle updates its own.

namespace AI {

class GlobalAI {
 public:
  // Once, from the program's class set-up.
  static void InitClass();
  // Each level, from the AI fix-up phase of its load.
  static void Startup();
  // On a level restart.
  static void Reset();
  // At level end.
  static void Shutdown();
  // Once a frame from the scene's update, between the nodes' BeginUpdate and UpdateAI; the
  // argument is the frame step in frames.
  static void Update(float frames);
};

}  // namespace AI
