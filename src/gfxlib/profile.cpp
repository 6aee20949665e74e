/*
 * Builds a tree of caller-owned scopes as they are entered and sums their time from the OS tick
 * counter. Entering links a scope on first use and makes it current; leaving adds its ticks and
 * goes back to the parent. Walking and clearing both start from the root.
 */
#include "gfxlib/profile.h"

#include "platform/os/os.h"

namespace {

qProfileScope* s_root = nullptr;
qProfileScope* s_lastTop = nullptr;  // last top-level scope, where the next one is linked
qProfileScope* s_current = nullptr;
uint32_t s_frame = 0;

void Link(qProfileScope& scope) {
  scope.m_linked = true;
  scope.m_parent = s_current;
  if (s_current) {
    // Appends at the tail, so children stay in order of first entry.
    qProfileScope** slot = &s_current->m_firstChild;
    while (*slot) slot = &(*slot)->m_nextSibling;
    *slot = &scope;
    return;
  }
  if (!s_root)
    s_root = &scope;
  else
    s_lastTop->m_nextSibling = &scope;
  s_lastTop = &scope;
}

}  // namespace

void qProfileEnter(qProfileScope& scope) {
  if (!scope.m_linked) Link(scope);
  if (&scope == s_root) ++s_frame;
  // Runs after the root has advanced the frame, so the root resets too. A scope not entered this
  // frame keeps its old figures.
  if (scope.m_frame != s_frame) {
    scope.m_frame = s_frame;
    scope.m_count = 0;
    scope.m_ticks = 0;
  }
  ++scope.m_count;
  scope.m_start = OSGetTick();
  s_current = &scope;
}

void qProfileLeave() {
  qProfileScope* scope = s_current;
  if (!scope) return;
  const uint32_t now = OSGetTick();
  // Unsigned subtraction survives a wrap: 0x10 - 0xFFFFFFF0 gives 0x20.
  const uint32_t elapsed = now - scope->m_start;
  // A counter that wrapped since the entry restarts the sum.
  if (now < scope->m_start)
    scope->m_ticks = elapsed;
  else
    scope->m_ticks += elapsed;
  s_current = scope->m_parent;
}

qProfileScope* qProfileRoot() { return s_root; }

namespace {
void WalkScope(const qProfileScope* scope, void (*open)(const char*, uint32_t, uint32_t), void (*close)()) {
  if (!scope) return;
  // Top-level scopes entered as A, B, C are opened as C, B, A.
  WalkScope(scope->m_nextSibling, open, close);
  open(scope->m_name, scope->m_ticks, scope->m_count);
  WalkScope(scope->m_firstChild, open, close);
  close();
}
}  // namespace

bool qProfileWalk(void (*open)(const char* name, uint32_t ticks, uint32_t count), void (*close)()) {
  if (!s_root) return false;
  WalkScope(s_root, open, close);
  return true;
}
qProfileScope* qProfileCurrent() { return s_current; }
uint32_t qProfileFrame() { return s_frame; }

namespace {
void Unlink(qProfileScope* scope) {
  while (scope) {
    // Saved first, because the reset below wipes the links and m_linked, letting the scope link
    // again later.
    qProfileScope* next = scope->m_nextSibling;
    Unlink(scope->m_firstChild);
    *scope = qProfileScope(scope->m_name);
    scope = next;
  }
}
}  // namespace

void qProfileClear() {
  Unlink(s_root);
  s_root = s_lastTop = s_current = nullptr;
  s_frame = 0;
}
