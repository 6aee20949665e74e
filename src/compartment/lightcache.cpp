// Choosing the lights that touch a compartment, and the slots that hold them for a frame.
#include "compartment/lightcache_local.h"

#include <algorithm>
#include <cmath>

// Lights are matched to a compartment by sphere against root box, ranked by priority, and held in
// blocks that belong to one compartment for one frame. The slots are handed out in order, so the
// first ms_iCurrSlot of them are the ones in use and searches stop there. Asking for a slot with a
// new frame number is what starts the frame; until then a search still finds the slots of the
// frame before.
CLightCache::CLightBlock CLightCache::ms_CompartmentLights;
CLightCache::Slot CLightCache::ms_slots[CLightCache::kNumSlots];
int CLightCache::ms_iCurrSlot = 0;
int CLightCache::ms_iLastSlot = 0;
int CLightCache::ms_iCurrFrame = -1;

float Clamp0to255(float v) { return v > 255.0f ? 255.0f : v < 0.0f ? 0.0f : v; }

void CLightCache::CLightBlock::AddLight(const CVector3& colour, const CVector3& position, float radius) {
  if (m_count >= kMaxLights) return;
  Light& l = m_lights[m_count++];
  l.r = Clamp0to255(colour.x);
  l.g = Clamp0to255(colour.y);
  l.b = Clamp0to255(colour.z);
  l.radius = radius;
  l.position = position;
  l.w = 1.0f;
}

void CLightCache::Reset() {
  for (Slot& s : ms_slots) {
    s.m_block.Reset();
    s.m_pOwner = nullptr;
  }
  ms_CompartmentLights.Reset();
  ms_iCurrSlot = ms_iLastSlot = 0;
  ms_iCurrFrame = -1;
}

CLightCache::CLightBlock* CLightCache::SlotFor(const CCompartment* owner, int frame) {
  if (frame != ms_iCurrFrame) {
    for (Slot& s : ms_slots) s.m_pOwner = nullptr;
    ms_iCurrFrame = frame;
    ms_iCurrSlot = 0;
  }
  Slot* slot = nullptr;
  for (int i = 0; i < ms_iCurrSlot; ++i)
    if (ms_slots[i].m_pOwner == owner) slot = &ms_slots[i];
  if (!slot) {
    if (ms_iCurrSlot >= kNumSlots) return nullptr;
    ms_iLastSlot = ms_iCurrSlot;
    slot = &ms_slots[ms_iCurrSlot++];
  }
  // A compartment that asks twice in a frame gets the same block back emptied, so its lights have
  // to be added again after each call.
  slot->m_block.Reset();
  slot->m_pOwner = owner;
  return &slot->m_block;
}

const CLightCache::Slot* CLightCache::FindSlot(const CCompartment* owner) {
  for (int i = 0; i < ms_iCurrSlot; ++i)
    if (ms_slots[i].m_pOwner == owner) return &ms_slots[i];
  return nullptr;
}

bool IntersectNode(const CptBox& box, const CompartmentLight& light) {
  const float d[3] = {light.m_position.x - box.m_centre[0], light.m_position.y - box.m_centre[1],
                      light.m_position.z - box.m_centre[2]};
  float squared = 0.0f;
  for (int a = 0; a < 3; ++a) {
    const float along = d[0] * box.m_axes[a][0] + d[1] * box.m_axes[a][1] + d[2] * box.m_axes[a][2];
    // Only the part beyond the box face counts: half-extent 2 and a distance of 5 along the axis
    // leave 3, which adds 9. With nothing on the other axes, a radius of exactly 3 still touches.
    const float excess = std::fabs(along) - float(box.m_halfExtents[a]);
    if (excess > 0.0f) squared += excess * excess;
  }
  return squared <= light.m_radius * light.m_radius;
}

int ChooseCompartmentLights(const CompartmentLight* lights, int count, const CptBox& box, int chosen[4]) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const CompartmentLight& l = lights[i];
    // Priorities are unsigned, so a light of priority 0 can't displace another one and its box
    // test is spared.
    if (n >= 4 && l.m_priority == 0) continue;
    if (!IntersectNode(box, l)) continue;
    if (n < 4) {
      chosen[n++] = i;
      continue;
    }
    // Four are chosen: the light takes the place of the first one of lower priority.
    for (int k = 0; k < 4; ++k) {
      // Equal priority does not displace. With places of priority 1, 0, 2, 0, a light of priority
      // 2 takes place 0, although place 1 is lower.
      if (lights[chosen[k]].m_priority < l.m_priority) {
        chosen[k] = i;
        break;
      }
    }
  }
  return n;
}
