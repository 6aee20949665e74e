/*
 * Looks up mix buses by CRC in a table image and moves the volume, pitch and effects level of
 * sounds carrying a row's target id towards that row's values. SoundBusMan indexes the named rows,
 * turns matching ones into SoundBus objects and keeps these in m_active after their ramps end, so
 * that sounds started later still get the values reached. Update advances the ramps;
 * ApplyActiveBuses and RetroFitNewSound copy the current values into entries. InitBusManFromFile
 * has to succeed first, since bus operations do nothing without a table.
 */
#include "sound/soundbus_local.h"

#include <algorithm>
#include <cstdint>

#include "corelib/sysprint.h"
#include "sound/soundentry.h"

namespace Velmora {

namespace {

constexpr size_t kIndexNodes = 128;
constexpr size_t kActiveNodes = 64;

// A ramp rate: the whole difference at once for a time of 0.
float RampRate(float target, float start, float time) {
  // A start of 0, a target of -0.5 and a time of 20 give -0.025 per frame.
  const float difference = (target + 1.0f) - (start + 1.0f);
  return time != 0.0f ? difference / time : difference;
}

}  // namespace

int SoundBus::SetSoundBus(const unsigned char* row, const ColumnMap* columns, int count) {
  for (int c = 0; c < count; ++c) {
    int32_t v;
    if (!ReadBusColumn(row, columns[c], v)) continue;
    switch (uint32_t(columns[c].nameCrc)) {
      case COL_BUS_CRC:
        m_busCrc = uint32_t(v);
        break;
      case COL_TARGET_BUS_ID:
        m_targetBusId = uint32_t(v);
        break;
      case COL_FX_BUS:
        m_fxBus = v;
        break;
      case COL_VOLUME_CHANGE:
        // Cells hold hundredths of change: -50 becomes -0.5, which RetroFit turns into a factor of
        // 0.5.
        m_volumeTarget = float(v) * 0.01f;
        break;
      case COL_PITCH_CHANGE:
        m_pitchTarget = float(v) * 0.01f;
        break;
      case COL_FX_LEVEL:
        m_fxTarget = float(v) * 0.01f;
        break;
      case COL_VOLUME_TIME:
        m_volumeTime = float(v);
        break;
      case COL_PITCH_TIME:
        m_pitchTime = float(v);
        break;
      case COL_FX_TIME:
        m_fxTime = float(v);
        break;
      default:
        break;
    }
  }
  // The bus counts as ramping until its slowest value arrives: times of 10, 30 and 0 give 30.
  m_duration = std::max({m_volumeTime, m_pitchTime, m_fxTime});
  return 1;
}

int SoundBus::ActivateBus() {
  // Restarting in mid-ramp would throw the offsets back to their start values.
  if (m_ramping) return 0;
  m_volumeRate = RampRate(m_volumeTarget, m_volumeStart, m_volumeTime);
  m_pitchRate = RampRate(m_pitchTarget, m_pitchStart, m_pitchTime);
  m_fxRate = RampRate(m_fxTarget, m_fxStart, m_fxTime);
  m_ramping = true;
  m_volumeOffset = m_volumeStart;
  m_pitchOffset = m_pitchStart;
  m_fxLevel = m_fxStart;
  m_elapsed = 0.0f;
  return 1;
}

void SoundBus::CallMusicFunctions() const {
  // Only a bus aimed at the music id reaches the callbacks, and either callback may be unset. They
  // receive a factor, 1.0 for no change.
  if (m_targetBusId != g_MusicBusAlias) return;
  if (m_musicVolume) m_musicVolume(1.0f + m_volumeOffset);
  if (m_musicPitch) m_musicPitch(1.0f + m_pitchOffset);
}

void SoundBus::Update(float frames) {
  m_volumeOffset += m_volumeRate * frames;
  m_pitchOffset += m_pitchRate * frames;
  m_fxLevel += m_fxRate * frames;
  m_elapsed += frames;
  if (m_elapsed >= m_duration) {
    m_elapsed = m_duration;
    m_ramping = false;
  }
  // The rates keep being added until the longest ramp ends, so a value whose own time is over is
  // pinned to its target on each update. This also removes the overshoot of a large step and any
  // rounding drift.
  if (m_elapsed >= m_volumeTime) m_volumeOffset = m_volumeTarget;
  if (m_elapsed >= m_pitchTime) m_pitchOffset = m_pitchTarget;
  if (m_elapsed >= m_fxTime) m_fxLevel = m_fxTarget;
  CallMusicFunctions();
}

void SoundBus::UpdateImmediate() {
  m_ramping = false;
  m_elapsed = m_duration;
  m_volumeOffset = m_volumeTarget;
  m_pitchOffset = m_pitchTarget;
  m_fxLevel = m_fxTarget;
  CallMusicFunctions();
}

int SoundBus::RetroFit(SoundEntry* e) {
  if (!e || e->GetBusID() != m_targetBusId) return 0;
  e->SetBusVolume(1.0f + m_volumeOffset);
  e->SetBusPitch(1.0f + m_pitchOffset);
  // Setting the bus values raises no change flag. Writing volume and pitch back unchanged raises
  // theirs, so UpDateSoundParams sends them again.
  e->SetVolume(e->GetVolume());
  e->SetPitch(e->GetPitch());
  e->SetFxLevel(m_fxBus, m_fxLevel);
  return 1;
}

int SoundBus::UpdateBusEntry(SoundEntry* e, float /*frames*/) { return RetroFit(e); }

// ---- SoundBusMan

int SoundBusMan::InitBusManFromFile(unsigned char* image, size_t size) {
  // Old state goes first because the indexed rows come from the old table; a refused image
  // therefore leaves HasTable false.
  m_table = UberTable{};
  m_active.clear();
  m_rowIndex.clear();
  if (!image) return -1;
  UberTable table;
  const char* why = "";
  if (!OpenUberTable(image, size, kBusKeyType, INT32_MAX, table, why)) {
    SysPrintMsg("SoundBusMan: bus table refused: %s\n", why);
    return -1;
  }
  if (table.kind != kBusTableKind) {
    SysPrintMsg("SoundBusMan: not a bus table (kind %u)\n", table.kind);
    return -1;
  }
  m_table = table;
  Init();
  if (CreateBusRowCRCMap() < 0) {
    m_table = UberTable{};
    return -1;
  }
  return 1;
}

void SoundBusMan::Init() {
  // Nodes in use count along with free ones, so calling this again does not reserve without need.
  if (m_rowIndex.free_nodes() + m_rowIndex.size() < kIndexNodes) m_rowIndex.reserve(kIndexNodes);
  if (m_active.free_nodes() + m_active.size() < kActiveNodes) m_active.reserve(kActiveNodes);
  m_suspended = false;
}

uint32_t SoundBusMan::GetBusCRC(const unsigned char* row) const {
  for (int c = 0; c < m_table.columnCount; ++c) {
    // The first column of the key type names the row. A cell that cannot be read leaves 0, which
    // the index treats as unnamed.
    if (m_table.columns[c].type != kBusKeyType) continue;
    int32_t v = 0;
    ReadBusColumn(row, m_table.columns[c], v);
    return uint32_t(v);
  }
  return 0;
}

int SoundBusMan::CreateBusRowCRCMap() {
  m_rowIndex.clear();
  for (int r = 0; r < m_table.rowCount; ++r) {
    const unsigned char* row = m_table.Row(r);
    const uint32_t crc = GetBusCRC(row);
    if (crc == 0) continue;
    if (m_rowIndex.free_nodes() == 0) m_rowIndex.reserve(kIndexNodes);
    // Rows sharing a CRC are all kept, which lets one bus drive several target ids.
    m_rowIndex.push_back(RowKey{row, crc});
  }
  return m_rowIndex.empty() ? -1 : 1;
}

void SoundBusMan::Shutdown() {
  m_active.release();
  m_rowIndex.release();
}

int SoundBusMan::ActivateBus(uint32_t crc) {
  if (!HasTable()) return -1;
  bool found = false;
  for (const RowKey& key : m_rowIndex) {
    if (key.crc != crc) continue;
    found = true;
    SoundBus bus;
    bus.SetSoundBus(key.row, m_table.columns, m_table.columnCount);
    bus.SetMusicFunctions(m_musicVolume, m_musicPitch);
    float volumeStart = 0.0f;
    float pitchStart = 0.0f;
    // Takes over from the bus that drives the same target id. If that one had got to -0.25, a new
    // target of 0 over 10 frames climbs by 0.025 a frame instead of jumping. The effects level is
    // not carried over: SetStarts puts it at 0.
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
      if (it->GetTargetBusID() != bus.GetTargetBusID()) continue;
      volumeStart = it->GetVolumeOffset();
      pitchStart = it->GetPitchOffset();
      m_active.erase(it);
      break;
    }
    bus.SetStarts(volumeStart, pitchStart);
    bus.ActivateBus();
    m_active.push_back(bus);
  }
  if (found) m_lastBus = crc;
  return 1;
}

int SoundBusMan::ActivateBusImmediate(uint32_t crc) {
  if (!HasTable()) return 0;
  ActivateBus(crc);
  // Settles every bus still ramping, including those started by earlier calls.
  for (SoundBus& bus : m_active)
    if (bus.IsRamping()) bus.UpdateImmediate();
  return 1;
}

void SoundBusMan::Update(float frames) {
  if (!HasTable() || m_suspended) return;
  for (SoundBus& bus : m_active)
    if (bus.IsRamping()) bus.Update(frames);
}

void SoundBusMan::ApplyActiveBuses(SoundEntry* e, float frames) {
  if (!HasTable() || m_suspended) return;
  for (SoundBus& bus : m_active) bus.UpdateBusEntry(e, frames);
}

void SoundBusMan::RetroFitNewSound(SoundEntry* e) {
  if (!HasTable()) return;
  // Suspension is not tested here, so a sound that starts meanwhile still takes on the bus values.
  for (SoundBus& bus : m_active) bus.RetroFit(e);
}

}  // namespace Velmora
