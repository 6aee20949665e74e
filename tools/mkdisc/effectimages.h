#pragma once
// The sample level's effect art, made in code: the soft blob a character's shadow projector
// throws on the ground, the grid of bullet holes its decals take their variants from, and the
// star of the player's rifle's muzzle flash.

#include <cstdint>
#include <vector>

namespace mkdisc {

// An image archive of one black disc whose alpha falls off towards its rim: the projector pass
// lays the texture's colour over the ground by its alpha, so only the alpha says how dark.
std::vector<uint8_t> ShadowImageArchive();

// An image archive of one picture holding 2 x 2 bullet holes (a decal type's horizCount and
// vertCount of 2), each a dark hole in a paler ring of chipped surface on a clear ground.
std::vector<uint8_t> BulletHoleImageArchive();

// A static-mesh record of the rifle's muzzle flash: three crossed boxes of flame colour, about
// 0.06 across, centred on the mesh's origin (the muzzle joint it is hung at).
std::vector<uint8_t> RifleFlashMesh();

}  // namespace mkdisc
