#pragma once
// The hit indicator: eight pieces in a ring round the crosshair. The piece on the side a hit came
// from lights up and fades out; the ring turns with the player, so a lit piece keeps pointing at
// where the hit came from.

#include "userinterface/hudobject.h"

class SpriteObject;

namespace hud {

// The pieces' layout names, clockwise from the top; their CRC-32 are the pieces' object ids.
inline constexpr const char* hitPieceStrings[8] = {"hit_north", "hit_north_east", "hit_east", "hit_south_east",
                                                   "hit_south", "hit_south_west", "hit_west", "hit_north_west"};

class HitIndicator : public HudObject {
 public:
  static constexpr int kNumPieces = 8;
  // Frames a lit piece takes to fade out.
  static constexpr float kFadePeriod = 150.0f;

  explicit HitIndicator(int id) : HudObject(id) {}

  // After the layout set the size, colour and ring offset: the eight pieces, all of the art
  // `sprite`, registered with the active display under this indicator. Nothing without an
  // active display.
  void Initialize(int sprite);
  // Lights piece 0 to 7 and starts its fade; any other number is ignored.
  void NotifyHitIndicator(int piece);
  // Turns the ring by the player's change of heading since the last frame.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override;

  void SetRingOffset(float offset) { m_ringOffset = offset; }
  float GetRingOffset() const { return m_ringOffset; }
  // Null outside 0 to 7 and before Initialize.
  SpriteObject* GetPiece(int piece) const;

 private:
  float m_ringOffset = 10.0f;
  SpriteObject* m_pieces[kNumPieces] = {};
};

}  // namespace hud
