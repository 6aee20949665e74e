/*
 * Builds an array of definitions from a resource stream and looks them up by name CRC. Notify adds
 * up the announced counts, the first BeginResource makes the array, ProcessField fills the entry
 * at m_current, and EndResource finishes that entry and moves on. Shape files and hidden parts
 * wait in fixed-size lists until EndResource, because they act on meshes that may come later in
 * the same resource. Sort has to run after the last EndResource and before Find, which is a binary
 * search. Shutdown returns the handler to its empty state, ready for new counts.
 */
#include "object/animobjhandler.h"

#include <algorithm>
#include <new>

#include "anim/posemesh.h"
#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"
#include "system/stringtable.h"

namespace {

using Field = Velmora::ResourceManager::Field;

void* FindAsset(const Field& field, uint32_t& size) {
  size = 0;
  return Loading::ResourceManager::DefaultType::FindAsset(field, &size);
}

// The order is signed: 0x80000000 sorts before 0x00000001. Sort and Find must both use this
// comparison, or the binary search would look in the wrong half.
bool SignedLess(const CAnimObjDef& a, const CAnimObjDef& b) { return int32_t(a.m_nameCrc) < int32_t(b.m_nameCrc); }

// The plain word fields: where each one is stored.
struct WordField {
  uint32_t id;
  void (*store)(CAnimObjDef& def, const Field& field);
};

// Each entry pairs a field id with a lambda that captures nothing, so it converts to the plain
// function pointer in WordField. Both flag entries reduce the word to 0 or 1: a stored 5 becomes
// 1.
constexpr WordField kWordFields[] = {
    {AnimObjHandler::kFieldScale, [](CAnimObjDef& d, const Field& f) { d.m_scale = f.GetFloat32(); }},
    {AnimObjHandler::kFieldHelmet, [](CAnimObjDef& d, const Field& f) { d.m_helmetCrc = f.GetInt32(); }},
    {AnimObjHandler::kFieldUnread0, [](CAnimObjDef& d, const Field& f) { d.m_unread[0] = f.GetInt32(); }},
    {AnimObjHandler::kFieldUnread1, [](CAnimObjDef& d, const Field& f) { d.m_unread[1] = f.GetInt32(); }},
    {AnimObjHandler::kFieldAlwaysVisible, [](CAnimObjDef& d, const Field& f) { d.m_alwaysVisible = f.GetInt32(); }},
    {AnimObjHandler::kFieldUnreadFlag, [](CAnimObjDef& d, const Field& f) { d.m_unreadFlag = f.GetInt32() != 0; }},
    {AnimObjHandler::kFieldRenderNodeFlag,
     [](CAnimObjDef& d, const Field& f) { d.m_renderNodeFlag = f.GetInt32() != 0; }},
    {AnimObjHandler::kFieldBodyDust0, [](CAnimObjDef& d, const Field& f) { d.m_bodyDustParticles[0] = f.GetCRC(); }},
    {AnimObjHandler::kFieldBodyDust1, [](CAnimObjDef& d, const Field& f) { d.m_bodyDustParticles[1] = f.GetCRC(); }},
    {AnimObjHandler::kFieldBodyDust2, [](CAnimObjDef& d, const Field& f) { d.m_bodyDustParticles[2] = f.GetCRC(); }},
    {AnimObjHandler::kFieldImpact0, [](CAnimObjDef& d, const Field& f) { d.m_impactWords[0] = f.GetCRC(); }},
    {AnimObjHandler::kFieldImpact1, [](CAnimObjDef& d, const Field& f) { d.m_impactWords[1] = f.GetCRC(); }},
    {AnimObjHandler::kFieldVoiceType, [](CAnimObjDef& d, const Field& f) { d.m_voiceType = f.GetCRC(); }},
    {AnimObjHandler::kFieldBillboard,
     [](CAnimObjDef& d, const Field& f) { d.m_billboardCrc = uint32_t(f.GetInt32()); }},
};

// The mesh fields: the slot each fills and whether it counts as a level of detail.
struct MeshField {
  uint32_t id;
  int slot;
  bool counted;
};

// Two ids fill slot 0, so the later one in a resource replaces the earlier. Only the counted ids
// raise m_meshCount; a definition with just kFieldMesh stays at 0 until EndResource adjusts it.
constexpr MeshField kMeshFields[] = {
    {AnimObjHandler::kFieldMeshLOD0, 0, true},   {AnimObjHandler::kFieldMeshLOD1, 1, true},
    {AnimObjHandler::kFieldMeshLOD2, 2, true},   {AnimObjHandler::kFieldMesh, 0, false},
    {AnimObjHandler::kFieldExtraMesh, 3, false},
};

// The shape-file fields and the kind each gives.
struct ShapeFileField {
  uint32_t id;
  int32_t kind;
};

constexpr ShapeFileField kShapeFileFields[] = {
    {AnimObjHandler::kFieldShapeFile0, 0},
    {AnimObjHandler::kFieldShapeFile1, 1},
    {AnimObjHandler::kFieldTexture, 0},
};

}  // namespace

AnimObjHandler::AnimObjHandler()
    : m_animObjectType(Velmora::ResourceManager::CreateID("AnimObjectType")),
      m_lightAnimObjectType(Velmora::ResourceManager::CreateID("LightAnimObjectType")) {
  Velmora::ResourceManager::Register(*this, m_animObjectType);
  Velmora::ResourceManager::Register(*this, m_lightAnimObjectType);
}

AnimObjHandler::~AnimObjHandler() { Shutdown(); }

void AnimObjHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  // A count that is not positive, or that would push the sum past INT32_MAX, is left out whole;
  // counts of 5 and 3 give 8.
  if (params.count > 0 && m_total <= INT32_MAX - params.count) m_total += params.count;
}

bool AnimObjHandler::BeginResource(const Id& /*type*/, int id) {
  // The array is made once and does not grow, so the counts of both types must be in before the
  // first resource begins.
  if (!m_pDefs && m_total > 0) {
    m_pDefs = new (std::nothrow) CAnimObjDef[m_total];
    // A failed allocation leaves m_count at 0, so Current() gives null and the resource is refused
    // below. The next resource tries the allocation again.
    m_count = m_pDefs ? m_total : 0;
  }
  CAnimObjDef* def = Current();
  if (!def) {
    SysPrintMsg("AnimObjHandler: definition 0x%08x beyond the announced count (%d) ignored\n", unsigned(id), m_count);
    return false;
  }
  *def = CAnimObjDef{};
  def->m_nameCrc = uint32_t(id);
  // The pending lists belong to a single resource; emptying them here drops entries left by one
  // that never reached EndResource.
  m_numShapeFiles = 0;
  m_numHiddenParts = 0;
  return true;
}

void AnimObjHandler::SetMesh(CAnimObjDef& def, int slot, const Field& field) {
  uint32_t size = 0;
  void* data = FindAsset(field, size);
  // The handle drops its reference on the mesh it held; a mesh no definition holds goes.
  def.m_meshes[slot] = Dornal::Anim::Pose::Mesh::Alloc(data, int(size));
}

void AnimObjHandler::AddShapeFile(const Field& field, int32_t kind) {
  if (m_numShapeFiles >= kMaxPendingShapeFiles) {
    SysPrintMsg("AnimObjHandler: more than %d shape files in one definition; ignored\n", kMaxPendingShapeFiles);
    return;
  }
  uint32_t size = 0;
  // A missing asset is queued as null and still takes up a place; EndResource tests for it before
  // binding.
  m_shapeFiles[m_numShapeFiles++] = {static_cast<ShapeFile*>(FindAsset(field, size)), kind};
}

void AnimObjHandler::AddHiddenPart(uint32_t part) {
  if (m_numHiddenParts >= kMaxPendingHiddenParts) {
    SysPrintMsg("AnimObjHandler: more than %d hidden parts in one definition; ignored\n", kMaxPendingHiddenParts);
    return;
  }
  m_hiddenParts[m_numHiddenParts++] = part;
}

void AnimObjHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  CAnimObjDef* def = Current();
  if (!def) return;
  const uint32_t fieldId = field.GetID();
  uint32_t size = 0;
  if (fieldId == kFieldSkeleton) {
    void* data = FindAsset(field, size);
    // Load is called only when the asset was found; otherwise the definition holds a null
    // skeleton. Collision data below follows the same rule.
    def->m_pSkeleton = data ? Dornal::Character::Skeleton::Load(data, int(size)) : nullptr;
    return;
  }
  if (fieldId == kFieldCollision) {
    void* data = FindAsset(field, size);
    def->m_pCollisionData = data ? Dornal::Character::CollisionData::Load(data, int(size)) : nullptr;
    return;
  }
  if (fieldId == kFieldHiddenPart) return AddHiddenPart(field.GetCRC());
  // Each known id is handled in exactly one place, so the order of the three table searches does
  // not affect the result. An id found in none of them is only printed.
  for (const MeshField& mesh : kMeshFields) {
    if (mesh.id != fieldId) continue;
    SetMesh(*def, mesh.slot, field);
    if (mesh.counted) ++def->m_meshCount;
    return;
  }
  for (const ShapeFileField& shape : kShapeFileFields) {
    if (shape.id == fieldId) return AddShapeFile(field, shape.kind);
  }
  for (const WordField& word : kWordFields) {
    if (word.id != fieldId) continue;
    word.store(*def, field);
    return;
  }
  const char* text = System::StringTable::Find(int32_t(fieldId));
  SysPrintMsg("AnimObjHandler::ProcessField() - Unexpected field 0x%08x (%s)\n", fieldId, text ? text : "(null)");
}

void AnimObjHandler::EndResource(const Id& /*type*/, int /*id*/) {
  CAnimObjDef* def = Current();
  if (!def) return;
  for (int i = 0; i < m_numShapeFiles; ++i) {
    const PendingShapeFile& shape = m_shapeFiles[i];
    if (shape.kind != 0 && shape.kind != 1) continue;
    // Shape files go to levels 0 to 2 only; the extra mesh in slot 3 gets none, while the hiding
    // loop below covers all four slots.
    for (int level = 0; level < 3; ++level) {
      if (def->m_meshes[level] && shape.asset) def->m_meshes[level]->Bind(shape.asset);
    }
    // A definition with kFieldMesh and one texture goes from 0 to 1 here; one that listed two
    // levels of detail keeps its 2.
    if (def->m_meshCount == 0) def->m_meshCount = 1;
  }
  m_numShapeFiles = 0;
  for (int i = 0; i < m_numHiddenParts; ++i) {
    for (const CAnimObjDef::MeshPointer& mesh : def->m_meshes) {
      if (mesh) mesh->Hide(m_hiddenParts[i]);
    }
  }
  m_numHiddenParts = 0;
  // Only now does the entry count as filled: Sort, Find and GetDefinition all stop at m_current.
  ++m_current;
}

void AnimObjHandler::Sort() {
  // Sorting moves definitions within the array, so a pointer taken earlier from GetDefinition may
  // afterwards refer to another definition.
  if (m_current > 1) std::sort(m_pDefs, m_pDefs + m_current, SignedLess);
}

CAnimObjDef* AnimObjHandler::Find(uint32_t nameCrc) const {
  CAnimObjDef key;
  key.m_nameCrc = nameCrc;
  CAnimObjDef* end = m_pDefs + m_current;
  // lower_bound gives the first entry not less than the key, so the CRC must still be compared:
  // among 1, 5 and 9, a search for 4 lands on 5 and is a miss.
  CAnimObjDef* found = m_pDefs ? std::lower_bound(m_pDefs, end, key, SignedLess) : nullptr;
  if (found && found != end && found->m_nameCrc == nameCrc) return found;
  SysPrintMsg("Could not locate animated object definition of type '0x%x'\n", nameCrc);
  return nullptr;
}

void AnimObjHandler::Shutdown() {
  // Runs to m_count rather than m_current, so an entry begun but never ended releases its meshes
  // too.
  for (int i = 0; i < m_count; ++i) {
    for (CAnimObjDef::MeshPointer& mesh : m_pDefs[i].m_meshes) mesh.reset();
  }
  delete[] m_pDefs;
  m_pDefs = nullptr;
  m_count = 0;
  m_total = 0;
  m_current = 0;
  m_numShapeFiles = 0;
  m_numHiddenParts = 0;
}
