/*
 * Animates a light's two colours between the keys of a shared definition. An update moves to the
 * next pair of keys when the period is over, works out the colours for the current time, advances
 * the time and then dims the result by the distance to the scene's first camera. The definition is
 * only read; time, period, key pair and direction belong to the light. A finished one-shot only
 * marks itself, and its memory goes back to the manager's pool later, through Destroy.
 */
#include "display/animlight.h"

#include <algorithm>

#include "corelib/random.h"
#include "display/animlightmanager.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "scene/scene.h"
#include "volume/volume.h"

namespace {

// One tick is one frame of 1/59.94 s.
constexpr float kSecondsPerTick = 0.016683351f;

void Blend(const CColor4f& from, const CColor4f& to, float u, CColor4f& out) {
  out.r = from.r * (1.0f - u) + to.r * u;
  out.g = from.g * (1.0f - u) + to.g * u;
  out.b = from.b * (1.0f - u) + to.b * u;
}

void ScaleRGB(CColor4f& c, float s) {
  c.r *= s;
  c.g *= s;
  c.b *= s;
}

}  // namespace

CAnimLightDef::CAnimLightDef(EType type, uint32_t id, float radius, float fadeStart, float fadeEnd, EFunction function,
                             float timeMin, float timeMax, float noise, int activeColorCount, const CColor4f& mult0,
                             const CColor4f& add0, const CColor4f& mult1, const CColor4f& add1, const CColor4f& mult2,
                             const CColor4f& add2, const CColor4f& mult3, const CColor4f& add3, const CColor4f& mult4,
                             const CColor4f& add4)
    : m_type(type),
      m_id(id),
      m_radius(radius),
      m_fadeStart(std::min(fadeStart, fadeEnd)),
      m_fadeEnd(fadeEnd),
      m_function(function),
      m_timeMin(std::min(timeMin, timeMax)),
      m_timeMax(timeMax),
      m_noise(noise),
      m_activeColorCount(std::clamp(activeColorCount, 1, kMaxColors)) {
  const CColor4f* mult[kMaxColors] = {&mult0, &mult1, &mult2, &mult3, &mult4};
  const CColor4f* add[kMaxColors] = {&add0, &add1, &add2, &add3, &add4};
  for (int i = 0; i < kMaxColors; ++i) {
    m_multColors[i] = *mult[i];
    m_addColors[i] = *add[i];
  }
}

int32_t CAnimLightDef::GetSteppingType() const {
  // Stepping needs a second key: with a count of 1, ping-pong would turn round to key -1. Values
  // outside 1 to 4 are returned unchanged.
  const bool stepping = m_type >= Once && m_type <= Random;
  return stepping && m_activeColorCount < 2 ? int32_t(Constant) : int32_t(m_type);
}

CAnimLight::CAnimLight(const CAnimLightDef& def) : CLight(def.m_radius), m_def(&def) { GenerateFromDef(); }

void CAnimLight::GenerateFromDef() {
  m_time = 0.0f;
  m_period = -1.0f;
  // Types that do not step keep these -1 keys. That is harmless because BeginUpdate calls
  // EvaluateColors, which indexes with them, for types 1 to 4 only.
  m_fromKey = m_toKey = -1;
  m_forward = 1;
  switch (m_def->GetSteppingType()) {
    case CAnimLightDef::Once:
    case CAnimLightDef::Loop:
    case CAnimLightDef::PingPong:
      m_period = NewPeriod();
      m_fromKey = 0;
      m_toKey = 1;
      break;
    case CAnimLightDef::Random:
      m_period = NewPeriod();
      m_fromKey = RandomKey();
      m_toKey = OtherKey(m_fromKey);
      break;
    default:
      break;
  }
}

float CAnimLight::NewPeriod() const { return MathFunRandomReal(m_def->m_timeMin, m_def->m_timeMax); }

int CAnimLight::RandomKey() const { return int(MathFunRandomI64(0, m_def->m_activeColorCount - 1)); }

// Needs at least two active keys, which GetSteppingType ensures. When the draw repeats the key, a
// neighbour is taken: of 3 keys, 0 gives 1 and 2 gives 1.
int CAnimLight::OtherKey(int key) const {
  const int other = RandomKey();
  if (other != key) return other;
  return key + 1 >= m_def->m_activeColorCount ? key - 1 : key + 1;
}

void CAnimLight::Destroy() {
  CLight::Destroy();
  // Must stay the last statement: the manager runs this light's destructor and frees its storage.
  CAnimLightManager::GetSingleton()._FinalDestroyAnimLight(*this);
}

bool CAnimLight::StepKeys() {
  if (m_time < m_period) return true;
  const int count = m_def->m_activeColorCount;
  const int32_t type = m_def->GetSteppingType();
  // A one-shot ends when the period leading to its last key is over. With 3 keys it plays 0 to 1
  // and 1 to 2, then is marked.
  if (type == CAnimLightDef::Once && m_toKey == count - 1) {
    MarkForDestruction(0);
    return false;
  }
  // The overshoot is carried into the next period instead of being lost. Only one period is taken
  // off per update, so a long frame can leave the time past the new period too.
  m_time -= m_period;
  m_period = NewPeriod();
  switch (type) {
    case CAnimLightDef::Once:
      ++m_fromKey;
      ++m_toKey;
      break;
    case CAnimLightDef::Loop:
      m_fromKey = (m_fromKey + 1) % count;
      m_toKey = (m_toKey + 1) % count;
      break;
    case CAnimLightDef::PingPong:
      // With 3 keys the pairs run 0-1, 1-2, then 2-1, 1-0 and 0-1 again. At either end only the
      // target key is turned back, so the end key is the start of the way back.
      if (m_forward) {
        ++m_fromKey;
        if (++m_toKey >= count) {
          m_toKey = count - 2;
          m_forward = 0;
        }
      } else {
        --m_fromKey;
        if (--m_toKey < 0) {
          m_toKey = 1;
          m_forward = 1;
        }
      }
      break;
    case CAnimLightDef::Random:
      // Starts from the key just reached, so the colour does not jump between periods.
      m_fromKey = m_toKey;
      m_toKey = OtherKey(m_fromKey);
      break;
    default:
      break;
  }
  return true;
}

void CAnimLight::EvaluateColors() {
  const CAnimLightDef& d = *m_def;
  const float t = m_time, T = m_period;
  const int from = m_fromKey, to = m_toKey;
  switch (d.m_function) {
    case CAnimLightDef::Linear:
      // The time can lie at or past the period after a long frame or with a zero period; the other
      // branch then holds the target key and avoids dividing by zero.
      if (t < T) {
        Blend(d.m_multColors[from], d.m_multColors[to], t / T, m_multColor);
        Blend(d.m_addColors[from], d.m_addColors[to], t / T, m_addColor);
      } else {
        m_multColor = d.m_multColors[to];
        m_addColor = d.m_addColors[to];
      }
      break;
    case CAnimLightDef::Step:
      m_multColor = t < T ? d.m_multColors[from] : d.m_multColors[to];
      m_addColor = t < T ? d.m_addColors[from] : d.m_addColors[to];
      break;
    case CAnimLightDef::Noisy: {
      // The noise is the full width of the jitter window as a percentage of the period, half to
      // each side: 10 with a 2 s period gives 0.1 s either way.
      const float delta = T * 0.01f * d.m_noise * 0.5f;
      const float lo = std::max(t - delta, 0.0f), hi = std::min(t + delta, T);
      const float jittered = MathFunRandomReal(lo, hi);
      // A zero period would divide zero by zero: the period is over, the to-key holds.
      const float u = T > 0.0f ? jittered / T : 1.0f;
      Blend(d.m_multColors[from], d.m_multColors[to], u, m_multColor);
      Blend(d.m_addColors[from], d.m_addColors[to], u, m_addColor);
      break;
    }
    default:
      break;
  }
}

void CAnimLight::FadeWithDistance() {
  const CCamera* camera = CScene::GetCamera(0);
  if (!camera) return;
  // Squared distances save the square roots, so the fade is linear in the squared distance. From
  // 20 to 30, a distance of 25 gives (900 - 625) / (900 - 400) = 0.55. Equal limits never reach
  // the division, as no distance lies between them.
  const float d2 = camera->GetPosition().DistanceSquared(GetWorldPosition());
  const float s2 = m_def->m_fadeStart * m_def->m_fadeStart, e2 = m_def->m_fadeEnd * m_def->m_fadeEnd;
  float scale = 1.0f;
  if (d2 >= e2)
    scale = 0.0f;
  else if (d2 > s2)
    scale = (e2 - d2) / (e2 - s2);
  else
    return;
  ScaleRGB(m_multColor, scale);
  ScaleRGB(m_addColor, scale);
}

void CAnimLight::BeginUpdate(float ticks) {
  SceneNode::BeginUpdate(ticks);
  const float dt = ticks * kSecondsPerTick;
  const int32_t type = m_def->GetSteppingType();
  if (type == CAnimLightDef::Constant) {
    // Copied again on each update because FadeWithDistance scales the colours in place; without
    // the copy the fade would compound.
    m_multColor = m_def->m_multColors[0];
    m_addColor = m_def->m_addColors[0];
  } else if (type >= CAnimLightDef::Once && type <= CAnimLightDef::Random) {
    if (!StepKeys()) return;
    EvaluateColors();
    // Advanced after the evaluation, so the first update shows the light at time 0.
    m_time += dt;
  }
  FadeWithDistance();
}

bool CAnimLight::IsVisible(CDrawContext& context) const {
  const CVector3 position = GetWorldPosition();
  // This is the camera of the view being drawn, which need not be the scene's camera 0 that sets
  // the fade. Without a camera only the volume test decides.
  if (const CCamera* camera = context.GetCamera()) {
    const float fadeEnd = m_def->m_fadeEnd;
    if (camera->GetPosition().DistanceSquared(position) > fadeEnd * fadeEnd) return false;
  }
  return CVolSphere(position, m_radius).TestVisibility(context);
}
