// Reading controller configurations and stick tuning from the level's resource stream.
#include "corelib/sysprint.h"
#include "input/inputmanager.h"
#include "input/inputresources_local.h"
#include "player/playertuning.h"

// Two handlers turn the callbacks of a resource stream into input settings. For configurations,
// the announced counts are summed first, the first resource makes the manager allocate that many
// definitions, the fields fill one working definition, and the end of each resource hands it over.
// Counts must therefore arrive before the first resource begins. For tuning, each field goes
// through a table to a curve point or straight into the player tuning.
void InputResourceHandler::Notify(const Velmora::ResourceManager::Id&,
                                  const Velmora::ResourceManager::NotifyParams& params) {
  SysPrintMsg("InputResourceHandler::Notify: %d (%s)\n", params.count, "Unknown (non-debug)");
  m_announced += params.count;
}

bool InputResourceHandler::BeginResource(const Velmora::ResourceManager::Id&, int) {
  // Allocating again would free the definitions already stored, so this runs once until Unload
  // clears the flag.
  if (!m_allocated) {
    m_allocated = 1;
    m_manager.AllocateDefinitions(m_announced);
  }
  // One working definition serves every resource; without the reset, keys and flags of the
  // previous configuration would carry over.
  m_def.Reset();
  return true;
}

void InputResourceHandler::ProcessField(const Velmora::ResourceManager::Id&, int,
                                        const Velmora::ResourceManager::Field& field) {
  switch (field.GetID()) {
    case kFieldKeyBinding: {
      if (field.GetCount() < 2) {
        SysPrintMsg("InputResourceHandler: a key binding without its key\n");
        return;
      }
      const uint32_t action = field.GetCRC(0);
      const uint32_t key = field.GetCRC(1);
      if (action == kActionReload) m_def.m_reloadBound = 1;
      if (action == kActionSwitchGrenade) m_def.m_switchGrenadeBound = 1;
      // A later analog binding does not clear the flag: aim bound to a button and then to an
      // analog key still ends with 1.
      if (action == kActionAim && !CGameControllerDef::IsAnalogAxis(key) && !CGameControllerDef::IsAnalog(key)) {
        m_def.m_digitalAim = 1;
      }
      m_def.AddKey(action, key);
      return;
    }
    case kFieldIndex:
      m_def.m_index = field.GetInt32(0);
      return;
    default:
      return;
  }
}

void InputResourceHandler::EndResource(const Velmora::ResourceManager::Id&, int id) {
  // Set before the hand-over, because the manager stores a copy.
  m_def.m_resource = id;
  m_manager._AddGameControllerDef(m_def);
}

namespace {

// Where each tuning field goes: a curve point's y, or a value of the player tuning.
struct TuningField {
  uint32_t id;
  int pitchPoint;  // 0-2, or -1
  int yawPoint;    // 0-2, or -1
  float PlayerTuning::*value;
};

// The resource's field ids are the keys of the same settings on a "PlayerTuning" object.
constexpr TuningField kTuningFields[] = {
    {PlayerTuning::kKeyPitchCurve[0], 0, -1, nullptr},
    {PlayerTuning::kKeyPitchCurve[1], 1, -1, nullptr},
    {PlayerTuning::kKeyPitchCurve[2], 2, -1, nullptr},
    {PlayerTuning::kKeyYawCurve[0], -1, 0, nullptr},
    {PlayerTuning::kKeyYawCurve[1], -1, 1, nullptr},
    {PlayerTuning::kKeyYawCurve[2], -1, 2, nullptr},
    {PlayerTuning::kKeyAimingLeftRightSpeed, -1, -1, &PlayerTuning::m_aimingLeftRightSpeed},
    {PlayerTuning::kKeyAimingUpDownSpeed, -1, -1, &PlayerTuning::m_aimingUpDownSpeed},
    {PlayerTuning::kKeyTurnAccelerationFactor, -1, -1, &PlayerTuning::m_turnAccelerationFactor},
    {PlayerTuning::kKeyTurnAccelerationTime, -1, -1, &PlayerTuning::m_turnAccelerationTime},
};

}  // namespace

void ControlTuningHandler::ProcessField(const Velmora::ResourceManager::Id&, int,
                                        const Velmora::ResourceManager::Field& field) {
  for (const TuningField& f : kTuningFields) {
    if (f.id != field.GetID()) continue;
    const float value = field.GetFloat32(0);
    if (f.pitchPoint >= 0) m_pitch[f.pitchPoint] = value;
    if (f.yawPoint >= 0) m_yaw[f.yawPoint] = value;
    // These values apply at once, while curve points wait for EndResource.
    if (f.value) g_playerTuning.*f.value = value;
    return;
  }
}

void ControlTuningHandler::EndResource(const Velmora::ResourceManager::Id&, int) {
  BuildStickCurve(g_playerTuning.m_pitchCurve, m_pitch);
  BuildStickCurve(g_playerTuning.m_yawCurve, m_yaw);
  // Raised last, when both curves are built.
  g_playerTuning.m_curvesValid = 1;
}
