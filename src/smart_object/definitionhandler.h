#pragma once
// The resource handlers that read smart-object definitions from the level's resource stream.
// Each record-making handler fills a fixed array sized by the stream's announced count; when
// the last announced definition ends, the fix-ups turn the ids the records name into pointers
// and the definitions build their run-time states. A reference that names no record of its
// type is left out (debug print), so every linked pointer is valid.
//
// Types: "SmartObjectType" (definitions), "SOBHitPointThresholdType", "SOBStateType",
// "SOBLODLevelType", "SOBStateTransitionType", "SOBCustomPropertyType" (read and ignored).

#include <cstdint>
#include <map>
#include <vector>

#include "loading/resourcemanager/resourcemanager.h"
#include "smart_object/definition.h"
#include "smart_object/definitionlist_local.h"

class TriggerObject;

namespace SmartObject {

using ResourceId = Velmora::ResourceManager::Id;
using ResourceField = Velmora::ResourceManager::Field;
using ResourceNotifyParams = Velmora::ResourceManager::NotifyParams;

// Resources beyond the announced count are refused (BeginResource false, debug print): the
// stream reader then skips them whole.
class HitPointThresholdHandler : public Velmora::ResourceManager::Handler {
 public:
  void Notify(const ResourceId& type, const ResourceNotifyParams& params) override;
  bool BeginResource(const ResourceId& type, int id) override;
  void ProcessField(const ResourceId& type, int id, const ResourceField& field) override;

  // The first record with the id, or null.
  HitPointThresholdEvent* Find(uint32_t id) const;
  int32_t GetCount() const { return m_defList.GetCapacity(); }
  void DeleteRecords() { m_defList.Free(); }

 private:
  DefinitionList<HitPointThresholdEvent> m_defList;
};

class LODLevelHandler : public Velmora::ResourceManager::Handler {
 public:
  void Notify(const ResourceId& type, const ResourceNotifyParams& params) override;
  bool BeginResource(const ResourceId& type, int id) override;
  void ProcessField(const ResourceId& type, int id, const ResourceField& field) override;
  // Binds the LOD's textures to its skinned mesh, in list order.
  void EndResource(const ResourceId& type, int id) override;

  State::LOD* Find(uint32_t id) const;
  int32_t GetCount() const { return m_defList.GetCapacity(); }
  void DeleteRecords() { m_defList.Free(); }

 private:
  DefinitionList<State::LOD> m_defList;
};

class StateTransitionHandler;

class StateHandler : public Velmora::ResourceManager::Handler {
 public:
  void Notify(const ResourceId& type, const ResourceNotifyParams& params) override;
  bool BeginResource(const ResourceId& type, int id) override;
  void ProcessField(const ResourceId& type, int id, const ResourceField& field) override;

  State* Find(uint32_t id) const;
  int32_t GetCount() const { return m_defList.GetCapacity(); }
  // Each state's transition and LOD lists from its pending ids; then the pending ids go.
  void FixupPointers(const LODLevelHandler& lods, const StateTransitionHandler& transitions);
  void DeleteRecords();

 private:
  DefinitionList<State> m_defList;
  std::map<State*, std::vector<uint32_t>> m_pendingTransitions;
  std::map<State*, std::vector<uint32_t>> m_pendingLODs;
};

class StateTransitionHandler : public Velmora::ResourceManager::Handler {
 public:
  void Notify(const ResourceId& type, const ResourceNotifyParams& params) override;
  bool BeginResource(const ResourceId& type, int id) override;
  void ProcessField(const ResourceId& type, int id, const ResourceField& field) override;

  State::Transition* Find(uint32_t id) const;
  int32_t GetCount() const { return m_defList.GetCapacity(); }
  // Each transition's target from its pending id; then the pending ids go.
  void FixupPointers(const StateHandler& states);
  void DeleteRecords();

 private:
  DefinitionList<State::Transition> m_defList;
  std::map<State::Transition*, uint32_t> m_pendingTargets;
};

// Read and ignored: only the announced count is kept.
class LODTransitionHandler : public Velmora::ResourceManager::Handler {
 public:
  void Notify(const ResourceId&, const ResourceNotifyParams& params) override { m_count = params.count; }
  int32_t GetCount() const { return m_count; }

 private:
  int32_t m_count = 0;
};

class CustomPropertyHandler : public Velmora::ResourceManager::Handler {
 public:
  void Notify(const ResourceId&, const ResourceNotifyParams& params) override { m_count = params.count; }
  int32_t GetCount() const { return m_count; }

 private:
  int32_t m_count = 0;
};

class DefinitionHandler : public Velmora::ResourceManager::Handler {
 public:
  // Registers the six smart-object types with the resource manager (once per program: the
  // first registration of a type stays).
  DefinitionHandler();
  ~DefinitionHandler() override;
  DefinitionHandler(const DefinitionHandler&) = delete;
  DefinitionHandler& operator=(const DefinitionHandler&) = delete;

  void Notify(const ResourceId& type, const ResourceNotifyParams& params) override;
  bool BeginResource(const ResourceId& type, int id) override;
  void ProcessField(const ResourceId& type, int id, const ResourceField& field) override;
  // At the end of the last announced definition: links everything and builds the run-time
  // states.
  void EndResource(const ResourceId& type, int id) override;

  // The definition with the id, or null.
  Definition* GetDefinition(uint32_t id) const;
  int32_t GetNumberOfDefinitions() const { return m_defList.GetUsed(); }
  Definition* GetDefinitionAt(int32_t i) const { return m_defList.At(i); }

  void DoPostResourceStreamLoadTasks();
  void FixupPointers();
  // Frees every record of the six types; the level's smart objects are gone by then.
  void DeleteDefinitions();

  // Creation callback of the "SOBMinimumHits" tuning object: resolves the minimum hits read
  // before it existed.
  static void SetMinimumHits(TriggerObject* tuning);
  static void ResetMinimumHits();

  // The level's minimum-hit tuning object, or null.
  static TriggerObject* s_SOBMinimumHits;
  // Definitions whose "minimum_hit" waits for the tuning object: definition -> property key.
  static std::map<Definition*, uint32_t> m_minHitListTemp;

  const HitPointThresholdHandler& GetHitPointThresholdHandler() const { return m_hitPointThresholdHandler; }
  const StateHandler& GetStateHandler() const { return m_stateHandler; }
  const LODLevelHandler& GetLODLevelHandler() const { return m_lodLevelHandler; }
  const StateTransitionHandler& GetStateTransitionHandler() const { return m_stateTransitionHandler; }

 private:
  void Link();
  // Drops the pending ids that name records of the definitions array.
  void ForgetPending();

  DefinitionList<Definition> m_defList;
  HitPointThresholdHandler m_hitPointThresholdHandler;
  StateHandler m_stateHandler;
  LODLevelHandler m_lodLevelHandler;
  LODTransitionHandler m_lodTransitionHandler;
  CustomPropertyHandler m_customPropertyHandler;
  StateTransitionHandler m_stateTransitionHandler;
  std::map<Definition*, std::vector<uint32_t>> m_pendingThresholds;
  std::map<Definition*, std::vector<uint32_t>> m_pendingStates;
};

}  // namespace SmartObject
