#include "ai_script/proximitytracker.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <set>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "corelib/byteorder.h"
#include "scene/scenenode.h"

namespace {

// Objects that moved no more than 0.3 units since their last test are not tested again.
constexpr float kRetestDistanceSquared = 0.09f;
// Only the first 64 trigger entries of a leaf fit the inside-masks.
constexpr uint32_t kMaxTrackedEntries = 64;

// Made on first use and never destroyed: trackers of objects in static storage may be
// destroyed after this file's statics at program exit, and still ask for their removal.
std::set<ProximityTracker*>& Trackers() {
  static auto* s_trackers = new std::set<ProximityTracker*>;
  return *s_trackers;
}
std::set<ProximityTracker*>& RemoveList() {
  static auto* s_removeList = new std::set<ProximityTracker*>;
  return *s_removeList;
}

// Enter and leave event ids by message type.
constexpr int kTriggerEvents[3][2] = {{69, 70}, {71, 72}, {82, 83}};

constexpr CVector3 kNeverTested(FLT_MAX, FLT_MAX, FLT_MAX);

CVector3 WorldPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

bool Contains(const _PropBSPLeaf& leaf, const CVector3& p) {
  return p.x >= leaf.bounds[0] && p.x <= leaf.bounds[1] && p.y >= leaf.bounds[2] && p.y <= leaf.bounds[3] &&
         p.z >= leaf.bounds[4] && p.z <= leaf.bounds[5];
}

uint32_t NumEntries(const _PropBSPLeaf* leaf) { return leaf ? uint32_t(leaf->numTriggers) : 0; }

bool Bit(uint64_t mask, uint32_t i) { return i < kMaxTrackedEntries && ((mask >> i) & 1) != 0; }

// The inside-mask of the leaf's entries at the position.
uint64_t TestLeaf(const _PropBSPLeaf* leaf, const CVector3& position) {
  uint64_t mask = 0;
  uint32_t count = NumEntries(leaf);
  if (count > kMaxTrackedEntries) count = kMaxTrackedEntries;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t entry = leaf->GetTrigger(i);
    bool inside = _PropBSPLeaf::CoversEverything(entry);
    if (!inside) {
      FlexProp prop;
      FlexPropDatabase::GetPropertyByIndex(entry & _PropBSPLeaf::kIndexMask, prop);
      inside = IsPointInFlexTrigger(position, prop);
    }
    if (inside) mask |= uint64_t(1) << i;
  }
  return mask;
}

void Send(ProximityTracker& tracker, uint16_t entry, bool enter) {
  int type = tracker.GetMessageType();
  if (type < 0 || type > 2) return;
  TriggerObject* trigger = GetTrigger(entry & _PropBSPLeaf::kIndexMask);
  if (!trigger) return;
  BSObjectTriggerEvent(trigger->m_pBSObject, kTriggerEvents[type][enter ? 0 : 1], &tracker, tracker.GetScriptObject());
}

// Within one leaf the masks differ bit by bit: the enters first, then the leaves.
void SameLeafMessages(ProximityTracker& tracker, const ProximityData& d) {
  const uint32_t count = NumEntries(d.m_pCurrentLeaf);
  for (uint32_t i = 0; i < count && i < kMaxTrackedEntries; ++i)
    if (Bit(d.m_currentMask, i) && !Bit(d.m_previousMask, i)) Send(tracker, d.m_pCurrentLeaf->GetTrigger(i), true);
  for (uint32_t i = 0; i < count && i < kMaxTrackedEntries; ++i)
    if (Bit(d.m_previousMask, i) && !Bit(d.m_currentMask, i)) Send(tracker, d.m_pCurrentLeaf->GetTrigger(i), false);
}

// Across leaves the two entry lists (sorted by property index) are merged, so a trigger that
// both leaves list sends nothing while the position stays inside it.
void LeafChangeMessages(ProximityTracker& tracker, const ProximityData& d) {
  const _PropBSPLeaf* cur = d.m_pCurrentLeaf;
  const _PropBSPLeaf* prev = d.m_pPreviousLeaf;
  const uint32_t nc = NumEntries(cur), np = NumEntries(prev);
  uint32_t i = 0, j = 0;
  while (i < nc || j < np) {
    uint16_t c = i < nc ? cur->GetTrigger(i) : 0, p = j < np ? prev->GetTrigger(j) : 0;
    uint16_t ci = c & _PropBSPLeaf::kIndexMask, pj = p & _PropBSPLeaf::kIndexMask;
    if (j >= np || (i < nc && ci < pj)) {
      if (Bit(d.m_currentMask, i)) Send(tracker, c, true);
      ++i;
    } else if (i >= nc || pj < ci) {
      if (Bit(d.m_previousMask, j)) Send(tracker, p, false);
      ++j;
    } else {
      bool now = Bit(d.m_currentMask, i), before = Bit(d.m_previousMask, j);
      if (now && !before) Send(tracker, c, true);
      if (before && !now) Send(tracker, p, false);
      ++i;
      ++j;
    }
  }
}

uint32_t FieldWord(const FlexPropFormat& record, uint32_t index) {
  const int32_t length = record.length;
  const uint32_t fieldBytes =
      length > int32_t(FlexPropFormat::kFieldDataOffset) ? uint32_t(length) - FlexPropFormat::kFieldDataOffset : 0;
  if (4 * index + 4 > fieldBytes) return 0;
  return corelib::LoadLE<uint32_t>(record.FieldData() + 4 * index);
}

float FieldFloat(const FlexPropFormat& record, uint32_t index) {
  return std::bit_cast<float>(FieldWord(record, index));
}

}  // namespace

// Tracker

ProximityTracker::ProximityTracker() : m_lastPosition(kNeverTested) {}

ProximityTracker::~ProximityTracker() {
  UnRegisterProximityTracker(this);
  m_node.Reset();
}

void ProximityTracker::Set(SceneNode* node, MessageType type) {
  m_node.Set(node);
  m_messageType = type;
}

void ProximityTracker::Reset() { m_lastPosition = kNeverTested; }

bool ProximityTracker::DontFirePropTriggers() const {
  SceneNode* node = m_node.Get();
  return node && node->DontFirePropTriggers();
}

BSObject* ProximityTracker::GetScriptObject() const {
  SceneNode* node = m_node.Get();
  return node ? node->GetScriptObject() : nullptr;
}

// Registry

void RegisterProximityTracker(ProximityTracker* tracker) {
  if (!tracker) return;
  tracker->m_data = ProximityData();
  Trackers().insert(tracker);
  // A tracker made where a destroyed one lay (pooled objects) must not be taken out by the
  // removal its predecessor asked for.
  RemoveList().erase(tracker);
}

void UnRegisterProximityTracker(ProximityTracker* tracker) {
  if (tracker) RemoveList().insert(tracker);
}

void ResetProximityManagement() {
  Trackers().clear();
  RemoveList().clear();
}

void ForceUpdateProximityTriggerStatus(ProximityTracker* tracker) {
  if (!tracker) return;
  if (SceneNode* node = tracker->GetNode()) UpdateProximityTriggerState(*tracker, WorldPosition(*node));
}

void UpdateProximityTriggerStatus() {
  for (ProximityTracker* tracker : RemoveList()) Trackers().erase(tracker);
  RemoveList().clear();

  for (ProximityTracker* tracker : Trackers()) {
    SceneNode* node = tracker->GetNode();
    if (!node) {
      UnRegisterProximityTracker(tracker);
      continue;
    }
    CVector3 position = WorldPosition(*node);
    if (position.DistanceSquared(tracker->m_lastPosition) <= kRetestDistanceSquared) continue;
    tracker->m_lastPosition = position;
    UpdateProximityTriggerState(*tracker, position);
  }
}

void UpdateProximityTriggerState(ProximityTracker& tracker, const CVector3& position) {
  if (tracker.DontFirePropTriggers()) return;
  ProximityData& d = tracker.m_data;
  const _PropBSPLeaf* leaf = d.m_pCurrentLeaf;
  if (!leaf || !Contains(*leaf, position)) leaf = PropBSPFindLeaf(position);
  d.m_previousMask = d.m_currentMask;
  d.m_currentMask = TestLeaf(leaf, position);
  d.m_pPreviousLeaf = d.m_pCurrentLeaf;
  d.m_pCurrentLeaf = leaf;

  // Handlers may test this tracker again; the events follow this test's outcome.
  const ProximityData outcome = d;
  if (outcome.m_pCurrentLeaf == outcome.m_pPreviousLeaf || !outcome.m_pPreviousLeaf)
    SameLeafMessages(tracker, outcome);
  else
    LeafChangeMessages(tracker, outcome);
}

// Volume tests

bool IsPointInTrigger(const TriggerObject& trigger, const CVector3& point) {
  return IsPointInFlexTrigger(point, trigger.GetFlexProp());
}

bool IsPointInFlexTrigger(const CVector3& point, const FlexProp& prop) {
  const FlexPropFormat* record = prop.GetFormat();
  if (!record) return false;
  enum : uint32_t { kSphere = 0, kCylinder = 1 };
  const uint32_t shape = FieldWord(*record, 0);
  const float radius = FieldFloat(*record, 1);
  CMatrix placement;
  prop.GetMatrix(placement);
  CVector3 d(point.x - placement.m[3][0], point.y - placement.m[3][1], point.z - placement.m[3][2]);

  if (shape == kSphere) return d.Dot(d) <= radius * radius;
  if (shape == kCylinder) {
    if (d.x * d.x + d.y * d.y > radius * radius) return false;
    return d.z <= FieldFloat(*record, 2) && d.z >= FieldFloat(*record, 3);
  }
  for (int row = 0; row < 3; ++row) {
    CVector3 axis(placement.m[row][0], placement.m[row][1], placement.m[row][2]);
    float projection = d.Dot(axis);
    float half = std::fabs(FieldFloat(*record, 4 + uint32_t(row)));
    if (projection < -half || projection > half) return false;
  }
  return true;
}
