// Save-point data: the level-start copy of SSaveData, the restart from it, and the calls through
// which objects read or write their state in the save-point stream.
#include <bit>
#include <cstring>

#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "game_logic/bitbuffer.h"
#include "game_logic/gamesettings.h"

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
    unsigned players = unsigned(GetNumPlayers());
    SerializeValue(players, 4);
    SysPrintMsg("Save point stream: %u bytes\n", BitBuffer::Used());
    BitBuffer::SaveEnd();
    m_serializeMode = SERIALIZE_IDLE;
  }
  std::memcpy(&m_levelStartSaveData, &save, sizeof save);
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
