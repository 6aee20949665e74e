// Holds only what the vehicles, the movement foley and the dialogue look-at need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"

class CAnimObject;
class SceneNode;
namespace Velmora {
class SoundEmitter;
}

// The movement sound of a vehicle: states 0 (start) and 1 (stop) play once, 5 (running) loops.
class VehicleMvmtSoundEvent {
 public:
  enum : int { STATE_START = 0, STATE_STOP = 1, STATE_IDLE_LOOP = 5 };

  void SetVehicleTypeId(int type) { m_vehicleType = type; }
  int GetVehicleTypeId() const { return m_vehicleType; }
  void SetState(int state) { m_state = state; }
  int GetState() const { return m_state; }
  void SetSoundAliasHeader(const char* header) { m_pAliasHeader = header; }
  const char* GetSoundAliasHeader() const { return m_pAliasHeader; }
  void SetEmitter(Velmora::SoundEmitter* emitter) { m_pEmitter = emitter; }
  Velmora::SoundEmitter* GetEmitter() const { return m_pEmitter; }
  // The event's handle; 0, nothing is played yet.
  uint32_t SendEvent() const;
  static void EndEvent(uint32_t id);

  static VehicleMvmtSoundEvent s_lastSent;
  static int s_numSent;
  static uint32_t s_lastEnded;
  static int s_numEnded;

 private:
  int m_vehicleType = 0;
  int m_state = STATE_START;
  const char* m_pAliasHeader = nullptr;
  Velmora::SoundEmitter* m_pEmitter = nullptr;
};

// Movement foley of an animation opcode on a ground surface.
void PlayMovement(int opcode, int surface, CAnimObject* object, bool isFirstPersonArms);
struct MovementRequest {
  int opcode, surface;
  CAnimObject* object;
  bool isFirstPersonArms;
};
int GetNumMovementsRequested();
const MovementRequest& GetLastMovement();

namespace Sound {

// A dialogue line's trigger; a speaking soldier follows it with its eyes while the line plays.
class SoundDialogTrigger {
 public:
  // The point the speaker looks at, as the dialogue set it.
  void GetTrackingTargetPosition(CVector3& out) const { out = m_trackingTarget; }
  void SetTrackingTargetPosition(const CVector3& target) { m_trackingTarget = target; }
  // The speaker's line starts: the speaker takes this trigger as its talk partner (through the
  // speaker hooks). The line's end lets the speaker stop following it. The speaker is not kept:
  // it may be gone before its line ends, so the one who plays the line names it both times.
  void LineStarted(SceneNode* speaker);
  void LineEnded(SceneNode* speaker);

 private:
  CVector3 m_trackingTarget{0.0f, 0.0f, 0.0f};
};

}  // namespace Sound
