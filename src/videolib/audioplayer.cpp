/*
 * Connects the movie's audio tap to a stream channel of the audio library and controls its start,
 * speed and volume. The constructor allocates the channel's buffer, creates the channel in it and
 * queues the request; if a step fails, the handles not yet obtained stay at -1. The control
 * methods test those handles first and make their library calls through Critical.
 */
#include "videolib/audioplayer_local.h"

#include "audiolib/sndpatch.h"
#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "corelib/sysprint.h"
#include "corelib/vant_exit.h"
#include "videolib/zmvp.h"

namespace ZMVP {

namespace {

constexpr int kRequests = 1;
constexpr int kChunks = 30;
constexpr float kVolumeScale = 0.007874016f;  // 1 / 127

// Runs one step of sound work under the audio library's lock.
template <class Step>
int Critical(Step step) {
  SNDSYS_entercritical();
  const int result = step();
  SNDSYS_leavecritical();
  return result;
}

}  // namespace

AUDIO_PLAYER::AUDIO_PLAYER(STREAMTAP* audiotap, int streamrequestid) {
  if (!Snd::System::IsInited()) {
    DEBUG_break(0);
    return;
  }
  SNDPLAYOPTS po;
  SNDplaysetdef(&po);
  const int size = SNDSTRM_overheadtap(kRequests, kChunks);
  m_audiobuff = static_cast<uint8_t*>(ZMVP_alloc("AV::audiobuff", size));
  if (!m_audiobuff) return;
  // The request and chunk counts must match those used to compute size, or the buffer would not
  // fit the channel.
  m_sndstreamhandle = SNDSTRM_createtap(audiotap, &po, kRequests, kChunks, m_audiobuff, size);
  if (m_sndstreamhandle < 0) {
    SysPrintMsg("AUDIO_PLAYER: no stream channel (%d)\n", m_sndstreamhandle);
    m_sndstreamhandle = -1;
    return;
  }
  m_sndrequesthandle = SNDSTRM_queuerequestid(m_sndstreamhandle, -1, streamrequestid);
  if (m_sndrequesthandle < 0) m_sndrequesthandle = -1;
  m_speed = 1.0f;
}

AUDIO_PLAYER::~AUDIO_PLAYER() {
  // The channel works inside m_audiobuff, so it goes before the buffer is freed.
  if (m_sndstreamhandle >= 0) SNDSTRM_destroy(m_sndstreamhandle);
  ZMVP_free(m_audiobuff);
}

int AUDIO_PLAYER::StartSound() {
  if (m_sndrequesthandle < 0) return 0;
  return Critical([&] { return SNDSTRM_modifyhold(m_sndrequesthandle, 0); });
}

int AUDIO_PLAYER::SetSpeed(int speed) {
  if (m_sndstreamhandle < 0) return 0;
  return Critical([&] { return SNDSTRM_pitchmult(m_sndstreamhandle, speed); });
}

int AUDIO_PLAYER::SetVol(int vol) {
  if (m_sndstreamhandle < 0) return 0;
  // Maps 0..127 to 0..1: 127 gives 1.0 and 64 gives about 0.5.
  return Critical([&] { return SNDSTRM_setvol(m_sndstreamhandle, Snd::CHANNEL_ALL, float(vol) * kVolumeScale); });
}

}  // namespace ZMVP
