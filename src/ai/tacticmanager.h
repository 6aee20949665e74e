#pragma once
// The level's tactics lists: the handler of the "TacticsListType" resources, which name their
// tactics by the CRC-32 of the class name, and the lookup brains make by their archetype's list.

#include <cstdint>

#include "ai/tacticslist.h"
#include "loading/resourcemanager/resourcemanager.h"

class TacticManager : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  // The field of a list's tactics, one class-name CRC per value, in priority order.
  static constexpr uint32_t kFieldTactic = 0x9860cdd2;  // "Tactic"

  // Creates the manager once and registers it as the handler of "TacticsListType".
  static void InitClass();
  // Null before InitClass.
  static TacticManager* GetInstance() { return s_pInstance; }
  static void Startup();
  static void Reset();
  // Destroys the level's lists.
  static void Shutdown();

  ~TacticManager() override { DestroyLists(); }

  // Room for the announced count of lists; lists read before are replaced.
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;
  // A list beyond the announced count is refused (debug print) and its fields skipped.
  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;

  // The list of that id; an id the level does not carry gives the first list. Null when the level
  // carries none. The name is not used.
  TacticsList* GetTacticList(uint32_t id, const char* name);
  // A built-in tactic by the CRC-32 of its class name, else a creative tactic; null for a name
  // neither knows.
  static ITactic* GetTacticByCRC(uint32_t crc);
  int GetNumLists() const { return m_count; }

 private:
  void DestroyLists();

  static TacticManager* s_pInstance;
  TacticsList* m_pLists = nullptr;
  int32_t m_count = 0;
  int32_t m_readIndex = 0;
  TacticsList* m_pCurrent = nullptr;
};
