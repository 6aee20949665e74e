/*
 * Builds four squad order icons and keeps one optional current icon in step with the squad. Update
 * compares the squad's state with m_active and acts only when they differ, then advances the fade
 * and updates the current icon. Without a current icon, drawing, fading and visibility changes do
 * nothing.
 */
#include "player/playersquad.h"
#include "userinterface/commandicon_local.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudunits_local.h"
#include "userinterface/spriteobject.h"

namespace hud {

namespace {

bool SquadUnderControl() {
  const PlayerSquad& squad = PlayerSquad::Instance();
  return squad.GetNumSoldiersInSquad() > 0 && squad.IsCombatSquadControlEnabled();
}

}  // namespace

void CommandIcon::Initialize() {
  for (int i = 0; i < kNumIcons; ++i) {
    auto* icon = new SpriteObject(int(iconPieceNames[i]));
    icon->AddSprite(CHeadsUpDisplay::GetSprite(int(iconPieceNames[i])), 0);
    icon->SetSize(int(m_width), int(m_height));
    icon->SetOffset(CVector3(0.0f, 0.0f, 0.0f));
    icon->SetColor(m_colour);
    if (!AdoptChild(*this, icon, kCentredOnParent)) break;
    icon->HudObject::SetVisibility(true);
    m_icons[i] = icon;
  }
  m_fadeAlpha = 0.0f;
  m_active = false;
}

void CommandIcon::Update(float dt, IAvatarContext* ctx) {
  HudObject::Update(dt, ctx);
  const bool control = SquadUnderControl();
  if (m_active && !control) {
    m_active = false;
    SetVisibility(false);
  } else if (!m_active && control) {
    m_active = true;
    SetVisibility(true);
  }
  // The frame time counts frames, while the fade rate is per second, hence the conversion.
  HandleFading(dt * kSecondsPerFrame);
  if (m_current) m_current->Update(dt, ctx);
}

void CommandIcon::Draw() {
  if (m_active && m_current) m_current->Draw();
}

void CommandIcon::SetVisibility(bool visible, childrenOption option) {
  if (m_current) m_current->SetVisibility(visible, option);
}

void CommandIcon::HandleFading(float seconds) {
  if (m_fadeAlpha <= 0.0f || !m_current) return;
  // At 85 per second, a fade from 255 lasts 3 seconds. When it ends, the alpha goes back to 255 so
  // that the icon is opaque if chosen again, and the element lets go of it.
  m_fadeAlpha -= seconds * kFadePerSecond;
  m_current->SetAlpha(uint8_t(m_fadeAlpha > 0.0f ? int(m_fadeAlpha) : 0));
  if (m_fadeAlpha <= 0.0f) {
    m_current->SetAlpha(255);
    m_current = nullptr;
  }
}

}  // namespace hud
