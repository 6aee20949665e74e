// Holds only what start-up and the level and frame loops call so far.
#include "scene/rigidrendernode.h"

void CRigidRenderNode::InitClass() {}
