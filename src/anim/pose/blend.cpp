// Holds only what the operation trees need so far.
#include "anim/pose/blend.h"

#include "corelib/sysprint.h"

namespace Dornal::Anim::Pose {

template <class Info, uint32_t kCapacity>
bool BlendTask<Info, kCapacity>::Keep(int count, const Info* infos) {
  if (count < 0 || uint32_t(count) > kCapacity) {
    SysPrintMsg("Blend: %d sub-tasks for a blend of %u\n", count, unsigned(kCapacity));
    return false;
  }
  m_count = uint32_t(count);
  for (uint32_t i = 0; i < m_count; ++i) m_infos[i] = infos[i];
  return true;
}

Task::Pointer<Task> LinearBlend::Create(LuaScript& from, LuaScript& to, LuaScript& time, int count,
                                        SubTaskInfo* infos) {
  Pointer<LinearBlend> blend = new LinearBlend;
  if (!blend->Keep(count, infos)) return {};
  blend->m_pExpressions[0] = &from;
  blend->m_pExpressions[1] = &to;
  blend->m_pExpressions[2] = &time;
  return blend;
}

void LinearBlend::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("LinearBlend\n");
}

Task::Pointer<Task> PhaseMatchedLinearBlend::Create(LuaScript& value, int count, SubTaskInfo* infos) {
  Pointer<PhaseMatchedLinearBlend> blend = new PhaseMatchedLinearBlend;
  if (!blend->Keep(count, infos)) return {};
  blend->m_pExpression = &value;
  return blend;
}

void PhaseMatchedLinearBlend::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("PhaseMatchedLinearBlend\n");
}

Task::Pointer<Task> MatrixBlend::Create(LuaScript& x, LuaScript& y, Dornal::Character::MatrixBlendOperator* op,
                                        int count, SubTaskInfo* infos) {
  Pointer<MatrixBlend> blend = new MatrixBlend;
  if (!blend->Keep(count, infos)) return {};
  blend->m_pOperator = op;
  blend->m_pExpressions[0] = &x;
  blend->m_pExpressions[1] = &y;
  return blend;
}

void MatrixBlend::Dump(unsigned indent) {
  DumpPrefix(indent);
  SysPrintMsg("MatrixBlend\n");
}

}  // namespace Dornal::Anim::Pose
