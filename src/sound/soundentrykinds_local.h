#pragma once
// The two entry kinds that talk to the audio library: a patch of a loaded sample bank played on
// library voices, and an asset of the level stream file played through one of the manager's stream
// slots. Both remember what they last sent so that an unchanged value is not sent again.

#include "sound/soundentry.h"

namespace Velmora {

class SoundEntryBank : public SoundEntry {
 public:
  SoundEntryBank() = default;
  SoundEntryBank(const SoundEntryBank&) = default;

  void Clone(SoundEntry* into) const override;
  void SetNormSndVol(float volume) override;
  void SetSndPitch(int pitch) override;
  void SetSnd3dpos(int azimuth) override;
  void SetSndFX(int bus, float level) override;
  void SetFade(float, float, int, bool) override {}
  void SetPriority(int) override {}
  int GetStreamHandle() override { return -1; }
  void SetStreamHandle(int) override {}
  void SetUnPauseVolumes(float) override {}
  int GetTypeID() const override { return 0; }
  int Play() override;
  int IsFinished() override;
  int CheckFade() override { return 0; }
  void Stop() override;

  // With more than one candidate bank, the patch index moves to the column of the slot used.
  void ResolveSlotNum();
  void SetBankHandle(int handle) { m_bankHandle = handle; }
  int GetBankHandle() const { return m_bankHandle; }
  void AddBankSlotIndex(int n) { m_bankSlotIndex = int8_t(m_bankSlotIndex + n); }
  int GetBankSlotIndex() const { return m_bankSlotIndex; }

 private:
  int m_bankHandle = 0;
  int8_t m_bankSlotIndex = 0;
  int8_t m_lastVolumeSent = -1;
  uint16_t m_lastAzimuthSent = 65534;
};

class SoundEntryStream : public SoundEntry {
 public:
  SoundEntryStream() = default;
  SoundEntryStream(const SoundEntryStream&) = default;

  void Clone(SoundEntry* into) const override;
  void SetNormSndVol(float volume) override;
  void SetSndPitch(int pitch) override;
  void SetSnd3dpos(int azimuth) override;
  void SetSndFX(int bus, float level) override;
  void SetFade(float from, float to, int frames, bool stop) override;
  void SetPriority(int priority) override { m_priority = priority; }
  int GetStreamHandle() override { return m_streamHandle; }
  void SetStreamHandle(int handle) override { m_streamHandle = handle; }
  void SetUnPauseVolumes(float factor) override;
  int GetTypeID() const override { return 1; }
  // 0 started; -1 without a stream slot, an asset of the level stream file or a queued request
  // (the slot is given back then).
  int Play() override;
  int IsFinished() override { return m_requestState == kRequestCompleted; }
  int CheckFade() override;
  void Stop() override;

  // Per frame: the state of the current request, and the loop body queued again when the queue
  // runs down to one request.
  void UpdatePlayStatus();

  int GetPriority() const { return m_priority; }
  int GetRequestState() const { return m_requestState; }
  int GetTimeToEnd() const { return m_timeToEnd; }
  int GetLastRequest() const { return m_lastRequest; }
  int GetAssetOffset() const { return m_assetOffset; }

 private:
  static constexpr int kRequestCompleted = 3;

  // Ends the stream at once: stopped, purged, slot given back, marked for removal.
  void EndStream();

  int m_streamHandle = -12;
  int m_requestState = kRequestCompleted;
  int m_timeToEnd = 0;
  int m_assetOffset = -1;
  int m_lastRequest = -1;
  int m_priority = 6;
  float m_lastVolumeSent = -1.0f;
  float m_lastAzimuthSent = -1.0f;
};

static_assert(sizeof(SoundEntryBank) <= SoundEntryPool::kSlotSize);
static_assert(sizeof(SoundEntryStream) <= SoundEntryPool::kSlotSize);

}  // namespace Velmora
