#pragma once
// Mix buses: a bus is a named set of bus-table rows; each row moves the volume, pitch and effects
// level of every entry with one bus id towards new values over a ramp. Activating a bus replaces,
// per bus id, what the previous bus did, starting from the values it had reached.

#include <cstddef>
#include <cstdint>

#include "sound/soundtables.h"
#include "system/znk_list.h"

namespace Velmora {

class SoundEntry;

inline constexpr uint32_t g_MusicBusAlias = 0x0C930D4E;

using MusicBusFunction = void (*)(float);

class SoundBus {
 public:
  // Reads the row with the bus reader. A missing change column means no change.
  int SetSoundBus(const unsigned char* row, const ColumnMap* columns, int count);
  // 0 for a bus already ramping; else starts the ramps from the start values.
  int ActivateBus();
  void Update(float frames);
  void UpdateImmediate();
  // 1 when the entry carries this bus's target id (its bus values are set), else 0.
  int UpdateBusEntry(SoundEntry* e, float frames);
  int RetroFit(SoundEntry* e);
  void SetMusicFunctions(MusicBusFunction volume, MusicBusFunction pitch) {
    m_musicVolume = volume;
    m_musicPitch = pitch;
  }
  void SetStarts(float volume, float pitch) {
    m_volumeStart = volume;
    m_pitchStart = pitch;
    m_fxStart = 0.0f;
  }

  bool IsRamping() const { return m_ramping; }
  uint32_t GetBusCRC() const { return m_busCrc; }
  uint32_t GetTargetBusID() const { return m_targetBusId; }
  float GetVolumeOffset() const { return m_volumeOffset; }
  float GetPitchOffset() const { return m_pitchOffset; }
  float GetFxLevel() const { return m_fxLevel; }

 private:
  void CallMusicFunctions() const;

  bool m_ramping = false;
  uint32_t m_busCrc = 0;
  uint32_t m_targetBusId = 0;
  float m_elapsed = 0.0f;
  float m_volumeTime = 0.0f;
  float m_volumeOffset = 0.0f;
  float m_volumeTarget = 0.0f;
  float m_volumeRate = 0.0f;
  float m_volumeStart = 0.0f;
  float m_pitchOffset = 0.0f;
  float m_pitchTarget = 0.0f;
  float m_pitchTime = 0.0f;
  float m_pitchRate = 0.0f;
  float m_pitchStart = 0.0f;
  int m_fxBus = 0;
  float m_fxTarget = 0.0f;
  float m_fxLevel = 0.0f;
  float m_fxTime = 0.0f;
  float m_fxStart = 0.0f;
  float m_fxRate = 0.0f;
  float m_duration = 0.0f;
  MusicBusFunction m_musicVolume = nullptr;
  MusicBusFunction m_musicPitch = nullptr;
};

class SoundBusMan {
 public:
  // 1 with the table indexed; -1 for null, a table of another kind, a table that does not hold
  // together or one without a named row (no table is kept then, and bus operations do nothing).
  int InitBusManFromFile(unsigned char* image, size_t size);
  void Init();
  int CreateBusRowCRCMap();
  void Shutdown();
  // -1 without a bus table, else 1 (also when no row carries the CRC).
  int ActivateBus(uint32_t crc);
  int ActivateBusImmediate(uint32_t crc);
  void Update(float frames);
  void ApplyActiveBuses(SoundEntry* e, float frames);
  void RetroFitNewSound(SoundEntry* e);
  void SetMusicFunctions(MusicBusFunction volume, MusicBusFunction pitch) {
    m_musicVolume = volume;
    m_musicPitch = pitch;
  }
  MusicBusFunction MusicVolumeFunction() const { return m_musicVolume; }
  MusicBusFunction MusicPitchFunction() const { return m_musicPitch; }
  void SetSuspended(bool suspended) { m_suspended = suspended; }
  bool IsSuspended() const { return m_suspended; }
  bool HasTable() const { return m_table.image != nullptr; }
  uint32_t GetLastBus() const { return m_lastBus; }
  size_t NumIndexedRows() const { return m_rowIndex.size(); }
  znk::list<SoundBus>& ActiveBuses() { return m_active; }

 private:
  struct RowKey {
    const unsigned char* row;
    uint32_t crc;
  };
  uint32_t GetBusCRC(const unsigned char* row) const;

  znk::list<SoundBus> m_active;
  UberTable m_table;
  znk::list<RowKey> m_rowIndex;
  MusicBusFunction m_musicVolume = nullptr;
  MusicBusFunction m_musicPitch = nullptr;
  bool m_suspended = false;
  uint32_t m_lastBus = 0;
};

}  // namespace Velmora
