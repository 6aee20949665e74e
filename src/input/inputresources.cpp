// Reading controller configurations and stick tuning from the level's resource stream.
#include "input/inputresources.h"

#include "corelib/sysprint.h"
#include "input/inputmanager.h"
#include "player/playertuning.h"

using Velmora::ResourceManager;

void InputResourceHandler::Notify(const ResourceManager::Id&, const ResourceManager::NotifyParams& params) {
  SysPrintMsg("InputResourceHandler::Notify: %d (%s)\n", params.count, "Unknown (non-debug)");
  m_announced += params.count;
}

bool InputResourceHandler::BeginResource(const ResourceManager::Id&, int) {
  if (!m_allocated) {
    m_allocated = 1;
    m_manager.AllocateDefinitions(m_announced);
  }
  m_def.Reset();
  return true;
}

void InputResourceHandler::ProcessField(const ResourceManager::Id&, int, const ResourceManager::Field& field) {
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

void InputResourceHandler::EndResource(const ResourceManager::Id&, int id) {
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

constexpr TuningField kTuningFields[] = {
    {0x2ADB18B0, 0, -1, nullptr},
    {0x01F64B73, 1, -1, nullptr},
    {0x18ED7A32, 2, -1, nullptr},
    {0xDD4B34BB, -1, 0, nullptr},
    {0xF6666778, -1, 1, nullptr},
    {0xEF7D5639, -1, 2, nullptr},
    {0x7983D514, -1, -1, &PlayerTuning::m_aimingLeftRightSpeed},
    {0xEF438189, -1, -1, &PlayerTuning::m_aimingUpDownSpeed},
    {0x6D55C168, -1, -1, &PlayerTuning::m_turnAccelerationFactor},
    {0x8A09C3FA, -1, -1, &PlayerTuning::m_turnAccelerationTime},
};

void BuildCurve(IControlContext::CBezierCurve& curve, const float (&y)[3]) {
  curve.Initialize(CVector2(0.0f, 0.0f), CVector2(0.4f, y[0]), CVector2(0.7f, y[1]), CVector2(0.99f, y[2]),
                   CVector2(1.0f, 1.0f));
}

}  // namespace

void ControlTuningHandler::ProcessField(const ResourceManager::Id&, int, const ResourceManager::Field& field) {
  for (const TuningField& f : kTuningFields) {
    if (f.id != field.GetID()) continue;
    const float value = field.GetFloat32(0);
    if (f.pitchPoint >= 0) m_pitch[f.pitchPoint] = value;
    if (f.yawPoint >= 0) m_yaw[f.yawPoint] = value;
    if (f.value) g_playerTuning.*f.value = value;
    return;
  }
}

void ControlTuningHandler::EndResource(const ResourceManager::Id&, int) {
  BuildCurve(g_playerTuning.m_pitchCurve, m_pitch);
  BuildCurve(g_playerTuning.m_yawCurve, m_yaw);
  g_playerTuning.m_curvesValid = 1;
}
