/*
 * Reads the level's tactics lists and finds them again by id. The resource manager announces a
 * count through Notify, which allocates the lists; then each list goes through BeginResource,
 * ProcessField and EndResource, with m_pCurrent marking the one being filled and m_readIndex the
 * next free place. Tactic names arrive as CRCs and are turned into singleton pointers while
 * loading, so a search never looks up a name.
 */
#include "ai/tacticmanager.h"

#include <new>

#include "ai/ambientictactic_local.h"
#include "ai/calllog_local.h"
#include "ai/closecombattactic_local.h"
#include "ai/coverpointtactic_local.h"
#include "ai/creativemanager_local.h"
#include "ai/fixedfiretactic_local.h"
#include "ai/hitreactiontactic.h"
#include "ai/hotspottactic_local.h"
#include "ai/mmgtactic_local.h"
#include "ai/pathfindertactic_local.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"

namespace {

// The tactics built into the program, by class name. A tactic not built yet has no instance: a
// list naming it holds null there, which the search passes over.
struct BuiltInTactic {
  const char* className;
  ITactic* (*getInstance)();
};

// Gives each GetInstance the same signature: they return their own class, while the table needs
// one function type returning ITactic.
template <class Tactic>
ITactic* InstanceOf() {
  return Tactic::GetInstance();
}

// The string is what a CRC is matched against, so it must be spelled as in the level's data,
// without the namespace: "MMGTactic" for AI::MMGTactic.
constexpr BuiltInTactic kBuiltInTactics[] = {
    {"CloseCombatTactic", InstanceOf<CloseCombatTactic>},
    {"AgonyTactic", InstanceOf<AgonyTactic>},
    {"HotSpotTactic", InstanceOf<HotSpotTactic>},
    {"CoverPointTactic", InstanceOf<CoverPointTactic>},
    {"AmbientICSTactic", InstanceOf<AI::AmbientICSTactic>},
    {"TacticVehiclePathFinder", InstanceOf<TacticVehiclePathFinder>},
    {"TacticHitReaction", InstanceOf<TacticHitReaction>},
    {"FixedFireTactic", InstanceOf<FixedFireTactic>},
    {"MMGTactic", InstanceOf<AI::MMGTactic>},
    {"TacticPathFinder", InstanceOf<TacticPathFinder>},
};

}  // namespace

TacticManager* TacticManager::s_pInstance = nullptr;

void TacticManager::InitClass() {
  AI::CallLog::Record("TacticManager::InitClass");
  if (s_pInstance) return;
  s_pInstance = new TacticManager;
  Velmora::ResourceManager::Register(*s_pInstance, Id("TacticsListType"));
}

void TacticManager::Startup() { AI::CallLog::Record("TacticManager::Startup"); }

void TacticManager::Reset() { AI::CallLog::Record("TacticManager::Reset"); }

void TacticManager::Shutdown() {
  AI::CallLog::Record("TacticManager::Shutdown");
  if (s_pInstance) s_pInstance->DestroyLists();
}

// Pointers handed out by GetTacticList dangle after this. The tactics themselves survive, as the
// lists do not own them.
void TacticManager::DestroyLists() {
  delete[] m_pLists;
  m_pLists = nullptr;
  m_count = 0;
  m_readIndex = 0;
  m_pCurrent = nullptr;
}

void TacticManager::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  DestroyLists();
  if (params.count <= 0) return;
  m_pLists = new (std::nothrow) TacticsList[params.count];
  // A failed allocation leaves the count at 0, so BeginResource refuses each list instead of
  // writing through null.
  m_count = m_pLists ? params.count : 0;
  SysPrintMsg("TacticManager: %d tactics lists in the level\n", m_count);
}

bool TacticManager::BeginResource(const Id& /*type*/, int id) {
  if (m_readIndex >= m_count) {
    SysPrintMsg("TacticManager: tactics list 0x%08x beyond the announced count (%d) refused\n", unsigned(id), m_count);
    m_pCurrent = nullptr;
    return false;
  }
  m_pCurrent = &m_pLists[m_readIndex];
  m_pCurrent->SetCrc(uint32_t(id));
  return true;
}

void TacticManager::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  if (!m_pCurrent || field.GetID() != kFieldTactic) return;
  const uint32_t count = field.GetCount();
  // An unknown CRC is added as a null entry and still uses up one of the list's places.
  for (uint32_t i = 0; i < count; ++i) m_pCurrent->AddTactic(GetTacticByCRC(field.GetCRC(i)));
}

void TacticManager::EndResource(const Id& /*type*/, int /*id*/) {
  // A refused list never became current, so it does not advance the read index.
  if (!m_pCurrent) return;
  m_pCurrent = nullptr;
  ++m_readIndex;
}

// With duplicate ids the first list read wins. The early return for an empty level also protects
// the fallback to list 0.
TacticsList* TacticManager::GetTacticList(uint32_t id, const char* /*name*/) {
  if (m_count == 0) return nullptr;
  for (int i = 0; i < m_count; ++i) {
    if (m_pLists[i].GetCrc() == id) return &m_pLists[i];
  }
  return &m_pLists[0];
}

ITactic* TacticManager::GetTacticByCRC(uint32_t crc) {
  for (const BuiltInTactic& tactic : kBuiltInTactics) {
    // Built-in names are tried first, so a creative tactic with the same name CRC is never
    // reached.
    if (Qel::CRC32::CalcString(tactic.className) == crc) return tactic.getInstance ? tactic.getInstance() : nullptr;
  }
  AI::Creative::Manager* creative = AI::Creative::Manager::GetSingleton();
  return creative ? creative->GetTactic(crc) : nullptr;
}
