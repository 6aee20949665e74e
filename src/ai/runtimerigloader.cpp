// The rig manager as the handler of the six rig resource types: counts from Notify, the arrays
// made at the first resource, one staging record per type, and each record filed at its end.
#include <algorithm>
#include <climits>
#include <new>

#include "ai/runtimerigprivate.h"
#include "anim/soldieranimationcontroller.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"
#include "system/alloc.h"
#include "system/vmheap.h"

namespace AI::RuntimeRig {
namespace {

// Hashes the text anew on every call. The placement and type tables are static and so pay for it
// once, while the field handlers hash again at each comparison they reach.
uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }

// Field ids the level data gives by value.
constexpr uint32_t kFieldAnimationPackage = 0x4e637914;
// Read for two record types: in a definition it sets the rig radius, in a collection it sets the
// float half of the collection's value pair.
constexpr uint32_t kFieldRadius = 0x3cd06b6c;
constexpr uint32_t kFieldEntryCount = 0xf24260be;
constexpr uint32_t kFieldExitCount = 0x011e0259;
constexpr uint32_t kFieldCollide = 0x79ee9b03;
constexpr uint32_t kFieldProtocolsToo = 0x5c5a5df4;
constexpr uint32_t kFieldRotation = 0xd00afaa7;
constexpr uint32_t kFieldCorePose = 0xa489fb91;
constexpr uint32_t kFieldAnimation = 0xe4b5ae33;
constexpr uint32_t kFieldPlacement = 0x2d3c0eb7;
constexpr uint32_t kFieldCollection = 0xb31066e2;
constexpr uint32_t kFieldCollectionInt = 0xfbc4817d;

struct NameBit {
  uint32_t name;
  unsigned bit;
};

// Protocol names are the CRC-32 of the upper-cased text.
constexpr NameBit kProtocols[] = {
    {0xe4e8e26f, kProtocolFlagCover},  {0xf36a3367, kProtocolFlagStationary},
    {0xb7c04189, kProtocolFlagHitReaction}, {0xcf2f2659, kProtocolFlagDeath},
    {0x38b3b911, kProtocolFlagMelee},  {0xa93c73d5, kProtocolFlagLocomotionICS},
    {0x2a6c22fa, kProtocolFlagMMG},    {0xa2f9a746, kProtocolFlagAgony},
};

// Unknown names give 0, so a caller can OR the result in without checking it. Some rig flags span
// two names: the entries for 0x800 and 0x1000 together make up kRigFlagsFullVisibilityLeft,
// 0x1800.
unsigned PlacementBit(uint32_t name) {
  static const NameBit kPlacements[] = {
      {0xc6d69b23, 0x400},   {0x86a3b578, 0x800},   {0x5786d669, 0x1000},        {0x0acefc4c, 0x2000},
      {0x8f573569, 0x4000},  {0x0835f7be, 0x8000},  {0x55785c70, 0x10000},       {0xa981a122, 0x20000},
      {0xc3e0a4b3, 0x40000}, {Crc("Left"), kRigFlagLeft}, {Crc("Right"), kRigFlagRight}, {Crc("Back"), kRigFlagBack},
  };
  for (const NameBit& p : kPlacements) {
    if (p.name == name) return p.bit;
  }
  return 0;
}

// Returns 0 for a name outside the table, so an unsupported protocol adds nothing to a
// definition's flags.
unsigned ProtocolBit(uint32_t name) {
  for (const NameBit& p : kProtocols) {
    if (p.name == name) return p.bit;
  }
  return 0;
}

// (a, b, c, d) as the level gives them: w = -d.
CQuaternion ReadRotation(const Velmora::ResourceManager::Field& field) {
  // The constructor takes w first. A field of (0, 0, 0, -1) becomes (1, 0, 0, 0), the unturned
  // default. Negating w while keeping x, y and z makes the turn the inverse of the one the four
  // numbers would give if read plainly as x, y, z, w.
  return CQuaternion(-field.GetFloat32(3), field.GetFloat32(0), field.GetFloat32(1), field.GetFloat32(2));
}

CVector3 ReadPosition(const Velmora::ResourceManager::Field& field) {
  return CVector3(field.GetFloat32(0), field.GetFloat32(1), field.GetFloat32(2));
}

const char* KindName(int kind) {
  static const char* const kNames[] = {"definition", "entry alias", "exit alias", "template",
                                       "collection", "instance",    "resource"};
  // The clamp keeps the index inside the seven strings whatever value is passed. The order of the
  // strings has to follow Kind.
  return kNames[std::clamp(kind, 0, 6)];
}

}  // namespace

// Copies just what a resource record supplies. The definition pointer, neighbour pointers, locks
// and area links stay as they are in the target, so this serves both to blank the staging rig from
// a fresh one and to file it into the array.
void RigInstancePrivate::CopyLoaded(const RigInstancePrivate& from) {
  m_name = from.m_name;
  m_flags = from.m_flags;
  m_rotation = from.m_rotation;
  m_position = from.m_position;
  m_collectionName = from.m_collectionName;
  m_definitionName = from.m_definitionName;
  m_neighbourNames[0] = from.m_neighbourNames[0];
  m_neighbourNames[1] = from.m_neighbourNames[1];
}

// The position in the table is cast straight to Kind, so a type added or moved here must take the
// same place in the enumeration.
RigManagerPrivate::Kind RigManagerPrivate::KindOf(const Id& type) {
  static const uint32_t kTypes[kNumKinds] = {
      Crc("RuntimeRigDefinitionType"), Crc("RuntimeRigEntryDefinitionType"), Crc("RuntimeRigExitDefinitionType"),
      Crc("RuntimeRigTemplateType"),   Crc("RuntimeRigCollectionType"),      Crc("RuntimeRigInstanceType"),
  };
  for (int i = 0; i < kNumKinds; ++i) {
    if (kTypes[i] == type.GetValue()) return Kind(i);
  }
  return kUnknown;
}

// Adds up how many records of each type are coming. This has to happen before the first
// BeginResource, because Allocate sizes the arrays from these totals and they do not grow
// afterwards.
void RigManagerPrivate::Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) {
  Kind kind = KindOf(type);
  if (kind == kUnknown || params.count <= 0) return;
  if (m_allocated) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: %d %s records announced after loading began are refused\n",
                int(params.count), KindName(kind));
    return;
  }
  if (kind == kInstance) kind = kTemplate;  // templates and instances share the rig array
  // Announcements accumulate: 40 templates and 200 instances leave m_counts[kTemplate] at 240,
  // while m_counts[kInstance] is not raised at all.
  m_counts[kind] += params.count;
}

static_assert(alignof(RigInstancePrivate) <= 32, "the heaps give 32-byte aligned blocks");

// Takes one raw block and constructs the rigs in it by placement new. The deleter carries the
// count, since the block itself does not record how many destructors must run.
RigArray MakeRigArray(size_t count) {
  // Room for at least one rig is requested even when none was announced, because Allocate takes a
  // null array to mean that memory ran out.
  const size_t bytes = std::max<size_t>(count, 1) * sizeof(RigInstancePrivate);
  // The virtual-memory heap takes its size as an int, so a larger byte count would not survive the
  // cast below.
  if (bytes > size_t(INT_MAX)) return RigArray(nullptr, RigArrayDeleter{});
  void* block = VirtualMemory::GetSingleton().Alloc(ZNK_LABEL, int(bytes), ZNK_ALLOC_KEEPLOW);
  // Without the virtual-memory heap (or with it full) the rigs go to the main heap.
  if (!block) block = ZNK_allocalign(ZNK_LABEL, bytes, 32, ZNK_ALLOC_STD | ZNK_ALLOC_KEEPLOW);
  if (!block) return RigArray(nullptr, RigArrayDeleter{});
  auto* rigs = static_cast<RigInstancePrivate*>(block);
  for (size_t i = 0; i < count; ++i) new (rigs + i) RigInstancePrivate();
  return RigArray(rigs, RigArrayDeleter{count});
}

void RigArrayDeleter::operator()(RigInstancePrivate* rigs) const {
  // Runs the destructors from last to first. The test comes before the decrement takes effect, so
  // a count of 3 visits 2, 1, 0 and a count of 0 visits nothing, without the unsigned index
  // wrapping into the loop.
  for (size_t i = count; i-- > 0;) rigs[i].~RigInstancePrivate();
  ZNK_free(rigs);
}

// Makes all five arrays or none. Definitions, aliases and rigs are later linked by address into
// these arrays, which is why they are made at full size once and must not be moved while loaded.
bool RigManagerPrivate::Allocate() {
  m_definitions.reset(new (std::nothrow) RigDefinition[size_t(m_counts[kDefinition])]);
  m_entries.reset(new (std::nothrow) AliasDefinition[size_t(m_counts[kEntry])]);
  m_exits.reset(new (std::nothrow) AliasDefinition[size_t(m_counts[kExit])]);
  m_collections.reset(new (std::nothrow) RigCollectionPrivate[size_t(m_counts[kCollection])]);
  m_rigs = MakeRigArray(size_t(m_counts[kTemplate]));
  // The nothrow allocations report failure as null, so one test covers them all. An array of zero
  // elements still has a non-null address, so a type that was never announced does not count as a
  // failure.
  if (!m_definitions || !m_entries || !m_exits || !m_collections || !m_rigs) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: out of memory for the level's rigs\n");
    FreeLoaded();
    return false;
  }
  m_allocated = true;
  return true;
}

bool RigManagerPrivate::HasRoomFor(Kind kind) const {
  switch (kind) {
    case kDefinition:
      return m_numDefinitionsAdded < m_counts[kDefinition];
    case kEntry:
    case kExit:
      return true;  // an alias goes to its definition's slice, checked at its end
    case kCollection:
      return m_numCollectionsAdded < m_counts[kCollection];
    case kTemplate:
    case kInstance:
      // Instances are checked against the template total because Notify books both there.
      return m_numRigsAdded < m_counts[kTemplate];
    default:
      return false;
  }
}

// Returns false for a type it does not know, when the arrays cannot be made, or when the announced
// count is used up. Otherwise the staging records are ready for ProcessField.
bool RigManagerPrivate::BeginResource(const Id& type, int id) {
  const Kind kind = KindOf(type);
  if (kind == kUnknown) return false;
  if (!m_allocated && !Allocate()) return false;
  if (!HasRoomFor(kind)) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: %s 0x%X beyond the announced count is skipped\n", KindName(kind),
                unsigned(id));
    return false;
  }
  // The staging records are reused for every resource. Without this reset, a field absent from the
  // new record would keep the value left by the previous one.
  m_stagingDefinition = RigDefinition();
  m_stagingEntry = AliasDefinition();
  m_stagingExit = AliasDefinition();
  m_stagingRig.CopyLoaded(RigInstancePrivate());
  m_stagingCollection.CopyHeaderFrom(RigCollectionPrivate());
  m_stagingCollection.SetValues(0.0f, 0);
  // The resource id serves as the record's name, the value by which aliases and rigs refer to
  // their definition and rigs to their collection.
  m_stagingDefinition.name = uint32_t(id);
  m_stagingRig.SetName(uint32_t(id));
  m_stagingCollection.SetName(uint32_t(id));
  return true;
}

// Writes to the staging records only; the arrays change in EndResource. Field ids that a handler
// does not recognise are ignored.
void RigManagerPrivate::ProcessField(const Id& type, int /*id*/, const Field& field) {
  switch (const Kind kind = KindOf(type)) {
    case kDefinition:
      ProcessDefinitionField(field);
      break;
    case kEntry:
    case kExit:
      ProcessAliasField(kind, field);
      break;
    case kTemplate:
    case kInstance:
      ProcessRigField(field);
      break;
    case kCollection:
      ProcessCollectionField(field);
      break;
    default:
      break;
  }
}

void RigManagerPrivate::ProcessDefinitionField(const Field& field) {
  RigDefinition& d = m_stagingDefinition;
  const uint32_t id = field.GetID();
  if (id == Crc("Type")) {
    d.type = field.GetCRC(0);
  } else if (id == kFieldAnimationPackage) {
    d.animationPackage = field.GetCRC(0);
  } else if (id == kFieldRadius) {
    d.radius = field.GetFloat32(0);
  } else if (id == kFieldEntryCount) {
    // A negative count becomes 0 here. Converted directly, -1 would turn into 4294967295 and
    // AddDefinition would cut it to as many as 16 aliases instead of none.
    d.entryCount = uint32_t(std::max(field.GetInt32(0), 0));
  } else if (id == kFieldExitCount) {
    d.exitCount = uint32_t(std::max(field.GetInt32(0), 0));
  } else if (id == kFieldCollide) {
    if (field.GetInt32(0) != 0) d.flags |= kRigFlagCollide;
  } else if (id == Crc("Protocols") || id == kFieldProtocolsToo) {
    // Both field ids OR into the same flag word, so a definition may give either or both, in any
    // order.
    for (uint32_t i = 0; i < field.GetCount(); ++i) d.flags |= ProtocolBit(field.GetCRC(i));
  } else if (id == Crc("Skeleton")) {
    LoadSkeleton(field);
  }
}

void RigManagerPrivate::LoadSkeleton(const Field& field) {
  // One skeleton is kept for the whole manager: the first that loads stays, and later definitions'
  // fields are passed over. After a failed load the pointer is still null, so the next definition
  // naming a skeleton tries again.
  if (m_pSkeleton) return;
  uint32_t size = 0;
  void* data = Loading::ResourceManager::DefaultType::FindAsset(field, &size);
  Dornal::Character::SkeletonData* skeleton =
      data && size <= uint32_t(INT_MAX) ? Dornal::Character::Skeleton::Load(data, int(size)) : nullptr;
  if (!skeleton) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: skeleton asset 0x%X is missing or not a skeleton\n",
                field.GetCRC(0));
    return;
  }
  m_pSkeleton = std::make_unique<Dornal::Character::Skeleton>();
  m_pSkeleton->Bind(skeleton);
  m_pSkeleton->SetScale(SoldierAnimationController::GetSoldierSkeletonScale());
}

void RigManagerPrivate::ProcessAliasField(Kind kind, const Field& field) {
  AliasDefinition& a = kind == kEntry ? m_stagingEntry : m_stagingExit;
  const uint32_t id = field.GetID();
  if (id == kFieldRotation) {
    a.rotation = ReadRotation(field);
  } else if (id == Crc("Position")) {
    a.position = ReadPosition(field);
  } else if (id == Crc("Definition")) {
    // Just the name is kept at this point; AddAlias turns it into a pointer once the record is
    // complete.
    a.definitionName = field.GetCRC(0);
  } else if (id == kFieldCorePose) {
    a.corePose = field.GetCRC(0);
  } else if (id == kFieldAnimation) {
    a.animation = field.GetCRC(0);
  } else if (id == Crc("HookIntoAStar") && kind == kEntry) {
    // Accepted for entries alone; the same field on an exit is ignored.
    if (field.GetInt32(0) != 0) a.flags |= kAliasFlagHookIntoAStar;
  }
}

void RigManagerPrivate::ProcessRigField(const Field& field) {
  RigInstancePrivate& r = m_stagingRig;
  const uint32_t id = field.GetID();
  if (id == kFieldRotation) {
    // Rotation and position arrive as separate fields, so each one passes the other back unchanged
    // and their order does not matter.
    r.SetRotationAndPosition(ReadRotation(field), r.GetPosition());
  } else if (id == Crc("Position")) {
    r.SetRotationAndPosition(r.GetRotation(), ReadPosition(field));
  } else if (id == kFieldPlacement) {
    for (uint32_t i = 0; i < field.GetCount(); ++i) r.SetFlagBits(PlacementBit(field.GetCRC(i)));
  } else if (id == Crc("Neighbor")) {
    // Value 0 names the neighbouring rig and value 1 the side it stands on; a side other than left
    // or right is dropped. Since a name is stored and not a pointer, the neighbour need not be
    // loaded yet.
    const uint32_t side = field.GetCRC(1);
    if (side == Crc("Right"))
      r.m_neighbourNames[IRigInstance::kNeighborRight] = field.GetCRC(0);
    else if (side == Crc("Left"))
      r.m_neighbourNames[IRigInstance::kNeighborLeft] = field.GetCRC(0);
  } else if (id == kFieldCollection) {
    r.m_collectionName = field.GetCRC(0);
  } else if (id == Crc("Definition")) {
    r.m_definitionName = field.GetCRC(0);
  }
}

// SetValues takes both numbers at once, so each field hands back the current value of the other.
void RigManagerPrivate::ProcessCollectionField(const Field& field) {
  if (field.GetID() == kFieldRadius)
    m_stagingCollection.SetValues(field.GetFloat32(0), m_stagingCollection.GetIntValue());
  else if (field.GetID() == kFieldCollectionInt)
    m_stagingCollection.SetValues(m_stagingCollection.GetValue(), field.GetInt32(0));
}

void RigManagerPrivate::EndResource(const Id& type, int /*id*/) {
  switch (const Kind kind = KindOf(type)) {
    case kDefinition:
      AddDefinition();
      break;
    case kEntry:
    case kExit:
      AddAlias(kind);
      break;
    case kTemplate:
    case kInstance:
      AddRig(kind);
      break;
    case kCollection:
      AddCollection();
      break;
    default:
      break;
  }
}

// Files the staged definition and reserves its run of entry and exit aliases. The aliases
// themselves come later and are put there by AddAlias.
void RigManagerPrivate::AddDefinition() {
  if (!HasRoomFor(kDefinition)) return;
  RigDefinition& d = m_definitions[m_numDefinitionsAdded++];
  d = m_stagingDefinition;
  // A definition's slice never reaches past the aliases announced, nor past what a query holds.
  d.entryCount = std::min({d.entryCount, kMaxAliases, uint32_t(m_counts[kEntry] - m_numEntriesGiven)});
  d.exitCount = std::min({d.exitCount, kMaxAliases, uint32_t(m_counts[kExit] - m_numExitsGiven)});
  if (d.entryCount != m_stagingDefinition.entryCount || d.exitCount != m_stagingDefinition.exitCount)
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: definition 0x%X keeps %u entries and %u exits\n", d.name,
                unsigned(d.entryCount), unsigned(d.exitCount));
  // A definition without entries gets null, which also avoids indexing one past the array once
  // every announced entry has been given out.
  d.entries = d.entryCount ? &m_entries[m_numEntriesGiven] : nullptr;
  d.exits = d.exitCount ? &m_exits[m_numExitsGiven] : nullptr;
  // Advancing by the trimmed count keeps the slices apart and the remainder from going negative.
  // With 20 entries announced, a definition asking for 18 gets 16 (0 to 15), the next asking for 6
  // gets 4 (16 to 19), and a third gets none.
  m_numEntriesGiven += int(d.entryCount);
  m_numExitsGiven += int(d.exitCount);
  d.entriesFilled = 0;
  d.exitsFilled = 0;
}

// Puts the staged alias in its definition's slice. The definition must have been filed earlier in
// the stream, otherwise the alias is skipped.
void RigManagerPrivate::AddAlias(Kind kind) {
  const bool entry = kind == kEntry;
  const AliasDefinition& staged = entry ? m_stagingEntry : m_stagingExit;
  RigDefinition* d = GetRigDefinitionByName(staged.definitionName);
  if (!d) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: %s of definition 0x%X, not loaded before it, is skipped\n",
                KindName(kind), staged.definitionName);
    return;
  }
  uint32_t& filled = entry ? d->entriesFilled : d->exitsFilled;
  const uint32_t count = entry ? d->entryCount : d->exitCount;
  // Tested before the slice is indexed, since a definition with a count of 0 has a null slice.
  if (filled >= count) {
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: %s beyond the %u of definition 0x%X is skipped\n", KindName(kind),
                unsigned(count), d->name);
    return;
  }
  // Slots fill in stream order, so the first alias loaded becomes number 0, the one GetBestAlias
  // falls back on when none qualifies.
  AliasDefinition& slot = (entry ? d->entries : d->exits)[filled++];
  slot = staged;
  // Must follow the copy, which would otherwise overwrite the pointer with the staged record's
  // null.
  slot.definition = d;
  ++(entry ? m_numEntriesAdded : m_numExitsAdded);
}

void RigManagerPrivate::AddCollection() {
  if (!HasRoomFor(kCollection)) return;
  RigCollectionPrivate& c = m_collections[m_numCollectionsAdded++];
  c.CopyHeaderFrom(m_stagingCollection);
  c.SetValues(m_stagingCollection.GetValue(), m_stagingCollection.GetIntValue());
}

// Files the staged rig, its definition and its collection both having to be loaded already. The
// slot is taken after both are found, so a skipped rig uses up none of the announced room.
void RigManagerPrivate::AddRig(Kind kind) {
  if (!HasRoomFor(kind)) return;
  RigCollectionPrivate* collection = GetCollectionByName(m_stagingRig.m_collectionName);
  RigDefinition* definition = GetRigDefinitionByName(m_stagingRig.m_definitionName);
  if (!collection || !definition) {
    // When both names are unresolved, the message reports the collection.
    SysPrintMsg("AI::RuntimeRig::RigManagerPrivate: %s 0x%X names %s 0x%X not loaded before it and is skipped\n",
                KindName(kind), m_stagingRig.GetName(), collection ? "definition" : "collection",
                collection ? m_stagingRig.m_definitionName : m_stagingRig.m_collectionName);
    return;
  }
  RigInstancePrivate& rig = m_rigs[m_numRigsAdded++];
  rig.CopyLoaded(m_stagingRig);
  // This bit is what tells the two kinds apart from here on, as they lie mixed in one array in
  // stream order.
  rig.SetFlagBits(kind == kTemplate ? kRigFlagTemplate : kRigFlagLoaded);
  rig.SetDefinition(definition);
  collection->PushRig(&rig);
}

}  // namespace AI::RuntimeRig
