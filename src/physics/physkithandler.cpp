/*
 * Fills the shape table from a stream of start and end tags. A start tag writes its values into
 * the record at index m_NumShapes, and the end tag of a shape element completes that record by
 * raising the count, so the values inside one shape land in one record. Records are not cleared
 * between shapes or documents, so ResetPhysKitShapeData has to run before a parse. The table is
 * shared state, which allows one document at a time.
 */
#include "physics/physkithandler_local.h"

#include <cmath>
#include <cstring>

#include "corelib/sysprint.h"

namespace Xml::PhysKitHandler {

namespace {

// Element and attribute ids (CRC-32 of the upper-cased names).
constexpr unsigned kPhysKit = 0x73D7421D;
constexpr unsigned kVertices = 0x87212021;
constexpr unsigned kPlanes = 0x068F3880;
constexpr unsigned kMatrix = 0x08CB8649;
constexpr unsigned kPolygons = 0x2E43862E;
constexpr unsigned kPolygon = 0xF8E1DF08;
constexpr unsigned kRadius = 0xCB84A9DC;
constexpr unsigned kWidth = 0x7B4E879F;
constexpr unsigned kHeight = 0x05B52289;
constexpr unsigned kLength = 0xF1855934;
constexpr unsigned kVertex = 0x1909BEB3;
constexpr unsigned kPlane = 0x36E7EF30;
constexpr unsigned kQuat = 0xBDE6B029;
constexpr unsigned kVector = 0xEB968FDD;
constexpr unsigned kTag = 0x952EF509;

constexpr unsigned kAttValue = 0xEA239A84;
constexpr unsigned kAttX = 0xB7B2364B;
constexpr unsigned kAttY = 0xC0B506DD;
constexpr unsigned kAttZ = 0x59BC5767;
constexpr unsigned kAttW = 0x270D2BDA;

unsigned m_NumShapes = 0;
PhysKitShapeRecord m_physKitShapes[kMaxShapes];

// Valid only while m_NumShapes is below kMaxShapes; at 16 it would refer past the end of the
// table.
PhysKitShapeRecord& Current() { return m_physKitShapes[m_NumShapes]; }

bool IsShapeElement(unsigned crc) { return crc == kBox || crc == kSphere || crc == kConvexHull || crc == kCapsule; }

bool IsQuietElement(unsigned crc) {
  return crc == kPhysKit || crc == kVertices || crc == kPlanes || crc == kMatrix || crc == kPolygons || crc == kPolygon ||
         crc == kDocument || IsShapeElement(crc);
}

void ReadXYZW(const char** attributes, float out[4], bool withW) {
  Parser::AttQueryFloat32(attributes, kAttX, out[0]);
  Parser::AttQueryFloat32(attributes, kAttY, out[1]);
  Parser::AttQueryFloat32(attributes, kAttZ, out[2]);
  if (withW) Parser::AttQueryFloat32(attributes, kAttW, out[3]);
}

// Appends to a 128-entry array; entries beyond the room are ignored.
void Append(float (*entries)[4], int32_t& count, int room, const float value[4], const char* what) {
  // The count is also the write index: a 129th entry is dropped and the count stays at 128.
  if (count < 0 || count >= room) {
    SysPrintMsg("Xml::PhysKitHandler: more than %d %s in a shape; ignored\n", room, what);
    return;
  }
  std::memcpy(entries[count], value, sizeof(float) * 4);
  ++count;
}

// (x, y, z, -w) scaled to unit length by a reciprocal square root refined by one Newton step;
// all zeros when the length is 0.
void SetRotation(PhysKitShapeRecord& r, const float q[4]) {
  // Input (0, 0, 0, 2) becomes (0, 0, 0, -2) with len2 4, r0 0.5 and scale 0.5 * (3 - 4 * 0.25) *
  // 0.5 = 0.5, which stores (0, 0, 0, -1).
  const float v[4] = {q[0], q[1], q[2], -q[3]};
  const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
  // A zero length keeps the scale at 0 and avoids a division by zero; the record then holds the
  // same zeros as one that was reset and given no rotation, not an identity quaternion.
  float scale = 0.0f;
  if (len2 > 0.0f) {
    const float r0 = 1.0f / std::sqrt(len2);
    scale = r0 * (3.0f - len2 * r0 * r0) * 0.5f;
  }
  for (int i = 0; i < 4; ++i) r.m_aRotation[i] = v[i] * scale;
}

}  // namespace

unsigned GetNumberOfShapes() { return m_NumShapes; }

PhysKitShapeRecord* GetPhysKitShapeData() { return m_physKitShapes; }

// The vertex and plane counts matter most here: Append continues from them, so without a reset the
// next document would add to the old entries.
void ResetPhysKitShapeData() {
  std::memset(m_physKitShapes, 0, sizeof m_physKitShapes);
  m_NumShapes = 0;
}

int ElementStart(const GameParser&, unsigned nameCrc, const char* name, const char** attributes) {
  // A full table has no record left to write to; this test keeps Current() in range.
  if (m_NumShapes >= kMaxShapes) return 0;
  PhysKitShapeRecord& r = Current();
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  switch (nameCrc) {
    case kDocument:
    case kBox:
    case kSphere:
    case kConvexHull:
    case kCapsule:
      // A document's id goes into the same field; a shape element opened inside the document
      // overwrites it before the record is completed.
      r.m_uType = nameCrc;
      break;
    case kRadius:
      Parser::AttQueryFabs32(attributes, kAttValue, r.m_fRadius);
      break;
    case kWidth:
      Parser::AttQueryFabs32(attributes, kAttValue, r.m_fWidth);
      break;
    case kHeight:
      Parser::AttQueryFabs32(attributes, kAttValue, r.m_fHeight);
      break;
    case kLength:
      Parser::AttQueryFabs32(attributes, kAttValue, r.m_fLength);
      break;
    case kVertex:
      ReadXYZW(attributes, v, false);
      Append(r.m_aVertices, r.m_nVertices, PhysKitShapeRecord::kMaxVertices, v, "vertices");
      break;
    case kPlane:
      ReadXYZW(attributes, v, true);
      Append(r.m_aPlanes, r.m_nPlanes, PhysKitShapeRecord::kMaxPlanes, v, "planes");
      break;
    case kQuat:
      ReadXYZW(attributes, v, true);
      SetRotation(r, v);
      break;
    case kVector:
      ReadXYZW(attributes, r.m_aTranslation, false);
      r.m_aTranslation[3] = 0.0f;
      break;
    case kTag:
      Parser::AttQueryCrc32CaseIns(attributes, kAttValue, r.m_uTag);
      break;
    default:
      if (!IsQuietElement(nameCrc)) SysPrintMsg("!!! Xml::PhysKitHandler::ElementStart: Unhandled element %s\n", name);
      break;
  }
  return 1;
}

int ElementEnd(const GameParser&, unsigned nameCrc, const char* name) {
  if (IsShapeElement(nameCrc)) {
    // The count stops at 16 even if closing tags of further shapes still arrive.
    if (m_NumShapes < kMaxShapes) ++m_NumShapes;
    return 1;
  }
  // Adds the value elements that ElementStart handles in cases of their own, so a known name is
  // not reported at its closing tag.
  const bool listed = IsQuietElement(nameCrc) || nameCrc == kRadius || nameCrc == kWidth || nameCrc == kHeight ||
                      nameCrc == kLength || nameCrc == kVertex || nameCrc == kPlane || nameCrc == kQuat ||
                      nameCrc == kVector || nameCrc == kTag;
  if (!listed) SysPrintMsg("!!! Xml::PhysKitHandler::ElementEnd: Unhandled element %s\n", name);
  return 1;
}

}  // namespace Xml::PhysKitHandler
