/*
 * Holds two process-wide tables: a two-level map from state id and sub-state id to the sub-state
 * that makes the task, and a vector of reflex entries sorted by key. InitClass fills the reflex
 * table and hands the animation graph file type a loader, which passes each state block on to the
 * state module. CreateTask looks a pair up and lets the sub-state found allocate the task. The map
 * holds bare pointers and frees none of them, so a sub-state has to be unregistered before its
 * memory goes.
 */
#include "anim/taskfactory.h"

#include <algorithm>
#include <climits>
#include <map>
#include <new>

#include "character/state.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/filetypeanimationgraph.h"

namespace Dornal::Anim::Pose {

namespace {

using SubstateMap = std::map<unsigned, Dornal::Character::Substate*>;

// Never destroyed: states still loaded at exit unregister from them.
std::map<unsigned, SubstateMap>& FactoryMap() {
  // Built on the first call, so a registration works however early it comes, even from another
  // unit's static initialiser.
  static auto* s_map = new std::map<unsigned, SubstateMap>;
  return *s_map;
}

// Null until InitClass. Its entries point into m_sReflexEntries, and Shutdown leaves it alone.
TaskFactory::ReflexEntryMap* g_reflexEntryMap = nullptr;

// State files of a level's stream: registered while they load, kept by the state module's maps.
void LoadStateGraph(const void* data, uint32_t size, const char* fileName) {
  // State::Load is given a signed 32-bit length; a size above 2147483647 would turn negative in
  // the cast.
  if (size > uint32_t(INT32_MAX)) {
    SysPrintMsg("TaskFactory: state graph '%s' is too large\n", fileName);
    return;
  }
  Dornal::Character::State::Load(data, int32_t(size), fileName);
}

// Uses find on both levels, because operator[] would add an empty inner map for each unknown state
// asked about.
const Dornal::Character::Substate* Find(unsigned stateId, unsigned substateId) {
  const auto& factories = FactoryMap();
  const auto state = factories.find(stateId);
  if (state == factories.end()) return nullptr;
  const auto substate = state->second.find(substateId);
  return substate == state->second.end() ? nullptr : substate->second;
}

}  // namespace

// The position is the key: entry 2, NONCOVER-PRONE-RELOAD, is registered under key 2. A name
// inserted in the middle renumbers those after it, and a missing one leaves a null name at the
// end.
const TaskFactory::ReflexEntry TaskFactory::m_sReflexEntries[Dornal::Reflex::kNumAnimStates] = {
    {"NONCOVER-CROUCH-IDLE", 1},
    {"NONCOVER-CROUCH-IDLE-AIM", 1},
    {"NONCOVER-PRONE-RELOAD", 2},
    {"NONCOVER-PRONE-IDLE", 2},
    {"NONCOVER-STAND-IDLE-AIM", 0},
    {"NONCOVER-STAND-IDLE", 0},
    {"NONCOVER-STAND-HIT", 0},
    {"AGONY-IDLE", 0},
    {"AGONY-RECOVER", 0},
    {"DYING", 0},
    {"DEATH", 0},
    {"AGONY_CRAWL", 0},
    {"AGONY-FIRE", 0},
    {"CROUCH-RIGHT-ENTRY", 1},
    {"CROUCH", 1},
    {"CROUCH-LEFT-ENTRY", 1},
    {"CROUCH-WALK-LEFT", 1},
    {"CROUCH-WALK-RIGHT", 1},
    {"CROUCH-PEEK-LEFT", 1},
    {"CROUCH-PEEK-RIGHT", 1},
    {"CROUCH-PEEK-OVER", 1},
    {"CROUCH-RELOAD", 1},
    {"STAND", 0},
    {"STAND-MOVE-LEFT", 0},
    {"STAND-WALK-LEFT", 0},
    {"STAND-MOVE-RIGHT", 0},
    {"STAND-WALK-RIGHT", 0},
    {"STAND-PEEK-LEFT", 0},
    {"STAND-PEEK-RIGHT", 0},
    {"STAND-RELOAD", 0},
    {"NONCOVER-CROUCH-TURN-RIGHT-45-AIM", 1},
    {"NONCOVER-CROUCH-TURN-LEFT-45-AIM", 1},
    {"NONCOVER-STAND-TURN-RIGHT-45-AIM", 0},
    {"NONCOVER-STAND-TURN-LEFT-45-AIM", 0},
    {"NONCOVER-STAND-TURN-RIGHT-90-AIM", 0},
    {"NONCOVER-STAND-TURN-LEFT-90-AIM", 0},
    {"NONCOVER-STAND-TURN-RIGHT-180-AIM", 0},
    {"NONCOVER-STAND-TURN-LEFT-180-AIM", 0},
};

// Key i belongs to entry i.
const Dornal::Reflex::AnimStates TaskFactory::m_sAnimKeys[Dornal::Reflex::kNumAnimStates] = {
    Dornal::Reflex::AnimStates(0),  Dornal::Reflex::AnimStates(1),  Dornal::Reflex::AnimStates(2),
    Dornal::Reflex::AnimStates(3),  Dornal::Reflex::AnimStates(4),  Dornal::Reflex::AnimStates(5),
    Dornal::Reflex::AnimStates(6),  Dornal::Reflex::AnimStates(7),  Dornal::Reflex::AnimStates(8),
    Dornal::Reflex::AnimStates(9),  Dornal::Reflex::AnimStates(10), Dornal::Reflex::AnimStates(11),
    Dornal::Reflex::AnimStates(12), Dornal::Reflex::AnimStates(13), Dornal::Reflex::AnimStates(14),
    Dornal::Reflex::AnimStates(15), Dornal::Reflex::AnimStates(16), Dornal::Reflex::AnimStates(17),
    Dornal::Reflex::AnimStates(18), Dornal::Reflex::AnimStates(19), Dornal::Reflex::AnimStates(20),
    Dornal::Reflex::AnimStates(21), Dornal::Reflex::AnimStates(22), Dornal::Reflex::AnimStates(23),
    Dornal::Reflex::AnimStates(24), Dornal::Reflex::AnimStates(25), Dornal::Reflex::AnimStates(26),
    Dornal::Reflex::AnimStates(27), Dornal::Reflex::AnimStates(28), Dornal::Reflex::AnimStates(29),
    Dornal::Reflex::AnimStates(30), Dornal::Reflex::AnimStates(31), Dornal::Reflex::AnimStates(32),
    Dornal::Reflex::AnimStates(33), Dornal::Reflex::AnimStates(34), Dornal::Reflex::AnimStates(35),
    Dornal::Reflex::AnimStates(36), Dornal::Reflex::AnimStates(37),
};

TaskFactory* TaskFactory::Instance() {
  // The class has no data of its own; the instance only gives access to the tables above.
  static TaskFactory* s_instance = new TaskFactory;
  return s_instance;
}

void TaskFactory::InitClass() {
  // The map must exist before PopulateActionTable, or each registration would be refused and the
  // table stay empty. On a second call the keys are present already, so nothing changes.
  if (!g_reflexEntryMap) g_reflexEntryMap = new ReflexEntryMap;
  PopulateActionTable();
  Loading::ResourceManager::FileTypeAnimationGraph::SetGraphLoader(&LoadStateGraph);
}

void TaskFactory::PopulateActionTable() {
  for (int i = 0; i < Dornal::Reflex::kNumAnimStates; ++i) RegisterReflexEntry(m_sAnimKeys[i], &m_sReflexEntries[i]);
}

bool TaskFactory::RegisterReflexEntry(Dornal::Reflex::AnimStates key, const ReflexEntry* entry) {
  if (!g_reflexEntryMap) return false;
  auto& entries = *g_reflexEntryMap;
  // Finds the first key not below the new one: with 0, 1 and 3 present, key 2 stops at 3 and goes
  // in before it, which keeps the order the search relies on.
  const auto at = std::lower_bound(entries.begin(), entries.end(), key,
                                   [](const auto& pair, Dornal::Reflex::AnimStates k) { return pair.first < k; });
  if (at != entries.end() && at->first == key) return false;
  entries.insert(at, {key, entry});
  return true;
}

const TaskFactory::ReflexEntryMap& TaskFactory::GetReflexEntryMap() {
  // Static because the caller gets a reference, which must outlive the call.
  static const ReflexEntryMap s_empty;
  return g_reflexEntryMap ? *g_reflexEntryMap : s_empty;
}

void TaskFactory::Shutdown() {
  auto& factories = FactoryMap();
  // Drops the pointers without deleting the sub-states. A state unregistering later finds no entry
  // and returns.
  for (auto& [state, substates] : factories) substates.clear();
  factories.clear();
}

bool TaskFactory::RegisterFactory(unsigned stateId, unsigned substateId, Dornal::Character::Substate* substate) {
  FactoryMap()[stateId][substateId] = substate;
  return true;
}

void TaskFactory::UnregisterFactory(unsigned stateId, unsigned substateId,
                                    const Dornal::Character::Substate* substate) {
  auto& factories = FactoryMap();
  const auto state = factories.find(stateId);
  if (state == factories.end()) return;
  const auto entry = state->second.find(substateId);
  // If block B has registered the same pair after block A, A's unregistering meets B's pointer and
  // must leave it, or the pair would be lost while B is still loaded.
  if (entry == state->second.end() || entry->second != substate) return;
  state->second.erase(entry);
  if (state->second.empty()) factories.erase(state);
}

bool TaskFactory::ControlExists(unsigned stateId, unsigned substateId) const {
  // A pair registered with a null sub-state counts as absent.
  return Find(stateId, substateId) != nullptr;
}

Dornal::Resource::Pointer<Task> TaskFactory::CreateTask(unsigned stateId, unsigned substateId) {
  // The map stores non-const pointers and only Find adds the const, so casting it away is legal.
  auto* substate = const_cast<Dornal::Character::Substate*>(Find(stateId, substateId));
  if (!substate) {
    SysPrintMsg("TaskFactory: no sub-state %08x of state %08x\n", substateId, stateId);
    return {};
  }
  return substate->AllocTask();
}

}  // namespace Dornal::Anim::Pose
