// Holds only what smart-object definitions, skinned drawing and the skinned materials' texture
// adjust vectors call so far.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CDrawContext;
class ShapeFile;
namespace QelGL {
class Model;
}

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

  // The graphics model drawn, set by whoever makes the mesh. A part whose name begins with '*'
  // is translucent: the translucent word becomes 0 and the mesh gets a translucent pass.
  void SetModel(QelGL::Model* model);
  QelGL::Model* GetModel() const { return m_pModel; }
  bool HasTranslucentParts() const { return m_translucent == 0; }

  // The address of the model variable "QRVCoordinate4::<geometry>::StqAdjust" (four floats: the
  // texture offset in s and t, then z and w), or 0 when the model has none.
  void* GetAdjustVector(const char* geometry) const;

  // Hides or shows a shape of the mesh by name (or id); the shapes are not drawn apart yet: the
  // requests are counted.
  void Hide(const char* /*shape*/) { ++m_numHides; }
  void Hide(unsigned int /*shapeId*/) { ++m_numHides; }
  void Show(const char* /*shape*/) { ++m_numShows; }
  int m_numHides = 0;
  int m_numShows = 0;

  // Draws the model at the draw context's current command matrix.
  void Draw(CDrawContext& context, uint32_t flags);

  uint32_t m_translucent = 1;  // 0: some part is translucent
  uint32_t m_shadow = 0;       // written by the skinned node: 1 while drawn as a shadow

 private:
  const void* m_data = nullptr;
  int m_size = 0;
  std::vector<ShapeFile*> m_textures;
  QelGL::Model* m_pModel = nullptr;
};

}  // namespace Dornal::Anim::Pose
