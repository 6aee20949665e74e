// The avatar's life: health and the floors under it, medkits, the feedback of a hit, health
// regeneration in multiplayer, death, placement at a spawn point, respawn and the single-player
// revive.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/damageevent.h"
#include "ai_script/bsobject.h"
#include "ai_script/playerstart.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/fader.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playerstate.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "sound/impactsound.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/textmessagehandler.h"
#include "weapons/weapon.h"

namespace {

// Integer fields of a player spawn point.
constexpr int kSpawnIndexKey = 0x3912017a;
constexpr int kSpawnPlayerIndexKey = 0x11d3633a;
constexpr int kSpawnExtraMedkitsKey = int(0x8e883391);
// The immortality cheat keeps the health at this or above.
constexpr float kImmortalHealth = 5.0f;
// Below a quarter of full health FlashDamage starts to flash the screen.
constexpr float kLowHealthFraction = 0.25f;
constexpr int kMinFlashAlpha = 32;
constexpr float kFlashRise = 5.0f;   // frames
constexpr float kFlashFall = 40.0f;  // frames
// Six seconds at 59.94 frames per second, about 360 frames.
constexpr float kDeathFadeFrames = 6.0f * 59.94f;
const CColor COLOR_DEAD_RED{64, 0, 0, 32};
// Hit-indicator sectors: the cosines of 22.5 and 67.5 degrees.
constexpr float kSectorOuter = 0.924f;
constexpr float kSectorInner = 0.383f;
constexpr int kHitCameraShake = 19;
constexpr unsigned short kDamageImpactSurface = 42;
constexpr unsigned short kImpactBullet = 1;
constexpr unsigned short kImpactExplosion = 2;
constexpr unsigned short kImpactMelee = 5;
// Indexed by difficulty: 0 gives four medkits, 1 gives one. GetMedkitsByDifficulty returns 0 for
// any other value.
constexpr int kMedkitsByDifficulty[2] = {4, 1};
constexpr int32_t kMedkitUsedText = 0x01744bb4;
constexpr int32_t kReviveUsedText = int32_t(0xddd50564);
constexpr int32_t kRevivesLeftText = int32_t(0xa2646d5f);
constexpr unsigned kReviveMessageId = 0x9ac952bc;
constexpr float kReviveMessageSeconds = 5.0f;
constexpr float kReviveFallbackSeconds = 3.0f;
constexpr hud::EIconTranslation kReviveIcon = hud::EIconTranslation(2);
constexpr int kWeaponEventOutOfGrenades = 24;
constexpr int kWeaponEventRevived = int(0xfc97c7c7);
constexpr int kScriptEventDead = 33;
constexpr int kScriptEventRespawned = 1;
constexpr float kReviveHealthFraction = 0.5f;
constexpr float kReviveInvincibleFraction = 0.5f;

bool ImmortalityCheatOn() { return g_cheats.m_switch[CShippingCheats::kGodActive] != 0; }

// The spawn point with that spawn index for that player index, else the first with that
// spawn index; null when the level has none.
TriggerObject* FindSpawnPoint(int spawnIndex, int playerIndex) {
  // A match on both indices ends the search at once, so among duplicates the lowest trigger index
  // wins. The fallback is remembered on the way and used only when the whole list holds no exact
  // match.
  TriggerObject* first = nullptr;
  for (int i = 0; i < GetNumTriggers(); ++i) {
    TriggerObject* t = GetTrigger(i);
    if (!t || !t->IsPlayerSpawnPoint() || t->GetFlexProp().GetInt(kSpawnIndexKey) != spawnIndex) continue;
    if (t->GetFlexProp().GetInt(kSpawnPlayerIndexKey) == playerIndex) return t;
    if (!first) first = t;
  }
  return first;
}

// The heading that BuildRotZ turns back into this matrix: its front row is (-sin, cos).
float YawOf(const CMatrix& m) { return std::atan2(-m.m[1][0], m.m[1][1]); }

}  // namespace

// Health changes in this part of the avatar come through here, so the floors hold for damage,
// healing and resets alike. With a maximum of 100 and an invincibility floor of 50, a request for
// 10 gives 50. The result tells whether the value moved.
bool Player::SetHealth(float health) {
  // The cheat is tested first and replaces the invincibility floor rather than adding to it. With
  // neither, health can reach 0, which UpdateHealth takes as death.
  float lowest = 0.0f;
  if (ImmortalityCheatOn())
    lowest = kImmortalHealth;
  else if (IsEnabled(AVATAR_INVINCIBLE))
    lowest = m_invincibleFloor;
  const float before = m_health;
  m_health = std::clamp(health, lowest, GetHealthMax());
  return m_health != before;
}

// The rally factor applies to losses only; healing passes unscaled.
bool Player::ModifyHealth(float delta) {
  if (delta < 0.0f) delta *= m_rally.GetPlayerReceiveDamage();
  return SetHealth(m_health + delta);
}

// The health changes first, so the hit handling sees the new value. It also runs when a floor kept
// the health unchanged; only a delta of exactly zero skips it.
bool Player::ModifyHealth(float delta, const DamageEvent& event) {
  if (delta == 0.0f) return false;
  const bool changed = ModifyHealth(delta);
  HandleHitBy(event);
  SetAvatarDamageEvent(event);
  return changed;
}

void Player::ResetHealth() {
  SetHealth(GetHealthMax());
  ResetHealthRegenerateDelay();
}

// A time of zero means no time limit: UpdateInvincibility leaves it alone and the flag stays until
// it is switched off or set anew. The floor does not lift the health by itself; it takes hold at
// the next SetHealth.
void Player::SetInvincibility(bool on, float frames, float fraction) {
  if (on) {
    m_invincibleTime = frames;
    m_invincibleFloor = std::clamp(fraction, 0.0f, 1.0f) * GetHealthMax();
    Enable(AVATAR_INVINCIBLE);
  } else {
    m_invincibleFloor = 0.0f;
    Disable(AVATAR_INVINCIBLE);
  }
}

// Ticks are frames, as in SetInvincibility. The floor value is left behind on expiry, which is
// harmless because it is read only while the flag is set.
void Player::UpdateInvincibility(float ticks) {
  if (!IsEnabled(AVATAR_INVINCIBLE) || m_invincibleTime <= 0.0f) return;
  m_invincibleTime -= ticks;
  if (m_invincibleTime <= 0.0f) {
    m_invincibleTime = 0.0f;
    Disable(AVATAR_INVINCIBLE);
  }
}

// Zeroing first lets AddMedkits apply the same limits to an absolute count as to a change.
int Player::SetMedkits(int n) {
  m_medkits = 0;
  return AddMedkits(n);
}

int Player::AddMedkits(int n) {
  m_medkits = std::clamp(m_medkits + n, 0, int(g_playerTuning.m_medkitMax));
  return m_medkits;
}

int Player::RemoveMedkits(int n) { return AddMedkits(-n); }

int Player::GetMedkitsByDifficulty() const {
  const int difficulty = g_GameSettings.GetDifficulty();
  return difficulty >= 0 && difficulty < 2 ? kMedkitsByDifficulty[difficulty] : 0;
}

int Player::GetRevivesByDifficulty() const {
  const int difficulty = g_GameSettings.GetDifficulty();
  return difficulty >= 0 && difficulty < PlayerTuning::kNumDifficulties ? g_playerTuning.m_revives[difficulty] : 0;
}

void Player::ActivateMedkit() {
  // The exact comparison works because SetHealth clamps to this very maximum. No medkit is spent
  // at full health.
  if (m_medkits == 0 || m_health == GetHealthMax()) return;
  ModifyHealth(GetHealthMax() * g_playerTuning.m_medkitHealFraction);
  RemoveMedkits(1);
  if (const char* text = System::StringTable::Find(kMedkitUsedText))
    TextMessageHandler::AddPlayerMessage(this, TextMessageHandler::MH_GENERAL, text);
  PlaySound(CS_MEDKIT_USED);
}

const RevivePoint* Player::GetClosestRevive() const { return m_revives.GetClosestRevive(WorldPosition(*this), false); }

// Expects a unit vector, since the limits are cosines. The x part picks the sector and the sign of
// y its front or rear half: (0.5, 0.87) gives 5, (0.5, -0.87) gives 7 and (0, -1) gives 0.
int Player::GetHitIndicatorDirection(const CVector3& d) {
  const bool ahead = d.y >= 0.0f;
  if (d.x > kSectorOuter) return 6;
  if (d.x < -kSectorOuter) return 2;
  if (d.x > kSectorInner && d.x < kSectorOuter) return ahead ? 5 : 7;
  if (d.x < -kSectorInner && d.x > -kSectorOuter) return ahead ? 3 : 1;
  return ahead ? 4 : 0;
}

// True while the health rests on the floor that SetHealth enforces, where further hits take
// nothing. The order of the tests matches SetHealth.
bool Player::IsProtectedFromFlash() const {
  if (ImmortalityCheatOn()) return m_health <= kImmortalHealth;
  return IsEnabled(AVATAR_INVINCIBLE) && m_health <= m_invincibleFloor;
}

void Player::FlashDamage(bool crossed) {
  const float fraction = m_health / GetHealthMax();
  if (m_rally.GetState() == RallyModeManager::RALLY_ACTIVE || fraction >= kLowHealthFraction || IsProtectedFromFlash())
    return;
  const Level::LevelSpecificData* level = Level::GetLevelData();
  if (!level) return;
  int alpha = level->m_healthFlashA;
  // The strength grows as health falls: at a tenth of full health the factor is (0.25 - 0.1) * 4 =
  // 0.6, so a level alpha of 200 gives 120. When crossed is set the level's full alpha is used.
  if (!crossed) alpha = int(float(alpha) * (kLowHealthFraction - fraction) * 4.0f);
  // Just under the quarter mark the scaled alpha nears zero; the minimum keeps the flash visible.
  alpha = std::max(alpha, kMinFlashAlpha);
  const CColor colour{level->m_healthFlashR, level->m_healthFlashG, level->m_healthFlashB, uint8_t(alpha)};
  if (g_GameSettings.GetNumPlayers() <= 1)
    CFader::Flash(colour, kFlashRise, kFlashFall, true, 0, CFader::MODE_NORMAL);
  else
    CFader::Flash(colour, kFlashRise, kFlashFall, false, m_index, CFader::MODE_NORMAL);
}

void Player::PlayDamage(const DamageEvent& event, bool crossed) {
  // Harm the player does to himself, hits without damage and hits after death give no feedback.
  if (m_dead || event.GetSource() == this || event.GetDamage() <= 0.0f) return;
  const bool explosion = event.IsExplosion();
  const bool melee = event.GetKind() == DamageEvent::kMelee;
  CVector3 d = event.m_vTravelDirection;
  if (explosion || melee) {
    // The sectors are cut for a unit vector: the difference of the positions is normalised, and
    // a hit from where the avatar stands points nowhere.
    d.Sub(WorldPosition(*this), event.m_vPosition);
    if (d.Length() > 0.0f) d.SetLength(1.0f);
  }
  CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr;
  // A zero direction has no sector, and would otherwise be shown as sector 4.
  if (hud && d.Length() > 0.0f) hud->NotifyHitIndicator(GetHitIndicatorDirection(d));
  const unsigned short kind = explosion ? kImpactExplosion : melee ? kImpactMelee : kImpactBullet;
  FlashDamage(crossed);
  if (m_pCamera) {
    CVector3 away;
    away.Scale(d, -1.0f);
    m_pCamera->StartCameraShake(CameraShakeType(kHitCameraShake), &away);
  }
  const SceneNode* attacker = event.GetSource();
  PlayImpactSound(kDamageImpactSurface, kind, event.m_vPosition, attacker && attacker->AsAvatarContext(), true);
  m_tookDamage = true;
}

// In multiplayer the delay is counted down to zero first, and healing starts on the update after
// that. Both work in seconds, so dt is converted from frames.
void Player::UpdateHealth(float dt) {
  if (m_dead) return;
  if (m_health > 0.0f) {
    if (g_GameSettings.IsMultiplayer() && m_health < GetHealthMax()) {
      if (m_regenDelay <= 0.0f)
        ModifyHealth(dt * kSecondsPerFrame * m_regenRate);
      else
        m_regenDelay = std::max(0.0f, m_regenDelay - dt * kSecondsPerFrame);
    }
    return;
  }
  // The flag is set before the sequence starts, so later updates return early and the sequence
  // runs once per death.
  m_dead = true;
  StartDeathSequence();
}

void Player::StartDeathSequence() {
  ++m_deathSequences;
  SetPlayerTurnInput(0.0f, 0.0f);
  SetPlayerMoveInput(0.0f, 0.0f, 0.0f);
  if (CWeapon* weapon = GetCurrentWeapon()) weapon->StopFiring();
  m_fov = GetDefaultFOV();
  TriggerScriptEvent(kScriptEventDead, nullptr);
  // The focused entry must hear of the death before the list is cleared, or it could no longer be
  // found.
  NotifyCSAOfPlayerDeath();
  ClearCSA();
  if (!g_GameSettings.IsMultiplayer()) {
    // In single player the fade goes to white when a revive is left and to black when there is
    // none.
    if (m_revives.GetRevives() > 0) {
      CFader::CrossFade(COLOR_DEAD_RED, CFader::WHITE, kDeathFadeFrames, true, 0, CFader::MODE_LOCKED);
    } else {
      CFader::CrossFade(COLOR_DEAD_RED, CFader::BLACK, kDeathFadeFrames, true, 0, CFader::MODE_LOCKED);
      SetHudTimer(0.0f);
    }
  }
  // Kept for SetPlayerToRevivePosition, which falls back on it when no revive point is given. It
  // is stored before the death event is sent.
  m_deathPosition = WorldPosition(*this);
  m_revivePositionSet = false;
  SendAvatarEvent(AVATAR_EVENT_DEATH);
}

// Places the avatar, replaces its state machine and hands out the starting medkits. A missing
// spawn point skips only the placement and its extra medkits.
void Player::LoadSpawnPoint(int spawnIndex) {
  TriggerObject* spawn = FindSpawnPoint(spawnIndex, m_index);
  if (spawn) {
    CMatrix placement;
    spawn->GetMatrix(placement);
    SetTMLocalToWorld(placement);
    PlayerTeleported();
  } else {
    // The level gives no place: the avatar stays where it is, and still gets its state machine.
    SysPrintMsg("Player: no player spawn point with spawn index %d; the player stays where it is\n", spawnIndex);
  }
  m_selfRef.Set(this);
  if (m_scriptObject) DestroyBSObject(m_scriptObject);
  m_scriptObject = nullptr;
  BSObject* script = nullptr;
  // Naming the class keeps its record in every program that makes players.
  PlayerState_ReferenceClass();
  if (CreateBSObject("PlayerState", &script, &m_scriptGameObject, spawn) == 0)
    m_scriptObject = script;
  else
    SysPrintMsg("Player: no \"PlayerState\" object could be made; the player has no state machine\n");
  // Read after the placement, so the stored heading agrees with the matrix the avatar now has.
  m_yaw = YawOf(GetTMLocalToWorld());
  m_dead = false;
  const int extra = spawn ? spawn->GetFlexProp().GetInt(kSpawnExtraMedkitsKey) : 0;
  // The three sources are summed and then capped by AddMedkits: 1 extra, 4 for difficulty 0 and 2
  // bonus ask for 7, and the tuning limit decides how many are kept.
  SetMedkits(extra + GetMedkitsByDifficulty() + g_GameSettings.GetNumStartBonusItemsForCurrentLevel(BONUS_MEDKIT));
}

void Player::PreRespawn() {
  ResetHealth();
  ResetWeapons();
}

void Player::Respawn() {
  if (!ShouldDoRespawn()) return;
  m_dead = false;
  SetStaticCameraInUse(false, -1);
  PreRespawn();
  RegisterCurrentWeapons();
  m_controlBits = 0;
  m_frameTime = 0.0f;
  m_pitch = 0.0f;
  m_hudTimer = 0.0f;
  const CMatrix identity = CMatrix().GetSlot(0);
  SetTMLocalToWorld(identity);
  SetHeadHook(identity);
  if (m_arms) {
    m_arms->SetTMLocalToParent(identity);
    m_arms->m_hidden = 0;
  }
  if (m_pWeapon) m_pWeapon->m_hidden = false;
  if (CHeadsUpDisplay* hud = m_pCamera ? m_pCamera->GetHUD() : nullptr) hud->SetAimMode(false);
  m_controlBits |= kInitialFlags;
  ChangeStance(STANCE_STANDING, STANCE_COLL_FORCE);
  m_prevYawRate = m_prevPitchRate = 0.0f;
  m_fallPeakZ = -99999.0f;
  // The proxy holds still while the respawned avatar settles.
  m_frozenFrames = kRespawnFrozenFrames;
  RestartPlayer(*this, uint8_t(GetPlayerSpawnPointId(this)), false);
  // The transform was set to identity above, so the heading must be taken only after
  // RestartPlayer.
  m_yaw = YawOf(GetTMLocalToWorld());
  if (m_pCamera) {
    // A shake of nothing replaces any running one.
    m_pCamera->m_shaker = CCameraShaker();
    m_pCamera->m_shaker.m_camera = m_pCamera;
  }
  TriggerScriptEvent(kScriptEventRespawned, this);
  PostRespawn();
  if (IsEnabled(AVATAR_ON_MMG)) DetachFromMMG(false);
  m_fov = GetDefaultFOV();
  if (!g_GameSettings.IsMultiplayer()) m_revives.Reset();
}

void Player::SetPlayerToRevivePosition(const CVector3* position) {
  SetPosition(position ? *position : m_deathPosition);
  PlayerTeleported();
  m_revivePositionSet = true;
}

// Expects the used revive to be already taken off. One left has its own text; other counts, zero
// included, go into the formatted one.
void Player::ShowRevivesLeft() {
  hud::HudSpecialTextObject* special = GetHudSpecialTextObject();
  if (!special) return;
  const int left = m_revives.GetRevives();
  const char* text = nullptr;
  if (left == 1) {
    text = System::StringTable::Find(kReviveUsedText);
  } else {
    char count[16];
    std::snprintf(count, sizeof count, "%d", left);
    text = System::StringTable::FormatLocalizedString(kRevivesLeftText, count);
  }
  if (text)
    special->SetDisplayMsg("", text, kReviveMessageId, kReviveMessageSeconds, kReviveIcon, nullptr);
  else
    special->SetDisplayMsg("", "zzzRevive Used - X Revives Left", 0, kReviveFallbackSeconds, kReviveIcon, nullptr);
}

void Player::ReviveStart(const RevivePoint* point) {
  // Full health as the floor and no time limit: protection lasts through the revive until
  // ReviveEnd replaces it.
  SetInvincibility(true, 0.0f, 1.0f);
  PlayerWeaponObject* grenade = m_pGrenadeWeapon;
  // An empty grenade weapon in hand is exchanged for the previous gun, so the revived player can
  // fight. If no previous gun is known, the grenade weapon stays.
  if (m_pWeapon && m_pWeapon == grenade && grenade->GetWeapon() && grenade->GetWeapon()->m_roundsInClip == 0 &&
      grenade->GetWeapon()->m_reserveAmmo == 0 && m_pPreviousGun) {
    grenade->TriggerScriptEvent(kWeaponEventOutOfGrenades, nullptr);
    grenade->SetEquipped(false);
    SetCurrentPlayerWeapon(m_pPreviousGun);
    m_pPreviousGun->SetEquipped(true);
    if (m_arms) m_arms->SetScript(m_pPreviousGun->GetScriptObject());
  }
  SetPlayerToRevivePosition(point ? &point->m_position : nullptr);
  // Must come before ShowRevivesLeft, which reads the remaining count.
  m_revives.RemoveRevive(1);
  if (m_pWeapon) m_pWeapon->TriggerScriptEvent(kWeaponEventRevived, nullptr);
  m_rally.SetState(RallyModeManager::RALLY_INACTIVE);
  PlaySound(CS_REVIVE);
  ShowRevivesLeft();
}

void Player::ReviveEnd() {
  // The floor has to drop from full to half before the health is set. In the other order SetHealth
  // would clamp the requested half, say 50 of 100, up to 100. The tuning time is in seconds and is
  // converted to frames.
  SetInvincibility(true, g_playerTuning.m_reviveInvincibilityTime * kFramesPerSecond, kReviveInvincibleFraction);
  SetHealth(kReviveHealthFraction * GetHealthMax());
  m_dead = false;
  ObjectCenterView();
  Disable(AVATAR_MOVE_LOCKED);
  m_rally.Reset();
  m_rally.ApplyNotConsumingAmmo();
  // The scope picture may still be up from before the death: the revived view starts clear.
  if (m_pWeapon && m_pWeapon->m_pAimOverlay) m_pWeapon->m_overlayShown = false;
}
