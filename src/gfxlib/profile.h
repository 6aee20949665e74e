#pragma once
// Named profiling scopes: a tree of scopes, each linked once under the scope that was open when
// it was first entered, counting its entries and the time base ticks spent in it per frame.
// The first scope ever entered with nothing open is the root: each entry of it is a new frame.

#include <cstdint>

struct qProfileScope {
  explicit qProfileScope(const char* name) : m_name(name) {}
  const char* m_name;
  qProfileScope* m_parent = nullptr;
  qProfileScope* m_firstChild = nullptr;
  qProfileScope* m_nextSibling = nullptr;
  bool m_linked = false;
  uint32_t m_frame = 0;  // frame the count and ticks belong to
  uint32_t m_count = 0;  // entries this frame
  uint32_t m_ticks = 0;  // ticks spent this frame
  uint32_t m_start = 0;  // tick at the last entry
};

void qProfileEnter(qProfileScope& scope);
// Closes the open scope; its parent becomes the open one.
void qProfileLeave();
// The first top-level scope (null before any), and the scope open now.
qProfileScope* qProfileRoot();
qProfileScope* qProfileCurrent();
uint32_t qProfileFrame();
// Forgets the tree (tests).
void qProfileClear();
// Walks the tree in the profile file's order: a scope's later siblings first, then the scope
// (`open`), then its children, then `close` for the scope. False, calling neither, before any scope.
bool qProfileWalk(void (*open)(const char* name, uint32_t ticks, uint32_t count), void (*close)());

// A scope for the lifetime of the object.
class qProfile {
 public:
  explicit qProfile(qProfileScope& scope) { qProfileEnter(scope); }
  ~qProfile() { qProfileLeave(); }
  qProfile(const qProfile&) = delete;
  qProfile& operator=(const qProfile&) = delete;
};

#define QPROFILE_CAT2(a, b) a##b
#define QPROFILE_CAT(a, b) QPROFILE_CAT2(a, b)
// Opens a named scope until the end of the enclosing block.
#define QPROFILE(name)                                          \
  static qProfileScope QPROFILE_CAT(s_qpScope, __LINE__){name}; \
  qProfile QPROFILE_CAT(qpScope, __LINE__) { QPROFILE_CAT(s_qpScope, __LINE__) }
