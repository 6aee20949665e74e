#pragma once
// The class indicator of multiplayer games: the icon of the player's class.

#include <cstdint>

#include "userinterface/hudobject.h"

class SpriteObject;

namespace hud {

class ClassIndicator : public HudObject {
 public:
  static constexpr int kNumClasses = 5;

  explicit ClassIndicator(int id) : HudObject(id) {}

  // One icon per class 0 to 4, each id both the art and the icon's object id. Nothing without
  // an active display.
  void CreateSprites(unsigned int soldier, unsigned int sniper, unsigned int heavy, unsigned int rifleman,
                     unsigned int general);
  // Only the base update in single player.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }

  // Null outside 0 to 4 and before CreateSprites.
  SpriteObject* GetSprite(int mpClass) const;

 private:
  SpriteObject* m_sprites[kNumClasses] = {};
  int32_t m_lastClass = 0;
};

}  // namespace hud
