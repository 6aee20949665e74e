// Destructables and special thrown objects made for level objects, and creation by class key.
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "scene/scene.h"
#include "volume/volume.h"

namespace {

// Class keys of destructables.
constexpr unsigned kDestructableKeys[] = {0x9ed0b804, 0xa8e29ec6};
constexpr uint32_t kValueKey = 0xc514d0a5;
constexpr EClsnId kDestructableCollisionId = EClsnId(19);

// A trigger without the field counts as 1.
float CarrierValue(const TriggerObject& trigger) {
  return trigger.HasField(kValueKey) ? float(trigger.GetFlexProp().GetInt(int(kValueKey))) : 1.0f;
}

// The local box: the mesh's basis as axes (normalised; a zero vector stays) and half sizes,
// around the mesh centre. False when the volume pool is out.
bool SetUpBoundingBox(CStaticObject& object) {
  CVolBox* local = AllocateBoxVolume();
  CVolBox* world = AllocateBoxVolume();
  if (!local || !world) {
    FreeBoxVolume(local);
    FreeBoxVolume(world);
    SysPrintMsg("CreateDestructable: the collision volumes are all used up\n");
    return false;
  }
  // The three extents are written through one pointer as half[0] to half[2], so x, y and z must
  // lie one after another.
  float* half = &local->m_vExtents.x;
  for (int i = 0; i < 3; ++i) {
    const CVector3& axis = object.GetMeshBasis(i);
    // A basis vector (0, 3, 4) gives half size 5 and axis (0, 0.6, 0.8). The test for zero length
    // avoids a division by zero.
    half[i] = axis.Length();
    local->m_vAxis[i] = half[i] > 0.0f ? CVector3(axis.x / half[i], axis.y / half[i], axis.z / half[i]) : axis;
  }
  local->m_vCentre = object.GetMeshCenter();
  // The world box is the local one moved by the object's matrix, so the placement has to be set
  // before this function runs.
  world->TransformedCopy(*local, object.GetTMLocalToWorld());
  object.SetLocalBoundingVolume(local);
  object.SetWorldBoundingVolume(world);
  return true;
}

// Uses the same centre and basis as the bounding box, but passes the basis vectors with their
// lengths; it also reads the object's matrix, so placement comes first here too.
void CreateBody(CStaticObject& object) {
  const Physics::StaticObject::CollisionInstance::Attributes attributes{10.0f, 0.9f, 0.5f, 0};
  const Physics::StaticObject::CollisionInstance::Extents extents{object.GetMeshCenter(), object.GetMeshBasis(0),
                                                                  object.GetMeshBasis(1), object.GetMeshBasis(2)};
  object.m_collision.Create(extents, attributes, Physics::StaticObject::CollisionInstance::SHAPE_BOX,
                            object.GetTMLocalToWorld(), 0, &object);
}

// The trigger's child-script behaviour object on the carrier, handed to the object, which hears
// event 1.
void AttachChildScript(BSGO_Destructable& carrier, TriggerObject& trigger, CStaticObject& object) {
  const char* script = trigger.GetChildScript();
  if (!script) return;
  // A refusal leaves the carrier's script pointer null, and the object goes on without a script.
  if (CreateBSObject(script, &carrier.m_pBSObject, &carrier, &trigger) != 0) return;
  object.SetScript(carrier.m_pBSObject);
  // Sent after SetScript, so the object already holds its script when the behaviour reacts.
  BSObjectTriggerEvent(carrier.m_pBSObject, 1, nullptr, nullptr);
}

}  // namespace

// Works in stages, and a failure gives back what the earlier stages took. The caller receives the
// carrier, which refers to the object through its node, or null.
BSGO_Destructable* CreateDestructable(TriggerObject* trigger, int staticObjectDef) {
  if (!trigger) return nullptr;
  auto* carrier = new BSGO_Destructable;
  if (!carrier) {
    SysPrintMsg("CreateDestructable: all %d destructable carriers are in use\n", kMaxDestructableCarriers);
    return nullptr;
  }
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(staticObjectDef, StaticObjectFactory::KIND_MECHANIC,
                                                                    0, nullptr, nullptr, 0);
  if (!object) {
    delete carrier;
    SysPrintMsg("ERROR: Unable to create mechanic type 0x%x\n. CRP probably not in level file\n",
                unsigned(staticObjectDef));
    return nullptr;
  }
  CMatrix placement;
  trigger->GetMatrix(placement);
  // Set before the boxes and the body are made, as both take their world position from this
  // matrix.
  object->SetTMLocalToWorld(placement);
  // The object is not in the scene yet, so handing it and the carrier back is enough.
  if (!SetUpBoundingBox(*object)) {
    StaticObjectFactory::DeallocateStaticObject(object);
    delete carrier;
    return nullptr;
  }
  CreateBody(*object);
  object->Init();
  object->SetCollisionId(kDestructableCollisionId);
  CScene::Add(*object);
  carrier->m_node.Set(object);
  carrier->m_fValue = CarrierValue(*trigger);
  // Comes after the scene, the node and the value, because event 1 fires inside and the behaviour
  // may look at any of them.
  AttachChildScript(*carrier, *trigger, *object);
  // Proximity triggers the prop already stands in learn of it now, not at its first move.
  ForceUpdateProximityTriggerStatus(&object->m_proximityTracker);
  return carrier;
}

// Unlike CreateDestructable it sets no placement and makes no box or body here. The trigger serves
// only for the script and may be null.
CThrownObject* CreateSpecialThrownObject(TriggerObject* trigger, int staticObjectDef) {
  CStaticObject* object = StaticObjectFactory::AllocateStaticObject(staticObjectDef, StaticObjectFactory::KIND_THROWN,
                                                                    -1, nullptr, nullptr, -1);
  CThrownObject* thrown = object ? object->AsThrownObject() : nullptr;
  // Covers both a failed allocation and a definition that yields some other kind of object.
  if (!thrown) {
    StaticObjectFactory::DeallocateStaticObject(object);
    SysPrintMsg("CreateSpecialThrownObject: no thrown object of type 0x%x\n", unsigned(staticObjectDef));
    return nullptr;
  }
  thrown->Init();
  thrown->SetCollisionId(kDestructableCollisionId);
  CScene::Add(*thrown);
  // No carrier is made without a child script, so such an object takes none from the limited
  // supply.
  if (!trigger || !trigger->GetChildScript()) return thrown;
  auto* carrier = new BSGO_Destructable;
  // Running out of carriers costs only the script; the thrown object is still returned.
  if (!carrier) {
    SysPrintMsg("CreateSpecialThrownObject: all %d destructable carriers are in use; no script\n",
                kMaxDestructableCarriers);
    return thrown;
  }
  carrier->m_fValue = float(trigger->GetFlexProp().GetInt(int(kValueKey)));
  carrier->m_node.Set(thrown);
  AttachChildScript(*carrier, *trigger, *thrown);
  return thrown;
}

void DeleteSpecialThrownObject(CThrownObject* object) {
  if (!object) return;
  object->CleanUp();
  if (BSObject* script = object->GetScriptObject()) {
    // Read before DestroyBSObject, which clears m_pOwner; this is the way back from the object to
    // its carrier.
    BSGO_Basic* carrier = script->m_pOwner;
    DestroyBSObject(script);
    object->SetScript(nullptr);
    // The cast relies on the script having been attached to a BSGO_Destructable, as
    // CreateSpecialThrownObject does.
    delete static_cast<BSGO_Destructable*>(carrier);
  }
  // Taken out of the scene before its storage goes back, so the scene is not left holding a
  // released object.
  CScene::Remove(*object);
  StaticObjectFactory::DeallocateStaticObject(object);
}

// For the listed keys, id is the static object definition and the result is a BSGO_Destructable
// pointer, to be cast back to exactly that type. Other keys give null, as does a failed creation.
void* CreateObject(TriggerObject* trigger, unsigned classKey, int id, void* /*data*/) {
  for (unsigned key : kDestructableKeys)
    if (classKey == key) return CreateDestructable(trigger, id);
  return nullptr;
}
