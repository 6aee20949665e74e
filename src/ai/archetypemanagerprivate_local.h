#pragma once
// The archetype manager's resource handler and table, inside the AI module.

#include "ai/archetypemanager.h"
#include "loading/resourcemanager/resourcemanager.h"

class CArchetypeManagerPrivate : public AI::Archetype::CArchetypeManager, public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  ~CArchetypeManagerPrivate() override { FreeRecords(); }
  const ::Archetype* GetArchetype(unsigned int id, const char* name) override;

  // Room for the announced count, cleared; a stream read before is replaced.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A resource beyond the announced count is refused (debug print) and its fields skipped.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;

  void FreeRecords();
  int GetNumRecords() const { return m_count; }

 private:
  ::Archetype* m_pRecords = nullptr;
  int32_t m_count = 0;
  int32_t m_readIndex = 0;
  ::Archetype* m_pCurrent = nullptr;
};
