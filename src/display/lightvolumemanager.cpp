#include "display/lightvolumemanager.h"

#include <algorithm>
#include <bit>

#include "display/light.h"
#include "display/screen.h"

namespace {

// The default volume's harmonics: (r, g, b) of the constant, x² − y², z², x·y, x·z, y·z, x, y
// and z terms.
constexpr float kDefaultHarmonics[BPDIrradianceNode::kNumHarmonics] = {
    0.66269f,  0.66285f,  0.66354f,  0.098203f, 0.098225f, 0.09832f,  0.269067f, 0.268963f, 0.268522f,
    0.41964f,  0.419849f, 0.420737f, 0.636586f, 0.636616f, 0.636741f, 0.680259f, 0.680293f, 0.680441f,
    0.399568f, 0.399415f, 0.398774f, 0.55302f,  0.552836f, 0.552057f, 0.254618f, 0.254584f, 0.254441f,
};
constexpr float kNeutralHarmonics[BPDIrradianceNode::kNumHarmonics] = {1.0f, 1.0f, 1.0f};

constexpr float kDefaultTransitionSeconds = 0.5f;
// A reused result belongs to a point at most this far (squared, on the ground plane) away.
constexpr float kReuseDistanceSq = 0.5f;

// A stored little-endian float, built at compile time so the built-in nodes are constant data.
constexpr le<float> StoredFloat(float value) {
  const auto bits = std::bit_cast<uint32_t>(value);
  return le<float>{{uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)}};
}

// A node at the origin without triangles or children, shadowed straight down in black.
constexpr BPDIrradianceNode MakeBuiltInNode(const float (&harmonics)[BPDIrradianceNode::kNumHarmonics]) {
  BPDIrradianceNode node{};
  for (int k = 0; k < BPDIrradianceNode::kNumHarmonics; ++k) node.m_harmonics[k] = StoredFloat(harmonics[k]);
  node.m_shadowDir[2] = StoredFloat(-1.0f);
  node.m_shadowColor[3] = 255;
  return node;
}

BPDIrradianceVolume MakeDefaultVolume() {
  BPDIrradianceVolume volume{};
  volume.m_nodes.Set(const_cast<BPDIrradianceNode*>(&g_DefaultIrradianceNode));
  volume.m_numNodes = 1;
  volume.m_transitionTime = kDefaultTransitionSeconds;
  return volume;
}

// The built-in volume's node does not depend on its 32-bit slot holding the node's address.
const BPDIrradianceNode* NodesOf(const BPDIrradianceVolume* volume) {
  return volume == &g_DefaultLightVolume ? &g_DefaultIrradianceNode : volume->m_nodes.get();
}

// A blend weight in 16.16 fixed point; weights outside 0 to 1 (or not numbers) are held to it.
uint32_t FixedWeight(float weight) {
  if (!(weight > 0.0f)) return 0;
  if (weight >= 1.0f) return 65536;
  return uint32_t(weight * 65536.0f);
}

float Dot(float ax, float ay, float bx, float by) { return ax * bx + ay * by; }

}  // namespace

constinit const BPDIrradianceNode g_DefaultIrradianceNode = MakeBuiltInNode(kDefaultHarmonics);
constinit const BPDIrradianceNode g_NeutralIrradianceNode = MakeBuiltInNode(kNeutralHarmonics);
// Built at start-up: a node's address is no constant a 32-bit slot can hold at compile time.
const BPDIrradianceVolume g_DefaultLightVolume = MakeDefaultVolume();

const BPDIrradianceVolume* CLight::GetDefaultLightVolume() { return &g_DefaultLightVolume; }

void CLightVolumeManager::Reset() {
  for (auto& volume : m_activeVolumes) volume = nullptr;
  m_transitionFrom = nullptr;
  m_transitionTimeLeft = 0.0f;
  m_transitionDuration = 0.0f;
  m_resultValid = 0;
}

void CLightVolumeManager::Update(float ticks) {
  if (!m_transitionFrom) return;
  m_transitionTimeLeft -= ticks * CScreen::m_sTickPerSecondInv;
  if (!(m_transitionTimeLeft > 0.0f)) m_transitionFrom = nullptr;
}

void CLightVolumeManager::AddVolume(unsigned index) {
  // Trigger data may name a volume the level does not have, or one left out for bad records.
  if (!g_pLightVolumes || index >= g_uNumLightVolumes) return;
  const BPDIrradianceVolume* volume = &g_pLightVolumes[index];
  if (volume->m_numNodes == 0) return;
  if (m_activeVolumes[kMaxVolumes - 1]) return;
  // Overlapping triggers can report the same volume twice; a second slot would outlive its exit.
  for (const BPDIrradianceVolume* active : m_activeVolumes)
    if (active == volume) return;

  const BPDIrradianceVolume* previousTop = m_activeVolumes[0];
  const uint32_t priority = volume->m_priority;
  for (int slot = 0; slot < kMaxVolumes; ++slot) {
    if (m_activeVolumes[slot] && uint32_t(m_activeVolumes[slot]->m_priority) > priority) continue;
    // Among equal priorities the newest goes first.
    for (int later = kMaxVolumes - 1; later > slot; --later) m_activeVolumes[later] = m_activeVolumes[later - 1];
    m_activeVolumes[slot] = volume;
    break;
  }
  m_resultValid = 0;
  if (m_activeVolumes[0] != previousTop && previousTop) UpdateTransition(previousTop);
}

void CLightVolumeManager::RemoveVolume(unsigned index) {
  if (!g_pLightVolumes || index >= g_uNumLightVolumes) return;
  const BPDIrradianceVolume* volume = &g_pLightVolumes[index];
  int found = 0;
  while (found < kMaxVolumes && m_activeVolumes[found] != volume) ++found;
  if (found == kMaxVolumes) return;

  const BPDIrradianceVolume* previousTop = m_activeVolumes[0];
  for (int slot = found; slot < kMaxVolumes - 1; ++slot) m_activeVolumes[slot] = m_activeVolumes[slot + 1];
  m_activeVolumes[kMaxVolumes - 1] = nullptr;
  m_resultValid = 0;
  // Leaving the last volume switches to the default one at once.
  if (m_activeVolumes[0] != previousTop && m_activeVolumes[0]) UpdateTransition(previousTop);
}

void CLightVolumeManager::UpdateTransition(const BPDIrradianceVolume* previousTop) {
  m_transitionFrom = previousTop;
  const float time = m_activeVolumes[0]->m_transitionTime;
  if (m_transitionDuration <= 0.0f || m_transitionTimeLeft <= 0.0f) {
    m_transitionDuration = m_transitionTimeLeft = time;
    return;
  }
  // An interrupted fade continues from the same blend, over the new volume's time.
  const float remaining = std::min(m_transitionTimeLeft / m_transitionDuration, 1.0f);
  m_transitionDuration = time;
  m_transitionTimeLeft = time * (1.0f - remaining);
}

const float* CLightVolumeManager::GetVolume(const CVector3& pos, bool reuse) {
  if (reuse && m_resultValid) {
    if (m_cachePos.DistanceSquaredXY(pos) < kReuseDistanceSq) return m_harmonics;
    m_resultValid = 0;
  }
  // The result belongs to this point, so a later reuse is measured from here.
  m_cachePos = pos;
  PropVec2 point;
  point.x = pos.x;
  point.y = pos.y;
  const BPDIrradianceVolume* top = m_activeVolumes[0] ? m_activeVolumes[0] : &g_DefaultLightVolume;

  if (!m_transitionFrom) {
    const BPDIrradianceNode* nodes = NodesOf(top);
    if (top->m_numNodes == 1 && nodes) {
      // Shadow direction and colour keep their previous values.
      for (int k = 0; k < kNumHarmonics; ++k) m_harmonics[k] = nodes[0].m_harmonics[k];
    } else {
      Evaluate(top, point, 1.0f, true);
    }
    m_resultValid = 1;
    return m_harmonics;
  }

  const float from = m_transitionDuration > 0.0f ? m_transitionTimeLeft / m_transitionDuration : 0.0f;
  Evaluate(top, point, 1.0f - from, true);
  Evaluate(m_transitionFrom, point, from, false);
  m_resultValid = 0;
  return m_harmonics;
}

void CLightVolumeManager::Evaluate(const BPDIrradianceVolume* volume, const PropVec2& point, float weight,
                                   bool overwrite) {
  const BPDIrradianceNode* nodes = NodesOf(volume);
  const unsigned numNodes = volume->m_numNodes;
  const BPDIrradianceNode* picked[3] = {};
  float weights[3] = {1.0f, 0.0f, 0.0f};
  int count = 1;

  if (!nodes || numNodes == 0) {
    picked[0] = &g_DefaultIrradianceNode;
  } else if (numNodes == 1) {
    picked[0] = &nodes[0];
  } else if (numNodes == 2) {
    // Along the segment from the first node to the second, held to its ends.
    const BPDIrradianceNode& first = nodes[0];
    const BPDIrradianceNode& second = nodes[1];
    const float dx = second.m_pos.x - first.m_pos.x, dy = second.m_pos.y - first.m_pos.y;
    const float lengthSq = Dot(dx, dy, dx, dy);
    picked[0] = &first;
    if (lengthSq > 0.0f) {
      const float t = Dot(point.x - first.m_pos.x, point.y - first.m_pos.y, dx, dy) / lengthSq;
      picked[1] = &second;
      weights[0] = std::clamp(1.0f - t, 0.0f, 1.0f);
      weights[1] = std::clamp(t, 0.0f, 1.0f);
      count = 2;
    }
  } else {
    const unsigned root = volume->m_rootNode;
    FindNearestData data;
    data.volume = volume;
    data.point[0] = point.x;
    data.point[1] = point.y;
    if (root < numNodes) FindNearest(&data, &nodes[root], 0);
    const BPDIrradianceNode* nearest = data.nearest ? data.nearest : &nodes[root < numNodes ? root : 0];
    GetTriangle(picked, weights, volume, nearest, point);
    count = 3;
  }

  for (int k = 0; k < kNumHarmonics; ++k) {
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += picked[i]->m_harmonics[k] * weights[i];
    m_harmonics[k] = (overwrite ? 0.0f : m_harmonics[k]) + sum * weight;
  }
  float direction[3];
  for (int k = 0; k < 3; ++k) {
    float sum = 0.0f;
    for (int i = 0; i < count; ++i) sum += picked[i]->m_shadowDir[k] * weights[i];
    direction[k] = sum * weight;
  }
  if (overwrite) m_shadowDir = CVector3(0.0f, 0.0f, 0.0f);
  m_shadowDir.Add(CVector3(direction[0], direction[1], direction[2]));

  uint32_t fixed[3];
  for (int i = 0; i < count; ++i) fixed[i] = FixedWeight(weights[i] * weight);
  for (int c = 0; c < 4; ++c) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += picked[i]->m_shadowColor[c] * fixed[i];
    const uint8_t byte = uint8_t(sum >> 16);
    m_shadowColor[c] = overwrite ? byte : uint8_t(m_shadowColor[c] + byte);
  }
}

void CLightVolumeManager::FindNearest(FindNearestData* data, const BPDIrradianceNode* node, unsigned axis) {
  if (!node) return;
  const float d = data->point[axis] - (axis == 0 ? node->m_pos.x : node->m_pos.y);
  const unsigned nextAxis = axis ^ 1u;
  const bool below = d < 0.0f;
  FindNearest(data, below ? node->m_kdLess.get() : node->m_kdGreater.get(), nextAxis);
  if (d * d < data->bestDistSq) FindNearest(data, below ? node->m_kdGreater.get() : node->m_kdLess.get(), nextAxis);
  const float dx = data->point[0] - node->m_pos.x, dy = data->point[1] - node->m_pos.y;
  const float distSq = Dot(dx, dy, dx, dy);
  if (distSq < data->bestDistSq) {
    data->bestDistSq = distSq;
    data->nearest = node;
  }
}

void CLightVolumeManager::GetTriangle(const BPDIrradianceNode** outNodes, float* outWeights,
                                      const BPDIrradianceVolume* volume, const BPDIrradianceNode* nearest,
                                      const PropVec2& point) {
  // Without a usable triangle the nearest node's own values apply.
  outNodes[0] = outNodes[1] = outNodes[2] = nearest;
  outWeights[0] = 1.0f;
  outWeights[1] = outWeights[2] = 0.0f;
  const BPDIrradianceNode* nodes = NodesOf(volume);
  const uint8_t* corners = nearest->m_triangles.get();
  const uint32_t numTriangles = corners ? uint32_t(nearest->m_numTriangles) : 0;
  const unsigned numNodes = volume->m_numNodes;
  bool found = false;
  float bestDistSq = 0.0f;
  for (uint32_t t = 0; t < numTriangles; ++t) {
    const uint8_t* corner = corners + 3 * t;
    if (corner[0] >= numNodes || corner[1] >= numNodes || corner[2] >= numNodes) continue;
    const BPDIrradianceNode* a = &nodes[corner[0]];
    const BPDIrradianceNode* b = &nodes[corner[1]];
    const BPDIrradianceNode* c = &nodes[corner[2]];
    float distSq = 0.0f, wA, wB, wC;
    const bool inside = isPointInTriangle(distSq, wA, wB, wC, a->m_pos, b->m_pos, c->m_pos, point);
    if (inside || !found || distSq < bestDistSq) {
      found = true;
      bestDistSq = distSq;
      outNodes[0] = a, outNodes[1] = b, outNodes[2] = c;
      outWeights[0] = wA, outWeights[1] = wB, outWeights[2] = wC;
    }
    if (inside) return;
  }
}

bool CLightVolumeManager::isPointInTriangle(float& distSq, float& wA, float& wB, float& wC, const PropVec2& A,
                                            const PropVec2& B, const PropVec2& C, const PropVec2& P) {
  // The closest point is A + s·(B − A) + t·(C − A), found by the Voronoi region of P: a corner,
  // an edge, or the inside.
  const float ax = A.x, ay = A.y;
  const float abx = B.x - ax, aby = B.y - ay, acx = C.x - ax, acy = C.y - ay;
  float s = 0.0f, t = 0.0f;
  bool inside = false;
  const float d1 = Dot(abx, aby, P.x - ax, P.y - ay), d2 = Dot(acx, acy, P.x - ax, P.y - ay);
  const float d3 = Dot(abx, aby, P.x - B.x, P.y - B.y), d4 = Dot(acx, acy, P.x - B.x, P.y - B.y);
  const float d5 = Dot(abx, aby, P.x - C.x, P.y - C.y), d6 = Dot(acx, acy, P.x - C.x, P.y - C.y);
  const float vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
  // Each edge fraction divides by a span that is positive wherever its region is chosen, except
  // for corners that coincide; those keep the first corner.
  auto fraction = [](float part, float whole) { return whole > 0.0f ? part / whole : 0.0f; };
  if (d1 <= 0.0f && d2 <= 0.0f) {
    // corner A
  } else if (d3 >= 0.0f && d4 <= d3) {
    s = 1.0f;
  } else if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
    s = fraction(d1, d1 - d3);
  } else if (d6 >= 0.0f && d5 <= d6) {
    t = 1.0f;
  } else if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
    t = fraction(d2, d2 - d6);
  } else if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
    t = fraction(d4 - d3, (d4 - d3) + (d5 - d6));
    s = 1.0f - t;
  } else if (va + vb + vc > 0.0f) {
    s = vb / (va + vb + vc);
    t = vc / (va + vb + vc);
    inside = true;
  }
  wA = 1.0f - s - t;
  wB = s;
  wC = t;
  if (inside) return true;
  const float qx = ax + s * abx + t * acx - P.x, qy = ay + s * aby + t * acy - P.y;
  distSq = Dot(qx, qy, qx, qy);
  return false;
}
