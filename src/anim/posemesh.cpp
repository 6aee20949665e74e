// Holds only what smart-object definitions call so far.
#include "anim/posemesh.h"

#include <new>

namespace Dornal::Anim::Pose {

std::shared_ptr<Mesh> Mesh::Alloc(void* data, int size) {
  if (!data || size <= 0) return nullptr;
  Mesh* mesh = new (std::nothrow) Mesh;
  if (!mesh) return nullptr;
  mesh->m_data = data;
  mesh->m_size = size;
  return std::shared_ptr<Mesh>(mesh);
}

void Mesh::Bind(ShapeFile* texture) { m_textures.push_back(texture); }

}  // namespace Dornal::Anim::Pose
