#pragma once
// The rig manager's own side: rigs and collections as the manager files them, and the resource
// handler that reads the six rig resource types.

#include <memory>

#include "ai/runtimerig.h"
#include "character/skeleton.h"
#include "loading/resourcemanager/resourcemanager.h"

namespace AI::RuntimeRig {

class RigInstancePrivate : public IRigInstance {
 public:
  RigInstancePrivate() = default;

  // Stores the definition and gives the rig the definition's flags.
  void SetDefinition(RigDefinition* definition);
  // Makes this rig a copy of the template: its definition, flags (without the template bit), pose
  // and name; the template remembers it as its latest copy.
  void SetTemplate(RigInstancePrivate* templateRig);
  RigInstancePrivate* GetTemplate() const { return m_pTemplate; }
  RigInstancePrivate* GetNext() const { return m_pNext; }
  void SetNext(RigInstancePrivate* next) { m_pNext = next; }
  RigInstancePrivate*& NextLink() { return m_pNext; }
  // The loaded fields of a staging record.
  void CopyLoaded(const RigInstancePrivate& from);
  RigCollectionPrivate* GetCollection() const { return m_pCollection; }
  void SetCollection(RigCollectionPrivate* collection) { m_pCollection = collection; }
  // Staging: the names the resource gives, resolved when the rig is added and at fix-up.
  void SetName(uint32_t name) { m_name = name; }
  void SetRotationAndPosition(const CQuaternion& rotation, const CVector3& position) {
    m_rotation = rotation;
    m_position = position;
  }
  void SetFlagBits(unsigned flags) { m_flags |= flags; }
  // The copy a template made last.
  RigInstancePrivate* GetLatestCopy() const { return m_pTemplate; }
  // Turns the neighbour names into rigs of the same collection (none when it has no such rig).
  void FixupNeighbours();
  void NormaliseRotation() { m_rotation.Normalize(); }

  uint32_t m_collectionName = 0;
  uint32_t m_definitionName = 0;
  uint32_t m_neighbourNames[2] = {};

 private:
  RigInstancePrivate* m_pNext = nullptr;
  RigCollectionPrivate* m_pCollection = nullptr;
};

class RigCollectionPrivate : public IRigCollection {
 public:
  void SetName(uint32_t name) { m_name = name; }
  // A copy of the template's name, flags, values, rotation and position, with no rigs.
  void CopyHeaderFrom(const RigCollectionPrivate& from);
  void SetValues(float value, int32_t intValue) {
    m_value = value;
    m_intValue = intValue;
  }
  void PushRig(RigInstancePrivate* rig);
  RigInstancePrivate* GetRigByName(uint32_t name) const;
  RigCollectionPrivate* GetNextDynamic() const { return m_pNextDynamic; }
  void SetNextDynamic(RigCollectionPrivate* next) { m_pNextDynamic = next; }
  RigCollectionPrivate*& NextDynamicLink() { return m_pNextDynamic; }
  void ClearRigs() { m_pFirstRig = nullptr; }
  float GetValue() const { return m_value; }
  int32_t GetIntValue() const { return m_intValue; }
};

// The level's loaded rigs are one array in the virtual-memory heap, with the level's other large
// data; the deleter runs the rigs' destructors and gives the block back.
struct RigArrayDeleter {
  size_t count = 0;
  void operator()(RigInstancePrivate* rigs) const;
};
using RigArray = std::unique_ptr<RigInstancePrivate[], RigArrayDeleter>;
// `count` constructed rigs; null when neither heap has the room.
RigArray MakeRigArray(size_t count);

class RigManagerPrivate : public RigManager, public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // The collection every rig of which is hooked at fix-up.
  static constexpr uint32_t kHookedCollection = 0x2c5b2a96;

  ~RigManagerPrivate() override;

  IRigCollection* CreateCollection(uint32_t name) override;
  void DestroyCollection(IRigCollection* collection) override;
  IRigInstance* CreateRig(uint32_t definition) override;
  void DestroyRig(IRigInstance* rig) override;
  void RunQuery(RigQuery& query) override;
  void ClearQueryCache() override;
  void LockDestruction() override;
  bool CanDestroy() const override { return m_canDestroy; }
  void UnLockDestruction() override;
  uint32_t GetAssociatedAnimationPackage(uint32_t definition) const override;

  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A resource that finds its array full is refused with a debug print.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  // An alias or rig whose definition or collection is not loaded yet, and an alias beyond its
  // definition's count, are skipped with a debug print.
  void EndResource(const Id& type, int id) override;

  void RegisterTypes();
  void FixupLoaded();
  // Where the alias stands and faces relative to its rig, and its core pose, as the animation
  // (package, animation) leaves the anchor joint: at its start for an entry, at its end for an
  // exit, played over the level's rig skeleton. Nothing without that skeleton or the animation.
  void QueryAnimationInfo(uint32_t package, uint32_t animation, bool isExit, AliasDefinition& alias);
  // The skeleton the aliases are measured over, from the first definition that names one; null
  // before that and after the fix-up.
  const Dornal::Character::Skeleton* GetSkeleton() const { return m_pSkeleton.get(); }
  void DestroyDynamic();
  void FreeLoaded();
  // Empties the cache without a note in the call log (rigs that go do this).
  void ForgetCachedQueries();

  RigDefinition* GetRigDefinitionByName(uint32_t name) const;
  RigCollectionPrivate* GetCollectionByName(uint32_t name) const;
  int GetNumDefinitions() const { return m_numDefinitionsAdded; }
  int GetNumCollections() const { return m_numCollectionsAdded; }
  int GetNumRigs() const { return m_numRigsAdded; }
  const RigDefinition* GetDefinition(int i) const { return i < m_numDefinitionsAdded ? &m_definitions[i] : nullptr; }
  RigCollectionPrivate* GetCollection(int i) const {
    return i < m_numCollectionsAdded ? &m_collections[i] : nullptr;
  }

 private:
  enum Kind { kDefinition, kEntry, kExit, kTemplate, kCollection, kInstance, kNumKinds, kUnknown = kNumKinds };
  struct CacheEntry {
    bool inUse = false;
    RigQuery query;
  };

  static Kind KindOf(const Id& type);
  bool Allocate();
  bool HasRoomFor(Kind kind) const;
  void ProcessDefinitionField(const Field& field);
  void ProcessAliasField(Kind kind, const Field& field);
  void ProcessRigField(const Field& field);
  void ProcessCollectionField(const Field& field);
  void AddDefinition();
  void AddAlias(Kind kind);
  void AddRig(Kind kind);
  void AddCollection();
  // A definition's "Skeleton" field, while no skeleton is loaded.
  void LoadSkeleton(const Field& field);
  // The aliases whose animations the packages have take their poses and direction bits from
  // them; exits of scene definitions keep theirs.
  void MeasureAliases();
  void MeasureAlias(const RigDefinition& definition, AliasDefinition& alias, bool isExit);
  RigInstancePrivate* PopDynamicRig();
  void PushDynamicRig(RigInstancePrivate* rig);

  // Announced by Notify: definitions, entries, exits, collections, rigs (templates and instances).
  int m_counts[kNumKinds] = {};
  int m_numDefinitionsAdded = 0, m_numEntriesAdded = 0, m_numExitsAdded = 0;
  int m_numEntriesGiven = 0, m_numExitsGiven = 0;  // handed out as definitions' slices
  int m_numCollectionsAdded = 0, m_numRigsAdded = 0;
  std::unique_ptr<RigDefinition[]> m_definitions;
  std::unique_ptr<AliasDefinition[]> m_entries;
  std::unique_ptr<AliasDefinition[]> m_exits;
  std::unique_ptr<RigCollectionPrivate[]> m_collections;
  RigArray m_rigs;
  RigCollectionPrivate* m_pDynamicCollections = nullptr;
  RigInstancePrivate* m_pDynamicRigs = nullptr;
  bool m_allocated = false;
  bool m_canDestroy = true;
  CacheEntry m_cache[2];
  // Staging records, one per resource type.
  RigDefinition m_stagingDefinition;
  AliasDefinition m_stagingEntry;
  AliasDefinition m_stagingExit;
  RigInstancePrivate m_stagingRig;
  RigCollectionPrivate m_stagingCollection;
  // Bound to data that stays with the level's assets.
  std::unique_ptr<Dornal::Character::Skeleton> m_pSkeleton;
};

// The manager as its handler; made on first use.
RigManagerPrivate& GetRigManagerPrivate();

}  // namespace AI::RuntimeRig
