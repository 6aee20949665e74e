#pragma once
// The movie's sound: a stream channel of the audio library on the movie stream's audio tap,
// holding one request (the movie's) until the picture starts.

#include <cstdint>

#include "corelib/chunkstream.h"

namespace ZMVP {

class AUDIO_PLAYER {
 public:
  // Only with the audio library started (otherwise a debug break and no channel). The request is
  // queued held.
  AUDIO_PLAYER(STREAMTAP* audiotap, int streamrequestid);
  ~AUDIO_PLAYER();
  AUDIO_PLAYER(const AUDIO_PLAYER&) = delete;
  AUDIO_PLAYER& operator=(const AUDIO_PLAYER&) = delete;

  // Each answers 0 and does nothing without a channel or request.
  int StartSound();
  int SetSpeed(int speed);  // 4.12 pitch multiplier
  int SetVol(int vol);      // 0..127

  int StreamHandle() const { return m_sndstreamhandle; }
  int RequestHandle() const { return m_sndrequesthandle; }

 private:
  float m_speed = 1.0f;
  uint8_t* m_audiobuff = nullptr;
  int m_audiotap = 0;
  int m_sndstreamhandle = -1;
  int m_sndrequesthandle = -1;
};

}  // namespace ZMVP
