// Holds only what the compartments' culling needs so far: a model's geometry table.
#pragma once

#include <cstdint>
#include <vector>

namespace QelGL {

class Model {
 public:
  struct Geometry {
    uint16_t m_flags = 0;  // bit 0 drawn this frame, bit k projector k - 1
    float m_min[3] = {};
    float m_max[3] = {};
  };

  // The geometry of that index, or null when the index is at or above the count.
  Geometry* GetGeometry(uint32_t index) { return index < m_geometries.size() ? &m_geometries[index] : nullptr; }
  uint32_t GetGeometryCount() const { return uint32_t(m_geometries.size()); }

  std::vector<Geometry> m_geometries;
};

}  // namespace QelGL
