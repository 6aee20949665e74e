/*
 * Fades and draws a name label over squad members the viewer aims at. Update stores the viewer and
 * then moves each soldier's m_hudInfoAlpha up or down by whether the member passes the view test;
 * the draw pass labels the members whose alpha is not zero. The alpha kept in the soldier is the
 * link between the two passes, and drawing uses the viewer from the last Update, so that pointer
 * must still be valid then.
 */
#include "userinterface/hudnpcinfo_local.h"

#include <algorithm>
#include <cstdint>

#include "character/skeleton.h"
#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/viewport.h"
#include "game_logic/frameloop.h"
#include "gfx/font.h"
#include "object/soldierobject.h"
#include "player/player.h"
#include "player/playersquad.h"
#include "system/stringtable.h"
#include "system/utf8.h"
#include "userinterface/labelfont_local.h"
#include "userinterface/tutorialtextmanager.h"

namespace hud {

namespace {

constexpr unsigned kHeadJoint = 0xbfed3c6a;  // JO_head
// Label point in the soldier's own space, 1.1 units up from its origin.
constexpr CVector3 vOffset{0.0f, 0.0f, 1.1f};
// Share of the extra rise gained per unit of camera distance; the full rise is reached at 1 /
// 0.008 = 125 units.
constexpr float kRisePerUnit = 0.008f;
constexpr int kLabelFontSize = 16;
constexpr int kMaxLabelChars = 255;
// While a tutorial box shows, a label keeps a quarter of its alpha.
constexpr float kTutorialShare = 0.25f;

// The fourth row of the matrix holds the translation.
CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The head joint in the world; the label point when the soldier has no head joint.
CVector3 HeadOf(CSoldierObject& soldier) {
  Dornal::Character::Skeleton* skeleton = soldier.GetSkeleton();
  const int joint = skeleton ? skeleton->FindJoint(kHeadJoint) : -1;
  const CMatrix* head = joint >= 0 ? skeleton->GetMatrix(joint) : nullptr;
  const CVector3 local = head ? CVector3(head->m[3][0], head->m[3][1], head->m[3][2]) : vOffset;
  return TransformPoint(local, soldier.GetTMLocalToWorld());
}

bool IsFar(const CSoldierObject& soldier) {
  const int lod = soldier.GetCurrentVisualLOD();
  return lod == 3 || lod == 4;
}

}  // namespace

// The result is never null, so callers can test its first character directly. It may be `name`
// itself, so it is valid no longer than the name is.
const char* NPCLabelText(const char* name, const char* rank) {
  if (!name || !name[0]) return "";
  if (!rank || !rank[0]) return name;
  const char* text = System::StringTable::FormatLocalizedString(HudNPCInfo::kRankAndNamePattern, rank, name);
  // A level without the pattern shows the name.
  return text ? text : name;
}

// The viewer has to be stored before CalculateDrawStatus, whose view test reads it. With a null
// viewer no member counts as in view, and the labels fade out.
void HudNPCInfo::Update(float dt, IAvatarContext* viewer) {
  m_viewer = viewer;
  HudObject::Update(dt, viewer);
  CalculateDrawStatus(dt);
}

bool HudNPCInfo::IsLabelInView(CSoldierObject& soldier) const {
  const Player* player = m_viewer ? m_viewer->AsPlayer() : nullptr;
  CCamera* camera = m_viewer ? m_viewer->GetCamera() : nullptr;
  if (!player || !camera) return false;
  const Player::CrossHairTarget& target = player->GetCrossHairTarget();
  // The crosshair has one target, so different members cannot pass in the same frame.
  if (target.node != &soldier) return false;
  const CVector3 eye = camera->GetPosition();
  // The range is measured to the soldier's origin, the sight line to the head. The sight test
  // comes last, so it runs only when the two comparisons have passed.
  return eye.Distance(PositionOf(soldier)) < kLabelRange && target.aimLineDistSq < kAimLineDistSq &&
         player->HasLineOfSight(eye, HeadOf(soldier), nullptr);
}

void HudNPCInfo::CalculateDrawStatus(float dt) {
  const PlayerSquad& squad = PlayerSquad::Instance();
  const bool tutorial = TutorialTextManager::IsShowing();
  for (int i = squad.GetNumSoldiersInSquad() - 1; i >= 0; --i) {
    CSoldierObject* member = squad[i];
    if (!member) continue;
    CSoldierObject& soldier = *member;
    const bool visible = IsLabelInView(soldier);
    if (IsFar(soldier)) {
      soldier.m_hudIconWanted = 0;
      soldier.m_hudDrawStatus = 0;
    } else {
      soldier.m_hudIconWanted = 1;
      // This follows the view test and not the alpha: it drops to 0 as soon as the aim leaves,
      // while the label is still drawn until its alpha has run out.
      soldier.m_hudDrawStatus = visible ? 1 : 0;
    }
    const float step = kAlphaPerFrame * dt;
    // The alpha follows the view alone: a far member's label still fades in while it is aimed at.
    float alpha =
        visible ? std::min(soldier.m_hudInfoAlpha + step, kMaxAlpha) : std::max(soldier.m_hudInfoAlpha - step, 0.0f);
    // A word broken elsewhere (or a negative dt) is brought back into range.
    alpha = std::clamp(alpha, 0.0f, kMaxAlpha);
    soldier.m_hudInfoAlpha = tutorial ? alpha * kTutorialShare : alpha;
  }
}

void HudNPCInfo::ProcessFieldOfViewNPCs() {
  const PlayerSquad& squad = PlayerSquad::Instance();
  for (int i = squad.GetNumSoldiersInSquad() - 1; i >= 0; --i) {
    CSoldierObject* soldier = squad[i];
    // Comparing with exactly zero works because the fade stops at 0.0f: an alpha of 5 with a step
    // of 12 gives 0, not -7.
    if (!soldier || soldier->m_hudInfoAlpha == 0.0f) continue;
    CMatrix world = soldier->GetTMLocalToWorld();
    DrawAvatarInfo(soldier, world);
  }
}

void HudNPCInfo::DrawAvatarInfo(CSoldierObject* soldier, CMatrix& world) {
  CCamera* camera = m_viewer ? m_viewer->GetCamera() : nullptr;
  if (!soldier || !camera || !g_pDrawContext || !g_viewport) return;
  CVector3 point = TransformPoint(vOffset, world);
  // At 10 units t is 0.08 and the point rises by 0.6 + 0.08 * 9.4 = 1.352; from 125 units on the
  // rise stays at 10. It is added along the world's z, so a tilted soldier does not tilt it.
  const float t = std::min(kRisePerUnit * camera->GetPosition().Distance(point), 1.0f);
  point.z += fMinTweakZOffset + t * (fMaxTweakZOffest - fMinTweakZOffset);
  // ProjectPoint takes no camera of its own, so the draw context gets this view's camera and
  // viewport first.
  g_pDrawContext->SetCamera(*camera);
  g_pDrawContext->SetViewport(*g_viewport);
  CVector3 screen;
  g_pDrawContext->ProjectPoint(point, screen);
  if (screen.z <= 0.0f) return;

  const char* text = NPCLabelText(soldier->GetSoldierName(), soldier->GetSoldierRank());
  if (!text[0]) return;
  // One element more than the longest label, for the terminator.
  uint16_t wide[kMaxLabelChars + 1];
  Utf8_To_Unicode(text, wide, kMaxLabelChars + 1);

  const ScopedLabelFont label(kLabelFontSize);
  CFont* font = label.Font();
  if (!font) return;
  const float scale = label.Scale();
  // CalculateDrawStatus keeps the alpha within 0 to 255, so the cast only drops the fraction.
  font->SetColor(CColor{255, 255, 255, uint8_t(soldier->m_hudInfoAlpha)});
  font->SetScale(scale, scale);
  float w = 0.0f, h = 0.0f;
  font->GetRenderedSizeW(wide, w, h);
  // Half the width is taken off to centre the text: at x 640 a label 100 wide starts at 590. The
  // width is measured after SetScale so that it matches the drawn size.
  font->DrawTextW(float(int16_t(screen.x)) - w / 2.0f, float(int16_t(screen.y)), wide);
}

}  // namespace hud
