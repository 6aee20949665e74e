#include "audiolib/sndsys.h"

#include "platform/os/os.h"

namespace {

OSMutex& Lock() {
  static OSMutex* mutex = [] {
    static OSMutex m;
    OSInitMutex(&m);
    return &m;
  }();
  return *mutex;
}

}  // namespace

void SNDSYS_entercritical() { OSLockMutex(&Lock()); }

void SNDSYS_leavecritical() { OSUnlockMutex(&Lock()); }

namespace Snd {

// No service clients exist until the audio system is installed.
int SNDVANT_systemtask(int, int) { return 0; }

}  // namespace Snd

// Nothing is installed yet, so there is nothing to shut down.
void SNDVANT_exithandler() {}
