#pragma once
// Game objects made at run time for level scripts and game events, each tied to a behaviour
// object by a carrier: NPCs from spawners (with a soldier limit and a waiting queue),
// destructables, special thrown objects; and the fixed pools of carriers and collision volumes.

#include <cstdint>

class BSGO_Basic;
class BSGO_Destructable;
class BSGO_Soldier;
class CThrownObject;
class CVolBox;
class CVolSphere;
class SpawnNpc;
class TriggerObject;

inline constexpr int kMaxDestructableCarriers = 200;
inline constexpr int kMaxSoldierCarriers = 75;
inline constexpr int kMaxCollisionVolumes = 450;
// A ring: one entry stays empty, so 14 requests can wait.
inline constexpr int kNpcQueueSize = 15;
// A request waiting longer than this many frames asks for a soldier to be removed each frame.
inline constexpr int kNpcQueueMaxAge = 6;

// Events the creators send.
inline constexpr int kEventNpcCreated = 36;      // to the spawner's behaviour object
inline constexpr int kEventNonVisDestruct = 34;  // to a soldier to be removed out of sight
inline constexpr int kEventObjectDestroyed = 38;

extern BSGO_Basic* g_pNpcList;  // live soldier carriers, newest first

uint32_t CreateObjectGetMemoryRequirements();
// Sets up the pools, empties the NPC list and queue and resets the dump objects. The level's
// soldier limit is clamped to the 75 carriers. False (debug print) when the pools' memory
// cannot be had.
bool InitObjectCreators(int soldierLimit);
// Releases the dump objects' array and the pools' memory, forgets the NPC list.
void ShutdownObjectCreators();
void UpdateObjectCreation();

// By class key: destructables; any other key makes nothing here. Null when nothing was made.
void* CreateObject(TriggerObject* trigger, unsigned classKey, int id, void* data);

// What became of a request for an NPC.
enum class ENpcRequest : int32_t { kCreated, kQueued, kDropped, kFailed };

// Below the limit the NPC is made at once; else the request waits in the queue (or is dropped
// when it is full). Null when it waits, was dropped or could not be made; `outcome`, when given,
// tells these apart, so that a spawner does not count a dropped soldier as one on its way.
BSGO_Soldier* CreateNPC(SpawnNpc* spawner, int kind, const char* prefix, ENpcRequest* outcome = nullptr);
// True when queued; a full queue drops the request (it still counts for this frame).
bool QueueCreateNPC(SpawnNpc* spawner, int kind, const char* prefix);
// Makes the NPC whatever the limit. Null (debug print, nothing made) when the carriers run out,
// the spawner has no trigger object, or no behaviour object or soldier can be had.
BSGO_Soldier* ForceCreateNPC(SpawnNpc* spawner, int kind, const char* prefix);
// Asks the soldiers farthest from the first avatar to go away out of sight until `wanted` more
// fit under the limit.
void NonVisDestructFarthestSoldiers(int wanted);

int GetNumLiveSoldiers();
int GetSoldierLimit();
int GetNumWaitingNpcs();

// Null (debug print) when the carriers run out or the static object cannot be had.
BSGO_Destructable* CreateDestructable(TriggerObject* trigger, int staticObjectDef);
CThrownObject* CreateSpecialThrownObject(TriggerObject* trigger, int staticObjectDef);
void DeleteSpecialThrownObject(CThrownObject* object);

// Null when the volume pool is exhausted.
CVolBox* AllocateBoxVolume();
CVolSphere* AllocateSphereVolume();
void FreeBoxVolume(CVolBox* box);
void FreeSphereVolume(CVolSphere* sphere);

// Files the trigger object under its navigation-point number; a later point of the same
// number replaces the earlier.
void RegisterNavPoint(TriggerObject* trigger);
// The point filed under the number, or null.
TriggerObject* GetNavPoint(int number);

// Used by the carriers: pool storage and the live soldier count.
void* AllocSoldierCarrier();
void FreeSoldierCarrier(void* p);
void* AllocDestructableCarrier();
void FreeDestructableCarrier(void* p);
void OnSoldierDestroyed(BSGO_Soldier* soldier);
