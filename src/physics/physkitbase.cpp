// The kit's start and stop and its allocation routing come with the game's own layer over the
// kit; the level's world is made and released here.
#include "physics/physkitbase.h"

#include <new>

#include "corelib/sysprint.h"
#include "platform/physkit/hkworld.h"

hkWorld* Physics::g_phkWorld = nullptr;

void FixPhysKitAlloc() {}
void InitPhysKitBase() {}
void ShutdownPhysKitBase() {}

bool CreatePhysKitWorld(const hkWorldCinfo& info) {
  ReleasePhysKitWorld();
  Physics::g_phkWorld = new (std::nothrow) hkWorld(info);
  if (!Physics::g_phkWorld) {
    SysPrintMsg("CreatePhysKitWorld: no memory for the physics world\n");
    return false;
  }
  return true;
}

void ReleasePhysKitWorld() {
  if (!Physics::g_phkWorld) return;
  Physics::g_phkWorld->removeReference();
  Physics::g_phkWorld = nullptr;
}
