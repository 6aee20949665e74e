/*
 * Shows a character's health as a vertical bar whose length and colour follow the ratio of health
 * to maximum. Update sets both each frame, takes the alpha from the active display's visibility
 * state when the health element is inactive, and then runs the low-health warning. That warning
 * keeps its state between frames, so it can act on changes: blinking starts and stops when the low
 * state flips, and a sound follows the blink.
 */
#include "userinterface/healthmeter_local.h"

#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudelements.h"
#include "userinterface/hudvisibility_local.h"
#include "userinterface/tutorialtextmanager.h"

namespace hud {

namespace {

CColor ColourForRatio(float ratio) {
  // The limits are exclusive: a ratio of exactly kLowRatio is already yellow, in step with the
  // warning, which also starts below that value.
  if (ratio <= 0.0f) return DeadHealthColor;
  if (ratio < HealthMeter::kLowRatio) return RedHealthColor;
  if (ratio < HealthMeter::kYellowRatio) return YellowHealthColor;
  return GreenHealthColor;
}

bool TutorialBoxesAllowed() { return !TutorialTextManager::GetSingleton()->IsDisabled(); }

}  // namespace

void HealthMeter::SetMeter(Meter* bar) {
  if (!bar) return;
  bar->SetVertical(true);
  bar->SetProgress(1.0f, true);
  // The bar is kept only if it was adopted as a child; otherwise Update has no bar and returns at
  // once.
  m_bar = AdoptChild(*this, bar, kCentredOnParent) ? bar : nullptr;
}

void HealthMeter::Update(float dt, IAvatarContext* ctx) {
  if (!m_bar) return;
  float ratio = 0.0f;
  // A body without a maximum reads as dead rather than dividing by zero.
  if (ctx && ctx->GetHealthMax() > 0.0f) ratio = ctx->GetHealth() / ctx->GetHealthMax();
  m_bar->SetProgress(ratio, false);
  CColor colour = ColourForRatio(ratio);
  if (ratio <= kHintRatio && TutorialBoxesAllowed())
    TutorialTextManager::GetSingleton()->ShowTutorialMessage(kHalfHealthHint);
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  // A bar at zero keeps its full colour instead of fading with the inactive element.
  if (hud && ratio > 0.0f && !hud->GetVisibility().IsHUDElementActive(HudVisibility::HUD_ELEMENT_HEALTH))
    colour.a = uint8_t(hud->GetVisibility().GetElementCurrentInactiveAlpha(HudVisibility::HUD_ELEMENT_HEALTH));
  m_bar->SetColor(colour);
  UpdateLowHealth(ratio, ctx);
  HudObject::Update(dt, ctx);
}

void HealthMeter::UpdateLowHealth(float ratio, IAvatarContext* ctx) {
  const bool low = ratio < kLowRatio;
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  HudObject* blinkers[4] = {m_bar, nullptr, nullptr, nullptr};
  bool allThere = hud && m_bar;
  for (int i = 0; i < 3 && allThere; ++i) {
    blinkers[i + 1] = hud->GetHudManager().GetObject(kBlinkIds[i]);
    allThere = blinkers[i + 1] != nullptr;
  }
  // Acts only on a change, so a running blink is not restarted every frame, and only if all four
  // objects exist.
  if (low != m_low && allThere) {
    for (HudObject* object : blinkers) {
      if (low)
        object->StartBlinkingFade(kBlinkPeriod, -1);
      else
        object->StopFade();
    }
  }
  if (low) {
    HudObject* centre = hud ? hud->GetHudManager().GetObject(kCompassCentreId) : nullptr;
    const uint8_t alpha = centre ? centre->GetColor().a : m_lastBlinkAlpha;
    // The sound plays when the alpha turns from falling to rising: 200, 150, 180, 220 triggers it
    // once, at 180. Without the compass centre the alpha stays equal to the last one and no sound
    // plays.
    const bool rising = m_lastBlinkAlpha < alpha;
    if (rising && !m_rising) {
      if (Player* player = ctx ? ctx->AsPlayer() : nullptr) player->PlaySound(kLowHealthSound);
    }
    m_rising = rising;
    m_lastBlinkAlpha = alpha;
  } else {
    m_rising = false;
    m_lastBlinkAlpha = 255;
  }
  m_low = low;
}

}  // namespace hud
