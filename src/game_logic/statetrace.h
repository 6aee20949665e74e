#pragma once
// The host's state trace (qrv4rdvd --state-trace FILE): one JSON object a line for every frame
// of the level loop, read from the live game objects, so that a whole run can be followed and
// checked from outside. The console program has none.
//
// A line: {"frame":N,"players":[{...},...],"soldiers":[{...},...],"damage":[{...},...]}, N the
// run's frame from 1 (as the host's --frames counts them), with one object per local player (the
// scene's avatars, in their order), whose keys are, in order:
//   "index"     the player's index
//   "position"  [x, y, z] of the avatar in the world
//   "heading"   radians about z, anticlockwise from +y (the avatar's facing; -pi..pi)
//   "pitch"     radians the view is tilted up (negative: down)
//   "stance"    "prone", "crouched", "standing" or "lying"
//   "flags"     the movement flags set, by name ("on_ground", "walking", "running", ...)
//   "health"    the health
//   "weapon"    {"id":"0x%08x","clip":N,"reserve":N} of the current weapon, or "none"
//   "shots"     the bullets the player has fired in the level (its shots-fired statistic)
//   "multiplayer"  null for a single-player avatar; for a multiplayer player an object of
//               "class"         its multiplayer class (0 Soldier .. 4 General, -1 none)
//               "body"          which body of its pair follows it, 0 or 1; null before its model
//                               is loaded
//               "helmet"        "on" or "off" on that body; null without the body
//               "death_camera"  whether its death camera runs
//               "invincible"    whether it is invincible (as after a respawn)
//               "kills"         its kills in the round
//               "corpse_fade"   the other body's fade (1 whole, 0 gone: the corpse of its last
//                               death fading); null without the bodies
// then one object per live soldier (the soldier list's order, newest first), whose keys are:
//   "name"      its level object's name (the spawner's that made it), or null
//   "position"  [x, y, z] in the world
//   "health"    its brain's health
//   "lod"       the brain's level of detail, 0 (full) to 2
//   "tactic"    the current tactic's class name, or null
//   "rig"       {"name":"0x%08x","type":T} of the rig it holds, T the type's name or its id as
//               "0x%08x"; or null
//   "action"    {"type":"LOCO","protocol":"0x%08x"} of the running (top) action, or null
//   "target"    who its targeting chose (see "Names" below), or null
//   "visible"   whether that target is seen
//   "shots"     the bullets its weapons have fired
// then one object per damage event that reached its victim since the line before, in order:
//   "victim", "attacker" (names, or null), "kind" (the event's kind number), "amount".
// Names: a player is "player N" by its index; a soldier is named as above.
// Numbers that are not finite are written as null.

#include <span>
#include <string>

class Player;
class SoldierAI;

// A trace line as it is written: keys and values with their separators.
class StateTraceLine {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value in the object being written.
  void Key(const char* key);
  void Number(double value);
  void Int(long value);
  void Bool(bool value);
  void Null();
  // `text` is escaped as JSON needs.
  void String(const char* text);
  void Vector(float x, float y, float z);
  const std::string& Text() const { return m_text; }

 private:
  void Separate();
  std::string m_text;
  bool m_first = true;  // nothing written yet in the object or array being written
};

// A damage event as the trace keeps it from its delivery to its line.
struct StateTraceDamage {
  std::string victim, attacker;  // "" when it has no name
  int kind = 0;
  float amount = 0.0f;
};

// The frame's object for these players, soldiers and damage events, without the line's end.
std::string StateTrace_FrameObject(long frame, std::span<const Player* const> players,
                                   std::span<const SoldierAI* const> soldiers = {},
                                   std::span<const StateTraceDamage> damage = {});

// Opens `path` for writing, created or emptied, as a plain file: a folder, a device, a pipe or a
// path whose folder does not exist is refused. False, with a message naming the file, when it
// cannot be used.
bool StateTrace_Open(const char* path);
// The frame's line for the scene's local players; nothing while no trace is open. A line that
// cannot be written is said once, and the trace stops there.
void StateTrace_WriteFrame(long frame);
// Ends the trace; false when a line was lost or the file did not close. True without a trace.
bool StateTrace_Close();
