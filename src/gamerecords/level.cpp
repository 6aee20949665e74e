/*
 * Turns a level's name into its numbers, id and data path, and looks up the entry's texts by id in
 * the string tables, where SetName also registers the path that GetDataPath later finds.
 */
#include "gamerecords/level.h"

#include <cstdio>

#include "corelib/crc32.h"
#include "system/stringtable.h"

namespace {
const char* Text(uint32_t id) { return System::StringTable::Find(int32_t(id)); }
}  // namespace

void Level::SetName(const char* name) {
  int campaign = 0;
  int mission = 0;
  // Parsed into locals so that a partial match such as "3" leaves both members as they were; the
  // path below is then built from those earlier values.
  if (std::sscanf(name, "%d_%d", &campaign, &mission) == 2) {
    m_campaignNumber = campaign;
    m_missionNumber = mission;
  }
  m_id = Qel::CRC32::CalcIString(name);
  char path[64];
  // Three ints of at most 11 characters each make 40 characters at most, so 64 bytes never
  // truncate.
  std::snprintf(path, sizeof path, "data\\%d\\%d_%d", m_campaignNumber, m_campaignNumber, m_missionNumber);
  m_dataPath = Qel::CRC32::CalcString(path);
  // Naming another entry with the same numbers finds the path already there and adds nothing.
  if (!System::StringTable::Find(int32_t(m_dataPath), System::StringTable::GAME_GLOBAL_TABLE))
    System::StringTable::AddCopy(int32_t(m_dataPath), path, System::StringTable::GAME_GLOBAL_TABLE);
}

const char* Level::GetDisplayName() const { return Text(m_displayName); }
const char* Level::GetDataPath() const { return Text(m_dataPath); }
const char* Level::GetMPAsyncFile() const { return Text(m_mpAsyncFile); }
const char* Level::GetMPAudioPath() const { return Text(m_mpAudioPath); }
const char* Level::GetCampaignName() const { return Text(m_campaignName); }
const char* Level::GetMissionName() const { return Text(m_missionName); }
const char* Level::GetPrimaryObjective() const { return Text(m_primaryObjective); }
const char* Level::GetNemesisObjective() const { return Text(m_nemesisObjective); }
const char* Level::GetOSSDocumentObjective() const { return Text(m_documentObjective); }
const char* Level::MovieSettings::GetIntroMovieName() const { return Text(m_intro); }
const char* Level::MovieSettings::GetOuttroMovieName() const { return Text(m_outro); }
