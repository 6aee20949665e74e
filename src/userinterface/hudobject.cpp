#include "userinterface/hudobject.h"

#include <algorithm>

#include "display/camera.h"
#include "display/screen.h"
#include "game_logic/frameloop.h"
#include "scene/iavatarcontext.h"

namespace {

// One alignment bit of an axis: coordinate = origin + along x the reference size + own x the
// object's size, plus the safe-area displacement on a view that touches that screen edge.
enum class SafeEdge { None, Near, Far };
struct AxisRule {
  uint32_t bit;
  float along;
  float own;
  SafeEdge edge;
};

// In the order the bits are tested; the first set bit of an axis places it.
constexpr AxisRule kScreenVertical[] = {
    {HudObject::SCREEN_VCENTRE, 0.5f, -0.5f, SafeEdge::None},
    {HudObject::SCREEN_TOP, 0.0f, 0.0f, SafeEdge::Near},
    {HudObject::SCREEN_BOTTOM, 1.0f, -1.0f, SafeEdge::Far},
};
constexpr AxisRule kScreenHorizontal[] = {
    {HudObject::SCREEN_HCENTRE, 0.5f, -0.5f, SafeEdge::None},
    {HudObject::SCREEN_RIGHT, 1.0f, -1.0f, SafeEdge::Far},
    {HudObject::SCREEN_LEFT, 0.0f, 0.0f, SafeEdge::Near},
};
constexpr AxisRule kParentVertical[] = {
    {HudObject::PARENT_VCENTRE, 0.5f, -0.5f, SafeEdge::None}, {HudObject::PARENT_ABOVE, 0.0f, -1.0f, SafeEdge::None},
    {HudObject::PARENT_BELOW, 1.0f, 0.0f, SafeEdge::None},    {HudObject::PARENT_TOPS, 0.0f, 0.0f, SafeEdge::None},
    {HudObject::PARENT_BOTTOMS, 1.0f, -1.0f, SafeEdge::None},
};
constexpr AxisRule kParentHorizontal[] = {
    {HudObject::PARENT_HCENTRE, 0.5f, -0.5f, SafeEdge::None}, {HudObject::PARENT_LEFTOF, 0.0f, -1.0f, SafeEdge::None},
    {HudObject::PARENT_RIGHTOF, 1.0f, 0.0f, SafeEdge::None},  {HudObject::PARENT_LEFTS, 0.0f, 0.0f, SafeEdge::None},
    {HudObject::PARENT_RIGHTS, 1.0f, -1.0f, SafeEdge::None},
};

// A view touches a screen edge when it starts within the first tenth or ends within the last.
constexpr float kNearEdge = 0.1f;
constexpr float kFarEdge = 0.9f;

struct Axis {
  float origin;      // the reference's start
  float extent;      // the reference's size
  float size;        // the object's scaled size
  bool touchesNear;  // the view starts at the screen's edge
  bool touchesFar;
  float safeDisp;  // the safe-area displacement of the axis
};

// Applies the first rule whose bit is set; an axis without one keeps its coordinate.
template <size_t N>
void Place(const AxisRule (&rules)[N], uint32_t flags, const Axis& axis, float& coordinate) {
  for (const AxisRule& rule : rules) {
    if (!(flags & rule.bit)) continue;
    coordinate = axis.origin + rule.along * axis.extent + rule.own * axis.size;
    if (rule.edge == SafeEdge::Near && axis.touchesNear) coordinate += axis.safeDisp;
    if (rule.edge == SafeEdge::Far && axis.touchesFar) coordinate -= axis.safeDisp;
    return;
  }
}

}  // namespace

HudObject::HudObject(int id) : m_id(id) {}

void HudObject::SendEvent(int event, void** args) {
  for (HudObject* child : m_children) child->SendEvent(event, args);
}

void HudObject::AdjustForSafeArea(bool adjust) {
  AdjustForVertSafeArea(adjust);
  AdjustForHorizSafeArea(adjust);
}

void HudObject::SetSize(int width, int height) {
  m_width = float(width);
  m_height = float(height);
  m_needsUpdate = true;
}

void HudObject::SetRotation(float radians) {
  m_rotation = radians;
  m_needsUpdate = true;
}

void HudObject::StartBlinkingFade(float period, int count) {
  if (period == m_fadePeriod) return;
  m_blinkCount = count;
  m_fadePeriod = period;
  m_fadeBlinking = true;
  m_fadeStartRequest = true;
  m_needsUpdate = true;
}

void HudObject::StartOneShotFade(float period) {
  StartBlinkingFade(period, -1);
  m_fadeBlinking = false;
}

void HudObject::StopFade() {
  // A fade asked for since the last update has not begun: it is dropped, or it would start and
  // hide an object shown after the request.
  if (m_fadeStartRequest) {
    m_fadeStartRequest = false;
    if (!m_fadeActive) m_fadePeriod = 0.0f;
  }
  if (!m_fadeActive) return;
  m_needsUpdate = false;
  m_colour.a = m_savedAlpha;
  m_fadePeriod = 0.0f;
  m_fadeActive = false;
}

void HudObject::SetVisibility(bool visible, childrenOption option) {
  m_visible = visible;
  m_needsUpdate = true;
  if (option != CHILDREN_TOO) return;
  for (HudObject* child : m_children) child->SetVisibility(visible, CHILDREN_TOO);
}

void HudObject::InsertChild(HudObject* child, int beforeId) {
  auto before = m_children.end();
  if (beforeId != 0)
    before = std::find_if(m_children.begin(), m_children.end(), [&](HudObject* c) { return c->m_id == beforeId; });
  // A child whose named sibling is missing goes last rather than nowhere, so it is still drawn.
  m_children.insert(before, child);
}

void HudObject::RemoveChild(HudObject* child) { std::erase(m_children, child); }

// ---- Update and draw.

void HudObject::Update(float dt, IAvatarContext* ctx) {
  if (m_needsUpdate) {
    TakeView(ctx);
    const float w = m_width * CScreen::m_sWidthScale;
    const float h = m_height * CScreen::m_sHeightScale;
    if (m_parentAlign != 0 && m_parent)
      PlaceAgainstParent(w, h);
    else if (m_screenAlign != 0)
      PlaceAgainstScreen(w, h);
    if (IsPlacedByAlignment()) AddOffset();
    m_needsUpdate = false;
    if (!StepFade(dt)) return;
  }
  for (HudObject* child : m_children) child->Update(dt, ctx);
}

void HudObject::Draw() {
  if (!m_visible) return;
  for (HudObject* child : m_children) child->Draw();
}

void HudObject::TakeView(IAvatarContext* ctx) {
  int view = 0;
  if (const CCamera* camera = ctx ? ctx->GetCamera() : nullptr) view = camera->m_viewportIndex;
  if (view < 0 || view >= CViewport::kNumSlots) view = 0;
  const CViewport& viewport = g_mpViewports[view];
  m_viewX = viewport.m_left;
  m_viewY = viewport.m_top;
  m_viewWidth = viewport.m_width;
  m_viewHeight = viewport.m_height;
}

void HudObject::PlaceAgainstParent(float w, float h) {
  const float parentW = m_parent->m_width * CScreen::m_sWidthScale;
  const float parentH = m_parent->m_height * CScreen::m_sHeightScale;
  const CVector3& p = m_parent->m_position;
  Place(kParentVertical, m_parentAlign, {p.y, parentH, h, false, false, 0.0f}, m_position.y);
  Place(kParentHorizontal, m_parentAlign, {p.x, parentW, w, false, false, 0.0f}, m_position.x);
}

void HudObject::PlaceAgainstScreen(float w, float h) {
  const float screenW = float(CScreen::m_sWidth), screenH = float(CScreen::m_sHeight);
  const Axis vertical{0.0f, m_viewHeight, h, m_viewY<kNearEdge * screenH, m_viewY + m_viewHeight> kFarEdge * screenH,
                      CScreen::m_2dYDisp};
  const Axis horizontal{0.0f, m_viewWidth, w, m_viewX<kNearEdge * screenW, m_viewX + m_viewWidth> kFarEdge * screenW,
                        CScreen::m_2dXDisp};
  Place(kScreenVertical, m_screenAlign, vertical, m_position.y);
  Place(kScreenHorizontal, m_screenAlign, horizontal, m_position.x);
}

void HudObject::AddOffset() {
  m_position.x += m_offset.x * CScreen::m_sWidthScale;
  m_position.y += m_offset.y * CScreen::m_sHeightScale;
}

bool HudObject::StepFade(float dt) {
  if (m_fadeStartRequest) {
    m_fadeStartRequest = false;
    m_fadeActive = true;
    m_fadeTimer = 0.0f;
    m_savedAlpha = m_colour.a;
  }
  if (!m_fadeActive) return true;
  if (!m_fadeBlinking && m_fadeTimer >= m_fadePeriod) {
    StopFade();
    m_visible = false;
    return false;
  }
  // A running fade keeps the object marked, so it steps every frame.
  m_needsUpdate = true;
  if (m_fadeTimer >= 2.0f * m_fadePeriod) m_fadeTimer -= 2.0f * m_fadePeriod;
  float a;
  if (m_fadeTimer < m_fadePeriod) {
    a = 1.0f - m_fadeTimer / m_fadePeriod;
    m_fadeSecondHalf = false;
  } else {
    a = (m_fadeTimer - m_fadePeriod) / m_fadePeriod;
    if (!m_fadeSecondHalf && m_blinkCount != -1 && --m_blinkCount == 0) m_fadeBlinking = false;
    m_fadeSecondHalf = true;
  }
  // A frame longer than a whole cycle would take the fraction outside 0..1.
  m_colour.a = uint8_t(int(std::clamp(a, 0.0f, 1.0f) * 255.0f));
  m_fadeTimer += dt;
  return true;
}
