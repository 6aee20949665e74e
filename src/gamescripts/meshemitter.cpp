/*
 * Throws a batch of pooled props at each activation. Emit takes the placement matrix once for the
 * batch, then draws a new start point, push and spin for every prop from the object's properties.
 * Each prop is allocated, initialised, added to the scene, placed and given its physics body
 * before the impulse is applied. The two states hold no data of their own, so what is thrown
 * depends only on the properties, the trigger and the random numbers.
 */
#include "gamescripts/meshemitter_local.h"

#include <cmath>

#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "gamescripts/conespread_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gfx/vecmath.h"
#include "object/staticobjectfactory.h"
#include "object/thrownobject.h"
#include "scene/scene.h"

namespace {

constexpr uint32_t kMeshEmitterClass = 0xacea45fd;
const BSObjectClassInfo s_meshEmitterClass(kMeshEmitterClass, MeshEmitterLifeManager, BSObject::TYPE_STATE_MACHINES);

constexpr float kTwoPi = 6.2831855f;
// The cone and the spin use separate constants that are not the same float; merging them would
// slightly change one of the results.
constexpr float kRadiansPerDegree = 0.01745329f;
constexpr float kSpinRadiansPerDegree = 0.017453294f;

using namespace ScriptEvent;

// A value of 10 with a variation of 2 gives 8 to 12. A variation larger than the value can turn
// the sign, which reverses the push or the spin.
float Varied(float value, float variation) { return value + MathFunRandomReal(-variation, variation); }

}  // namespace

const MeshEmitter::Transition MeshEmitter::s_transitions_InActive[] = {
    {kActivate, nullptr, &s_state_Active, MeshEmitter::Action_Activate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// Activate has a row here too, so a second activation throws another batch without a deactivation
// in between.
const MeshEmitter::Transition MeshEmitter::s_transitions_Active[] = {
    {kActivate, nullptr, &s_state_Active, MeshEmitter::Action_Activate, nullptr},
    {kDeactivate, nullptr, &s_state_InActive, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const MeshEmitter::State MeshEmitter::s_state_InActive = {"InActive", nullptr, s_transitions_InActive,
                                                          nullptr,    nullptr, nullptr};
const MeshEmitter::State MeshEmitter::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                        nullptr,  nullptr, nullptr};

MeshEmitter::MeshEmitter(BSObject* object) : LSMContextBase(object, &s_state_InActive) {}

void MeshEmitter::ChooseEmitPoint(CVector3& local) const {
  local = CVector3(0.0f, 0.0f, 0.0f);
  const FlexProp props = ScriptProps(m_pBSObject);
  if (props.GetInt(int(ScriptKey::kVolumeType)) != kBoxVolume) return;
  // The sizes are half extents: 3 gives points from -3 to 3. The absolute value keeps the lower
  // bound below the upper one when a size is negative.
  const float hx = std::fabs(props.GetFloat(int(ScriptKey::kSizeX)));
  const float hy = std::fabs(props.GetFloat(int(ScriptKey::kSizeY)));
  const float hz = std::fabs(props.GetFloat(int(ScriptKey::kSizeZ)));
  local.x = MathFunRandomReal(-hx, hx);
  local.y = MathFunRandomReal(-hy, hy);
  local.z = MathFunRandomReal(-hz, hz);
}

// Returns 0 without an object or a trigger, and also when the count is zero or negative, since the
// loop then never runs.
int MeshEmitter::Emit() {
  if (!m_pBSObject || !m_pBSObject->m_pTrigger) return 0;
  const TriggerObject& trigger = *m_pBSObject->m_pTrigger;
  const FlexProp props = ScriptProps(m_pBSObject);
  const int model = int(trigger.GetCRC(kModel));
  const int count = props.GetInt(int(kCount));
  const float cone = props.GetFloat(int(kCone)) * kRadiansPerDegree;
  const float spin = props.GetFloat(int(kSpin));
  CMatrix placement;
  trigger.GetMatrix(placement);

  int thrown = 0;
  for (; thrown < count; ++thrown) {
    CStaticObject* prop =
        StaticObjectFactory::AllocateStaticObject(model, StaticObjectFactory::KIND_THROWN, -1, nullptr, nullptr, -1);
    if (!prop) break;
    CThrownObject* debris = prop->AsThrownObject();
    if (!debris) {
      SysPrintMsg("MeshEmitter %s: model 0x%x is not a thrown object\n", ScriptObjectName(m_pBSObject),
                  unsigned(model));
      // The prop has already been allocated, so it must be handed back here. The batch ends
      // because the next props would be of the same model.
      prop->MarkForDestruction(0);
      break;
    }
    debris->Init();
    CScene::Add(*debris);

    // Works on a copy, so that the random turn affects only the prop: the start point and the cone
    // below still follow the unturned placement.
    CMatrix orientation = placement;
    if (props.GetBool(int(kRandomOrientation))) {
      orientation.GetSlot(0);
      orientation.Rotate(CVector3(1.0f, 0.0f, 0.0f), -MathFunRandomReal(-kTwoPi, kTwoPi));
      orientation.Rotate(CVector3(0.0f, 0.0f, 1.0f), -MathFunRandomReal(-kTwoPi, kTwoPi));
    }
    CVector3 local;
    ChooseEmitPoint(local);
    // Set after the turns, and computed from the placement, so the start point stays inside the
    // volume whatever the orientation.
    orientation.SetPos(TransformPoint(local, placement));
    debris->SetTMLocalToWorld(orientation);
    debris->SetupPhysKitBody();

    // Brought to unit length, so a scaled placement does not change the strength of the push.
    const CVector3 front = Unit(placement.GetRow(1));
    const CVector3 up = Unit(placement.GetRow(2));
    const CVector3 direction =
        gamescripts::TurnWithinCone(front, up, MathFunRandomReal(-cone, cone), front, MathFunRandomReal(0.0f, kTwoPi));
    const CVector3 linear =
        psmath::Scale(direction, Varied(props.GetFloat(int(kStrength)), props.GetFloat(int(kStrengthVariation))));
    CVector3 angular(0.0f, 0.0f, 0.0f);
    // A spin of 0 means no rotation at all, even when a spin variation is given.
    if (spin != 0.0f) {
      const bool randomOrientation = props.GetBool(int(kRandomOrientation));
      const int row = MathFunRandomI64(0, 99) < 50 ? 2 : 0;
      const CVector3 axis = randomOrientation ? orientation.GetRow(row) : CMatrix(_Mat_Data).GetRow(row);
      // A spin of 90 with a variation of 10 gives 80 to 100 degrees, about 1.40 to 1.75 radians.
      // The axis is a row of the prop's own orientation if that was randomised, else of a fixed
      // matrix.
      angular = psmath::Scale(axis, Varied(spin, props.GetFloat(int(kSpinVariation))) * kSpinRadiansPerDegree);
    }
    debris->AddPhysKitImpulse(linear, angular);
    debris->m_thrownFlags |= kThrownFlag;
  }
  return thrown;
}

void MeshEmitter::Action_Activate(LeanStateMachine::IContext& c, const IEvent&, const Transition&) {
  static_cast<MeshEmitter&>(c).Emit();
}

bool MeshEmitterLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<MeshEmitter>(object, classKey, msg, data);
}

int MeshEmitter_ReferenceClass() { return s_meshEmitterClass.m_crc == kMeshEmitterClass ? 1 : 0; }
