// How a soldier takes a bullet: the struck body part, the damage scaled by part, game mode,
// cheats and rally mode, the helmet, the brain's health, and what the shooting player gets back;
// and what the player is told when a squad member or the nemesis dies.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/damageevent.h"
#include "ai/dialoguemanager.h"
#include "ai/health.h"
#include "ai/soldierai.h"
#include "corelib/random.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/shippingcheats.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "physics/characterdefinition.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "player/player.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "player/rallymodemanager.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "sound/impactsound.h"
#include "system/formatstring.h"
#include "system/stringtable.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"
#include "userinterface/spriteobject.h"
#include "userinterface/textmessagehandler.h"
#include "volume/collision.h"
#include "weapons/projectilebullet.h"
#include "weapons/thrownbullet.h"

namespace {

// The cheat words the damage reads: every hit deals 1000; only head hits deal anything.
constexpr int kCheatOneThousand = CShippingCheats::NumberedWord(2);
constexpr int kCheatHeadShotsOnly = CShippingCheats::NumberedWord(7);
constexpr float kCheatDamage = 1000.0f;

// A bullet whose weapon kind is this starts a burst.
constexpr int32_t kBurstWeaponKind = 1;
// The avatar state in which a player's hits give nothing back.
constexpr unsigned long kNoFeedbackAvatarState = 0x2000;
// The helmet rule: a draw of 0..100 at most this knocks the helmet off, and a knocked-off helmet
// of this type leaves a quarter of the head damage on a second draw at most that.
constexpr int64_t kHelmetOffMaxDraw = 74;
constexpr int kHelmetTypeThatSaves = 2;
// Draws 0 to 4 pass, 5 of the 101 possible values, so about one knocked-off helmet of that type in
// twenty reduces the damage.
constexpr int64_t kHelmetSavesMaxDraw = 4;
constexpr float kHelmetSavedScale = 0.25f;
// Impact surfaces heard when a player's bullet strikes a soldier, and the projectile sound.
constexpr unsigned short kFleshImpactSound = 42;
constexpr unsigned short kHelmetImpactSound = 43;
constexpr unsigned short kBulletImpactProjectile = 1;
// The cries: struck, and struck dead.
constexpr int32_t kVoiceCallHit = 0;
constexpr int32_t kVoiceCallDeath = 1;
// Below this fade value the body is going and no longer cries or bleeds.
constexpr float kBleedingFadeFloor = 0.75f;
constexpr int64_t kBloodSprayPercent = 40;
// Cosine of about 0.8 degrees: a normal closer than that to the X axis, in either direction, is
// treated as lying along it.
constexpr float kAlongWorldXCosine = 0.9999f;
// The player's side and the enemy's, as the AI numbers its teams.
constexpr int kPlayerTeam = 1;
constexpr int kEnemyTeam = 2;

// The texts of the death messages and the nemesis announcements.
constexpr int32_t kSquadDeathText = int32_t(0x3e4c99f3);
constexpr int32_t kNemesisNameText = int32_t(0x7e0c8402);
// The id is above INT32_MAX, so the cast makes it negative while keeping the same 32 bits. The
// string table is asked with int32_t ids.
constexpr int32_t kNemesisDeadTitle = int32_t(0xd8ef861e);
constexpr int32_t kNemesisDeadText = int32_t(0xf83aa411);
constexpr int32_t kNemesisObjectiveTitle = int32_t(0x1ad8e1b5);
constexpr int32_t kNemesisObjectiveText = int32_t(0x20859636);
constexpr const char* kUnknownNemesis = "Unknown Nemesis";
constexpr unsigned kNemesisObjectiveMessageId = 0xaa63a1f7;
constexpr int kNemesisBeadKind = 10;
constexpr float kNemesisDeadSeconds = 3.0f;
// The objective stays up 3 s plus 0.04 s a character, within 3 to 5 s.
constexpr float kObjectiveMinSeconds = 3.0f;
constexpr float kObjectiveMaxSeconds = 5.0f;
constexpr float kObjectiveSecondsPerCharacter = 0.04f;
constexpr int kNemesisObjectiveSound = 23;

enum class DamageGroup { kHead, kArm, kLeg, kTorso, kNone };

// Sorts a hit location for damage scaling. Locations 2, 9 to 12, 19 and 20 fall through to the
// torso, while anything outside 0 to 20 gets no group and keeps its damage unscaled. HitGroupOf
// below sorts the same numbers differently for the statistics, so a new location has to be placed
// in both.
DamageGroup DamageGroupOf(int location) {
  if (location < 0 || location > 20) return DamageGroup::kNone;
  if (location <= 1) return DamageGroup::kHead;
  if (location >= 3 && location <= 8) return DamageGroup::kArm;
  if (location >= 13 && location <= 18) return DamageGroup::kLeg;
  return DamageGroup::kTorso;
}

bool IsHeadLocation(int location) { return location == 0 || location == 1; }

bool CheatOn(int cheat) { return g_cheats.m_switch[cheat] != 0; }

bool IsSinglePlayer() { return !g_GameSettings.IsMultiplayer(); }

Player* PlayerOf(IAvatarContext* avatar) { return avatar ? avatar->AsPlayer() : nullptr; }

IAvatarContext* AvatarOf(SceneNode* node) { return node ? node->AsAvatarContext() : nullptr; }

// A null player counts as not rallying, so callers can pass the result of PlayerOf unchecked.
bool RallyModeActive(Player* player) {
  return player && player->GetRallyModeManager().GetState() == RallyModeManager::RALLY_ACTIVE;
}

CVector3 BulletVelocity(CBullet& bullet) {
  CVector3 v;
  bullet.GetVelocity(v);
  return v;
}

// Up along the normal; right and front completed against world X, or world Z when the normal
// lies along X.
CMatrix SurfaceMatrix(const CVector3& point, const CVector3& normal) {
  // Example: normal (0,0,1) takes reference (1,0,0), which gives front (0,1,0) and right (1,0,0).
  CVector3 up = normal;
  // A zero normal cannot be normalised, so world up stands in for it.
  if (up.Dot(up) <= 0.0f) up = CVector3(0.0f, 0.0f, 1.0f);
  up.SetLength(1.0f);
  // The reference must not be parallel to up, or the cross product below would be zero and front
  // would have no direction.
  const CVector3 reference =
      std::fabs(up.x) >= kAlongWorldXCosine ? CVector3(0.0f, 0.0f, 1.0f) : CVector3(1.0f, 0.0f, 0.0f);
  CVector3 front = Cross(up, reference);
  front.SetLength(1.0f);
  // Needs no normalising: front and up are both of length 1 and at right angles.
  const CVector3 right = Cross(front, up);
  CMatrix m;
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(point);
  return m;
}

uint32_t CurrentWeaponCrcOf(Player* player) {
  const PlayerWeaponObject* weapon = player ? player->GetCurrentPlayerWeapon() : nullptr;
  return weapon ? weapon->GetWeaponCRC() : 0;
}

hud::Compass* ActiveCompass() {
  return CHeadsUpDisplay::ms_pActiveHUD ? CHeadsUpDisplay::ms_pActiveHUD->GetCompass() : nullptr;
}

hud::HudSpecialTextObject* ActiveSpecialText() {
  return CHeadsUpDisplay::ms_pActiveHUD ? CHeadsUpDisplay::ms_pActiveHUD->GetSpecialTextObject() : nullptr;
}

// The formatted text lives in a shared buffer that the next format overwrites: it is kept here.
struct NemesisTexts {
  const char* title = nullptr;
  char text[hud::HudSpecialTextObject::kTextSize * 4] = {};
  bool ok = false;
};

// Looks up the title and formats the text around the nemesis's name. The result is usable only
// when ok is true; a missing title or text leaves it false. The title stays a pointer into the
// string table, while the text is copied.
NemesisTexts NemesisTextsOf(int32_t titleId, int32_t textId) {
  NemesisTexts out;
  out.title = System::StringTable::Find(titleId);
  const char* name = System::StringTable::FindWithDefault(kNemesisNameText, kUnknownNemesis);
  const char* text = System::StringTable::FormatLocalizedString(textId, name);
  if (!out.title || !text) return out;
  // Copies at most one byte less than the buffer holds. The array starts zeroed, so a text that is
  // cut short still ends in a terminator.
  std::strncpy(out.text, text, sizeof(out.text) - 1);
  out.ok = true;
  return out;
}

}  // namespace

// Statistics group of a hit: 0 head, 1 and 2 the two arm ranges, 3 and 4 the two leg ranges, 5 for
// locations 19 and 20, and 6 for the rest, out-of-range values included.
int CSoldierObject::HitGroupOf(int hitLocation) {
  if (hitLocation == 0 || hitLocation == 1) return 0;
  if (hitLocation >= 3 && hitLocation <= 5) return 1;
  if (hitLocation >= 6 && hitLocation <= 8) return 2;
  if (hitLocation >= 13 && hitLocation <= 15) return 3;
  if (hitLocation >= 16 && hitLocation <= 18) return 4;
  if (hitLocation == 19 || hitLocation == 20) return 5;
  return 6;
}

// Tests whether the bullet's latest stretch of flight really strikes this soldier. The same ray is
// cast against the world and against the posed hit boxes, so the two fractions can be compared
// directly, and the soldier counts as hit only when it is the nearer. On false, point, normal and
// event are left as they were. The event may be null.
bool CSoldierObject::CheckHitLocation(CProjectileBullet* projectile, DamageEvent* event, CVector3& point,
                                      CVector3& normal) {
  Physics::Character::CollisionInstance* hitBoxes = GetCharacterCollision();
  Dornal::Character::Skeleton* skeleton = GetSkeleton();
  if (!hitBoxes || !projectile || !skeleton) return false;
  const CVector3 from = projectile->GetSegmentStart();
  const CMatrix& now = static_cast<SceneNode*>(projectile)->GetTMLocalToWorld();
  const CVector3 to(now.m[3][0], now.m[3][1], now.m[3][2]);
  CVector3 direction;
  direction.Sub(to, from);
  // A bullet that has not moved gives no direction to look along.
  if (direction.Dot(direction) <= 0.0f) return false;
  // The ray runs a little beyond the bullet's present position, so a hit box just ahead of it is
  // still found.
  direction.SetLength(kHitRayOvershoot);
  CVector3 end;
  end.Add(to, direction);

  // 1 stands for the far end of the ray; the soldier's own hit has to come in below this value.
  float worldFraction = 1.0f;
  Physics::CastRay(from, end, worldFraction, kHitRayWorldFilter);

  // The hit boxes are put into the skeleton's current pose first; otherwise the ray would test
  // wherever they were last posed.
  hitBoxes->Pose(2, *skeleton, GetTMLocalToWorld());
  hkWorldRayCastInput ray;
  ray.m_from = Physics::ToKit(from);
  ray.m_to = Physics::ToKit(end);
  Physics::Character::CollisionRayCastOutput hit;
  if (!hitBoxes->CastRay(ray, hit)) return false;
  const float fraction = hit.m_hitFraction;
  // Written with negations so that a fraction that is not a number is refused too. A tie goes to
  // the world.
  if (!(fraction < 1.0f) || !(fraction < worldFraction)) return false;

  // The fraction is measured along the lengthened ray, so the point is interpolated towards end,
  // not towards the bullet's position: from x 0 to end x 10 at fraction 0.25 gives 2.5.
  point = CVector3(from.x + (end.x - from.x) * fraction, from.y + (end.y - from.y) * fraction,
                   from.z + (end.z - from.z) * fraction);
  normal = Physics::FromKit(hit.m_normal);
  if (event) {
    // Reads the event's hit direction, so the event must already have been initialised as bullet
    // damage.
    event->SetHitLocationFromBoneCRC(hit.m_jointCrc, EScriptHitDirection(event->m_hitDirection));
    event->m_vPosition = point;
    event->m_vNormal = normal;
  }
  return true;
}

// Returns the damage after the body-part multiplier. Head and torso multipliers apply in both
// modes, arm and leg ones in single player alone. A head hit may also knock the helmet off as a
// side effect. helmetType is written only in that case, so the caller must set it to 0 beforehand.
float CSoldierObject::ScaleDamageByHitGroup(const DamageEvent& event, CBullet& bullet, int& helmetType) {
  float amount = event.GetDamage();
  const bool single = IsSinglePlayer();
  switch (DamageGroupOf(event.m_hitLocation)) {
    case DamageGroup::kHead: {
      float scale = 1.0f;
      // A helmet already gone has nothing left to decide.
      if (single && !m_helmetEjected && MathFunRandomI64(0, 100) <= kHelmetOffMaxDraw) {
        helmetType = EjectHelmet(BulletVelocity(bullet));
        // A second, separate draw. With 20 damage and a head multiplier of 3, a hit the helmet
        // softens does 15 instead of 60.
        if (helmetType == kHelmetTypeThatSaves && MathFunRandomI64(0, 100) <= kHelmetSavesMaxDraw)
          scale = kHelmetSavedScale;
      }
      return amount * g_playerTuning.m_headDamageMultiplier * scale;
    }
    case DamageGroup::kArm:
      return single ? amount * g_playerTuning.m_armDamageMultiplier : amount;
    case DamageGroup::kLeg:
      return single ? amount * g_playerTuning.m_legDamageMultiplier : amount;
    case DamageGroup::kTorso:
      return amount * g_playerTuning.m_torsoDamageMultiplier;
    case DamageGroup::kNone:
      break;
  }
  return amount;
}

// During rally mode a player's hit is worth the soldier's whole maximum health, whatever amount
// the event carried; a nemesis is exempt and keeps the event's own damage. The rally state read is
// that of avatar 0. A null event gives 0.
float CSoldierObject::AdjustRallyModeDamage(DamageEvent* event) {
  if (!event) return 0.0f;
  const bool playerShot = AvatarOf(event->GetSource()) != nullptr;
  const bool nemesis = m_pAI && m_pAI->GetIsNemesis();
  if (m_pAI && playerShot && !nemesis && RallyModeActive(PlayerOf(CScene::GetAvatar(0))))
    return m_pAI->GetHealthController()->GetMaxHealth();
  return event->GetDamage();
}

// Order matters here: the hit is located, then scaled, then changed by cheats, rally mode and
// team, and only then sent to the soldier. The player's feedback comes last because it reads the
// health left after the event.
void CSoldierObject::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  QPROFILE("SoldierHandleBulletCollision");
  const AI::Life::Health* health = m_pAI ? m_pAI->GetHealthController() : nullptr;
  // Taken before the event is delivered, since the event itself may kill the soldier. A body that
  // was already dead gives no feedback.
  const bool alreadyDead = health && health->GetState() == AI::Life::Health::kDead;

  CProjectileBullet* projectile = bullet.AsProjectile();
  if (!projectile) {
    // A grenade rolling into the soldier is only noticed, and only before it is known as a danger.
    const CThrownBullet* thrown = bullet.AsThrown();
    if (thrown && !thrown->GetDangerSpot()) {
      // Carries zero damage: it tells the soldier who threw the grenade without hurting him.
      DamageEvent touch;
      touch.InitializeAsGenericDamage(bullet.GetFiredBy(), this, 0.0f);
      GetEventReceiver()->HandleEventOrMessage(touch);
    }
    return;
  }

  DamageEvent event;
  event.InitializeAsBulletDamage(bullet.GetFiredBy(), this, bullet.GetDamage(), bullet, collision);
  CVector3 point, normal;
  // The collision that led here is coarser than the hit boxes. When the ray misses them the bullet
  // passes through, and no damage event is sent.
  if (!CheckHitLocation(projectile, &event, point, normal)) {
    bullet.Penetrate(collision);
    return;
  }

  // The timer starts only from exactly 0. BeginUpdate runs it down and clears m_burstHits when it
  // has gone below 0. Hits landing while it is positive are numbered 1, 2, 3 and so on; outside a
  // burst the count is 1.
  if (event.m_projectileType == kBurstWeaponKind && m_burstTimer == 0.0f) m_burstTimer = kBurstSeconds;
  if (m_burstTimer > 0.0f)
    event.m_hitCount = ++m_burstHits;
  else
    event.m_hitCount = 1;

  int helmetType = 0;
  float amount = ScaleDamageByHitGroup(event, bullet, helmetType);
  // The head-shots cheat is applied after this one, so with both on a body hit still does nothing.
  if (CheatOn(kCheatOneThousand)) amount = kCheatDamage;
  if (CheatOn(kCheatHeadShotsOnly) && !IsHeadLocation(event.m_hitLocation)) amount = 0.0f;

  IAvatarContext* shooter = AvatarOf(event.GetSource());
  // A rallying player's hit knocks the helmet off without a draw. The returned type is dropped, so
  // the impact sound still follows the draw made in ScaleDamageByHitGroup.
  if (shooter && RallyModeActive(PlayerOf(shooter))) EjectHelmet(BulletVelocity(bullet));
  // Players cannot hurt their own side, rally mode or not.
  const bool friendly = shooter && GetAITeam() == kPlayerTeam;
  if (friendly) amount = 0.0f;
  event.SetDamage(amount);
  // A friendly hit must skip this step, or rally mode would replace its zero with a killing
  // amount.
  if (!alreadyDead && !friendly) event.SetDamage(AdjustRallyModeDamage(&event));

  // Sent even when the damage is 0, so the soldier still learns that he was hit.
  GetEventReceiver()->HandleEventOrMessage(event);

  const bool feedback =
      shooter && !shooter->IsEnabled(kNoFeedbackAvatarState) && m_pAI && m_pAI->GetTeam() == kEnemyTeam && !alreadyDead;
  if (feedback)
    GivePlayerFeedback(*shooter, event, collision, helmetType);
  else
    projectile->m_bStopping = 0;  // the soldier does not stop it: it flies on
}

// Rewards the shooter with statistics, sound, cry and blood. Reads m_pAI unchecked:
// HandleBulletCollision calls this only with a brain on the enemy team that was alive before the
// hit.
void CSoldierObject::GivePlayerFeedback(IAvatarContext& shooter, const DamageEvent& event, const CCollision& collision,
                                        int helmetType) {
  Player* player = shooter.AsPlayer();
  const bool single = IsSinglePlayer();
  // The damage event has been handled by now, so a health of 0 or less means that this very hit
  // killed.
  const bool killed = m_pAI->GetHealthController()->GetHealth() <= 0.0f;
  if (single) NotifyStatAndRally(player, STAT_HITS, HitGroupOf(event.m_hitLocation), event.m_hitCount);
  if (killed && single)
    NotifyStatAndRally(player, STAT_KILLS, GameplayStatManager::MatchWeaponCRCToEnum(CurrentWeaponCrcOf(player)), 1);
  const SClsnContact* contact = collision.GetContact(0);
  // Without a contact, the sound comes from the hit point that CheckHitLocation stored in the
  // event.
  const CVector3 at = contact ? contact->m_vPoint : event.m_vPosition;
  PlayImpactSound(helmetType == kHelmetTypeThatSaves ? kHelmetImpactSound : kFleshImpactSound, kBulletImpactProjectile,
                  at, true, false);
  if (event.GetDamage() > 0.0f && FadeValue() >= kBleedingFadeFloor) {
    AI::DialogueManager::PlayAID(killed ? kVoiceCallDeath : kVoiceCallHit, this);
    SprayBlood(event);
  }
}

// In about 40 of 100 hits the particle is the first impact word; otherwise it is one of three body
// dust entries, where a draw of 1 to 3 becomes index 0 to 2. If no system can be created, nothing
// is shown.
void CSoldierObject::SprayBlood(const DamageEvent& event) {
  uint32_t particle = 0;
  if (MathFunTestPercent(MathFunGetRandomPercent(), kBloodSprayPercent))
    particle = m_impactWords[0];
  else
    particle = m_bodyDustParticles[MathFunRandomI64(1, 3) - 1];
  if (IParticleSystem* system = CPSManager::Create(particle, true))
    system->SetTMLocalToWorld(SurfaceMatrix(event.m_vPosition, event.m_vNormal));
}

// Two independent announcements: a squad message for a member of the player's squad and a special
// text for a nemesis. The nemesis statistic is counted even when no HUD is active.
void CSoldierObject::DisplayDeathMessage() {
  if (IsInPlayerSquad()) {
    const char* name = GetSoldierName();
    const char* rank = GetSoldierRank();
    const char* text = System::StringTable::Find(kSquadDeathText);
    CCamera* view = CScene::GetNumCameras() > 0 ? CScene::GetCamera(0) : nullptr;
    CHeadsUpDisplay* hud = view ? view->GetHUD() : nullptr;
    // The name, the text and a HUD are required; the rank is optional and is left out together
    // with its space when empty.
    if (name && *name && text && hud) {
      const char* message =
          rank && *rank ? FormatString("%s %s %s", rank, name, text) : FormatString("%s %s", name, text);
      hud->GetTextMessageHandler().AddMessage(TextMessageHandler::MH_SQUAD, message, 0);
    }
  }
  if (!m_pAI || !m_pAI->GetIsNemesis()) return;
  NotifyStatAndRally(PlayerOf(CScene::GetAvatar(0)), STAT_NEMESIS_ELIMINATED, 0, 1);
  if (!CHeadsUpDisplay::ms_pActiveHUD) return;
  if (hud::Compass* compass = ActiveCompass()) compass->RemoveCompassBead(kNemesisBead);
  const NemesisTexts texts = NemesisTextsOf(kNemesisDeadTitle, kNemesisDeadText);
  hud::HudSpecialTextObject* special = ActiveSpecialText();
  if (texts.ok && special)
    special->SetDisplayMsg(texts.title, texts.text, 0, kNemesisDeadSeconds, hud::ICON_NONE, nullptr);
}

// Puts the nemesis on the compass under the shared id kNemesisBead, which DisplayDeathMessage uses
// to take it off again, and then announces the objective. The bead stays even when the text cannot
// be shown.
void CSoldierObject::AddNemesisObjective() {
  if (!CHeadsUpDisplay::ms_pActiveHUD) return;
  CVector3 position;
  GetPosition(position);
  hud::Compass* compass = ActiveCompass();
  const int slot = compass ? compass->AddCompassBead(kNemesisBead, kNemesisBeadKind, position, 0, this) : -1;
  const NemesisTexts texts = NemesisTextsOf(kNemesisObjectiveTitle, kNemesisObjectiveText);
  hud::HudSpecialTextObject* special = ActiveSpecialText();
  if (!texts.ok || !special) return;
  // A text of 30 bytes stays 3 + 0.04 x 30 = 4.2 s, and from 50 bytes on the limit of 5 s holds.
  // strlen counts bytes, so a character stored in several bytes counts several times.
  const float seconds =
      std::clamp(kObjectiveMinSeconds + kObjectiveSecondsPerCharacter * float(std::strlen(texts.text)),
                 kObjectiveMinSeconds, kObjectiveMaxSeconds);
  // A slot of 0 or more can only come from a compass that exists, so the pointer needs no second
  // test.
  HudObject* bead = slot >= 0 ? compass->GetBeadObject(slot) : nullptr;
  special->SetDisplayMsg(texts.title, texts.text, kNemesisObjectiveMessageId, seconds,
                         bead ? hud::ICON_TO_TARGET : hud::ICON_NONE, bead);
  if (Player* player = PlayerOf(CScene::GetAvatar(0))) player->PlaySound(kNemesisObjectiveSound);
}
