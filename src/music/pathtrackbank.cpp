// The bank object: patches of sub-banks loaded into audio memory, played one beat at a time.
#include <algorithm>
#include <new>

#include "audiolib/sndbank.h"
#include "audiolib/sndbankload.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"
#include "music/pathstate.h"
#include "music/pathtrack_local.h"

namespace Path {

namespace {

// A free slot is recognised by subbanknum -1, and bankhandle -1 means that no bank is loaded.
// Zeroing alone would not do, because 0 counts as a real sub-bank number and as a usable handle.
void ClearSlot(PATHSUBBANKSTATUS& s) {
  s = PATHSUBBANKSTATUS{};
  s.subbanknum = -1;
  s.bankhandle = -1;
}

}  // namespace

PathTrackSndBank::PathTrackSndBank(int maxSubBanks) {
  if (maxSubBanks > 0) {
    mSubBanks = static_cast<PATHSUBBANKSTATUS*>(PATHI_alloc(uint32_t(sizeof(PATHSUBBANKSTATUS) * maxSubBanks)));
    // When the allocation fails the slot count becomes 0, so the search loops run zero times and
    // the other methods refuse instead of reading a null array.
    mMaxSubBanks = mSubBanks ? maxSubBanks : 0;
  }
  for (int i = 0; i < mMaxSubBanks; ++i) ClearSlot(mSubBanks[i]);
}

PathTrackSndBank::~PathTrackSndBank() {
  for (int n = 0; n < GetNumSubBanks(); ++n) RemoveSubBank(n);
  PATHI_free(mSubBanks);
}

// Sub-banks are found by number, not by position, so number 5 may sit in slot 0. The n >= 0 test
// keeps a request for -1 from matching a free slot.
PATHSUBBANKSTATUS* PathTrackSndBank::GetSubBankPtr(int n) {
  for (int i = 0; i < mMaxSubBanks; ++i)
    if (mSubBanks[i].subbanknum == n && n >= 0) return &mSubBanks[i];
  return nullptr;
}

PATHSUBBANKSTATUS* PathTrackSndBank::GetAvailSubBankPtr() {
  for (int i = 0; i < mMaxSubBanks; ++i)
    if (mSubBanks[i].subbanknum < 0) return &mSubBanks[i];
  return nullptr;
}

int PathTrackSndBank::AttachSubBank(int n, int bankHandle) {
  if (GetSubBankPtr(n)) return -18;
  PATHSUBBANKSTATUS* s = GetAvailSubBankPtr();
  if (!s) return -13;
  ClearSlot(*s);
  s->info.priority = 100;
  s->subbanknum = n;
  // The external mark makes RemoveSubBank forget the slot without removing the bank or freeing its
  // data; both stay with whoever loaded them.
  s->external = 1;
  s->ready = 1;
  s->bankhandle = bankHandle;
  return 0;
}

int PathTrackSndBank::DetachSubBank(int n) {
  PATHSUBBANKSTATUS* s = GetSubBankPtr(n);
  if (!s) return -8;
  // The handle is read before ClearSlot resets it to -1. The bank stays loaded and the caller
  // takes the handle over.
  const int handle = s->bankhandle;
  ClearSlot(*s);
  return handle;
}

int PathTrackSndBank::AddSubBank(int n, uint8_t* data, int size) {
  PATHSUBBANKSTATUS* s = GetSubBankPtr(n);
  if (!s || !data || size < int(PATH_MUS_HEADER_SIZE)) return -8;
  AudioLock lock;
  // The bank itself starts behind the file header, so pointer and size both move by
  // PATH_MUS_HEADER_SIZE. The slot must already carry the number n, as the handle goes into it.
  return SNDBANK_asyncloadmem(&s->bankhandle, data + PATH_MUS_HEADER_SIZE, size - int(PATH_MUS_HEADER_SIZE));
}

int PathTrackSndBank::AddSubBankDone(int n) {
  if (!GetSubBankPtr(n)) return 0;
  AudioLock lock;
  return SNDBANK_asyncloadmemdone();
}

// Once the samples are in audio memory only the bank's header needs to stay in main memory.
int PathTrackSndBank::DetachSubBankHeader(int n, int status) {
  PATHSUBBANKSTATUS* s = GetSubBankPtr(n);
  if (!s || s->bankhandle < 0 || status != 7) return -8;
  AudioLock lock;
  const int size = SNDbankheadersize(s->bankhandle);
  if (size <= 0) return -8;
  auto* header = static_cast<uint8_t*>(PATHI_alloc(uint32_t(size)));
  if (!header) return -108;
  SNDbankheadercopy(header, s->bankhandle);
  // The old data is freed after the copy is made, and a failed allocation has returned earlier, so
  // on that path the slot keeps the data it had.
  PATHI_free(s->filedata);
  s->filedata = header;
  return 0;
}

int PathTrackSndBank::RemoveSubBank(int n) {
  PATHSUBBANKSTATUS* s = GetSubBankPtr(n);
  if (!s) return -8;
  // The bank is removed from the sound library before its memory is freed below. An external slot
  // skips both steps.
  if (s->bankhandle >= 0 && !s->external) {
    AudioLock lock;
    SNDbankremove(s->bankhandle);
  }
  if (!s->external) PATHI_free(s->filedata);
  ClearSlot(*s);
  return 0;
}

int PathTrackSndBank::Play(int node, uint32_t offset, int beat, int holdtime, int duration) {
  (void)holdtime;
  PATHSUBBANKSTATUS* s = GetSubBankPtr(int(offset >> 16));
  if (!s || s->bankhandle < 0) return -1;
  // The high half of offset is the sub-bank number, the low half the first patch, and beats count
  // from 1. Offset 0x00020005 with beat 3 plays patch 3 + 5 - 1 = 7 of sub-bank 2.
  mPatchNum = beat + int(offset & 0xFFFF) - 1;
  int r;
  {
    AudioLock lock;
    // The object keeps one request at a time, so the previous sound is stopped before the new one
    // starts, even if the new one then fails.
    if (mRequest.requesthandle >= 0) SNDstop(mRequest.requesthandle);
    r = SNDBANK_play(s->bankhandle, mPatchNum, mSndPlayOpts);
    if (r >= 0) SNDfxlevel(r, mFXBus, mFXSendLevel);
    mHandle = s->bankhandle;
  }
  if (r < 0) {
    mRequest = {0, -1, 0, -1, -1};
    return r;
  }
  // The request stores the beat counted from 0, while the parameter counts from 1; CheckStatus
  // relies on this.
  mRequest = {duration, r, 0, node, beat - 1};
  s->lastplaytime = g_path.milliseconds;
  mUpdateStatus = 1;
  return r;
}

void PathTrackSndBank::CheckStatus() {
  PATHSTATUS& st = mStatus;
  // The status starts out as idle and ready, so each early return below leaves a complete answer.
  st = PATHSTATUS{};
  st.currentrequest = st.currentnode = st.playingnode = -1;
  st.timeremaining = -1;
  st.readyforrequest = 1;
  mUpdateStatus = 0;
  if (mHandle < 0 || mRequest.requesthandle < 0 || mPatchNum < 0) return;
  AudioLock lock;
  SNDSAMPLEFORMAT sf{};
  SNDSAMPLEATTR sa{};
  SNDSAMPLEDESC sd{};
  const int remaining = SNDtimeremaining(mRequest.requesthandle);
  // A finished sound or unreadable patch clears the request. The test for a zero sample rate also
  // protects the division below.
  if (SNDBANK_patchinfo(mHandle, mPatchNum, &sf, &sa, &sd) < 0 || sf.samplerate == 0 || remaining < 0) {
    mRequest = {0, -1, 0, -1, -1};
    mHandle = -1;
    return;
  }
  const uint32_t beat = uint32_t(double(sd.totalframes) / sf.samplerate * 1000.0);
  const uint32_t left = uint32_t(remaining) * 10;
  PathNode node{};
  const bool beats = mMap && mMap->Node(mRequest.node, node) && node.playbeats;
  // Each patch is one beat of the node. In a node of 4 beats with beat index 1 playing, 2 beats
  // are still to come; at 500 ms a beat and 200 ms left, timeleftinnode is 2 * 500 + 200 = 1200.
  const int toCome = beats ? std::max(node.beats - mRequest.beat - 1, 0) : 0;
  st.nodeduration = beats ? beat * uint32_t(node.beats) : beat;
  st.timeleftinnode = uint32_t(toCome) * beat + left;
  st.playingbeat = mRequest.beat;
  st.currentnode = st.playingnode = mRequest.node;
  st.timebuffered = int(beat);
  st.currentrequest = mRequest.requesthandle;
  st.timeremaining = int(left);
  const int vol = SNDCTRL_getprogvol(mRequest.requesthandle);
  if (vol >= 0) mVolume = vol;
}

int PathTrackSndBank::Stop() {
  {
    AudioLock lock;
    if (mRequest.requesthandle >= 0) SNDstop(mRequest.requesthandle);
  }
  mStatus.readyforrequest = 1;
  mHandle = -1;
  // The request is cleared before CheckStatus runs, which then takes its early return and reports
  // an idle track.
  mRequest = {0, -1, 0, -1, -1};
  CheckStatus();
  return 0;
}

int PathTrackSndBank::SetVolume(int v) {
  const int base = IPathTrack::SetVolume(v);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  mVolume = v;
  // The value goes into the options that the next Play passes on, and below into the sound already
  // playing. With nothing playing the call still succeeds.
  if (mSndPlayOpts) mSndPlayOpts->vol = int8_t(v);
  return mRequest.requesthandle >= 0 ? SNDvol(mRequest.requesthandle, v) : 0;
}

int PathTrackSndBank::SetDryLevel(int level) {
  const int base = IPathTrack::SetDryLevel(level);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  mDryLevel = level;
  if (mSndPlayOpts) mSndPlayOpts->drylevel = int8_t(level);
  return mRequest.requesthandle >= 0 ? SNDCTRL_drylevel(mRequest.requesthandle, level) : 0;
}

int PathTrackSndBank::SetFXSendLevel(int bus, int level) {
  const int base = IPathTrack::SetFXSendLevel(bus, level);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  // The play options are not used for the send, so bus and level are kept here and Play applies
  // them once the sound has started.
  mFXBus = bus;
  mFXSendLevel = level;
  return mRequest.requesthandle >= 0 ? SNDfxlevel(mRequest.requesthandle, bus, level) : 0;
}

int PathTrackSndBank::SetPitchMult(int p) {
  const int base = IPathTrack::SetPitchMult(p);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  if (mSndPlayOpts) mSndPlayOpts->pitchmult = uint16_t(p);
  mPitchMult = p;
  return mRequest.requesthandle >= 0 ? SNDpitchmult(mRequest.requesthandle, p) : 0;
}

int PathTrackSndBank::SetStretchMult(int s) {
  const int base = IPathTrack::SetStretchMult(s);
  if (base != 0) return Refusal(base);
  AudioLock lock;
  if (mSndPlayOpts) mSndPlayOpts->timemult = uint16_t(s);
  return mRequest.requesthandle >= 0 ? SNDCTRL_timemult(mRequest.requesthandle, s) : 0;
}

}  // namespace Path
