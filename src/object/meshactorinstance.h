// Holds only what the scripted gags call so far.
#pragma once

#include <cstdint>

namespace MeshActor {

// A placed mesh actor: the level object that shows meshes linked to it.
class Instance {
 public:
  // Links the mesh of that base-name CRC to this actor.
  void Link(uint32_t meshKey);
};

}  // namespace MeshActor
