// Holds only what start-up and the level and frame loops call so far.
#include "game_logic/level.h"

#include <cstdio>

#include "corelib/crc32.h"

void Level::InitClass() {}
void Level::Reset() {}

void Level::SetName(const char* name) {
  int campaign = 0;
  int mission = 0;
  if (std::sscanf(name, "%d_%d", &campaign, &mission) == 2) {
    m_campaignNumber = campaign;
    m_missionNumber = mission;
  }
  std::snprintf(m_dataPath, sizeof m_dataPath, "data\\%d\\%d_%d", m_campaignNumber, m_campaignNumber, m_missionNumber);
  std::snprintf(m_name, sizeof m_name, "%s", name);
  m_id = Qel::CRC32::CalcIString(name);
}
