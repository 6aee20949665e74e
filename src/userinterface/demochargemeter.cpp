/*
 * Holds the charge as a plain number and pushes it, with the colour, into the bar on each update,
 * before the base update runs.
 */
#include "userinterface/demochargemeter.h"

#include "userinterface/hudchild_local.h"
#include "userinterface/hudelements.h"

namespace hud {

void DemoChargeMeter::SetMeter(Meter* bar) {
  m_charge = 0.0f;
  bar->SetVertical(false);
  bar->SetProgress(0.0f, false);
  // A bar that AdoptChild refuses is not kept, and Update then skips it.
  m_bar = AdoptChild(*this, bar, kCentredOnParent) ? bar : nullptr;
}

void DemoChargeMeter::Update(float dt, IAvatarContext* ctx) {
  if (m_bar) {
    m_bar->SetColor(DemoChargeMeterColors::MeterColor);
    m_bar->SetProgress(m_charge, false);
  }
  HudObject::Update(dt, ctx);
}

}  // namespace hud
