/*
 * Feeds a bar with the heat of the avatar's current weapon as a share of its overheat threshold.
 * Update reads the weapon afresh each frame and passes the ratio through Smooth, whose history of
 * three ratios is the state kept between frames.
 */
#include "userinterface/overheatmeter_local.h"

#include <algorithm>

#include "scene/iavatarcontext.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudelements.h"
#include "weapons/weapon.h"

namespace hud {

namespace {

// The avatar states that carry a gun with heat: on a mounted gun, or in a vehicle.
constexpr unsigned long kOnMountedGun = 0x2000;
constexpr unsigned long kInVehicle = 0x8000000;

}  // namespace

void OverheatMeter::SetMeter(Meter* bar) { m_bar = AdoptChild(*this, bar, kCentredOnParent) ? bar : nullptr; }

void OverheatMeter::Update(float dt, IAvatarContext* ctx) {
  if (m_bar) {
    m_player = ctx ? ctx->AsPlayer() : nullptr;
    if (!ctx || !(ctx->IsEnabled(kOnMountedGun) || ctx->IsEnabled(kInVehicle))) {
      m_bar->SetProgress(0.0f, false);
    } else {
      m_smoothed = 0.0f;
      m_weapon = ctx->GetCurrentWeapon();
      const WeaponProperties* properties = m_weapon ? m_weapon->GetProperties() : nullptr;
      const float maximum = properties ? properties->m_overheatThreshold : 0.0f;
      // No weapon, no properties or a threshold of 0 reads as no heat, which also avoids a
      // division by zero.
      m_ratio = maximum > 0.0f ? m_weapon->m_heat / maximum : 0.0f;
      m_bar->SetProgress(Smooth(m_ratio, m_weapon && m_weapon->IsOverheated()), false);
    }
  }
  HudObject::Update(dt, ctx);
}

float OverheatMeter::Smooth(float ratio, bool overheated) {
  if (overheated) {
    // Emptied so that the average climbs from 0 again once the gun has cooled.
    std::fill(std::begin(m_history), std::end(m_history), 0.0f);
    return ratio;
  }
  m_history[0] = m_history[1];
  m_history[1] = m_history[2];
  m_history[2] = ratio;
  // Weights 1, 2, 1: a jump from 0 to a steady 0.8 shows as 0.2, 0.6, then 0.8.
  m_smoothed = std::min((m_history[0] + 2.0f * m_history[1] + ratio) / 4.0f, 1.0f);
  return m_smoothed;
}

}  // namespace hud
