// The avatar's situation sounds: foley events named from the player prefix, the movement and the
// ground under the feet, alias events from an emitter on the avatar, and footsteps by the distance
// walked.
#include <cmath>

#include "player/player.h"
#include "player/player_local.h"
#include "sound/movementsounds.h"
#include "sound/soundaliasevent.h"

namespace {

// A footstep every this many units walked.
constexpr float kStepDistance = 1.5f;
// Seconds of movement after which stopping makes the stop step.
constexpr float kStopStepAfter = 1.0f;
// The step opcode is this less the stance: standing "Step_Walk", crouched "Crouch", prone "Prone".
constexpr int kStepOpcodeBase = 8;

struct ContextSoundEntry {
  enum Kind : int { NOTHING, FOLEY, ALIAS } kind;
  uint32_t value;  // foley opcode or alias id
};

constexpr ContextSoundEntry kContextSounds[Player::CS_NUM_SOUNDS] = {
    {ContextSoundEntry::FOLEY, 13},          // 0 Stand2Crouch
    {ContextSoundEntry::FOLEY, 14},          // 1 Stand2Prone
    {ContextSoundEntry::FOLEY, 15},          // 2 Crouch2Stand
    {ContextSoundEntry::FOLEY, 16},          // 3 Crouch2Prone
    {ContextSoundEntry::FOLEY, 17},          // 4 Prone2Stand; the jump take-off
    {ContextSoundEntry::FOLEY, 18},          // 5 Prone2Crouch
    {ContextSoundEntry::NOTHING, 0},         // 6
    {ContextSoundEntry::ALIAS, 0x98466903},  // 7 death
    {ContextSoundEntry::ALIAS, 0x0c21c808},  // 8 multiplayer deaths
    {ContextSoundEntry::ALIAS, 0x0ff0bf82},  // 9
    {ContextSoundEntry::ALIAS, 0x94355d73},  // 10 multiplayer hits
    {ContextSoundEntry::ALIAS, 0xe4b45508},  // 11
    {ContextSoundEntry::ALIAS, 0x834c2ab6},  // 12 melee hit
    {ContextSoundEntry::FOLEY, 5},           // 13 Step_Stop
    {ContextSoundEntry::FOLEY, 4},           // 14 Jump_Land
    {ContextSoundEntry::ALIAS, 0x78d1df3d},  // 15 pickups
    {ContextSoundEntry::ALIAS, 0x66d59ce7},  // 16
    {ContextSoundEntry::ALIAS, 0x017b24ad},  // 17
    {ContextSoundEntry::ALIAS, 0xecb9b42a},  // 18 "Revive"
    {ContextSoundEntry::ALIAS, 0x1b22bb19},  // 19 pickups, the medkit action
    {ContextSoundEntry::ALIAS, 0x09c18245},  // 20 medkit used
    {ContextSoundEntry::ALIAS, 0xc010d445},  // 21 pickups, the document action
    {ContextSoundEntry::ALIAS, 0x71082b2b},  // 22 heal-ally action
    {ContextSoundEntry::ALIAS, 0xedf933f1},  // 23 a nemesis objective
    {ContextSoundEntry::ALIAS, 0x888c6f7a},  // 24 low health
    {ContextSoundEntry::ALIAS, 0x0f3e6765},  // 25 zoom, kept running
    {ContextSoundEntry::ALIAS, 0xbee7703b},  // 26 kicking a grenade back
};

}  // namespace

uint32_t Player::SendSoundEvent(Velmora::SoundEvent& event) { return event.SendEvent(); }

void Player::EndSoundEvent(Velmora::SoundEvent& event, uint32_t id) { event.EndEvent(id); }

uint32_t Player::PlayFoley(int opcode, float volume, float pitch) {
  OpCodesSoundEvent event;
  event.m_surface = m_surface;
  event.m_opcode = opcode;
  event.m_volumeMultiplier = volume;
  event.m_pitchMultiplier = pitch;
  event.m_playerFlag = 1;  // the "Mvmt" prefix
  event.m_azimuth = 0;
  event.m_distance = 0.0f;
  event.m_pEmitter = nullptr;
  return SendSoundEvent(event);
}

void Player::PlaySound(int sound) {
  if (sound < 0 || sound >= CS_NUM_SOUNDS) return;
  const ContextSoundEntry& entry = kContextSounds[sound];
  if (entry.kind == ContextSoundEntry::FOLEY) {
    PlayFoley(int(entry.value), 1.0f, 1.0f);
  } else if (entry.kind == ContextSoundEntry::ALIAS) {
    SceneNodeSoundEmitter emitter;
    emitter.SetSceneNode(this);
    SoundAliasEvent event(entry.value, 1.0f, &emitter);
    const uint32_t id = SendSoundEvent(event);
    if (sound == CS_ZOOM) m_zoomSoundId = id;
  }
}

uint32_t Player::PlaySoundAlias(uint32_t alias, float pitch) {
  SceneNodeSoundEmitter emitter;
  emitter.SetSceneNode(this);
  SoundAliasEvent event(alias, pitch, &emitter);
  return SendSoundEvent(event);
}

void Player::StopSound(int sound) {
  if (sound != CS_ZOOM) return;
  SoundAliasEvent event(kContextSounds[CS_ZOOM].value, 1.0f, nullptr);
  EndSoundEvent(event, m_zoomSoundId);
  m_zoomSoundId = 0;
}

void Player::UpdateFootstepSounds(float /*dt*/) {
  const CVector3 at = WorldPosition(*this);
  if (at.Distance(m_lastStepPosition) < kStepDistance) return;
  m_lastStepPosition = at;
  if (!IsEnabled(AVATAR_ON_GROUND)) return;
  const CVector3 v = GetWorldLinearVelocity();
  const float speed = std::sqrt(v.x * v.x + v.y * v.y);  // units per frame
  PlayFoley(kStepOpcodeBase - int(m_stance), 1.0f - 4.0f * speed, 0.8f + 4.0f * speed);
}

void Player::UpdateMovementTimes(int value, float dt) {
  if (value != m_moveState && value == 0 && m_timeMoving > kStopStepAfter) PlaySound(CS_STEP_STOP);
  if (value == 0) {
    m_timeStill += dt * kSecondsPerFrame;
    m_timeMoving = 0.0f;
  } else {
    m_timeMoving += dt * kSecondsPerFrame;
    m_timeStill = 0.0f;
  }
}
