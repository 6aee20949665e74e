#pragma once
// One frame of HUD art: a sprite (not owned) and the rectangle of its texture the frame shows,
// as texture coordinates of its top-left and bottom-right corners.

class CSprite;

namespace hud {

struct SpriteElement {
  CSprite* sprite = nullptr;  // null: an empty frame, drawn as nothing
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 1.0f;
  float v1 = 1.0f;
};

}  // namespace hud
