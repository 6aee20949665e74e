// Holds only what the weapons, bullets, vehicles, animation events and dialogue look-at need so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"

class CAnimObject;
class SceneNode;
namespace Velmora {
class SoundEmitter;
}

// The game's own sound events. Their alias vocabularies are not built yet: each event keeps what it
// was asked in statics and starts no sound (id 0).

// A gunshot of a gun sound type, of the player or of another shooter. The "end" variant closes a
// burst and is recorded apart from the shots.
struct GunshotSoundEvent {
  // The sound id; 0, nothing is played yet.
  uint32_t SendEvent() const;
  // 1: the id is in none of the event's lists (none are kept yet).
  static int EndEvent(uint32_t id);

  int playerFlag = 0;
  float pitchFactor = 1.0f;
  int gunType = 0;
  int ironSights = 0;
  int shooterAzimuth = 0;
  float shooterDistance = 0.0f;
  int bulletAzimuth = 0;
  int bulletDistance = 0;
  int clipRounds = 0;
  int clipSize = 0;
  int dryFire = 0;
  int looping = 0;
  int end = 0;
  const Velmora::SoundEmitter* pEmitter = nullptr;

  static GunshotSoundEvent s_lastSent;
  static int s_numSent;
  static GunshotSoundEvent s_lastEndSent;
  static int s_numEndSent;
  static uint32_t s_lastEnded;
  static int s_numEnded;
};

// A non-player soldier's reload sound: the reload phase of a gun sound type at a point.
struct NPCReloadSoundEvent {
  uint32_t SendEvent() const;

  int reloadPhase = 0;
  int gunType = 0;
  CVector3 position{0.0f, 0.0f, 0.0f};

  static NPCReloadSoundEvent s_lastSent;
  static int s_numSent;
};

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

// What a sound call answers while sound is disabled.
inline constexpr int kSoundDisabledResult = -12;

// A whiz-by for a bullet passing the listener: 0 (nothing played yet), or kSoundDisabledResult and
// nothing recorded while sound is disabled.
int PlayBulletWhiz(const CVector3& bulletPos, const CVector3& bulletDir, const SceneNode* listener, unsigned whizKey);
struct BulletWhizRequest {
  CVector3 position, direction;
  const SceneNode* listener;
  unsigned whizKey;
};
int GetNumBulletWhizzesRequested();
const BulletWhizRequest& GetLastBulletWhiz();

// Movement foley of an animation opcode on a ground surface.
void PlayMovement(int opcode, int surface, CAnimObject* object, bool isFirstPersonArms);
struct MovementRequest {
  int opcode, surface;
  CAnimObject* object;
  bool isFirstPersonArms;
};
int GetNumMovementsRequested();
const MovementRequest& GetLastMovement();

// A sound an animation event asks for; the sound id, 0 (nothing played yet; nothing recorded
// while sound is disabled).
uint32_t PlayAnimTriggeredSound(unsigned aliasCrc, CAnimObject* object);
int GetNumAnimTriggeredSoundsRequested();
unsigned GetLastAnimTriggeredAlias();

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
