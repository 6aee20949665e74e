#pragma once
// Stream channels: long sounds (music, speech, movie sound) played while they are read. A channel
// asks a chunk-stream reader for the chunks of its queued requests, parses them ("SCHl" header
// with a patch, "SCDl" data, "SCEl" end; chunk lengths little-endian, bodies big-endian) and
// hands the sample data as packets to its packet player. A tap channel reads its chunks from a
// reader somebody else owns.
//
// Stream handle: the channel index. Request handle: channel index | a serial stepping by 256.

#include <cstdint>

#include "audiolib/mixer.h"
#include "audiolib/sndpatch.h"
#include "audiolib/sndutil_local.h"
#include "corelib/chunkstream.h"

inline constexpr uint32_t SNDSTRM_TAG_HEADER = 0x6C484353;  // "SCHl" as a little-endian word
inline constexpr uint32_t SNDSTRM_TAG_DATA = 0x6C444353;    // "SCDl"
inline constexpr uint32_t SNDSTRM_TAG_END = 0x6C454353;     // "SCEl"
inline constexpr float SNDSTRM_AZIMUTH_DEFAULT = -1000000.0f;

struct SNDSTREAMSTATUS {
  int outstandingrequests;
  int currentrequest;
  int timebuffered;  // ms
};

struct SNDREQUESTSTATUS {
  int state;  // 0 queued, 1 parsed, 2 playing, 3 finished or unknown
  int currenttime;
  int timetoend;
  int timebuffered;
};

struct SNDSTREAMREQUEST {
  SNDLINKNODE node;
  volatile uint32_t streamrequestid;
  volatile int sndrequesthandle;
  volatile uint32_t avgdatarate;  // bytes per second, 0 until the header is parsed
  volatile uint32_t currentframe;
  volatile int totalframes;
  volatile uint32_t outstandingframes;  // submitted and not yet played
  volatile int holdtime;                // ms; -1 holds until changed
  uint8_t continuation;
  volatile uint8_t isgeneric;
};

// A volume fade of one source channel, run from the variable-rate timer list while
// incrementPerUpdate is not 0.
struct Fader {
  VariableTimerClient client;
  float targetVol;
  float incrementPerUpdate;
};

struct StreamSourceChannelState {
  float azimuth;  // degrees; SNDSTRM_AZIMUTH_DEFAULT places it by the default layout
  uint8_t isDirect;
  uint8_t sourceChannel;
  float vol;
  Fader fader;
};

// Which chunk a submitted packet came from, so its release gives the chunk back.
struct SNDSTREAMRELEASE {
  const void* psamples;
  void* chunk;
};

struct SNDSTREAMCHANNEL {
  STREAMTAP* streamhandle;
  volatile int shandle;
  volatile int packetinstancehandle;
  volatile int lastsndrequesthandle;
  volatile int8_t state;  // 0 stopped, 1 playing, 2 a new format waits for the old one to drain
  volatile int8_t fromtap;
  uint8_t useOldAzimuthBehaviour;
  SNDSAMPLEFORMAT cursf;
  SNDSAMPLEFORMAT newsf;
  SNDSAMPLEATTR cursa;
  SNDSAMPLEATTR newsa;
  SNDPLAYOPTS po;
  float* pFxVolume;
  SNDFILTERDEF filter[1];
  SNDLINKLIST allocatedrequests;
  SNDLINKLIST freerequests;
  SNDSTREAMREQUEST* volatile parsingrequest;
  StreamSourceChannelState sourceChannelState[6];
  SNDSTREAMRELEASE* releases;  // ring of `maxreleases`, oldest at releasehead
  int maxreleases;
  int releasehead;
  int releasecount;
};

// Bytes of a tap channel's block / of a channel that owns its reader (plus the reader's
// records; the reader's buffer is whatever the block holds beyond).
int SNDSTRM_overheadtap(int maxrequests, int maxchunks);
int SNDSTRM_overhead(int maxrequests, int maxchunks);

// Stream handle; SNDERR_NOVOICE with no free channel or too little memory, or the packet
// player's failure.
int SNDSTRM_create(const SNDPLAYOPTS* opts, int maxrequests, int maxchunks, void* mem, int memsize);
// On a reader owned by the caller (its tap `reader`), which outlives the channel.
int SNDSTRM_createtap(STREAMTAP* reader, const SNDPLAYOPTS* opts, int maxrequests, int maxchunks, void* mem,
                      int memsize);
int SNDSTRM_destroy(int h);

// Request handle; SNDERR_BADHANDLE, SNDERR_QUEUEFULL with no free request slot, or
// SNDERR_STREAMQUEUE when the reader refuses the request.
int SNDSTRM_queuefile(int h, int holdtime, const char* filename, int offset);
// A memory image of `size` bytes at addr, played from `offset` up to its end chunk; an offset
// outside the image, or an image that ends before its end chunk, is refused.
int SNDSTRM_queuemem(int h, int holdtime, const void* addr, int offset, int size);
int SNDSTRM_queuerequestid(int h, int holdtime, int requestid);
int SNDSTRM_purge(int h);
int SNDSTRM_modifyhold(int requesthandle, int holdtime);
int SNDSTRM_status(int h, SNDSTREAMSTATUS* status);
int SNDSTRM_requeststatus(int requesthandle, SNDREQUESTSTATUS* status);

int SNDSTRM_setvol(int h, Snd::Channel channel, float vol);
int SNDSTRM_setazimuth(int h, Snd::Channel channel, float degrees);
int SNDSTRM_fxlevel(int h, int bus, int level);
int SNDSTRM_drylevel(int h, int level);
int SNDSTRM_pitchmult(int h, int mult);  // at most 0x4000
int SNDSTRM_timemult(int h, int mult);   // 2048-8192
int SNDSTRM_getprogvol(int h);
int SNDSTRM_setgreedylevel(int h, int level);
int SNDSTRM_filteradd(int h, const SNDFILTERDEF* def);
int SNDSTRM_filterremove(int h, int priority);

// The channel record (tests and diagnostics); null for a bad handle.
SNDSTREAMCHANNEL* SNDSTRMI_channel(int h);
// Bytes per second of a format (the buffering decisions' rate); 0 for codecs without one.
uint32_t SNDSTRMI_calcdatarate(const SNDSAMPLEFORMAT& sf);
// The service client (game thread): parses chunks and feeds the packet players.
void SNDSTRMI_service();
