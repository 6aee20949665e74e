#pragma once
// Hand-authored collision shapes read from XML: the <PhysKit> element of a document fills a table
// of at most 16 shape records (box, sphere, capsule, convex hull, each with an optional
// rotation and translation). The static-object collision code resets the table, parses the
// document, builds its shapes from the records and resets the table again.

#include <cstdint>

#include "loading/xml/xmlgamecallbacks.h"

namespace Xml {

struct PhysKitShapeRecord {
  static constexpr int kMaxVertices = 128;
  static constexpr int kMaxPlanes = 128;

  uint32_t m_uType;  // CRC-32 of the element that opened the shape
  float m_fRadius;
  float m_fWidth;
  float m_fHeight;
  float m_fLength;
  uint8_t m_pad0[12];
  float m_aVertices[kMaxVertices][4];  // x, y, z, 0
  int32_t m_nVertices;
  uint8_t m_pad1[12];
  float m_aPlanes[kMaxPlanes][4];  // x, y, z, w
  int32_t m_nPlanes;
  uint8_t m_pad2[12];
  float m_aRotation[4];     // quaternion x, y, z, w
  float m_aTranslation[4];  // x, y, z, 0
  uint8_t m_pad3[8];
  uint32_t m_uTag;  // CRC-32 of the upper-cased tag text
  uint8_t m_pad4[4];
};
static_assert(sizeof(PhysKitShapeRecord) == 4208);
static_assert(offsetof(PhysKitShapeRecord, m_nVertices) == 2080 && offsetof(PhysKitShapeRecord, m_aPlanes) == 2096);
static_assert(offsetof(PhysKitShapeRecord, m_aRotation) == 4160 && offsetof(PhysKitShapeRecord, m_uTag) == 4200);

namespace PhysKitHandler {

constexpr unsigned kMaxShapes = 16;

// Element ids (CRC-32 of the upper-cased names).
constexpr unsigned kBox = 0x9E0E0AB0;
constexpr unsigned kSphere = 0xA501A101;
constexpr unsigned kConvexHull = 0xABB99ABF;
constexpr unsigned kCapsule = 0xFD2D5F99;
constexpr unsigned kDocument = 0x1E5A163A;

// Completed shapes, 0 to 16.
unsigned GetNumberOfShapes();
// The 16 records; the record being read is entry GetNumberOfShapes().
PhysKitShapeRecord* GetPhysKitShapeData();
// Zeroes every record and the count.
void ResetPhysKitShapeData();

}  // namespace PhysKitHandler
}  // namespace Xml
