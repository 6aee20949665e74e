// Holds only what start-up, the level and frame loops and smart-object definitions call so far.
#pragma once

class CScreen;

// A drawable rigid mesh over mesh data (a static-mesh asset).
class CStaticMesh {
 public:
  static void InitClass(CScreen* screen);
  static void UnRegisterAllTextures();

  CStaticMesh() = default;
  explicit CStaticMesh(void* meshData) { Init(meshData); }
  CStaticMesh(const CStaticMesh&) = delete;
  CStaticMesh& operator=(const CStaticMesh&) = delete;

  // Binds the mesh to its data (the asset stays the asset table's).
  void Init(void* meshData);
  void* GetMeshData() const { return m_pMeshData; }

 private:
  void* m_pMeshData = nullptr;
};
