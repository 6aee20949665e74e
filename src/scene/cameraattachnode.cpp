// Holds only what start-up and the level and frame loops call so far.
#include "scene/cameraattachnode.h"

void CameraAttachNode::Reset() {}
