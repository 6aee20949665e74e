#pragma once
// The A/V player: streams a movie file (or its image in memory) of tagged chunks, hands its video
// chunks to a decoder that picks the codec from the first of them, plays its "SC" sound chunks
// through an audio player, and tells its caller from a clock that follows the sound which frame
// is due.
//
// Movie file: chunks {4 tag characters, u32 little-endian size with the 8-byte header, body}, one
// after the other. Tags are compared as the big-endian value of their characters; the stream's
// routing reads them little-endian.

#include <cstdint>

#include "corelib/chunkstream.h"
#include "videolib/zmvp.h"

namespace ZMVP {

class AUDIO_PLAYER;
struct AV_SUBTITLE_ARRAY;

enum LOAD_ENUM : int {
  LOAD_STREAM = 0,  // stream from the file
  LOAD_ASYNC = 1,   // load the whole file first
  LOAD_MEMORY = 2,  // play an image in memory (the file name is its address)
};

enum SOUND_ENUM : int {
  SOUND_ON = 0,
  SOUND_OFF = 1,  // any value but 0
};

// Codec kinds while sorting video chunks.
enum CODEC_TYPE : int {
  NONE_CODEC = 0,
  VUX_CODEC = 2,
  VP6_HEAD_CODEC = 4,
  VP6_CODEC = 5,
};

// The movie clock: time-base ticks scaled by a 4.12 speed.
struct AV_MS_TIMER {
  int64_t m_OldTime = 0;
  uint64_t m_AccTime = 0;
  uint32_t m_Speed = 4096;

  void Update();
  uint32_t Milliseconds() const;
};

class AV_PLAYER {
 public:
  AV_PLAYER(const char* videoFileName, uint32_t videoBufferSize, uint32_t videoStreamOffset, const char* audioFileName,
            uint32_t audioBufferSize, uint32_t audioStreamOffset, LOAD_ENUM loadMode, int sndMode);
  ~AV_PLAYER();
  // An empty player for Init (a memory image of a known size).
  AV_PLAYER() = default;
  AV_PLAYER(const AV_PLAYER&) = delete;
  AV_PLAYER& operator=(const AV_PLAYER&) = delete;

  // Leaves the player empty (every later call neutral) without the library's allocation hooks.
  void Init(const char* videoFileName, uint32_t sizeOfVideoFile, uint32_t videoBufferSize, uint32_t videoStreamOffset,
            const char* audioFileName, uint32_t sizeOfAudioFile, uint32_t audioBufferSize, uint32_t audioStreamOffset,
            LOAD_ENUM loadMode, int sndMode);

  // Starts the clock and the sound; the first frame, or null when the movie has none.
  FRAME* GetFirstFrame(uint32_t maxFramesOutstanding, int videoLatencyInMs);
  // Null at the end of the movie.
  FRAME* GetFrame(float goalFrame);
  bool IsTimeForDecode();
  // Clamped to 0x4000; 0 pauses. Answers 0.
  int SetSpeed(uint32_t speed);
  int Pause() { return SetSpeed(0); }
  int UnPause() { return SetSpeed(4096); }
  // The audio player's answer, 0 without sound.
  int SetVol(int vol);
  void SetSubtitle(AV_SUBTITLE_ARRAY* subtitles) { m_SubtitleArray = subtitles; }
  uint32_t SyncedAudioTime();

  // The decoder's chunk source.
  static void StaticGetZMVPChunk(DECODER* decoder, STREAMER* streamer, CHUNK** chunk);
  static void StaticReleaseZMVPChunk(DECODER* decoder, STREAMER* streamer, CHUNK* chunk);

  // Release frames to it (the frame shown is held until the next one).
  DECODER* Decoder() const { return m_pdecoder; }
  AUDIO_PLAYER* AudioPlayer() const { return m_ap; }
  uint32_t CurFrame() const { return m_CurFrame; }
  float GoalFrame() const { return m_GoalFrame; }
  uint32_t RefMs() const { return m_refms; }
  int FilteredError() const { return m_filterederror; }
  const AV_MS_TIMER* Timer() const { return m_MSTimer; }
  AV_SUBTITLE_ARRAY* Subtitles() const { return m_SubtitleArray; }
  // Null when the player could not be set up.
  STREAMTAP* VideoStream() const { return m_VideoStream; }

 private:
  void Clear();
  void GetZMVPChunk(DECODER* decoder, CHUNK** chunk);
  void ReleaseZMVPChunk(CHUNK* chunk);
  CODEC_TYPE ClassifyChunk(const uint8_t* chunk) const;
  void ChooseCodecFor(DECODER* decoder, CODEC_TYPE type, CHUNK* chunk);
  void SetVideoFilters(STREAMTAP* stream, int firstFilter) const;
  void QueueSources(uint32_t videoOffset, uint32_t audioOffset, uint32_t sizeOfVideoFile, uint32_t sizeOfAudioFile);
  bool StartAudioTracking();

  AUDIO_PLAYER* m_ap = nullptr;
  uint8_t* m_VideoStreamBuff = nullptr;
  uint8_t* m_AudioStreambuff = nullptr;
  const char* m_VideoFileName = nullptr;
  const char* m_AudioFileName = nullptr;
  bool m_SndFromDifferentFile = false;
  LOAD_ENUM m_LoadMode = LOAD_STREAM;
  int m_SndMode = SOUND_ON;
  uint8_t* m_VideoData = nullptr;
  uint8_t* m_AudioData = nullptr;
  int m_AyncVideoFileHandle = 0;
  int m_AyncAudioFileHandle = 0;
  STREAMTAP* m_VideoStream = nullptr;
  STREAMTAP* m_AudioStream = nullptr;
  uint32_t m_VideoStreamRequestID = 0;
  uint32_t m_AudioStreamRequestID = 0;
  int m_VideoLatencyInMs = 0;
  uint32_t m_CurFrame = 0;
  float m_GoalFrame = 0.0f;
  uint32_t m_refms = 0;
  int m_oldaudiotime = 0;
  int m_trackingaudio = 0;
  int m_filterederror = 0;
  AV_MS_TIMER* m_MSTimer = nullptr;
  STREAMER m_data_streamer;
  DECODER* m_pdecoder = nullptr;
  AV_SUBTITLE_ARRAY* m_SubtitleArray = nullptr;
  FRAME* m_CurZMVPFrame = nullptr;
  CHUNK m_ChunkPool[2];
  int m_CurChunk = 0;
};

}  // namespace ZMVP
