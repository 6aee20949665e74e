/*
 * Casts a character's shadow through a projector whose strength falls with camera distance.
 * SetShadowCaster tries to make the projector at once, and Draw tries again while it is missing.
 * Draw then reads the caster's position, aims the projector, works out the strength and only at
 * the end switches the projector on; when it gives up earlier, any existing projector is switched
 * off. The strength and fade band are file-level values shared by every shadow and set again by
 * each constructor.
 */
#include "gfx/charactershadow.h"

#include <cmath>

#include "ai_script/triggerobject.h"
#include "corelib/math_fun.h"
#include "display/alloclabel.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/projector.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/vecmath.h"
#include "gfxlib/profile.h"
#include "scene/skinnedrendernodehost.h"

namespace {

// The projector's offset from the caster (Z up), its depth range and its size at unit distance.
const float g_light_xvalue = 0.0f;
const float g_light_yvalue = 2.0f;
const float g_light_zvalue = 6.0f;
const float g_shadow_near = 4.0f;
const float g_shadow_far = 8.0f;
const float g_ShadowWidth = 0.6f;
const float g_ShadowHeight = 0.5f;
// No shadow beyond this camera distance; it fades in over the band before it.
const float g_FadeDistance = 17.0f;
const float g_StartFadeDelta = 7.0f;
// A shadow this faint is switched off.
constexpr float kMinShadowAlpha = 0.03f;

// Draw compares squared distances, which spares a square root: 17 squared is 289 and (17 - 7)
// squared is 100, leaving a band of 189.
float g_FadeDistanceSq = 289.0f;
float g_FadeStartSq = 100.0f;
float g_OneOverFadeRangeSq = 1.0f / 189.0f;
float g_ShadowAlpha = 0.6f;

}  // namespace

void CCharacterShadow::InitClass() { display::ScopedAllocLabel label("CCharacterShadow::InitClass"); }

CCharacterShadow::CCharacterShadow() { InitData(); }

CCharacterShadow::~CCharacterShadow() { Release(); }

void CCharacterShadow::InitData() {
  if (const Level::LevelSpecificData* data = Level::GetLevelData()) g_ShadowAlpha = data->m_shadowAlpha;
  const float fadeStart = g_FadeDistance - g_StartFadeDelta;
  g_FadeDistanceSq = g_FadeDistance * g_FadeDistance;
  g_FadeStartSq = fadeStart * fadeStart;
  g_OneOverFadeRangeSq = 1.0f / (g_FadeDistanceSq - g_FadeStartSq);
}

void CCharacterShadow::Release() {
  if (!m_projector) return;
  m_projector->SetActive(false);
  m_projector = CProjector::Destroy(m_projector);
}

void CCharacterShadow::Disable() {
  if (m_projector) m_projector->SetActive(false);
}

void CCharacterShadow::SetShadowCaster(ISkinnedRenderNodeHost* caster) {
  m_caster = caster;
  InitProjector();
}

void CCharacterShadow::InitProjector() {
  if (m_projector) return;
  // A weapon or arms caster turns drawing off for this node, so Draw stops at its first test
  // instead of trying again each frame.
  if (m_caster && (m_caster->AsPlayerWeaponObject() || m_caster->AsPlayerArms())) {
    m_bDrawEnabled = 0;
    return;
  }
  m_projector = CProjector::Create(GetBaseNameCRC("npcshadow"), true);
  if (!m_projector) return;
  m_projector->SetShadowCaster(m_caster ? m_caster->AsAnimObject() : nullptr);
  m_projector->SetActive(false);
}

void CCharacterShadow::AttachProjector() {
  using namespace psmath;
  // The light sits about 6.3 units from the caster, so the caster's origin falls between the near
  // 4 and the far 8. The 2 in y also keeps front from being parallel to the down vector, where the
  // cross product would have no length to normalise.
  const CVector3 light = Add(m_position, CVector3(g_light_xvalue, g_light_yvalue, g_light_zvalue));
  const CVector3 front = Unit(Sub(m_position, light));
  const CVector3 right = Unit(Cross(front, CVector3(0.0f, 0.0f, -1.0f)));
  const CVector3 up = Unit(Cross(front, right));
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(light);
  m_projector->SetTMLocalToWorld(m);
}

void CCharacterShadow::Draw(CDrawContext& context) {
  QPROFILE("CCharacterShadow draw");
  // A shadow without a caster, or a view without a camera, has nothing to measure.
  if (!m_bDrawEnabled || !m_caster || !context.GetCamera()) {
    Disable();
    return;
  }
  m_position = m_caster->GetTMLocalToWorld().GetRow(3);
  const float distanceSq = m_position.DistanceSquared(context.GetCamera()->GetPosition());
  if (distanceSq >= g_FadeDistanceSq) {
    Disable();
    return;
  }
  InitProjector();
  if (!m_projector) return;
  AttachProjector();
  SetAlphaScale(m_caster->FadeValue());
  // At 15 units this is 1 - (225 - 100) / 189, about 0.34. Nearer than 10 units the raw value
  // passes 1, hence the clamp.
  const float fade = MathFunClamp(1.0f - (distanceSq - g_FadeStartSq) * g_OneOverFadeRangeSq, 0.0f, 1.0f);
  m_alpha = fade * (g_ShadowAlpha * m_alphaScale);
  if (m_alpha <= kMinShadowAlpha) {
    Disable();
    return;
  }
  m_projector->SetSize(g_ShadowWidth, g_ShadowHeight, g_shadow_near, g_shadow_far);
  m_projector->UpdateProjection();
  m_projector->SetAlphaScale(m_alpha);
  m_projector->SetActive(true);
}
