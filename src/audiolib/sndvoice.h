#pragma once
// The voice table: one record per playing channel, the sound handles that name them, their
// reservation and stealing, the per-tick modulation (envelopes, LFOs, fades), final volume and
// pitch, speaker placement, and the public controls on a sound handle.

#include <cstdint>

#include "audiolib/sndsys.h"
#include "corelib/memimage.h"

struct SCALINGTABLE {
  int8_t xlate[128];
};

// One envelope segment as stored in a patch (big-endian, used in place).
struct ENVELOPE {
  be<int32_t> duration;   // ticks; negative holds forever
  be<int32_t> targetvol;  // 0-127
};
static_assert(sizeof(ENVELOPE) == 8);

// The per-tick step towards a segment's target; a duration of 0 reaches it in one tick and the
// target is kept to 0-127, so stored values cannot overflow the 16.16 volume or divide by 0.
int32_t SNDI_envpertick(const ENVELOPE& segment, int32_t envvol, int32_t* duration);

// Loop context of a looping ADPCM channel, as stored after its codebook.
struct SNDDRVLOOPSTATE {
  int16_t prevsample1;
  int16_t prevsample2;
  uint16_t predictorscale;
};

// One parsed timbre (filled by the patch reader; the driver reads the sample fields).
struct SNDIPATCHHEADER {
  int16_t masterranddetune;
  int8_t platformver;
  int8_t numchan;
  int16_t detune;
  int16_t randdetune;
  int8_t velmin, velmax, keymin, keymax, priority, basekey, releaseenvelope, numenvelopes, bendrange, pan, randpan;
  uint8_t samplerep;  // 7: 16-bit PCM, 18: console ADPCM
  int8_t vol, randvol, fxlevel0, numuserdata;
  uint16_t rendermode;
  int8_t initialenvvol;
  uint8_t lfovollength;
  int8_t lfovolrand;
  uint8_t lfopitchlength;
  uint8_t lfopitchrand;
  int8_t panmult;
  const SCALINGTABLE* pvoltable;
  const SCALINGTABLE* pbendtable;
  const ENVELOPE* penvelope;
  const SCALINGTABLE* plfovol;
  const SCALINGTABLE* plfopitch;
  const void* puserdata[4];
  int32_t userdatasize[4];
  int16_t lfopitchdepth;
  uint16_t samplerate;
  int32_t totalframes;
  int32_t sustainstart;
  int32_t sustainend;       // negative: a one-shot sample
  uint32_t* paudioramaddr;  // where the timbre's audio-RAM address is kept
  int32_t sampleoffset[6];
  int32_t loopoffset[6];
  const void* ptimestretchdata[6];
  uint16_t timestretchsize[6];
  uint16_t azimuth[6];
  const uint8_t* pcodebookdata[6];   // 16 big-endian coefficients, then the predictor/scale byte
  const uint8_t* ploopstatedata[6];  // big-endian SNDDRVLOOPSTATE
  const void* ptimbre;
};

enum FoldDownTarget {
  FOLDDOWNTARGET_MONO = 0,
  FOLDDOWNTARGET_STEREO = 1,
  FOLDDOWNTARGET_QUAD = 2,
  FOLDDOWNTARGET_5POINT1 = 3,
};

struct CHANPUB {
  int32_t handle;  // the sound handle on a master, -1 on a channel voice
  int16_t voices[6];
  uint16_t patnum;
  int16_t bhandle;
  uint32_t frames;
  int32_t sustainend;
  uint16_t azimuth;  // 0 front, 0x4000 right, 0x8000 rear, 0xC000 left
  int16_t elevation;
  uint16_t samplerate;
  uint8_t samplerep;
  uint8_t numchan;
  uint16_t rendermode;
  uint8_t patchkey;
  uint8_t ismaster;
  int16_t masterchan;
  uint8_t priority;
  int8_t builtinvol;
  uint32_t timestamp;
  float fadePer100Hz;
  float fadeTargetVol;
  float programmedVol;
  int32_t envpertick;
  int32_t envvol;  // 16.16; 127 << 16 is full
  int32_t envduration;
  float finalvol;
  uint16_t builtinazimuth;
  uint8_t isLfe;
  uint16_t azimuthOffsets[6];
  int8_t numenvelopes;
  int8_t curenvelope;
  int8_t releaseenvelope;
  int8_t drylevel;
  int8_t progfxlevel;
  float* pFxVolume;  // this voice's effect-send levels, one per bus
  int8_t pitchbend;
  uint8_t vollfolength;
  uint8_t pitchlfolength;
  uint8_t curvollfoentry;
  uint8_t curpitchlfoentry;
  volatile int8_t status;  // 0 free, 1 playing, 2 layered master whose own channels ended
  uint16_t timemult;       // 4096 = 1.0
  const ENVELOPE* paenvelope;
  const SCALINGTABLE* pvoltable;
  const SCALINGTABLE* pbendtable;
  const SCALINGTABLE* pvollfo;
  const SCALINGTABLE* ppitchlfo;
  int16_t pitchlfodepth;
  int16_t bendrange;
  int16_t initialdetune;
  uint16_t detunepitch;
  uint16_t progpitch;
  uint16_t finalpitch;
};

constexpr int SNDCHANPUB_SIZE = int(sizeof(CHANPUB));

struct SNDPROFVOICES {
  uint16_t currentmaincpu;
  uint8_t currentiopcpu;
  uint8_t currentspu;
  uint16_t currentdsp;
  uint16_t currentds2dhw;
  uint16_t currentds3dhw;
};

// The voice table and one record of it.
CHANPUB* SNDI_chan();
CHANPUB& SNDI_voice(int index);

// Constant tables.
// Pan 0-127 to a 16-bit azimuth; cents 0-255 to the fraction of a semitone step in 1/256.
extern const uint16_t (&sndpantoazimuthtab)[128];
extern const uint8_t (&sndcents)[256];
extern const uint8_t gAzimuthFoldDownLut[4][6][6];
extern const uint8_t gAzimuthSpacingsLut[6][6];
extern const int8_t gChannelToVoiceIndexLut[6][6];
extern const int8_t gVoiceIndexToChannelLut[6][6];

// Reservation.
int SNDVOICEI_alloc(int voicesneeded, int priority, int* handle, int lo, int hi);
int SNDVOICEI_get(int handle);
void SNDVOICEI_free(int voice);
int iSNDpatchkey(int voice, int* cursor);
// The handle serial starts again at 0 with every cold start.
void SNDVOICEI_reset();
// Test control: the serial part of the last handle given out.
void SNDVOICEHOST_setlasthandle(int serial);

// Controls on a sound handle.
int SNDstop(int handle);
int SNDover(int handle);
int SNDvol(int handle, int vol);
int SNDmastervol(int vol);
int SNDfxlevel(int handle, int bus, int level);
int SNDCTRL_drylevel(int handle, int level);
int SNDCTRL_getprogvol(int handle);
int SNDpitchmult(int handle, int pitchmult);
int SNDCTRL_timemult(int handle, int timemult);
int SNDtimeremaining(int handle);
int SND3dpos(int handle, int azimuth, int elevation);
struct SNDFILTERDEF;
int SNDCTRL_filteradd(int handle, SNDFILTERDEF* def);
int SNDCTRL_filterremove(int handle, int priority);
int SNDPROFILE_voices(SNDPROFVOICES* out);
// Voices in use (the record is not needed).
int SNDPROFILE_voices();
float SNDPROFILE_iopcpu();

// Modulation, volume and pitch.
void SNDI_voicestep();
void iSNDcalcvol(int voice);
void iSNDcalcpitch(int master);
int iSNDdetunetolinear(int cents);

// Placement.
uint16_t SNDI_pantoazimuth(int pan);
void SNDI_spkrconfig();
void SNDI_precalcaztospkrvol();
void SNDI_freespkrtable();
void SNDI_aztospkrvol(uint16_t azimuth, float balances[6]);
FoldDownTarget SNDI_folddowntarget();
struct SNDGAINPAIR {
  float gain1;
  float gain2;
};
void SNDI_equalpower(SNDGAINPAIR* out, float theta1, float theta2, float azimuth);
int SNDI_validrendermode(int* index, const SNDIPATCHHEADER* pph);
// Speaker configuration and tables after every start; given back at every stop.
void SNDI_buildspeakertables();
void SNDI_freespeakertables();

namespace Snd::Util {
void SetDefaultAzimuths(CHANPUB* master);
}
