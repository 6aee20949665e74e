/*
 * Rolls an alias row into concrete sound values, follows the emitter, and passes changed values to
 * the concrete entry kind through its virtual setters. Setters and Calculate3D raise bits in
 * m_paramFlags; UpDateSoundParams sends what the bits ask for and clears them, so Calculate3D has
 * to run first for a move to be heard in the same pass. GetOpts builds the options for starting a
 * sound from the same values. The pool at the end stores clones of entries in fixed slots linked
 * into a free list.
 */
#include "sound/soundentry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <new>

#include "corelib/random.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"

namespace Velmora {

namespace {

// 65535 / 360: degrees to azimuth steps.
constexpr float kDegreesToAzimuth = 182.04167f;

// Effects level grows with distance: 0.2 up to 1, then a straight line to 1.0 at 20.
float EffectsDistanceFactor(float d) {
  if (d < 1.0f) return 0.2f;
  if (d >= 20.0f) return 1.0f;
  // The line meets both ends: 0.2 at distance 1, about 0.58 at 10 and 1.0 at 20.
  return 0.042105265f * d + 0.15789473f;
}

// A bound pair of the row: rolled once the second bound is read (a bound of -1 counts as unread).
struct BoundPair {
  // Starting both at -1 lets the two columns come in either order; if one never arrives, the entry
  // keeps the value it had.
  int lo = -1;
  int hi = -1;
  bool Complete() const { return lo != -1 && hi != -1; }
};

}  // namespace

SoundEntry::~SoundEntry() { ReleaseEmitter(); }

void SoundEntry::ReleaseEmitter() {
  if (!m_emitter) return;
  // An entry outliving the manager (a static pool at exit) has nothing to give back to.
  if (SoundMan* man = SoundMan::Existing())
    man->FreeEmitterMem(reinterpret_cast<char*>(m_emitter), m_emitterGeneration);
  m_emitter = nullptr;
}

// Both the copy constructor and assignment rely on this list, so a new field must be added here or
// copies lose it. The entry's own emitter block is released first, while its pointer and
// generation still belong together.
void SoundEntry::copyData(const SoundEntry& other) {
  ReleaseEmitter();
  m_patchIndex = other.m_patchIndex;
  m_playHandle = other.m_playHandle;
  m_notOnPlayer = other.m_notOnPlayer;
  m_update = other.m_update;
  m_looping = other.m_looping;
  m_pitchMin = other.m_pitchMin;
  m_pitchMax = other.m_pitchMax;
  m_pitch = other.m_pitch;
  m_volume = other.m_volume;
  m_fxLevel = other.m_fxLevel;
  m_fxBus = other.m_fxBus;
  m_staticVolume = other.m_staticVolume;
  m_busVolume = other.m_busVolume;
  m_busPitch = other.m_busPitch;
  m_rollOff = other.m_rollOff;
  m_nearDistance = other.m_nearDistance;
  m_farDistance = other.m_farDistance;
  m_curve = other.m_curve;
  m_delay = other.m_delay;
  m_busId = other.m_busId;
  m_fixedAzimuth = other.m_fixedAzimuth;
  m_markedForRemoval = other.m_markedForRemoval;
  m_emitter = nullptr;
  m_distance = other.m_distance;
  m_azimuth = other.m_azimuth;
  m_soundId = other.m_soundId;
  m_category = other.m_category;
  m_callback = other.m_callback;
  m_callbackMask = other.m_callbackMask;
  m_callbackTick = other.m_callbackTick;
  std::copy(std::begin(other.m_callbackData), std::end(other.m_callbackData), m_callbackData);
  m_aliasCrc = other.m_aliasCrc;
  m_paramFlags = other.m_paramFlags;
  m_emitterGeneration = 0;
  m_atVoiceLimit = other.m_atVoiceLimit;
  m_voiceLimitRow = other.m_voiceLimitRow;
  m_group = other.m_group;
  m_bankMask = other.m_bankMask;
  m_fadeTarget = other.m_fadeTarget;
  m_fadeStart = other.m_fadeStart;
  m_stopAfterFade = other.m_stopAfterFade;
  m_fading = other.m_fading;
  m_distanceVolume = other.m_distanceVolume;
  m_bankCount = other.m_bankCount;
  m_fadeStep = other.m_fadeStep;
  m_vocal = other.m_vocal;
  m_lastPitchSent = other.m_lastPitchSent;
  m_filterId = other.m_filterId;
  m_occluded = other.m_occluded;
  // The emitter is cloned instead of sharing the pointer, because each entry gives its own block
  // back.
  SetEmitter(other.m_emitter);
}

// The old block is released before the new one is requested, so `e` must not point to this entry's
// own emitter.
void SoundEntry::SetEmitter(const SoundEmitter* e) {
  ReleaseEmitter();
  if (!e) return;
  unsigned generation = 0;
  char* block = SoundMan::Instance().GetEmitterMem(generation);
  if (!block) return;
  e->Clone(reinterpret_cast<SoundEmitter*>(block));
  // The pointer is laundered because the emitter was constructed in raw bytes after `block` was
  // obtained.
  m_emitter = std::launder(reinterpret_cast<SoundEmitter*>(block));
  m_emitterGeneration = generation;
}

int SoundEntry::SetSoundEntry(const unsigned char* row, const ColumnMap* columns, int count) {
  BoundPair volume, pitch, delay, nearFar;
  for (int c = 0; c < count; ++c) {
    int32_t v;
    if (!ReadAliasColumn(row, columns[c], v)) continue;
    switch (uint32_t(columns[c].nameCrc)) {
      case COL_LOOP:
        m_looping = v != 0;
        break;
      case COL_UPDATE:
        m_update = v != 0;
        break;
      case COL_POSITIONAL:
        m_notOnPlayer = v != 0;
        break;
      case COL_VOLUME_MIN:
        volume.lo = v;
        break;
      case COL_VOLUME_MAX:
        volume.hi = v;
        break;
      case COL_PITCH_MIN:
        pitch.lo = v;
        m_pitchMin = int16_t(v);
        break;
      case COL_PITCH_MAX:
        pitch.hi = v;
        m_pitchMax = int16_t(v);
        break;
      case COL_DELAY_MIN:
        delay.lo = v;
        break;
      case COL_DELAY_MAX:
        delay.hi = v;
        break;
      case COL_NEAR_DISTANCE:
        nearFar.lo = v;
        m_nearDistance = float(v);
        break;
      case COL_FAR_DISTANCE:
        nearFar.hi = v;
        m_farDistance = float(v);
        break;
      case COL_ROLL_OFF:
        // This cell carries the bit pattern of a float, unlike the whole numbers around it, so
        // converting it by value would give a wrong roll-off.
        m_rollOff = std::bit_cast<float>(v);
        break;
      case COL_CURVE:
        m_curve = v;
        break;
      case COL_CATEGORY:
        m_category = int8_t(v);
        break;
      case COL_BUS_ID:
        m_busId = uint32_t(v);
        break;
      case COL_ALIAS_CRC:
        m_aliasCrc = uint32_t(v);
        break;
      case COL_BANK_MASK:
        m_bankMask = v;
        break;
      case COL_PATCH_INDEX:
        m_patchIndex = int16_t(v);
        break;
      case COL_BANK_COUNT:
        m_bankCount = int8_t(v);
        break;
      case COL_GROUP:
        // Dropping the top bit keeps the group in 0 to 127, never negative in its signed byte.
        m_group = int8_t(v & 0x7F);
        break;
      default:
        continue;
    }
    // Each range is rolled when the second of its bounds has been read.
    switch (uint32_t(columns[c].nameCrc)) {
      case COL_VOLUME_MIN:
      case COL_VOLUME_MAX:
        // One roll fills both: bounds of 80 and 100 give something from 0.8 to 1.0. SetVolume
        // later changes only m_volume, while m_staticVolume stays as the base and ceiling of the
        // distance curves.
        if (volume.Complete()) m_volume = m_staticVolume = float(RandomBetween(volume.lo, volume.hi)) * 0.01f;
        break;
      case COL_PITCH_MIN:
      case COL_PITCH_MAX:
        if (pitch.Complete()) m_pitch = int16_t(RandomBetween(pitch.lo, pitch.hi));
        break;
      case COL_DELAY_MIN:
      case COL_DELAY_MAX:
        if (delay.Complete()) m_delay = float(RandomBetween(delay.lo, delay.hi));
        break;
      default:
        break;
    }
  }
  // With curve 0 the near and far columns are angles in degrees, not distances. This waits until
  // the loop ends because the curve column may come after them. Two bounds of 90 give azimuth
  // 16383; a roll of 0 means no fixed azimuth to SetAzimuth.
  if (m_curve == 0 && nearFar.Complete()) {
    m_fixedAzimuth = int(float(RandomBetween(nearFar.lo, nearFar.hi)) * kDegreesToAzimuth);
    SetAzimuth(m_fixedAzimuth);
  }
  return 1;
}

float SoundEntry::CalculateVolDistance() const {
  const float S = m_staticVolume;
  const float d = m_distance;
  // A negative distance means there is no listener, so the volume passes through without
  // attenuation.
  if (d < 0.0f) return m_volume;
  float result;
  if (m_curve == 0) {
    // Falls in a straight line: with S 0.8 and roll-off 1, distance 15 gives 0.4. It goes below 0
    // beyond 30, which GetOpts clamps.
    result = S - S * (m_rollOff / 30.0f) * d;
  } else if (d < m_nearDistance) {
    // Curves 6 and 7 peak midway between near and far, so they are silent on the near side too.
    result = (m_curve == 6 || m_curve == 7) ? 0.0f : m_volume;
  } else if (d > m_farDistance) {
    result = 0.0f;
  } else {
    const float span = m_farDistance - m_nearDistance;
    // t runs from 1 at the near distance to 0 at the far one, and u the other way. Equal distances
    // would divide by zero, so they give t 0.
    const float t = span != 0.0f ? 1.0f - (d - m_nearDistance) / span : 0.0f;
    const float u = 1.0f - t;
    switch (m_curve) {
      case 2:
        // Reaches S at u 0.1 and about 0.3 S at u 0.5. Closer in it grows without bound, to
        // infinity at u 0, and the final minimum brings it back to S.
        result = -S * std::log10(u);
        break;
      case 3:
        result = S * t * t;
        break;
      case 4:
        result = S * t * t * t;
        break;
      case 5:
        result = S * t * t * t * t;
        break;
      case 6:
        // A parabola: 0.75 S at u 0.25 and S at u 0.5, where curve 7 rises in a straight line and
        // gives 0.5 S at 0.25.
        result = S * 4.0f * u * (1.0f - u);
        break;
      case 7:
        result = u < 0.5f ? S * 2.0f * u : S * (2.0f - 2.0f * u);
        break;
      default:
        result = S * t;
        break;
    }
  }
  return std::min(result, S);
}

void SoundEntry::Calculate3D() {
  if (!m_emitter) return;
  const float oldDistance = m_distance;
  const int oldAzimuth = m_azimuth;
  if (m_emitter->GetObjRef() != nullptr || m_emitter->GetType() != 0) {
    m_azimuth = m_emitter->GetAzimuth();
    m_distance = m_emitter->GetDistance();
    // Read after GetDistance, which is what updates the emitter's flag.
    m_occluded = m_emitter->m_occluded;
  } else if (m_looping) {
    m_markedForRemoval = 1;  // the object it followed is gone
  }
  if (m_distance != oldDistance) m_paramFlags |= PARAM_DISTANCE;
  if (m_azimuth != oldAzimuth) m_paramFlags |= PARAM_AZIMUTH;
}

void SoundEntry::UpDateSoundParams() {
  float fxFactor = 1.0f;
  if (m_paramFlags & PARAM_AZIMUTH) SetSnd3dpos(m_azimuth);
  if (m_paramFlags & (PARAM_VOLUME | PARAM_DISTANCE)) {
    if (m_update) {
      m_distanceVolume = CalculateVolDistance();
      if (m_fxLevel > 0.0f) {
        fxFactor = EffectsDistanceFactor(m_distance);
        // A volume change alone would not reach the effects send below, so its bits are raised
        // here. The position was handled above and is not sent again.
        m_paramFlags |= PARAM_DISTANCE | PARAM_AZIMUTH | PARAM_FX;
      }
    } else {
      m_distanceVolume = m_volume;
    }
    // Bus volume is not included in this value, nor bus pitch in the pitch below, whereas GetOpts
    // multiplies both in.
    SetNormSndVol(m_distanceVolume);
  }
  if (m_paramFlags & PARAM_PITCH) SetSndPitch(m_pitch);
  if (m_paramFlags & (PARAM_DISTANCE | PARAM_AZIMUTH | PARAM_FX)) SetSndFX(m_fxBus, m_fxLevel * fxFactor);
  m_paramFlags = 0;
}

void SoundEntry::GetOpts(SNDPLAYOPTS& opts, float& volume) {
  SNDplaysetdef(&opts);
  // A sound on the player ignores distance altogether.
  volume = IsOnPlayer() ? m_volume : CalculateVolDistance();
  volume *= m_busVolume;
  // Adding 0.5 rounds to nearest: 0.4 gives 51. The clamp keeps a negative curve result or a
  // boosting bus within the library's byte, while `volume` returns unclamped.
  const int vol = int(volume * 127.0f + 0.5f);
  opts.vol = int8_t(std::clamp(vol, 0, 127));
  opts.pitchmult = uint16_t(int(float(m_pitch) * m_busPitch));
  opts.azimuth = uint16_t(m_azimuth & 0xFFFF);
}

// ---- SoundEntryPool

SoundEntryPool::SoundEntryPool() {
  // Freed from last to first, so that slot 0 heads the list and is taken first.
  for (int i = kCapacity; i-- > 0;) FreeSlot(&m_slots[i]);
}

SoundEntryPool::Slot* SoundEntryPool::TakeSlot() {
  Slot* slot = m_free;
  // The link must be read now, because the entry built in the slot overwrites it.
  if (slot) m_free = *reinterpret_cast<Slot**>(slot->bytes);
  return slot;
}

// The slot's entry must already be destroyed, as the link is written over its first bytes.
void SoundEntryPool::FreeSlot(Slot* slot) {
  *reinterpret_cast<Slot**>(slot->bytes) = m_free;
  m_free = slot;
}

bool SoundEntryPool::AddEntry(const SoundEntry& e) {
  if (m_count >= kCapacity) return false;
  Slot* slot = TakeSlot();
  if (!slot) return false;
  auto* into = reinterpret_cast<SoundEntry*>(slot->bytes);
  e.Clone(into);
  // Entry and slot share an index, so Clear can return the right slot whatever order the free list
  // handed them out in.
  m_entrySlots[m_count] = slot;
  m_entries[m_count++] = std::launder(into);
  return true;
}

void SoundEntryPool::Clear() {
  for (int i = 0; i < m_count; ++i) {
    SoundEntry* e = m_entries[i];
    // The virtual destructor runs before FreeSlot overwrites the object, and gives the emitter
    // block back.
    e->~SoundEntry();
    FreeSlot(m_entrySlots[i]);
    m_entries[i] = nullptr;
  }
  m_count = 0;
}

}  // namespace Velmora
