// Holds only what the task interface needs so far.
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

}  // namespace Dornal::Anim::Pose
