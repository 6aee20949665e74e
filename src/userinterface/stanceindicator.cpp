/*
 * Shows one of three stance icons according to the player's state and fades out the others. Update
 * first settles the multiplayer colour, then marks one entry of m_states, and HandleFading turns
 * the marks into alpha and visibility before the base update. The icons come from CreateSprites;
 * the loops skip entries that are still null.
 */
#include "userinterface/stanceindicator_local.h"

#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/settingsrecords.h"
#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudvisibility_local.h"
#include "userinterface/spriteobject.h"

namespace hud {

namespace {

CColor ColourOf(const SMPColor& c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

void StanceIndicator::CreateSprites(unsigned int standing, unsigned int crouching, unsigned int prone) {
  const unsigned ids[kNumStances] = {standing, crouching, prone};
  // The standing icon has to come first, since its pass sets the scales the others use. With an
  // indicator 32 wide and standing art 64 wide the scale is 0.5, so crouching art 48 wide becomes
  // 24.
  float scaleX = 1.0f, scaleY = 1.0f;
  for (int i = 0; i < kNumStances; ++i) {
    auto* icon = new SpriteObject(int(ids[i]));
    icon->AddSprite(CHeadsUpDisplay::GetSprite(int(ids[i])), 0);
    if (i == STANDING) {
      icon->SetSize(int(m_width), int(m_height));
      const int w = icon->GetTextureWidth(), h = icon->GetTextureHeight();
      // Art of no size leaves the other icons at their own size.
      if (w > 0) scaleX = m_width / float(w);
      if (h > 0) scaleY = m_height / float(h);
    } else {
      icon->SetSize(int(float(icon->GetTextureWidth()) * scaleX), int(float(icon->GetTextureHeight()) * scaleY));
    }
    // An icon is recorded only once it has been adopted; a refusal ends the set-up at once.
    if (!AdoptChild(*this, icon, kIconAlign)) return;
    m_sprites[i] = icon;
  }
  HideAllNow();
}

SpriteObject* StanceIndicator::GetSprite(int stance) const {
  return stance >= 0 && stance < kNumStances ? m_sprites[stance] : nullptr;
}

void StanceIndicator::HideAllNow() {
  for (SpriteObject* icon : m_sprites)
    if (icon) icon->SetAlpha(0);
}

void StanceIndicator::ColourIcons(const CColor& colour) {
  for (SpriteObject* icon : m_sprites)
    if (icon) icon->SetColor(colour);
}

void StanceIndicator::Update(float dt, IAvatarContext* ctx) {
  if (!m_enabled) {
    HideAllNow();
    HudObject::Update(dt, ctx);
    return;
  }
  const uint32_t flags = g_GameSettings.Core()->m_gameFlags;
  if (ctx && (flags & SCoreGameSettings::kMultiplayer)) {
    if (flags & SCoreGameSettings::kTeamGame) {
      const int team = ctx->GetTeamEnum();
      if (team != m_lastTeam) {
        // ColourIcons overwrites alpha along with the colour, so HideAllNow must follow it.
        // HandleFading brings the current stance back later in the same Update.
        ColourIcons(ColourOf(MPUtilities::GetTeamColor(team)));
        m_lastTeam = team;
        HideAllNow();
      }
    } else if (m_colourPending) {
      // The player's colour is applied once, and m_colourPending then blocks it, whereas the team
      // colour follows each change of team.
      ColourIcons(ColourOf(MPUtilities::GetPlayerColor(ctx->GetPlayerIndex())));
      HideAllNow();
      m_colourPending = false;
    }
  }
  const Player* player = ctx ? ctx->AsPlayer() : nullptr;
  const bool crouching = player && player->IsCrouching();
  // Crouching wins over prone, so exactly one state is set; without a player it is standing.
  const bool prone = !crouching && player && player->IsProne();
  m_states[CROUCHING] = crouching;
  m_states[PRONE] = prone;
  m_states[STANDING] = !crouching && !prone;
  HandleFading();
  HudObject::Update(dt, ctx);
}

void StanceIndicator::HandleFading() {
  // With a maximum of 255 the step is 85, and an icon left behind goes 255, 170, 85, 0. On the
  // third frame 85 is no longer above the step, so the last branch zeroes it and hides it.
  const int step = m_maxAlpha / 3;
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  // dimmed also implies that hud is not null, which the use of hud in the loop relies on.
  const bool dimmed = hud && !hud->GetVisibility().IsHUDElementActive(HudVisibility::HUD_ELEMENT_STANCE);
  for (int i = 0; i < kNumStances; ++i) {
    SpriteObject* icon = m_sprites[i];
    if (!icon) continue;
    CColor colour = icon->GetColor();
    if (m_states[i]) {
      icon->SetVisibility(true);
      if (dimmed)
        colour.a = uint8_t(hud->GetVisibility().GetElementCurrentInactiveAlpha(HudVisibility::HUD_ELEMENT_STANCE));
      else if (step != 0)
        colour.a = m_maxAlpha;
    } else if (colour.a > step) {
      colour.a = uint8_t(colour.a - step);
    } else {
      colour.a = 0;
      icon->SetVisibility(false);
    }
    icon->SetColor(colour);
  }
}

}  // namespace hud
