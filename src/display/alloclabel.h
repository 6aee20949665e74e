#pragma once
// The renderer's allocations carry their source location as their label: "path:line".

#include "system/alloc.h"

#define DISPLAY_ALLOC_LABEL(path) (path ":" ZNK_LABEL_STR(__LINE__))

namespace display {

// Sets the calling thread's allocation label for one scope and restores the previous one.
class ScopedAllocLabel {
 public:
  explicit ScopedAllocLabel(const char* label) : m_previous(ZNK_getallocid()) { ZNK_setallocid(label); }
  ~ScopedAllocLabel() { ZNK_setallocid(m_previous); }
  ScopedAllocLabel(const ScopedAllocLabel&) = delete;
  ScopedAllocLabel& operator=(const ScopedAllocLabel&) = delete;

 private:
  const char* m_previous;
};

}  // namespace display
