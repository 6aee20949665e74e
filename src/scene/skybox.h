#pragma once
// The sky: one scene node outside the tree, drawn around the camera before the world from one
// or two static meshes that the level data names, keeping its own orientation, followed by two
// depth clears so that everything else draws over it. There is one sky at a time, made in a
// static buffer.

#include <cstddef>

#include "object/anystaticmesh.h"
#include "scene/scenenode.h"

class CScreen;

class CSkyBox : public SceneNode {
 public:
  static void InitClass();
  // Makes the level's sky (destroying any earlier one); null before InitClass.
  static CSkyBox* CreateInstance(CScreen* screen);
  static void DestroyInstance();
  // The level's sky box, or null.
  static CSkyBox* GetInstance();

  // The one static buffer; a second sky while one lives is refused (null).
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;

  explicit CSkyBox(CScreen* screen);
  ~CSkyBox() override;

  void BeginUpdate(float ticks) override;
  // Files the meshes (bins 0, 1 and 28) around the camera of the context and the depth clears
  // of bins 2 and 33; nothing while drawing is disabled.
  void Draw(CDrawContext& context);
  bool IsVisible(CDrawContext&) const override { return true; }
  bool IsDrawEnabled() const { return m_bDrawEnabled; }
  bool HasSecondMesh() const { return m_bHasSecondMesh; }
  // Null when the sky has no such mesh.
  const CStaticMesh* GetMesh(int i) const { return m_mesh[i ? 1 : 0].ptr(); }
  // The meshes' matrix for a camera at that position: the sky's own, moved with the camera.
  CMatrix GetDrawMatrix(const CVector3& camera) const;

 private:
  CScreen* m_pScreen;
  bool m_bDrawEnabled = false;
  bool m_bHasSecondMesh = false;
  CAnyStaticMesh m_mesh[2];
  CMatrix m_skyMatrix;
};
