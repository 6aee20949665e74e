// Holds only what the pose tasks need so far.
#include "anim/pose/choreographer.h"

#include "corelib/sysprint.h"

namespace Dornal::Anim::Pose {

namespace {
Choreographer* g_contextStack[Choreographer::kContextDepth];
int g_contextDepth = 0;
}  // namespace

Choreographer* Choreographer::Current() { return g_contextDepth > 0 ? g_contextStack[g_contextDepth - 1] : nullptr; }

// A push past the stack's depth is refused (and its pop with it), so the stack never overruns.
Choreographer::Context::Context(Choreographer* choreographer) : m_pushed(g_contextDepth < kContextDepth) {
  if (m_pushed) {
    g_contextStack[g_contextDepth++] = choreographer;
  } else {
    SysPrintMsg("Choreographer: the context stack is full\n");
  }
}

Choreographer::Context::~Context() {
  if (m_pushed) --g_contextDepth;
}

const Mask* Choreographer::GetBoneMask() {
  const Dornal::Character::Skeleton::Partition* current = Dornal::Character::Skeleton::Partition::GetCurrent();
  const Dornal::Character::Skeleton::Partition* lod =
      m_pClient && m_pSkeleton && m_pSkeleton->GetLODPartition().Initialized() ? &m_pSkeleton->GetLODPartition()
                                                                               : nullptr;
  if (!lod) return current ? &current->GetMask() : nullptr;
  if (!current) return &lod->GetMask();
  m_boneMask = current->GetMask();
  m_boneMask &= lod->GetMask();
  return &m_boneMask;
}

float Choreographer::GetValue(LuaScript& expression) {
  if (!m_pClient) return 0.0f;
  const Context pushed(this);
  return m_pClient->EvaluateExpr(expression, "(unspecified)");
}

void Choreographer::HandleOpcode(Dornal::Character::Opcode& op) {
  if (op.m_kind == Dornal::Character::Opcode::kCorePose) m_currentCorePose = op.GetArgument();
  if (m_pOpcodeHandler) m_pOpcodeHandler->HandleOpcode(op);
}

}  // namespace Dornal::Anim::Pose
