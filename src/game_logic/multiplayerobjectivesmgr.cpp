/*
 * Keeps one objective list per team, counts completions against a target, and shows the map
 * variation's objective text once per level. InitClass has to run before the level's objects load,
 * because the loader finds its manager through GetInstance and drops the settings when that is
 * null. Objectives are then added and completed by id, and each completion reports whether the
 * team has reached its target.
 */
#include "game_logic/multiplayerobjectivesmgr.h"

#include <cstdio>
#include <new>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamerecords/gamesettings.h"
#include "system/stringtable.h"
#include "userinterface/textmessagehandler.h"

MultiPlayerObjectivesMgr* MultiPlayerObjectivesMgr::s_teams[2] = {};
bool MultiPlayerObjectivesMgr::s_textShown = false;

namespace {

// Fields of an "MPObjectivesMgr" level object: its team and the number of objectives to complete.
enum : int { FIELD_TEAM = 0x64d20921, FIELD_NUM_TO_COMPLETE = 0x49e56fd3 };

void LoadObjectivesManager(TriggerObject* trigger) {
  if (!trigger || !MPUtilities::IsObjectInMapVariation(trigger, g_GameSettings.GetMapVariation())) return;
  const FlexProp& prop = trigger->GetFlexProp();
  if (MultiPlayerObjectivesMgr* mgr = MultiPlayerObjectivesMgr::GetInstance(ETeam(prop.GetEnum(FIELD_TEAM))))
    mgr->SetNumObjectivesToComplete(prop.GetInt(FIELD_NUM_TO_COMPLETE));
}

PropertyCreationCallbackObject s_objectivesManagerLoader("MPObjectivesMgr", &LoadObjectivesManager);

}  // namespace

// A manager that already exists is kept along with its objectives, so calling this again clears no
// more than the text flag.
void MultiPlayerObjectivesMgr::InitClass() {
  for (MultiPlayerObjectivesMgr*& team : s_teams)
    if (!team) team = new (std::nothrow) MultiPlayerObjectivesMgr();
  s_textShown = false;
}

void MultiPlayerObjectivesMgr::ShutdownClass() {
  for (MultiPlayerObjectivesMgr*& team : s_teams) {
    delete team;
    team = nullptr;
  }
}

MultiPlayerObjectivesMgr* MultiPlayerObjectivesMgr::GetInstance(ETeam team) {
  if (team == TEAM_1) return s_teams[0];
  if (team == TEAM_2) return s_teams[1];
  return nullptr;
}

uint32_t MultiPlayerObjectivesMgr::ObjectiveTextId(int variation) {
  if (variation < 0 || variation > 14) return 0;
  char name[32];
  std::snprintf(name, sizeof name, "MP_Objective_%d_Name", variation);
  return Qel::CRC32::CalcString(name);
}

void MultiPlayerObjectivesMgr::DisplayMPObjectiveText() {
  if (s_textShown || !g_GameSettings.IsMultiplayer()) return;
  // Set before the lookup, so a variation without a text also uses up the one showing. A call
  // outside multiplayer returns earlier and leaves the flag alone.
  s_textShown = true;
  const uint32_t id = ObjectiveTextId(g_GameSettings.GetMapVariation());
  if (id == 0) return;
  const char* text = System::StringTable::Find(int32_t(id));
  TextMessageHandler::AddAllPlayersMessage(TextMessageHandler::MH_GENERAL, text, nullptr);
}

void MultiPlayerObjectivesMgr::AddObjective(uint32_t id) {
  for (Slot& slot : m_slots) {
    if (slot.used) continue;
    slot = Slot{true, id, false};
    ++m_numObjectives;
    // Until a target is set, it follows the list: three objectives added means three to complete.
    // After SetNumObjectivesToComplete(2), a further objective leaves it at 2.
    if (!m_toCompleteSet) ++m_numToComplete;
    return;
  }
  SysPrintMsg("MultiPlayerObjectivesMgr::AddObjective() - more than %d objectives; 0x%08x ignored\n", kMaxObjectives,
              id);
}

void MultiPlayerObjectivesMgr::ObjectiveComplete(uint32_t id, bool& all) {
  int complete = 0;
  // The count is made afresh over all slots, so completing the same id twice does not count it
  // twice, and the loop must not stop at the match.
  for (Slot& slot : m_slots) {
    if (slot.used && slot.id == id) slot.complete = true;
    if (slot.used && slot.complete) ++complete;
  }
  all = complete == m_numToComplete;
}

void MultiPlayerObjectivesMgr::SetNumObjectivesToComplete(int n) {
  m_numToComplete = n;
  m_toCompleteSet = true;
}
