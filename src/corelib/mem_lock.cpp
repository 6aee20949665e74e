// The memory classes' locks and debug print. A class record sits in the memory it manages
// and keeps only its stored fields there; its core mutex is kept here, by class id.

#include <cstdio>

#include "corelib/mem.h"
#include "corelib/mem_local.h"
#include "corelib/thread.h"
#include "platform/os/os.h"

namespace {

struct ClassLock {
  MUTEX mutex;
  bool live;
};
ClassLock s_locks[MEM_MAXCLASSES];

}  // namespace

void MEMI_createlock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  MUTEX_create(&l.mutex);
  l.live = true;
}

void MEMI_destroylock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) MUTEX_destroy(&l.mutex);
  l.live = false;
}

void MEMI_lock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) MUTEX_lock(&l.mutex);
}

void MEMI_unlock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) MUTEX_unlock(&l.mutex);
}

void MEMI_vreport(const char* fmt, va_list ap) {
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, ap);
  OSReport("%s", text);
}
