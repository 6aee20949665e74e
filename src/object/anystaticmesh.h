#pragma once
// The holder of an object definition's static mesh: empty, or one CStaticMesh built in place.

#include <cstdint>
#include <new>

#include "staticmesh/staticmesh.h"

class CAnyStaticMesh {
 public:
  CAnyStaticMesh() = default;
  ~CAnyStaticMesh() { Clear(); }
  CAnyStaticMesh(const CAnyStaticMesh&) = delete;
  CAnyStaticMesh& operator=(const CAnyStaticMesh&) = delete;

  // Builds the mesh with lighting, irradiance lighting and fogging on over the record (a block of
  // `blockSize` bytes), replacing any mesh held before.
  void InitMesh(void* data, uint32_t blockSize) {
    Clear();
    new (m_storage) CStaticMesh();
    m_tag = 0;
    ptr()->EnableLighting(true);
    ptr()->EnableIrradianceLighting(true);
    ptr()->EnableFogging(true);
    ptr()->Init(data, blockSize);
  }
  // Destroys the mesh held; the holder is empty afterwards.
  void Destroy() { Clear(); }
  // The mesh, or null while empty.
  CStaticMesh* ptr() { return m_tag < 0 ? nullptr : std::launder(reinterpret_cast<CStaticMesh*>(m_storage)); }
  const CStaticMesh* ptr() const {
    return m_tag < 0 ? nullptr : std::launder(reinterpret_cast<const CStaticMesh*>(m_storage));
  }

 private:
  void Clear() {
    if (CStaticMesh* mesh = ptr()) mesh->~CStaticMesh();
    m_tag = -1;
  }

  int32_t m_tag = -1;  // -1 empty, 0 holds a mesh
  alignas(CStaticMesh) unsigned char m_storage[sizeof(CStaticMesh)];
};
