/*
 * Collects the level's gun definitions in one array and finds them by name. Loading depends on
 * order: Notify adds up the announced counts, the first BeginResource allocates the array for the
 * total, ProcessField fills a staging record and EndResource copies that record into the next
 * slot. Shutdown empties the table but keeps the registered handler, so counting can start again
 * from zero. Pointers returned by a lookup point into the array and end with it.
 */
#include "ai/mmgmanager.h"

#include <memory>
#include <new>

#include "ai/calllog_local.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/resourcemanager.h"

namespace AI::RuntimeRig {

MMGManager* g_MMGManager = nullptr;

namespace {

using Velmora::ResourceManager;

// The manager as the handler of "MMGDefinitionType": counts from Notify, the array made at the
// first resource, one staging record filed at each resource's end.
class MMGManagerPrivate : public MMGManager, public ResourceManager::Handler {
 public:
  MMGDefinition* Find(uint32_t name) override {
    for (int i = 0; i < m_numAdded; ++i)
      if (m_definitions[i].name == name) return &m_definitions[i];
    return nullptr;
  }
  int GetNumDefinitions() const override { return m_numAdded; }

  void Notify(const ResourceManager::Id& /*type*/, const ResourceManager::NotifyParams& params) override {
    if (params.count <= 0) return;
    if (m_allocated) {
      SysPrintMsg("MMGManager: %d definitions announced after loading began are refused\n", int(params.count));
      return;
    }
    // Announcements add up until the array is made: 3 and then 2 give room for 5.
    m_numAnnounced += params.count;
  }

  // A definition beyond the announced count is refused (debug print) and its fields skipped.
  bool BeginResource(const ResourceManager::Id& /*type*/, int id) override {
    if (!m_allocated && !Allocate()) return false;
    if (m_numAdded >= m_numAnnounced) {
      SysPrintMsg("MMGManager: definition 0x%08x beyond the announced count (%d) refused\n", unsigned(id),
                  m_numAnnounced);
      return false;
    }
    // A fresh record, so a field this resource leaves out reads 0 and not the value of the
    // resource before it.
    m_staging = MMGDefinition{};
    m_staging.name = uint32_t(id);
    return true;
  }

  void ProcessField(const ResourceManager::Id& /*type*/, int /*id*/, const ResourceManager::Field& field) override {
    // Field ids that SlotOf does not know give null and are skipped.
    if (uint32_t* slot = SlotOf(field.GetID())) *slot = uint32_t(field.GetInt32(0));
  }

  void EndResource(const ResourceManager::Id& /*type*/, int /*id*/) override {
    if (m_numAdded < m_numAnnounced) m_definitions[m_numAdded++] = m_staging;
  }

  void Free() {
    m_definitions.reset();
    m_numAnnounced = 0;
    m_numAdded = 0;
    m_allocated = false;
  }

 private:
  bool Allocate() {
    // Set before the attempt, so allocation is tried once per load. After a failure the announced
    // count is 0, and later resources are refused by the count check in BeginResource.
    m_allocated = true;
    if (m_numAnnounced <= 0) return true;
    m_definitions.reset(new (std::nothrow) MMGDefinition[size_t(m_numAnnounced)]);
    if (m_definitions) return true;
    SysPrintMsg("MMGManager: out of memory for %d definitions\n", m_numAnnounced);
    m_numAnnounced = 0;
    return false;
  }

  uint32_t* SlotOf(uint32_t fieldId) {
    switch (fieldId) {
      case kFieldRigDefinition:
        return &m_staging.rigDefinition;
      case kFieldPlayerGun:
        return &m_staging.playerGun;
      case kFieldNPCWeapon:
        return &m_staging.npcWeapon;
      case kFieldStaticObjectA:
        return &m_staging.staticObjectA;
      case kFieldStaticObjectB:
        return &m_staging.staticObjectB;
      default:
        return nullptr;
    }
  }

  int m_numAnnounced = 0;
  int m_numAdded = 0;
  std::unique_ptr<MMGDefinition[]> m_definitions;
  bool m_allocated = false;
  MMGDefinition m_staging;
};

// The downcast holds as long as g_MMGManager points only to what InitClass stores there. Before
// InitClass it gives null.
MMGManagerPrivate* Private() { return static_cast<MMGManagerPrivate*>(g_MMGManager); }

}  // namespace

bool MMGManager::InitClass() {
  CallLog::Record("MMGManager::InitClass");
  // A repeated call finds the manager in place and does not register a second handler.
  if (!g_MMGManager) {
    auto* manager = new (std::nothrow) MMGManagerPrivate;
    if (!manager) return false;
    g_MMGManager = manager;
    ResourceManager::Register(*manager, ResourceManager::Id("MMGDefinitionType"));
  }
  return true;
}

void MMGManager::Startup() { CallLog::Record("MMGManager::Startup"); }

void MMGManager::Reset() { CallLog::Record("MMGManager::Reset"); }

void MMGManager::Shutdown() {
  CallLog::Record("MMGManager::Shutdown");
  if (MMGManagerPrivate* manager = Private()) manager->Free();
}

MMGManager* MMGManager::GetSingleton() { return g_MMGManager; }

MMGDefinition* MMGManager::FindMMGDefinition(uint32_t name) {
  return g_MMGManager ? g_MMGManager->Find(name) : nullptr;
}

}  // namespace AI::RuntimeRig
