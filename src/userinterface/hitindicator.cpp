/*
 * Builds a ring of eight sprites round the indicator's centre and keeps it turned to the player's
 * heading. Initialize creates and places the pieces, NotifyHitIndicator lights one, and Update
 * applies only the change in heading. m_rotation holds the heading last applied, while the pieces'
 * own rotations and offsets carry the accumulated turn.
 */
#include "userinterface/hitindicator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "corelib/crc32.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/spriteobject.h"

namespace hud {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The player's heading as the compass dial shows it: 0 facing +y, positive turning towards +x.
bool HeadingOf(IAvatarContext* ctx, float& heading) {
  SceneNode* node = ctx ? ctx->GetSceneNode() : nullptr;
  if (!node) return false;
  CVector3 forward;
  node->GetForward(forward);
  const float length = forward.Length();
  if (length <= 0.0f) return false;
  // Rounding can push the ratio just past 1, where acos would give NaN.
  heading = std::acos(std::clamp(forward.y / length, -1.0f, 1.0f));
  // acos covers only 0 to pi, so x supplies the side: a forward of (-1, 0, 0) gives -pi/2.
  if (forward.x < 0.0f) heading = -heading;
  return true;
}

}  // namespace

void HitIndicator::Initialize(int sprite) {
  const SpriteElement art = CHeadsUpDisplay::GetSprite(sprite);
  for (int i = 0; i < kNumPieces; ++i) {
    auto* piece = new SpriteObject(int(Qel::CRC32::CalcString(hitPieceStrings[i])));
    piece->AddSprite(art, 0);
    piece->SetSize(int(m_width), int(m_height));
    piece->SetColor(m_colour);
    piece->SetVisibility(false);
    // Piece 0 sits above the centre, the others follow clockwise.
    const float turn = -float(i) * kPi / 4.0f;
    piece->SetRotation(turn);
    const float t = turn - kPi / 2.0f;
    // With a height of 64 and a ring offset of 10, d is 42: piece 0 lands at (0, -42) and piece 2
    // at (42, 0).
    const float d = piece->GetHeight() * 0.5f + m_ringOffset;
    piece->SetOffset(CVector3(-std::cos(t) * d, std::sin(t) * d, 0.0f));
    // On failure the piece is already destroyed, so it must not be stored; the remaining entries
    // stay null.
    if (!AdoptChild(*this, piece, kCentredOnParent)) return;
    piece->AdjustForSafeArea(false);
    m_pieces[i] = piece;
  }
}

SpriteObject* HitIndicator::GetPiece(int piece) const {
  return piece >= 0 && piece < kNumPieces ? m_pieces[piece] : nullptr;
}

void HitIndicator::NotifyHitIndicator(int piece) {
  SpriteObject* lit = GetPiece(piece);
  if (!lit) return;
  lit->SetVisibility(true);
  lit->StopFade();
  lit->StartOneShotFade(kFadePeriod);
}

void HitIndicator::Update(float dt, IAvatarContext* ctx) {
  HudObject::Update(dt, ctx);
  float heading = 0.0f;
  if (!HeadingOf(ctx, heading)) return;
  // A jump across pi does no harm: 3.1 to -3.1 gives -6.2, the same turn as about +0.08.
  const float delta = heading - m_rotation;
  SetRotation(heading);
  for (SpriteObject* piece : m_pieces) {
    if (!piece) continue;
    piece->SetRotation(piece->GetRotation() + delta);
    CVector3 offset = piece->GetOffset();
    offset.RotateAboutZ(-delta);
    piece->SetOffset(offset);
    // The base update stepped the pieces' fades already (they are its children): this one only
    // places them where the turn put them.
    piece->Update(0.0f, ctx);
  }
}

void HitIndicator::Draw() {
  for (SpriteObject* piece : m_pieces)
    if (piece) piece->Draw();
}

}  // namespace hud
