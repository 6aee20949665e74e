/*
 * Turns the state of a sound entry into audio library calls, for voices of a sample bank and for
 * streamed files. Play starts the sound and keeps the handle that the setters, the finish check
 * and Stop work on later. Volumes pass through SendLevel, which multiplies in the effects, bus and
 * occlusion volumes at the moment of sending, so a change of those reaches a sound only when its
 * volume is sent again. Stream entries also need UpdatePlayStatus run regularly, since IsFinished
 * reads the state it stores and looping depends on the requests it queues.
 */
#include "sound/soundentrykinds_local.h"

#include <algorithm>
#include <new>

#include "audiolib/mixer.h"
#include "audiolib/sndbank.h"
#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"
#include "corelib/big.h"
#include "sound/soundman.h"

namespace Velmora {

namespace {

// Volume × effects volume × bus volume, × occlusion volume for an occluded entry.
float SendLevel(const SoundEntry& e, float volume) {
  const SoundMan& man = SoundMan::Instance();
  float level = volume * man.GetSfxVol() * e.GetBusVolume();
  if (e.IsOccluded()) level *= man.GetOcclusionVol();
  return level;
}

// Effects levels 0-1 as the library's 0-127.
int FxLevel127(float level) {
  // The cast truncates: 0.5 gives 63.5 and so 63, where SendLevelBank127 rounds the same level to
  // 64.
  const int l = int(level * 127.0f);
  return std::clamp(l, 0, 127);
}

int SendLevelBank127(const SoundEntry& e, float volume) {
  return std::clamp(int(SendLevel(e, volume) * 127.0f + 0.5f), 0, 127);
}

float SendLevelStream(const SoundEntry& e, float volume) { return std::clamp(SendLevel(e, volume), 0.0f, 1.0f); }

// The filter of a vocal entry's emitter, or null.
const SNDFILTERDEF* VocalFilter(const SoundEntry& e) {
  const SoundEmitter* emitter = e.GetEmitter();
  return e.IsVocal() && emitter ? emitter->GetFilterDef() : nullptr;
}

// 360 / 65535: azimuth steps to degrees.
constexpr float kAzimuthToDegrees = 0.0054932479f;
constexpr int kMaxStreamPitch = 0x4000;

}  // namespace

// The target is raw storage with room for a whole SoundEntryBank; an object already there is not
// destroyed first. The copy takes the last sent values along with the rest.
void SoundEntryBank::Clone(SoundEntry* into) const { new (into) SoundEntryBank(*this); }

// The comparison is made on the 0-127 value, so with the other factors at 1 the volumes 0.5 and
// 0.501 both become 64 and are sent once. The remembered level starts at -1, outside the range, so
// the first call on a new entry sends.
void SoundEntryBank::SetNormSndVol(float volume) {
  const int level = SendLevelBank127(*this, volume);
  if (level == m_lastVolumeSent) return;
  SNDvol(m_playHandle, level);
  m_lastVolumeSent = int8_t(level);
}

void SoundEntryBank::SetSndPitch(int pitch) {
  const int q = std::clamp(int(float(pitch) * GetBusPitch()), 0, 65535);
  if (q == m_lastPitchSent) return;
  SNDpitchmult(m_playHandle, q);
  m_lastPitchSent = q;
}

void SoundEntryBank::SetSnd3dpos(int azimuth) {
  const auto clamped = uint16_t(std::clamp(azimuth, 0, 65535));
  if (clamped == m_lastAzimuthSent) return;
  // The library wraps the azimuth itself; a negative fixed azimuth reaches it as it is.
  SND3dpos(m_playHandle, azimuth, 0);
  m_lastAzimuthSent = clamped;
}

void SoundEntryBank::SetSndFX(int bus, float level) { SNDfxlevel(m_playHandle, bus, FxLevel127(level)); }

void SoundEntryBank::ResolveSlotNum() {
  if (GetBankCount() <= 1) return;
  const UberTable& table = SoundMan::Instance().AliasTable();
  // Until here the patch index is a position in the slot offset table, not a patch: 10 with bank
  // slot 2 reads entry 12. The result overwrites it, so this must run only once for an entry.
  const int at = m_patchIndex + m_bankSlotIndex;
  if (!table.slotOffsets || at < 0 || at >= table.slotCount) return;
  m_patchIndex = int16_t(uint16_t(table.slotOffsets[at]));
}

int SoundEntryBank::Play() {
  SNDPLAYOPTS opts;
  GetOpts(opts, m_distanceVolume);
  // Replaces the volume in the options so that the voice starts at its full send level, with
  // effects, bus and occlusion volumes already applied.
  opts.vol = int8_t(SendLevelBank127(*this, m_distanceVolume));
  const int h = SNDBANK_play(m_bankHandle, m_patchIndex, &opts);
  if (h < 0) {
    m_playHandle = -12;
    return -1;
  }
  m_playHandle = h;
  if (const SNDFILTERDEF* filter = VocalFilter(*this)) {
    // Stop needs the filter's priority to remove it again; -1 means that no filter is attached.
    m_filterId = filter->priority;
    SNDSYS_entercritical();
    SNDCTRL_filteradd(h, const_cast<SNDFILTERDEF*>(filter));
    SNDSYS_leavecritical();
  }
  return 0;
}

int SoundEntryBank::IsFinished() {
  if (SNDtimeremaining(m_playHandle) >= 0) return 0;
  // A voice that ran out by itself still goes through Stop, because that is where its filter is
  // taken off.
  Stop();
  m_playHandle = -12;
  return 1;
}

void SoundEntryBank::Stop() {
  SNDSYS_entercritical();
  // The filter comes off while the voice handle is still in use, and the reset to -1 keeps a
  // second Stop from removing it twice.
  if (m_filterId != -1) {
    SNDCTRL_filterremove(m_playHandle, m_filterId);
    m_filterId = -1;
  }
  SNDstop(m_playHandle);
  SNDSYS_leavecritical();
}

// ---- Stream entries

void SoundEntryStream::Clone(SoundEntry* into) const { new (into) SoundEntryStream(*this); }

void SoundEntryStream::SetNormSndVol(float volume) {
  const float level = SendLevelStream(*this, volume);
  if (level == m_lastVolumeSent) return;
  SNDSTRM_setvol(m_streamHandle, Snd::CHANNEL_ALL, level);
  m_lastVolumeSent = level;
}

void SoundEntryStream::SetSndPitch(int pitch) {
  // Bus pitch is applied before the clamp, and the ceiling is 16384 where bank voices go up to
  // 65535.
  const int q = std::clamp(int(float(pitch) * GetBusPitch()), 0, kMaxStreamPitch);
  if (q == m_lastPitchSent) return;
  SNDSTRM_pitchmult(m_streamHandle, q);
  m_lastPitchSent = q;
}

void SoundEntryStream::SetSnd3dpos(int azimuth) {
  // A stream on the player keeps the default azimuth that Play gave it. For others 16384 steps
  // become about 90 degrees.
  if (IsOnPlayer()) return;
  const float degrees = float(azimuth) * kAzimuthToDegrees;
  if (degrees == m_lastAzimuthSent) return;
  SNDSTRM_setazimuth(m_streamHandle, Snd::CHANNEL_ALL, degrees);
  m_lastAzimuthSent = degrees;
}

void SoundEntryStream::SetSndFX(int bus, float level) { SNDSTRM_fxlevel(m_streamHandle, bus, FxLevel127(level)); }

void SoundEntryStream::SetFade(float from, float to, int frames, bool stop) {
  m_fadeTarget = to;
  m_fadeStart = from;
  m_fading = 1;
  SetVolume(from);
  m_stopAfterFade = stop;
  // The step is per CheckFade call: 1.0 to 0.0 over 20 frames gives -0.05. A count of zero or less
  // makes one step of the whole distance.
  m_fadeStep = (to - from) / float(frames > 0 ? frames : 1);
}

// The handle is cleared only after the purge and the return of the slot, which both need it.
void SoundEntryStream::EndStream() {
  SNDstop(m_playHandle);
  SNDSTRM_purge(m_streamHandle);
  SoundMan::Instance().ClearStream(m_streamHandle);
  m_streamHandle = -12;
  SetMarkedForRemoval(true);
  m_stopAfterFade = 0;
}

int SoundEntryStream::CheckFade() {
  if (m_fading && m_playHandle >= 0) {
    SetVolume(GetVolume() + m_fadeStep);
    const float v = GetVolume();
    // The sign of the step tells which side of the target counts as arrived, and the volume is
    // then set to the exact target to drop rounding errors or overshoot. A step of zero is taken
    // as downward, so a fade between equal volumes ends on the first call.
    if ((m_fadeStep <= 0.0f && v <= m_fadeTarget) || (m_fadeStep > 0.0f && v >= m_fadeTarget)) {
      m_fading = 0;
      SetVolume(m_fadeTarget);
      m_fadeTarget = -1.0f;
    }
  }
  if (m_stopAfterFade && !m_fading) {
    EndStream();
    return 1;
  }
  return 0;
}

// Leaving a pause does not resume a running fade: the volume jumps to the fade's target, and a
// fade that was to stop the stream ends it here. Without a fade the volume comes from the static
// volume.
void SoundEntryStream::SetUnPauseVolumes(float factor) {
  if (!m_fading) {
    SetVolume(GetStaticVolume() * factor);
    SetPitch(GetPitch());
    return;
  }
  m_fading = 0;
  SetVolume(m_fadeTarget * factor);
  SetPitch(GetPitch());
  if (m_stopAfterFade) EndStream();
  m_fadeTarget = -1.0f;
}

namespace {

// The byte offset of the asset at `index` of the level stream file; false when there is none.
bool LocateAsset(int index, uint32_t& offset) {
  const SoundMan& man = SoundMan::Instance();
  const void* header = man.GetStreamBigFilePointer();
  uint32_t size = 0;
  offset = 0;
  return header && index >= 0 &&
         BIG_locateentryz(header, man.GetStreamBigFileBytes(), nullptr, index, &offset, &size) != nullptr;
}

}  // namespace

// Must be called inside the library's critical section, because it leaves the section around the
// queueing and enters it again. An entry that already has a stream handle uses that one instead of
// asking for a free slot.
int SoundEntryStream::Play() {
  SoundMan& man = SoundMan::Instance();
  int s = m_streamHandle;
  if (s < 0) s = man.GetFreeStream(m_priority);
  if (s < 0) return -1;
  uint32_t offset = 0;
  if (!LocateAsset(m_patchIndex, offset)) {
    man.ClearStream(s);
    return -1;
  }
  m_streamHandle = s;
  m_lastRequest = s;
  // Queueing reads the disc: the driver thread may mix meanwhile.
  SNDSYS_leavecritical();
  m_playHandle = SNDSTRM_queuefile(s, 0, man.GetStreamFileName(), int(offset));
  SNDSYS_entercritical();
  if (m_playHandle < 0) {
    // A request that never started would otherwise hold the slot and later pass for a start.
    man.ClearStream(s);
    m_streamHandle = -12;
    m_lastRequest = -1;
    return -1;
  }
  m_assetOffset = int(offset);
  // The new request takes its volume and pitch from the stored values, through the setters that
  // skip values already sent.
  SetNormSndVol(GetVolume());
  SetSndPitch(GetPitch());
  if (IsOnPlayer()) SNDSTRM_setazimuth(s, Snd::CHANNEL_ALL, SNDSTRM_AZIMUTH_DEFAULT);
  // With the intro at index 7 the entry moves on to 8, and UpdatePlayStatus queues 8 again each
  // time round.
  if (IsLooping()) ++m_patchIndex;  // the loop body follows its intro in the stream file
  if (const SNDFILTERDEF* filter = VocalFilter(*this)) {
    m_filterId = filter->priority;
    SNDSTRM_filteradd(s, filter);
  }
  return 0;
}

void SoundEntryStream::UpdatePlayStatus() {
  if (m_streamHandle < 0) return;
  SNDSTREAMSTATUS status{};
  if (SNDSTRM_status(m_streamHandle, &status) < 0) return;
  SNDREQUESTSTATUS request{};
  SNDSTRM_requeststatus(status.currentrequest, &request);
  m_requestState = request.state;
  m_timeToEnd = request.timetoend;
  uint32_t offset = 0;
  // One outstanding request means that nothing waits behind the current one, so the body is queued
  // now to follow without a gap. As in Play, the caller must hold the critical section.
  if (IsLooping() && status.outstandingrequests == 1 && LocateAsset(m_patchIndex, offset)) {
    m_assetOffset = int(offset);
    SNDSYS_leavecritical();
    m_lastRequest = SNDSTRM_queuefile(m_streamHandle, 0, SoundMan::Instance().GetStreamFileName(), m_assetOffset);
    SNDSYS_entercritical();
  }
  // The handle moves to the newest request, so that a later Stop acts on that one.
  if (m_playHandle != m_lastRequest) m_playHandle = m_lastRequest;
}

void SoundEntryStream::Stop() {
  SoundMan& man = SoundMan::Instance();
  man.SetDialogStreamPlaying(false);
  SNDSYS_entercritical();
  if (m_filterId != -1) {
    SNDSTRM_filterremove(m_streamHandle, m_filterId);
    m_filterId = -1;
  }
  SNDstop(m_playHandle);
  SNDSTRM_purge(m_streamHandle);
  SetMarkedForRemoval(true);
  man.ClearStream(m_streamHandle);
  m_stopAfterFade = 0;
  SetVolume(0.0f);
  m_fadeTarget = -1.0f;
  SNDSYS_leavecritical();
  // Filter removal, purge and ClearStream all use the stream handle, so it is given up last.
  m_streamHandle = -12;
}

}  // namespace Velmora
