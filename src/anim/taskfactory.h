// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Dornal::Anim::Pose {

class TaskFactory {
 public:
  static void InitClass();
  static void Shutdown();
};

}  // namespace Dornal::Anim::Pose
