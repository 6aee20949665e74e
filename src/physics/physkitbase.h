#pragma once
// The physics kit's start and stop for a level, and the level's one physics world.

struct hkWorldCinfo;
class hkWorld;

namespace Physics {
// The one physics world of the level; null while no level is loaded. The scene steps it and
// casts the bullets' rays into it.
extern hkWorld* g_phkWorld;
}  // namespace Physics

// Routes the physics kit's allocations to the program's allocator; once at start-up.
void FixPhysKitAlloc();
void InitPhysKitBase();
void ShutdownPhysKitBase();
// Creates the level's physics world from the description (a world already there is released
// first); false, with no world, when the kit cannot make one.
bool CreatePhysKitWorld(const hkWorldCinfo& info);
// Destroys the level's physics world; nothing without one.
void ReleasePhysKitWorld();
