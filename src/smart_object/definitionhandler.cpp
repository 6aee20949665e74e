/*
 * Turns the smart-object resources of a level's stream into linked records. For each record type a
 * handler sizes its array in Notify, takes a slot in BeginResource and fills it field by field;
 * ids of other records are only noted at first, so the types may refer to each other freely. When
 * the last announced definition ends, Link turns the noted ids into pointers and then initialises
 * the definitions, which means the other types must have been read by then. Minimum hits take a
 * separate path through a tuning object that may appear before or after the definitions.
 */
#include "smart_object/definitionhandler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/defaulttype.h"
#include "scene/motiondata.h"
#include "smart_object/labels_local.h"
#include "system/alloc.h"

namespace SmartObject {

namespace {

// Field ids: the CRC-32 of the field names (the two threshold fields have no name in the data).
enum : uint32_t {
  // "SmartObjectType"
  kFieldState = 0xa393d2fb,
  kFieldThresholdEvent = 0x8017288b,
  kFieldHitPoints = 0x40495730,
  kFieldMinimumHit = 0x60e146c3,
  kFieldFadeOut = 0x90431869,
  // "SOBHitPointThresholdType"
  kFieldThreshold = 0x74590cc9,
  kFieldThresholdEventName = 0xb5911522,
  // "SOBStateType"
  kFieldInitialState = 0xb4d386ad,
  kFieldLODLevel = 0x8b7c3dd3,
  kFieldStateTransition = 0xb28276ea,
  kFieldCollision = 0x5bcd23be,
  kFieldMotion = 0xf5fea1e8,
  kFieldTargetable = 0x9f66da47,
  kFieldIrradianceLighting = 0x4414b56a,
  kFieldDynamicLighting = 0x613c1a15,
  kFieldDisableAStar = 0xe7525692,
  kFieldShootThrough = 0x6e02ffb0,
  kFieldTeam = 0xc4e0a61f,
  kFieldDensity = 0xc0a86afa,
  kFieldFriction = 0x120c180b,
  kFieldElasticity = 0xa75c38a2,
  kFieldCollisionShape = 0x0078c8f1,
  kFieldCustomCollisionShape = 0x2536c624,
  kFieldCustomCollisionDef = 0xf0f9fc78,
  kFieldAnimation = 0x8d5284dc,
  kFieldEndMode = 0xac209b2c,
  kFieldEndMessage = 0x3f95bc34,
  kFieldMeshType = 0xfdd04b2c,
  kFieldMeshFile = 0xfd912a15,
  kFieldSkeleton = 0xddd8a92a,
  kFieldCollisionId = 0xf29cea7b,
  kFieldRuntimeRigs = 0xd9aa5966,
  // "SOBLODLevelType"
  kFieldRigidMesh = 0x3a8b5c53,
  kFieldSkeletalMesh = 0x0900c08d,
  kFieldTexture = 0x82660d72,
  // "SOBStateTransitionType"
  kFieldToState = 0xa8afe3cb,
  kFieldEvent = 0x3bae0aa7,
  kFieldAction = 0x47cc8c92,
};

// "int" fields that set a Properties flag when non-zero.
struct FlagField {
  uint32_t field;
  uint16_t flag;
};

// A field listed here can only set its bit: a value of zero leaves m_flags as it stands.
// StateHandler::ProcessField tries this table before its switch and returns on a match, so a case
// for one of these fields in the switch would never be reached.
constexpr FlagField kFlagFields[] = {
    {kFieldInitialState, Properties::kFlagInitialState},
    {kFieldCollision, Properties::kFlagCollision},
    {kFieldMotion, Properties::kFlagPhysKit},
    {kFieldTargetable, Properties::kFlagTargetable},
    {kFieldIrradianceLighting, Properties::kFlagIrradianceLighting},
    {kFieldDynamicLighting, Properties::kFlagDynamicLighting},
    {kFieldDisableAStar, Properties::kFlagDisableAStar},
    {kFieldShootThrough, Properties::kFlagShootThrough},
};

// Label fallbacks for texts that name no entry.
constexpr int kDefaultDensity = 3;     // "Aluminum"
constexpr int kDefaultFriction = 2;    // "Normal"
constexpr int kDefaultElasticity = 1;  // "Normal"
constexpr int kDefaultShape = Properties::kShapeBox;

// Creation callback of the level's minimum-hit tuning object.
PropertyCreationCallbackObject s_SOBMinimumHitTuningObject("SOBMinimumHits", DefinitionHandler::SetMinimumHits);

uint32_t CRCOf(const char* text) { return Qel::CRC32::CalcString(text); }

// The asset that a field's first word names, or null.
void* FieldAsset(const ResourceField& field, int32_t& size) {
  // Starts at 0, so that size has a defined value even if the lookup does not write one.
  uint32_t assetSize = 0;
  void* data = Loading::ResourceManager::DefaultType::FindAsset(field, &assetSize);
  size = int32_t(assetSize);
  return data;
}

// Takes the result of DefinitionList::Begin. Null means that every slot is taken, which is also so
// for the first resource when the array could not be allocated and the capacity is 0.
bool TooMany(void* record, const char* typeName, int32_t capacity, int id) {
  if (record) return false;
  SysPrintMsg("SmartObject: %s resource %08x beyond the %d announced; refused\n", typeName, uint32_t(id), capacity);
  return true;
}

// Appends a line to an action text: the first is copied whole, each further one follows a '\n'.
// False (debug print) when memory runs out; the text is left as it was.
bool AppendActionLine(char*& text, const char* line) {
  const size_t old = text ? std::strlen(text) : 0;
  const size_t add = std::strlen(line);
  // Counts the old text, a '\n' if there is an old text, the new line and the terminator.
  // Appending "cd" to "ab" needs 2 + 1 + 2 + 1 = 6 bytes, a first line "ab" needs 0 + 0 + 2 + 1 =
  // 3.
  const size_t size = old + (text ? 1 : 0) + add + 1;
  // Kept apart from text until it is known to be non-null; assigning it directly would lose the
  // caller's pointer on failure.
  char* grown = static_cast<char*>(ZNK_realloc(ZNK_LABEL, text, size, ZNK_ALLOC_STD));
  if (!grown) {
    SysPrintMsg("SmartObject: no memory for an action text of %zu bytes\n", size);
    return false;
  }
  char* at = grown + old;
  // Asks only whether there was a text before, the same test as in the size above; the two must
  // agree or the copy would overrun the block. An empty but non-null text also gets the '\n'.
  if (text) *at++ = '\n';
  // The extra byte is the terminator of line, which ends the joined text.
  std::memcpy(at, line, add + 1);
  text = grown;
  return true;
}

// Hands `use` each record that the owner's pending ids name, in data order; an id the stream
// lacks is left out with a debug print.
template <class Owner, class Handler, class Use>
void LinkPending(const std::map<Owner*, std::vector<uint32_t>>& pending, Owner* owner, uint32_t ownerId,
                 const Handler& handler, const char* ownerKind, const char* kind, Use use) {
  // An owner that named nothing has no entry, so the lists its caller has just cleared stay empty.
  // Ids are not checked for repeats: a record named twice is handed over twice.
  auto it = pending.find(owner);
  if (it == pending.end()) return;
  for (uint32_t id : it->second) {
    if (auto* record = handler.Find(id)) {
      use(record);
    } else {
      SysPrintMsg("SmartObject: %s %08x names %s %08x, which is not in the stream\n", ownerKind, ownerId, kind, id);
    }
  }
}

}  // namespace

// ---- Hit-point thresholds ------------------------------------------------------------------

void HitPointThresholdHandler::Notify(const ResourceId&, const ResourceNotifyParams& params) {
  m_defList.Allocate(params.count, "SOBHitPointThresholdType");
}

bool HitPointThresholdHandler::BeginResource(const ResourceId&, int id) {
  HitPointThresholdEvent* record = m_defList.Begin();
  if (TooMany(record, "SOBHitPointThresholdType", m_defList.GetCapacity(), id)) return false;
  // Set as soon as the slot is taken, because Find compares this id when the links are made.
  record->m_id = uint32_t(id);
  return true;
}

void HitPointThresholdHandler::ProcessField(const ResourceId&, int, const ResourceField& field) {
  // Fields belong to the record begun last. This relies on the reader skipping the fields of a
  // refused resource, as Current would still return the last accepted record.
  HitPointThresholdEvent* record = m_defList.Current();
  if (!record) return;
  switch (field.GetID()) {
    case kFieldThreshold:
      record->m_threshold = uint32_t(field.GetInt32(0));
      break;
    case kFieldThresholdEventName:
      record->m_eventNameCRC = CRCOf(field.GetString());
      break;
    default:
      break;
  }
}

HitPointThresholdEvent* HitPointThresholdHandler::Find(uint32_t id) const {
  // A linear search in stream order, so of two records with the same id the earlier one is found.
  return m_defList.Find(id, [](const HitPointThresholdEvent& r) { return r.GetID(); });
}

// ---- Levels of detail ----------------------------------------------------------------------

void LODLevelHandler::Notify(const ResourceId&, const ResourceNotifyParams& params) {
  m_defList.Allocate(params.count, "SOBLODLevelType");
}

bool LODLevelHandler::BeginResource(const ResourceId&, int id) {
  State::LOD* record = m_defList.Begin();
  if (TooMany(record, "SOBLODLevelType", m_defList.GetCapacity(), id)) return false;
  record->m_id = uint32_t(id);
  return true;
}

void LODLevelHandler::ProcessField(const ResourceId&, int, const ResourceField& field) {
  State::LOD* record = m_defList.Current();
  if (!record) return;
  int32_t size = 0;
  switch (field.GetID()) {
    case kFieldRigidMesh:
      record->m_pMeshData = FieldAsset(field, size);
      // FieldAsset gives a signed size, and one of 2^31 bytes or more would come out negative; the
      // clamp makes that 0 instead of a huge unsigned number.
      record->m_meshDataSize = uint32_t(std::max(size, 0));
      record->m_staticMesh.Init(record->m_pMeshData, record->m_meshDataSize);
      break;
    case kFieldSkeletalMesh: {
      void* data = FieldAsset(field, size);
      record->m_skeletalMesh = Dornal::Anim::Pose::Mesh::Alloc(data, size);
      record->m_skeletalMeshDataSize = size;
      break;
    }
    case kFieldTexture:
      // A missing texture is dropped here, so the list holds no null for EndResource to bind; the
      // textures after it move up one place.
      if (void* data = FieldAsset(field, size)) {
        record->m_textures.push_back(static_cast<ShapeFile*>(data));
      } else {
        SysPrintMsg("SmartObject: LOD %08x names texture asset %08x, which is not loaded\n", record->m_id,
                    field.GetCRC(0));
      }
      break;
    default:
      break;
  }
}

// Binding waits for the end of the resource because the mesh and texture fields may come in any
// order; done when the mesh is read, it would miss the textures that follow. Without a skinned
// mesh the textures just stay in the list.
void LODLevelHandler::EndResource(const ResourceId&, int) {
  State::LOD* record = m_defList.Current();
  if (!record || !record->m_skeletalMesh) return;
  for (ShapeFile* texture : record->m_textures) record->m_skeletalMesh->Bind(texture);
}

State::LOD* LODLevelHandler::Find(uint32_t id) const {
  return m_defList.Find(id, [](const State::LOD& r) { return r.GetID(); });
}

// ---- States --------------------------------------------------------------------------------

void StateHandler::Notify(const ResourceId&, const ResourceNotifyParams& params) {
  // The pending maps use record addresses as keys, and Allocate destroys those records. A key left
  // behind could match a new record at the same address and give it the old record's links.
  m_pendingTransitions.clear();
  m_pendingLODs.clear();
  m_defList.Allocate(params.count, "SOBStateType");
}

bool StateHandler::BeginResource(const ResourceId&, int id) {
  State* record = m_defList.Begin();
  if (TooMany(record, "SOBStateType", m_defList.GetCapacity(), id)) return false;
  record->m_id = uint32_t(id);
  return true;
}

void StateHandler::ProcessField(const ResourceId&, int, const ResourceField& field) {
  State* state = m_defList.Current();
  if (!state) return;
  Properties& p = state->m_properties;
  const uint32_t fieldId = field.GetID();
  for (const FlagField& f : kFlagFields) {
    if (f.field == fieldId) {
      if (field.GetInt32(0) != 0) p.m_flags = uint16_t(p.m_flags | f.flag);
      return;
    }
  }
  int32_t size = 0;
  switch (fieldId) {
    case kFieldLODLevel:
      // Noted in data order under the record's address, which stays valid because the array never
      // grows. FixupPointers turns the ids into pointers later.
      m_pendingLODs[state].push_back(field.GetCRC(0));
      break;
    case kFieldStateTransition:
      m_pendingTransitions[state].push_back(field.GetCRC(0));
      break;
    case kFieldTeam:
      p.m_team = TeamFromLabel(field.GetString());
      break;
    case kFieldDensity:
      // The label's value is a power of ten: the fallback 3 gives 10^3 + 0.1 = 1000.1, and 0 would
      // give 1.1.
      p.m_mass = std::pow(10.0f, float(FindLabel(densityLabels, field.GetString(), kDefaultDensity))) + 0.1f;
      break;
    case kFieldFriction:
      // Goes in steps of a quarter, so the fallback 2 gives 0.5.
      p.m_friction = 0.25f * float(FindLabel(frictionLabels, field.GetString(), kDefaultFriction));
      break;
    case kFieldElasticity:
      // Goes in steps of a half, so the fallback 1 gives 0.5.
      p.m_restitution = 0.5f * float(FindLabel(elasticityLabels, field.GetString(), kDefaultElasticity));
      break;
    case kFieldCollisionShape:
      p.m_collisionShape = uint8_t(FindLabel(shapeLabels, field.GetString(), kDefaultShape));
      break;
    case kFieldCustomCollisionShape:
    case kFieldCustomCollisionDef:
      // Both fields write the same member; if a state carries both, the one read last stays.
      p.m_collisionShapeDef = field.GetCRC(0);
      break;
    case kFieldAnimation: {
      auto* blob = static_cast<unsigned char*>(FieldAsset(field, size));
      p.m_pMotionData = MotionData::CreateMotionData(blob, uint32_t(std::max(size, 0)));
      break;
    }
    case kFieldEndMode:
      p.m_animationEndMode = uint8_t(FindLabel(endModeLabels, field.GetString(), Properties::kEndOnce));
      break;
    case kFieldEndMessage:
      p.m_animationEndMessage = field.GetCRC(0);
      break;
    case kFieldMeshType:
      // The fallback is the present value, so an unknown text leaves the mesh type unchanged.
      state->m_meshType = FindLabelIgnoreCase(meshTypeLabels, field.GetString(), state->m_meshType);
      break;
    case kFieldMeshFile:
      state->m_pMeshData = FieldAsset(field, size);
      state->m_meshDataSize = uint32_t(std::max(size, 0));
      state->m_staticMesh.Init(state->m_pMeshData, state->m_meshDataSize);
      break;
    case kFieldSkeleton: {
      void* data = FieldAsset(field, size);
      state->m_pSkeletonData = Dornal::Character::Skeleton::Load(data, size);
      state->m_skeletonDataSize = size;
      break;
    }
    case kFieldCollisionId: {
      uint32_t mask = 0;
      // The field may hold several words, one group each. Their bits are combined with OR, so
      // order and repeats make no difference, and a field without words gives a mask of 0.
      for (uint32_t i = 0; i < field.GetCount(); ++i) mask |= CollisionGroupBit(field.GetCRC(i));
      p.m_collisionId = CollisionIdFromGroupMask(mask);
      break;
    }
    case kFieldRuntimeRigs:
      p.m_rigCollectionId = field.GetCRC(0);
      break;
    default:
      break;
  }
}

State* StateHandler::Find(uint32_t id) const {
  return m_defList.Find(id, [](const State& r) { return r.GetID(); });
}

// Works from the pending ids and drops them at the end, so it fits one run per load: a second run
// would clear the lists and find nothing to refill them with.
void StateHandler::FixupPointers(const LODLevelHandler& lods, const StateTransitionHandler& transitions) {
  for (int32_t i = 0; i < m_defList.GetUsed(); ++i) {
    State* state = m_defList.At(i);
    state->m_transitionList.clear();
    LinkPending(m_pendingTransitions, state, state->m_id, transitions, "state", "transition",
                [state](State::Transition* t) { state->m_transitionList.push_back(t); });
    state->m_lodList.clear();
    LinkPending(m_pendingLODs, state, state->m_id, lods, "state", "LOD",
                [state](State::LOD* lod) { state->m_lodList.push_back(lod); });
  }
  m_pendingTransitions.clear();
  m_pendingLODs.clear();
}

void StateHandler::DeleteRecords() {
  // Both maps hold addresses of the records that Free is about to destroy.
  m_pendingTransitions.clear();
  m_pendingLODs.clear();
  m_defList.Free();
}

// ---- State transitions ---------------------------------------------------------------------

void StateTransitionHandler::Notify(const ResourceId&, const ResourceNotifyParams& params) {
  m_pendingTargets.clear();
  m_defList.Allocate(params.count, "SOBStateTransitionType");
}

bool StateTransitionHandler::BeginResource(const ResourceId&, int id) {
  State::Transition* record = m_defList.Begin();
  if (TooMany(record, "SOBStateTransitionType", m_defList.GetCapacity(), id)) return false;
  record->m_id = uint32_t(id);
  return true;
}

void StateTransitionHandler::ProcessField(const ResourceId&, int, const ResourceField& field) {
  State::Transition* record = m_defList.Current();
  if (!record) return;
  switch (field.GetID()) {
    case kFieldToState:
      // The target is given by name, so the hash of that name has to equal the id of the state's
      // resource. A repeated field replaces the earlier target, unlike the pending lists of a
      // state, which grow.
      m_pendingTargets[record] = CRCOf(field.GetString());
      break;
    case kFieldEvent:
      record->m_eventNameCRC = CRCOf(field.GetString());
      break;
    case kFieldAction:
      // Each action field adds a line: fields "a" and "b" give "a\nb". If memory runs out, that
      // line is missing and the earlier ones remain.
      AppendActionLine(record->m_action, field.GetString());
      break;
    default:
      break;
  }
}

State::Transition* StateTransitionHandler::Find(uint32_t id) const {
  return m_defList.Find(id, [](const State::Transition& r) { return r.GetID(); });
}

void StateTransitionHandler::FixupPointers(const StateHandler& states) {
  for (int32_t i = 0; i < m_defList.GetUsed(); ++i) {
    State::Transition* t = m_defList.At(i);
    auto it = m_pendingTargets.find(t);
    // A transition without a target field and one whose id matches no state both end with null.
    t->m_pTransitionToState = it != m_pendingTargets.end() ? states.Find(it->second) : nullptr;
    if (!t->m_pTransitionToState) {
      SysPrintMsg("SmartObject: transition %08x leads to no state of the stream; it never fires\n", t->m_id);
    }
  }
  m_pendingTargets.clear();
}

void StateTransitionHandler::DeleteRecords() {
  m_pendingTargets.clear();
  m_defList.Free();
}

// ---- Definitions ---------------------------------------------------------------------------

TriggerObject* DefinitionHandler::s_SOBMinimumHits = nullptr;
// Static because SetMinimumHits is called without a handler object. Its keys point into the
// definitions array, so ForgetPending has to empty it before that array is freed.
std::map<Definition*, uint32_t> DefinitionHandler::m_minHitListTemp;

// This object handles the definitions itself and its members handle the other types, so all the
// records that point to each other have one owner.
DefinitionHandler::DefinitionHandler() {
  using Velmora::ResourceManager;
  ResourceManager::Register(*this, ResourceId("SmartObjectType"));
  ResourceManager::Register(m_hitPointThresholdHandler, ResourceId("SOBHitPointThresholdType"));
  ResourceManager::Register(m_stateHandler, ResourceId("SOBStateType"));
  ResourceManager::Register(m_lodLevelHandler, ResourceId("SOBLODLevelType"));
  ResourceManager::Register(m_stateTransitionHandler, ResourceId("SOBStateTransitionType"));
  ResourceManager::Register(m_customPropertyHandler, ResourceId("SOBCustomPropertyType"));
}

// The member lists would free their records anyway, but the static m_minHitListTemp is not a
// member and must not keep pointers to this handler's definitions.
DefinitionHandler::~DefinitionHandler() { DeleteDefinitions(); }

void DefinitionHandler::Notify(const ResourceId&, const ResourceNotifyParams& params) {
  ForgetPending();
  m_defList.Allocate(params.count, "SmartObjectType");
}

bool DefinitionHandler::BeginResource(const ResourceId&, int id) {
  Definition* record = m_defList.Begin();
  if (TooMany(record, "SmartObjectType", m_defList.GetCapacity(), id)) return false;
  record->m_crc = uint32_t(id);
  return true;
}

void DefinitionHandler::ProcessField(const ResourceId&, int, const ResourceField& field) {
  Definition* def = m_defList.Current();
  if (!def) return;
  switch (field.GetID()) {
    case kFieldState:
      m_pendingStates[def].push_back(field.GetCRC(0));
      break;
    case kFieldThresholdEvent:
      m_pendingThresholds[def].push_back(field.GetCRC(0));
      break;
    case kFieldHitPoints:
      def->m_hitPoints = uint32_t(field.GetInt32(0));
      break;
    case kFieldMinimumHit: {
      const char* name = field.GetString();
      // With the tuning object present the value is looked up by name at once. Otherwise the hash
      // of the name is kept, and SetMinimumHits uses it as the key when the object arrives.
      if (s_SOBMinimumHits) {
        def->m_minimumHit = uint16_t(s_SOBMinimumHits->GetFlexProp().GetInt(name));
      } else {
        m_minHitListTemp[def] = CRCOf(name);
      }
      break;
    }
    case kFieldFadeOut:
      def->m_fadeOutDistance = float(field.GetInt32(0));
      break;
    default:
      break;
  }
}

void DefinitionHandler::EndResource(const ResourceId&, int) {
  // True only when the last announced slot has been filled. If fewer definitions arrive than
  // announced, nothing is linked or initialised.
  if (m_defList.GetUsed() == m_defList.GetCapacity()) Link();
}

void DefinitionHandler::Link() {
  // These are the announced counts, taken from the capacities, not the numbers of records actually
  // read.
  SysPrintMsg("Total counts for SOB data:\nSOBs:%d\nLODLevels:%d\nStates:%d\nStateTransitions:%d\n",
              m_defList.GetCapacity(), m_lodLevelHandler.GetCount(), m_stateHandler.GetCount(),
              m_stateTransitionHandler.GetCount());
  DoPostResourceStreamLoadTasks();
  // Comes after all the fix-ups, so each definition starts with its state, transition and LOD
  // links complete.
  for (int32_t i = 0; i < m_defList.GetUsed(); ++i) m_defList.At(i)->Initialize();
}

Definition* DefinitionHandler::GetDefinition(uint32_t id) const {
  return m_defList.Find(id, [](const Definition& r) { return r.GetCRC(); });
}

// Each step looks up the others' records by the ids that BeginResource stored, so none has to wait
// for another's links. Run it once per load: the steps clear their links first and their pending
// ids last, so a repeat would leave empty lists and null targets.
void DefinitionHandler::DoPostResourceStreamLoadTasks() {
  FixupPointers();
  m_stateHandler.FixupPointers(m_lodLevelHandler, m_stateTransitionHandler);
  m_stateTransitionHandler.FixupPointers(m_stateHandler);
}

void DefinitionHandler::FixupPointers() {
  for (int32_t i = 0; i < m_defList.GetUsed(); ++i) {
    Definition* def = m_defList.At(i);
    def->m_thresholdEvents.clear();
    LinkPending(m_pendingThresholds, def, def->m_crc, m_hitPointThresholdHandler, "definition", "threshold",
                [def](HitPointThresholdEvent* event) {
                  // After every entry of a lower or equal threshold: sorted, equal ones in data order.
                  auto at = def->m_thresholdEvents.begin();
                  while (at != def->m_thresholdEvents.end() && (*at)->m_threshold <= event->m_threshold) ++at;
                  // Thresholds read as 50, 20, 50 end up as 20, 50, 50, with the first 50 read
                  // still ahead of the second.
                  def->m_thresholdEvents.insert(at, event);
                });
    def->m_stateList.clear();
    def->m_pInitialState = nullptr;
    LinkPending(m_pendingStates, def, def->m_crc, m_stateHandler, "definition", "state", [def](State* state) {
      def->m_stateList.push_back(state);
      // If several states carry the flag, the last one in data order wins; if none does, the
      // pointer stays null.
      if (state->GetProperties().IsInitialState()) def->m_pInitialState = state;
    });
  }
  m_pendingThresholds.clear();
  m_pendingStates.clear();
}

void DefinitionHandler::ForgetPending() {
  m_pendingThresholds.clear();
  m_pendingStates.clear();
  // Pending minimum hits name records of the definitions array, which are about to go.
  m_minHitListTemp.clear();
}

void DefinitionHandler::DeleteDefinitions() {
  // Goes first, while the definitions that the pending maps point to still exist.
  ForgetPending();
  m_defList.Free();
  m_hitPointThresholdHandler.DeleteRecords();
  m_stateHandler.DeleteRecords();
  m_lodLevelHandler.DeleteRecords();
  m_stateTransitionHandler.DeleteRecords();
}

// A null object only clears the pointer; the waiting definitions stay in the list for a later
// object.
void DefinitionHandler::SetMinimumHits(TriggerObject* tuning) {
  s_SOBMinimumHits = tuning;
  if (!tuning) return;
  for (const auto& [def, key] : m_minHitListTemp) {
    def->m_minimumHit = uint16_t(tuning->GetFlexProp().GetInt(int(key)));
  }
  // Every waiting definition has its value now, and those read from here on take theirs directly
  // in ProcessField.
  m_minHitListTemp.clear();
}

// Minimum hits already stored in definitions stay. Definitions read after this wait in
// m_minHitListTemp until SetMinimumHits gets a new object.
void DefinitionHandler::ResetMinimumHits() { s_SOBMinimumHits = nullptr; }

}  // namespace SmartObject
