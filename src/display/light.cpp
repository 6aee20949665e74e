// Holds only what start-up, the level loop, the scene's draw and the characters' lighting need
// so far.
#include "display/light.h"

#include "display/drawcontext.h"

float CLight::s_fCharacterAlpha = 1.0f;
float CLight::s_NeutralLightBlock[kIrradianceFloats] = {};
const float* CLight::s_pLightBlock = CLight::s_NeutralLightBlock;
CLight* CLight::s_apDynamicLights[kMaxDynamicLights] = {};
int CLight::s_nDynamicLights = 0;

void CLight::InitClass() {}
void CLight::ResetClass() {}

CLight::~CLight() = default;

void CLight::SetLightBlock(float* irradianceBlock, const CVector3& centre, float radius, CDrawContext* context,
                           float alpha, EUseDynamicLights useDynamicLights) {
  s_fCharacterAlpha = alpha;
  s_pLightBlock = irradianceBlock ? irradianceBlock : s_NeutralLightBlock;
  s_nDynamicLights = 0;
  if (useDynamicLights == NO_DYNAMIC_LIGHTS || !context) return;
  for (int i = 0; i < context->GetNumActiveLights() && s_nDynamicLights < kMaxDynamicLights; ++i) {
    SceneNode* node = context->GetActiveLight(i);
    CLight* light = node ? node->AsLight() : nullptr;
    if (!light) continue;
    const CMatrix& world = light->GetTMLocalToWorld();
    const CVector3 position(world.m[3][0], world.m[3][1], world.m[3][2]);
    if (position.Distance(centre) < light->m_radius + radius) s_apDynamicLights[s_nDynamicLights++] = light;
  }
}
