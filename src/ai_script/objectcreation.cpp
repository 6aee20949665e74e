/*
 * Owns the memory pools for object carriers and collision volumes, and creates NPC soldiers for
 * spawners under a population limit. CreateNPC makes a soldier at once while there is room and
 * otherwise puts the request in a ring queue. UpdateObjectCreation ages that queue, asks the
 * farthest soldiers to leave, then fills free places from it. The live count and g_pNpcList rise
 * together in ForceCreateNPC and fall together in OnSoldierDestroyed or AbandonSoldier.
 * InitObjectCreators must succeed before anything is allocated, and ShutdownObjectCreators drops
 * all of this state.
 */
#include "ai_script/objectcreation.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "ai/pathfindermanager.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutilallocator_local.h"
#include "ai_script/dumpobject.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "gamescripts/spawnnpc.h"
#include "object/animobjectfactory.h"
#include "object/soldierobject.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "volume/volume.h"

BSGO_Basic* g_pNpcList = nullptr;

namespace {

// Spawner fields.
constexpr uint32_t kTeamKey = 0x64d20921;
constexpr uint32_t kSpawnAreaKey = 0x055e59c6;
constexpr uint32_t kRadiusKey = 0x3cd06b6c;
constexpr uint32_t kHalfXKey = 0xd184e98f;
constexpr uint32_t kHalfYKey = 0xa683d919;
constexpr uint32_t kNavPointKey = 0x11d3633a;
// An NPC without a primary weapon gets this one.
constexpr int kDefaultPrimaryWeapon = 0x476623ed;
constexpr int kSpawnTries = 5;
// Points are kept this far inside the spawn area's edge.
constexpr float kSpawnMargin = 0.25f;
constexpr float kPi = 3.14159265f;
// Above every squared distance: the first round of the removal search.
constexpr float kFarAway = 1e35f;

struct NpcRequest {
  // Borrowed: the spawner must stay alive until its request leaves the queue.
  SpawnNpc* m_pSpawner;
  int m_kind;
  // Own copy of the caller's prefix, at most seven characters and the terminator.
  char m_prefix[8];
  // Number of updates the request has waited through.
  int m_age;
};

struct Creators {
  uint8_t* m_memory = nullptr;
  BSUtilObjectInstanceMemoryAllocator m_destructables;
  BSUtilObjectInstanceMemoryAllocator m_soldiers;
  BSUtilObjectInstanceMemoryAllocator m_volumes;
  int m_liveSoldiers = 0;
  int m_soldierLimit = 0;
  NpcRequest m_queue[kNpcQueueSize] = {};
  // Oldest request; the queue is empty when head equals tail. One slot stays free so that a full
  // ring can be told from an empty one.
  int m_head = 0;
  int m_tail = 0;
  // Requests made since the last update, including those dropped because the queue was full.
  int m_queuedThisFrame = 0;
  std::map<int, TriggerObject*> m_navPoints;
};

Creators s_creators;

// On the host the carriers hold pointers, so they keep their own alignment.
constexpr uint32_t kDestructableAlign = alignof(BSGO_Destructable);
constexpr uint32_t kSoldierAlign = alignof(BSGO_Soldier);
// Boxes and spheres share one pool, so each slot must hold the larger of the two.
constexpr uint32_t kVolumeSize = sizeof(CVolBox) > sizeof(CVolSphere) ? sizeof(CVolBox) : sizeof(CVolSphere);

// Rounds up to a multiple of 16: 20 gives 35 & ~15 = 32, while 32 stays 32.
uint32_t Round16(uint32_t n) { return (n + 15) & ~15u; }

// Size of the destructable and soldier pools laid end to end. The rounding keeps the volume pool
// that follows on a 16-byte boundary.
uint32_t CarrierBytes() {
  return Round16(BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(
                     sizeof(BSGO_Destructable), kMaxDestructableCarriers, kDestructableAlign) +
                 BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(sizeof(BSGO_Soldier), kMaxSoldierCarriers,
                                                                            kSoldierAlign));
}

uint32_t VolumeBytes() {
  return BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(kVolumeSize, kMaxCollisionVolumes, 16);
}

int Next(int index) { return (index + 1) % kNpcQueueSize; }

CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Looks up the joined field name in the trigger: prefix "A" and field "Squad" read "ASquad". Names
// are cut at 63 characters.
uint32_t PrefixedCRC(const TriggerObject& trigger, const char* prefix, const char* field) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s%s", prefix, field);
  return trigger.GetCRC(name);
}

// Hashes the joined name itself, without reading a value from the trigger.
uint32_t PrefixedNameCRC(const char* prefix, const char* field) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s%s", prefix, field);
  return Qel::CRC32::CalcString(name);
}

EClsnId TeamCollisionId(int team) {
  switch (team) {
    case 1:
      return EClsnId(6);
    case 2:
      return EClsnId(3);
    default:
      SysPrintMsg("Unknown team affiliation\n");
      return CLSN_ID_ALL;
  }
}

bool OnPathNetwork(CVector3& point) {
  return AI::Pathfinding::PathfinderManager::GetClosestPointAndPathNode(point) != nullptr;
}

// A point of the spawner's area that the path network knows; the spawner's own position when
// the area is empty or five tries fail.
CVector3 SpawnPosition(const TriggerObject& trigger) {
  CVector3 origin;
  trigger.GetPosition(origin);
  const FlexProp& prop = trigger.GetFlexProp();
  const uint32_t area = prop.GetEnum(int(kSpawnAreaKey));
  if (area == 0 || area == 1) {
    // A radius of 3 allows distances up to 2.75. A radius of 0.25 or less leaves nothing to draw
    // from, so the loop is skipped and the origin is used.
    const float r = prop.GetFloat(int(kRadiusKey)) - kSpawnMargin;
    for (int i = 0; r > 0.0f && i < kSpawnTries; ++i) {
      // The distance is drawn evenly, not the area, so points gather towards the centre. Angle 0
      // points along +y and a positive angle turns towards -x.
      const float d = MathFunRandomReal(0.0f, r), a = MathFunRandomReal(-kPi, kPi);
      CVector3 p(origin.x - d * std::sin(a), origin.y + d * std::cos(a), origin.z);
      if (OnPathNetwork(p)) return p;
    }
  } else if (area == 2) {
    // Half sizes of 4 and 2 give offsets up to 3.75 and 1.75. The rectangle follows the world
    // axes; the trigger's rotation is not applied.
    const float hx = prop.GetFloat(int(kHalfXKey)) - kSpawnMargin, hy = prop.GetFloat(int(kHalfYKey)) - kSpawnMargin;
    for (int i = 0; hx > 0.0f && hy > 0.0f && i < kSpawnTries; ++i) {
      CVector3 p(origin.x + MathFunRandomReal(-1.0f, 1.0f) * hx, origin.y + MathFunRandomReal(-1.0f, 1.0f) * hy,
                 origin.z);
      if (OnPathNetwork(p)) return p;
    }
  }
  return origin;
}

void SetUpSoldier(CSoldierObject& soldier, const TriggerObject& trigger, const char* prefix) {
  soldier.SetCollisionId(TeamCollisionId(trigger.GetFlexProp().GetInt(int(kTeamKey))));
  const uint32_t primary = PrefixedCRC(trigger, prefix, "PrimaryWeapon");
  // Slot 0 always gets a weapon, while slot 1 receives the grenade value as read, even when it is
  // 0.
  soldier.SetWeaponSlot(0, primary ? int(primary) : kDefaultPrimaryWeapon);
  soldier.SetWeaponSlot(1, int(PrefixedCRC(trigger, prefix, "Grenade")));
  if (const uint32_t prop = PrefixedCRC(trigger, prefix, "Prop")) soldier.AttachObject(int(prop), "JO_prop", 0);
  soldier.m_onDeathDrop = PrefixedCRC(trigger, prefix, "OnDeathDrop");
  soldier.InitAI(PrefixedCRC(trigger, prefix, "Squad"), PrefixedNameCRC(prefix, "Archetype_Resource"));
}

// Undoes a creation that could not finish.
void AbandonSoldier(BSGO_Soldier* carrier) {
  // Expects a carrier that was already counted and listed, since both are undone here.
  --s_creators.m_liveSoldiers;
  RemoveObjectFromList(carrier, &g_pNpcList);
  if (carrier->m_pBSObject) DestroyBSObject(carrier->m_pBSObject);
  // Cleared so that nothing run by the delete sees the destroyed behaviour object.
  carrier->m_pBSObject = nullptr;
  delete carrier;
}

void ProcessCreationQueue() {
  Creators& c = s_creators;
  // Serves the oldest request first; each success raises the live count. With a limit of 20, 18
  // alive and 3 waiting, two soldiers are made and the third request stays.
  while (c.m_head != c.m_tail && c.m_liveSoldiers < c.m_soldierLimit) {
    NpcRequest& request = c.m_queue[c.m_head];
    if (BSGO_Soldier* soldier = ForceCreateNPC(request.m_pSpawner, request.m_kind, request.m_prefix)) {
      TriggerObject* trigger = request.m_pSpawner->GetTrigger();
      // CreateNPC returned null when this request was queued, so this event is how the spawner's
      // object learns of the soldier.
      BSObjectTriggerEvent(trigger->GetBSObject(), kEventNpcCreated, soldier->m_pBSObject, nullptr);
    }
    // Runs after a failed creation too, so such a request is discarded, not retried. It comes
    // after the call because the prefix passed there points into this slot.
    request = NpcRequest{};
    c.m_head = Next(c.m_head);
  }
}

// The soldier carrier of the list whose squared distance is the greatest of those in (0, below);
// of equal distances the first in list order.
BSGO_Basic* FarthestBelow(const CVector3& from, float below, float& distanceSq) {
  BSGO_Basic* best = nullptr;
  distanceSq = 0.0f;
  for (BSGO_Basic* carrier = g_pNpcList; carrier; carrier = carrier->m_pNext) {
    const SceneNode* node = carrier->GetSceneNode();
    // A carrier without a scene node has no position to measure.
    if (!node) continue;
    CVector3 d = PositionOf(*node);
    d.x -= from.x, d.y -= from.y, d.z -= from.z;
    const float dsq = d.Dot(d);
    // Both bounds are strict. For squared distances 9, 25 and 100, the first round yields 100, and
    // passing 100 as the next bound yields 25. A soldier exactly at the reference point is not
    // chosen.
    if (dsq > distanceSq && dsq < below) {
      best = carrier;
      distanceSq = dsq;
    }
  }
  return best;
}

}  // namespace

uint32_t CreateObjectGetMemoryRequirements() { return Round16(CarrierBytes() + VolumeBytes()); }

bool InitObjectCreators(int soldierLimit) {
  Creators& c = s_creators;
  const uint32_t bytes = CreateObjectGetMemoryRequirements();
  // A block from an earlier call is reused and the pools are laid out in it afresh, so no object
  // from them may still be in use.
  if (!c.m_memory) c.m_memory = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes, 16, ZNK_ALLOC_STD));
  if (!c.m_memory) {
    SysPrintMsg("InitObjectCreators: no memory for the object pools (%u bytes)\n", unsigned(bytes));
    return false;
  }
  uint8_t* at = c.m_memory;
  const uint32_t destructables = BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(
      sizeof(BSGO_Destructable), kMaxDestructableCarriers, kDestructableAlign);
  const uint32_t soldiers = BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(
      sizeof(BSGO_Soldier), kMaxSoldierCarriers, kSoldierAlign);
  c.m_destructables.Init(at, destructables, sizeof(BSGO_Destructable), kMaxDestructableCarriers, kDestructableAlign);
  at += destructables;
  c.m_soldiers.Init(at, soldiers, sizeof(BSGO_Soldier), kMaxSoldierCarriers, kSoldierAlign);
  // Starts at the rounded carrier size, not directly after the soldier pool, to meet the volumes'
  // 16-byte alignment.
  at = c.m_memory + CarrierBytes();
  c.m_volumes.Init(at, VolumeBytes(), kVolumeSize, kMaxCollisionVolumes, 16);

  g_pNpcList = nullptr;
  c.m_liveSoldiers = 0;
  c.m_head = c.m_tail = c.m_queuedThisFrame = 0;
  for (NpcRequest& request : c.m_queue) request = NpcRequest{};
  c.m_navPoints.clear();
  // More soldiers than carriers cannot live at once.
  if (soldierLimit > kMaxSoldierCarriers) {
    SysPrintMsg("InitObjectCreators: soldier limit %d is above the %d soldier carriers; %d used\n", soldierLimit,
                kMaxSoldierCarriers, kMaxSoldierCarriers);
    soldierLimit = kMaxSoldierCarriers;
  }
  // A negative limit becomes 0, which makes CreateNPC queue every request.
  c.m_soldierLimit = soldierLimit < 0 ? 0 : soldierLimit;
  g_DumpObjectContainer.Reset();
  return true;
}

void ShutdownObjectCreators() {
  Creators& c = s_creators;
  g_DumpObjectContainer.Release();
  g_pNpcList = nullptr;
  c.m_liveSoldiers = 0;
  c.m_head = c.m_tail = c.m_queuedThisFrame = 0;
  c.m_navPoints.clear();
  // The pools point into m_memory, so they are emptied before the block is freed.
  c.m_destructables = BSUtilObjectInstanceMemoryAllocator();
  c.m_soldiers = BSUtilObjectInstanceMemoryAllocator();
  c.m_volumes = BSUtilObjectInstanceMemoryAllocator();
  ZNK_free(c.m_memory);
  // Null makes the next InitObjectCreators allocate a new block.
  c.m_memory = nullptr;
}

void UpdateObjectCreation() {
  Creators& c = s_creators;
  int overdue = 0;
  for (int i = c.m_head; i != c.m_tail; i = Next(i))
    if (++c.m_queue[i].m_age > kNpcQueueMaxAge) ++overdue;
  // Room is requested for new requests in their first update and again for those past the maximum
  // age; in between they wait for a place to come free. This runs before the queue so that places
  // freed at once can be filled in the same update.
  NonVisDestructFarthestSoldiers(overdue + c.m_queuedThisFrame);
  c.m_queuedThisFrame = 0;
  ProcessCreationQueue();
}

int GetNumLiveSoldiers() { return s_creators.m_liveSoldiers; }
int GetSoldierLimit() { return s_creators.m_soldierLimit; }
// Adding the size keeps the difference positive after wrapping: in a ring of 8, head 6 and tail 1
// give (1 - 6 + 8) % 8 = 3.
int GetNumWaitingNpcs() { return (s_creators.m_tail - s_creators.m_head + kNpcQueueSize) % kNpcQueueSize; }

// A null result is not always a failure: the outcome tells a queued request from a dropped or
// failed one. Only the live count is tested, so a request made while there is room goes ahead of
// any still waiting.
BSGO_Soldier* CreateNPC(SpawnNpc* spawner, int kind, const char* prefix, ENpcRequest* outcome) {
  ENpcRequest result;
  BSGO_Soldier* soldier = nullptr;
  if (s_creators.m_liveSoldiers < s_creators.m_soldierLimit) {
    soldier = ForceCreateNPC(spawner, kind, prefix);
    result = soldier ? ENpcRequest::kCreated : ENpcRequest::kFailed;
  } else {
    result = QueueCreateNPC(spawner, kind, prefix) ? ENpcRequest::kQueued : ENpcRequest::kDropped;
  }
  if (outcome) *outcome = result;
  return soldier;
}

bool QueueCreateNPC(SpawnNpc* spawner, int kind, const char* prefix) {
  Creators& c = s_creators;
  // Counted before the full test, so even a dropped request makes the next update try to free a
  // place.
  ++c.m_queuedThisFrame;
  const int next = Next(c.m_tail);
  // Advancing the tail onto the head would make a full ring look empty.
  if (next == c.m_head) return false;
  NpcRequest& request = c.m_queue[c.m_tail];
  request.m_pSpawner = spawner;
  request.m_kind = kind;
  std::memset(request.m_prefix, 0, sizeof(request.m_prefix));
  // Copies at most seven characters; the cleared last byte ends the string.
  if (prefix) std::strncpy(request.m_prefix, prefix, sizeof(request.m_prefix) - 1);
  request.m_age = 0;
  c.m_tail = next;
  return true;
}

// Does not check the soldier limit, which is the caller's task. It builds carrier, behaviour
// object and body in that order, and once the carrier is counted, failures go through
// AbandonSoldier.
BSGO_Soldier* ForceCreateNPC(SpawnNpc* spawner, int kind, const char* prefix) {
  TriggerObject* trigger = spawner ? spawner->GetTrigger() : nullptr;
  if (!trigger) {
    SysPrintMsg("ForceCreateNPC: the spawner has no trigger object; no NPC made\n");
    return nullptr;
  }
  if (!prefix) prefix = "";
  auto* carrier = new BSGO_Soldier;
  if (!carrier) {
    // Nothing has been counted or listed yet, so there is nothing to undo.
    SysPrintMsg("ForceCreateNPC: all %d soldier carriers are in use; no NPC made\n", kMaxSoldierCarriers);
    return nullptr;
  }
  ++s_creators.m_liveSoldiers;
  AddObjectToList(carrier, &g_pNpcList);
  // Any nonzero result means failure.
  if (CreateBSObject("", &carrier->m_pBSObject, carrier, trigger) != 0) {
    SysPrintMsg("ForceCreateNPC: no behaviour object left; no NPC made\n");
    AbandonSoldier(carrier);
    return nullptr;
  }
  CAnimObject* body = IAnimObjectFactory::GetSingleton()->AllocateObject(
      unsigned(kind), IAnimObjectFactory::OBJECT_CLASS_SOLDIER, carrier->m_pBSObject);
  CSoldierObject* soldier = body ? body->AsSoldierObject() : nullptr;
  if (!soldier) {
    SysPrintMsg("ForceCreateNPC: no soldier of kind 0x%x can be made; no NPC made\n", unsigned(kind));
    AbandonSoldier(carrier);
    return nullptr;
  }
  soldier->m_pSpawner = spawner;
  // The spawner hears of its soldier's death through the soldier's second receiver.
  soldier->SetSecondEventReceiver(spawner);
  SetUpSoldier(*soldier, *trigger, prefix);

  const CVector3 position = SpawnPosition(*trigger);
  float ex, ey, ez;
  GetEulerDirectionFromTrigger(trigger, ex, ey, ez);
  soldier->Reset();
  soldier->SetPosition(position);
  // Only the third angle is used, so a tilted trigger does not tilt its soldier. Position and
  // heading are set before the soldier joins the scene.
  soldier->Yaw(ez);
  CScene::Add(*soldier);
  carrier->m_node.Set(soldier);
  soldier->SetupNpcWeapons();
  SysPrintMsg("ForceCreateNPC: soldier of kind 0x%x at (%.2f, %.2f, %.2f)\n", unsigned(kind), double(position.x),
              double(position.y), double(position.z));
  // Sent last, when the body, scene node and weapons are in place for whatever the behaviour
  // object does in response.
  BSObjectTriggerEvent(carrier->m_pBSObject, 1, nullptr, nullptr);
  return carrier;
}

void NonVisDestructFarthestSoldiers(int wanted) {
  const Creators& c = s_creators;
  // Free places count first: with a limit of 20, 19 alive and 3 wanted, 3 - 1 = 2 soldiers must
  // go.
  const int excess = wanted - (c.m_soldierLimit - c.m_liveSoldiers);
  if (excess <= 0) return;
  SysPrintMsg("-----The maximum number of soldiers in existance has been reached.\n");
  SysPrintMsg("-----This number is currently %d.  It is controled by commondata.xdd\n", c.m_soldierLimit);
  SysPrintMsg("-----Attempting to remove %d soldiers\n", excess);
  const SceneNode* avatar = CScene::GetAvatarNode(0);
  // Without an avatar, distances are measured from the world origin.
  const CVector3 from = avatar ? PositionOf(*avatar) : CVector3(0.0f, 0.0f, 0.0f);

  int removed = 0;
  float below = kFarAway;
  while (removed < excess) {
    float distanceSq;
    BSGO_Basic* carrier = FarthestBelow(from, below, distanceSq);
    if (!carrier) {
      SysPrintMsg("WARNING:WARNING: I tried to NonVisDestruct %d soldiers because there\n", excess);
      SysPrintMsg("WARNING:WARNING: are too many in existance, but I was only able to\n");
      SysPrintMsg("WARNING:WARNING: NonVisDestruct %d soldiers.  I'll try again later\n", removed);
      return;
    }
    // Lowered whether or not the soldier agrees to go, so each round looks strictly nearer and the
    // loop must end.
    below = distanceSq;
    // A soldier whose event returns false is not counted, and the next nearer one is asked
    // instead.
    if (BSObjectTriggerEvent(carrier->GetSceneNode()->GetScriptObject(), kEventNonVisDestruct, nullptr, nullptr)) {
      ++removed;
      SysPrintMsg("-----I found a suitable candidate.\n");
    }
  }
}

void* AllocSoldierCarrier() { return s_creators.m_soldiers.Alloc(); }
void FreeSoldierCarrier(void* p) { s_creators.m_soldiers.Free(p); }
void* AllocDestructableCarrier() { return s_creators.m_destructables.Alloc(); }
void FreeDestructableCarrier(void* p) { s_creators.m_destructables.Free(p); }

// Counterpart of the counting and listing in ForceCreateNPC; it must run once for each soldier
// counted there.
void OnSoldierDestroyed(BSGO_Soldier* soldier) {
  --s_creators.m_liveSoldiers;
  RemoveObjectFromList(soldier, &g_pNpcList);
}

CVolBox* AllocateBoxVolume() {
  void* p = s_creators.m_volumes.Alloc();
  // Built in place in a pool slot, so it must be returned through FreeBoxVolume and never deleted.
  // The result is null when the pool has no slot.
  return p ? new (p) CVolBox() : nullptr;
}

CVolSphere* AllocateSphereVolume() {
  void* p = s_creators.m_volumes.Alloc();
  return p ? new (p) CVolSphere() : nullptr;
}

void FreeBoxVolume(CVolBox* box) {
  if (!box) return;
  // The destructor is called by hand because Free only takes back the slot.
  box->~CVolBox();
  s_creators.m_volumes.Free(box);
}

void FreeSphereVolume(CVolSphere* sphere) {
  if (!sphere) return;
  sphere->~CVolSphere();
  s_creators.m_volumes.Free(sphere);
}

void RegisterNavPoint(TriggerObject* trigger) {
  if (!trigger) return;
  // A later trigger with the same number replaces the earlier one. The table does not own the
  // triggers.
  s_creators.m_navPoints[trigger->GetFlexProp().GetInt(int(kNavPointKey))] = trigger;
}

// "NavPoint" records only feed the navigation table: no behaviour object of their own.
const PropertyCreationCallbackObject s_navPointCallback("NavPoint", RegisterNavPoint);

TriggerObject* GetNavPoint(int number) {
  // Uses find because operator[] would add a null entry for an unknown number.
  auto it = s_creators.m_navPoints.find(number);
  return it == s_creators.m_navPoints.end() ? nullptr : it->second;
}
