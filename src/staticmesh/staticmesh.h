// Holds only what start-up, the level and frame loops, smart-object definitions and the sky box
// call so far.
#pragma once

#include "corelib/math_matrix.h"
#include "display/drawcontext.h"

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
  // Material animations and the like advance; none are bound yet.
  void Update(float ticks);
  // Files the mesh's draw command at the matrix into the first of the bins: the command
  // carries the mesh and draws nothing yet (the model format is not read).
  void Draw(const CMatrix& matrix, CDrawContext& context, int lod, unsigned flags, ERenderBins opaque,
            ERenderBins translucent, ERenderBins glow);
  void EnableLighting(bool enable) { m_bLighting = enable; }
  bool IsLightingEnabled() const { return m_bLighting; }

  // Per-mesh switches read when the mesh draws.
  bool m_bLighting = true;
  bool m_bFogging = true;
  // What the stand-in shows: how often the mesh was drawn, and at which matrix last.
  int m_nDraws = 0;
  CMatrix m_lastDrawMatrix;

 private:
  void* m_pMeshData = nullptr;
};
