/*
 * Implements a crosshair that spreads with accuracy and reddens over an enemy, a bar that draws a
 * trimmed part of its sprite, and keyed sprite animation. An AnimatedSpriteObject plays one
 * SpriteAnimation at a time. On each update the animation asks its keys whether they are due, and
 * due keys move, tint, turn or scale the owner before the base sprite update runs. Keys hold their
 * own delay and elapsed time, so a replay has to begin with a Reset, which PlayAnimation does.
 */
#include "userinterface/hudelements.h"

#include <algorithm>
#include <cstdint>
#include <numbers>

#include "ai/aiobject.h"
#include "ai/targetableobject.h"
#include "corelib/coords.h"
#include "display/screen.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "gfx/motionblur.h"
#include "gfx/sprite.h"
#include "object/soldierobject.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"

namespace hud {

namespace {

// Each arm's direction from the centre and its turn.
struct ArmPlacement {
  float x, y;
  float rotation;
};
constexpr float kPi = std::numbers::pi_v<float>;
constexpr ArmPlacement kArms[DynamicCrosshair::kNumArms] = {
    {0.0f, 1.0f, -kPi / 2},  // below
    {0.0f, -1.0f, kPi / 2},  // above
    {-1.0f, 0.0f, kPi},      // left
    {1.0f, 0.0f, 0.0f},      // right
};

// A target closer to the aim line than this (squared) can turn the crosshair red.
constexpr float kEnemyAimLineDistSq = 0.16f;
constexpr CColor kEnemyColour{255, 0, 0, 255};
// Replaces the alpha of the crosshair's own colour while no enemy is aimed at, so an alpha set on
// the object has no effect on the pieces.
constexpr uint8_t kFriendlyAlpha = 127;

// The difference is taken as int so that it can be negative: 200 to 100 at 0.25 gives 200 - 25 =
// 175.
uint8_t Lerp(uint8_t from, uint8_t to, float t) { return uint8_t(int(from) + int(float(int(to) - int(from)) * t)); }

CColor Lerp(const CColor& from, const CColor& to, float t) {
  // A last frame that overshoots the key would run the channels past their ends.
  t = std::clamp(t, 0.0f, 1.0f);
  return {Lerp(from.r, to.r, t), Lerp(from.g, to.g, t), Lerp(from.b, to.b, t), Lerp(from.a, to.a, t)};
}

bool SameColour(const CColor& a, const CColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A soldier is an enemy when it is of another targeting team and alive.
bool IsLivingEnemySoldier(const CSoldierObject& soldier, const Player& player) {
  const ITargetableObject* target = soldier.GetTargetableObject();
  const ITargetableObject* own = player.GetTargetableObject();
  // If either side has no targetable object the soldier does not count as an enemy.
  if (!target || !own || target->GetTargetTeam() == own->GetTargetTeam()) return false;
  const AI::IAIObject* ai = soldier.GetAIObject();
  return ai && ai->GetHealthController()->m_fHealth != 0.0f;
}

// Another player's body is an enemy while that player lives: of the other team in team games,
// anyone else otherwise.
bool IsLivingEnemyBody(const CAvatarBody& body, const Player& player) {
  const Player* other = body.GetPlayer();
  if (!other || other->IsDead()) return false;
  if (MPUtilities::IsTeamGame()) return other->GetTeamEnum() != player.GetTeamEnum();
  return other->GetPlayerIndex() != player.GetPlayerIndex();
}

}  // namespace

// ---- The crosshair.

DynamicCrosshair::DynamicCrosshair(int id) : HudObject(id) {}

void DynamicCrosshair::Init() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) return;
  HudManager& manager = hud->GetHudManager();
  // The one id serves as the piece's object id, its sprite's lookup key and its link to the
  // crosshair.
  const auto makePiece = [&](int id, int width, int height) {
    auto* piece = new SpriteObject(id);
    piece->SetSize(width, height);
    piece->AddSprite(CHeadsUpDisplay::GetSprite(id), 0);
    hud->AddSprite(piece, HudManager::HUD_MODE_NORMAL);
    manager.Link(GetId(), id, kCentredOnParent, 0);
    return piece;
  };
  for (int i = 0; i < kNumArms; ++i) {
    // The arms take the crosshair's own size, so that has to be set before Init.
    m_arms[i] = makePiece(int(CrosshairCRC[i]), int(m_width), int(m_height));
    m_arms[i]->SetRotation(kArms[i].rotation);
  }
  PlaceArms(m_minRadius);
  m_centre = makePiece(kCentreId, kCentreSize, kCentreSize);
}

void DynamicCrosshair::PlaceArms(float radius) {
  for (int i = 0; i < kNumArms; ++i)
    if (m_arms[i]) m_arms[i]->SetOffset(CVector3(kArms[i].x * radius, kArms[i].y * radius, 0.0f));
}

void DynamicCrosshair::SetPieceVisibility(bool arms, bool centre) {
  for (SpriteObject* arm : m_arms)
    if (arm) arm->SetVisibility(arms);
  if (m_centre) m_centre->SetVisibility(centre);
}

// The flag affects only the centre piece: Disable(false) hides the arms and leaves the centre
// showing.
void DynamicCrosshair::Enable(bool hideCentre) { SetPieceVisibility(true, !hideCentre); }
void DynamicCrosshair::Disable(bool hideCentre) { SetPieceVisibility(false, !hideCentre); }

bool DynamicCrosshair::IsAimingAtEnemy(IAvatarContext* ctx) {
  const Player* player = ctx ? ctx->AsPlayer() : nullptr;
  if (!player || player->GetHealth() <= 0.0f) return false;
  const Player::CrossHairTarget& target = player->GetCrossHairTarget();
  // The limit is on the squared distance, so 0.16 means 0.4 units from the aim line.
  if (!target.node || target.aimLineDistSq >= kEnemyAimLineDistSq) return false;
  if (const CSoldierObject* soldier = target.node->AsSoldierObject()) return IsLivingEnemySoldier(*soldier, *player);
  if (const CAvatarBody* body = target.node->AsAvatarBody()) return IsLivingEnemyBody(*body, *player);
  return false;
}

void DynamicCrosshair::Update(float dt, IAvatarContext* ctx) {
  HudObject::Update(dt, ctx);
  // Accuracy 0 gives the smallest radius and 1 the largest: with radii 10 and 30, 0.5 gives 20.
  // Values outside that range are held to the two radii below.
  const float spread = m_minRadius + (m_maxRadius - m_minRadius) * m_accuracy;
  PlaceArms(std::max(m_minRadius, std::min(spread, m_maxRadius)));
  const CColor colour =
      IsAimingAtEnemy(ctx) ? kEnemyColour : CColor{m_colour.r, m_colour.g, m_colour.b, kFriendlyAlpha};
  for (SpriteObject* piece : {m_arms[0], m_arms[1], m_arms[2], m_arms[3], m_centre}) {
    if (!piece) continue;
    piece->SetColor(colour);
    piece->Update(dt, ctx);
  }
}

void DynamicCrosshair::Draw() {
  // The option is read when drawing rather than folded into the object's own visibility, so the
  // crosshair comes back when the option is switched on again.
  if (!m_visible || !g_GameSettings.IsCrosshairOn()) return;
  for (SpriteObject* arm : m_arms)
    if (arm) arm->Draw();
  if (m_centre) m_centre->Draw();
}

// ---- The meter.

Meter::Meter(int id, float initial) : SpriteObject(id), m_shown(initial), m_target(initial) {}

void Meter::SetProgress(float progress, bool immediate) {
  // A meter that fills backwards stores the complement, because m_shown then marks where the
  // filled part starts: progress 0.25 is kept as 0.75. The progress itself is not clamped, so
  // callers must pass 0 to 1.
  if (m_direction < 0.0f) progress = 1.0f - progress;
  m_target = progress;
  if (immediate) m_shown = progress;
}

void Meter::Update(float dt, IAvatarContext* ctx) {
  if (m_smooth) {
    const float step = dt * kSmoothRatePerFrame;
    // Moves at a fixed rate in either direction and stops exactly on the target instead of
    // swinging past it.
    m_shown = m_shown < m_target ? std::min(m_shown + step, m_target) : std::max(m_shown - step, m_target);
  } else {
    m_shown = m_target;
  }
  SpriteObject::Update(dt, ctx);
}

// The element is taken by value because its texture range is trimmed below; the stored frame must
// keep the full range.
void Meter::DrawSprite(SpriteElement e) {
  if (!e.sprite) return;
  // Along the fill axis: where the drawn part starts, how long it is, and its texture range.
  float start = 0.0f;
  const float full = m_vertical ? m_height : m_width;
  float length = full * m_shown;
  // References to the pair of texture coordinates along the fill axis, so one piece of code trims
  // both upright and level bars.
  float& t0 = m_vertical ? e.v0 : e.u0;
  float& t1 = m_vertical ? e.v1 : e.u1;
  // On a bar 100 long with m_shown at 0.75, the backward case draws from 75 for 25 and starts the
  // texture three quarters along. The forward case draws from 0 for 75 and ends the texture there,
  // so the art is cut off rather than squeezed.
  if (m_direction < 0.0f) {
    start = length;
    length = full - length;
    t0 += (t1 - t0) * m_shown;
  } else {
    t1 = t0 + (t1 - t0) * m_shown;
  }
  float x = 0.0f, y = 0.0f, w = m_width, h = m_height;
  (m_vertical ? y : x) = start;
  (m_vertical ? h : w) = length;
  // An aligned meter has its offset in its position already.
  const CVector3 offset = IsPlacedByAlignment() ? CVector3(0.0f, 0.0f, 0.0f) : m_offset;
  const float left = (offset.x + x) * CScreen::m_sWidthScale + m_position.x + m_viewX;
  const float top = (offset.y + y) * CScreen::m_sHeightScale + m_position.y + m_viewY;
  const float right = left + w * CScreen::m_sWidthScale;
  const float bottom = top + h * CScreen::m_sHeightScale;
  COORD4 corners[4] = {
      {left, top, 1.0f, 1.0f}, {right, top, 1.0f, 1.0f}, {right, bottom, 1.0f, 1.0f}, {left, bottom, 1.0f, 1.0f}};
  // The texture corners must follow the same order as the screen corners: top left, top right,
  // bottom right, bottom left.
  const COORD2 uvs[4] = {{e.u0, e.v0}, {e.u1, e.v0}, {e.u1, e.v1}, {e.u0, e.v1}};
  const QelGL::Colour colour{m_colour.r, m_colour.g, m_colour.b, m_colour.a};
  const QelGL::Colour colours[4] = {colour, colour, colour, colour};
  e.sprite->DrawQuad(corners, colours, uvs);
}

// ---- Animation keys.

const SpriteTranslateAnimKey SpriteTranslateAnimKey::ms_SpriteTranslateAnimKeyrttiobject;
const SpriteColorAnimKey SpriteColorAnimKey::ms_SpriteColorAnimKeyrttiobject;
const SpriteTransitionToColorAnimKey SpriteTransitionToColorAnimKey::ms_SpriteTransitionToColorAnimKeyrttiobject;
const SpriteRotateWorldAnimKey SpriteRotateWorldAnimKey::ms_SpriteRotateWorldAnimKeyrttiobject;
const SpriteRotateWorldToAngleAnimKey SpriteRotateWorldToAngleAnimKey::ms_SpriteRotateWorldToAngleAnimKeyrttiobject;
const SpriteScaleAnimKey SpriteScaleAnimKey::ms_SpriteScaleAnimKeyrttiobject;
const SpriteMotionBlurScreen SpriteMotionBlurScreen::ms_SpriteMotionBlurScreenrttiobject;
const SpriteShowAnimKey SpriteShowAnimKey::ms_SpriteShowAnimKeyrttiobject;

bool SpriteAnimKey::DoesNeedUpdate(float dt) {
  // The delay runs down only until the key has made its first step. With a delay of 2 and steps of
  // 1, the key first runs on the second call.
  if (m_delayLeft >= 0.0f && m_elapsed == 0.0f) m_delayLeft -= dt;
  if (m_delayLeft <= 0.0f && m_elapsed < m_duration) return true;
  // A looping key that has used up its duration starts over, delay included, and skips this frame.
  if (m_loopKey && m_delayLeft <= 0.0f) Reset();
  return false;
}

void SpriteAnimKey::Reset() {
  m_delayLeft = m_startDelay;
  m_elapsed = 0.0f;
}

// Returns the progress with this step included. It can exceed 1 on the last step: 9 of 10 elapsed
// plus 2 gives 1.1. A key without a duration counts as complete.
float SpriteAnimKey::Advance(float dt) {
  m_elapsed += dt;
  return m_duration > 0.0f ? m_elapsed / m_duration : 1.0f;
}

void SpriteTranslateAnimKey::Update(AnimatedSpriteObject* owner, float dt) {
  // Adds a share of the whole move to the current offset, so no starting point is stored and other
  // changes to the offset are kept. A move of 270 over 10 frames adds 27 a frame.
  const float share = m_duration > 0.0f ? dt / m_duration : 1.0f;
  const CVector3& offset = owner->GetOffset();
  owner->SetOffset(CVector3(offset.x + m_delta.x * share, offset.y + m_delta.y * share, offset.z + m_delta.z * share));
  Advance(dt);
}

void SpriteColorAnimKey::Update(AnimatedSpriteObject* owner, float dt) {
  owner->SetColor(Lerp(m_from, m_to, Advance(dt)));
}

void SpriteTransitionToColorAnimKey::Update(AnimatedSpriteObject* owner, float dt) {
  // The start colour is whatever the owner has when the key takes its first step, not when the key
  // was made.
  if (m_elapsed == 0.0f) m_from = owner->GetColor();
  if (SameColour(m_from, m_to)) return;
  CColor colour = Lerp(m_from, m_to, Advance(dt));
  // Nearly transparent counts as gone.
  if (colour.a <= 19) colour.a = 0;
  owner->SetColor(colour);
}

void SpriteRotateWorldAnimKey::Update(AnimatedSpriteObject* owner, float dt) {
  const float share = m_duration > 0.0f ? dt / m_duration : 1.0f;
  // m_angle is the turn for the whole duration, added in shares on top of the current pivot
  // rotation.
  owner->SetPivotRotation(owner->GetPivotRotation() + m_angle * share);
  Advance(dt);
}

void SpriteRotateWorldToAngleAnimKey::Update(AnimatedSpriteObject* owner, float dt) {
  // Catches the owner's angle as the key starts; half a frame is the margin for still being at the
  // start.
  if (m_elapsed < 0.5f) m_startAngle = owner->GetPivotRotation();
  // The elapsed time before this step is used, and the last step sets the target exactly. From 0
  // to 1 over 4 frames the angles are 0, 0.25, 0.5 and 1.
  if (m_elapsed + dt < m_duration)
    owner->SetPivotRotation(m_startAngle + (m_targetAngle - m_startAngle) * m_elapsed / m_duration);
  else
    owner->SetPivotRotation(m_targetAngle);
  Advance(dt);
}

void SpriteScaleAnimKey::Update(AnimatedSpriteObject* owner, float dt) {
  const float t = Advance(dt);
  // Sizes are whole numbers with the fraction cut: 100 to 40 at 0.5 gives 70.
  owner->SetSize(m_startW + int(float(m_endW - m_startW) * t), m_startH + int(float(m_endH - m_startH) * t));
}

// m_fired limits the key to one blur request per run; the request itself carries the duration.
bool SpriteMotionBlurScreen::DoesNeedUpdate(float dt) { return !m_fired && SpriteAnimKey::DoesNeedUpdate(dt); }

void SpriteMotionBlurScreen::Update(AnimatedSpriteObject* /*owner*/, float dt) {
  m_fired = true;
  MotionBlur::SetFrameBlur(m_blur[0], m_blur[1], m_blur[2], m_duration);
  Advance(dt);
}

void SpriteMotionBlurScreen::Reset() {
  SpriteAnimKey::Reset();
  // Without this a replayed animation would skip its blur.
  m_fired = false;
}

void SpriteShowAnimKey::Update(AnimatedSpriteObject* owner, float /*dt*/) {
  owner->SetVisibility(m_show, HudObject::CHILDREN_TOO);
}

// ---- Animations.

void SpriteAnimation::AddKey(SpriteAnimKey* key) {
  if (!key) return;
  SpriteAnimKey* last = GetLastGoodKey();
  key->m_previous = last;
  key->m_next = nullptr;
  (last ? last->m_next : m_firstKey) = key;
}

SpriteAnimKey* SpriteAnimation::GetLastGoodKey() const {
  SpriteAnimKey* key = m_firstKey;
  while (key && key->m_next) key = key->m_next;
  return key;
}

void SpriteAnimation::Reset() {
  for (SpriteAnimKey* key = m_firstKey; key; key = key->m_next) key->Reset();
}

// Deletes the keys but leaves the animation itself usable and empty, ready for AddKey.
void SpriteAnimation::Destroy() {
  while (m_firstKey) {
    SpriteAnimKey* next = m_firstKey->m_next;
    delete m_firstKey;
    m_firstKey = next;
  }
}

// Keys run side by side, not one after another; a sequence comes from their start delays. The
// return value says whether to keep playing.
bool SpriteAnimation::Update(AnimatedSpriteObject* owner, float dt) {
  bool done = true;
  for (SpriteAnimKey* key = m_firstKey; key; key = key->m_next) {
    if (key->DoesNeedUpdate(dt)) key->Update(owner, dt);
    done = done && key->IsDone();
  }
  if (!done) return true;
  // Rewinds the keys at the end, both for the next loop and for a later replay.
  Reset();
  return m_looping;
}

void AnimatedSpriteObject::AddAnimation(unsigned id, SpriteAnimation* animation) {
  // emplace keeps an entry that already has this id, so a second animation under the same id is
  // not added.
  if (animation) m_animations.emplace(id, animation);
}

void AnimatedSpriteObject::PlayAnimation(unsigned id) {
  const auto it = m_animations.find(id);
  // An unknown id leaves the animation now playing untouched.
  if (it == m_animations.end()) return;
  if (m_current) m_current->Reset();
  m_current = it->second;
  m_current->Reset();
}

void AnimatedSpriteObject::Update(float dt, IAvatarContext* ctx) {
  if (m_current && !m_current->Update(this, dt)) {
    // Cleared before the callback, so that an OnEndAnimation that starts another animation does
    // not have it wiped.
    m_current = nullptr;
    OnEndAnimation();
  }
  SpriteObject::Update(dt, ctx);
}

void AnimatedSpriteObject::SendEvent(int event, void** args) {
  // The animation id rides in the first argument slot.
  if (event == kPlayAnimationEvent && args) PlayAnimation(unsigned(reinterpret_cast<uintptr_t>(args[0])));
  SpriteObject::SendEvent(event, args);
}

int GetTypeForTeam(int team) {
  constexpr int kBeadForTeam[] = {7, 5, 6};
  // The table is indexed by team, so its order matters; a team outside 0 to 2 gives -1.
  return team >= 0 && team < int(std::size(kBeadForTeam)) ? kBeadForTeam[team] : -1;
}

}  // namespace hud
