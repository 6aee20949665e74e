// Holds only what start-up, the level and frame loops, the player starts, the gag actions and
// the multiplayer round call so far.
#include "player/player.h"

#include <algorithm>

#include "ai_script/playerstart.h"
#include "gfx/camera.h"
#include "userinterface/headsupdisplay.h"

Player::Player() : m_target(*this) {}
Player::~Player() = default;

void Player::Target::GetPosition(CVector3& out) const {
  const CMatrix& m = m_player.GetTMLocalToWorld();
  out = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void Player::Respawn() {
  RestartPlayer(*this, uint8_t(GetPlayerSpawnPointId(this)), false);
  m_health = m_healthMax;
}

void Player::Reset(int /*mode*/, int /*spawnOrSavePoint*/) {}
void Player::Init_GameStart() {}
void Player::SetHudTimer(float seconds) { m_hudTimer = seconds; }
void Player::PlayerTeleported() {}

void Player::SetInvincibility(bool on, float frames, float fraction) {
  m_invincible = on;
  m_invincibleFrames = on ? frames : 0.0f;
  m_invincibleFraction = on ? fraction : 0.0f;
}

void Player::ModifyHealth(float delta) { m_health = std::clamp(m_health + delta, 0.0f, m_healthMax); }

void Player::SetStaticCameraInUse(bool inUse, int camera) {
  m_staticCameraInUse = inUse;
  m_staticCamera = inUse ? camera : -1;
}

hud::HudSpecialTextObject* Player::GetHudSpecialTextObject() const {
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  return hud ? &hud->GetSpecialText() : nullptr;
}
