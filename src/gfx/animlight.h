// Holds only what the scripted gags need so far.
#pragma once

#include "scene/observer.h"

// An animated light; its observers hear when it is destroyed.
class CAnimLight : public ISubject {};
