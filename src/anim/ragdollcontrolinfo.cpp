// Holds only what start-up and the level and frame loops call so far.
#include "anim/ragdollcontrolinfo.h"

namespace Dornal::Anim::Control {

void RagdollControlInfo::InitClass() {}
void RagdollControlInfo::Shutdown() {}

}  // namespace Dornal::Anim::Control
