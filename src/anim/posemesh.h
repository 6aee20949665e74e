#pragma once
// The drawable skin of a character or animated object: the first model of a model module held
// in memory, whose skinned geometry reads the joint matrices the skeleton publishes. On top of
// the model a mesh hides and shows its named geometries, binds the model's textures to the
// images of a separately loaded archive by name, and draws one of two geometry sets: the normal
// geometries, or those whose names begin with '*'.

#include <cstdint>
#include <map>
#include <memory>

#include "corelib/math_vector.h"
#include "gfxlib/model.h"

class CDrawContext;
class ShapeFile;
struct SHAPE;
namespace Dornal {
class QelGLLoader;
}

namespace Dornal::Anim::Pose {

class Mesh {
 public:
  // Draw flags: bit 0 draws the normal set (clear: the '*' set), bit 3 draws mirrored.
  enum Draw_Flag : uint32_t { kDrawNormalSet = 1u << 0, kDrawMirrored = 1u << 3 };

  struct Geometry {
    QelGL::Model::Geometry* record;  // its flags' bit 0 draws it
    uint32_t hidden;
    uint32_t set;  // 1 normal, 0 named with '*'
  };

  // A mesh over the module image, shared by reference count (freed with its last reference);
  // null for null data or a size of 0 or less. A module the loader refuses, or one without a
  // model that passes the model checks, gives an empty mesh that never draws.
  static std::shared_ptr<Mesh> Alloc(void* data, int size);
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // For each image of the archive, the model's texture objects that use an image of that name
  // are bound to it; the swap happens at the next draw.
  void Bind(ShapeFile* images);
  // By name or name CRC; a geometry the model does not have changes nothing.
  void Show(const char* name);
  void Show(unsigned int key);
  void Hide(const char* name);
  void Hide(unsigned int key);

  // The data of the model variable whose name begins "QRVCoordinate4::<name>::StqAdjust" (four
  // floats: the texture offset in s and t, then z and w); null when the model has none or it
  // cannot be changed.
  float* GetAdjustVector(const char* name) const;

  // Marks the set's shown geometries drawn and the rest not; swaps the bound images in.
  void DrawSetup(bool set);
  // At the draw context's current matrix; nothing without a model.
  void Draw(CDrawContext& context, uint32_t flags);

  QelGL::Model* GetModel() const { return m_pModel; }
  bool HasTranslucentParts() const { return m_translucent == 0; }
  // Null for a key the model does not have.
  const Geometry* FindGeometry(unsigned int key) const;
  void SetMirrorOffset(const CVector3& offset) { m_mirrorOffset = offset; }

  uint32_t m_translucent = 1;  // 0: some geometry belongs to the '*' set
  uint32_t m_shadow = 0;       // written by the skinned node: 1 while drawn as a shadow

 private:
  Mesh(void* data, int size);
  void SetGeometryFlags(bool set);
  void SwapBoundImages();

  Dornal::QelGLLoader* m_pLoader = nullptr;
  QelGL::Model* m_pModel = nullptr;
  std::map<const SHAPE*, QelGL::Model::TARList> m_bindings;
  std::map<uint32_t, Geometry> m_geometries;
  CVector3 m_mirrorOffset{0.0f, 0.0f, 0.0f};
};

}  // namespace Dornal::Anim::Pose
