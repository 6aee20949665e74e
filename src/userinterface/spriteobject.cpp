/*
 * Holds up to four frames of art and draws the selected one as a tinted quad. Draw hands the frame
 * to DrawSprite, which builds the corners around the centre, turns them, then scales and moves
 * them to the screen. The quad's size is the object's own, which matches the art only after
 * SetFrame has copied it from the texture. Safe-area flags live on the object and are passed on to
 * the current frame's sprite.
 */
#include "userinterface/spriteobject.h"

#include "corelib/coords.h"
#include "display/screen.h"
#include "gfx/sprite.h"

namespace {

// Turns a corner by `radians` the way the HUD turns its art: screen y runs down, so a turn the
// other way about the z axis.
void Turn(COORD4& corner, float radians) {
  CVector3 v(corner.x, corner.y, 0.0f);
  v.RotateAboutZ(-radians);
  corner.x = v.x;
  corner.y = v.y;
}

}  // namespace

SpriteObject::SpriteObject(int id) : HudObject(id) {}

void SpriteObject::Update(float dt, IAvatarContext* ctx) { HudObject::Update(dt, ctx); }

void SpriteObject::Draw() {
  // Visibility holds back only this object's own quad; the base Draw runs either way.
  if (m_visible) DrawSprite(m_frames[m_currentFrame]);
  HudObject::Draw();
}

void SpriteObject::AddSprite(hud::SpriteElement element, unsigned frame) {
  if (frame >= kNumFrames) return;
  m_frames[frame] = element;
  // Filling a frame switches both safe-area flags off, so a caller that wants them on has to set
  // them afterwards.
  AdjustForSafeArea(false);
}

void SpriteObject::SetFrame(unsigned frame) {
  if (frame >= kNumFrames) return;
  // The frame is selected first because the size getters read m_currentFrame.
  m_currentFrame = frame;
  m_width = float(GetTextureWidth());
  m_height = float(GetTextureHeight());
}

int SpriteObject::GetTextureWidth() const {
  const hud::SpriteElement& e = m_frames[m_currentFrame];
  // Only the part between the texture coordinates counts: a sprite 128 wide shown from 0.25 to
  // 0.75 gives 64.
  return e.sprite ? int(float(e.sprite->GetWidth()) * (e.u1 - e.u0)) : -1;
}

int SpriteObject::GetTextureHeight() const {
  const hud::SpriteElement& e = m_frames[m_currentFrame];
  return e.sprite ? int(float(e.sprite->GetHeight()) * (e.v1 - e.v0)) : -1;
}

void SpriteObject::AdjustForVertSafeArea(bool adjust) {
  HudObject::AdjustForVertSafeArea(adjust);
  ApplySafeAreaToSprite();
}

void SpriteObject::AdjustForHorizSafeArea(bool adjust) {
  HudObject::AdjustForHorizSafeArea(adjust);
  ApplySafeAreaToSprite();
}

void SpriteObject::AdjustForSafeArea(bool adjust) {
  // Calls the base versions directly so that the sprite is told once, after both flags are set.
  HudObject::AdjustForVertSafeArea(adjust);
  HudObject::AdjustForHorizSafeArea(adjust);
  ApplySafeAreaToSprite();
}

void SpriteObject::ApplySafeAreaToSprite() {
  if (CSprite* sprite = m_frames[m_currentFrame].sprite) sprite->SetSnap(m_horizontalSafeArea, m_verticalSafeArea);
}

void SpriteObject::DrawSprite(hud::SpriteElement e) {
  if (!e.sprite) return;
  const float w = m_width, h = m_height;
  // The corners start around the origin so that the first turn is about the centre. They run
  // clockwise from the top left, and uvs below must keep the same order.
  COORD4 corners[4] = {{-w / 2, -h / 2, 1.0f, 1.0f},
                       {w / 2, -h / 2, 1.0f, 1.0f},
                       {w / 2, h / 2, 1.0f, 1.0f},
                       {-w / 2, h / 2, 1.0f, 1.0f}};
  const bool aroundPivot = m_pivot.x * m_pivot.x + m_pivot.y * m_pivot.y + m_pivot.z * m_pivot.z > 0.0f;
  for (COORD4& c : corners) {
    // The sprite's own turn comes before the pivot's; after it, the corners would no longer lie
    // around the origin. The pivot is measured from the centre in unscaled units.
    if (m_rotation != 0.0f) Turn(c, m_rotation);
    if (m_pivotRotation != 0.0f) {
      if (aroundPivot) {
        c.x -= m_pivot.x;
        c.y -= m_pivot.y;
      }
      Turn(c, m_pivotRotation);
      if (aroundPivot) {
        c.x += m_pivot.x;
        c.y += m_pivot.y;
      }
    }
    // The position is the top-left corner inside the viewport.
    c.x = c.x * CScreen::m_sWidthScale + w * CScreen::m_sWidthScale / 2 + m_viewX + m_position.x;
    // Half the scaled height moves the origin from the centre to the top edge: with h = 20 and a
    // scale of 2, unturned corners at -10 and 10 land at 0 and 40.
    c.y = c.y * CScreen::m_sHeightScale + h * CScreen::m_sHeightScale / 2 + m_viewY + m_position.y;
  }
  const COORD2 uvs[4] = {{e.u0, e.v0}, {e.u1, e.v0}, {e.u1, e.v1}, {e.u0, e.v1}};
  const QelGL::Colour colour{m_colour.r, m_colour.g, m_colour.b, m_colour.a};
  const QelGL::Colour colours[4] = {colour, colour, colour, colour};
  e.sprite->DrawQuad(corners, colours, uvs);
}
