// Save-point data: the level-start copy of SSaveData, the restart from it, and the calls through
// which objects read or write their state in the save-point stream.
#include <bit>
#include <cstring>

#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "game_logic/bitbuffer.h"
#include "gamerecords/gamesettings.h"
#include "gfx/fog.h"
#include "player/playerobjectives.h"

void SSaveData::Construct() {
  m_flags = m_flags & ~(kSavePoint | kLevelWon);
  m_levelId = 0;
  std::memset(m_playerStats, 0, sizeof m_playerStats);
  std::memset(m_bonusObjectives, 0, sizeof m_bonusObjectives);
  TotalReset();
}

void SSaveData::TotalReset() {
  m_levelId = 0;
  m_flags = m_flags & ~(kMapVariation | kWinningTeam);
  LevelReset();
}

void SSaveData::LevelReset() { m_flags = m_flags & ~(kSavePoint | kLevelWon); }

void CGameSettings::StoreSaveData(bool write) {
  SSaveData& save = Core()->m_saveData;
  if (write && GetCurrentSavePointID() != 0) {
    m_serializeMode = SERIALIZE_OUT;
    BitBuffer::SaveBegin(save.m_stream);
    SerializeSavePointStream();
    SysPrintMsg("Save point stream: %u bytes\n", BitBuffer::Used());
    BitBuffer::SaveEnd();
    m_serializeMode = SERIALIZE_IDLE;
  }
  std::memcpy(&m_levelStartSaveData, &save, sizeof save);
}

namespace {

constexpr unsigned kPlayerCountBits = 4;

// Whole values of 0-255 as the fog keeps its colour; anything outside the integer range counts as 0.
unsigned char ColourByte(float component) {
  const bool inRange = component > -2147483648.0f && component < 2147483648.0f;
  return static_cast<unsigned char>(inRange ? static_cast<int32_t>(component) : 0);
}

}  // namespace

// The save-point stream in its order; the serialise mode says whether it is written or read.
void CGameSettings::SerializeSavePointStream() {
  PlayerObjectives::Instance().Serialize();
  unsigned players = unsigned(GetNumPlayers());
  SerializeValue(players, kPlayerCountBits);
  if (SerializingIn()) Core()->m_numPlayers = uint8_t(players);
  CFog& fog = g_fog[0];
  float start = fog.m_start;
  float end = fog.m_end;
  SerializeValue(start);
  SerializeValue(end);
  for (float& component : fog.m_color) {
    unsigned char byte = ColourByte(component);
    SerializeValue(byte);
    if (SerializingIn()) component = float(byte);
  }
  if (SerializingIn()) {
    fog.SetStart(start);
    fog.SetEnd(end);
  }
  // Every level object writes (or reads) its own state on the save event.
  TriggerObject::Save();
}

void CGameSettings::RestoreSaveData() { std::memcpy(&Core()->m_saveData, &m_levelStartSaveData, sizeof(SSaveData)); }

void CGameSettings::SerializeValue(unsigned int& v, unsigned int bits) {
  if (m_serializeMode == SERIALIZE_OUT || m_serializeMode == SERIALIZE_WRITE)
    BitBuffer::Save(v, bits);
  else if (m_serializeMode == SERIALIZE_IN)
    v = BitBuffer::Load(bits);
}

void CGameSettings::SerializeValue(int& v, unsigned int bits) {
  unsigned int u = unsigned(v);
  SerializeValue(u, bits);
  v = int(u);
}

// A byte takes 9 bits in the stream.
void CGameSettings::SerializeValue(unsigned char& v) {
  unsigned int u = v;
  SerializeValue(u, 9);
  v = uint8_t(u);
}

void CGameSettings::SerializeValue(bool& v) {
  unsigned int u = v ? 1 : 0;
  SerializeValue(u, 1);
  v = u != 0;
}

void CGameSettings::SerializeValue(float& v) {
  unsigned int u = std::bit_cast<uint32_t>(v);
  SerializeValue(u, 32);
  v = std::bit_cast<float>(u);
}

// One bit when nothing changed; else a changed bit per element, each changed element after it.
void CGameSettings::SerializeDelta(const CMatrix& reference, CMatrix& value) {
  if (m_serializeMode == SERIALIZE_IDLE) return;
  const float* ref = &reference.m[0][0];
  float* val = &value.m[0][0];
  bool same = true;
  if (!SerializingIn()) {
    for (int i = 0; i < 16; ++i) same = same && ref[i] == val[i];
  }
  SerializeValue(same);
  if (same) return;
  for (int i = 0; i < 16; ++i) {
    bool changed = !SerializingIn() && ref[i] != val[i];
    SerializeValue(changed);
    if (changed) SerializeValue(val[i]);
  }
}
