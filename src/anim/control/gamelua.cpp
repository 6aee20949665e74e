/*
 * Runs the animation data's Lua text in one shared state on behalf of a ChoreographerClient.
 * LUAInit builds the state and must succeed before an evaluation gives anything but 0; LUAShutdown
 * closes it. LUAEvaluateExpr compiles a record's expression once, keeps the function by registry
 * reference in the record and calls it for a number; LUAEvaluateState compiles and runs its text
 * every time and answers with the number the script gave SetStateChoice. Both store the client in
 * s_client first, since the native functions take no client argument and find their soldier,
 * avatar or weapon through it.
 */
#include "anim/control/gamelua.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <lua.hpp>

#include "ai/aiobject.h"
#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai/weaponcontroller.h"
#include "ai_script/bsobject.h"
#include "anim/heading_local.h"
#include "anim/pose/choreographer.h"
#include "character/luascript.h"
#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gfxlib/profile.h"
#include "object/animobject.h"
#include "object/soldierobject.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "weapons/weapon.h"

using Dornal::Anim::Pose::ChoreographerClient;

namespace {

lua_State* s_state = nullptr;
// Borrowed, not owned. An evaluation overwrites it and leaves it set on return, so between
// evaluations it still names the last client.
ChoreographerClient* s_client = nullptr;
// Cleared at the start of LUAEvaluateState, so a choice made during an expression cannot leak into
// the next state script.
int32_t s_stateChoice = 0;
// While on, globals a script never defined ask the current client.
bool s_globalLookup = true;

// The global every compiled expression is assigned to; each record keeps its own function by
// registry reference.
constexpr char kExpressionGlobal[] = "luaGryveExpr";
// Has to assign the same name as kExpressionGlobal, which is where CompileProtected looks for the
// result. The text "speed * 2" becomes "luaGryveExpr = function() return speed * 2 end".
constexpr char kExpressionPrefix[] = "luaGryveExpr = function() return ";
constexpr char kExpressionSuffix[] = " end";
constexpr char kErrorReported[] = "\n!!! The previous error was reported by the LUA subsystem !!!\n\n";
// Set in a record whose code cannot run in this level: there is nothing to call, so it yields 0
// without another attempt. Registry references are positive, and 0 means "not compiled yet".
constexpr uint32_t kNoFunction = uint32_t(LUA_REFNIL);
// The collector runs once the state holds more than this many kilobytes.
constexpr int kCollectKilobytes = 32;
constexpr int kCollectKilobytesMultiplayer = 128;

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = kPi * 2.0f;

// --- The state.

void CollectWhenAboveThreshold(lua_State* L) {
  const bool multiplayer = g_GameSettings.Core() && g_GameSettings.IsMultiplayer();
  const int threshold = multiplayer ? kCollectKilobytesMultiplayer : kCollectKilobytes;
  // LUA_GCCOUNT is in whole kilobytes and the test is strict: at a threshold of 32, 32 leaves the
  // heap alone and 33 starts a full collection. Data still in use above the threshold means a full
  // collection after each evaluation.
  if (lua_gc(L, LUA_GCCOUNT, 0) > threshold) lua_gc(L, LUA_GCCOLLECT, 0);
}

// The error on top of the stack, then the line that says who reported it.
void ReportError(lua_State* L, const char* name) {
  // The message stays on the stack for the caller to drop. lua_tostring gives null for an error
  // value that is neither string nor number, hence the fallback text.
  const char* message = lua_gettop(L) > 0 ? lua_tostring(L, -1) : nullptr;
  SysPrintMsg("%s: %s\n", name ? name : "?", message ? message : "(no message)");
  SysPrintMsg("%s", kErrorReported);
}

bool RefusePrecompiled(const uint8_t* code, size_t size, const char* name) {
  // luaL_loadbuffer tells binary from text by the first byte alone, so this test has to come
  // before loading. Empty code is not refused: it counts as text.
  if (size == 0 || !code || code[0] != LuaScript::kBinaryChunkSignature) return false;
  SysPrintMsg("precompiled Lua chunk refused: %s\n", name ? name : "?");
  return true;
}

// Loads a text chunk and runs it; false (reported) on a load or run error.
bool RunChunk(lua_State* L, const char* text, size_t length, const char* name) {
  if (luaL_loadbuffer(L, text, length, name) == 0 && lua_pcall(L, 0, LUA_MULTRET, 0) == 0) return true;
  ReportError(L, name);
  return false;
}

// --- What the native functions read.

// Raises a script error with the text; the script ends there.
int RaiseError(lua_State* L, const char* text) {
  lua_pushstring(L, text);
  return lua_error(L);
}

int ReturnNumber(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}

// The game object whose choreographer client is the current client; null for a client that is
// no game object.
SceneNode* ClientObject() { return s_client ? dynamic_cast<SceneNode*>(s_client) : nullptr; }

// This helper and the ones below hand null on at each step, so a query asked for the wrong kind of
// client ends in its 0 answer instead of a script error.
CSoldierObject* ClientSoldier() {
  SceneNode* node = ClientObject();
  return node ? node->AsSoldierObject() : nullptr;
}

CAvatarBody* ClientAvatarBody() {
  SceneNode* node = ClientObject();
  return node ? node->AsAvatarBody() : nullptr;
}

PlayerWeaponObject* ClientWeaponObject() {
  SceneNode* node = ClientObject();
  return node ? node->AsPlayerWeaponObject() : nullptr;
}

CAnimObject* ClientAnimObject() {
  SceneNode* node = ClientObject();
  return node ? node->AsAnimObject() : nullptr;
}

// Looks only at the direct parent: a client nested deeper below a player finds none and its player
// queries give 0.
Player* ClientParentPlayer() {
  SceneNode* node = ClientObject();
  SceneNode* parent = node ? node->GetParent() : nullptr;
  return parent ? parent->AsPlayer() : nullptr;
}

AI::IAIObject* SoldierBrain() {
  CSoldierObject* soldier = ClientSoldier();
  return soldier ? soldier->GetAIObject() : nullptr;
}

const AI::Life::Health* SoldierHealth() {
  const AI::IAIObject* brain = SoldierBrain();
  return brain ? brain->GetHealthController() : nullptr;
}

// The last damage the soldier's health accepted; null for any other object.
const DamageEvent* SoldierLastHit() {
  const AI::Life::Health* health = SoldierHealth();
  return health ? &health->GetLastDamageEvent() : nullptr;
}

// Spreads a quarter turn to either side over 0 to 1: -kHalfPi gives 0, an angle of 0 gives 0.5,
// kHalfPi gives 1, and angles beyond stay at the ends.
float ClampedHalfTurnBlend(float angle) { return (std::clamp(angle, -kHalfPi, kHalfPi) + kHalfPi) / kPi; }

// Truncated toward zero, kept within 32 bits (a value that is not a number gives 0).
int32_t TruncateToInt32(double value) {
  // NaN is the one value unequal to itself; std::clamp would let it through to the cast, which is
  // undefined for it.
  if (!(value == value)) return 0;
  // Clamped while still a double, because casting an out-of-range double is undefined: -3.9 gives
  // -3 and 1e12 gives 2147483647.
  return int32_t(std::clamp(std::trunc(value), double(INT32_MIN), double(INT32_MAX)));
}

// --- The native functions.

int GlobalLookup(lua_State* L) {
  if (lua_gettop(L) != 2) return RaiseError(L, "Incorrect argument to function 'LUA_getglobal'");
  if (!lua_isstring(L, 2))
    return RaiseError(L, "Parameter 2 passed to 'LUA_getglobal' should be string [name of global]");
  const char* key = lua_tostring(L, 2);
  // With no client the answer is 0, not nil, so arithmetic on an undefined name goes on, while
  // calling such a name is an error.
  const float value = s_globalLookup && s_client ? s_client->GetValue(key) : 0.0f;
  return ReturnNumber(L, value);
}

int SetStateChoice(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1))
    return RaiseError(L, "Incorrect argument to function 'SetStateChoice'");
  s_stateChoice = TruncateToInt32(lua_tonumber(L, 1));
  return 0;
}

int GetWeaponType(lua_State* L) {
  CSoldierObject* soldier = ClientSoldier();
  const CWeapon* weapon = soldier ? soldier->GetWeaponSlot(0) : nullptr;
  const WeaponProperties* props = weapon ? weapon->GetProperties() : nullptr;
  const uint32_t kind = props ? props->m_kindCrc : 0;
  if (kind == 0x51CE3554) return ReturnNumber(L, 1);
  if (kind == 0x985ED31C || kind == 0x8F243751) return ReturnNumber(L, 2);
  return ReturnNumber(L, 0);
}

// Not the same table as GetWeaponType: 0x902BB5DE counts as 2 here and gives 0 there.
int GetMPWeaponType(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  const uint32_t kind = body ? body->GetAvatarWeaponKind() : 0;
  if (kind == 0x51CE3554) return ReturnNumber(L, 1);
  if (kind == 0x902BB5DE || kind == 0x8F243751 || kind == 0x985ED31C) return ReturnNumber(L, 2);
  return ReturnNumber(L, 0);
}

int GetBulletType(lua_State* L) {
  const DamageEvent* hit = SoldierLastHit();
  // Types 2 and 18 give 1, 3 and 24 give 2, and 7 falls to 0; no hit is looked up as
  // kNoProjectile.
  switch (hit ? hit->m_projectileType : DamageEvent::kNoProjectile) {
    case 2:
    case 6:
    case 18:
    case 19:
    case 20:
      return ReturnNumber(L, 1);
    case 3:
    case 24:
      return ReturnNumber(L, 2);
    default:
      return ReturnNumber(L, 0);
  }
}

int GetHitLocation(lua_State* L) {
  const DamageEvent* hit = SoldierLastHit();
  // Shifted by one so that 0 is left for no hit: location 0 reaches the script as 1.
  // GetHitDirection, GetHitType and GetMPAvatarHitDirection shift their values the same way.
  return ReturnNumber(L, hit ? double(hit->m_hitLocation) + 1 : 0);
}

int GetFireAnimation(lua_State* L) {
  const PlayerWeaponObject* object = ClientWeaponObject();
  const CWeapon* weapon = object ? object->GetWeapon() : nullptr;
  return ReturnNumber(L, weapon && weapon->m_roundsInClip == 1 ? 1 : 0);
}

int GetHitIntensity(lua_State* L) {
  const DamageEvent* hit = SoldierLastHit();
  return ReturnNumber(L, hit ? hit->m_intensity : 0);
}

int GetHitDamage(lua_State* L) {
  const DamageEvent* hit = SoldierLastHit();
  return ReturnNumber(L, hit ? hit->m_fAmount : 0.0f);
}

int GetHitDirection(lua_State* L) {
  const DamageEvent* hit = SoldierLastHit();
  return ReturnNumber(L, hit ? double(hit->m_hitDirection) + 1 : 0);
}

int GetHitType(lua_State* L) {
  const DamageEvent* hit = SoldierLastHit();
  return ReturnNumber(L, hit ? double(hit->m_kind) + 1 : 0);
}

int GetHealthPercentage(lua_State* L) {
  const AI::Life::Health* health = SoldierHealth();
  // Written as a negated comparison so that a NaN maximum is turned away too, along with zero and
  // negative ones, before the division.
  if (!health || !(health->GetMaxHealth() > 0.0f)) return ReturnNumber(L, 0);
  // A fraction, not a percentage: 50 of 200 gives 0.25. It is not clamped.
  return ReturnNumber(L, health->GetHealth() / health->GetMaxHealth());
}

int GetHealthState(lua_State* L) {
  const AI::Life::Health* health = SoldierHealth();
  if (!health) return ReturnNumber(L, 0);
  switch (health->GetState()) {
    case AI::Life::Health::kHealthy:
      return ReturnNumber(L, 1);
    case AI::Life::Health::kWounded:
      return ReturnNumber(L, 2);
    default:
      return ReturnNumber(L, 3);
  }
}

int GetTargetIsBelow(lua_State* L) {
  AI::IAIObject* brain = SoldierBrain();
  SoldierAI* soldierAI = brain ? brain->AsSoldierAI() : nullptr;
  const bool below = soldierAI && soldierAI->WeaponSystem()->WeaponQuery(WeaponController::QUERY_TARGET_BELOW);
  return ReturnNumber(L, below ? 1 : 0);
}

int GetStateVariable(lua_State* L) {
  if (lua_gettop(L) < 1) return RaiseError(L, "Incorrect argument to function 'GetStateVariable'");
  if (!lua_isstring(L, 1)) return RaiseError(L, "Parameter passed to 'GetStateVariable' should be string");
  // Asks the client directly: s_globalLookup is not consulted, and a script global of the same
  // name does not hide the client's value.
  return ReturnNumber(L, s_client ? s_client->GetValue(lua_tostring(L, 1)) : 0.0f);
}

int StartScriptDeath(lua_State* L) {
  if (lua_gettop(L) < 1) return RaiseError(L, "Incorrect argument to function 'StartScriptDeath'");
  if (!lua_isstring(L, 1)) return RaiseError(L, "Parameter passed to 'StartScriptDeath' should be string");
  CSoldierObject* soldier = ClientSoldier();
  if (!soldier) return 0;
  BSObject* death = nullptr;
  // A death script that cannot be created is passed over silently. Past the argument checks no
  // path returns a value, so as a whole expression this call evaluates to 0.
  if (CreateBSObject(lua_tostring(L, 1), &death, nullptr, nullptr) != 0 || !death) return 0;
  BSObject* own = soldier->GetScriptObject();
  // The soldier's script object is told of the new object (48) before that object receives 1 and
  // then 80, the last with the soldier's own object in both places.
  BSObjectTriggerEvent(own, 48, nullptr, death);
  BSObjectTriggerEvent(death, 1, nullptr, nullptr);
  BSObjectTriggerEvent(death, 80, own, own);
  return 0;
}

// Does nothing but has to stay registered: without it the name would go to GlobalLookup, come back
// as a number and make the script's call an error.
int RegisterMeleeAnim(lua_State* /*L*/) { return 0; }

int NPCDescribeBlock(lua_State* L) {
  if (lua_gettop(L) != 1) return RaiseError(L, "Incorrect argument to function 'LUANPCDescribeBlock'");
  if (!lua_isstring(L, 1))
    return RaiseError(L, "Parameter passed to 'LUANPCDescribeBlock' should be string [name of player block animation]");
  return 0;
}

int NPCDescribeHitReaction(lua_State* L) {
  if (lua_gettop(L) != 1) return RaiseError(L, "Incorrect argument to function 'LUANPCDescribeHitReaction'");
  if (!lua_isstring(L, 1))
    return RaiseError(
        L, "Parameter passed to 'LUANPCDescribeHitReaction' should be string [name of player hit reaction animation]");
  return 0;
}

int NPCGetCorePose(lua_State* L) {
  CAnimObject* object = ClientAnimObject();
  const Dornal::Anim::Pose::Choreographer* choreographer = object ? object->GetChoreographer() : nullptr;
  return ReturnNumber(L, choreographer ? choreographer->GetCurrentCorePose() : 0);
}

// The player-weapon queries have no value to give yet.
int ReturnZero(lua_State* L) { return ReturnNumber(L, 0); }

const Dornal::Anim::Pose::CharacterState* ClientCharacterState() {
  CAnimObject* object = ClientAnimObject();
  const Dornal::Anim::Pose::Choreographer* choreographer = object ? object->GetChoreographer() : nullptr;
  return choreographer ? &choreographer->GetCharacterState() : nullptr;
}

int GetMMGBlendParamX(lua_State* L) {
  const Dornal::Anim::Pose::CharacterState* state = ClientCharacterState();
  return ReturnNumber(L, state ? state->GetMMGBlendParamX() : 0.0f);
}

int GetMMGBlendParamY(lua_State* L) {
  const Dornal::Anim::Pose::CharacterState* state = ClientCharacterState();
  return ReturnNumber(L, state ? state->GetMMGBlendParamY() : 0.0f);
}

int GetPlayerSpeed(lua_State* L) {
  Player* player = ClientParentPlayer();
  return ReturnNumber(L, player ? player->GetMovementSpeedBlend() : 0.0f);
}

int GetMPAvatarSpeed(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  const Player* player = body ? body->GetPlayer() : nullptr;
  if (!player) return ReturnNumber(L, 0);
  const CVector3 velocity = player->GetWorldLinearVelocity();
  // Only x and y count, so falling adds no speed. A velocity of (3, 4, 9) gives 5 times
  // m_sTickPerSecond.
  return ReturnNumber(L, std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) * CScreen::m_sTickPerSecond);
}

int GetMPAvatarPeek(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  return ReturnNumber(L, body ? body->GetAvatarPeek() : 0.0f);
}

int GetMPAvatarLean(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  return ReturnNumber(L, body ? body->GetAvatarLean() : 0.0f);
}

int GetMPAvatarHitDirection(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  return ReturnNumber(L, body ? double(body->m_lastHitDirection) + 1 : 0);
}

int GetMPAvatarMoveGroupBlend(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  return ReturnNumber(L, body ? ClampedHalfTurnBlend(body->m_movementDirection) : 0.0f);
}

int GetPlayerMMGControllerX(lua_State* L) {
  const Player* player = ClientParentPlayer();
  return ReturnNumber(L, player ? player->m_mountedGunX : 0.0f);
}

int GetPlayerMMGControllerZ(lua_State* L) {
  const Player* player = ClientParentPlayer();
  return ReturnNumber(L, player ? player->m_mountedGunZ : 0.0f);
}

int GetMPAvatarStrafingDirection(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  if (!body) return ReturnNumber(L, 0);
  // Spreads the full turn over 0 to 1: 0 gives 0.5, a quarter turn 0.75, and straight back sits at
  // both ends, -kPi at 0 and kPi at 1.
  return ReturnNumber(L, std::clamp(body->m_movementDirection / kTwoPi + 0.5f, 0.0f, 1.0f));
}

int GetMPAvatarFwdBckBlend(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  return ReturnNumber(L, body ? body->m_forwardBackwardBlend : 0.0f);
}

int GetMPAvatarFwdBlend(lua_State* L) { return GetMPAvatarMoveGroupBlend(L); }

int GetMPAvatarBckBlend(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  if (!body) return ReturnNumber(L, 0);
  // Measures from straight back instead of ahead, wrapped by one turn, which is enough for
  // directions from -kPi to kPi. 3/4 kPi becomes 7/4 kPi, then -1/4 kPi, and blends to 0.25;
  // straight ahead stays at kPi and clamps to 1.
  float behind = body->m_movementDirection + kPi;
  if (behind > kPi) behind -= kTwoPi;
  return ReturnNumber(L, ClampedHalfTurnBlend(behind));
}

int GetMPAvatarIdleMvBlend(lua_State* L) {
  const CAvatarBody* body = ClientAvatarBody();
  return ReturnNumber(L, body ? body->m_idleToMovingBlend : 0.0f);
}

int GetRigHasFullVisibility(lua_State* L) {
  if (lua_gettop(L) < 1) return RaiseError(L, "Incorrect argument to function 'GetRigHasFullVisibility'");
  if (!lua_isstring(L, 1)) return RaiseError(L, "Parameter passed to 'GetRigHasFullVisibility' should be string");
  const char* side = lua_tostring(L, 1);
  const unsigned wanted = strcasecmp(side, "left") == 0    ? AI::RuntimeRig::kRigFlagsFullVisibilityLeft
                          : strcasecmp(side, "right") == 0 ? AI::RuntimeRig::kRigFlagsFullVisibilityRight
                                                           : 0;
  AI::IAIObject* brain = SoldierBrain();
  AI::RuntimeRig::RigController* rigs = brain ? brain->GetRigController() : nullptr;
  const AI::RuntimeRig::IRigInstance* rig = rigs ? rigs->GetRig() : nullptr;
  // wanted is 0 for a side that is neither left nor right; without that first test the mask
  // comparison 0 == 0 would hold for any rig.
  return ReturnNumber(L, wanted && rig && (rig->GetFlags() & wanted) == wanted ? 1 : 0);
}

int GetIsNemesis(lua_State* L) {
  const AI::IAIObject* brain = SoldierBrain();
  return ReturnNumber(L, brain && brain->GetIsNemesis() ? 1 : 0);
}

int GetRallyModeActive(lua_State* L) {
  // Asks about player 0 whatever the client is, so the answer does not depend on who is being
  // evaluated.
  Player* player = CScene::GetAvatarPlayer(0);
  return ReturnNumber(L, player && player->GetRallyModeManager().GetState() == RallyModeManager::RALLY_ACTIVE ? 1 : 0);
}

struct QueryFunction {
  const char* name;
  lua_CFunction function;
};

// The names are what the animation data's scripts call.
constexpr QueryFunction kQueryFunctions[] = {
    {"GetWeaponType", GetWeaponType},
    {"GetMPWeaponType", GetMPWeaponType},
    {"GetBulletType", GetBulletType},
    {"GetHitLocation", GetHitLocation},
    {"GetFireAnimation", GetFireAnimation},
    {"GetHitIntensity", GetHitIntensity},
    {"GetHitDamage", GetHitDamage},
    {"GetHitDirection", GetHitDirection},
    {"GetHitType", GetHitType},
    {"GetHealthPercentage", GetHealthPercentage},
    {"GetHealthState", GetHealthState},
    {"GetTargetIsBelow", GetTargetIsBelow},
    {"GetStateVariable", GetStateVariable},
    {"StartScriptDeath", StartScriptDeath},
    {"RegisterMeleeAnim", RegisterMeleeAnim},
    {"NPCDescribeBlock", NPCDescribeBlock},
    {"NPCDescribeHitReaction", NPCDescribeHitReaction},
    {"NPCGetCorePose", NPCGetCorePose},
    {"GetCorePose", NPCGetCorePose},
    {"GetPlayerWeaponState", ReturnZero},
    {"GetPlayerWeaponCondtion", ReturnZero},
    {"GetPlayerWeaponHand", ReturnZero},
    {"GetPlayerWeaponAnimIndex", ReturnZero},
    {"GetPlayerWeaponIsDualReload", ReturnZero},
    {"GetMMGBlendParamX", GetMMGBlendParamX},
    {"GetMMGBlendParamY", GetMMGBlendParamY},
    {"GetPlayerSpeed", GetPlayerSpeed},
    {"GetMPAvatarSpeed", GetMPAvatarSpeed},
    {"GetMPAvatarPeek", GetMPAvatarPeek},
    {"GetMPAvatarLean", GetMPAvatarLean},
    {"GetMPAvatarHitDirection", GetMPAvatarHitDirection},
    {"GetMPAvatarMoveGroupBlend", GetMPAvatarMoveGroupBlend},
    {"GetPlayerMMGControllerX", GetPlayerMMGControllerX},
    {"GetPlayerMMGControllerZ", GetPlayerMMGControllerZ},
    {"GetMPAvatarStrafingDirection", GetMPAvatarStrafingDirection},
    {"GetMPAvatarFwdBckBlend", GetMPAvatarFwdBckBlend},
    {"GetMPAvatarFwdBlend", GetMPAvatarFwdBlend},
    {"GetMPAvatarBckBlend", GetMPAvatarBckBlend},
    {"GetMPAvatarIdleMvBlend", GetMPAvatarIdleMvBlend},
    {"GetRigHasFullVisibility", GetRigHasFullVisibility},
    {"GetIsNemesis", GetIsNemesis},
    {"GetRallyModeActive", GetRallyModeActive},
};
// The array takes its size from the entries, so this count has to change with each query added or
// removed.
static_assert(std::size(kQueryFunctions) == 42);

void RegisterGlobal(lua_State* L, const char* name, lua_CFunction function) {
  lua_pushstring(L, name);
  lua_pushcclosure(L, function, 0);
  lua_settable(L, LUA_GLOBALSINDEX);
}

// Runs protected, so a state that runs out of memory while it is set up is reported instead of
// ending the program.
int SetUpState(lua_State* L) {
  RegisterGlobal(L, "SetStateChoice", SetStateChoice);
  // The math library is the only one opened. Names such as print or pairs are therefore undefined
  // and go through GlobalLookup like any other missing global.
  lua_pushcfunction(L, luaopen_math);
  lua_pushstring(L, LUA_MATHLIBNAME);
  lua_call(L, 1, 0);
  lua_newtable(L);
  lua_pushlstring(L, "__index", 7);
  lua_pushcclosure(L, GlobalLookup, 0);
  // __index is asked only for names absent from the globals table. Registered functions hide
  // client values of the same name, and so does a global some script has assigned, which stays for
  // later scripts since they share the state.
  lua_settable(L, -3);
  lua_setmetatable(L, LUA_GLOBALSINDEX);
  for (const QueryFunction& query : kQueryFunctions) RegisterGlobal(L, query.name, query.function);
  return 0;
}

// --- Expressions.

// What the protected compile step is given and what it answers.
struct CompileRequest {
  // lua_cpcall passes a single pointer, so input and answer travel together. The struct lives in
  // CompileExpression's frame and is used only during that call.
  const LuaScript* script;
  const char* name;
  int reference;  // LUA_NOREF until the function is kept
};

// The wrapper that assigns the expression's text (up to its NUL, never past its code size) as a
// function to the expression global, left on the stack as one string.
void PushExpressionChunk(lua_State* L, const LuaScript& script) {
  const char* code = reinterpret_cast<const char*>(script.GetCode());
  // Missing or empty code gives length 0 and the function's body becomes a bare return, which
  // compiles and evaluates to 0.
  const size_t length = code ? strnlen(code, script.GetCodeSize()) : 0;
  lua_pushstring(L, kExpressionPrefix);
  lua_pushlstring(L, code ? code : "", length);
  lua_pushstring(L, kExpressionSuffix);
  lua_concat(L, 3);
}

// Runs protected: every step may allocate, and a state out of memory must give the error path,
// not end the program. Errors (load, run, memory) leave through lua_error with their message.
int CompileProtected(lua_State* L) {
  auto* request = static_cast<CompileRequest*>(lua_touserdata(L, 1));
  lua_pushnil(L);
  lua_setfield(L, LUA_GLOBALSINDEX, kExpressionGlobal);
  PushExpressionChunk(L, *request->script);
  size_t length = 0;
  // The pointer belongs to the string on the stack, which therefore must not be popped before the
  // load is done.
  const char* chunk = lua_tolstring(L, -1, &length);
  if (luaL_loadbuffer(L, chunk, length, request->name) != 0) return lua_error(L);
  lua_call(L, 0, 0);
  lua_pushstring(L, kExpressionGlobal);
  // A raw read, so a missing global does not go through GlobalLookup to the client.
  lua_rawget(L, LUA_GLOBALSINDEX);
  // luaL_ref pops the function and keeps it in the registry, so it survives collection after the
  // next compile clears the global.
  if (lua_isfunction(L, -1)) request->reference = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

// The registry reference of the compiled expression, or kNoFunction when it cannot run. The
// global is cleared first, so an expression that fails can never take the one compiled before it.
uint32_t CompileExpression(lua_State* L, const LuaScript& script, const char* name) {
  if (RefusePrecompiled(script.GetCode(), script.GetCodeSize(), name)) return kNoFunction;
  CompileRequest request{&script, name, LUA_NOREF};
  if (lua_cpcall(L, CompileProtected, &request) != 0) {
    ReportError(L, name);
    return kNoFunction;
  }
  // Possible when the text closes the wrapper's function itself and then assigns the global
  // something else.
  if (request.reference == LUA_NOREF) {
    SysPrintMsg("%s: the expression replaced its own function\n", name ? name : "?");
    return kNoFunction;
  }
  return request.reference > 0 ? uint32_t(request.reference) : kNoFunction;
}

float CallExpression(lua_State* L, uint32_t reference, const char* name) {
  QPROFILE("LUA eval expr");
  // The results are counted from here: the last of several counts ("1, 2" gives 2) and none gives
  // 0. lua_tonumber turns booleans into 0, so a bare comparison is 0 whether true or false.
  const int base = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, int(reference));
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    ReportError(L, name);
    return 0.0f;
  }
  return lua_gettop(L) > base ? float(lua_tonumber(L, -1)) : 0.0f;
}

}  // namespace

void LUAInit() {
  LUAShutdown();
  lua_State* L = luaL_newstate();
  if (!L) {
    SysPrintMsg("LUAInit: no memory for the scripting state\n");
    return;
  }
  if (lua_cpcall(L, SetUpState, nullptr) != 0) {
    ReportError(L, "LUAInit");
    lua_close(L);
    return;
  }
  lua_settop(L, 0);
  CollectWhenAboveThreshold(L);
  // Published last: a set-up that failed has closed its state and left s_state null.
  s_state = L;
}

void LUAShutdown() {
  // References kept in script records belong to this state's registry and mean nothing to a later
  // one.
  if (s_state) lua_close(s_state);
  s_state = nullptr;
  s_client = nullptr;
}

lua_State* LUAGetState() { return s_state; }

float LUAEvaluateExpr(ChoreographerClient* client, LuaScript& script, const char* name) {
  lua_State* L = s_state;
  if (!L) return 0.0f;
  s_client = client;
  const int top = lua_gettop(L);
  // m_function is 0 only before the first attempt. A failed compile stores kNoFunction, so it is
  // reported once and not retried, whereas an expression that fails while running is called and
  // reported again on each evaluation.
  if (script.m_function == 0u) script.m_function = CompileExpression(L, script, name);
  lua_settop(L, top);
  const uint32_t reference = script.m_function;
  const float result = reference == kNoFunction ? 0.0f : CallExpression(L, reference, name);
  lua_settop(L, top);
  CollectWhenAboveThreshold(L);
  return result;
}

int LUAEvaluateState(ChoreographerClient* client, const char* text, int length, const char* name) {
  lua_State* L = s_state;
  s_stateChoice = 0;
  if (!L) return 0;
  s_client = client;
  // The sign check has to precede the casts to size_t, where a negative length would become huge.
  if (!text || length <= 0) return 0;
  if (RefusePrecompiled(reinterpret_cast<const uint8_t*>(text), size_t(length), name)) return 0;
  const int top = lua_gettop(L);
  // The result of RunChunk is not used: a script that fails after SetStateChoice(3) still answers
  // 3, and one that fails before it answers 0.
  RunChunk(L, text, size_t(length), name);
  lua_settop(L, top);
  CollectWhenAboveThreshold(L);
  return s_stateChoice;
}
