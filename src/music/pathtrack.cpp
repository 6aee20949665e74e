// Sound track objects: the base behaviour, the status arithmetic and the stream object.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "music/pathstate.h"
#include "music/pathtrack_local.h"

namespace Path {

namespace {

// Base setters: -8 out of range, -1 nothing to change, 0 go ahead.
int NoChange(int value, int current) { return (value == current || value < 0 || current < 0) ? -1 : 0; }

}  // namespace

// Until the first CheckStatus, timeremaining reads -1, so a status never refreshed differs from
// one with no time left.
IPathTrack::IPathTrack() { mStatus.timeremaining = -1; }
IPathTrack::~IPathTrack() = default;

// The refresh is lazy: the audio library is asked only if mUpdateStatus was raised since the last
// check, for instance by Play or UpdateStatus.
int IPathTrack::ReadyForNewRequest() {
  if (mUpdateStatus) CheckStatus();
  return mStatus.readyforrequest;
}

int IPathTrack::SetVolume(int v) {
  // The unsigned cast turns negative values into huge ones, so one comparison enforces 0..127.
  if (uint32_t(v) >= 128) return -8;
  return NoChange(v, GetVolume());
}

int IPathTrack::SetPitchMult(int p) {
  // 4096 is normal pitch, so the limit 0x4000 is four times that. Zero must stay legal because
  // Pause relies on it.
  if (uint32_t(p) > 0x4000) return -8;
  return NoChange(p, GetPitchMult());
}

int IPathTrack::SetStretchMult(int s) {
  // The range runs from half (2048) to double (8192) the neutral 4096. Unlike pitch, zero is
  // refused.
  if (s < 2048 || s > 8192) return -8;
  return NoChange(s, GetStretchMult());
}

PathTrackSnd::PathTrackSnd() {
  mSndPlayOpts = static_cast<SNDPLAYOPTS*>(PATHI_alloc(sizeof(SNDPLAYOPTS)));
  if (mSndPlayOpts) {
    SNDplaysetdef(mSndPlayOpts);
    mPitchMult = mSndPlayOpts->pitchmult;
  }
  // mPlayOpts is a second pointer to the same block, which the destructor frees once through
  // mSndPlayOpts.
  mPlayOpts = mSndPlayOpts;
}

PathTrackSnd::~PathTrackSnd() { PATHI_free(mSndPlayOpts); }

// A longer name is cut so the stored one stays terminated.
void PathTrackSnd::SetName(const char* name) { std::snprintf(mName, sizeof(mName), "%s", name ? name : ""); }

// Pausing means running at pitch 0. The stream's SetPitchMult also stores that 0 in mPitchMult, so
// the old pitch is saved first and put back afterwards. With 4096 playing, a second Pause(1) still
// finds 4096 in mPitchMult, and Pause(0) then restores it.
void PathTrackSnd::Pause(int pause) {
  if (pause) {
    const int previous = mPitchMult > 0 ? mPitchMult : GetPitchMult();
    SetPitchMult(0);
    mPitchMult = previous;
  } else {
    SetPitchMult(mPitchMult);
  }
}

int PathTrackSnd::GetPathStatus(PATHSTATUS* out) {
  if (mUpdateStatus) CheckStatus();
  // The stored status keeps unscaled times: reading it again before the next refresh must not
  // scale them twice.
  PATHSTATUS s = mStatus;
  PathNode node;
  if (mMap && mMap->Node(s.playingnode, node)) {
    // With 2 bars of 4 beats, a node of 8000 and 2500 left, bar is 4000 and beat 1000. Then
    // playingbeat is 5500 / 1000 + 1 = 6, counted from 1 over the whole node rather than per bar,
    // with 2500 left in the bar and 500 in the beat.
    const uint32_t bar = node.bars ? s.nodeduration / uint32_t(node.bars) : s.nodeduration;
    const uint32_t beat =
        (node.beats && node.bars) ? s.nodeduration / uint32_t(node.beats * node.bars) : s.nodeduration;
    if (node.bars) s.barduration = bar;
    if (node.beats && node.bars) s.beatduration = beat;
    s.playingbeat = s.beatduration ? int((s.nodeduration - s.timeleftinnode) / s.beatduration + 1) : 0;
    s.timeleftinbar = bar ? s.timeleftinnode % bar : 0;
    s.timeleftinbeat = beat ? s.timeleftinnode % beat : 0;
  }
  // Scaling comes last because the divisions above need all times in the same unscaled unit.
  ScaleStatus(s);
  *out = s;
  return 1;
}

// ---- stream object ----

PathTrackSndStream::PathTrackSndStream(int maxRequests) {
  const int count = std::max(maxRequests, 1);
  mRequests = static_cast<PATHQUEUEINFO*>(PATHI_alloc(uint32_t(sizeof(PATHQUEUEINFO) * count)));
  mMaxRequests = mRequests ? count : 0;
  for (int i = 0; i < mMaxRequests; ++i) mRequests[i] = {0, -1, 0, -1, -1};
}

PathTrackSndStream::~PathTrackSndStream() {
  // The stream was built inside mBuffer, so it has to be destroyed before that memory is freed. A
  // negative handle, be it -1 or a stored creation error, means there is nothing to destroy.
  if (mHandle >= 0) {
    AudioLock lock;
    SNDSTRM_destroy(mHandle);
  }
  PATHI_free(mBuffer);
  PATHI_free(mRequests);
}

// The last byte of mPath is never written and stays zero from its initializer, which keeps a cut
// path terminated.
void PathTrackSndStream::SetFilePath(const char* path) { std::strncpy(mPath, path, sizeof(mPath) - 1); }

void PathTrackSndStream::StreamCache(const void* mem, int size) {
  // Only the pointer is kept, so the caller's memory must outlive its use by Play.
  mCacheMem = mem;
  mCacheSize = mem ? size : 0;
}

// On success the object takes over the buffer, and its destructor releases it with PATHI_free.
int PathTrackSndStream::AttachStreamInstance(int streamHandle, void* buffer) {
  if (mHandle >= 0) return -18;
  mHandle = streamHandle;
  mBuffer = buffer;
  mUpdateStatus = 1;
  return 0;
}

// Stream and buffer pass back to the caller. Clearing both members keeps the destructor from
// touching them.
int PathTrackSndStream::DetachStreamInstance(void*& buffer) {
  if (mHandle < 0) return -18;
  buffer = mBuffer;
  const int handle = mHandle;
  mBuffer = nullptr;
  mHandle = -1;
  return handle;
}

int PathTrackSndStream::Play(int node, uint32_t offset, int beat, int holdtime, int duration) {
  (void)beat;
  // Offsets count units of 128 bytes: offset 10 starts at byte 1280.
  const int byteOffset = int(offset * 128);
  int r;
  {
    AudioLock lock;
    // The cache serves a request only if its start lies inside it; otherwise the stream reads from
    // the file.
    r = (mCacheMem && byteOffset < mCacheSize) ? SNDSTRM_queuemem(mHandle, holdtime, mCacheMem, byteOffset, mCacheSize)
                                               : SNDSTRM_queuefile(mHandle, holdtime, mPath, byteOffset);
  }
  if (r >= 0 && mMaxRequests > 0) {
    // Entry 0 is the newest request. The others move up one place and the last drops out; copying
    // backward keeps the overlapping ranges intact.
    std::copy_backward(mRequests, mRequests + mMaxRequests - 1, mRequests + mMaxRequests);
    mRequests[0] = {duration, r, 0, node, -1};
    mStatus.readyforrequest = 0;
  }
  mUpdateStatus = 1;
  return r;
}

void PathTrackSndStream::CheckStatus() {
  PATHSTATUS& s = mStatus;
  s = PATHSTATUS{};
  s.playingnode = s.currentrequest = s.currentnode = -1;
  // mUpdateStatus stays raised here, so the status is checked again once a stream is attached.
  if (mHandle < 0) return;
  {
    AudioLock lock;
    SNDSTREAMSTATUS stream{};
    SNDSTRM_status(mHandle, &stream);
    s.readyforrequest = stream.outstandingrequests < mMaxRequests ? 1 : 0;
    // The loop runs from newest to oldest, so the oldest live request writes last and decides
    // playingnode and timeleftinnode, while the totals add up. With a new request of 3000 in state
    // 1 at entry 0 and an older one with 1500 left at entry 1, timeremaining is 4500 and
    // timeleftinnode 1500.
    for (int i = 0; i < mMaxRequests; ++i) {
      PATHQUEUEINFO& q = mRequests[i];
      if (q.requesthandle < 0) continue;
      SNDREQUESTSTATUS rs{};
      SNDSTRM_requeststatus(q.requesthandle, &rs);
      if (rs.state == 0 || rs.state == 2) {
        // Both times at zero give no usable figure, so the duration passed to Play stands in.
        q.timeremaining = (rs.currenttime == 0 && rs.timetoend == 0) ? q.duration : rs.timetoend;
        s.timeremaining += q.timeremaining;
        s.timebuffered += rs.timebuffered;
        s.timeleftinnode = uint32_t(q.timeremaining);
        // A request not yet buffered to its end holds back readiness, even if the stream has room
        // for another.
        if (rs.timebuffered < rs.timetoend) s.readyforrequest = 0;
      } else if (rs.state == 1) {
        q.timeremaining = q.duration;
        s.timeremaining += q.duration;
        s.timebuffered += rs.timebuffered;
        s.readyforrequest = 0;
      } else {
        // Any other state frees the entry, so later checks skip it.
        q.requesthandle = -1;
        q.node = -1;
      }
      if (q.node >= 0) {
        s.playingnode = q.node;
        s.playingbeat = q.beat;
      }
    }
    mVolume = SNDSTRM_getprogvol(mHandle);
  }
  if (mMaxRequests > 0) {
    // These describe the newest request, which may still be waiting while playingnode names an
    // older one.
    s.currentnode = mRequests[0].node;
    s.currentrequest = mRequests[0].requesthandle;
    s.nodeduration = uint32_t(mRequests[0].duration);
  }
  mUpdateStatus = 0;
}

void PathTrackSndStream::ScaleStatus(PATHSTATUS& s) {
  const int pitch = GetPitchMult();
  const int time = GetStretchMult();
  if (pitch == 4096 && time == 4096) return;
  uint32_t* times[] = {&s.nodeduration,   &s.barduration,   &s.beatduration,
                       &s.timeleftinnode, &s.timeleftinbar, &s.timeleftinbeat};
  int* signedTimes[] = {&s.timebuffered, &s.timeremaining};
  // At zero pitch, as during a pause, the node never ends: times become the largest int, which
  // also avoids dividing by zero.
  if (pitch == 0 || time == 0) {
    for (uint32_t* t : times) *t = 0x7FFFFFFF;
    for (int* t : signedTimes) *t = 0x7FFFFFFF;
    return;
  }
  // Higher pitch shortens times and higher stretch lengthens them: pitch 8192 with stretch 4096
  // gives 0.5, so 3000 becomes 1500.
  const float factor = (4096.0f / float(pitch)) * (float(time) / 4096.0f);
  for (uint32_t* t : times) *t = uint32_t(float(*t) * factor);
  for (int* t : signedTimes) *t = int(float(*t) * factor);
}

// A negative request asks for the total, otherwise it is an index with 0 the newest. Values are
// unscaled and as old as the last CheckStatus.
int PathTrackSndStream::TimeRemaining(int request) {
  if (request < 0) return mStatus.timeremaining;
  if (request >= mMaxRequests || mRequests[request].requesthandle < 0) return -8;
  return mRequests[request].timeremaining;
}

int PathTrackSndStream::Stop() {
  {
    AudioLock lock;
    SNDSTRM_purge(mHandle);
  }
  mStatus.readyforrequest = 1;
  // Refreshing at once matters because TimeRemaining reads the stored values without checking
  // mUpdateStatus.
  CheckStatus();
  return 0;
}

int PathTrackSndStream::ModifyHold(int holdtime) {
  // Only the newest request can have its hold changed; -1 means it is gone or none was queued.
  if (mMaxRequests <= 0 || mRequests[0].requesthandle < 0) return -1;
  AudioLock lock;
  return SNDSTRM_modifyhold(mRequests[0].requesthandle, holdtime);
}

int PathTrackSndStream::SetVolume(int v) {
  const int base = IPathTrack::SetVolume(v);
  // An unchanged value ends here as 0, without taking the lock or calling the audio library.
  if (base != 0) return Refusal(base);
  AudioLock lock;
  const int r = SNDSTRM_setvol(mHandle, Snd::CHANNEL_ALL, float(v) / 127.0f);
  mVolume = v;
  if (mSndPlayOpts) mSndPlayOpts->vol = int8_t(v);
  return r;
}

int PathTrackSndStream::SetDryLevel(int level) {
  const int base = IPathTrack::SetDryLevel(level);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  mDryLevel = level;
  if (mSndPlayOpts) mSndPlayOpts->drylevel = int8_t(level);
  return SNDSTRM_drylevel(mHandle, level);
}

int PathTrackSndStream::SetFXSendLevel(int bus, int level) {
  const int base = IPathTrack::SetFXSendLevel(bus, level);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  // One level is kept for all buses, so GetFXSendLevel returns the last one set, whichever bus it
  // was for.
  mFXSendLevel = level;
  return SNDSTRM_fxlevel(mHandle, bus, level);
}

int PathTrackSndStream::SetPitchMult(int p) {
  const int base = IPathTrack::SetPitchMult(p);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  // GetPitchMult reads the play options, while mPitchMult is the value Pause goes back to, so both
  // are updated.
  if (mSndPlayOpts) mSndPlayOpts->pitchmult = uint16_t(p);
  mPitchMult = p;
  return SNDSTRM_pitchmult(mHandle, p);
}

int PathTrackSndStream::SetStretchMult(int s) {
  const int base = IPathTrack::SetStretchMult(s);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  if (mSndPlayOpts) mSndPlayOpts->timemult = uint16_t(s);
  return SNDSTRM_timemult(mHandle, s);
}

// ---- the audio binding ----

PathToSnd::PathToSnd() { SNDSYS_add100hzclient(PATHI_servicetimer); }
// Unregistering ends the timer pass together with the binding.
PathToSnd::~PathToSnd() { SNDSYS_remove100hzclient(PATHI_servicetimer); }

void PathToSnd::GetDefaultPlayOpts(void* playopts) { SNDplaysetdef(static_cast<SNDPLAYOPTS*>(playopts)); }

int PathToSnd::CreateStreamTrack(IPathTrack** pp, int maxRequests, float bufferTime, int byteRate) {
  auto* track = new PathTrackSndStream(maxRequests);
  // The class's operator new is noexcept, so a failed allocation arrives as null instead of an
  // exception. *pp is then left untouched.
  if (!track) return -108;
  // A zero bufferTime creates the object without a stream; AttachStreamInstance can supply one
  // later.
  if (bufferTime != 0) {
    const int chunks = int(bufferTime * 15) + 1;
    int size = int(bufferTime * float(byteRate) * 1000);
    if (g_path.vant) size = std::max(size, g_path.vant->GetMinStreamBufferSize(maxRequests));
    // The overhead is added after the minimum is applied, so bookkeeping does not eat into the
    // sample space. A bufferTime of 2 with byteRate 16 asks for 31 chunks and 32000 bytes before
    // both steps.
    size += SNDSTRM_overhead(maxRequests, chunks);
    void* memory = PATHI_alloc(uint32_t(size));
    int handle = -108;
    if (memory) {
      AudioLock lock;
      handle = SNDSTRM_create(track->mSndPlayOpts, maxRequests, chunks, memory, size);
    }
    // A stream that could not be made leaves its error in the object, which then plays nothing.
    if (handle < 0) {
      PATHI_free(memory);
      track->mHandle = handle;
    } else {
      track->AttachStreamInstance(handle, memory);
    }
  }
  *pp = track;
  // The result is 0 even when the stream failed; callers learn of that from a negative GetHandle.
  return 0;
}

int PathToSnd::CreateBankTrack(IPathTrack** pp, int maxsubbanks) {
  auto* track = new PathTrackSndBank(maxsubbanks);
  if (!track) return -108;
  *pp = track;
  return 0;
}

}  // namespace Path
