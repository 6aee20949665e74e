/*
 * Decides whether two bodies, or a ray and a body, may meet, from their 32-bit filter words. The
 * overloads that take kit objects only fetch the two words, from a collidable, a ray or a
 * collection's child, and pass them to the word tests. A ray word with CLSN_RAY_MASK_BIT is looked
 * up in the ray table; any other ray word is treated like a body's. The tests read constant tables
 * and keep no state; the one changing value is the ragdoll serial counter at the end.
 */
#include "physics/collisionfilter.h"

namespace {

// Ids count from the top bit: 1 gives 0x80000000 and 3 gives 0x20000000. Id 0 would shift by far
// more than 31, which is undefined, so callers must deal with it first.
constexpr uint32_t Bit(unsigned id) { return 0x80000000u >> (id - 1); }

// Row({5, 7}) is 0x08000000 | 0x02000000 = 0x0a000000. In the constant tables a listed id of 0 or
// above 32 fails to compile, because the shift is out of range.
template <size_t N>
constexpr uint32_t Row(const unsigned (&ids)[N]) {
  uint32_t row = 0;
  for (unsigned id : ids) row |= Bit(id);
  return row;
}

// Entry B has Bit(A) set when ids A and B collide. Entry 0 is never read (id 0 collides with
// everything before the table is consulted).
constexpr uint32_t gs_CollisionMasks[32] = {
    0xffffffffu,
    Row({2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 19, 20, 21, 22, 23, 31}),
    Row({1, 2, 3, 4, 5, 10, 12, 15, 16, 20, 23, 24, 26, 28, 29, 30, 31}),
    Row({1, 2, 7, 9, 11, 12, 15, 23, 26, 28, 29, 30, 31}),
    Row({1, 2, 6, 9, 12, 14, 15, 18, 21, 22, 24, 27, 29, 30}),
    Row({1, 2, 6, 8, 15, 17, 22, 25, 27, 29, 30, 31}),
    Row({1, 4, 5, 12, 15, 23, 26, 28, 29, 30, 31}),
    Row({1, 3, 8, 12, 14, 15, 22, 25, 27, 29, 30}),
    Row({5, 7}),
    Row({1, 3, 4, 12, 14, 15, 18, 20, 22, 24, 27, 29, 30}),
    Row({1, 2, 15, 17, 20, 22, 25, 27, 29, 30, 31}),
    Row({1, 3, 12, 14, 15, 20, 22, 25, 27, 29, 30}),
    Row({1, 2, 3, 4, 6, 7, 9, 11, 12, 15, 22, 23, 26, 30, 31}),
    Row({1, 22, 23, 26, 30}),
    Row({4, 7, 9, 11, 20, 31}),
    Row({1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 15, 20, 22, 23, 26, 30, 31}),
    Row({2, 31}),
    Row({5, 10, 20, 31}),
    Row({4, 9, 20}),
    Row({1}),
    Row({1, 2, 9, 10, 11, 14, 15, 17, 18, 21, 24, 25, 27, 29, 30, 31}),
    Row({1, 4, 20}),
    Row({1, 4, 5, 7, 9, 10, 11, 12, 13, 15, 22, 23, 26, 30}),
    Row({1, 2, 3, 6, 12, 13, 15, 22, 23, 26, 30, 31}),
    Row({2, 4, 9, 20, 31}),
    Row({5, 7, 10, 11, 20}),
    Row({2, 3, 6, 12, 13, 15, 22, 23, 26, 30, 31}),
    Row({4, 5, 7, 9, 10, 11, 20}),
    Row({2, 3, 6, 31}),
    Row({2, 3, 4, 5, 6, 7, 9, 10, 11, 20, 31}),
    Row({2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15, 20, 22, 23, 26, 30, 31}),
    Row({1, 2, 3, 5, 6, 10, 12, 14, 15, 16, 17, 20, 23, 24, 26, 28, 29, 30, 31}),
};

// Surface flags that a collidable of each id offers to a surface-mode word.
constexpr uint32_t gs_SurfaceFlags[32] = {
    0xffffffffu, 0x00, 0x65, 0x55, 0x76, 0x76, 0x55, 0x76, 0x00, 0x76, 0x00, 0x00, 0x00, 0x77, 0x77, 0x77,
    0x00,        0x00, 0x00, 0x45, 0x77, 0x76, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65,
};

// m_ids holds the plain ids a ray of this row hits; m_surfaceFlags is what the row offers to
// objects whose word is in surface mode.
struct RayMask {
  uint32_t m_ids;
  uint32_t m_surfaceFlags;
};

// Rows 1 to 6 of the ray table.
constexpr RayMask gs_RaycastCollisionMasks[6] = {
    {Row({1}), 0x73}, {Row({1}), 0x77}, {Row({1}), 0x76}, {Row({1, 14, 15, 17, 18, 29, 30}), 0x73},
    {Row({1}), 0x73}, {Row({1}), 0x76},
};

// Must match the length of the two tables indexed by id, as it is the only bound checked before
// they are read.
constexpr unsigned kTableSize = 32;

uint32_t Group(uint32_t word) { return word & CLSN_GROUP_MASK; }
uint32_t WithoutGroup(uint32_t word) { return word & ~CLSN_GROUP_MASK; }

// Every required flag of a surface-mode word is offered by the id's entry; ids outside the
// table offer nothing.
bool SurfaceOffered(uint32_t surfaceWord, uint32_t id) {
  if (id >= kTableSize) return false;
  // Id 2 offers 0x65, so required flags of 0x41 pass and 0x02 fails. A word that requires nothing
  // passes for any id in the table, and id 0 offers all flags.
  uint32_t required = surfaceWord & CLSN_SURFACE_FLAGS_MASK;
  return (gs_SurfaceFlags[id] & required) == required;
}

// The filter word of body a: its root's word at the root, else the word that the nearest
// enclosing collection gives for its key.
uint32_t BodyFilterWord(const hkCdBody& a) {
  const hkCollidable* root = a.getRootCollidable();
  uint32_t rootWord = root ? root->getCollisionFilterInfo() : 0;
  // An invalid key marks the root body, which is no collection's child.
  if (a.getShapeKey() == HK_INVALID_SHAPE_KEY) return rootWord;
  // Parents without a collection, such as a transform around a shape, are passed over. If none has
  // one, the root's word stands for the child.
  for (const hkCdBody* parent = a.getParent(); parent; parent = parent->getParent()) {
    const hkShape* shape = parent->getShape();
    const hkShapeCollection* collection = shape ? shape->getCollection() : nullptr;
    if (collection) return collection->getCollisionFilterInfo(a.getShapeKey());
  }
  return rootWord;
}

}  // namespace

bool PrivateCollisionGroupFilter::isCollisionEnabled(EClsnId a, EClsnId b) const {
  // Bodies of one group ignore each other whatever their ids say. Group 0 means no group, so two
  // such bodies go on to the other tests.
  if (Group(a) != 0 && Group(a) == Group(b)) return false;
  if (a == CLSN_ID_NONE || b == CLSN_ID_NONE) return false;
  // The flag test needs a plain id on one side to look up, so two surface-mode words never meet.
  if ((a & CLSN_SURFACE_MODE) && (b & CLSN_SURFACE_MODE)) return false;
  uint32_t idA = WithoutGroup(a);
  uint32_t idB = WithoutGroup(b);
  // Surface mode is settled before the id tests, because such a word holds flags and would be
  // misread as a table index.
  if (b & CLSN_SURFACE_MODE) return SurfaceOffered(b, idA);
  if (a & CLSN_SURFACE_MODE) return SurfaceOffered(a, idB);
  if (idA == 0 || idB == 0) return true;
  // Keeps the table read in bounds and, with the zero test above, the shift in Bit within range.
  if (idA >= kTableSize || idB >= kTableSize) return false;
  // Entry 8 is Row({5, 7}), or 0x0a000000: idA 5 has bit 0x08000000 and collides, idA 6 has
  // 0x04000000 and does not.
  return (gs_CollisionMasks[idB] & Bit(idA)) != 0;
}

bool PrivateCollisionGroupFilter::isRaycastCollisionEnabled(unsigned rayMask, EClsnId b) const {
  // The object's group is dropped and never compared, so a ray-mask ray cannot skip a group.
  uint32_t idB = WithoutGroup(b);
  if (idB == CLSN_ID_NONE) return false;
  if (idB == 0) return true;
  // Masks count from 1. One outside 1 to 6 still hits objects of id 0, which were answered above.
  if (rayMask < 1 || rayMask > 6) return false;
  const RayMask& row = gs_RaycastCollisionMasks[rayMask - 1];
  if (b & CLSN_SURFACE_MODE) {
    uint32_t required = b & CLSN_SURFACE_FLAGS_MASK;
    // Mask 1 offers 0x73 and so misses a surface that requires 0x04; mask 2 offers 0x77 and hits
    // it.
    return (row.m_surfaceFlags & required) == required;
  }
  if (idB >= kTableSize) return false;
  return (row.m_ids & Bit(idB)) != 0;
}

bool PrivateCollisionGroupFilter::isRayEnabled(uint32_t rayWord, uint32_t objectWord) const {
  if (rayWord & CLSN_RAY_MASK_BIT) {
    // What remains is used whole as the mask number, so any other bit set in the ray word takes it
    // out of range. A ray without the mask bit follows the pair rules, groups included, and passes
    // through bodies of its own group.
    return isRaycastCollisionEnabled(rayWord & ~CLSN_RAY_MASK_BIT, static_cast<EClsnId>(objectWord));
  }
  return isCollisionEnabled(static_cast<EClsnId>(rayWord), static_cast<EClsnId>(objectWord));
}

bool PrivateCollisionGroupFilter::isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const {
  return isCollisionEnabled(static_cast<EClsnId>(a.getCollisionFilterInfo()),
                            static_cast<EClsnId>(b.getCollisionFilterInfo()));
}

bool PrivateCollisionGroupFilter::isCollisionEnabled(const hkCollisionInput&, const hkCdBody& a, const hkCdBody&,
                                                     const hkShapeCollection& bCollection, hkShapeKey bKey) const {
  return isCollisionEnabled(static_cast<EClsnId>(BodyFilterWord(a)),
                            static_cast<EClsnId>(bCollection.getCollisionFilterInfo(bKey)));
}

bool PrivateCollisionGroupFilter::isCollisionEnabled(const hkShapeRayCastInput& input,
                                                     const hkShapeCollection& collection, hkShapeKey key) const {
  // A ray without a collection filter may hit any child. World2Local sets it to null, so casts
  // against a character's hit boxes are not filtered by box.
  if (input.m_rayShapeCollectionFilter == nullptr) return true;
  return isRayEnabled(input.m_filterInfo, collection.getCollisionFilterInfo(key));
}

bool PrivateCollisionGroupFilter::isCollisionEnabled(const hkWorldRayCastInput& input,
                                                     const hkCollidable& collidable) const {
  return isRayEnabled(input.m_filterInfo, collidable.getCollisionFilterInfo());
}

// The caller owns the new filter; no pointer to it is kept here.
PrivateCollisionGroupFilter* CollisionGroupFilter::CreateCollisionFilter() { return new PrivateCollisionGroupFilter(); }

uint16_t CollisionGroupFilter::m_FilterCount = 0;

uint16_t CollisionGroupFilter::TakeRagdollSerial() {
  // Serials run from 0 to 0x7fff. Handing out 0x7fff leaves the counter at 0x8000, so the next
  // call starts again at 0: bit 15 is never set in a serial, and numbers repeat after 32768 calls.
  if (m_FilterCount & 0x8000u) m_FilterCount = 0;
  return m_FilterCount++;
}
