#pragma once
// VyxString: the script string value (type 1). Killed strings wait on the string pool's free
// list with their small buffers kept, and are only freed after a collection.

#include "uimovie/qelstring.h"
#include "uimovie/vyxvalue.h"

class VyxString final : public VyxValueNoGC {
 public:
  VyxString();
  ~VyxString() override;

  // A string value with empty text, queued on the release vector with count 0: recycled from
  // the free list when it holds one, else newly allocated.
  static VyxString* Create();

  void ForceDelete() override { ReturnToFreeList(); }
  void DeleteThis() override { ReturnToFreeList(); }

  QelStringC m_string;
  // The next string of the same pool bucket while interned, the next free string on the free list.
  VyxString* m_pNext;

 private:
  void ReturnToFreeList();
};
