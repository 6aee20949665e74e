// Material animations: key frames of a texture translation, scale and rotation, played back in
// a loop, back and forth or once, turned into one texture matrix per frame and written into
// every model variable the animation is bound to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corelib/math_matrix.h"
#include "corelib/memimage.h"

// The list the record's target slot points at, made by the owner when it binds the animation:
// model matrix variables, 16 floats each in the model's stored (big-endian) order.
struct MaterialAnimTargets {
  std::vector<void*> variables;
};

// The record's 44-byte header in its stored order; N key frames of 28 bytes follow.
struct MaterialAnimRecord {
  be<float> m_rate;  // or the lower bound of a random rate
  be<float> m_rateHigh;
  be<int32_t> m_fixedRate;
  be<int32_t> m_playMode;
  be<int32_t> m_stepped;
  be<int32_t> m_startAtKey0;
  Ptr32<MaterialAnimTargets> m_targets;
  be<int32_t> m_geometryTable;
  be<int32_t> m_firstGeometry;
  be<int32_t> m_animNumber;
  be<int32_t> m_numKeys;
};
static_assert(sizeof(MaterialAnimRecord) == 44);

// Translate U, V, scale U, V, rotate about X, Y, Z (radians).
struct MaterialAnimKey {
  be<float> values[7];
};
static_assert(sizeof(MaterialAnimKey) == 28);

// One animation's playback, per owner instance.
struct MaterialAnimState {
  float m_position = 0.0f;  // in key frames
  int32_t m_frameStamp = -1;
  int32_t m_direction = 0;  // ping-pong: 0 forward, 1 backward
  int32_t m_playMode = 0;
  int32_t m_stopped = 0;
  int32_t m_keyA = 0;
  int32_t m_keyB = 1;
  float m_fraction = 0.0f;  // from A towards B
  float m_rate = 0.0f;
};

class MaterialAnim {
 public:
  enum PlayMode { kLoop = 1, kPingPong = 2, kOnce = 3 };

  // Over a record and the `available` bytes from it to the end of its image. A record whose
  // key frames do not fit is refused: nothing is advanced or written through it.
  MaterialAnim(uint8_t* record, size_t available);

  bool IsValid() const { return m_pRecord != nullptr; }
  int NumKeys() const { return m_numKeys; }

  MaterialAnimState CreateMaterialAnimState() const;
  // Advances by the elapsed time (frames of 1/59.94 s); once per frame stamp.
  void Update(float frames, int frameStamp, MaterialAnimState& state) const;
  // One key frame on, whether the state runs or not; wraps at the key count.
  void StepForward(int frameStamp, MaterialAnimState& state) const;
  // The texture matrix of the state, into every target.
  void UpdateMatrices(const MaterialAnimState& state) const;
  // The texture matrix of the state; false when the record has no key to show.
  bool ComputeMatrix(const MaterialAnimState& state, CMatrix& out) const;

 private:
  const MaterialAnimKey& Key(int k) const;
  void RangeGuard(MaterialAnimState& state) const;

  MaterialAnimRecord* m_pRecord = nullptr;
  int m_numKeys = 0;
};
