// Holds only what start-up and the level and frame loops call so far.
#include "anim/taskfactory.h"

namespace Dornal::Anim::Pose {

void TaskFactory::InitClass() {}
void TaskFactory::Shutdown() {}

}  // namespace Dornal::Anim::Pose
