/*
 * Shows one of five class icons for a multiplayer player. CreateSprites builds the icons as
 * children of the indicator, and Update switches between them when the player's class changes. A
 * context without a multiplayer player leaves the icons as they are.
 */
#include "userinterface/classindicator_local.h"

#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/spriteobject.h"

namespace hud {

void ClassIndicator::CreateSprites(unsigned int soldier, unsigned int sniper, unsigned int heavy, unsigned int rifleman,
                                   unsigned int general) {
  const unsigned ids[kNumClasses] = {soldier, sniper, heavy, rifleman, general};
  for (int i = 0; i < kNumClasses; ++i) {
    auto* icon = new SpriteObject(int(ids[i]));
    icon->AddSprite(CHeadsUpDisplay::GetSprite(int(ids[i])), 0);
    icon->SetSize(int(m_width), int(m_height));
    if (!AdoptChild(*this, icon, kCentredOnParent)) return;
    m_sprites[i] = icon;
  }
}

SpriteObject* ClassIndicator::GetSprite(int mpClass) const {
  return mpClass >= 0 && mpClass < kNumClasses ? m_sprites[mpClass] : nullptr;
}

void ClassIndicator::Update(float dt, IAvatarContext* ctx) {
  Player* body = ctx ? ctx->AsPlayer() : nullptr;
  const PlayerMP* player = body ? body->AsPlayerMP() : nullptr;
  if (player) {
    const int mpClass = player->GetCurrentMPClass();
    // The hide and show pass runs only on a change or on request. Since m_lastClass starts at 0, a
    // player who begins in class 0 gets the first icon through m_needsUpdate, not through the
    // comparison.
    if (m_needsUpdate || mpClass != m_lastClass) {
      m_lastClass = mpClass;
      for (SpriteObject* icon : m_sprites)
        if (icon) icon->SetVisibility(false);
      // A class outside 0 to 4 (none) shows no icon.
      if (SpriteObject* icon = GetSprite(mpClass); icon && m_visible) icon->SetVisibility(true);
    }
  }
  HudObject::Update(dt, ctx);
}

}  // namespace hud
