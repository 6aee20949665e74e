// The occluder resources: one record per resource, filled field by field.
#include "compartment/occluder.h"

#include <cmath>

#include "corelib/sysprint.h"

// The resource stream fills one record at a time: the fields of a resource are written to the
// record at m_count, and the end of the resource commits it by raising the count. A record being
// filled is therefore outside the range that GetCount reports. A notification for the type empties
// the list by setting the count back to zero. One handler serves the whole program and has to be
// registered before the stream delivers such resources.
SphericalCardOccluderManager* SphericalCardOccluderManager::g_SphericalCardOccluderResourceHandler = nullptr;

namespace {

// Field ids: CRC-32 of the field names; the near-plane-only field's name is not kept.
enum : uint32_t {
  FIELD_POSITION = 0xBF5A86A3,
  FIELD_RADIUS = 0x3CD06B6C,
  FIELD_NEAR_PLANE_OFFSET = 0xE8C78EA8,
  FIELD_FAR_PLANE_OFFSET = 0x7822CA83,
  FIELD_TRIGGER_POSITION = 0x47975E79,
  FIELD_TRIGGER_INNER_RADIUS = 0xDFC91C65,
  FIELD_TRIGGER_OUTER_RADIUS = 0xD1DC64D6,
  FIELD_FIXED_CAMERA_POSITION = 0x06F510F0,
  FIELD_FAR_PLANE_CULLING = 0xCC02ADB0,
  FIELD_USE_FIXED_CAMERA = 0xF728C607,
  FIELD_NEAR_PLANE_ONLY = 0x50D2B9F0,
};

CVector3 ReadVector(const Velmora::ResourceManager::Field& f) {
  return CVector3(f.GetFloat32(0), f.GetFloat32(1), f.GetFloat32(2));
}

}  // namespace

bool SphericalCardOccluder::IsTriggered(const CVector3& p) const {
  const float dx = m_triggerPosition.x - p.x, dy = m_triggerPosition.y - p.y, dz = m_triggerPosition.z - p.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The inner bound is widened by 0.01, so a camera standing on the trigger point is left out even
  // with an inner radius of 0. With radii 2 and 5, a distance of 2.005 does not trigger, 2.02
  // does, and 5 does not.
  return d > m_triggerInnerRadius + 0.01f && d < m_triggerOuterRadius;
}

void SphericalCardOccluderManager::InitClass() {
  // The pointer doubles as the registered mark, so a repeated call neither replaces the handler
  // nor registers it again.
  if (g_SphericalCardOccluderResourceHandler) return;
  g_SphericalCardOccluderResourceHandler = new SphericalCardOccluderManager;
  Velmora::ResourceManager::Register(*g_SphericalCardOccluderResourceHandler,
                                     Velmora::ResourceManager::Id("SphericalCardOccluderType"));
}

bool SphericalCardOccluderManager::BeginResource(const Velmora::ResourceManager::Id&, int) { return true; }

void SphericalCardOccluderManager::ProcessField(const Velmora::ResourceManager::Id&, int,
                                                const Velmora::ResourceManager::Field& f) {
  // Occluders past the anti-frustums' number are dropped whole.
  if (m_count >= kMaxOccluders) return;
  // Each field sets its own member of the open record, so the fields may come in any order.
  SphericalCardOccluder& r = m_records[m_count];
  switch (f.GetID()) {
    case FIELD_POSITION:
      r.m_cardPosition = ReadVector(f);
      break;
    case FIELD_RADIUS:
      r.m_cardRadius = f.GetFloat32();
      break;
    case FIELD_NEAR_PLANE_OFFSET:
      r.m_nearPlaneOffset = f.GetFloat32();
      break;
    case FIELD_FAR_PLANE_OFFSET:
      r.m_farPlaneOffset = f.GetFloat32();
      break;
    case FIELD_TRIGGER_POSITION:
      r.m_triggerPosition = ReadVector(f);
      break;
    case FIELD_TRIGGER_INNER_RADIUS:
      r.m_triggerInnerRadius = f.GetFloat32();
      break;
    case FIELD_TRIGGER_OUTER_RADIUS:
      r.m_triggerOuterRadius = f.GetFloat32();
      break;
    case FIELD_FIXED_CAMERA_POSITION:
      r.m_fixedCameraPosition = ReadVector(f);
      break;
    case FIELD_FAR_PLANE_CULLING:
      // The flags are stored as 0 or 1. PlaneMask looks at near-plane-only first, so this one
      // matters only when that is 0: it then chooses between 63 and 61, which differ in bit 1.
      r.m_bFarPlaneCulling = f.GetInt32() != 0;
      break;
    case FIELD_USE_FIXED_CAMERA:
      r.m_bUseFixedCamera = f.GetInt32() != 0;
      break;
    case FIELD_NEAR_PLANE_ONLY:
      r.m_bNearPlaneOnly = f.GetInt32() != 0;
      break;
    default:
      break;
  }
}

void SphericalCardOccluderManager::EndResource(const Velmora::ResourceManager::Id&, int) {
  // The count stays at 24 once it is reached, so the message comes once for each further resource.
  if (m_count >= kMaxOccluders) {
    SysPrintMsg("SphericalCardOccluderManager: more than %d occluders; the rest are dropped\n", kMaxOccluders);
    return;
  }
  ++m_count;
}

void SphericalCardOccluderManager::Notify(const Velmora::ResourceManager::Id&,
                                          const Velmora::ResourceManager::NotifyParams&) {
  // The records keep their contents; only the count makes them unreachable to readers that respect
  // GetCount.
  m_count = 0;
}
