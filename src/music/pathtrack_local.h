#pragma once
// Sound track objects: what a music track plays through. A stream object queues byte ranges of the
// track's ".mus" file on an audio stream channel; a bank object plays patches of sub-banks loaded
// into audio memory, beat by beat where the map asks. Both report what is playing and how much
// time is left. The audio binding creates them and registers the library's timer pass.
//
// Setters answer -8 for a value out of range and change nothing; otherwise the audio library's
// result (0 when the value was already set).

#include <cstdint>

#include "audiolib/sndpatch.h"
#include "audiolib/sndsys.h"
#include "music/pathmap.h"

namespace Path {

// The audio driver thread mixes concurrently: every call into the audio library is made inside
// its critical section.
class AudioLock {
 public:
  AudioLock() { SNDSYS_entercritical(); }
  ~AudioLock() { SNDSYS_leavecritical(); }
};

// A subclass setter's answer when the base setter refused or saw nothing to change.
inline int Refusal(int base) { return base == -8 ? -8 : 0; }

struct PATHSTATUS {
  int playingnode;
  int playingbar;
  int playingbeat;
  int currentnode;
  int currentrequest;
  int readyforrequest;
  uint32_t nodeduration;
  uint32_t barduration;
  uint32_t beatduration;
  uint32_t timeleftinnode;
  uint32_t timeleftinbar;
  uint32_t timeleftinbeat;
  int timebuffered;
  int timeremaining;
};

struct PATHQUEUEINFO {
  int duration;
  int requesthandle;  // -1 free
  int timeremaining;
  int node;
  int beat;
};

struct PATHSUBBANKSTATUS {
  PATHSUBBANKINFO info;
  int subbanknum;  // -1 free slot
  int ready;
  int external;
  int bankhandle;
  uint8_t* filedata;
  uint32_t lastplaytime;
  int filesize;  // bytes of filedata as loaded
};

// Library allocations go through the allocator given to PATH_setallocator.
class PathAlloced {
 public:
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p) noexcept;
};

class IPathTrack : public PathAlloced {
 public:
  IPathTrack();
  virtual ~IPathTrack();
  virtual void SetTrackInfo(const PATHTRACKINFO* info) { mTrackInfo = info; }
  virtual void UpdateStatus() { mUpdateStatus = 1; }
  virtual int Stop() = 0;
  virtual void Pause(int pause) = 0;
  virtual void CheckStatus() = 0;
  virtual int GetPathStatus(PATHSTATUS* out) = 0;
  virtual int ReadyForNewRequest();
  virtual int TimeRemaining(int request) = 0;
  virtual int TimeBuffered() { return mStatus.timebuffered; }
  virtual int Play(int node, uint32_t offset, int beat, int holdtime, int duration) = 0;
  virtual int GetVolume() { return mVolume; }
  virtual int SetVolume(int v);
  virtual int GetDryLevel() { return mDryLevel; }
  virtual int SetDryLevel(int) { return 0; }
  virtual int GetFXSendLevel(int) { return mFXSendLevel; }
  virtual int SetFXSendLevel(int, int) { return 0; }
  virtual int GetPitchMult() = 0;
  virtual int SetPitchMult(int p);
  virtual int GetStretchMult() = 0;
  virtual int SetStretchMult(int s);
  virtual int GetHandle() { return mHandle; }
  virtual void* GetPlayOpts() { return mPlayOpts; }
  virtual void SetName(const char*) {}
  virtual void SetFilePath(const char*) {}
  virtual void StreamCache(const void*, int) {}
  virtual int ModifyHold(int) { return -1; }
  virtual int GetNumSubBanks() { return mTrackInfo ? int(mTrackInfo->numsubbanks) : 0; }
  virtual int GetMaxSubBanks() { return mMaxSubBanks; }
  virtual PATHSUBBANKSTATUS* GetSubBankPtr(int) { return nullptr; }
  virtual PATHSUBBANKSTATUS* GetAvailSubBankPtr() { return nullptr; }
  // Starts adding the sub-bank file `data` of `size` bytes (its 256-byte header skipped).
  virtual int AddSubBank(int, uint8_t*, int) { return -8; }
  virtual int AddSubBankDone(int) { return -8; }
  virtual int DetachSubBankHeader(int, int) { return -8; }
  virtual int RemoveSubBank(int) { return -8; }

  int mHandle = -1;
  int mStatusCode = 0;
  int mFXSendLevel = 0;
  int mDryLevel = 127;
  int mVolume = 127;
  int mMaxRequests = 1;
  int mActiveRequests = 0;
  int mUpdateStatus = 1;
  void* mPlayOpts = nullptr;
  PATHSTATUS mStatus{};
  const PATHTRACKINFO* mTrackInfo = nullptr;
  int mMaxSubBanks = 0;
  PATHSUBBANKSTATUS* mSubBanks = nullptr;
  // The map whose nodes the status reads bars and beats from (null: none).
  const PathMap* mMap = nullptr;
};

// What both implementations share: play options, name and path, the pause and the status
// arithmetic.
class PathTrackSnd : public IPathTrack {
 public:
  PathTrackSnd();
  ~PathTrackSnd() override;
  void Pause(int pause) override;
  int GetPathStatus(PATHSTATUS* out) override;
  int GetPitchMult() override { return mSndPlayOpts ? mSndPlayOpts->pitchmult : 4096; }
  int GetStretchMult() override { return mSndPlayOpts ? mSndPlayOpts->timemult : 4096; }
  void SetName(const char* name) override;

  char mName[16] = {};
  char mPath[128] = {};
  SNDPLAYOPTS* mSndPlayOpts = nullptr;
  int mPitchMult = 4096;
  void* mBuffer = nullptr;

 protected:
  // Stream objects scale the times of the status handed out by the pitch and time multipliers.
  virtual void ScaleStatus(PATHSTATUS& /*status*/) {}
};

class PathTrackSndStream : public PathTrackSnd {
 public:
  explicit PathTrackSndStream(int maxRequests);
  ~PathTrackSndStream() override;
  int Stop() override;
  void CheckStatus() override;
  int TimeRemaining(int request) override;
  int Play(int node, uint32_t offset, int beat, int holdtime, int duration) override;
  int SetVolume(int v) override;
  int SetDryLevel(int level) override;
  int SetFXSendLevel(int bus, int level) override;
  int SetPitchMult(int p) override;
  int SetStretchMult(int s) override;
  void SetFilePath(const char* path) override;
  void StreamCache(const void* mem, int size) override;
  int ModifyHold(int holdtime) override;
  // -18 when a stream is attached already.
  int AttachStreamInstance(int streamHandle, void* buffer);
  // The stream handle, the buffer handed back; -18 without stream.
  int DetachStreamInstance(void*& buffer);

  PATHQUEUEINFO* mRequests = nullptr;
  const void* mCacheMem = nullptr;
  int mCacheSize = 0;

 protected:
  void ScaleStatus(PATHSTATUS& status) override;
};

class PathTrackSndBank : public PathTrackSnd {
 public:
  explicit PathTrackSndBank(int maxSubBanks);
  ~PathTrackSndBank() override;
  int Stop() override;
  void CheckStatus() override;
  int TimeRemaining(int request) override { return request != 0 ? -1 : mStatus.timeremaining; }
  int Play(int node, uint32_t offset, int beat, int holdtime, int duration) override;
  int SetVolume(int v) override;
  int SetDryLevel(int level) override;
  int SetFXSendLevel(int bus, int level) override;
  int SetPitchMult(int p) override;
  int SetStretchMult(int s) override;
  PATHSUBBANKSTATUS* GetSubBankPtr(int n) override;
  PATHSUBBANKSTATUS* GetAvailSubBankPtr() override;
  int AddSubBank(int n, uint8_t* data, int size) override;
  int AddSubBankDone(int n) override;
  int DetachSubBankHeader(int n, int status) override;
  int RemoveSubBank(int n) override;
  // A bank loaded elsewhere as sub-bank n: -18 when n is present, -13 without a free slot.
  int AttachSubBank(int n, int bankHandle);
  // Sub-bank n's bank handle, its slot freed; -8 when absent.
  int DetachSubBank(int n);

  // Service time stamped on a sub-bank when it plays.
  uint32_t mServiceTime = 0;
  int mPatchNum = -1;
  int mFXBus = 0;
  PATHQUEUEINFO mRequest{0, -1, 0, -1, -1};
};

// The audio binding.
class IPathToSnd : public PathAlloced {
 public:
  virtual ~IPathToSnd() = default;
  virtual int CreateStreamTrack(IPathTrack** pp, int maxRequests, float bufferTime, int byteRate) = 0;
  virtual int CreateBankTrack(IPathTrack** pp, int maxsubbanks) = 0;
  virtual void GetDefaultPlayOpts(void* playopts) = 0;
};

// Registers the library's timer pass as a 100 Hz client of the audio library while it lives.
class PathToSnd : public IPathToSnd {
 public:
  PathToSnd();
  ~PathToSnd() override;
  int CreateStreamTrack(IPathTrack** pp, int maxRequests, float bufferTime, int byteRate) override;
  int CreateBankTrack(IPathTrack** pp, int maxsubbanks) override;
  void GetDefaultPlayOpts(void* playopts) override;
};

}  // namespace Path
