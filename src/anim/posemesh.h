// Holds only what smart-object definitions call so far.
#pragma once

#include <memory>
#include <vector>

class ShapeFile;

namespace Dornal::Anim::Pose {

// A skinned mesh over an asset, shared by reference count (freed with its last reference).
class Mesh {
 public:
  // Null for null data or a size of 0 or less.
  static std::shared_ptr<Mesh> Alloc(void* data, int size);

  // Binds one texture file to the mesh (in call order).
  void Bind(ShapeFile* texture);

  const void* GetData() const { return m_data; }
  int GetSize() const { return m_size; }
  const std::vector<ShapeFile*>& GetBoundTextures() const { return m_textures; }

 private:
  const void* m_data = nullptr;
  int m_size = 0;
  std::vector<ShapeFile*> m_textures;
};

}  // namespace Dornal::Anim::Pose
