// The custom collision tables: one record per resource, filled field by field through a table of
// field ids, shapes linked to their definition when their resource ends. Stream data beyond the
// room announced for it (records, shapes, vertices, planes) and shapes without an ended
// definition are dropped with a debug print.
#include "physics/staticobjectdefinition.h"

#include <cstdlib>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "system/stringtable.h"

// Null until InitClass makes the handler. Shutdown empties it but leaves this pointer set, so a
// later InitClass keeps the same object.
CustomCollisionResouceHandler* g_pCustomCollisionResourceHandler = nullptr;

namespace {

using Handler = CustomCollisionResouceHandler;
using Field = Velmora::ResourceManager::Field;

// Resource type ids: the CRC-32 of the type names.
constexpr uint32_t kTypeIds[Handler::KIND_COUNT] = {
    0xDD81502B,  // "CustomCollisionType"
    0x5F48A6CE,  // "BoxCollisionType"
    0x4B98DBDB,  // "SphereCollisionType"
    0xA88B1BC9,  // "CapsuleCollisionType"
    0x85DB81D2,  // "ConvexHullCollisionType"
};

// The position in kTypeIds is the Kind, so the order of that table must follow the enum:
// 0x4B98DBDB is at index 2, which is KIND_SPHERE. Other types give -1, which callers must test
// before they use the result as an index or a shift.
int KindOf(const Velmora::ResourceManager::Id& type) {
  for (int k = 0; k < Handler::KIND_COUNT; ++k)
    if (kTypeIds[k] == type.GetValue()) return k;
  return -1;
}

enum : uint32_t {
  FIELD_NUM_BOXES = 0x8A72039F,
  FIELD_NUM_SPHERES = 0xAD843A07,
  FIELD_NUM_CAPSULES = 0xB66E2CF6,
  FIELD_NUM_CONVEXHULLS = 0x8CF32744,
};

CVector4 ReadVector4(const Field& f) {
  return CVector4(f.GetFloat32(0), f.GetFloat32(1), f.GetFloat32(2), f.GetFloat32(3));
}

// A count read from the stream; a negative one makes no room.
int32_t ReadRoom(const Field& f) { return f.GetInt32() < 0 ? 0 : f.GetInt32(); }

// The count has to arrive before the entries it covers: while the room is still 0, each entry is
// dropped. With a room of 4, the fifth call finds a size of 4 and drops its vector, leaving the
// first four in place.
void AppendWithin(std::vector<CVector4>& list, int32_t room, const CVector4& v, const char* what) {
  if (int32_t(list.size()) >= room) {
    SysPrintMsg("CustomCollisionResouceHandler: %s beyond the hull's count of %d dropped\n", what, room);
    return;
  }
  list.push_back(v);
}

// What one field does to a shape record of the kinds in its mask.
struct ShapeField {
  uint32_t id;
  // Name only kinds whose record type the apply function casts to; nothing checks the cast at run
  // time.
  uint32_t kinds;  // bit per Handler::Kind
  void (*apply)(Handler::ShapeBase& shape, const Field& f);
};

constexpr uint32_t Bit(Handler::Kind k) { return 1u << k; }
// The bits for kinds 1 to 4 give 2 | 4 | 8 | 16 = 30. Bit 0, the definition's, stays out because a
// definition is not a ShapeBase.
constexpr uint32_t kAnyShape =
    Bit(Handler::KIND_BOX) | Bit(Handler::KIND_SPHERE) | Bit(Handler::KIND_CAPSULE) | Bit(Handler::KIND_CONVEX_HULL);

// An unchecked downcast. It holds because ProcessShapeField applies a row only when its mask has
// the record's kind, and NewShape made the record as that kind's type.
template <class T>
T& As(Handler::ShapeBase& s) {
  return static_cast<T&>(s);
}

// Each shape kind's own fields come before the common ones, so a field id shared by two kinds
// (radius, length) goes to the right member.
const ShapeField kShapeFields[] = {
    {0x8C1A452F, Bit(Handler::KIND_BOX), [](auto& s, auto& f) { As<Handler::BoxShape>(s).m_width = f.GetFloat32(); }},
    {0xF54DE50F, Bit(Handler::KIND_BOX), [](auto& s, auto& f) { As<Handler::BoxShape>(s).m_height = f.GetFloat32(); }},
    {0x017D9EB2, Bit(Handler::KIND_BOX), [](auto& s, auto& f) { As<Handler::BoxShape>(s).m_length = f.GetFloat32(); }},
    {0x3B7C6E5A, Bit(Handler::KIND_SPHERE),
     [](auto& s, auto& f) { As<Handler::SphereShape>(s).m_radius = f.GetFloat32(); }},
    {0x3B7C6E5A, Bit(Handler::KIND_CAPSULE),
     [](auto& s, auto& f) { As<Handler::CapsuleShape>(s).m_radius = f.GetFloat32(); }},
    {0x017D9EB2, Bit(Handler::KIND_CAPSULE),
     [](auto& s, auto& f) { As<Handler::CapsuleShape>(s).m_length = f.GetFloat32(); }},
    {0x2A8562FA, Bit(Handler::KIND_CONVEX_HULL),
     [](auto& s, auto& f) { As<Handler::ConvexHullShape>(s).m_vertexRoom = ReadRoom(f); }},
    {0x8862C4E4, Bit(Handler::KIND_CONVEX_HULL),
     [](auto& s, auto& f) { As<Handler::ConvexHullShape>(s).m_planeRoom = ReadRoom(f); }},
    {0xE9F17935, Bit(Handler::KIND_CONVEX_HULL),
     [](auto& s, auto& f) {
       auto& hull = As<Handler::ConvexHullShape>(s);
       // The stream's fourth component is not read; w is stored as 0.
       AppendWithin(hull.m_vertices, hull.m_vertexRoom,
                    CVector4(f.GetFloat32(0), f.GetFloat32(1), f.GetFloat32(2), 0.0f), "vertex");
     }},
    {0xC1B32D80, Bit(Handler::KIND_CONVEX_HULL),
     [](auto& s, auto& f) {
       auto& hull = As<Handler::ConvexHullShape>(s);
       CVector4 plane = ReadVector4(f);
       // The stored plane has its distance with the opposite sign: (0, 1, 0, 5) in the stream is
       // kept as (0, 1, 0, -5). Code that reads m_planes has to count on this.
       plane.m_w = -plane.m_w;
       AppendWithin(hull.m_planes, hull.m_planeRoom, plane, "plane");
     }},
    {0x11F75418, kAnyShape, [](auto& s, auto& f) { s.m_definitionNameCrc = f.GetCRC(); }},
    {0x0389B783, kAnyShape, [](auto& s, auto& f) { s.m_tag = f.GetCRC(); }},
    {0x79C2E90E, kAnyShape, [](auto& s, auto& f) { s.m_impactParticle = f.GetCRC(); }},
    {0x6D08866D, kAnyShape, [](auto& s, auto& f) { s.m_impactSound = uint32_t(CrcToEnumLookup::Find(f.GetCRC())); }},
    {0x419D66A4, kAnyShape, [](auto& s, auto& f) { s.m_impactDecal = f.GetCRC(); }},
    {0x462CE4F5, kAnyShape,
     [](auto& s, auto& f) { s.m_position = CVector3(f.GetFloat32(0), f.GetFloat32(1), f.GetFloat32(2)); }},
    {0x297C98F1, kAnyShape,
     [](auto& s, auto& f) { s.m_rotation.Set(f.GetFloat32(0), f.GetFloat32(1), f.GetFloat32(2), -f.GetFloat32(3)); }},
};

// An id without a known string prints as an empty name, since a null pointer must not reach %s.
void ReportUnexpectedField(const Field& f) {
  const char* text = System::StringTable::Find(int32_t(f.GetID()));
  SysPrintMsg("CustomCollisionResouceHandler::ProcessField() - Unexpected field %08x (%s)\n", f.GetID(),
              text ? text : "");
}

// Convex hulls take the default branch, so a new shape kind needs its own case here or it would be
// built as a hull. Append deals with definitions before it calls this.
std::unique_ptr<Handler::ShapeBase> NewShape(int kind) {
  switch (kind) {
    case Handler::KIND_BOX:
      return std::make_unique<Handler::BoxShape>();
    case Handler::KIND_SPHERE:
      return std::make_unique<Handler::SphereShape>();
    case Handler::KIND_CAPSULE:
      return std::make_unique<Handler::CapsuleShape>();
    default:
      return std::make_unique<Handler::ConvexHullShape>();
  }
}

// Null only for a kind that is not a shape. LinkShape uses the result untested, which holds
// because EndResource passes it shape kinds alone.
CustomCollisionShapeList* ListOf(CustomCollisionDefinition& d, int kind) {
  switch (kind) {
    case Handler::KIND_BOX:
      return &d.m_boxes;
    case Handler::KIND_SPHERE:
      return &d.m_spheres;
    case Handler::KIND_CAPSULE:
      return &d.m_capsules;
    case Handler::KIND_CONVEX_HULL:
      return &d.m_convexHulls;
    default:
      return nullptr;
  }
}

}  // namespace

// ---- The surface sound lookup ----

CrcToEnumLookup::Entry CrcToEnumLookup::s_soundEntries[CrcToEnumLookup::s_numEntries];

namespace {

struct SoundName {
  const char* name;
  int32_t value;
};
// There must be exactly s_numEntries rows: extra ones do not compile, and a missing one would
// leave a null name to be hashed at startup. The numbers have gaps (17 is followed by 19), so a
// value is not a row index.
constexpr SoundName kSoundNames[CrcToEnumLookup::s_numEntries] = {
    {"MetalLight", 1},
    {"Marble", 2},
    {"MetalHeavy", 3},
    {"WoodHollow", 4},
    {"WoodSolid", 5},
    {"Plaster", 6},
    {"Concrete", 7},
    {"Grass", 8},
    {"Snow", 9},
    {"DirtDry", 10},
    {"SnowSlush", 11},
    {"SandDry", 12},
    {"Mud", 13},
    {"GlassSpiderweb", 14},
    {"Ice", 15},
    {"GlassShatter", 16},
    {"GlassShatterLarge", 17},
    {"GlassBullethole", 19},
    {"Rubble", 20},
    {"Cloth", 21},
    {"Rug", 22},
    {"WaterShallow", 23},
    {"WaterDeep", 24},
    {"GrassDry", 34},
    {"MetalGrate", 35},
    {"Rubber", 37},
    {"Gravel", 38},
    {"NoTag_Default", 41},
    {"Flesh", 42},
};

// Fills and sorts the rows once, while the program starts.
const bool g_soundEntriesSorted = [] {
  for (int i = 0; i < CrcToEnumLookup::s_numEntries; ++i)
    CrcToEnumLookup::s_soundEntries[i] = {Qel::CRC32::CalcString(kSoundNames[i].name), kSoundNames[i].value};
  // The rows above are in number order, while Find does a binary search by CRC. Sorting and
  // searching must use the same ComparisonFunc, or existing names would be missed.
  std::qsort(CrcToEnumLookup::s_soundEntries, CrcToEnumLookup::s_numEntries, sizeof(CrcToEnumLookup::Entry),
             CrcToEnumLookup::ComparisonFunc);
  return true;
}();

}  // namespace

// Compares instead of subtracting, because the difference of two CRCs need not fit an int:
// 0xF0000000 - 1 would turn negative and sort the larger value first.
int CrcToEnumLookup::ComparisonFunc(const void* a, const void* b) {
  const uint32_t x = static_cast<const Entry*>(a)->crc, y = static_cast<const Entry*>(b)->crc;
  return x < y ? -1 : x > y ? 1 : 0;
}

// The CRC of "Ice" gives 15. No row has the number 0, so 0 can only mean an unknown name. The
// key's own value is not looked at. Impact sound fields pass through here while loading, so shapes
// hold the number and not the CRC.
int32_t CrcToEnumLookup::Find(uint32_t crc) {
  const Entry key{crc, 0};
  const auto* hit =
      static_cast<const Entry*>(std::bsearch(&key, s_soundEntries, s_numEntries, sizeof(Entry), ComparisonFunc));
  return hit ? hit->value : 0;
}

// ---- The handler ----

CustomCollisionResouceHandler::CustomCollisionResouceHandler() {
  // One handler serves all five types, so its callbacks tell them apart by the type id alone.
  for (uint32_t type : kTypeIds) Velmora::ResourceManager::Register(*this, Id(type));
}

CustomCollisionResouceHandler::~CustomCollisionResouceHandler() { Reset(); }

// Announcements for one type do not add up; the largest wins. A count of 10 followed by 6 leaves a
// room of 10, and that room covers all records of the type since the last Reset.
void CustomCollisionResouceHandler::Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) {
  const int kind = KindOf(type);
  if (kind < 0) return;
  // The room is a limit on what is kept; records are made as they arrive, so a count the
  // stream does not live up to costs nothing.
  if (kind == KIND_DEFINITION) {
    if (!m_definitions) m_definitions = std::make_unique<Table<CustomCollisionDefinition>>();
    if (params.count > m_definitions->room) m_definitions->room = params.count;
    return;
  }
  auto& table = m_shapes[kind];
  if (!table) table = std::make_unique<Table<ShapeBase>>();
  if (params.count > table->room) table->room = params.count;
}

// Adds an empty record at the end of the kind's table, where the field and end calls will look for
// it. A type that was never announced has no table and counts as having a room of 0.
bool CustomCollisionResouceHandler::Append(Kind kind) {
  const char* full = "CustomCollisionResouceHandler: a record beyond the %d announced is dropped\n";
  if (kind == KIND_DEFINITION) {
    if (!m_definitions || int32_t(m_definitions->records.size()) >= m_definitions->room) {
      SysPrintMsg(full, m_definitions ? m_definitions->room : 0);
      return false;
    }
    m_definitions->records.push_back(std::make_unique<CustomCollisionDefinition>());
    return true;
  }
  auto& table = m_shapes[kind];
  if (!table || int32_t(table->records.size()) >= table->room) {
    SysPrintMsg(full, table ? table->room : 0);
    return false;
  }
  table->records.push_back(NewShape(kind));
  return true;
}

// The resource's id is not needed yet; EndResource gets it again and makes it the definition's
// name.
bool CustomCollisionResouceHandler::BeginResource(const Id& type, int) {
  const int kind = KindOf(type);
  if (kind < 0) return false;
  // A record without room is skipped whole: no fields and no EndResource reach it.
  return Append(Kind(kind));
}

// The record being filled is the last of its kind, as Append adds at the end. Resources of
// different kinds may therefore overlap, but two of the same kind may not: the second would take
// over the fields of the first.
CustomCollisionResouceHandler::ShapeBase* CustomCollisionResouceHandler::LastShape(Kind kind) const {
  const auto& table = m_shapes[kind];
  return table && !table->records.empty() ? table->records.back().get() : nullptr;
}

// These counts must arrive before the shapes that refer to the definition end, since a list starts
// with a room of 0. A repeated count field unlinks the shapes gathered so far, though their
// records stay in m_shapes.
void CustomCollisionResouceHandler::ProcessDefinitionField(CustomCollisionDefinition& d, const Field& f) {
  CustomCollisionShapeList* list = nullptr;
  switch (f.GetID()) {
    case FIELD_NUM_BOXES:
      list = &d.m_boxes;
      break;
    case FIELD_NUM_SPHERES:
      list = &d.m_spheres;
      break;
    case FIELD_NUM_CAPSULES:
      list = &d.m_capsules;
      break;
    case FIELD_NUM_CONVEXHULLS:
      list = &d.m_convexHulls;
      break;
    default:
      ReportUnexpectedField(f);
      return;
  }
  // New room replaces the old list, as new storage would.
  list->shapes.clear();
  list->room = ReadRoom(f);
}

bool CustomCollisionResouceHandler::ProcessShapeField(Kind kind, ShapeBase& shape, const Field& f) {
  for (const ShapeField& row : kShapeFields) {
    // Both the id and the kind must match. For a capsule (bit 8), 0x017D9EB2 passes over the box
    // row, whose mask is 2, and stops at the capsule row, so the value lands in the capsule's
    // m_length.
    if (row.id == f.GetID() && (row.kinds & Bit(kind))) {
      row.apply(shape, f);
      return true;
    }
  }
  return false;
}

void CustomCollisionResouceHandler::ProcessField(const Id& type, int, const Field& f) {
  const int kind = KindOf(type);
  if (kind < 0) {
    const char* text = System::StringTable::Find(int32_t(type.GetValue()));
    SysPrintMsg("CustomCollisionResouceHandler::ProcessField() - Unexpected type %08x (%s)\n", type.GetValue(),
                text ? text : "");
    return;
  }
  if (kind == KIND_DEFINITION) {
    // Fields that come before any record exists are ignored without a print.
    if (m_definitions && !m_definitions->records.empty()) ProcessDefinitionField(*m_definitions->records.back(), f);
    return;
  }
  ShapeBase* shape = LastShape(Kind(kind));
  if (!shape) return;
  // Unknown shape fields are reported here, whereas ProcessDefinitionField reports its own.
  if (!ProcessShapeField(Kind(kind), *shape, f)) ReportUnexpectedField(f);
}

// Links by pointer only: m_shapes goes on owning the record, and a shape that is refused here
// still takes up room in its table. The definition must have ended before the shape does, or it is
// not found.
void CustomCollisionResouceHandler::LinkShape(Kind kind, ShapeBase& shape) {
  CustomCollisionDefinition* d = GetDefinitionByNameCrc(shape.m_definitionNameCrc);
  if (!d) {
    SysPrintMsg("CustomCollisionResouceHandler: shape for unknown definition %08x dropped\n",
                shape.m_definitionNameCrc);
    return;
  }
  CustomCollisionShapeList* list = ListOf(*d, kind);
  // With a room of 2 and two shapes linked, a third is refused.
  if (list->GetCount() >= list->room) {
    SysPrintMsg("CustomCollisionResouceHandler: shape beyond definition %08x's room of %d dropped\n", d->m_nameCrc,
                list->room);
    return;
  }
  list->shapes.push_back(&shape);
}

// Shapes are linked at the end because the name of their definition is itself a field, which may
// come anywhere among the others.
void CustomCollisionResouceHandler::EndResource(const Id& type, int id) {
  const int kind = KindOf(type);
  if (kind < 0) return;
  if (kind == KIND_DEFINITION) {
    if (m_definitions && !m_definitions->records.empty()) {
      // The cast keeps the bits, so an id of -1 becomes the name 0xFFFFFFFF.
      m_definitions->records.back()->m_nameCrc = uint32_t(id);
      // Until now the name was 0, the same as m_definitionNameCrc in a shape that got no such
      // field. The flag keeps the two from matching while the definition is still being read.
      m_definitions->records.back()->m_ended = true;
    }
    return;
  }
  if (ShapeBase* shape = LastShape(Kind(kind))) LinkShape(Kind(kind), *shape);
}

// Searches in order of arrival, so of two definitions with one name the later is never returned.
// The pointer stays valid until Reset, however many records are added.
CustomCollisionDefinition* CustomCollisionResouceHandler::GetDefinitionByNameCrc(uint32_t crc) const {
  if (!m_definitions) return nullptr;
  for (const auto& d : m_definitions->records)
    if (d->m_ended && d->m_nameCrc == crc) return d.get();
  return nullptr;
}

// Definitions and shapes have to go together, since the lists point into m_shapes. Pointers
// obtained earlier dangle afterwards. The rooms go too, so Notify must announce counts again
// before a record is accepted.
void CustomCollisionResouceHandler::Reset() {
  m_definitions.reset();
  for (auto& table : m_shapes) table.reset();
}

namespace Physics::StaticObject {

void CollisionDefinition::InitClass() {
  if (!g_pCustomCollisionResourceHandler) g_pCustomCollisionResourceHandler = new CustomCollisionResouceHandler;
}

// Does nothing if InitClass never ran.
void CollisionDefinition::Shutdown() {
  if (g_pCustomCollisionResourceHandler) g_pCustomCollisionResourceHandler->Reset();
}

}  // namespace Physics::StaticObject
