// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Dornal::Anim::Control {

class RagdollControlInfo {
 public:
  static void InitClass();
  static void Shutdown();
};

}  // namespace Dornal::Anim::Control
