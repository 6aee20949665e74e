// The memory classes' locks and debug print.

#include <pthread.h>

#include <cstdio>

#include "corelib/mem.h"
#include "corelib/mem_local.h"
#include "platform/os/os.h"

namespace {

struct ClassLock {
  pthread_mutex_t mutex;
  bool live;
};
ClassLock s_locks[MEM_MAXCLASSES];

}  // namespace

void MEMI_createlock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) pthread_mutex_destroy(&l.mutex);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&l.mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  l.live = true;
}

void MEMI_destroylock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) pthread_mutex_destroy(&l.mutex);
  l.live = false;
}

void MEMI_lock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) pthread_mutex_lock(&l.mutex);
}

void MEMI_unlock(uint32_t id) {
  ClassLock& l = s_locks[id % MEM_MAXCLASSES];
  if (l.live) pthread_mutex_unlock(&l.mutex);
}

void MEMI_vreport(const char* fmt, va_list ap) {
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, ap);
  OSReport("%s", text);
}
