// Holds only what the operation trees need so far: the blend tasks keep the sub-tasks and
// expressions they are made with, and play nothing.
#pragma once

#include <cstdint>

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
  Pointer<Task> Clone() override { return {}; }
  bool Busy() override { return true; }
  bool IsNull() const override { return false; }

  uint32_t GetCount() const { return m_count; }
  const Info& GetInfo(uint32_t index) const { return m_infos[index]; }

 protected:
  // Null (debug print) past the capacity.
  bool Keep(int count, const Info* infos);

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
  static Pointer<Task> Create(LuaScript& from, LuaScript& to, LuaScript& time, int count, SubTaskInfo* infos);
  void Dump(unsigned indent) override;
  LuaScript* m_pExpressions[3] = {};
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
  static Pointer<Task> Create(LuaScript& value, int count, SubTaskInfo* infos);
  void Dump(unsigned indent) override;
  LuaScript* m_pExpression = nullptr;
};

struct MatrixBlendSubTaskInfo {
  float x;
  float y;
  Dornal::Resource::Pointer<Task> task;
};

class MatrixBlend : public BlendTask<MatrixBlendSubTaskInfo, 11> {
 public:
  using SubTaskInfo = MatrixBlendSubTaskInfo;
  static Pointer<Task> Create(LuaScript& x, LuaScript& y, Dornal::Character::MatrixBlendOperator* op, int count,
                              SubTaskInfo* infos);
  void Dump(unsigned indent) override;
  Dornal::Character::MatrixBlendOperator* m_pOperator = nullptr;
  LuaScript* m_pExpressions[2] = {};
};

}  // namespace Dornal::Anim::Pose
