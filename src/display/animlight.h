// Holds only what the scripted gags need so far.
#pragma once

#include "scene/scenenode.h"

// An animated light, a scene node; its observers hear when it is destroyed.
class CAnimLight : public SceneNode {};
