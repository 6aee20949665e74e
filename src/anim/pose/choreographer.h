// Holds only what the soldier controller's callers and the task interface need so far.
#pragma once

namespace Dornal::Anim::Pose {

class Choreographer;

// The per-character values that animation trees read: the mounted gun's blend parameters.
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

// A character's task player; only its character state, core pose and aim switch are kept yet.
class Choreographer {
 public:
  CharacterState& GetCharacterState() { return m_state; }
  const CharacterState& GetCharacterState() const { return m_state; }
  // The core pose the character is in now; 0 none known.
  unsigned GetCurrentCorePose() const { return m_currentCorePose; }
  void SetCurrentCorePose(unsigned pose) { m_currentCorePose = pose; }
  void SetAiming(bool on) { m_aiming = on; }
  bool IsAiming() const { return m_aiming; }

  // Task code reaches its character's choreographer through the context stack: every
  // choreographer operation that can reach task code pushes itself first.
  static Choreographer* Current();
  class Context {
   public:
    explicit Context(Choreographer* choreographer);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

   private:
    bool m_pushed;
  };
  static constexpr int kContextDepth = 32;

  // A task reached a message, or a looping motion wrapped; nothing is done with either yet.
  void HandleMessage() {}
  void HandleCycleEnd() {}

 private:
  CharacterState m_state{this};
  unsigned m_currentCorePose = 0;
  bool m_aiming = false;
};

}  // namespace Dornal::Anim::Pose
