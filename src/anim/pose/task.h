#pragma once
// A pose task: a small reference-counted object that, given a time step, writes the joints it
// animates into an SQT pose buffer and says whether it still has work to do. Playback, sequences,
// blends, transitions, static poses, messages, null tasks and ragdolls are all tasks.

#include <cstdint>
#include <utility>

#include "character/resource.h"
#include "character/state.h"
#include "corelib/coords.h"
#include "corelib/math_vector.h"

namespace Dornal::Character {
struct Opcode;
class Message;
}  // namespace Dornal::Character

namespace Dornal::Anim::Pose {

class Task : public Dornal::Resource {
 public:
  Task() = default;
  // Takes a reference on the state.
  Task(Dornal::Character::StateHandle state, uint32_t ownerId) : m_pState(std::move(state)), m_ownerId(ownerId) {}
  // Shares the state and copies the other fields; the copy's own count starts at 0.
  Task(const Task& other) = default;
  Task& operator=(const Task&) = delete;
  // Releases the state reference.
  ~Task() override = default;

  // A copy with its own copies of any sub-tasks; null for tasks that cannot be copied.
  virtual Pointer<Task> Clone() = 0;
  // True while the task still has work to do.
  virtual bool Busy() { return false; }

  // The entry point: holds a reference around EvalPose, so a task that drops its last other
  // reference while it evaluates lives until this returns.
  void Evaluate(float dt, float* pose);

  // Advances dt seconds and writes the joints the task animates; a null pose only advances.
  virtual void EvalPose(float /*dt*/, float* /*pose*/) {}
  // Evaluates at an absolute time, handling the events since previousTime; every out-pointer
  // may be null.
  virtual void EvalSpecificPose(float /*previousTime*/, float /*time*/, float* /*pose*/, COORD3* /*rootTranslation*/,
                                float* /*rootRotation*/) {}
  // EvalSpecificPose without the events.
  virtual void DoEvalSpecific(float /*previousTime*/, float /*time*/, float* /*pose*/, COORD3* /*rootTranslation*/,
                              float* /*rootRotation*/) {}
  virtual float GetAnimDuration() { return 0.0f; }
  virtual CVector3 GetAnimTranslation() { return CVector3(0.0f, 0.0f, 0.0f); }
  virtual float GetTotalRootZAxisRotation() { return 0.0f; }
  virtual void Dump(unsigned indent) = 0;
  // Forwarded to the current choreographer.
  virtual void HandleMessage();
  virtual void HandleOpcode(Dornal::Character::Opcode& /*op*/) {}
  // Kept as this task's core pose and as the current choreographer's.
  virtual void HandlePose(unsigned pose);
  // Forwarded to the current choreographer.
  virtual void HandleCycleEnd();
  virtual bool IsNull() const = 0;
  virtual Dornal::Character::Message* AsMessage() { return nullptr; }

  const Dornal::Character::StateHandle& GetState() const { return m_pState; }
  // The state whose data the task reads (its events, expressions, triangles) stays loaded
  // while the task lives.
  void SetState(Dornal::Character::StateHandle state) { m_pState = std::move(state); }
  uint32_t GetOwnerId() const { return m_ownerId; }
  unsigned GetCorePose() const { return m_corePose; }
  void SetCorePose(unsigned pose) { m_corePose = pose; }
  void SetInitialCorePose(unsigned pose) { m_initialCorePose = pose; }
  void SetFinalCorePose(unsigned pose) { m_finalCorePose = pose; }
  unsigned GetInitialCorePose() const { return m_initialCorePose; }
  unsigned GetFinalCorePose() const { return m_finalCorePose; }

  // Starts a dump line: "<!> " and four spaces per indent level.
  static void DumpPrefix(unsigned indent);

 private:
  Dornal::Character::StateHandle m_pState;
  uint32_t m_ownerId = 0;
  uint32_t m_corePose = 0;
  uint32_t m_initialCorePose = 0;
  uint32_t m_finalCorePose = 0;
};

}  // namespace Dornal::Anim::Pose
