/*
 * Keeps a stack of clip transforms in one heap block, sharing a base pointer and a top pointer
 * between the functions. ClipStackInit has to run first: while there is no block both pointers are
 * null, so making a unit entry, pushing and popping change nothing and the depth reads 0.
 */
#include "uimovie/vyxclipstack_local.h"

#include "uimovie/vyx.h"

namespace VyxMath {

namespace {

ClipTransform_t* m_pStackBase = nullptr;
ClipTransform_t* m_pTransformStack = nullptr;

}  // namespace

void ClipStackInit(unsigned) {
  m_pStackBase = static_cast<ClipTransform_t*>(gVyxFuncs.memAlloc(kClipStackBytes));
  m_pTransformStack = m_pStackBase;
  ClipStackMakeUnit();
}

void ClipStackMakeUnit() {
  if (!m_pTransformStack) return;
  *m_pTransformStack =
      ClipTransform_t{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {1, 1, 1, 1}, {0, 0, 0, 0}};
}

bool ClipStackPushUnit() {
  if (!m_pTransformStack) return false;
  // An entry takes 96 bytes, so indexes 0 to 169 fit and a push from 169 is refused.
  if (m_pTransformStack + 1 >= m_pStackBase + kClipStackEntries) {
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("VyxMath: clip-transform stack full\n");
    return false;
  }
  ++m_pTransformStack;
  ClipStackMakeUnit();
  return true;
}

void ClipStackPop() {
  if (m_pTransformStack && m_pTransformStack > m_pStackBase) --m_pTransformStack;
}

void ClipStackShutdown() {
  gVyxFuncs.memFree(m_pStackBase);
  m_pStackBase = nullptr;
  m_pTransformStack = nullptr;
}

const ClipTransform_t* ClipStackTop() { return m_pTransformStack; }

int ClipStackDepth() { return m_pTransformStack ? int(m_pTransformStack - m_pStackBase) + 1 : 0; }

}  // namespace VyxMath
