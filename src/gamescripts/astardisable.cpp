/*
 * Closes navigation nodes under a script object's volume by putting a short-lived phantom into the
 * physics world, handing it to the pathfinder and taking it out again. A two-state machine decides
 * when: kActivate and each kNavigationRefreshed heard while Active apply the volume, and
 * kDeactivate or kStop release it. No list of closed nodes is kept, so a release asks the smart
 * object manager for an update instead of undoing its own work. Shape and position are read from
 * the level data at each application.
 */
#include "gamescripts/astardisable_local.h"

#include <cmath>

#include "ai/pathfindermanager.h"
#include "ai_script/triggerobject.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "smart_object/smartobjectmanager.h"

namespace {

const BSObjectClassInfo s_aStarDisableClass(ScriptClassKey::kAStarDisable, AStarDisableManager,
                                            BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;

hkVector4 Kit(const CVector3& v) { return hkVector4(v.x, v.y, v.z); }

// A probe volume of the blocker's shape at the origin (a box is built in place); null for an
// unknown type. The caller owns the phantom.
hkPhantom* BuildProbe(const FlexProp& props, const CVector3& at) {
  const hkTransform identity(hkQuaternion(0, 0, 0, 1), hkVector4(0, 0, 0));
  const float radius = props.GetFloat(int(ScriptKey::kRadius));
  hkShape* shape = nullptr;
  switch (props.GetInt(int(ScriptKey::kVolumeType))) {
    case AStarDisable::kSphere:
      shape = new hkSphereShape(radius);
      break;
    case AStarDisable::kCapsule: {
      const float top = props.GetFloat(int(ScriptKey::kTop)), bottom = props.GetFloat(int(ScriptKey::kBottom));
      // The capsule takes the centres of its end spheres, so both ends are pulled in by the
      // radius. With top 3, bottom -1 and radius 0.5 the centres lie at 2.5 and -0.5, and the
      // surface still reaches 3 and -1.
      shape = new hkCapsuleShape(hkVector4(0, 0, top - radius), hkVector4(0, 0, bottom + radius), radius);
      break;
    }
    case AStarDisable::kBox: {
      // The sizes are half extents: a size of 4 reaches 4 to either side. A negative size would
      // put the minimum above the maximum, hence the absolute values.
      const CVector3 half(std::fabs(props.GetFloat(int(ScriptKey::kSizeX))),
                          std::fabs(props.GetFloat(int(ScriptKey::kSizeY))),
                          std::fabs(props.GetFloat(int(ScriptKey::kSizeZ))));
      hkAabb box;
      box.m_min = Kit(CVector3(at.x - half.x, at.y - half.y, at.z - half.z));
      box.m_max = Kit(CVector3(at.x + half.x, at.y + half.y, at.z + half.z));
      // This phantom has no shape to release and already holds world coordinates, so it leaves
      // early and Apply does not move it.
      return new hkAabbPhantom(box, AStarDisable::kProbeFilterInfo);
    }
    default:
      return nullptr;
  }
  auto* phantom = new hkSimpleShapePhantom(shape, identity, AStarDisable::kProbeFilterInfo);
  // The phantom holds its own reference to the shape, so giving up the one from new leaves the
  // phantom as sole owner.
  shape->removeReference();
  return phantom;
}

}  // namespace

const AStarDisable::Transition AStarDisable::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, AStarDisable::Action_Start, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// A refresh keeps the blocker Active but runs Action_Start again, because the reset has opened its
// areas. Inactive has no such row and ignores the message.
const AStarDisable::Transition AStarDisable::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, AStarDisable::Action_Stop, nullptr},
    {kStop, nullptr, &s_state_Inactive, AStarDisable::Action_Stop, nullptr},
    {kNavigationRefreshed, nullptr, &s_state_Active, AStarDisable::Action_Start, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const AStarDisable::State AStarDisable::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                            nullptr,    nullptr, nullptr};
const AStarDisable::State AStarDisable::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                          nullptr,  nullptr, nullptr};

AStarDisable::AStarDisable(BSObject* object)
    : LSMContextBase(object,
                     ScriptProps(object).GetBool(int(ScriptKey::kStartActive)) ? &s_state_Active : &s_state_Inactive) {}

void AStarDisable::Apply() {
  hkWorld* world = Physics::g_phkWorld;
  if (!world || !m_pBSObject || !m_pBSObject->m_pTrigger) return;
  CVector3 at;
  m_pBSObject->m_pTrigger->GetPosition(at);
  hkPhantom* probe = BuildProbe(ScriptProps(m_pBSObject), at);
  if (!probe) return;
  if (!world->addPhantom(probe)) {
    probe->removeReference();
    return;
  }
  probe->removeReference();  // the world holds it now
  // Only the shape phantom was built at the origin, so it must be moved before the overlap query;
  // the type test also guards the cast, which a box phantom would not fit.
  if (probe->getType() == HK_PHANTOM_SIMPLE_SHAPE) static_cast<hkShapePhantom*>(probe)->setPosition(Kit(at));
  AI::Pathfinding::PathfinderManager::DisableOverlappingNodes(probe);
  // The world held the last reference, so the probe must not be used after this.
  world->removePhantom(probe);
}

void AStarDisable::Release() { SmartObject::Manager::UpdateInstances(); }

void AStarDisable::Action_Start(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  static_cast<AStarDisable&>(c).Apply();
}
void AStarDisable::Action_Stop(LeanStateMachine::IContext&, const IEvent&, const Transition&) { Release(); }

bool AStarDisableManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<AStarDisable>(object, classKey, msg, data);
}

int AStarDisable_ReferenceClass() { return s_aStarDisableClass.m_crc == ScriptClassKey::kAStarDisable ? 1 : 0; }
