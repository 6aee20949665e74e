#pragma once
// The sky: one scene node outside the tree, drawn around the camera before the world from one
// or two static meshes that the level data names, keeping its own orientation. There is one
// sky at a time, made in a static buffer.

#include <cstddef>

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

  bool IsVisible(CDrawContext&) const override { return true; }
  bool IsDrawEnabled() const { return m_bDrawEnabled; }
  bool HasSecondMesh() const { return m_bHasSecondMesh; }
  // The meshes' matrix for a camera at that position: the sky's own, moved with the camera.
  CMatrix GetDrawMatrix(const CVector3& camera) const;

 private:
  CScreen* m_pScreen;
  bool m_bDrawEnabled = false;
  bool m_bHasSecondMesh = false;
  const void* m_pMesh[2] = {};  // the static meshes' data, drawn by the renderer
  CMatrix m_skyMatrix;
};
