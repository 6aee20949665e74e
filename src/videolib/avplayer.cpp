/*
 * Streams a movie's chunks to a video decoder and its sound to an AUDIO_PLAYER, and times the
 * frames by a clock that is nudged towards the audio. Init creates the streams and their filters
 * and queues the sources. GetFirstFrame must follow, since it makes the sound channel, the decoder
 * and the timer. From then on IsTimeForDecode says when a frame is due and GetFrame fetches it.
 * The decoder pulls its data through two static callbacks, which lead back to GetZMVPChunk and
 * ReleaseZMVPChunk of the same player.
 */
#include "videolib/avplayer.h"

#include <cstdlib>
#include <iterator>

#include "audiolib/sndplatform.h"
#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "corelib/asyncfile.h"
#include "corelib/byteorder.h"
#include "corelib/filesys.h"
#include "corelib/synctask.h"
#include "corelib/sysprint.h"
#include "corelib/vant_exit.h"
#include "platform/os/os.h"
#include "videolib/audioplayer_local.h"
#include "videolib/vp6codec_local.h"
#include "videolib/vuxcodec.h"

namespace ZMVP {

namespace {

// Speeds are 4.12 fixed point: 4096 is 1.0, and the limit of 0x4000 is four times normal speed.
constexpr uint32_t kNormalSpeed = 4096;
constexpr uint32_t kMaxSpeed = 0x4000;
constexpr int kSetUpPriority = 152, kSetUpGreedyPriority = 52;
constexpr int kPlayPriority = 151, kPlayGreedyPriority = 51;
constexpr int kStreamRequests = 2;
constexpr uint32_t kChunkHeader = 8;

// Routing reads the tag little-endian: 0xFF selects the first character, 0xFFFF the first two.
constexpr uint32_t kFirstCharMask = 0xFF;
constexpr uint32_t kFirstTwoCharsMask = 0xFFFF;
// The bytes 'S' (0x53) and 'C' (0x43) read little-endian give 0x4353.
constexpr uint32_t kSoundChunks = 0x4353;  // "SC"
// One filter per distinct first character of the video tags: 'M' (VP6) and 'V' (VUX).
constexpr uint32_t kVideoFirstChars[] = {0x4D, 0x56};
constexpr int kVideoFilters = int(std::size(kVideoFirstChars));
constexpr int kDropDiscarded = -1;  // a route that discards
constexpr int kDropRest = -2;

// Drift correction: the audio clock pulls the movie clock only past this filtered error (ms).
constexpr int kDriftThresholdMs = 264;

// The time base ticks at a quarter of the bus clock, so one millisecond is a 4000th of that clock.
constexpr uint32_t kTicksPerMs = OS_BUS_CLOCK / 4000;

// Sound mode forced off without the audio library.
int EffectiveSoundMode(int sndMode) { return Snd::System::IsInited() ? sndMode : SOUND_OFF; }

}  // namespace

void AV_MS_TIMER::Update() {
  const int64_t now = OSGetTime();
  const uint64_t elapsed = uint64_t(now - m_OldTime);
  // Only the time since the last update is scaled: 1000 ticks at speed 8192 add 2000. Time already
  // accumulated keeps the speed it ran at.
  m_AccTime += m_Speed == kNormalSpeed ? elapsed : (elapsed * m_Speed) >> 12;
  m_OldTime = now;
}

// Does not read the clock itself; call Update first for a current value.
uint32_t AV_MS_TIMER::Milliseconds() const { return uint32_t(m_AccTime / kTicksPerMs); }

AV_PLAYER::AV_PLAYER(const char* videoFileName, uint32_t videoBufferSize, uint32_t videoStreamOffset,
                     const char* audioFileName, uint32_t audioBufferSize, uint32_t audioStreamOffset,
                     LOAD_ENUM loadMode, int sndMode) {
  Init(videoFileName, 0, videoBufferSize, videoStreamOffset, audioFileName, 0, audioBufferSize, audioStreamOffset,
       loadMode, sndMode);
}

// Every field back to its empty value (Init starts from there). Owned memory of an earlier set-up
// is not freed here: Init runs on a new player.
void AV_PLAYER::Clear() {
  m_ap = nullptr;
  m_VideoStreamBuff = m_AudioStreambuff = m_VideoData = m_AudioData = nullptr;
  m_VideoFileName = m_AudioFileName = nullptr;
  m_SndFromDifferentFile = false;
  m_LoadMode = LOAD_STREAM;
  m_SndMode = SOUND_ON;
  m_AyncVideoFileHandle = m_AyncAudioFileHandle = 0;
  m_VideoStream = m_AudioStream = nullptr;
  m_VideoStreamRequestID = m_AudioStreamRequestID = 0;
  m_VideoLatencyInMs = 0;
  m_CurFrame = 0;
  m_GoalFrame = 0.0f;
  m_refms = 0;
  m_oldaudiotime = m_trackingaudio = m_filterederror = 0;
  m_MSTimer = nullptr;
  m_data_streamer = STREAMER{};
  m_pdecoder = nullptr;
  m_SubtitleArray = nullptr;
  m_CurZMVPFrame = nullptr;
  m_ChunkPool[0] = m_ChunkPool[1] = CHUNK{};
  m_CurChunk = 0;
}

void AV_PLAYER::SetVideoFilters(STREAMTAP* stream, int firstFilter) const {
  for (int i = 0; i < kVideoFilters; ++i)
    STREAM_setfilter(stream, firstFilter + i, kFirstCharMask, kVideoFirstChars[i], 1);
}

void AV_PLAYER::Init(const char* videoFileName, uint32_t sizeOfVideoFile, uint32_t videoBufferSize,
                     uint32_t videoStreamOffset, const char* audioFileName, uint32_t sizeOfAudioFile,
                     uint32_t audioBufferSize, uint32_t audioStreamOffset, LOAD_ENUM loadMode, int sndMode) {
  sndMode = EffectiveSoundMode(sndMode);
  // Comes before the assignments below, which it would otherwise wipe.
  Clear();
  m_LoadMode = loadMode;
  m_SndMode = sndMode;
  m_VideoFileName = videoFileName;
  m_AudioFileName = audioFileName;
  m_SndFromDifferentFile = audioFileName != nullptr;
  // Returning here leaves m_VideoStream null, which GetFirstFrame tests before it does anything.
  if (!zmvp_sys.AllocMemFunc || !zmvp_sys.FreeMemFunc) {
    SysPrintMsg("AV_PLAYER: the video library's allocation hooks are not set\n");
    DEBUG_break(0);
    return;
  }
  // With sound off no AUDIO_PLAYER is made to read the second tap, so sound chunks are discarded
  // instead of filling the shared buffer.
  const int soundRoute = m_SndMode == SOUND_ON ? 2 : kDropDiscarded;
  m_VideoStreamBuff = static_cast<uint8_t*>(ZMVP_alloc("AV::VideoStreamBuffer", int32_t(videoBufferSize)));
  if (m_SndFromDifferentFile) {
    m_AudioStreambuff = static_cast<uint8_t*>(ZMVP_alloc("AV::AudioStreamBuffer", int32_t(audioBufferSize)));
    m_VideoStream = STREAM_create(kStreamRequests, kVideoFilters + 1, 1, m_VideoStreamBuff, videoBufferSize);
    m_AudioStream = STREAM_create(kStreamRequests, 2, 1, m_AudioStreambuff, audioBufferSize);
    SetVideoFilters(m_VideoStream, 1);
    // A mask of 0 matches any tag, so this filter stands after the specific ones and takes what
    // they leave.
    STREAM_setfilter(m_VideoStream, kVideoFilters + 1, 0, 0, kDropRest);
    // A separate sound file has a stream with a single tap, so its sound goes to route 1 and not
    // to route 2 as in a shared file.
    STREAM_setfilter(m_AudioStream, 1, kFirstTwoCharsMask, kSoundChunks, m_SndMode == SOUND_ON ? 1 : kDropDiscarded);
    STREAM_setfilter(m_AudioStream, 2, 0, 0, kDropRest);
  } else {
    // Four filters (two for video, one for sound, one for the rest) and two taps, video and sound.
    m_VideoStream = STREAM_create(kStreamRequests, kVideoFilters + 2, 2, m_VideoStreamBuff, videoBufferSize);
    SetVideoFilters(m_VideoStream, 1);
    STREAM_setfilter(m_VideoStream, kVideoFilters + 1, kFirstTwoCharsMask, kSoundChunks, soundRoute);
    STREAM_setfilter(m_VideoStream, kVideoFilters + 2, 0, 0, kDropRest);
    // This is a tap of the video stream and not a stream of its own, so the destructor must not
    // destroy it separately.
    m_AudioStream = STREAM_taphandle(m_VideoStream, 2);
  }
  if (!m_VideoStream) SysPrintMsg("AV_PLAYER: no video stream over %u bytes\n", videoBufferSize);
  STREAM_setpriority(m_VideoStream, kSetUpPriority, kSetUpGreedyPriority);
  if (m_SndFromDifferentFile) STREAM_setpriority(m_AudioStream, kSetUpPriority, kSetUpGreedyPriority);
  QueueSources(videoStreamOffset, audioStreamOffset, sizeOfVideoFile, sizeOfAudioFile);
}

void AV_PLAYER::QueueSources(uint32_t videoOffset, uint32_t audioOffset, uint32_t sizeOfVideoFile,
                             uint32_t sizeOfAudioFile) {
  switch (m_LoadMode) {
    case LOAD_STREAM:
      m_VideoStreamRequestID = STREAM_queuefile(m_VideoStream, m_VideoFileName, videoOffset, 0);
      if (m_SndFromDifferentFile)
        m_AudioStreamRequestID = STREAM_queuefile(m_AudioStream, m_AudioFileName, audioOffset, 0);
      break;
    case LOAD_ASYNC:
      // Only starts the load. The stream request is queued in GetFirstFrame, once the image and
      // its size are known.
      m_AyncVideoFileHandle = ASYNCFILE_load(m_VideoFileName, 0);
      if (m_SndFromDifferentFile) m_AyncAudioFileHandle = ASYNCFILE_load(m_AudioFileName, 0);
      break;
    case LOAD_MEMORY:
      // In this mode the "file name" pointers hold the addresses of the movie images in memory.
      m_VideoStreamRequestID = STREAM_queuemem(m_VideoStream, m_VideoFileName, sizeOfVideoFile, 0, sizeOfVideoFile);
      if (m_SndFromDifferentFile)
        m_AudioStreamRequestID = STREAM_queuemem(m_AudioStream, m_AudioFileName, sizeOfAudioFile, 0, sizeOfAudioFile);
      break;
  }
}

bool AV_PLAYER::StartAudioTracking() {
  m_ap = ZMVP_new<AUDIO_PLAYER>("", m_AudioStream, int(m_AudioStreamRequestID));
  // Without a channel the answer is false, and SyncedAudioTime then runs on the movie clock alone.
  return m_ap && m_ap->StreamHandle() >= 0;
}

FRAME* AV_PLAYER::GetFirstFrame(uint32_t maxFramesOutstanding, int videoLatencyInMs) {
  if (!m_VideoStream) return nullptr;
  STREAM_setpriority(m_VideoStream, kPlayPriority, kPlayGreedyPriority);
  if (m_SndFromDifferentFile) STREAM_setpriority(m_AudioStream, kPlayPriority, kPlayGreedyPriority);
  if (m_LoadMode == LOAD_ASYNC) {
    int size = 0;
    void* image = nullptr;
    if (ASYNCFILE_release(m_AyncVideoFileHandle, &size, &image) == 1) {
      // The queued request reads straight from this image, so it is kept until the destructor has
      // destroyed the stream.
      m_VideoData = static_cast<uint8_t*>(image);
      m_VideoStreamRequestID = STREAM_queuemem(m_VideoStream, m_VideoData, uint32_t(size), 0, uint32_t(size));
    }
    // A zero handle tells the destructor that there is no load left to cancel.
    m_AyncVideoFileHandle = 0;
    if (m_SndFromDifferentFile && ASYNCFILE_release(m_AyncAudioFileHandle, &size, &image) == 1) {
      m_AudioData = static_cast<uint8_t*>(image);
      m_AudioStreamRequestID = STREAM_queuemem(m_AudioStream, m_AudioData, uint32_t(size), 0, uint32_t(size));
    }
    m_AyncAudioFileHandle = 0;
  }
  // Sound in the same file shares the video's request. This has to follow the queueing above and
  // precede StartAudioTracking, which passes the id on.
  if (!m_SndFromDifferentFile) m_AudioStreamRequestID = m_VideoStreamRequestID;
  if (m_SndMode == SOUND_ON) m_trackingaudio = StartAudioTracking() ? 1 : 0;

  // Set before the decoder exists, because its callbacks find this player through m_Streamer.
  m_data_streamer.m_Streamer = this;
  const CODEC_IDATA idata(&m_data_streamer, StaticGetZMVPChunk, StaticReleaseZMVPChunk, maxFramesOutstanding);
  m_pdecoder = ZMVP_new<DECODER>("", &idata);
  if (m_pdecoder) m_CurZMVPFrame = m_pdecoder->GetFrame(0);

  // The clock starts after the first frame has been fetched, so the time spent on that does not
  // count as playing time.
  m_MSTimer = ZMVP_new<AV_MS_TIMER>("");
  if (m_MSTimer) {
    m_MSTimer->m_AccTime = 0;
    m_MSTimer->m_OldTime = OSGetTime();
    m_MSTimer->m_Speed = kNormalSpeed;
    m_MSTimer->Update();
    m_refms = m_MSTimer->Milliseconds();
  }
  m_filterederror = 0;
  m_oldaudiotime = 0;
  m_VideoLatencyInMs = videoLatencyInMs;
  if (m_ap) m_ap->StartSound();
  SetSpeed(kNormalSpeed);
  if (m_pdecoder) m_CurFrame = m_pdecoder->GetCurrentFrameNumber();
  return m_CurZMVPFrame;
}

CODEC_TYPE AV_PLAYER::ClassifyChunk(const uint8_t* chunk) const {
  // The codec tests take the tag big-endian, unlike the stream filters, which compare it
  // little-endian.
  const uint32_t tag = corelib::LoadBE<uint32_t>(chunk);
  if (VP6_CODEC_is_head_chunk_for_codec(tag)) return VP6_HEAD_CODEC;
  if (VP6_CODEC_is_chunk_for_codec(tag)) return VP6_CODEC;
  if (VUX_CODEC_is_chunk_for_codec(tag)) return VUX_CODEC;
  return NONE_CODEC;
}

void AV_PLAYER::ChooseCodecFor(DECODER* decoder, CODEC_TYPE type, CHUNK* chunk) {
  CODEC* codec = nullptr;
  // A plain VP6 chunk creates no codec: VP6 playback can only begin at a head chunk.
  if (type == VP6_HEAD_CODEC) codec = VP6_CODEC_create();
  if (type == VUX_CODEC) codec = VUX_CODEC_create();
  if (!codec) return;
  // A codec that cannot use the chunk is dropped again, so the decoder does not keep it for the
  // chunks that follow.
  if (decoder->ChooseCodec(codec, chunk) != USEABLE) decoder->FreeChosenCodec();
}

void AV_PLAYER::GetZMVPChunk(DECODER* decoder, CHUNK** out) {
  *out = nullptr;
  // Waits until a usable chunk arrives or the stream ends, in which case the caller gets null.
  // SYNCTASK_run has to be called in every round so that the file reads can progress while this
  // loop waits.
  for (;;) {
    auto* data = static_cast<uint8_t*>(STREAM_get(m_VideoStream));
    SYNCTASK_run(0);
    if (data) {
      const CODEC_TYPE type = ClassifyChunk(data);
      const uint32_t size = corelib::LoadLE<uint32_t>(data + 4);
      // A chunk too short for its header, or a head too short for its fields, is not read.
      const uint32_t needed = type == VP6_HEAD_CODEC ? VP6_HEAD_MINSIZE : kChunkHeader;
      if (type == NONE_CODEC || size < needed) {
        // Skipped chunks must be released too, or they would go on occupying the stream's buffer.
        STREAM_release(m_VideoStream, data);
        continue;
      }
      // The two descriptors are used in turn, so the previous chunk's descriptor survives one
      // further fetch; the fetch after that overwrites it.
      m_CurChunk = m_CurChunk == 0 ? 1 : 0;
      CHUNK& chunk = m_ChunkPool[m_CurChunk];
      chunk.m_UserChunkData = data;
      chunk.m_DataToDecode = data;
      chunk.m_DataToDecodeSize = size;
      *out = &chunk;
      if (!decoder->HasCodec()) ChooseCodecFor(decoder, type, &chunk);
      return;
    }
    // Tested only when no chunk was returned, so chunks still waiting are delivered before the end
    // is reported.
    if (STREAM_isendofstream(m_VideoStream)) return;
  }
}

void AV_PLAYER::ReleaseZMVPChunk(CHUNK* chunk) {
  // The stream must get back the very pointer STREAM_get returned, which m_UserChunkData holds.
  if (chunk) STREAM_release(m_VideoStream, chunk->m_UserChunkData);
}

void AV_PLAYER::StaticGetZMVPChunk(DECODER* decoder, STREAMER* streamer, CHUNK** chunk) {
  static_cast<AV_PLAYER*>(streamer->m_Streamer)->GetZMVPChunk(decoder, chunk);
}

void AV_PLAYER::StaticReleaseZMVPChunk(DECODER*, STREAMER* streamer, CHUNK* chunk) {
  static_cast<AV_PLAYER*>(streamer->m_Streamer)->ReleaseZMVPChunk(chunk);
}

int AV_PLAYER::SetSpeed(uint32_t speed) {
  if (speed > kMaxSpeed) speed = kMaxSpeed;
  if (m_ap) m_ap->SetSpeed(int(speed));
  if (m_MSTimer) {
    // Books the time elapsed so far at the old speed before the new one takes effect.
    m_MSTimer->Update();
    m_MSTimer->m_Speed = speed;
    m_MSTimer->m_OldTime = OSGetTime();
  }
  return 0;
}

int AV_PLAYER::SetVol(int vol) { return m_ap ? m_ap->SetVol(vol) : 0; }

uint32_t AV_PLAYER::SyncedAudioTime() {
  if (!m_MSTimer) return 0;
  m_MSTimer->Update();
  const uint32_t t = m_MSTimer->Milliseconds();
  const uint32_t result = t - m_refms;
  if (!m_trackingaudio) return result;
  SNDSTREAMSTATUS status{};
  SNDREQUESTSTATUS request{};
  SNDSYS_entercritical();
  SNDSTRM_status(m_ap->StreamHandle(), &status);
  SNDSTRM_requeststatus(m_ap->RequestHandle(), &request);
  SNDSYS_leavecritical();
  // The output latency is taken off because the request's time runs ahead of what is actually
  // heard.
  const int audio = request.currenttime - SNDPROFILE_outputlatency();
  // An audio position that has not advanced carries no new information, and counting it again
  // would build up a false error.
  if (audio <= m_oldaudiotime) return result;
  m_oldaudiotime = audio;
  const int f = m_filterederror;
  // A leaky sum that keeps about 7/8 of the old error, so single jitters fade and a lasting drift
  // grows to roughly eight times its size. A steady 30 ms settles at 240 and is tolerated; a
  // steady 40 ms runs 40, 75, 106 and so on, and passes 264 at the 13th reading.
  const int e = (audio - int(result)) + f - f / 8;
  m_filterederror = e;
  if (std::abs(e) <= kDriftThresholdMs) return result;
  m_filterederror = 0;
  // Dividing by 8 turns the sum back into roughly the drift itself: an error of 266 moves the
  // clock by 33 ms. Audio that is ahead lowers the reference and so advances the movie; audio that
  // is behind raises it.
  m_refms -= uint32_t(e / 8);
  return t - m_refms;
}

bool AV_PLAYER::IsTimeForDecode() {
  const float rate = m_pdecoder ? m_pdecoder->GetFrameRate() : 0.0f;
  // Adding the latency makes a frame due early by that much: at 30 frames a second, 970 ms plus a
  // latency of 30 ms gives a goal of about frame 30. Without a decoder the rate is 0 and no frame
  // falls due.
  const float seconds = float(uint32_t(SyncedAudioTime() + uint32_t(m_VideoLatencyInMs))) * 0.001f;
  m_GoalFrame = seconds * rate;
  return m_GoalFrame > float(m_CurFrame);
}

FRAME* AV_PLAYER::GetFrame(float goalFrame) {
  m_GoalFrame = goalFrame;
  if (!m_pdecoder) return nullptr;
  // The goal is cut to a whole frame, so 12.9 asks for frame 12. The number actually reached is
  // read back from the decoder.
  m_CurZMVPFrame = m_pdecoder->GetFrame(uint32_t(goalFrame));
  m_CurFrame = m_pdecoder->GetCurrentFrameNumber();
  return m_CurZMVPFrame;
}

AV_PLAYER::~AV_PLAYER() {
  // The decoder and the sound channel go first because both draw on the streams: the decoder hands
  // chunks back through ReleaseZMVPChunk, which needs m_VideoStream.
  ZMVP_delete(m_pdecoder);
  ZMVP_delete(m_ap);
  ZMVP_delete(m_MSTimer);
  STREAM_destroy(m_VideoStream);
  if (m_SndFromDifferentFile) STREAM_destroy(m_AudioStream);
  if (m_AyncVideoFileHandle) ASYNCFILE_cancel(m_AyncVideoFileHandle);
  if (m_AyncAudioFileHandle) ASYNCFILE_cancel(m_AyncAudioFileHandle);
  FILESYS_OPTS opts{};
  opts.size = sizeof opts;
  FILESYS_getopts(&opts);
  // The images came from the file system's asynchronous loads, so they go back through its release
  // hook and not through ZMVP_free.
  if (opts.release) {
    if (m_VideoData) opts.release(m_VideoData);
    if (m_AudioData) opts.release(m_AudioData);
  }
  // The streams were created inside these buffers, so the buffers are freed only after the streams
  // are destroyed.
  ZMVP_free(m_VideoStreamBuff);
  ZMVP_free(m_AudioStreambuff);
}

}  // namespace ZMVP
