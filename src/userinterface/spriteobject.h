#pragma once
// A HUD object that draws one of four frames of HUD art, turned about its centre and about a
// pivot.

#include <cstdint>

#include "userinterface/hudobject.h"
#include "userinterface/spriteelement_local.h"

class SpriteObject : public HudObject {
 public:
  static constexpr unsigned kNumFrames = 4;

  explicit SpriteObject(int id);

  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override;
  // The safe-area flags of the current frame's sprite (kept on the object as well).
  void AdjustForVertSafeArea(bool adjust) override;
  void AdjustForHorizSafeArea(bool adjust) override;
  void AdjustForSafeArea(bool adjust) override;
  SpriteObject* AsSpriteObject() override { return this; }
  // Draws the frame at the object's place, size, turn and colour; nothing for an empty frame.
  virtual void DrawSprite(hud::SpriteElement element);

  // Frames beyond the fourth are ignored.
  void AddSprite(hud::SpriteElement element, unsigned frame);
  // Selects the frame and takes its texture size as the object's size.
  void SetFrame(unsigned frame);
  unsigned GetFrame() const { return m_currentFrame; }
  const hud::SpriteElement& GetSprite(unsigned frame) const { return m_frames[frame < kNumFrames ? frame : 0]; }
  // The current frame's size in texels; -1 for an empty frame.
  int GetTextureWidth() const;
  int GetTextureHeight() const;
  void SetPivot(const CVector3& pivot) { m_pivot = pivot; }

 protected:
  // Sets the current frame's sprite flags from the object's.
  void ApplySafeAreaToSprite();

  hud::SpriteElement m_frames[kNumFrames];
  uint32_t m_currentFrame = 0;
  CVector3 m_pivot{0.0f, 0.0f, 0.0f};
};
