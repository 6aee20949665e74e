/*
 * Turns the player's rally score and rally state into a bar, blinking, a text and award icons.
 * Each Update of the meter decides on the low blink, feeds the score to the bar, advances the
 * awards, and then passes the bar's shown progress to the text and full-blink steps. The award
 * indicators call back into their meter for the award position and to trigger slot 0 along with
 * some other slots. Flags and the last progress make the effects start on a change rather than
 * every frame.
 */
#include "userinterface/rallymeter.h"

#include "player/player.h"
#include "player/rallymodemanager.h"
#include "scene/iavatarcontext.h"
#include "system/stringtable.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudunits_local.h"
#include "userinterface/spriteobject.h"
#include "userinterface/tutorialtextmanager.h"

namespace hud {

namespace {

struct AwardSlot {
  int iconId;
  float scale;
};
// Slots 0 and 1 share one icon.
constexpr AwardSlot kAwardSlots[RallyMeter::kNumAwards] = {
    {int(0xfe985a52), 1.25f}, {int(0xfe985a52), 1.25f}, {int(0x8d866145), 1.25f}, {int(0xcfb40828), 1.25f},
    {int(0x323a5be4), 1.25f}, {int(0x9e49f152), 1.25f}, {int(0x8b445767), 1.25f}, {int(0x431251b2), 1.75f},
    {int(0x26278aee), 1.25f}, {int(0x9741d3fa), 1.75f},
};
// Awards of these slots also show the award of slot 0.
constexpr int kFirstLinkedSlot = 2;
constexpr int kLastLinkedSlot = 5;

// A null context, or one that is not a player, counts as inactive, which also ends a low blink.
int RallyStateOf(IAvatarContext* ctx) {
  Player* player = ctx ? ctx->AsPlayer() : nullptr;
  return player ? player->GetRallyModeManager().GetState() : RallyModeManager::RALLY_INACTIVE;
}

}  // namespace

// ---- One award.

void RallyAwardIndicator::Init(SpriteObject* icon, int slot, float scale) {
  m_sprite = icon;
  m_index = slot;
  m_scale = scale;
  m_timer = 0.0f;
  // SetupSprite scales from this stored size, not from the current one, so repeated displays do
  // not compound: a width of 32 at scale 1.25 gives 40 each time.
  m_baseWidth = icon->GetWidth();
  m_baseHeight = icon->GetHeight();
  m_baseX = icon->GetOffset().x;
  m_baseY = icon->GetOffset().y;
  icon->SetAlpha(0);
}

void RallyAwardIndicator::Trigger() {
  if (m_active)
    ++m_pending;
  else
    SetupSprite();
}

void RallyAwardIndicator::SetupSprite() {
  // A direct trigger finds nothing pending and gets 5.0 units, about 1.8 seconds at 2.75 units a
  // second; a waiting one gets 1.25 units, about 0.45 seconds.
  m_timer = m_pending < 1 ? kDisplayTime : kPendingDisplayTime;
  m_sprite->SetSize(int(m_baseWidth * m_scale), int(m_baseHeight * m_scale));
  m_sprite->SetAlpha(0);
  m_sprite->SetOffset(CVector3(m_owner.GetAwardX(), m_owner.GetAwardY(), 0.0f));
  m_active = true;
  // Slot 0 is outside the linked range, so this call goes no deeper than one level.
  if (m_index >= kFirstLinkedSlot && m_index <= kLastLinkedSlot) m_owner.TriggerRallyAwardIndicator(0);
}

void RallyAwardIndicator::Update(float seconds) {
  if (!m_active) return;
  if (m_timer <= 0.0f) {
    if (m_pending > 0) {
      SetupSprite();
      // The count drops only after SetupSprite has read it; otherwise the last waiting trigger
      // would get the long display time.
      --m_pending;
    } else {
      m_active = false;
    }
    return;
  }
  m_timer -= seconds * kTimerRate;
  // The last unit of the timer is the fade: 0.5 gives alpha 127. The final step can take the timer
  // below 0, hence the lower bound on the next line.
  const int alpha = m_timer > 1.0f ? 255 : int(m_timer * 255.0f);
  m_sprite->SetAlpha(uint8_t(alpha > 0 ? alpha : 0));
}

// ---- The meter.

RallyMeter::RallyMeter(int id) : HudObject(id), m_rallyString(System::StringTable::Find(kRallyString)) {}

RallyMeter::~RallyMeter() {
  for (RallyAwardIndicator* award : m_awards) delete award;
}

void RallyMeter::SetMeter(Meter* bar) {
  if (!bar) return;
  bar->SetVertical(false);
  bar->SetProgress(0.0f, true);
  m_bar = AdoptChild(*this, bar, kCentredOnParent) ? bar : nullptr;
}

void RallyMeter::SetCompanions(HudObject* second, HudObject* blink, HudObject* text) {
  m_secondObject = second;
  m_blinkObject = blink;
  m_rallyText = text ? text->AsFontObject() : nullptr;
}

void RallyMeter::SetupRallyAwardIndicators() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (!hud) return;
  for (int slot = 0; slot < kNumAwards; ++slot) {
    HudObject* object = hud->GetHudManager().GetObject(kAwardSlots[slot].iconId);
    SpriteObject* icon = object ? object->AsSpriteObject() : nullptr;
    if (!icon) continue;
    // A repeated setup replaces the slot's indicator; the icon itself belongs to the layout and is
    // not deleted.
    delete m_awards[slot];
    m_awards[slot] = new RallyAwardIndicator(*this);
    m_awards[slot]->Init(icon, slot, kAwardSlots[slot].scale);
  }
}

// The player comes from the active display here, while RallyStateOf takes it from the context
// passed to Update.
float RallyMeter::GetRallyScore() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  Player* player = hud ? hud->GetPlayer() : nullptr;
  return player ? player->GetRallyModeManager().GetRallyScore() : 0.0f;
}

void RallyMeter::SetVisibility(bool visible, childrenOption option) {
  if (m_companion) m_companion->SetVisibility(visible, option);
}

RallyAwardIndicator* RallyMeter::GetAward(int slot) const {
  return slot >= 0 && slot < kNumAwards ? m_awards[slot] : nullptr;
}

void RallyMeter::TriggerRallyAwardIndicator(int slot) {
  if (RallyAwardIndicator* award = GetAward(slot)) award->Trigger();
}

void RallyMeter::UpdateRallyAwardIndicators(float seconds) {
  for (RallyAwardIndicator* award : m_awards)
    if (award) award->Update(seconds);
}

void RallyMeter::Update(float dt, IAvatarContext* ctx) {
  if (m_bar) {
    const int state = RallyStateOf(ctx);
    // The low blink starts once below 0.25 in an active rally and ends only when the rally turns
    // inactive, not when the bar rises again. This check sees the bar before the new score is set.
    if (state == RallyModeManager::RALLY_INACTIVE && m_lowBlinking) {
      m_lowBlinking = false;
      m_bar->StopFade();
    } else if (state == RallyModeManager::RALLY_ACTIVE && !m_lowBlinking && m_bar->GetShown() < kLow) {
      m_bar->StartBlinkingFade(kLowBlinkPeriod, -1);
      m_lowBlinking = true;
    }
    m_bar->SetProgress(GetRallyScore() * 0.01f, false);
    UpdateRallyAwardIndicators(dt * kSecondsPerFrame);
    const float progress = m_bar->GetShown();
    UpdateRallyText(state, progress);
    UpdateFullBlink(state, progress);
  }
  HudObject::Update(dt, ctx);
}

void RallyMeter::UpdateRallyText(int state, float progress) {
  // Unchanged progress returns early, so the text and the hint are not issued again each frame
  // while a full bar stands still.
  if (progress == m_lastProgress) return;
  if (state == RallyModeManager::RALLY_READY && progress >= kFull) {
    if (m_rallyText) m_rallyText->SetText(m_rallyString ? m_rallyString : kRallyFallback);
    TutorialTextManager* tutorial = TutorialTextManager::GetSingleton();
    if (!tutorial->IsDisabled()) tutorial->ShowTutorialMessage(kFullRallyHint);
  } else if (m_lastProgress >= kFull) {
    if (m_rallyText) m_rallyText->SetText("");
  }
  m_lastProgress = progress;
}

void RallyMeter::UpdateFullBlink(int state, float progress) {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  HudObject* full = hud ? hud->GetHudManager().GetObject(kFullBlinkId) : nullptr;
  HudObject* blink = hud ? hud->GetHudManager().GetObject(kBlinkId) : nullptr;
  if (!full || !blink) return;
  HudObject* blinkers[3] = {full, blink, m_bar};
  if (!m_fullBlinking && state == RallyModeManager::RALLY_READY && progress >= kFull) {
    for (HudObject* object : blinkers) object->StartBlinkingFade(kFullBlinkPeriod, -1);
    m_fullBlinking = true;
  } else if (m_fullBlinking && state != RallyModeManager::RALLY_READY && progress < kFull) {
    // Stopping needs both a state other than ready and progress below 0.99, so either one alone
    // keeps the three objects blinking.
    for (HudObject* object : blinkers) object->StopFade();
    m_fullBlinking = false;
  }
}

}  // namespace hud
