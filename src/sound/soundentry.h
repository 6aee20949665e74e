#pragma once
// One playing (or about to play) variant of an alias: an alias row rolled into concrete values,
// with what the game attaches to it (emitter, notify callback and data, vocal flag) and what the
// schedule keeps (sound id, voice-limit row, change flags, removal mark). The concrete kinds talk
// to the audio library; this base holds the shared computations.

#include <cstddef>
#include <cstdint>

#include "audiolib/sndpatch.h"
#include "sound/soundtables.h"

struct SNDFILTERDEF;
class SceneNode;

namespace Velmora {

class SoundEntry;

// Bytes of the largest emitter the game gives the manager: the size it declares for emitter blocks.
// Every emitter class checks that it fits.
inline constexpr int kGameEmitterSize = 64;

// Notices a sound gives its owner (bit values of the callback mask).
enum SoundCBEventCode : int { SOUND_CB_START = 1, SOUND_CB_END = 2, SOUND_CB_TICK = 8 };
using SoundEventCB = void (*)(SoundEntry* entry, SoundCBEventCode code);

// Where a sound is heard from; the entries ask it every frame.
class SoundEmitter {
 public:
  int m_occluded = 0;  // set by GetDistance when the emitter lies outside the occlusion volume

  virtual ~SoundEmitter() = default;
  // Copy-constructs this emitter into `into` (a block of at least kGameEmitterSize bytes).
  virtual void Clone(SoundEmitter* into) const = 0;
  // Distance to the listener; below 0 when there is none.
  virtual float GetDistance() = 0;
  // 16-bit azimuth, 65536 steps a turn.
  virtual int GetAzimuth() const = 0;
  // Non-null while the followed object exists.
  virtual SceneNode* GetObjRef() const = 0;
  // Nonzero for an emitter that needs no object.
  virtual int GetType() = 0;
  virtual const SNDFILTERDEF* GetFilterDef() const { return nullptr; }

 protected:
  SoundEmitter() = default;
  SoundEmitter(const SoundEmitter&) = default;
  SoundEmitter& operator=(const SoundEmitter&) = default;
};

// Change flags: which parameters UpDateSoundParams sends.
enum SoundParamFlag : uint16_t {
  PARAM_VOLUME = 1 << 0,
  PARAM_DISTANCE = 1 << 1,
  PARAM_AZIMUTH = 1 << 2,
  PARAM_PITCH = 1 << 3,
  PARAM_FX = 1 << 4,
};

class SoundEntry {
 public:
  SoundEntry() = default;
  // Copies every value; the emitter is cloned into a block of its own (none when no block is free).
  SoundEntry(const SoundEntry& other) { copyData(other); }
  SoundEntry& operator=(const SoundEntry& other) {
    if (this != &other) copyData(other);
    return *this;
  }
  // Gives the emitter block back.
  virtual ~SoundEntry();

  // Copy-constructs this entry's kind into `into` (room for the larger kind).
  virtual void Clone(SoundEntry* into) const = 0;
  virtual void SetNormSndVol(float volume) = 0;
  virtual void SetSndPitch(int pitch) = 0;
  virtual void SetSnd3dpos(int azimuth) = 0;
  virtual void SetSndFX(int bus, float level) = 0;
  virtual void SetFade(float from, float to, int frames, bool stop) = 0;
  virtual void SetPriority(int priority) = 0;
  virtual int GetStreamHandle() = 0;
  virtual void SetStreamHandle(int handle) = 0;
  virtual void SetUnPauseVolumes(float volume) = 0;
  virtual int GetTypeID() const = 0;
  // Below 0 on failure.
  virtual int Play() = 0;
  virtual int IsFinished() = 0;
  // Nonzero when the entry must be removed.
  virtual int CheckFade() = 0;
  virtual void Stop() = 0;

  // Fills the entry from an alias row; 1.
  int SetSoundEntry(const unsigned char* row, const ColumnMap* columns, int count);

  void SetVolume(float v) {
    m_volume = v;
    m_paramFlags |= PARAM_VOLUME;
  }
  void SetPitch(int p) {
    m_pitch = int16_t(p);
    m_paramFlags |= PARAM_PITCH;
  }
  void SetFxLevel(int bus, float level) {
    m_fxBus = bus;
    m_fxLevel = level;
    m_paramFlags |= PARAM_DISTANCE | PARAM_AZIMUTH | PARAM_FX;
  }
  void SetDistance(float d) {
    m_distance = d;
    m_paramFlags |= PARAM_DISTANCE;
  }
  void SetAzimuth(int a) {
    m_azimuth = m_fixedAzimuth != 0 ? m_fixedAzimuth : a;
    m_paramFlags |= PARAM_AZIMUTH;
  }
  // Null: no emitter. Otherwise a copy in an emitter block; none when no block is free.
  void SetEmitter(const SoundEmitter* e);
  void SetIsOnPlayer(bool b) { m_notOnPlayer = !b; }
  void SetNotifyCallback(SoundEventCB fn, unsigned mask) {
    m_callback = fn;
    m_callbackMask = mask;
  }
  // The words are pointer-wide: owners keep object pointers in them.
  void SetCallbackData(int i, uintptr_t v) {
    if (i >= 0 && i < 3) m_callbackData[i] = v;
  }
  void SetCallbackNumTicks(float t) { m_callbackTick = t; }

  void SetBusVolume(float v) { m_busVolume = v; }
  void SetBusPitch(float v) { m_busPitch = v; }
  void SetMarkedForRemoval(bool b) { m_markedForRemoval = b; }
  void SetIsUpdate(bool b) { m_update = b; }
  void SetIsVocal(bool b) { m_vocal = b; }
  void SetVoiceLimit(bool atLimit, int row) {
    m_atVoiceLimit = atLimit;
    m_voiceLimitRow = row;
  }
  void SetSoundID(int id) { m_soundId = id; }
  void SetDelay(float d) { m_delay = d; }
  // Keeps the callback but wants no more notices.
  void ClearNotifyMask() { m_callbackMask = 0; }

  bool IsOnPlayer() const { return !m_notOnPlayer; }
  bool IsUpdate() const { return m_update; }
  bool IsLooping() const { return m_looping; }
  bool IsVocal() const { return m_vocal; }
  bool IsMarkedForRemoval() const { return m_markedForRemoval; }
  int GetPitchMin() const { return m_pitchMin; }
  int GetPitchMax() const { return m_pitchMax; }
  int GetPitch() const { return m_pitch; }
  float GetVolume() const { return m_volume; }
  float GetStaticVolume() const { return m_staticVolume; }
  float GetBusVolume() const { return m_busVolume; }
  float GetBusPitch() const { return m_busPitch; }
  float GetDistanceVolume() const { return m_distanceVolume; }
  float GetDelay() const { return m_delay; }
  float GetFxLevel() const { return m_fxLevel; }
  int GetFxBus() const { return m_fxBus; }
  int GetAzimuth() const { return m_azimuth; }
  int GetFixedAzimuth() const { return m_fixedAzimuth; }
  int GetCurve() const { return m_curve; }
  uint16_t GetParamFlags() const { return m_paramFlags; }
  uint32_t GetAliasCRC() const { return m_aliasCrc; }
  bool AtVoiceLimit() const { return m_atVoiceLimit; }
  int GetVoiceLimitRow() const { return m_voiceLimitRow; }
  int GetAliasGroup() const { return m_group; }
  uint32_t GetBusID() const { return m_busId; }
  SoundEmitter* GetEmitterPointer() const { return m_emitter; }
  float GetDistance() const { return m_distance; }
  int32_t GetBankType() const { return m_bankMask; }
  int GetPatchIndex() const { return m_patchIndex; }
  int GetBankCount() const { return m_bankCount; }
  int GetCategory() const { return m_category; }
  uintptr_t GetCallbackData(int i) const { return i >= 0 && i < 3 ? m_callbackData[i] : 0; }
  float GetCallbackTickCount() const { return m_callbackTick; }
  int GetSoundID() const { return m_soundId; }
  int GetPlayHandle() const { return m_playHandle; }
  bool IsOccluded() const { return m_occluded != 0; }
  const SoundEmitter* GetEmitter() const { return m_emitter; }

  bool IsNotifyCallbackSet(SoundCBEventCode c) const { return m_callback && (m_callbackMask & unsigned(c)) != 0; }
  // Calls the callback when one is set, whatever the mask.
  void DoNotifyCallback(SoundCBEventCode c) {
    if (m_callback) m_callback(this, c);
  }

  // The library's play options of a new sound; `volume` receives the volume sent (bus volume applied).
  void GetOpts(SNDPLAYOPTS& opts, float& volume);
  void Calculate3D();
  float CalculateVolDistance() const;
  void UpDateSoundParams();

 protected:
  void SetAliasCRC(uint32_t crc) { m_aliasCrc = crc; }

  int16_t m_patchIndex = 0;
  int m_playHandle = -12;

 private:
  void copyData(const SoundEntry& other);
  void ReleaseEmitter();

  int m_notOnPlayer = 0;
  int m_update = 0;
  int m_looping = 0;
  int16_t m_pitchMin = 4096;
  int16_t m_pitchMax = 4096;
  int16_t m_pitch = 4096;
  float m_volume = 0.0f;
  float m_fxLevel = 0.0f;
  int m_fxBus = 0;
  float m_staticVolume = 0.0f;
  float m_busVolume = 1.0f;
  float m_busPitch = 1.0f;
  float m_rollOff = 0.0f;
  float m_nearDistance = 0.0f;
  float m_farDistance = 0.0f;
  int m_curve = 0;
  float m_delay = 0.0f;
  uint32_t m_busId = 0;
  int m_fixedAzimuth = 0;
  int m_markedForRemoval = 0;
  SoundEmitter* m_emitter = nullptr;
  float m_distance = 0.0f;
  int m_azimuth = 0;
  int m_soundId = -12;
  int8_t m_category = -1;
  SoundEventCB m_callback = nullptr;
  unsigned m_callbackMask = 0;
  float m_callbackTick = 0.0f;
  uintptr_t m_callbackData[3] = {};
  uint32_t m_aliasCrc = 0;
  uint16_t m_paramFlags = 0;
  unsigned m_emitterGeneration = 0;
  int m_atVoiceLimit = 0;
  int m_voiceLimitRow = -1;
  int8_t m_group = 0;
  int32_t m_bankMask = 0;

 protected:
  float m_fadeTarget = -1.0f;
  float m_fadeStart = -1.0f;
  int m_stopAfterFade = 0;
  int m_fading = 0;
  float m_distanceVolume = 0.0f;
  int8_t m_bankCount = 0;
  float m_fadeStep = 0.0f;
  int m_vocal = 0;
  int m_lastPitchSent = -1;
  int m_filterId = -1;
  int m_occluded = 0;
};

// Up to 20 entries of either kind, kept in insertion order, in storage inside the pool.
class SoundEntryPool {
 public:
  static constexpr int kCapacity = 20;
  // Room for the larger entry kind; each kind checks that it fits.
  static constexpr size_t kSlotSize = 384;

  SoundEntryPool();
  SoundEntryPool(const SoundEntryPool&) = delete;
  SoundEntryPool& operator=(const SoundEntryPool&) = delete;
  virtual ~SoundEntryPool() { Clear(); }

  // Clones the entry into a free slot and appends it; false (nothing added) when the pool is full.
  bool AddEntry(const SoundEntry& e);
  // Destroys every entry in place and frees all slots.
  void Clear();
  int Count() const { return m_count; }
  int Capacity() const { return kCapacity; }
  SoundEntry* At(int i) const { return i >= 0 && i < m_count ? m_entries[i] : nullptr; }

 private:
  struct alignas(16) Slot {
    unsigned char bytes[kSlotSize];
  };
  Slot* TakeSlot();
  void FreeSlot(Slot* slot);

  Slot m_slots[kCapacity];
  Slot* m_free = nullptr;  // free slots chained through their first word
  SoundEntry* m_entries[kCapacity] = {};
  Slot* m_entrySlots[kCapacity] = {};
  int m_count = 0;
};

}  // namespace Velmora
