// Holds only what the compartments call so far: an animated texture shape keeps the texture
// objects registered with it, its frame and its frame stamp; nothing is rebound on the graphics
// side yet.
#pragma once

#include <vector>

struct SHAPE;

namespace QelGL {
class TAR;
}

class AnimShape {
 public:
  AnimShape() = default;
  // Over the image archive ("shape file") whose first image is animated.
  explicit AnimShape(SHAPE* shapeFile) { Init(shapeFile); }
  void Init(SHAPE* shapeFile) {
    m_pShape = shapeFile;
    m_frame = 0;
  }
  void Update(float ticks) { m_time += ticks; }
  void StepToNextFrame() { ++m_frame; }
  // A texture object already registered is not added twice.
  void RegisterTAR(QelGL::TAR& tar);
  void UnRegisterTAR(QelGL::TAR& tar);
  void RebindTARs() { ++m_rebinds; }

  SHAPE* GetShape() const { return m_pShape; }
  // The frame count of the last update, so that owners sharing a shape update it once a frame.
  int GetFrameStamp() const { return m_frameStamp; }
  void SetFrameStamp(int frame) { m_frameStamp = frame; }
  const std::vector<QelGL::TAR*>& GetTARs() const { return m_tars; }
  int GetFrame() const { return m_frame; }
  int GetRebinds() const { return m_rebinds; }

 private:
  SHAPE* m_pShape = nullptr;
  std::vector<QelGL::TAR*> m_tars;
  float m_time = 0.0f;
  int m_frame = 0;
  int m_frameStamp = -1;
  int m_rebinds = 0;
};
