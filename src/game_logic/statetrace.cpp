#include "game_logic/statetrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "weapons/weapon.h"

void StateTraceLine::Separate() {
  if (!m_first) m_text += ',';
  m_first = false;
}

void StateTraceLine::BeginObject() {
  Separate();
  m_text += '{';
  m_first = true;
}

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

void StateTraceLine::Key(const char* key) {
  String(key);
  m_text += ':';
  // The value follows the colon without a comma.
  m_first = true;
}

void StateTraceLine::Number(double value) {
  Separate();
  if (!std::isfinite(value)) {
    m_text += "null";
    return;
  }
  if (value == 0.0) value = 0.0;  // no "-0"
  // Nine significant digits give a float back exactly.
  char number[32];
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

void StateTraceLine::Vector(float x, float y, float z) {
  BeginArray();
  Number(x);
  Number(y);
  Number(z);
  EndArray();
}

namespace {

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

void WriteMovementFlags(StateTraceLine& t, const Player& p) {
  t.BeginArray();
  for (const MovementFlag& f : kMovementFlags) {
    if (p.IsEnabled(f.bit)) t.String(f.name);
  }
  t.EndArray();
}

void WriteCurrentWeapon(StateTraceLine& t, const Player& p) {
  const PlayerWeaponObject* held = p.GetCurrentPlayerWeapon();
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

// What the trace holds of each player, in order: a field more is a row more.
struct PlayerField {
  const char* key;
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
       const CMatrix& m = p.GetTMLocalToWorld();
       t.Number(std::atan2(-double(m.m[1][0]), double(m.m[1][1])));
     }},
    {"pitch", [](StateTraceLine& t, const Player& p) { t.Number(p.GetPitch()); }},
    {"stance", [](StateTraceLine& t, const Player& p) { t.String(StanceName(p.GetStance())); }},
    {"flags", WriteMovementFlags},
    {"health", [](StateTraceLine& t, const Player& p) { t.Number(p.GetHealth()); }},
    {"weapon", WriteCurrentWeapon},
};

struct OpenTrace {
  FILE* file = nullptr;
  std::string path;
  bool failed = false;
};
OpenTrace s_trace;

// The scene's local players, in the order of its avatars.
std::vector<const Player*> LocalPlayers() {
  std::vector<const Player*> players;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    if (const Player* player = CScene::GetAvatarPlayer(i)) players.push_back(player);
  }
  return players;
}

void FailTrace(const char* why) {
  if (!s_trace.failed)
    std::fprintf(stderr, "qrv4rdvd: the state trace %s cannot be written on: %s\n", s_trace.path.c_str(), why);
  s_trace.failed = true;
}

}  // namespace

std::string StateTrace_FrameObject(long frame, std::span<const Player* const> players) {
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
  t.EndObject();
  return t.Text();
}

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
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return refuse("it is not a plain file");
  }
  FILE* file = fdopen(fd, "w");
  if (!file) {
    const int error = errno;
    close(fd);
    return refuse(std::strerror(error));
  }
  s_trace = {file, path, false};
  return true;
}

void StateTrace_WriteFrame(long frame) {
  if (!s_trace.file || s_trace.failed) return;
  const std::string line = StateTrace_FrameObject(frame, LocalPlayers()) + '\n';
  // Each frame is out whole as soon as it is written, so a run cut short leaves whole lines.
  if (std::fwrite(line.data(), 1, line.size(), s_trace.file) != line.size() || std::fflush(s_trace.file) != 0)
    FailTrace(std::strerror(errno));
}

bool StateTrace_Close() {
  if (!s_trace.file) return true;
  const bool closed = std::fclose(s_trace.file) == 0;
  if (!closed) FailTrace(std::strerror(errno));
  const bool written = !s_trace.failed;
  s_trace = {};
  return written;
}
