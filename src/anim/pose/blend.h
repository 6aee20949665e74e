#pragma once
// Blend tasks: the poses of several sub-tasks mixed by a parameter that expressions compute every
// frame. A linear blend places its sub-tasks on one axis by ranges and reads the axis through a
// cross-fader; a phase-matched blend places them by positions and keeps their cycles in phase;
// a matrix blend places them on a plane and mixes the three of the triangle holding the point.

#include <cstddef>
#include <cstdint>

#include "anim/pose/crossfader_local.h"
#include "anim/pose/task.h"

struct LuaScript;

namespace Dornal::Character {
class MatrixBlendOperator;
}

namespace Dornal::Anim::Pose {

// A blend over at most kCapacity sub-tasks of type Info (each with a `task`).
template <class Info, uint32_t kCapacity>
class BlendTask : public Task {
 public:
  bool IsNull() const override { return false; }

  uint32_t GetCount() const { return m_count; }
  const Info& GetInfo(uint32_t index) const { return m_infos[index]; }

 protected:
  // False (debug print) for a count the blend cannot hold.
  static bool Fits(int count, const char* name);
  void Keep(int count, const Info* infos);
  // A copy's sub-tasks are copies of its own.
  void CloneSubTasks();
  // A new blend from the blend's pool, copied, with copies of the sub-tasks.
  template <class Blend>
  static Pointer<Task> CopyOf(const Blend& blend);
  bool EverySubTaskBusy();
  // Every sub-task but those in use advances by dt without a pose.
  void AdvanceOthers(float dt, int a, int b = -1, int c = -1);

  uint32_t m_count = 0;
  Info m_infos[kCapacity];
};

struct LinearBlendSubTaskInfo {
  float rangeStart;
  float rangeEnd;
  Dornal::Resource::Pointer<Task> task;
};

class LinearBlend : public BlendTask<LinearBlendSubTaskInfo, 10> {
 public:
  using SubTaskInfo = LinearBlendSubTaskInfo;
  // Null (debug print) for more than 10 sub-tasks or none. The cross-fader reads its
  // expressions through the current choreographer now.
  static Pointer<Task> Create(LuaScript& from, LuaScript& to, LuaScript& time, int count, SubTaskInfo* infos);
  static void* operator new(size_t size);
  static void operator delete(void* object);

  Pointer<Task> Clone() override;
  // Busy until first evaluated, then while every sub-task is.
  bool Busy() override;
  void EvalPose(float dt, float* pose) override;
  void Dump(unsigned indent) override;
  void PerformBlend(float w, float dt, float* pose);

  int GetLower() const { return m_lower; }
  int GetUpper() const { return m_upper; }

 private:
  LinearBlend(LuaScript& from, LuaScript& to, LuaScript& time);
  LinearBlend(const LinearBlend& other) = default;
  friend BlendTask;  // copies for Clone

  Dornal::Character::CrossFader m_fader;
  int32_t m_lower = -1;
  int32_t m_upper = -1;
};

struct PhaseMatchedLinearBlendSubTaskInfo {
  float position;
  float timeScale;
  float phaseRate;
  Dornal::Resource::Pointer<Task> task;
};

class PhaseMatchedLinearBlend : public BlendTask<PhaseMatchedLinearBlendSubTaskInfo, 10> {
 public:
  using SubTaskInfo = PhaseMatchedLinearBlendSubTaskInfo;
  // Null (debug print) for more than 10 sub-tasks or none. Positions must ascend.
  static Pointer<Task> Create(LuaScript& value, int count, SubTaskInfo* infos);
  static void* operator new(size_t size);
  static void operator delete(void* object);

  Pointer<Task> Clone() override;
  bool Busy() override;
  void EvalPose(float dt, float* pose) override;
  void Dump(unsigned indent) override;
  void PerformBlend(float w, float dtLower, float dtUpper, float* pose);

  int GetLower() const { return m_lower; }
  int GetUpper() const { return m_upper; }

 private:
  explicit PhaseMatchedLinearBlend(LuaScript& value) : m_pExpression(&value) {}
  PhaseMatchedLinearBlend(const PhaseMatchedLinearBlend& other) = default;
  friend BlendTask;  // copies for Clone
  // The playback-rate factor at x of sub-task i alone.
  float RateAt(float x, int i) const;

  LuaScript* m_pExpression;
  int32_t m_lower = -1;
  int32_t m_upper = -1;
};

struct MatrixBlendSubTaskInfo {
  float x;
  float y;
  Dornal::Resource::Pointer<Task> task;
};

class MatrixBlend : public BlendTask<MatrixBlendSubTaskInfo, 11> {
 public:
  using SubTaskInfo = MatrixBlendSubTaskInfo;
  // Null (debug print) for more than 11 sub-tasks or none. The operator's triangles index the
  // sub-tasks; triangles naming one past the count are passed over.
  static Pointer<Task> Create(LuaScript& x, LuaScript& y, Dornal::Character::MatrixBlendOperator* op, int count,
                              SubTaskInfo* infos);
  static void* operator new(size_t size);
  static void operator delete(void* object);

  Pointer<Task> Clone() override;
  // Busy until first evaluated, then as sub-task 0.
  bool Busy() override;
  // A null pose advances nothing.
  void EvalPose(float dt, float* pose) override;
  void Dump(unsigned indent) override;
  void PerformBlend(float wa, float wb, float wc, float dt, float* pose);

  Dornal::Character::MatrixBlendOperator* GetOperator() const { return m_pOperator; }
  LuaScript& GetExpression(int i) const { return *m_pExpressions[i]; }
  // The triangle in use: three sub-task indices, -1 before the first evaluation.
  int GetIndex(int corner) const { return m_indices[corner]; }

 private:
  MatrixBlend(LuaScript& x, LuaScript& y, Dornal::Character::MatrixBlendOperator* op)
      : m_pOperator(op), m_pExpressions{&x, &y} {}
  MatrixBlend(const MatrixBlend& other) = default;
  friend BlendTask;  // copies for Clone

  Dornal::Character::MatrixBlendOperator* m_pOperator;
  LuaScript* m_pExpressions[2];
  int32_t m_indices[3] = {-1, -1, -1};
};

}  // namespace Dornal::Anim::Pose
