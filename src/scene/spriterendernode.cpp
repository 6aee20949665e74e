/*
 * Files one translucent draw command per visible bar and, when the command runs, draws the bar as
 * two textured strips that meet at the health height. Init puts the node in the scene, and the
 * owner then supplies health and colour; Draw tests visibility for the view and queues
 * ExecuteDraw, which calls DrawBar. DrawBar turns the quad towards the view's camera, works out
 * the fade and sends both strips through one shared drawer. That drawer must have been made by
 * InitClass, otherwise ExecuteDraw draws nothing.
 */
#include "scene/spriterendernode.h"

#include <cmath>
#include <cstring>

#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfx/sprite.h"
#include "gfxlib/drawshared.h"
#include "gfxlib/profile.h"
#include "scene/iavatarcontext.h"
#include "scene/rendernodefactory.h"
#include "scene/scene.h"

QelGL::DrawTexturedShared* CSpriteRenderNode::g_pqelgl_draw_tex = nullptr;

namespace {

// Half the width but the whole height: the quad is 0.4 by 0.4 units, centred on x and standing on
// z = 0.
constexpr float kHalfWidth = 0.2f;
constexpr float kHeight = 0.4f;
// Past this distance a zoomed viewer sees the bar at full strength.
constexpr float kFadeDistance = 20.0f;
constexpr float kEmptyAlpha = 25.0f;
constexpr float kFilledAlpha = 255.0f;

qProfileScope& SpriteDrawScope() {
  static qProfileScope s_scope("Sprite draw");
  return s_scope;
}

MATRIX4 ToMatrix4(const CMatrix& m) {
  MATRIX4 out;
  // A plain byte copy: both matrices must keep the same element type and row order.
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

unsigned int Rgba(uint8_t r, uint8_t g, uint8_t b, float alpha) {
  // Red sits in the top byte and alpha in the lowest. The alpha is cut to a whole number, so an
  // empty strip at half fade, 25 * 0.5 = 12.5, is drawn with 12.
  return unsigned(r) << 24 | unsigned(g) << 16 | unsigned(b) << 8 | (unsigned(alpha) & 0xFF);
}

// Upright and facing the camera at `position`, raised by the draw offset. Right comes from the
// camera's own right axis when the camera looks straight up or down.
CMatrix Billboard(const CVector3& position, const CCamera& camera) {
  static const CVector3 s_offset(0.0f, 0.0f, CSpriteRenderNode::kDrawHeight);
  static const CVector3 s_up(0.0f, 0.0f, 1.0f);
  CVector3 forward;
  camera.GetForward(forward);
  const CVector3 front(-forward.x, -forward.y, -forward.z);
  CVector3 right = Cross(front, s_up);
  if (right.Length() != 0.0f) {
    right.SetLength(1.0f);
  } else {
    camera.GetRightward(right);
  }
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(s_up);
  m.SetPos(position);
  // The up axis is world z, so the offset lifts the bar 1.8 units straight up however the camera
  // is pitched.
  m.PreTranslate(s_offset);
  return m;
}

// 1 at normal zoom or far away; a zoomed viewer close by sees the bar faded.
float Fade(const CVector3& position, const CCamera& camera) {
  const float distance = position.Distance(camera.GetPosition());
  if (distance >= kFadeDistance) return 1.0f;
  // Zoom is capped at 1 and squared, and distance adds 0.05 per unit beyond 5. At zoom 0.5 and 10
  // units the result is 0.25 + 0.25 = 0.5; within 5 units only the zoom term counts.
  const float zoom = std::fmin(RenderNodeFactory::ZoomFactor(camera), 1.0f);
  return std::fmin(1.0f, zoom * zoom + std::fmax(0.0f, (distance - 5.0f) * 0.05f));
}

// The four corners of a strip from the top edge at `top` down to `bottom`, in the billboard's
// x-z plane, with the texture rows between.
void AddStrip(QelGL::DrawTexturedShared& drawer, float top, float bottom, float topV, float bottomV,
              unsigned int colour) {
  drawer.SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  // A triangle strip needs its corners in zigzag order, left then right on the top edge and again
  // on the bottom one.
  drawer.AddVertex(-kHalfWidth, 0.0f, top, 0.0f, topV, colour);
  drawer.AddVertex(kHalfWidth, 0.0f, top, 1.0f, topV, colour);
  drawer.AddVertex(-kHalfWidth, 0.0f, bottom, 0.0f, bottomV, colour);
  drawer.AddVertex(kHalfWidth, 0.0f, bottom, 1.0f, bottomV, colour);
  drawer.End();
}

}  // namespace

void CSpriteRenderNode::InitClass() {
  // A repeated call keeps the existing drawer and its state.
  if (g_pqelgl_draw_tex) return;
  g_pqelgl_draw_tex = new QelGL::DrawTexturedShared;
  QelGL::GeoPrimState& state = g_pqelgl_draw_tex->GetState();
  state.SetPrimitiveType(QelGL::PT_TRIANGLESTRIP);
  state.SetShading(QelGL::S_GOURAUD);
  state.SetTextureEnable(true);
  state.SetAlphaBlendMode(QelGL::ABM_BLEND);
  state.SetTransparencyMethod(QelGL::TM_ALPHA);
  state.SetZWritesEnable(true);
  state.SetDepthTestMethod(QelGL::DTM_LESS);
  state.SetAlphaCompareValue(0);
  state.SetCullEnable(false);
}

CSpriteRenderNode::~CSpriteRenderNode() {
  // A node that was never given to Init is not in the scene, hence the test before removal.
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void CSpriteRenderNode::Init(IRenderNode* /*parent*/, CSprite* sprite, int team) {
  CScene::Add(*this);
  m_team = team;
  m_pSprite = sprite;
}

void CSpriteRenderNode::SetHealthRelatedDrawInfo(float health, unsigned char r, unsigned char g, unsigned char b) {
  m_health = health;
  m_red = r;
  m_green = g;
  m_blue = b;
}

bool CSpriteRenderNode::_IsVisible(const CDrawContext& context) const {
  if (!m_bDrawEnabled || !m_pSprite) return false;
  if (m_team == kEveryTeam) return true;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    const CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
    // The first avatar whose camera belongs to this view's player decides the answer; a view that
    // matches no avatar sees no team bar.
    if (!camera || camera->m_playerIndex != context.GetPlayerIndex()) continue;
    const SceneNode* node = CScene::GetAvatarNode(i);
    return node && node->GetTeam() == m_team;
  }
  return false;
}

void CSpriteRenderNode::Draw(CDrawContext& context) {
  qProfileEnter(SpriteDrawScope());
  if (_IsVisible(context)) {
    if (CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand()) {
      command->m_execute = ExecuteDraw;
      // The command holds pointers, not copies. The node must outlive the command, and the bar
      // shows the matrix, health and colour as they stand when the bin is drawn.
      command->m_data[0] = this;
      command->m_data[1] = &m_TM;
      context.AddPreAllocatedCommand(RENDERBIN_TRANSLUCENT_SORTED, command);
    }
  }
  qProfileLeave();
}

void CSpriteRenderNode::ExecuteDraw(CDrawContext& context, void** data) {
  qProfileEnter(SpriteDrawScope());
  const auto* node = static_cast<const CSpriteRenderNode*>(data[0]);
  const auto* world = static_cast<const CMatrix*>(data[1]);
  if (node->m_pSprite && g_pqelgl_draw_tex && context.GetCamera()) node->DrawBar(context, *world);
  qProfileLeave();
}

void CSpriteRenderNode::DrawBar(const CDrawContext& context, const CMatrix& world) const {
  const CCamera& camera = *context.GetCamera();
  // Only the position is taken from the world matrix; the character's rotation does not reach the
  // bar.
  const CVector3 position = world.GetRow(3);
  const float h = m_health;
  QelGL::DrawTexturedShared& drawer = *g_pqelgl_draw_tex;
  drawer.SetTexture(m_pSprite->GetTexture());
  drawer.SetModelMatrix(ToMatrix4(Billboard(position, camera)));
  const float s = Fade(position, camera);
  // At health 0.75 the empty strip runs from 0.4 down to 0.3 with texture rows 0 to 0.25, and the
  // filled one from 0.3 to 0 with rows 0.25 to 1. Together they show the texture once, unbroken at
  // the split.
  AddStrip(drawer, kHeight, kHeight * h, 0.0f, 1.0f - h, Rgba(255, 255, 255, kEmptyAlpha * s));
  AddStrip(drawer, kHeight * h, 0.0f, 1.0f - h, 1.0f, Rgba(m_red, m_green, m_blue, kFilledAlpha * s));
}
