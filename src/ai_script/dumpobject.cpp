/*
 * Creates, tracks and removes the pickups that lie in the world. CreateDumpObject claims a slot
 * from g_DumpObjectContainer, gets a static object from the factory, builds the phantom, volumes,
 * body and look around it, then links the slot into an age list. MarkDumpObjectForDestruction
 * leaves the static object marked to go later, while DestroyDumpObject takes it out of the scene
 * and hands it back at once; both tell the notify object and free the slot through
 * DeleteDumpObject. CDumpObjectContainer::Reset has to run first, since without its array no slot
 * can be claimed.
 */
#include "ai_script/dumpobject.h"

#include <new>

#include "ai_script/objectcreation.h"
#include "ai_script/proximitytracker.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "physics/surfacetype.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/simnodefactory.h"
#include "smart_object/definition.h"
#include "smart_object/definitionhandler.h"
#include "smart_object/instance.h"
#include "smart_object/smartobjectmanager.h"
#include "sound/impactsound.h"
#include "volume/volume.h"

CDumpObjectContainer g_DumpObjectContainer;

int DumpObject::s_SOB_weapon_state_index = 0;
int DumpObject::s_SOB_ammo_state_index = 1;

namespace {

constexpr int kHardestDifficulty = 3;
constexpr EClsnId kDumpCollisionId = EClsnId(13);
// Drops that fall slower than this land silently.
constexpr float kImpactSoundSpeed = 1.0f;

constexpr float kPickupPhantomRadius = 1.0f;
// In multiplayer these pickups hover: their phantom stands this much higher.
constexpr float kHoverRaise = 1.8f;
// The distances over which a drop's mesh, and its smart object, fade out.
constexpr float kFadeStart = 25.0f;
constexpr float kFadeEnd = 30.0f;
constexpr float kLookFadeStart = 35.0f;
constexpr float kLookFadeEnd = 40.0f;
// The sim-node class of smart objects: the CRC-32 of "SmartObject".
constexpr unsigned kSmartObjectClass = 0x0d4b7d42;

// Decides two things: the raised phantom, which also needs multiplayer, and the mesh's distance
// fade, which CreateDumpObject withholds from these types in either mode.
bool Hovers(int32_t type) { return type == 7 || type == 9 || type == 10; }

// The smart object that shows a pickup type.
struct PickupLook {
  int32_t type;
  uint32_t definition;
};
constexpr PickupLook kPickupLooks[] = {{1, 0x0d99776d},  {2, 0xad2d2332},
                                       {3, 0x4e790631},  {POWERUP_WEAPON, kSOBWeaponDrop},
                                       {11, 0x1bfada23}, {12, 0xf09f215b}};

// 0 when the type has no smart object.
uint32_t LookOf(int32_t type) {
  for (const PickupLook& look : kPickupLooks)
    if (look.type == type) return look.definition;
  return 0;
}

// "Kept" means withheld: a true result makes CreateDumpObject return null at difficulty 3.
bool IsKeptAtHardest(int def) {
  const int dumpType = StaticObjectFactory::GetDumpTypeFromStaticObjectDef(def);
  return dumpType == 1 || dumpType == 2;
}

void FreeVolumes(CStaticObject& object) {
  IVolume* local = object.GetLocalVolume();
  IVolume* world = object.GetWorldVolume();
  FreeSphereVolume(static_cast<CVolSphere*>(local));
  // Both getters may give the same volume; the test keeps it from being freed twice.
  if (world != local) FreeSphereVolume(static_cast<CVolSphere*>(world));
  object.SetLocalBoundingVolume(nullptr);
  object.SetWorldBoundingVolume(nullptr);
}

// Local and world bounding spheres around the mesh centre; false when the volume pool is out.
bool SetUpBoundingSphere(CStaticObject& object, bool multiplayer) {
  // Both spheres are claimed before either is attached, so when one is missing the other goes back
  // to the pool and the object's volume pointers stay as they were.
  CVolSphere* local = AllocateSphereVolume();
  CVolSphere* world = AllocateSphereVolume();
  if (!local || !world) {
    FreeSphereVolume(local);
    FreeSphereVolume(world);
    SysPrintMsg("CreateDumpObject: the collision volumes are all used up\n");
    return false;
  }
  local->m_vCentre = object.GetMeshCenter();
  // With the 0.25 base radius, multiplayer gets a 0.5 sphere on the mesh centre; otherwise the
  // sphere is 0.25 and its centre is raised by 0.125.
  if (multiplayer) {
    local->SetRadius(2.0f * g_fDumpObjectCollisionRadius);
  } else {
    local->SetRadius(g_fDumpObjectCollisionRadius);
    local->m_vCentre.z += 0.5f * g_fDumpObjectCollisionRadius;
  }
  // The world sphere is computed from the object's current transform, so the placement must be set
  // before this runs.
  world->TransformedCopy(*local, object.GetTMLocalToWorld());
  object.SetLocalBoundingVolume(local);
  object.SetWorldBoundingVolume(world);
  return true;
}

// Needs m_pStaticObject to be set. When the body cannot be made the drop simply stays without one,
// which is why later code tests GetBody().
void CreateBody(DumpObject& dump, const CVector3* impulse) {
  CStaticObject& object = *dump.m_pStaticObject;
  Physics::StaticObject::CollisionInstance::Attributes attributes{};
  SetupPhysKitBodyParams(0, attributes);
  const Physics::StaticObject::CollisionInstance::Extents extents{object.GetMeshCenter(), object.GetMeshBasis(0),
                                                                  object.GetMeshBasis(1), object.GetMeshBasis(2)};
  if (!object.m_collision.Create(extents, attributes, Physics::StaticObject::CollisionInstance::SHAPE_BOX,
                                 object.GetTMLocalToWorld(), 0, &object))
    return;
  hkRigidBody* body = object.m_collision.GetBody();
  if (!impulse) return;
  // Inactive bodies are not stepped by the simulation, so the drop is woken before it gets its
  // velocity.
  if (!body->isActive()) body->forceActivate();
  const float mass = body->getMass();
  // Impulse over mass gives the velocity: an impulse of (50, 0, 20) on a mass of 10 starts the
  // drop at (5, 0, 2). A mass of 0 gives velocity 0 instead of a division by zero.
  const float scale = mass != 0.0f ? 1.0f / mass : 0.0f;
  body->setLinearVelocity(hkVector4(impulse->x * scale, impulse->y * scale, impulse->z * scale));
}

// Lays the caller's choices over the record already in the slot. A value of 0 means "leave the
// record's value", except when the type passed is 6, where 0 is stored. POWERUP_NONE likewise
// leaves the record's type; the test for 6 looks at the argument, not at the type in the record.
void FillPickup(PickupInfo& pickup, BSObject* notify, int value, EPowerupType type) {
  if (value != 0 || type == 6) pickup.m_value = value;
  pickup.m_notify = notify;
  if (type != POWERUP_NONE) pickup.m_type = type;
}

// Tells the pickup's notify object that it is gone, once.
void NotifyGone(DumpObject& dump) {
  if (auto* notify = static_cast<BSObject*>(dump.m_pickup.m_notify))
    BSObjectTriggerEvent(notify, int(kEventPickupGone), nullptr, nullptr);
  dump.m_pickup.m_notify = nullptr;
}

// The listener's destructor unhooks it from the body, so this must run while the body still
// exists. A drop without a listener passes through unchanged.
void RemoveListener(DumpObject& dump) {
  delete dump.m_pListener;
  dump.m_pListener = nullptr;
}

// The weapon drop shows its ammunition when its state 0 carries the ammunition key.
void TakeWeaponDropStates() {
  const SmartObject::DefinitionHandler* handler = SmartObject::Manager::GetDefinitionHandler();
  const SmartObject::Definition* definition = handler ? handler->GetDefinition(kSOBWeaponDrop) : nullptr;
  const SmartObject::State* first = definition ? definition->GetState(0) : nullptr;
  // A missing handler, definition or state 0 counts as no key, which gives weapon 0 and ammunition
  // 1; finding the key swaps the two.
  const bool ammoFirst = first && first->GetID() == kSOBAmmoFirstStateKey;
  DumpObject::s_SOB_weapon_state_index = ammoFirst ? 1 : 0;
  DumpObject::s_SOB_ammo_state_index = ammoFirst ? 0 : 1;
}

// The pickup volume; a hovering multiplayer pickup's stands higher.
void CreatePickupPhantom(CStaticObject& object, int32_t type) {
  // Works on a copy, so only the phantom is raised: a hovering pickup at height 10 keeps its own
  // transform and gets a phantom at 11.8.
  CMatrix m = object.GetTMLocalToWorld();
  if (g_GameSettings.IsMultiplayer() && Hovers(type)) m.m[3][2] += kHoverRaise;
  object.m_phantom.Create(kPickupPhantomRadius, m, &object);
}

// A weapon drop looks like ammunition to a first avatar that is a player carrying the weapon.
int LookState(const DumpObject& dump, uint32_t definition, int requested) {
  // The requested state counts only for the other definitions; for a weapon drop it is ignored.
  // This choice is made once, at creation, and UpdateWeaponAmmoSOB can change it afterwards.
  if (definition != kSOBWeaponDrop) return requested;
  const Player* player = CScene::GetAvatarPlayer(0);
  const bool carried = player && player->IsCarryingWeapon(dump.m_pickup.m_weapon);
  return carried ? DumpObject::s_SOB_ammo_state_index : DumpObject::s_SOB_weapon_state_index;
}

// The smart object that shows the drop, attached to its static object; none for types without one.
void CreateLook(DumpObject& dump, int requestedState) {
  // Reads the type from the pickup record, so FillPickup has to come first; the static object must
  // be set too, as the look is attached to it.
  const uint32_t definition = LookOf(dump.m_pickup.m_type);
  if (!definition) return;
  auto* look = dynamic_cast<SmartObject::Instance*>(CSimNodeFactory::CreateSimNode(kSmartObjectClass, definition));
  // A drop whose look cannot be made is still a valid drop; its weak pointer just stays empty.
  if (!look) return;
  CScene::Add(*look);
  look->Initialize(definition, nullptr, LookState(dump, definition, requestedState));
  look->AttachToSceneNode(*dump.m_pStaticObject, InheritFromParent::POSITION_AND_ORIENTATION,
                          KeepTransform::KEEP_WORLD);
  look->SetDistanceFadeValues(kLookFadeStart, kLookFadeEnd);
  dump.m_smartObject.Set(look);
}

// Switches the smart object to the definition's state `index` (no enter action runs).
void ShowState(SmartObject::Instance& look, int index) {
  const SmartObject::Definition* definition = look.GetDefinition();
  SmartObject::State* state = definition ? definition->GetState(index) : nullptr;
  // Leaving when the state is already shown keeps repeated refreshes from setting it again.
  if (!state || !state->GetLSMState() || state == look.GetState()) return;
  look.GetStateMachine().SetState(state->GetLSMState());
  look.UpdateState(state);
}

// The look goes with the drop.
void MarkLookForDestruction(DumpObject& dump) {
  // Resetting the pointer after the mark means a second call finds no look to mark.
  if (SmartObject::Instance* look = dump.GetSmartObject()) look->MarkForDestruction(1);
  dump.m_smartObject.Reset();
}

}  // namespace

void SetupPhysKitBodyParams(unsigned, Physics::StaticObject::CollisionInstance::Attributes& attributes) {
  attributes = {10.0f, 0.8f, 0.4f, 0};
}

void DumpObject::CollisionListenerCallback(int sound, float speed, const CVector3& position) {
  // The negated comparison keeps a speed of exactly 1.0 silent, and a NaN as well.
  if (m_pickup.m_type != POWERUP_WEAPON || !(speed > kImpactSoundSpeed)) return;
  PlayImpactSound(static_cast<unsigned short>(sound), kImpactSoundDroppedWeapon, position, false, false);
}

// The body is held by a plain pointer and used again in the destructor, so the listener must be
// deleted before its body.
CHKDumpObjCListener::CHKDumpObjCListener(hkRigidBody* body, DumpObject* dump) : m_pBody(body), m_pDump(dump) {
  if (m_pBody) m_pBody->addCollisionListener(this);
}

CHKDumpObjCListener::~CHKDumpObjCListener() {
  if (m_pBody) m_pBody->removeCollisionListener(this);
}

void CHKDumpObjCListener::contactPointAddedCallback(hkContactPointAddedEvent& event) {
  if (m_bPlayed || !m_pDump || !event.m_contactPoint) return;
  const unsigned sound = CSurfaceType::GetSoundIndex(WorldTriangleMaterialOf(event.m_bodyB));
  const hkVector4& p = event.m_contactPoint->m_position;
  // The kit gives the approach speed as a negative separating velocity.
  const float speed = event.m_projectedVelocity < 0.0f ? -event.m_projectedVelocity : event.m_projectedVelocity;
  m_pDump->CollisionListenerCallback(int(sound), speed, CVector3(p(0), p(1), p(2)));
  // Set even when the callback stayed silent. If a first point arrives at speed 0.6 and a second
  // at 3.0 before the next process callback, neither makes a sound.
  m_bPlayed = true;
}

void CHKDumpObjCListener::contactProcessCallback(hkContactProcessEvent& /*event*/) { m_bPlayed = false; }

bool CDumpObjectContainer::Reset() {
  // The size is read only when there is no array, so a reset without a Release before it keeps the
  // old slot count. A level value of 40 gives 40 slots; 0, a negative value or no level data gives
  // 25.
  if (!m_pArray) {
    const Level::LevelSpecificData* data = Level::GetLevelData();
    const int count = data && data->m_field63 > 0 ? data->m_field63 : kDefaultSize;
    m_pArray = new (std::nothrow) DumpObject[size_t(count)];
    if (!m_pArray) {
      SysPrintMsg("CDumpObjectContainer::Reset: no memory for %d dump objects\n", count);
      m_nSize = 0;
      return false;
    }
    m_nSize = count;
  }
  // Wipes the slots without destroying static objects, marking looks or telling notify objects.
  // Listeners are the exception: each is deleted here, so the bodies they hang on must still
  // exist.
  for (int i = 0; i < m_nSize; ++i) {
    DumpObject& dump = m_pArray[i];
    RemoveListener(dump);
    dump.m_carrier.m_node.Reset();
    dump.m_pStaticObject = nullptr;
    dump.m_smartObject.Reset();
    dump.m_pickup = PickupInfo{};
    dump.m_flags = 0;
    dump.m_behaviour = BSObject{};
    dump.m_pPrev = dump.m_pNext = nullptr;
  }
  m_pNewest = m_pOldest = nullptr;
  m_nInUse = 0;
  TakeWeaponDropStates();
  return true;
}

// Leaves the container with no slots, so every claim fails until the next Reset, which then reads
// the size from the level data afresh.
void CDumpObjectContainer::Release() {
  delete[] m_pArray;
  m_pArray = nullptr;
  m_nSize = 0;
  m_pNewest = m_pOldest = nullptr;
  m_nInUse = 0;
}

// The dump must not be linked already, because its links are overwritten. Adding A and then B
// leaves A as oldest, B as newest, and each pointing at the other.
void CDumpObjectContainer::AddDumpObject(DumpObject* dump) {
  dump->m_pPrev = m_pNewest;
  dump->m_pNext = nullptr;
  if (m_pNewest) m_pNewest->m_pNext = dump;
  m_pNewest = dump;
  if (!m_pOldest) m_pOldest = dump;
  ++m_nInUse;
}

// Joins the neighbours and moves the list ends before the dump's own links are cleared, since all
// four steps read them. Removing A from A, B, C makes B the oldest; removing a sole entry leaves
// both ends null. The count is left to the caller.
void CDumpObjectContainer::Unlink(DumpObject* dump) {
  if (dump->m_pPrev) dump->m_pPrev->m_pNext = dump->m_pNext;
  if (dump->m_pNext) dump->m_pNext->m_pPrev = dump->m_pPrev;
  if (m_pOldest == dump) m_pOldest = dump->m_pNext;
  if (m_pNewest == dump) m_pNewest = dump->m_pPrev;
  dump->m_pPrev = dump->m_pNext = nullptr;
}

void CDumpObjectContainer::DeleteDumpObject(DumpObject* dump) {
  // The flag test makes a second delete harmless and keeps m_nInUse from dropping twice. The slot
  // must also be linked; one that was merely claimed goes back through FreeDumpObject.
  if (!dump || !(dump->m_flags & DumpObject::kFlagInUse)) return;
  Unlink(dump);
  RemoveListener(*dump);
  dump->m_carrier.m_node.Reset();
  // The static object is only forgotten here; marking or freeing it is the caller's part.
  dump->m_pStaticObject = nullptr;
  dump->m_smartObject.Reset();
  dump->m_flags &= ~DumpObject::kFlagInUse;
  --m_nInUse;
}

DumpObject* CDumpObjectContainer::GetDumpObject(const CStaticObject* object) const {
  if (!object) return nullptr;
  for (DumpObject* dump = m_pOldest; dump; dump = dump->m_pNext)
    if (dump->m_pStaticObject == object) return dump;
  return nullptr;
}

DumpObject* CDumpObjectContainer::GetAvailableObject() {
  for (int i = 0; i < m_nSize; ++i) {
    if (m_pArray[i].m_flags & DumpObject::kFlagInUse) continue;
    // The slot is claimed but neither linked nor counted yet: GetNumInUse rises only in
    // AddDumpObject.
    m_pArray[i].m_flags |= DumpObject::kFlagInUse;
    return &m_pArray[i];
  }
  return nullptr;
}

// For slots that were claimed but never linked, as on the failure paths of CreateDumpObject. It
// touches neither the age list nor the count.
void CDumpObjectContainer::FreeDumpObject(DumpObject* dump) {
  if (dump) dump->m_flags &= ~DumpObject::kFlagInUse;
}

// With a persistent P as oldest, followed by A and B, it is A that goes. The loop must end after
// the destroy, which clears the m_pNext it would follow.
bool CDumpObjectContainer::DeleteOldest() {
  for (DumpObject* dump = m_pOldest; dump; dump = dump->m_pNext) {
    if (dump->m_flags & DumpObject::kFlagPersistent) continue;
    DestroyDumpObject(dump->m_pStaticObject);
    return true;
  }
  return false;
}

void CDumpObjectContainer::UpdateWeaponAmmoSOB(DumpObject* dump, unsigned weaponA, unsigned weaponB) {
  SmartObject::Instance* look = dump ? dump->GetSmartObject() : nullptr;
  if (!look || dump->m_pickup.m_type != POWERUP_WEAPON) return;
  const SmartObject::Definition* definition = look->GetDefinition();
  // The weapon and ammunition looks are states 0 and 1 in either order, so a definition with fewer
  // than two states has nothing to switch between.
  if (!definition || definition->GetNumberOfStates() < 2) return;
  const bool carried = dump->m_pickup.m_weapon == weaponA || dump->m_pickup.m_weapon == weaponB;
  ShowState(*look, carried ? DumpObject::s_SOB_ammo_state_index : DumpObject::s_SOB_weapon_state_index);
}

void CDumpObjectContainer::UpdateDumpObjectFlags(bool refresh, unsigned weaponA, unsigned weaponB) {
  for (DumpObject* dump = m_pOldest; dump; dump = dump->m_pNext) {
    if (refresh) UpdateWeaponAmmoSOB(dump, weaponA, weaponB);
    // RecordLastCollisionState has to run before this, or the touch is lost and kFlagTouchedLast
    // comes out clear.
    dump->m_flags &= ~DumpObject::kFlagTouched;
  }
}

void CDumpObjectContainer::RecordLastCollisionState() {
  for (DumpObject* dump = m_pOldest; dump; dump = dump->m_pNext) {
    // Cleared first, so that a drop no longer touched does not keep the bit from an earlier
    // record.
    dump->m_flags &= ~DumpObject::kFlagTouchedLast;
    if (dump->m_flags & DumpObject::kFlagTouched) dump->m_flags |= DumpObject::kFlagTouchedLast;
  }
}

DumpObject* CreateDumpObject(const CMatrix& placement, int staticObjectDef, bool persistent, bool physical,
                             BSObject* notify, int value, EPowerupType type, bool /*spare*/, CVector3* impulse,
                             bool pickupVolume, int smartObjectState) {
  // Tested before a slot is claimed, so there is nothing to undo.
  if (g_GameSettings.GetDifficulty() == kHardestDifficulty && IsKeptAtHardest(staticObjectDef)) return nullptr;
  CDumpObjectContainer& container = g_DumpObjectContainer;
  DumpObject* dump = container.GetAvailableObject();
  if (!dump) return nullptr;
  // The factory may call DestroyOldestDumpObject to make room. The slot claimed above is safe from
  // that because it is not in the age list yet. The factory also receives the slot's pickup
  // record.
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(staticObjectDef, StaticObjectFactory::KIND_DUMP, 0,
                                                                    &dump->m_pickup, nullptr, 0);
  if (!object) {
    SysPrintMsg("\nERROR: Unable to create DumpObject type 0x%x.\n", unsigned(staticObjectDef));
    SysPrintMsg("The static object pool is all used up\n\n");
    container.FreeDumpObject(dump);
    return nullptr;
  }
  // The type the pickup record ends with: the one given, else the definition's.
  const int32_t pickupType = type != POWERUP_NONE ? int32_t(type) : dump->m_pickup.m_type;
  CMatrix m = placement;
  // The phantom, the bounding spheres and the body all take their transform from this matrix, so
  // scale and skew are removed from its axes first.
  m.Orthonormalize();
  object->SetTMLocalToWorld(m);
  object->SetCollisionId(kDumpCollisionId);
  // Takes pickupType rather than the record's type, because FillPickup has not run yet.
  if (pickupVolume) CreatePickupPhantom(*object, pickupType);
  object->Init();
  if (!Hovers(pickupType) && object->m_pRenderNode) object->m_pRenderNode->SetDistanceFadeValues(kFadeStart, kFadeEnd);
  // The object is not in the scene or the age list at this point, so failure has only the object
  // and the slot to hand back.
  if (!SetUpBoundingSphere(*object, g_GameSettings.IsMultiplayer())) {
    StaticObjectFactory::DeallocateStaticObject(object);
    container.FreeDumpObject(dump);
    return nullptr;
  }
  CScene::Add(*object);
  dump->m_pStaticObject = object;
  dump->m_carrier.m_node.Set(object);
  if (physical) CreateBody(*dump, impulse);
  FillPickup(dump->m_pickup, notify, value, type);
  if (pickupVolume) CreateLook(*dump, smartObjectState);

  // Assigns the whole word, which drops bits such as kFlagTouched left by the slot's previous
  // drop.
  dump->m_flags = DumpObject::kFlagInUse | (persistent ? DumpObject::kFlagPersistent : 0);
  // Neither Reset nor DeleteDumpObject clears the lifetime, so a reused slot would otherwise carry
  // on with the old one.
  dump->m_lifetime = 0.0f;
  container.AddDumpObject(dump);
  object->m_flags |= CStaticObject::kFlagDumpObject;
  // The drop is already linked and flagged, so GetDumpObject can find it from here on.
  ForceUpdateProximityTriggerStatus(&object->m_proximityTracker);
  // Other types get no listener, as CollisionListenerCallback ignores them. The body is tested
  // because creating it may have failed.
  if (physical && dump->m_pickup.m_type == POWERUP_WEAPON && object->m_collision.GetBody())
    dump->m_pListener = new CHKDumpObjCListener(object->m_collision.GetBody(), dump);
  return dump;
}

// Only reads: the drop stays in the container until one of the destroy functions is called.
void HitDumpObject(CStaticObject* object, PickupInfo* out) {
  if (!out) return;
  const DumpObject* dump = g_DumpObjectContainer.GetDumpObject(object);
  *out = dump ? dump->m_pickup : PickupInfo{};
}

// The listener goes first, while the body is there, and the slot last, because the steps between
// still read its look, static object and notify pointer.
void MarkDumpObjectForDestruction(DumpObject* dump) {
  if (!dump || !(dump->m_flags & DumpObject::kFlagInUse)) return;
  RemoveListener(*dump);
  MarkLookForDestruction(*dump);
  if (dump->m_pStaticObject) dump->m_pStaticObject->MarkForDestruction(1);
  NotifyGone(*dump);
  g_DumpObjectContainer.DeleteDumpObject(dump);
}

// A static object that no drop shows is left unmarked, since the lookup gives null and the other
// overload returns at once.
void MarkDumpObjectForDestruction(CStaticObject* object) {
  MarkDumpObjectForDestruction(g_DumpObjectContainer.GetDumpObject(object));
}

void DestroyDumpObject(CStaticObject* object) {
  if (!object) return;
  DumpObject* dump = g_DumpObjectContainer.GetDumpObject(object);
  FreeVolumes(*object);
  // Null when the slot was given up earlier, for instance by MarkDumpObjectForDestruction. The
  // notify object is then not told again, and only the static object remains to be dealt with.
  if (dump) {
    // Its look hangs under the object that goes now.
    MarkLookForDestruction(*dump);
    NotifyGone(*dump);
    // Also removes the contact listener, so it must come before the static object that holds the
    // body is handed back.
    g_DumpObjectContainer.DeleteDumpObject(dump);
  }
  CScene::Remove(*object);
  StaticObjectFactory::DeallocateStaticObject(object);
}

// The result is dropped: when all drops are persistent nothing is given up and the caller is not
// told.
void DestroyOldestDumpObject() { g_DumpObjectContainer.DeleteOldest(); }
