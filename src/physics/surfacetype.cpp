/*
 * Looks up a surface's effects and traits in a material list held by pointer, and finds the
 * surface index of a hit triangle. InitClass supplies the list, which must outlive its use here.
 * WorldTriangleMaterialOf does not need that list: it reads a record table attached to the hit's
 * world object, and its result is the index the CSurfaceType queries take.
 */
#include "physics/surfacetype.h"

#include "physics/collisionid.h"
#include "platform/physkit/hkcollidable.h"
#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworldobject.h"

const CDBMaterial* CSurfaceType::g_pMaterials = nullptr;
unsigned CSurfaceType::s_numMaterials = 0;

void CSurfaceType::InitClass(const CDBMaterial* materials, unsigned count) {
  // Pointer and count are kept or cleared together, so a null list with a count of 5 stores 0.
  bool have = materials != nullptr && count != 0;
  g_pMaterials = have ? materials : nullptr;
  s_numMaterials = have ? count : 0;
}

const CDBMaterial* CSurfaceType::Find(unsigned index) {
  if (!g_pMaterials || index >= s_numMaterials) return nullptr;
  return &g_pMaterials[index];
}

unsigned CSurfaceType::GetDecalCRC(unsigned index) {
  const CDBMaterial* m = Find(index);
  return m ? m->m_uDecalCRC.get() : 0;
}

unsigned CSurfaceType::GetParticleCRC(unsigned index) {
  const CDBMaterial* m = Find(index);
  return m ? m->m_uParticleCRC.get() : 0;
}

unsigned CSurfaceType::GetSoundIndex(unsigned index) {
  const CDBMaterial* m = Find(index);
  return m ? m->m_uSoundIndex.get() : 0;
}

bool CSurfaceType::IsShootThru(unsigned index) {
  const CDBMaterial* m = Find(index);
  // Either flag is enough: 0x0088 is both shoot-through and climbable.
  return m && (m->m_uFlags.get() & (FLAG_SHOOT_THRU | FLAG_SHOOT_THRU_2)) != 0;
}

bool CSurfaceType::IsClimbable(unsigned index) {
  const CDBMaterial* m = Find(index);
  return m && (m->m_uFlags.get() & FLAG_CLIMBABLE) != 0;
}

unsigned WorldTriangleMaterialOf(const hkCdBody* body) {
  return body ? WorldTriangleMaterialOf(body->getRootCollidable(), body->getShapeKey()) : 0;
}

unsigned WorldTriangleMaterialOf(const hkCollidable* root, hkShapeKey key) {
  const hkWorldObject* owner = root ? root->getOwner() : nullptr;
  if (!owner || !owner->hasProperty(Physics::kWorldTriangleProperty)) return 0;
  const hkShape* shape = root->getShape();
  const hkShapeCollection* collection = shape ? shape->getCollection() : nullptr;
  if (!collection || key == HK_INVALID_SHAPE_KEY || int(key) >= collection->getNumChildShapes()) return 0;
  const void* table = owner->getProperty(Physics::kWorldTriangleProperty).getPtr();
  // The key is the row number: key 3 reads bytes 30 and 31 (3 * 8 + 6).
  return table ? WorldTriangleMaterial(WorldTriangleRecord(table, key)) : 0;
}
