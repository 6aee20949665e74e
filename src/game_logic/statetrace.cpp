/*
 * Writes the state of the game as one JSON object per line and frame, with the players, the
 * soldiers and the damage delivered since the line before. StateTrace_Open checks and opens the
 * file and registers an observer that collects damage in s_trace; StateTrace_WriteFrame gathers
 * the live objects, has StateTrace_FrameObject build the text, and flushes it. Two tables of key
 * and writer fix which fields appear and in what order. The first write error stops the trace for
 * good, and StateTrace_Close reports it through its result.
 */
#include "game_logic/statetrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/aiaction.h"
#include "ai/damageevent.h"
#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "object/soldierobject.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "weapons/weapon.h"

// Every value and opening bracket passes through here. One flag is enough for any depth: opening a
// container sets it, and closing one clears it, because the closed container is itself an element
// of its parent. In [1,[2],3] the 3 gets its comma because EndArray cleared the flag.
void StateTraceLine::Separate() {
  if (!m_first) m_text += ',';
  m_first = false;
}

void StateTraceLine::BeginObject() {
  Separate();
  m_text += '{';
  m_first = true;
}

// No comma is written before a closing bracket, and an empty object comes out as {}.
void StateTraceLine::EndObject() {
  m_text += '}';
  m_first = false;
}

void StateTraceLine::BeginArray() {
  Separate();
  m_text += '[';
  m_first = true;
}

void StateTraceLine::EndArray() {
  m_text += ']';
  m_first = false;
}

// Written through String, so a key gets its comma and escapes like any other text. Exactly one
// value must follow; writing it clears the flag again, so the next key is preceded by a comma.
void StateTraceLine::Key(const char* key) {
  String(key);
  m_text += ':';
  // The value follows the colon without a comma.
  m_first = true;
}

// JSON has no form for infinity or NaN, so these become null, after the comma has been dealt with.
void StateTraceLine::Number(double value) {
  Separate();
  if (!std::isfinite(value)) {
    m_text += "null";
    return;
  }
  // Negative zero compares equal to 0.0, so the test catches it and stores the positive one.
  if (value == 0.0) value = 0.0;  // no "-0"
  // Nine significant digits give a float back exactly.
  char number[32];
  // The longest result, such as -1.23456789e-308, has 16 characters and fits easily.
  std::snprintf(number, sizeof number, "%.9g", value);
  m_text += number;
}

void StateTraceLine::Int(long value) {
  Separate();
  m_text += std::to_string(value);
}

void StateTraceLine::String(const char* text) {
  Separate();
  m_text += '"';
  for (const char* c = text; *c; ++c) {
    // With a signed char, bytes from 0x80 up would be negative and fall into the control-character
    // branch.
    const unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u == '\\') {
      m_text += '\\';
      m_text += *c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      m_text += escaped;
    } else {
      m_text += *c;
    }
  }
  m_text += '"';
}

void StateTraceLine::Bool(bool value) {
  Separate();
  m_text += value ? "true" : "false";
}

void StateTraceLine::Null() {
  Separate();
  m_text += "null";
}

void StateTraceLine::Vector(float x, float y, float z) {
  BeginArray();
  Number(x);
  Number(y);
  Number(z);
  EndArray();
}

namespace {

// The names stand in the order of the enum's values, so the two must change together. The cast
// turns a negative value into a huge index, which ends as "unknown" like any other value past the
// table.
const char* StanceName(Player::EStance stance) {
  static constexpr const char* kNames[] = {"prone", "crouched", "standing", "lying"};
  const auto index = static_cast<size_t>(stance);
  return index < std::size(kNames) ? kNames[index] : "unknown";
}

// The flags of the avatar's flag word that say how it moves.
struct MovementFlag {
  unsigned long bit;
  const char* name;
};
constexpr MovementFlag kMovementFlags[] = {
    {Player::AVATAR_CROUCHED, "crouched"},   {Player::AVATAR_PRONE, "prone"},
    {Player::AVATAR_ON_GROUND, "on_ground"}, {Player::AVATAR_AIRBORNE, "airborne"},
    {Player::AVATAR_STILL, "still"},         {Player::AVATAR_WALKING, "walking"},
    {Player::AVATAR_RUNNING, "running"},     {Player::AVATAR_STRAFING, "strafing"},
    {Player::AVATAR_TURNING, "turning"},     {Player::AVATAR_MOVE_LOCKED, "move_locked"},
};

// Several flags can be set at once, so they are written as an array in table order; with none set
// it is [].
void WriteMovementFlags(StateTraceLine& t, const Player& p) {
  t.BeginArray();
  for (const MovementFlag& f : kMovementFlags) {
    if (p.IsEnabled(f.bit)) t.String(f.name);
  }
  t.EndArray();
}

// The value is an object when a weapon is held and the plain string "none" otherwise, so a reader
// must accept both.
void WriteCurrentWeapon(StateTraceLine& t, const Player& p) {
  const PlayerWeaponObject* held = p.GetCurrentPlayerWeapon();
  // The held object may exist without a weapon in it; that counts as none too.
  const CWeapon* weapon = held ? held->GetWeapon() : nullptr;
  if (!weapon) {
    t.String("none");
    return;
  }
  char id[16];
  std::snprintf(id, sizeof id, "0x%08x", unsigned(held->GetWeaponCRC()));
  t.BeginObject();
  t.Key("id");
  t.String(id);
  t.Key("clip");
  t.Int(weapon->m_roundsInClip);
  t.Key("reserve");
  t.Int(weapon->m_reserveAmmo);
  t.EndObject();
}

// Row 3 of the matrix holds the translation.
void WritePosition(StateTraceLine& t, const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  t.Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

void WriteHex(StateTraceLine& t, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(value));
  t.String(text);
}

// An empty string means no name throughout these helpers and is written as null, not as "".
void WriteName(StateTraceLine& t, const std::string& name) {
  if (name.empty()) {
    t.Null();
    return;
  }
  t.String(name.c_str());
}

// A soldier is known by the level object its brain runs for: the spawner that made it.
std::string SoldierName(const SoldierAI& soldier) {
  // Each link from the brain to its trigger's name may be missing; any gap ends in the empty
  // string.
  const BSObject* script = soldier.GetScriptObject();
  const TriggerObject* trigger = script ? script->m_pTrigger : nullptr;
  const char* name = trigger ? trigger->GetName() : nullptr;
  return name ? name : "";
}

// Players are tried first and come out as "player 0" and so on. A soldier with a brain gets its
// spawner's name even if that is empty; one without falls back to the node's own name.
std::string NodeName(const SceneNode* node) {
  if (!node) return {};
  if (const Player* player = node->AsPlayer()) return "player " + std::to_string(player->GetPlayerIndex());
  if (const CSoldierObject* soldier = node->AsSoldierObject()) {
    if (const SoldierAI* ai = soldier->GetSoldierAI()) return SoldierName(*ai);
  }
  const char* name = node->GetName();
  return name ? name : "";
}

// A null target fails both casts and gives the empty string, while a target of another kind is
// still told apart from none.
std::string TargetName(const TargetableObject* target) {
  if (const auto* player = dynamic_cast<const TargetablePlayerObject*>(target)) return NodeName(player->GetOwner());
  if (const auto* soldier = dynamic_cast<const TargetableSoldierObject*>(target)) return NodeName(soldier->GetOwner());
  return target ? "unnamed target" : "";
}

// Read from the level statistics, unlike a soldier's shots, which are summed from its weapons.
int PlayerShots(const Player& p) { return GetLevelStats(p.GetPlayerIndex()).GetStatValue(STAT_SHOTS_FIRED, -1); }

// A multiplayer player's class, body and camera; a single-player avatar has none of them.
void WriteMultiplayer(StateTraceLine& t, const Player& p) {
  const PlayerMP* mp = p.AsPlayerMP();
  if (!mp) {
    t.Null();
    return;
  }
  const CAvatarBodyPair& pair = mp->GetAvatarBodyPair();
  // Stays null until the avatar is loaded; body, helmet and corpse_fade are then written as null,
  // so the keys are the same in every frame.
  const CAvatarBody* body = mp->IsAvatarLoaded() ? pair.GetCurrentBody() : nullptr;
  t.BeginObject();
  t.Key("class");
  t.Int(mp->GetCurrentMPClass());
  t.Key("body");
  if (body)
    t.Int(pair.GetCurrentIndex());
  else
    t.Null();
  t.Key("helmet");
  if (body)
    t.String(body->IsHelmetOff() ? "off" : "on");
  else
    t.Null();
  t.Key("death_camera");
  t.Bool(mp->IsDeathCameraRunning());
  t.Key("invincible");
  t.Bool(mp->IsInvincible());
  t.Key("kills");
  const int index = p.GetPlayerIndex();
  // Only indices 0 to 3 have a round record to read; any other player shows 0 kills.
  t.Int(index >= 0 && index < 4 ? int32_t(g_GameSettings.Core()->m_roundRecords[index][0]) : 0);
  // The other body: the corpse of the last death while it fades (1 whole, 0 gone).
  t.Key("corpse_fade");
  // The pair holds bodies 0 and 1, so 1 minus the current index picks the other one.
  const CAvatarBody* other = body ? pair.GetBody(1 - pair.GetCurrentIndex()) : nullptr;
  if (other)
    t.Number(other->FadeValue());
  else
    t.Null();
  t.EndObject();
}

// What the trace holds of each player, in order: a field more is a row more.
struct PlayerField {
  const char* key;
  // Must write exactly one value, since the key is already out. The lambdas in the table capture
  // nothing and so convert to this plain pointer.
  void (*write)(StateTraceLine&, const Player&);
};
constexpr PlayerField kPlayerFields[] = {
    {"index", [](StateTraceLine& t, const Player& p) { t.Int(p.GetPlayerIndex()); }},
    {"position",
     [](StateTraceLine& t, const Player& p) {
       const CMatrix& m = p.GetTMLocalToWorld();
       t.Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
     }},
    // The facing row of the avatar's own matrix, as the world sees it.
    {"heading",
     [](StateTraceLine& t, const Player& p) {
       // Row 1 is the facing direction. Facing (0, 1) gives 0, facing (-1, 0) gives atan2(1, 0),
       // about 1.5708, and facing (1, 0) gives -1.5708, so the result is in radians between -pi
       // and pi.
       const CMatrix& m = p.GetTMLocalToWorld();
       t.Number(std::atan2(-double(m.m[1][0]), double(m.m[1][1])));
     }},
    {"pitch", [](StateTraceLine& t, const Player& p) { t.Number(p.GetPitch()); }},
    {"stance", [](StateTraceLine& t, const Player& p) { t.String(StanceName(p.GetStance())); }},
    {"flags", WriteMovementFlags},
    {"health", [](StateTraceLine& t, const Player& p) { t.Number(p.GetHealth()); }},
    {"weapon", WriteCurrentWeapon},
    {"shots", [](StateTraceLine& t, const Player& p) { t.Int(PlayerShots(p)); }},
    {"multiplayer", WriteMultiplayer},
};

struct RigTypeName {
  AI::RuntimeRig::Type type;
  const char* name;
};
// A type without a row here still appears in the trace, as a hex number in place of its name.
constexpr RigTypeName kRigTypeNames[] = {
    {AI::RuntimeRig::kRigTypeCover, "Cover"},
    {AI::RuntimeRig::kRigTypeMelee, "Melee"},
    {AI::RuntimeRig::kRigTypeAmbientICS, "AmbientICS"},
    {AI::RuntimeRig::kRigTypeMMG, "MMG"},
    {AI::RuntimeRig::kRigTypeFixedFire, "FixedFire"},
    {AI::RuntimeRig::kRigTypeHitReaction, "HitReaction"},
    {AI::RuntimeRig::kRigTypeStandAndFireICS, "StandAndFireICS"},
    {AI::RuntimeRig::kRigTypeDeathFromAbove, "DeathFromAbove"},
};

// The rig's name is itself a number, so it is written in hex.
void WriteHeldRig(StateTraceLine& t, const SoldierAI& s) {
  const AI::RuntimeRig::IRigInstance* rig = s.m_rigController.GetRig();
  if (!rig) {
    t.Null();
    return;
  }
  t.BeginObject();
  t.Key("name");
  WriteHex(t, rig->GetName());
  t.Key("type");
  const AI::RuntimeRig::Type type = rig->GetType();
  const RigTypeName* known = std::find_if(std::begin(kRigTypeNames), std::end(kRigTypeNames),
                                          [type](const RigTypeName& n) { return n.type == type; });
  if (known != std::end(kRigTypeNames))
    t.String(known->name);
  else
    WriteHex(t, type);
  t.EndObject();
}

// An action's type is four letters packed in a word, high byte first.
void WriteRunningAction(StateTraceLine& t, const SoldierAI& s) {
  // Only the action in slot 0 is traced.
  AIAction* action = s.Actions()->GetAction(0);
  if (!action) {
    t.Null();
    return;
  }
  const unsigned type = action->GetType();
  // The fifth byte stays 0 and ends the string. The shifts 24, 16, 8 and 0 take the bytes in
  // reading order, so 0x41424344 gives "ABCD". Unprintable bytes become '?'; a zero byte would
  // otherwise cut the text short.
  char letters[5] = {};
  for (int i = 0; i < 4; ++i) {
    const char c = char((type >> (24 - 8 * i)) & 0xff);
    letters[i] = c >= 0x20 && c < 0x7f ? c : '?';
  }
  t.BeginObject();
  t.Key("type");
  t.String(letters);
  t.Key("protocol");
  WriteHex(t, action->GetProtocol());
  t.EndObject();
}

// Adds up the counters of the weapons now in the slots, so the sum can change when a weapon leaves
// its slot. Without a soldier object it is 0.
int SoldierShots(const SoldierAI& s) {
  const CSoldierObject* soldier = s.GetSoldierObject();
  int shots = 0;
  for (int slot = 0; soldier && slot < CSoldierObject::kNumWeaponSlots; ++slot) {
    if (const CWeapon* weapon = soldier->GetWeaponSlot(slot)) shots += weapon->m_numBulletsFired;
  }
  return shots;
}

struct SoldierField {
  const char* key;
  // Has the same duty as a player's writer: one value for the key just written.
  void (*write)(StateTraceLine&, const SoldierAI&);
};
constexpr SoldierField kSoldierFields[] = {
    {"name", [](StateTraceLine& t, const SoldierAI& s) { WriteName(t, SoldierName(s)); }},
    {"position",
     [](StateTraceLine& t, const SoldierAI& s) {
       if (s.m_pGameObject)
         WritePosition(t, *s.m_pGameObject);
       else
         t.Null();
     }},
    {"health", [](StateTraceLine& t, const SoldierAI& s) { t.Number(s.GetHealthController()->GetHealth()); }},
    {"lod", [](StateTraceLine& t, const SoldierAI& s) { t.Int(s.GetAILOD()); }},
    {"tactic",
     [](StateTraceLine& t, const SoldierAI& s) {
       // No current tactic, or a tactic without a name, is written as null.
       const char* name = s.m_pCurrentTactic ? s.m_pCurrentTactic->GetName() : nullptr;
       WriteName(t, name ? name : "");
     }},
    {"rig", WriteHeldRig},
    {"action", WriteRunningAction},
    {"target",
     [](StateTraceLine& t, const SoldierAI& s) { WriteName(t, TargetName(s.Targeting()->GetLastComputedTarget())); }},
    {"visible", [](StateTraceLine& t, const SoldierAI& s) { t.Bool(s.Targeting()->IsCurrentTargetVisible()); }},
    {"shots", [](StateTraceLine& t, const SoldierAI& s) { t.Int(SoldierShots(s)); }},
};

void WriteDamage(StateTraceLine& t, const StateTraceDamage& d) {
  t.BeginObject();
  t.Key("victim");
  WriteName(t, d.victim);
  t.Key("attacker");
  WriteName(t, d.attacker);
  t.Key("kind");
  t.Int(d.kind);
  t.Key("amount");
  t.Number(d.amount);
  t.EndObject();
}

struct OpenTrace {
  // Null means that no trace is open; the other functions test this.
  FILE* file = nullptr;
  std::string path;
  // Once set it stays set until the trace is closed.
  bool failed = false;
  std::vector<StateTraceDamage> damage;  // delivered since the last line
};
OpenTrace s_trace;

// The scene's local players, in the order of its avatars.
std::vector<const Player*> LocalPlayers() {
  std::vector<const Player*> players;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    // An avatar slot without a player is skipped, so a position in the array need not match the
    // avatar number.
    if (const Player* player = CScene::GetAvatarPlayer(i)) players.push_back(player);
  }
  return players;
}

// The live soldiers, in the order of the soldier list.
std::vector<const SoldierAI*> LiveSoldiers() {
  std::vector<const SoldierAI*> soldiers;
  // Carriers without a scene node, without a soldier on it or without a brain are passed over.
  for (const BSGO_Basic* carrier = g_pNpcList; carrier; carrier = carrier->m_pNext) {
    const SceneNode* node = carrier->GetSceneNode();
    const CSoldierObject* soldier = node ? node->AsSoldierObject() : nullptr;
    if (const SoldierAI* ai = soldier ? soldier->GetSoldierAI() : nullptr) soldiers.push_back(ai);
  }
  return soldiers;
}

// The names are turned into strings at the moment of delivery, so the line written later does not
// depend on either node still existing.
void KeepDeliveredDamage(const DamageEvent& damage, const SceneNode& victim) {
  s_trace.damage.push_back({NodeName(&victim), NodeName(damage.GetSource()), damage.GetKind(), damage.GetDamage()});
}

// Only the first failure is printed; a close that fails after a failed write adds no second
// message.
void FailTrace(const char* why) {
  if (!s_trace.failed)
    std::fprintf(stderr, "qrv4rdvd: the state trace %s cannot be written on: %s\n", s_trace.path.c_str(), why);
  s_trace.failed = true;
}

}  // namespace

// Works only on its arguments and leaves s_trace alone; the pointers in both spans must not be
// null. With all three lists empty, frame 7 reads
// {"frame":7,"players":[],"soldiers":[],"damage":[]}.
std::string StateTrace_FrameObject(long frame, std::span<const Player* const> players,
                                   std::span<const SoldierAI* const> soldiers,
                                   std::span<const StateTraceDamage> damage) {
  StateTraceLine t;
  t.BeginObject();
  t.Key("frame");
  t.Int(frame);
  t.Key("players");
  t.BeginArray();
  for (const Player* player : players) {
    t.BeginObject();
    for (const PlayerField& field : kPlayerFields) {
      t.Key(field.key);
      field.write(t, *player);
    }
    t.EndObject();
  }
  t.EndArray();
  t.Key("soldiers");
  t.BeginArray();
  for (const SoldierAI* soldier : soldiers) {
    t.BeginObject();
    for (const SoldierField& field : kSoldierFields) {
      t.Key(field.key);
      field.write(t, *soldier);
    }
    t.EndObject();
  }
  t.EndArray();
  t.Key("damage");
  t.BeginArray();
  for (const StateTraceDamage& d : damage) WriteDamage(t, d);
  t.EndArray();
  t.EndObject();
  return t.Text();
}

// Any open trace is closed first, even if the new path is then refused. An existing file is
// emptied.
bool StateTrace_Open(const char* path) {
  StateTrace_Close();
  const auto refuse = [path](const char* why) {
    std::fprintf(stderr, "qrv4rdvd: cannot use %s as the state trace: %s\n", path, why);
    return false;
  };
  struct stat st {};
  // Refused before it is opened: opening a pipe or a device may already act on it.
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return refuse("it is not a plain file");
  // Not blocking and not a terminal, in case it was swapped for one since.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return refuse(std::strerror(errno));
  // Asks the descriptor and not the path, so the answer is about the file really opened.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse("it is not a plain file");
  }
  // On success the stream owns the descriptor and fclose closes both; on failure it must be closed
  // here.
  FILE* file = fdopen(fd, "w");
  if (!file) {
    // Saved first because close may overwrite errno.
    const int error = errno;
    close(fd);
    return refuse(std::strerror(error));
  }
  // The observer is set only once the new state is in place, so a refused path collects no damage.
  s_trace = {file, path, false, {}};
  DamageEvent_SetDeliveryObserver(KeepDeliveredDamage);
  return true;
}

// Does nothing without an open trace or after a failure, so it may be called every frame
// regardless.
void StateTrace_WriteFrame(long frame) {
  if (!s_trace.file || s_trace.failed) return;
  const std::string line = StateTrace_FrameObject(frame, LocalPlayers(), LiveSoldiers(), s_trace.damage) + '\n';
  // Damage delivered after this point belongs to the next line.
  s_trace.damage.clear();
  // Each frame is out whole as soon as it is written, so a run cut short leaves whole lines.
  if (std::fwrite(line.data(), 1, line.size(), s_trace.file) != line.size() || std::fflush(s_trace.file) != 0)
    FailTrace(std::strerror(errno));
}

// True if nothing was open or every line got out; false if any write, flush or the final close
// failed.
bool StateTrace_Close() {
  if (!s_trace.file) return true;
  // Taken off first, so no damage is collected for a trace that is going away.
  DamageEvent_SetDeliveryObserver(nullptr);
  const bool closed = std::fclose(s_trace.file) == 0;
  if (!closed) FailTrace(std::strerror(errno));
  // Read before the reset below wipes the failure flag.
  const bool written = !s_trace.failed;
  s_trace = {};
  return written;
}
