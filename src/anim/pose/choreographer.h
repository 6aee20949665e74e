// Holds only what the soldier controller's callers and the pose tasks need so far: the client,
// skeleton, bone mask, core pose, event records and expressions, and the context stack.
#pragma once

#include <cstdint>

#include "anim/pose/characterstate.h"
#include "character/mask.h"
#include "character/opcode.h"
#include "character/skeleton.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

struct LuaScript;

namespace Dornal::Anim::Pose {

// What a choreographer's owner gives it: the skeleton, the character's place, game variables and
// the evaluation of scripts and expressions.
class ChoreographerClient {
 public:
  virtual ~ChoreographerClient() = default;
  virtual Dornal::Character::Skeleton* GetSkeleton() = 0;
  virtual void GetPosition(CVector3& out) const = 0;
  // Heading, radians.
  virtual float GetOrientation() const = 0;
  virtual void SetPosition(const CVector3& position) = 0;
  virtual void SetOrientation(float heading) = 0;
  virtual void GetTMLocalToWorld(CMatrix& out) const = 0;
  virtual float GetValue(const char* name) const = 0;
  virtual int32_t EvaluateScript(const char* text, unsigned length, const char* name) = 0;
  virtual float EvaluateExpr(LuaScript& expression, const char* name) = 0;
};

// A character's task player; only what pose tasks read and report is kept yet.
class Choreographer {
 public:
  explicit Choreographer(ChoreographerClient* client = nullptr) : m_pClient(client) {}
  Choreographer(const Choreographer&) = delete;
  Choreographer& operator=(const Choreographer&) = delete;

  ChoreographerClient* GetClient() const { return m_pClient; }
  void SetOpcodeHandler(Dornal::Character::Opcode::Handler* handler) { m_pOpcodeHandler = handler; }
  Dornal::Character::Skeleton* GetSkeleton() const { return m_pSkeleton; }
  void SetSkeleton(Dornal::Character::Skeleton* skeleton) { m_pSkeleton = skeleton; }

  CharacterState& GetCharacterState() { return m_state; }
  const CharacterState& GetCharacterState() const { return m_state; }
  // The core pose the character is in now; 0 none known.
  unsigned GetCurrentCorePose() const { return m_currentCorePose; }
  void SetCurrentCorePose(unsigned pose) { m_currentCorePose = pose; }
  void SetAiming(bool on) { m_aiming = on; }
  bool IsAiming() const { return m_aiming; }

  // The joints of the partition being evaluated, cut to the skeleton's level-of-detail joints
  // when the skeleton has them; null (all joints) when there is neither.
  const Dornal::Anim::Pose::Mask* GetBoneMask();
  // The client's value of the expression; 0 without a client.
  float GetValue(LuaScript& expression);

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
  // A core-pose record sets the current core pose; every record goes on to the opcode handler.
  void HandleOpcode(Dornal::Character::Opcode& op);

 private:
  unsigned m_currentCorePose = 0;
  ChoreographerClient* m_pClient;
  Dornal::Character::Opcode::Handler* m_pOpcodeHandler = nullptr;
  Dornal::Anim::Pose::Mask m_boneMask;
  CharacterState m_state{this};
  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  bool m_aiming = false;
};

}  // namespace Dornal::Anim::Pose
