#pragma once
// Patches: the byte-tag stream of a playable sound ("PT" tagged patches with one or more timbres,
// "GSTR" generic stream patches with one), its conversion into the library's working records,
// the play options, and playing a patch's timbres on voices as layers of one sound.
//
// A patch is outside input: every reader here is given the bytes it may read (the region that
// holds the patch and the tables its offset tags point at, such as a bank's header) and refuses a
// tag, table or block that does not lie inside them with SNDERR_BADDATA.

#include <cstdint>

#include "audiolib/sndvoice.h"


// Codecs (samplerep).
enum : uint8_t {
  SNDCODEC_MT10 = 4,
  SNDCODEC_PCM16BE = 7,
  SNDCODEC_XAADPCM = 10,
  SNDCODEC_MP3 = 16,
  SNDCODEC_DSPADPCM = 18,
  SNDCODEC_MT5 = 22,
  SNDCODEC_LAYER3 = 23,
};

// "PT": the letters, platform and flags (carried, not checked); the first timbre's tags follow.
struct TAGGEDPATCH {
  uint8_t id[2];
  uint8_t platform;
  uint8_t flags;
};
// "GSTR": the letters and the version 1.0.0 (carried, not checked); one timbre's tags follow.
struct GENTAGGEDPATCH {
  uint8_t id[4];
  uint8_t MajorVersion;
  uint8_t MinorVersion;
  uint8_t PatchVersion;
  uint8_t reserved;
};

// The bytes a patch reader may read: [lo, hi).
struct SNDIPATCHREGION {
  const uint8_t* lo;
  const uint8_t* hi;
};

// Tag reader state. pend is where the readable bytes end.
struct SNDTAGINFO {
  const uint8_t* ptag;
  int tagtype;
  int tagval;
  const uint8_t* tagptr;
  uint32_t tagsize;
  const uint8_t* pend;
};

// 1 when a tag or a 0xFD/0xFE marker was read, 0 at 0xFF (ptag stays on it), SNDERR_BADDATA when
// the tag or its value runs past pend or the patch has no end byte before it.
int SNDI_gettag(SNDTAGINFO* info);
// The signed big-endian value of 1, 2 or 3 bytes, the plain value of 4; 0 for other sizes.
int SNDI_getb(const void* p, int bytes);

// One timbre into *pph. 1 when another timbre follows, 0 after the last, SNDERR_BADDATA for a
// timbre that does not fit the region or holds an impossible value. *ptimbre is advanced past the
// timbre. *aramslot (when given) receives where the timbre keeps its audio-RAM address (tag 138,
// four big-endian bytes inside the region; null without the tag): the header's paudioramaddr is
// left null because the slot may sit at any byte.
int SNDI_parsetimbre(const uint8_t** ptimbre, SNDIPATCHHEADER* pph, const SNDIPATCHREGION& region,
                     uint8_t** aramslot = nullptr);
// The audio-RAM address kept in a timbre's slot.
uint32_t SNDI_aramaddr(const uint8_t* aramslot);
void SNDI_setaramaddr(uint8_t* aramslot, uint32_t addr);

// Working records of one sample.
struct SNDSAMPLEFORMAT {
  uint16_t samplerate;
  uint8_t channels;
  uint8_t samplerep;
};

struct SNDSAMPLEATTR {
  int16_t detune;
  int8_t priority;
  int8_t vol;
  int8_t pan;
  int8_t fxlevel0;
  int8_t bendrange;
  uint8_t platformver;
  uint16_t rendermode;
  uint16_t azimuth[6];
  void* ptsdata[6];  // copies in the library heap, owned by the caller of SNDI_patchtohdr
  int32_t tsdatasize[6];
  const void* puserdata[4];
  int32_t userdatasize[4];
};

// psamples: main-memory channel data (render mode 0x004 or 0), or audio-RAM byte addresses
// (render mode bits 0x308) stored as pointer values.
struct SNDSAMPLEDESC {
  uint32_t totalframes;
  const void* psamples[6];
};

struct SNDPLAYOPTS {
  int8_t vol;
  int8_t bend;
  int8_t keynum;
  int8_t velocity;
  int8_t drylevel;
  int8_t fxlevel0;
  uint8_t reserved0[2];
  uint16_t azimuth;
  int16_t elevation;
  uint16_t pitchmult;  // 4096 = 1.0
  uint16_t timemult;
  uint16_t tempomult;
  uint8_t reserved1[2];
  uint16_t lowpasscutoff;
  uint16_t highpasscutoff;
};

// Returns 0.
int SNDplaysetdef(SNDPLAYOPTS* opts);
int SND_attrsetdef(SNDSAMPLEATTR* attr);
// timemult into 2048-8192.
void SNDI_checkplayopts(SNDPLAYOPTS* opts);

// A patch ("PT" or "GSTR") into the three records; *isgeneric (when given) 1 for "GSTR". bank is
// where main-memory sample offsets count from (may be null when the patch has none). 0, or
// SNDERR_BADDATA (time-stretch copies already made are given back then). On success the caller
// owns the time-stretch copies in attr (SNDI_freetsdata).
int SNDI_patchtohdr(const uint8_t* bank, const uint8_t* patch, const SNDIPATCHREGION& region, SNDSAMPLEFORMAT* sf,
                    SNDSAMPLEATTR* sa, SNDSAMPLEDESC* sd, uint8_t* isgeneric);
int SNDI_patchtohdrgen(const uint8_t* patch, const SNDIPATCHREGION& region, SNDSAMPLEFORMAT* sf, SNDSAMPLEATTR* sa,
                       SNDSAMPLEDESC* sd);
// Gives the time-stretch copies back to the library heap and clears their pointers and sizes.
void SNDI_freetsdata(SNDSAMPLEATTR* sa);
// True for the letters "PT" / "GSTR" at p (p has at least `size` readable bytes).
bool SNDI_istaggedpatch(const uint8_t* p, uint32_t size);
bool SNDI_isgenericpatch(const uint8_t* p, uint32_t size);

// Plays the timbres of a "PT" patch whose key and velocity ranges hold the options' key and
// velocity; layers share a patch key, and the handle of the last layer played controls them all.
// Sound handle, or SNDERR_BADHANDLE without a patch, SNDERR_NOVOICE when no timbre matched or no
// voice was free, SNDERR_BADDATA for a patch that does not fit its region. Call inside the
// critical section.
int SNDBANKI_playpatch(void* sampledata, const uint8_t* patch, const SNDIPATCHREGION& region, int bhandle, int patnum,
                       const SNDPLAYOPTS* opts);
// One parsed timbre on voices of the first render mode that has them. aramslot as from
// SNDI_parsetimbre. Sound handle, or SNDERR_NOVOICE.
int SNDBANKI_playtimbre(int bhandle, int patnum, void* sampledata, const SNDPLAYOPTS* opts, SNDIPATCHHEADER* pph,
                        const uint8_t* aramslot, int keynum, int velocity, int mastrand);
// A patch key (1-255) that no voice in use carries.
int SNDBANKI_findfreekey();

// User-data clients: each is offered every user-data block of a timbre when a bank is added or
// removed, a timbre is played or a stream header is parsed.
struct SNDUSERDATACBINFO {
  int32_t type;  // 0 bank added, 1 timbre played, 2 bank removed, 3 stream header parsed
  const void* pdata;
  int32_t size;
  int32_t shandle;
  int32_t sndstrmrequest;
};
using SNDUSERDATACLIENT = void (*)(SNDUSERDATACBINFO* info);
// Up to 4 clients; 0, or SNDERR_NOVOICE when all places are taken.
int SNDUSERDATA_addclient(SNDUSERDATACLIENT client);
void SNDUSERDATA_removeclient(SNDUSERDATACLIENT client);
// Offers the timbre's blocks from the last to the first, using up its numuserdata count.
void SNDI_offeruserdata(int type, SNDIPATCHHEADER* pph, int shandle, int request);
