#pragma once
// The per-character values that animation scripts read: the mounted gun's blend parameters,
// which the AI's mounted-gun tracking writes. One lives in every choreographer.

namespace Dornal::Anim::Pose {

class Choreographer;

class CharacterState {
 public:
  explicit CharacterState(Choreographer* owner) : m_pOwner(owner) {}
  virtual ~CharacterState() = default;
  Choreographer* GetOwner() const { return m_pOwner; }
  void SetMMGBlendParamX(float x) { m_mmgBlendX = x; }
  void SetMMGBlendParamY(float y) { m_mmgBlendY = y; }
  float GetMMGBlendParamX() const { return m_mmgBlendX; }
  float GetMMGBlendParamY() const { return m_mmgBlendY; }

 private:
  Choreographer* m_pOwner;
  float m_mmgBlendX = 0.0f;
  float m_mmgBlendY = 0.0f;
};

}  // namespace Dornal::Anim::Pose
