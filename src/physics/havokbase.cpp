// The world's creation with its settings comes with the game's own layer over the kit; until
// then these keep start-up and the level loop running.
#include "physics/havokbase.h"

hkWorld* Physics::g_phkWorld = nullptr;

void FixHavokAlloc() {}
void InitHavokBase() {}
void ShutdownHavokBase() {}
void ReleaseHavokWorld() {}
