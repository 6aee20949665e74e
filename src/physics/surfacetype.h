#pragma once
// Surface types: for the surface-type index of a hit triangle, the decal, particle effect and
// impact sound that belong to it and whether bullets pass through it or players may climb it.
// The table is the material list of the shared compartment's collision data.

#include <cstddef>
#include <cstdint>

#include "corelib/memimage.h"
#include "platform/physkit/hkbase.h"

class hkCdBody;
class hkCollidable;

// One entry of the collision data's material list, in its stored (big-endian) layout.
struct CDBMaterial {
  be<uint32_t> m_uFilterInfo;  // collision filter word of the triangles of this material
  be<uint16_t> m_uFlags;       // see CSurfaceType
  be<uint16_t> m_uSoundIndex;
  be<uint32_t> m_uDecalCRC;
  be<uint32_t> m_uParticleCRC;
};
static_assert(sizeof(CDBMaterial) == 16);

// A compartment's world collision triangle records, one per shape key of its mesh: 8 bytes each,
// the surface-type index in the big-endian 16-bit word at byte 6.
constexpr size_t kWorldTriangleRecordSize = 8;
constexpr size_t kWorldTriangleMaterialOffset = 6;

// The record of `key` in the table; the caller keeps the key within the table.
inline const uint8_t* WorldTriangleRecord(const void* table, uint32_t key) {
  return static_cast<const uint8_t*>(table) + size_t(key) * kWorldTriangleRecordSize;
}
inline unsigned WorldTriangleMaterial(const uint8_t* record) {
  return unsigned(record[kWorldTriangleMaterialOffset]) << 8 | record[kWorldTriangleMaterialOffset + 1];
}
// The surface-type index of the triangle a hit body touched; 0 when its world object carries no
// triangle records or the key is not a leaf of its root shape.
unsigned WorldTriangleMaterialOf(const hkCdBody* body);
// The same for a root collidable and the key of the leaf touched under it.
unsigned WorldTriangleMaterialOf(const hkCollidable* root, hkShapeKey key);

class CSurfaceType {
 public:
  static constexpr uint16_t FLAG_SHOOT_THRU = 0x0001;
  static constexpr uint16_t FLAG_SHOOT_THRU_2 = 0x0080;
  static constexpr uint16_t FLAG_CLIMBABLE = 0x0008;

  // The list stays the caller's; count 0 (or a null list) leaves no list.
  static void InitClass(const CDBMaterial* materials, unsigned count);

  // Without a list, or for an index outside it, the queries answer 0 or false.
  static unsigned GetDecalCRC(unsigned index);
  static unsigned GetParticleCRC(unsigned index);
  static unsigned GetSoundIndex(unsigned index);
  static bool IsShootThru(unsigned index);
  static bool IsClimbable(unsigned index);

  static const CDBMaterial* g_pMaterials;

 private:
  static const CDBMaterial* Find(unsigned index);
  static unsigned s_numMaterials;
};
