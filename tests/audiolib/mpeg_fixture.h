#pragma once
// Codec-library hooks over the C heap for decoder tests: a byte budget (an exhausted heap answers
// null), a count of live blocks, and fresh memory filled with a pattern so that anything read
// before it is cleared shows.

#include <cstdlib>
#include <cstring>
#include <map>

#include "audiolib/vemu.h"

class MpegHeapHooks {
 public:
  explicit MpegHeapHooks(long budget = 1 << 20) {
    s_budget = budget;
    s_live.clear();
    m_oldNew = VEMUNew;
    m_oldDelete = VEMUDelete;
    VEMUSetNew(&New);
    VEMUSetDelete(&Delete);
  }
  ~MpegHeapHooks() {
    VEMUSetNew(m_oldNew);
    VEMUSetDelete(m_oldDelete);
  }
  MpegHeapHooks(const MpegHeapHooks&) = delete;
  MpegHeapHooks& operator=(const MpegHeapHooks&) = delete;

  static void SetBudget(long bytes) { s_budget = bytes; }
  static size_t Live() { return s_live.size(); }

 private:
  static void* New(int bytes) {
    if (bytes <= 0 || bytes > s_budget) return nullptr;
    void* p = std::malloc(size_t(bytes));
    std::memset(p, 0xCD, size_t(bytes));
    s_budget -= bytes;
    s_live[p] = bytes;
    return p;
  }
  static void Delete(void* p) {
    auto it = s_live.find(p);
    if (it == s_live.end()) return;
    s_budget += it->second;
    s_live.erase(it);
    std::free(p);
  }

  static inline long s_budget = 0;
  static inline std::map<void*, int> s_live;
  VEMUNEWFN m_oldNew;
  VEMUDELETEFN m_oldDelete;
};
