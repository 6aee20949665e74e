// Holds only what the compartments call so far: a material (texture-matrix) animation's state
// is stepped with the game's time or one key frame at a time; the matrices it drives are not
// computed yet.
#pragma once

#include <cstdint>

// The running state of one material animation record.
struct MaterialAnimState {
  float m_time = 0.0f;
  int32_t m_frame = 0;
  int32_t m_updates = 0;
  float m_position = 0.0f;  // in key frames
};

class MaterialAnim {
 public:
  // Over one 72-byte material animation record of a loaded image.
  explicit MaterialAnim(uint8_t* record) : m_pRecord(record) {}
  MaterialAnimState CreateMaterialAnimState() const { return MaterialAnimState{}; }
  void Update(float ticks, int frame, MaterialAnimState& state) const;
  // One key frame on, whether the state runs or not; wraps at the record's key count.
  void StepForward(int frame, MaterialAnimState& state) const;
  // Writes the animation's matrices into the variables bound to it (not computed yet).
  void UpdateMatrices(const MaterialAnimState& state) const;

 private:
  uint8_t* m_pRecord;
};
