/*
 * Offers a prompt to each player inside a volume and sends messages when one of them takes it. Two
 * arrays indexed by player hold the state: m_waiting for players who are inside while the trigger
 * is off, m_offered for those who have the prompt. Activation moves players from waiting to
 * offered and deactivation moves them back, so nobody has to leave and return. Enter, leave and
 * action events arrive at static actions, which look up the sending player and pass it to the
 * member that does the work; other senders are ignored.
 */
#include "gamescripts/csatrigger_local.h"

#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "corelib/sysprint.h"
#include "gamescripts/lsmtriggerkit_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "system/stringtable.h"

namespace {

const BSObjectClassInfo s_csaTriggerClass(CSATrigger::kClassKey, CSATriggerCreateObject, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using T = CSATrigger;

}  // namespace

// Offered prompts are withdrawn on the way to Complete: left on screen they would do nothing.
const CSATrigger::Transition CSATrigger::s_transitions_AllStates[] = {
    {kDisablePermanently, nullptr, &s_state_Complete, T::Action_Disable, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// While inactive, entering and leaving only keep m_waiting up to date; the players' prompts are
// not touched until activation.
const CSATrigger::Transition CSATrigger::s_transitions_Inactive[] = {
    {kActivate, nullptr, &s_state_Active, T::Action_Activate, nullptr},
    {kStart, nullptr, &s_state_Active, T::Action_Activate, nullptr},
    {kPlayerEnter, nullptr, &s_state_Inactive, T::Action_OnPlayerEnterInactive, nullptr},
    {kPlayerLeave, nullptr, &s_state_Inactive, T::Action_OnPlayerExitInactive, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const CSATrigger::Transition CSATrigger::s_transitions_Active[] = {
    {kDeactivate, nullptr, &s_state_Inactive, T::Action_DeActivate, nullptr},
    {kStop, nullptr, &s_state_Inactive, T::Action_DeActivate, nullptr},
    {kPlayerEnter, nullptr, &s_state_Active, T::Action_OnPlayerEnterActive, nullptr},
    {kPlayerLeave, nullptr, &s_state_Active, T::Action_OnPlayerExitActive, nullptr},
    {kContextActionPerformed, nullptr, &s_state_Active, T::Action_OnCSAActivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const CSATrigger::State CSATrigger::s_state_AllStates = {"AllStates", nullptr, s_transitions_AllStates,
                                                         nullptr,     nullptr, nullptr};
// Inactive and Active share AllStates as their parent, so kDisablePermanently is answered in both.
// Complete has neither a parent nor transitions, so no event brings the trigger back.
const CSATrigger::State CSATrigger::s_state_Inactive = {
    "Inactive", &s_state_AllStates, s_transitions_Inactive, nullptr, nullptr, nullptr};
const CSATrigger::State CSATrigger::s_state_Active = {
    "Active", &s_state_AllStates, s_transitions_Active, nullptr, nullptr, nullptr};
const CSATrigger::State CSATrigger::s_state_Complete = {"Complete", nullptr, nullptr, nullptr, nullptr, nullptr};

CSATrigger::CSATrigger(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {
  const FlexProp props = ScriptProps(m_pBSObject);
  m_oneShot = props.GetBool(int(ScriptKey::kOneShot)) ? 1 : 0;
  // The slots are already null from their initializers, so this activation finds nobody waiting;
  // players get the offer as their enter events arrive.
  if (props.GetBool(int(ScriptKey::kStartActive))) LsmTriggerKit::Dispatch(*this, kStart);
  for (int i = 0; i < kMaxPlayers; ++i) m_offered[i] = m_waiting[i] = nullptr;
}

// The id only has to be the same for AddCSA and RemoveCSA. It is worked out anew from the object's
// address each time, so nothing has to be stored with the offer.
int32_t CSATrigger::GetEntryId() const { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(m_pBSObject))); }

Player* CSATrigger::GetSendingPlayer(const IEvent& event) {
  IAvatarContext* avatar = GetAvatarFromBSObject(GetEventSender(event));
  Player* player = avatar ? avatar->AsPlayer() : nullptr;
  if (!player) return nullptr;
  const int index = player->GetPlayerIndex();
  // Callers index the four-slot arrays with this player's index without checking it again, so only
  // 0 to 3 may pass; a player with index 4 gives null.
  return index >= 0 && index < kMaxPlayers ? player : nullptr;
}

const char* CSATrigger::PromptText() const {
  const FlexProp props = ScriptProps(m_pBSObject);
  const int32_t alias = props.GetInt(int(kAliasKey));
  const char* text = System::StringTable::Find(alias);
  // A missing entry prints a warning and falls back to the object's own text, and failing that to
  // an empty string, so the caller never gets null.
  if (!text) {
    SysPrintMsg("*\n*\n*\n*\n");
    SysPrintMsg("* WARNING! String table found no match for string with a crc of 0x%x \n", unsigned(alias));
    SysPrintMsg("*\n*\n*\n*\n");
    text = props.GetString(int(kFallbackPromptKey));
    return text ? text : "";
  }
  // Only this one alias can be overridden, and only when the table has an entry for it. An empty
  // replacement leaves the table's text in use.
  if (uint32_t(alias) == kPromptTextAlias) {
    const char* replacement = props.GetString(int(kPromptTextKey));
    if (replacement && replacement[0]) return replacement;
  }
  return text;
}

void CSATrigger::Activate() {
  for (int i = 0; i < kMaxPlayers; ++i) {
    Player* player = m_waiting[i];
    if (!player) continue;
    // The offer fills m_offered, then the waiting slot is emptied, so the player is not offered
    // the action again by a later activation unless something puts it back in m_waiting.
    OnPlayerEnterActive(*player);
    m_waiting[i] = nullptr;
  }
}

void CSATrigger::OnPlayerEnterActive(Player& player) {
  const FlexProp props = ScriptProps(m_pBSObject);
  const int32_t type = props.GetInt(int(kTypeKey));
  CSAEntry entry;
  entry.Clear();
  entry.m_id = GetEntryId();
  entry.m_priority = kActionPriority;
  entry.m_type = type;
  entry.m_iconCrc = CSAEntry::CSAGetIconCRC(type);
  // Without a trigger object the entry keeps the position that Clear left in it.
  if (TriggerObject* trigger = GetTrigger()) trigger->GetPosition(entry.m_position);
  entry.SetPromptText(PromptText());
  // The player's script dispatch reaches the offerer through the notify object only: an id is
  // never turned back into an address here.
  entry.m_pNotify = m_pBSObject;
  player.AddCSA(&entry);
  m_offered[player.GetPlayerIndex()] = &player;
}

void CSATrigger::OnPlayerExitActive(Player& player) {
  player.RemoveCSA(GetEntryId());
  m_offered[player.GetPlayerIndex()] = nullptr;
}

void CSATrigger::OnCSAActivate(Player& player) {
  const FlexPropList* messages = ScriptProps(m_pBSObject).GetList(int(kMessagesKey));
  for (int i = 0; i < messages->GetCount(); ++i)
    BSSendMessageToList(messages->Get(i), *m_pBSObject, nullptr, nullptr, kTargetGroupKey);
  // A one-shot trigger ends for everybody: the other players' prompts are withdrawn along with
  // that of the player who took the action.
  if (m_oneShot) {
    m_machine.SetState(&s_state_Complete);
    DeactivateTriggerForAllPlayers();
    return;
  }
  // A repeating trigger withdraws only the taker's prompt and does not put that player in
  // m_waiting, so the offer comes back only after a new kPlayerEnter. The other players keep
  // theirs.
  OnPlayerExitActive(player);
}

void CSATrigger::DeactivateTriggerForAllPlayers() {
  for (int i = 0; i < kMaxPlayers; ++i) {
    Player* player = m_offered[i];
    if (!player) continue;
    // A prompt held by player 2, for example, moves from m_offered[2] to m_waiting[2], and the
    // next Activate offers it again. Slots without an offer are skipped, so a player already
    // waiting there stays.
    m_waiting[i] = player;
    player->RemoveCSA(GetEntryId());
    m_offered[i] = nullptr;
  }
}

void CSATrigger::WithdrawAll() {
  // Nobody is put in m_waiting here, as Complete has no way to activate again. The loop variable
  // is a reference to the slot, so assigning null empties the array itself.
  for (Player*& player : m_offered) {
    if (player) player->RemoveCSA(GetEntryId());
    player = nullptr;
  }
}

void CSATrigger::Action_Activate(Context& c, const IEvent&, const Transition&) { Self(c).Activate(); }
void CSATrigger::Action_DeActivate(Context& c, const IEvent&, const Transition&) {
  Self(c).DeactivateTriggerForAllPlayers();
}
void CSATrigger::Action_Disable(Context& c, const IEvent&, const Transition&) { Self(c).WithdrawAll(); }

void CSATrigger::Action_OnPlayerEnterInactive(Context& c, const IEvent& e, const Transition&) {
  if (Player* player = GetSendingPlayer(e)) Self(c).m_waiting[player->GetPlayerIndex()] = player;
}
void CSATrigger::Action_OnPlayerExitInactive(Context& c, const IEvent& e, const Transition&) {
  // A player who leaves before activation has to be forgotten, or Activate would offer the action
  // to someone outside the volume.
  if (Player* player = GetSendingPlayer(e)) Self(c).m_waiting[player->GetPlayerIndex()] = nullptr;
}
void CSATrigger::Action_OnPlayerEnterActive(Context& c, const IEvent& e, const Transition&) {
  if (Player* player = GetSendingPlayer(e)) Self(c).OnPlayerEnterActive(*player);
}
void CSATrigger::Action_OnPlayerExitActive(Context& c, const IEvent& e, const Transition&) {
  if (Player* player = GetSendingPlayer(e)) Self(c).OnPlayerExitActive(*player);
}
void CSATrigger::Action_OnCSAActivate(Context& c, const IEvent& e, const Transition&) {
  if (Player* player = GetSendingPlayer(e)) Self(c).OnCSAActivate(*player);
}

bool CSATriggerCreateObject(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<CSATrigger>(object, classKey, msg, data);
}

int CSATrigger_ReferenceClass() { return s_csaTriggerClass.m_crc == CSATrigger::kClassKey ? 1 : 0; }
