/*
 * Gives the objective modes their common ground: the table of world services they act through, the
 * base object that lives in the scene, and the create and destroy path. ObjectiveLifeManager
 * builds a mode through its factory; the base constructor then registers the object, clears the
 * round's leaders and joins the scene, and the destructor undoes the registration and the scene
 * entry. Effects such as points, texts, narration, pick-ups and round end go through
 * ObjectiveServices::Get(), so replacing the table redirects them. Level properties are read
 * straight from the object's trigger and fall back to neutral values when there is none.
 */
#include "gamescripts/objectivebase.h"

#include <cstdint>

#include "ai_script/bsmessage.h"
#include "ai_script/dumpobject.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "game_logic/mpscoring.h"
#include "game_logic/multiplayerlevelender.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/scriptclass.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "system/stringtable.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/textmessagehandler.h"

ObjectiveBaseClass* ObjectiveBaseClass::m_pBaseInstance = nullptr;
ObjectiveFlagManager* ObjectiveFlagManager::m_pInstance = nullptr;

namespace {

// Axis (2) gives slot 1 and any other value slot 0, so TEAM_NONE reads the allies' score.
int TeamIndex(ETeam team) { return team == TEAM_2 ? 1 : 0; }

void GameEndRound(ETeam winner, int focusPlayer, float duration, bool freeze, bool won) {
  MultiPlayerLevelEnder::AddToSceneGraph(winner, focusPlayer, duration, freeze, won);
}
bool GameRoundEnding() { return MultiPlayerLevelEnder::IsRunning(); }
void GameTeamNarration(int msg, ETeam team) {
  MultiPlayerNarrator::BroadcastTeamSpecificMessage(NarratorMsg::ETeamMsg(msg), team);
}
void GamePlayerNarration(int msg, int player) {
  MultiPlayerNarrator::BroadcastPlayerSpecificMessage(NarratorMsg::EPlayerMsg(msg), player);
}
void GameAddPoints(IAvatarContext* player, int points) {
  if (!player) return;
  // PlayerTeam narrows the raw team number first, so the scoring gets allies, axis or TEAM_NONE
  // and no other value.
  MPScoring::AddMPPlayerPoints({player->GetPlayerIndex(), ObjectiveBaseClass::PlayerTeam(player), true}, points);
}
bool GameIsTeamGame() { return MPUtilities::IsTeamGame(); }
int GameTeamScore(ETeam team) { return int32_t(g_GameSettings.Core()->m_teamScores[TeamIndex(team)]); }
int GamePlayerScore(int player) {
  // The mask wraps the index into 0-3 instead of rejecting it: 3 stays 3, while 4 would read
  // record 0.
  return int32_t(g_GameSettings.Core()->m_roundRecords[player & 3][MPScoring::POINTS]);
}
bool GameCastToGround(const CVector3& point, CMatrix& out) { return MPUtilities::RayCastToGround(point, out); }
// Reports success without handing the new object back, so an objective does not keep a pointer to
// its flag; it meets the pick-up again as an argument of FlagPickedUp.
bool GameCreatePickup(const CMatrix& placement, uint32_t objectKey, int powerupType) {
  return CreateDumpObject(placement, int(objectKey), false, false, nullptr, 0, EPowerupType(powerupType), false,
                          nullptr, true, -1) != nullptr;
}
void GameDestroyPickup(CStaticObject* pickup) {
  // The null test belongs here because the modes pass on the pick-up they were given without
  // looking at it.
  if (pickup) MarkDumpObjectForDestruction(pickup);
}
const char* Text(uint32_t textId, uint32_t argumentId) {
  if (!argumentId) return System::StringTable::Find(int32_t(textId));
  return System::StringTable::FormatLocalizedString(int32_t(textId), System::StringTable::Find(int32_t(argumentId)));
}
void GamePlayerText(IAvatarContext* player, uint32_t textId, uint32_t argumentId) {
  TextMessageHandler::AddPlayerMessage(player, TextMessageHandler::MH_GENERAL, Text(textId, argumentId));
}
void GameTeamText(ETeam team, uint32_t textId) {
  TextMessageHandler::AddTeamMessage(team, TextMessageHandler::MH_GENERAL, Text(textId, 0), nullptr);
}
void GameAllPlayersText(uint32_t textId) {
  TextMessageHandler::AddAllPlayersMessage(TextMessageHandler::MH_GENERAL, Text(textId, 0), nullptr);
}
// A view without a display or a compass is skipped.
template <class F>
void ForEachCompass(F&& f) {
  for (int i = 0; i < CScene::GetNumCameras(); ++i) {
    CCamera* camera = CScene::GetCamera(i);
    CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
    if (hud::Compass* compass = hud ? hud->GetCompass() : nullptr) f(*compass);
  }
}
void GameAddBead(uint32_t id, int kind, const CVector3& position) {
  ForEachCompass([&](hud::Compass& c) { c.AddCompassBead(id, kind, position, 0, nullptr); });
}
void GameFlashBead(uint32_t id, float seconds, float period, CColor colour) {
  ForEachCompass([&](hud::Compass& c) { c.FlashBead(id, seconds, period, colour); });
}
void GameRemoveBead(uint32_t id) {
  ForEachCompass([&](hud::Compass& c) { c.RemoveCompassBead(id); });
}
void GameGlobalSound(int alias) { MPUtilities::PlayGlobalSound(alias); }
void GameHillNarration(int msg, int location, ETeam team) {
  MultiPlayerNarrator::BroadcastBlitzkriegSpecificMessage(NarratorMsg::EBlitzkriegMsg(msg), location, team);
}

}  // namespace

// Each entry has to be filled: callers use the pointers without a null test, and a member left out
// of this list would be null.
const ObjectiveServices ObjectiveServices::kGame = {
    .endRound = GameEndRound,
    .isRoundEnding = GameRoundEnding,
    .teamNarration = GameTeamNarration,
    .playerNarration = GamePlayerNarration,
    .addPoints = GameAddPoints,
    .isTeamGame = GameIsTeamGame,
    .teamScore = GameTeamScore,
    .playerScore = GamePlayerScore,
    .castToGround = GameCastToGround,
    .createPickup = GameCreatePickup,
    .destroyPickup = GameDestroyPickup,
    .playerText = GamePlayerText,
    .teamText = GameTeamText,
    .allPlayersText = GameAllPlayersText,
    .addBead = GameAddBead,
    .flashBead = GameFlashBead,
    .removeBead = GameRemoveBead,
    .timerVisible = MPUtilities::SetObjectiveTimerVisibilityForAllPlayers,
    .timerTicks = MPUtilities::SetObjectiveTimerTicksForAllPlayers,
    .timerColour = MPUtilities::SetObjectiveTimerTeamColorForAllPlayers,
    .globalSound = GameGlobalSound,
    .hillNarration = GameHillNarration,
};
// Must stay below kGame. Statics of one source file are initialised in order of definition, so the
// copy here finds a complete table.
ObjectiveServices ObjectiveServices::s_current = ObjectiveServices::kGame;

void ObjectiveServices::Reset() { s_current = kGame; }

ObjectiveBaseClass::ObjectiveBaseClass(BSObject* object, const State* start) : LSMContextBase(object, start) {
  m_pBaseInstance = this;
  // A new round has a winner until the level flow says otherwise, and no leader yet.
  g_GameSettings.m_roundDrawn = 0;
  // Leaders from the previous round would otherwise still be reported by GetLeadingPlayer and
  // GetLeadingTeam.
  MPScoring::ResetLeaders();
  CScene::Add(*this);
}

// The node leaves the tree here: a scene node's own destructor only forgets the scene's entries.
ObjectiveBaseClass::~ObjectiveBaseClass() {
  // A newer objective may already have taken the pointer over. Clearing it only while it still
  // names this object keeps the newer one registered when the older is destroyed later.
  if (m_pBaseInstance == this) m_pBaseInstance = nullptr;
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

// Falls back to an empty string at each missing link, so the result can go straight into a %s of a
// log message.
const char* ObjectiveBaseClass::GetName() const {
  const char* name = m_pBSObject && m_pBSObject->m_pTrigger ? m_pBSObject->m_pTrigger->GetName() : nullptr;
  return name ? name : "";
}

int ObjectiveBaseClass::GetCamIndex(int kind) const {
  // The order must match eCamIndex: kind 1 picks the second key, the axis camera. A new kind needs
  // its key at the same position.
  static constexpr uint32_t kCameraKeys[] = {ObjectiveKey::kAlliedWinCamera, ObjectiveKey::kAxisWinCamera,
                                             ObjectiveKey::kDefaultEndCamera};
  if (kind < 0 || kind >= int(std::size(kCameraKeys))) return -1;
  return ReadInt(kCameraKeys[kind]);
}

// Null players and team numbers other than 1 and 2 come out as TEAM_NONE, which lets callers
// compare teams without checking the player first.
ETeam ObjectiveBaseClass::PlayerTeam(const IAvatarContext* player) {
  const int team = player ? player->GetTeamEnum() : 0;
  return team == TEAM_1 || team == TEAM_2 ? ETeam(team) : TEAM_NONE;
}

CVector3 ObjectiveBaseClass::PlayerPosition(IAvatarContext* player) {
  SceneNode* node = player ? player->GetSceneNode() : nullptr;
  if (!node) return CVector3(0.0f, 0.0f, 0.0f);
  // The fourth row of the local-to-world matrix holds the translation, which is the position in
  // the world.
  const CMatrix& m = node->GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

bool ObjectiveBaseClass::ReadZoneVisit(const IEvent& event, ZoneVisit& out) {
  const BSMessageEvent* message = event.AsBSMessageEvent();
  if (!message || !message->m_pData) return false;
  // The cast is unchecked, so this may only be called for messages whose data is a
  // ProximityTracker, as with the Activate and Deactivate messages of zones.
  const auto* tracker = static_cast<const ProximityTracker*>(message->m_pData);
  SceneNode* node = tracker->GetNode();
  IAvatarContext* player = node ? node->AsAvatarContext() : nullptr;
  if (!player) return false;
  // The trigger named by the message wins; without one, the trigger of the sending object stands
  // in. The result is written only after every test has passed, so a false return leaves it
  // untouched.
  TriggerObject* zone = message->m_pFromTrigger;
  if (!zone && message->m_pFrom) zone = message->m_pFrom->m_pTrigger;
  if (!zone) return false;
  out.zone = zone;
  out.player = player;
  return true;
}

void ObjectiveBaseClass::TakeScoreLimit(uint32_t propertyKey) {
  // Just -1 defers to the level's property. Any other setting, 0 included, is taken as it stands.
  m_scoreLimit = g_GameSettings.m_scoreLimit == -1 ? ReadInt(propertyKey) : g_GameSettings.m_scoreLimit;
}

// Without an object or trigger the answer is 0, so mode constructors can read their properties
// with no checks of their own.
int ObjectiveBaseClass::ReadInt(uint32_t key) const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp().GetInt(int(key)) : 0;
}

float ObjectiveBaseClass::ReadFloat(uint32_t key) const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  return trigger ? trigger->GetFlexProp().GetFloat(int(key)) : 0.0f;
}

// The result is never null: a missing list becomes the shared empty one, on which ListEntry gives
// 0 for any index.
const FlexPropList* ObjectiveBaseClass::ReadList(uint32_t key) const {
  const TriggerObject* trigger = m_pBSObject ? m_pBSObject->m_pTrigger : nullptr;
  const FlexPropList* list = trigger ? trigger->GetList(key) : nullptr;
  return list ? list : &g_EmptyFlexPropList;
}

uint32_t ObjectiveBaseClass::ListEntry(const FlexPropList* list, int i) {
  return list && i >= 0 && i < list->GetCount() ? list->Get(i) : 0;
}

void ObjectiveBaseClass::SendToGroup(uint32_t message, uint32_t group) {
  if (m_pBSObject) BSSendMessageToGroup(message, int(group), m_pBSObject, nullptr, nullptr, nullptr);
}

// The console's ids were the object's 32-bit address; the low word keeps them apart here.
uint32_t ObjectiveBaseClass::BeadId() const { return uint32_t(reinterpret_cast<uintptr_t>(m_pBSObject)); }

bool ObjectiveBaseClass::RoundIsEnding() { return ObjectiveServices::Get().isRoundEnding(); }

void ObjectiveBaseClass::EndRound(ETeam winner, IAvatarContext* player) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  // The first caller decides the round; a later call cannot change the winner while the end is
  // running.
  if (s.isRoundEnding()) return;
  // The condition covers both tests, so player 2 gives focus 2 in a free-for-all, while a team
  // game or a null player gives -1.
  const int focus = !s.isTeamGame() && player ? player->GetPlayerIndex() : -1;
  s.endRound(winner, focus, kRoundEndDelay, true, true);
}

// Compares for equality, so it has to be asked after each single point. With a limit of 10, a
// score going from 9 to 11 between two calls would step over it. Points must be added before the
// call, since the score is read back from the services.
bool ObjectiveBaseClass::ReachedScoreLimit(IAvatarContext* scorer) const {
  if (!scorer) return false;
  const ObjectiveServices& s = ObjectiveServices::Get();
  const int score = s.isTeamGame() ? s.teamScore(PlayerTeam(scorer)) : s.playerScore(scorer->GetPlayerIndex());
  return score == m_scoreLimit;
}

void ObjectiveBaseClass::DropFlag(const CVector3& point, uint32_t objectKey, int powerupType) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  CMatrix placement;
  // The hit result can be ignored because the matrix is filled either way: at the ground on a hit,
  // at the point itself on a miss.
  s.castToGround(point, placement);
  if (!s.createPickup(placement, objectKey, powerupType)) SysPrintMsg("Objective: no flag pick-up could be made\n");
}

// No ray is cast here, so the point must already be where the flag is to stand; DropFlag is the
// one for positions above the ground.
void ObjectiveBaseClass::PlaceFlag(const CVector3& point, uint32_t objectKey, int powerupType) {
  CMatrix placement;
  placement.BuildTrans(point);
  if (!ObjectiveServices::Get().createPickup(placement, objectKey, powerupType))
    SysPrintMsg("Objective: no flag pick-up could be made\n");
}

ObjectiveFlagManager::~ObjectiveFlagManager() {
  // Same ownership rule as for the base instance: a flag objective made later keeps its
  // registration.
  if (m_pInstance == this) m_pInstance = nullptr;
}

bool ObjectiveLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg,
                          IEventReceiver* (*make)(BSObject* object), int objectiveType) {
  if (!object || !object->m_pStateMachines) return true;
  // Destruction comes before the in-play test, so the script is removed whatever that test would
  // say by then. Any other message is treated as creation.
  if (msg == BSOBJECT_DESTROY) {
    DestroyScriptObject(*object);
    return true;
  }
  if (!IsScriptObjectInPlay(*object, classKey)) return true;
  // An object out of play never gets here, so its constructor does not run and cannot displace the
  // active objective or reset the leaders.
  FileScriptObject(*object, make(object));
  g_GameSettings.SetMPLevelObjectiveType(objectiveType);
  return true;
}
