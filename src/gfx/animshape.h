// Holds only what the compartments call so far: an animated texture shape keeps the texture
// objects registered with it and its frame; nothing is rebound on the graphics side yet.
#pragma once

#include <vector>

namespace QelGL {
class TAR;
}

class AnimShape {
 public:
  AnimShape() = default;
  explicit AnimShape(const void* shapeFile) { Init(shapeFile); }
  void Init(const void* shapeFile) {
    m_pShapeFile = shapeFile;
    m_frame = 0;
  }
  void Update(float ticks) { m_time += ticks; }
  void StepToNextFrame() { ++m_frame; }
  // A texture object already registered is not added twice.
  void RegisterTAR(QelGL::TAR& tar);
  void UnRegisterTAR(QelGL::TAR& tar);
  void RebindTARs() { ++m_rebinds; }

  const void* GetShapeFile() const { return m_pShapeFile; }
  const std::vector<QelGL::TAR*>& GetTARs() const { return m_tars; }
  int GetFrame() const { return m_frame; }
  int GetRebinds() const { return m_rebinds; }

 private:
  const void* m_pShapeFile = nullptr;
  std::vector<QelGL::TAR*> m_tars;
  float m_time = 0.0f;
  int m_frame = 0;
  int m_rebinds = 0;
};
