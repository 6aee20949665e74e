#pragma once
// Box tests against plane sets. A plane (normal n, distance d) has a box outside when
// n.c - d > r, r being the box's extent along n, and straddling when n.c - d >= -r. Planes are
// tested only where the mask has their bit.

#include <cstdint>

#include "compartment/cptimage.h"
#include "corelib/math_plane.h"

// -1 when a tested plane has the box outside; else the mask of the planes that straddle it.
int CullMinMaxBox(const float min[3], const float max[3], const CPlane* planes, uint32_t mask);
int CullBox(const CptBox& box, const CPlane* planes, uint32_t mask);
// True when the box lies wholly inside the tested planes of an anti-frustum (none has it
// outside or straddling): what it holds is hidden.
bool HiddenByAntiFrustum(const float min[3], const float max[3], const CPlane* planes, uint32_t mask);
