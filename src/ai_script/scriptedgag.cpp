/*
 * Builds gags from property records and plays them on actors. AICreateGagAction turns each record
 * into an action and files it in a table sorted by name CRC, where each gag owns its actions
 * sorted by index. An actor's run enters through StartAction and resumes through NextAction; both
 * only choose a starting entry and leave the loop to RunFrom. The caller's index carries the
 * position between those calls.
 */
#include "ai_script/scriptedgag.h"

#include <algorithm>

#include "ai_script/gagactor.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"

namespace {

constexpr uint32_t kGagNameKey = 0x2b2fed0f;
// Above the int range: the cast to int for the property lookup gives a negative key with the same
// 32 bits.
constexpr uint32_t kGagIndexKey = 0xecea0cc7;

// The level's gags by name CRC (unsigned order); null outside a level.
std::vector<std::pair<uint32_t, CScriptedGag*>>* g_pMapGags = nullptr;

// Its constructor links it into the callback list; a script name such as "Action_12" is cut at the
// "_" and so reaches AICreateGagAction.
const PropertyCreationCallbackObject s_actionCallback("Action", AICreateGagAction);

// Gives the first entry whose CRC is not below the key, which is also where a new one must be
// inserted to keep the order. The caller compares the CRC itself and makes sure the table exists.
auto FindSlot(uint32_t nameCrc) {
  return std::lower_bound(g_pMapGags->begin(), g_pMapGags->end(), nameCrc,
                          [](const auto& entry, uint32_t key) { return entry.first < key; });
}

}  // namespace

void CScriptedGagAction::DestroyGagAction(CScriptedGagAction* action) { delete action; }

void CScriptedGagAction::StartAction(IGagActor& actor, bool& doContinue) {
  // The state reads "Running" only during the call below; an action that made its actor wait is
  // already "Stopped".
  m_state = RUNNING;
  StartGagAction(actor, doContinue);
  m_state = STOPPED;
}

CScriptedGag::~CScriptedGag() {
  for (Entry& e : m_actions) CScriptedGagAction::DestroyGagAction(e.second);
}

void CScriptedGag::InitGagActions() {
  // Keeps the "Action" creation callback linked into every program that plays gags.
  (void)&s_actionCallback;
  if (!g_pMapGags) g_pMapGags = new std::vector<std::pair<uint32_t, CScriptedGag*>>;
}

void CScriptedGag::ShutdownGagActions() {
  UnregisterAllGagActions();
  delete g_pMapGags;
  g_pMapGags = nullptr;
}

// Pointers from FindGag dangle after this; the emptied table stays ready for new gags.
void CScriptedGag::UnregisterAllGagActions() {
  if (!g_pMapGags) return;
  for (auto& entry : *g_pMapGags) delete entry.second;
  g_pMapGags->clear();
}

void CScriptedGag::RegisterGagAction(CScriptedGagAction* action, const char* gagName, int index) {
  if (!g_pMapGags) InitGagActions();
  uint32_t crc = Qel::CRC32::CalcString(gagName);
  auto it = FindSlot(crc);
  if (it == g_pMapGags->end() || it->first != crc) it = g_pMapGags->insert(it, {crc, new CScriptedGag(crc)});
  it->second->RegisterAction(action, index);
}

CScriptedGag* CScriptedGag::FindGag(uint32_t nameCrc) {
  if (!g_pMapGags) return nullptr;
  auto it = FindSlot(nameCrc);
  return (it != g_pMapGags->end() && it->first == nameCrc) ? it->second : nullptr;
}

bool CScriptedGag::IsValidGag(uint32_t nameCrc) { return FindGag(nameCrc) != nullptr; }

void CScriptedGag::StartGag(IGagActor& actor, const char* name, int index) {
  StartGag(actor, Qel::CRC32::CalcString(name), index);
}

void CScriptedGag::StartGag(IGagActor& actor, uint32_t nameCrc, int index) {
  if (CScriptedGag* gag = FindGag(nameCrc)) actor.StartGag(*gag, index);
}

void CScriptedGag::RegisterAction(CScriptedGagAction* action, int index) {
  // A record whose class names no action kind has nothing to run: it is not filed.
  if (!action) return;
  auto it = std::lower_bound(m_actions.begin(), m_actions.end(), index,
                             [](const Entry& e, int key) { return e.first < key; });
  if (it != m_actions.end() && it->first == index) {
    CScriptedGagAction::DestroyGagAction(it->second);
    it->second = action;
    return;
  }
  m_actions.insert(it, {index, action});
}

void CScriptedGag::StartAction(IGagActor& actor, int& index) {
  actor.SetCurrentGag(*this, index);
  auto it = std::lower_bound(m_actions.begin(), m_actions.end(), index,
                             [](const Entry& e, int key) { return e.first < key; });
  // With actions at 10, 20 and 30, index 15 finds 20; that is no exact match, so the run starts at
  // the end and executes nothing.
  if (it != m_actions.end() && it->first != index) it = m_actions.end();
  RunFrom(actor, index, it);
}

void CScriptedGag::NextAction(IGagActor& actor, int& index) {
  // The index names the action that made the actor wait; going on from the next one keeps
  // every action to one run even where the indices leave gaps.
  auto it = std::upper_bound(m_actions.begin(), m_actions.end(), index,
                             [](int key, const Entry& e) { return key < e.first; });
  RunFrom(actor, index, it);
}

// The action list must not change during the loop, because an insertion would invalidate the
// iterator.
void CScriptedGag::RunFrom(IGagActor& actor, int& index, std::vector<Entry>::iterator it) {
  for (; it != m_actions.end(); ++it) {
    // Stored before the action runs, so that a wait leaves the index NextAction has to continue
    // after.
    index = it->first;
    bool doContinue = true;
    it->second->StartAction(actor, doContinue);
    // The action arranged for the actor to go on later, or replaced or stopped the gag.
    if (!doContinue) return;
  }
  // Reached only when no action stopped the loop; the index is already -1 when the actor is asked
  // whether it is complete.
  index = -1;
  if (actor.IsComplete()) actor.GagComplete();
}

void AICreateGagAction(TriggerObject* trigger) {
  if (!trigger) return;
  const FlexProp& prop = trigger->GetFlexProp();
  uint32_t classKey = Qel::CRC32::CalcString(trigger->GetTheClassName());
  CScriptedGagAction* action = CScriptedGagAction::CreateGagAction(classKey, *trigger);
  if (!action) {
    SysPrintMsg("ScriptedGag: no action kind '%s' for '%s'\n", trigger->GetTheClassName(), trigger->GetName());
    return;
  }
  // A record without a gag name is filed under the empty name, so the CRC never receives null.
  const char* gagName = prop.GetString(int(kGagNameKey));
  CScriptedGag::RegisterGagAction(action, gagName ? gagName : "", prop.GetInt(int(kGagIndexKey)));
}
