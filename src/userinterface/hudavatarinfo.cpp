/*
 * Draws name tags by casting physics rays from the viewer and labelling the avatars they meet.
 * Update stores the viewer, and Draw then makes two passes: one ray along the camera's forward
 * direction, and in team games one ray to the eyes of each avatar in range. Both go through
 * CastForAvatar, which resets and reuses the single collector, so a result must be taken before
 * the next cast. DrawAvatarInfo projects a point above the avatar's head and writes the text
 * there.
 */
#include "userinterface/hudavatarinfo_local.h"

#include <algorithm>
#include <cstdint>

#include "corelib/math_matrix.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/viewport.h"
#include "game_logic/frameloop.h"
#include "game_logic/mputilities.h"
#include "gfx/font.h"
#include "physics/collisionid.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkcollidable.h"
#include "platform/physkit/hkworld.h"
#include "platform/physkit/hkworldobject.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "system/stringtable.h"
#include "userinterface/labelfont_local.h"

namespace hud {

namespace {

// In the avatar's own frame (z up): just in front of and at the height of the eyes.
constexpr CVector3 kEyeOffset{0.0f, -0.025913775f, 0.8559015f};
// The tag reaches its greatest rise at 1 / 0.008 = 125 units.
constexpr float kRisePerUnit = 0.008f;
constexpr int kTagFontSize = 16;
constexpr int32_t kFlagMarkId = int32_t(0x71c644a4);
constexpr int32_t kBombMarkId = int32_t(0x203dd629);

CVector3 Along(const CVector3& from, const CVector3& direction, float length) {
  return CVector3(from.x + direction.x * length, from.y + direction.y * length, from.z + direction.z * length);
}

// The translation sits in the fourth row of the matrix.
CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

CColor ColourOf(const SMPColor& c) { return {c.r, c.g, c.b, c.a}; }

const char* NameOf(IAvatarContext& avatar) {
  SceneNode* node = avatar.GetSceneNode();
  const char* name = node ? node->GetName() : nullptr;
  return name ? name : "";
}

// The carrier mark of a multiplayer player, or null.
const char* MarkOf(IAvatarContext& avatar) {
  SceneNode* node = avatar.GetSceneNode();
  if (!node || !node->AsPlayerMP()) return nullptr;
  // The flag is tested first, so an avatar with both gets the flag mark.
  if (avatar.CTFHasFlag()) return System::StringTable::FindWithDefault(kFlagMarkId, "***FLAG***");
  if (avatar.HasBomb()) return System::StringTable::FindWithDefault(kBombMarkId, "***BOMB***");
  return nullptr;
}

// Centred on x, truncated to 16-bit screen coordinates.
void DrawCentred(CFont& font, const char* text, float x, float y) {
  // The size depends on the font's current scale, so the scale must be set before this call.
  float w = 0.0f, h = 0.0f;
  font.GetRenderedSize(text, w, h);
  // The text goes through "%s" so that a percent sign in a player's name is not read as a format.
  // With x 100 and a width of 31, the left edge 84.5 becomes 84.
  font.DrawTextF(float(int16_t(x - w / 2.0f)), float(int16_t(y)), "%s", text);
}

}  // namespace

CVector3 AvatarEyePoint(IAvatarContext& avatar) {
  SceneNode* node = avatar.GetSceneNode();
  if (!node) return CVector3(0.0f, 0.0f, 0.0f);
  // The whole matrix is applied, so the offset turns with the avatar as well as moving with it.
  return TransformPoint(kEyeOffset, node->GetTMLocalToWorld());
}

// ---- The collector.

void HudAvatarInfo::HudAvatarInfoRayHitCollector::reset() {
  hkClosestRayHitCollector::reset();
  m_result = nullptr;
  m_avatarFraction = 1.0f;
}

void HudAvatarInfo::HudAvatarInfoRayHitCollector::addRayHit(const hkCdBody& cdBody,
                                                            const hkShapeRayCastCollectorOutput& hitInfo) {
  const float fraction = hitInfo.m_hitFraction;
  // m_rayHit.m_hitFraction is the nearest accepted hit so far. Hits may come in any order, and one
  // at an equal or greater fraction changes nothing.
  if (!(fraction < m_rayHit.m_hitFraction)) return;
  const hkCollidable* root = cdBody.getRootCollidable();
  const hkWorldObject* owner = root ? root->getOwner() : nullptr;
  // Returning here leaves the fractions alone, so a body without an owner property neither hides
  // an avatar nor shortens the ray.
  if (!owner || !owner->hasProperty(Physics::kOwnerProperty)) return;
  auto* node = static_cast<SceneNode*>(const_cast<void*>(owner->getProperty(Physics::kOwnerProperty).getPtr()));
  if (!node) return;
  if (CAvatarBody* body = node->AsAvatarBody()) {
    Player* player = body->GetPlayer();
    m_result = player;
    m_avatarFraction = fraction;
    m_rayHit.m_rootCollidable = root;
    m_rayHit.m_hitFraction = fraction;
  } else {
    // Something stands in front of the avatar found so far.
    m_rayHit.m_hitFraction = fraction;
    // An avatar at 0.6 followed by a wall at 0.3 is dropped here. In the other order the avatar
    // fails the first test and is never stored.
    if (m_avatarFraction > fraction) {
      m_result = nullptr;
      m_avatarFraction = 1.0f;
    }
  }
  // Lets the cast skip whatever lies beyond the nearest accepted hit.
  m_earlyOutHitFraction = fraction;
}

// ---- The tags.

void HudAvatarInfo::Update(float dt, IAvatarContext* viewer) {
  m_viewer = viewer;
  HudObject::Update(dt, viewer);
}

void HudAvatarInfo::Draw() {
  ProcessLineOfSightAvatars();
  ProcessFieldOfViewAvatars();
}

IAvatarContext* HudAvatarInfo::CastForAvatar(const CVector3& from, const CVector3& to) {
  if (!Physics::g_phkWorld) return nullptr;
  hkWorldRayCastInput input;
  input.m_from.set(from.x, from.y, from.z);
  input.m_to.set(to.x, to.y, to.z);
  input.m_filterInfo = kRayFilterInfo;
  input.m_enableShapeCollectionFilter = 1;
  // Clears the previous cast's result and fractions; a leftover near fraction would reject farther
  // hits.
  m_collector.reset();
  Physics::g_phkWorld->castRay(input, m_collector);
  SceneNode* result = m_collector.GetResult();
  IAvatarContext* avatar = result ? result->AsAvatarContext() : nullptr;
  // The viewer's own body counts as a hit but gives null; the ray is not continued behind it.
  return avatar != m_viewer ? avatar : nullptr;
}

void HudAvatarInfo::ProcessLineOfSightAvatars() {
  CCamera* camera = m_viewer ? m_viewer->GetCamera() : nullptr;
  if (!camera) return;
  const CVector3 from = camera->GetPosition();
  CVector3 forward;
  camera->GetForward(forward);
  if (IAvatarContext* avatar = CastForAvatar(from, Along(from, forward, kTagRange))) DrawAvatarInfo(avatar);
}

void HudAvatarInfo::ProcessFieldOfViewAvatars() {
  if (!m_viewer || !MPUtilities::IsTeamGame()) return;
  SceneNode* viewerNode = m_viewer->GetSceneNode();
  if (!viewerNode) return;
  const CVector3 viewerPosition = PositionOf(*viewerNode);
  const CVector3 viewerEye = AvatarEyePoint(*m_viewer);
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* other = CScene::GetAvatar(i);
    SceneNode* otherNode = other ? other->GetSceneNode() : nullptr;
    // The range is measured between node origins, while the ray below runs from eye to eye.
    if (!otherNode || viewerPosition.Distance(PositionOf(*otherNode)) >= kTagRange) continue;
    IAvatarContext* seen = CastForAvatar(viewerEye, AvatarEyePoint(*other));
    // The team is checked on the avatar the ray met, not the one aimed at, so an opponent standing
    // in front of a team-mate gets no tag.
    if (seen && seen->GetTeamEnum() == m_viewer->GetTeamEnum()) DrawAvatarInfo(seen);
  }
}

void HudAvatarInfo::DrawAvatarInfo(IAvatarContext* avatar) {
  CCamera* camera = m_viewer ? m_viewer->GetCamera() : nullptr;
  if (!avatar || !camera || !g_pDrawContext || !g_viewport) return;
  CVector3 head = AvatarEyePoint(*avatar);
  // The rise grows with distance: at 62.5 units t is 0.5 and the tag sits 0.75 + 0.5 * 7.25 =
  // 4.375 above the eyes. From 125 units on it stays at 8.
  const float t = std::min(kRisePerUnit * camera->GetPosition().Distance(head), 1.0f);
  head.z += fMinTweakZOffset + t * (fMaxTweakZOffest - fMinTweakZOffset);

  // The projection uses the draw context's current camera and viewport, so both are set before
  // ProjectPoint.
  g_pDrawContext->SetCamera(*camera);
  g_pDrawContext->SetViewport(*g_viewport);
  CVector3 screen;
  g_pDrawContext->ProjectPoint(head, screen);
  if (screen.z <= 0.0f) return;

  const ScopedLabelFont label(kTagFontSize);
  CFont* font = label.Font();
  if (!font) return;
  const float scale = label.Scale();

  const bool teams = MPUtilities::IsTeamGame();
  font->SetColor(ColourOf(teams ? MPUtilities::GetTeamColor(avatar->GetTeamEnum())
                                : MPUtilities::GetPlayerColor(avatar->GetPlayerIndex())));
  // Measured at the scale it is drawn at, so the name is centred on the head.
  font->SetScale(scale, scale);
  // Makes the position relative to the viewport's corner, which matters when the view does not
  // start at the screen's top left.
  const float x = screen.x - g_viewport->m_left;
  const float y = screen.y - g_viewport->m_top;
  DrawCentred(*font, NameOf(*avatar), x, y);
  if (const char* mark = MarkOf(*avatar)) DrawCentred(*font, mark, x, y - fSafeDisp);
}

}  // namespace hud
