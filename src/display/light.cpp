/*
 * Lights an object by filling shared global blocks that are registered by name with the dynamic
 * loader. SetLightBlock seeds the irradiance block from harmonics, then walks the context's active
 * lights and adds those that reach the object's bounding sphere. The blocks hold one object's
 * values at a time, as each call overwrites the last. Lights also follow an observed scene node,
 * copying its world matrix and marking themselves for destruction with it.
 */
#include "display/light.h"

#include <cmath>

#include "display/animobjirraddatapatchmgr.h"
#include "display/drawcontext.h"
#include "display/lightblocks_local.h"
#include "display/lightvolumemanager.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/profile.h"

QelGL::Irradiance g_QRVIrradLightBlock;
float g_QRVCharacterAlpha[4] = {1.0f, 1.0f, 1.0f, 1.0f};
QRVLightBlock g_QRVLightBlock = {};

// SetLightBlock copies the neutral node's harmonics by this count, so a mismatch would read past
// them or drop some.
static_assert(CLight::kIrradianceFloats == BPDIrradianceNode::kNumHarmonics);

namespace {

// A light's colour is in 0..255 units and five times brighter on objects than its level value.
constexpr float kLightScale = 5.0f;

// The light's share of the object: 1 while the light reaches the sphere's surface within, then
// falling with the square of the gap in light radii.
float Falloff(float distance, float objectRadius, float lightRadius) {
  // Gap from the light's centre to the sphere's surface, negative when the centre lies inside.
  const float gap = distance - objectRadius;
  if (gap <= 0.0f) return 1.0f;
  // AddLight's reach test keeps the gap below the light radius, so the result stays above 0:
  // distance 70, object radius 20 and light radius 100 give t = 0.5 and a share of 0.75.
  const float t = gap / lightRadius;
  return 1.0f - t * t;
}

void AddLight(const CLight& light, const CVector3& centre, float radius, float alpha) {
  const CVector3 position = light.GetWorldPosition();
  const float reach = light.m_radius + radius;
  const float d2 = position.DistanceSquared(centre);
  // Compares squares, so lights out of reach cost no square root.
  if (d2 >= reach * reach) return;
  const float d = std::sqrt(d2);
  CVector3 dir(position.x - centre.x, position.y - centre.y, position.z - centre.z);
  // With coinciding centres the direction stays zero instead of dividing by zero.
  if (d > 0.0f) dir = CVector3(dir.x / d, dir.y / d, dir.z / d);
  const float k = Falloff(d, radius, light.m_radius) * (1.0f / 255.0f) * kLightScale;
  const COORD4 colour = {light.m_multColor.r * k, light.m_multColor.g * k, light.m_multColor.b * k, alpha};
  g_QRVIrradLightBlock.UpdateByDirectionalLight(COORD4{dir.x, dir.y, dir.z, 1.0f}, colour);
}

}  // namespace

CLight::~CLight() = default;

void CLight::InitClass() {
  QelGL::DynamicLoader::RegisterVar(kIrradLightBlockName, &g_QRVIrradLightBlock);
  QelGL::DynamicLoader::RegisterVar(kCharacterAlphaName, g_QRVCharacterAlpha);
  QelGL::DynamicLoader::RegisterVar(kLightBlockName, &g_QRVLightBlock);
  AnimObjIrradDataPatchMgr::Create();
}

void CLight::SetLightBlock(float* harmonics, const CVector3& centre, float radius, CDrawContext* context, float alpha,
                           EUseDynamicLights use) {
  QPROFILE("SetLightBlock");
  for (float& a : g_QRVCharacterAlpha) a = alpha;
  float neutral[CLight::kIrradianceFloats];
  if (!harmonics) {
    // Objects drawn without harmonics take the neutral node's.
    for (int k = 0; k < CLight::kIrradianceFloats; ++k) neutral[k] = g_NeutralIrradianceNode.m_harmonics[k];
    harmonics = neutral;
  }
  // Must precede the loop, whose lights update this same block.
  g_QRVIrradLightBlock.InitByHarmonics(harmonics);
  if (use == NO_DYNAMIC_LIGHTS || !context) return;
  for (int i = 0; i < context->GetNumActiveLights(); ++i) {
    const SceneNode* node = context->GetActiveLight(i);
    if (const CLight* light = node ? node->AsLight() : nullptr) AddLight(*light, centre, radius, alpha);
  }
}

void CLight::MarkForDestruction(int frames) {
  // Only the first call counts: a later one, such as a subject's destroyed event after its marked
  // one, cannot change the frame count already passed on.
  if (m_markedForDestruction) return;
  m_markedForDestruction = 1;
  SceneNode::MarkForDestruction(frames);
}

void CLight::HandleEvent(ISubject* subject, ESubjectEvent event) {
  switch (event) {
    case SUBJECT_EVENT_1:
    case SUBJECT_EVENT_2:
      // Only scene nodes are observed by lights.
      if (const auto* node = dynamic_cast<const SceneNode*>(subject)) {
        const CMatrix world = node->GetTMLocalToWorld();
        SetTMLocalToWorld(world);
      }
      break;
    case SUBJECT_MARKED_FOR_DESTRUCTION:
    case SUBJECT_DESTROYED:
      MarkForDestruction(0);
      break;
    default:
      break;
  }
}

void CLight::Reset() {
  CMatrix identity;
  SetTMLocalToWorld(identity.GetSlot(0));
}
