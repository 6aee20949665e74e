/*
 * Turns 16-bit samples into floats for a voice, from memory once, from memory in a loop, or from
 * packets. MIXI_initunpack16 enters an init function and a state size for each of the three in the
 * mixer's table. The init fills the state and sets node.filterfn, which is then called for each
 * request. The position stays in the state's curframe, so a call carries on where the last one
 * stopped. The packet variant also owes the packet player a count of the frames it handed out,
 * which it pays at the start of its next call.
 */
#include <algorithm>
#include <cstring>

#include "audiolib/mixer.h"
#include "audiolib/sndpktplay.h"
#include "audiolib/sndplatform.h"
#include "audiolib/unpack16_local.h"
#include "corelib/byteorder.h"

namespace {

// Through the mixer's slot, which a platform may point at a faster conversion.
void Decode16(int frames, const uint8_t* src, float* dst) { MIXI_state().decode16(frames, src, dst); }

struct CodecRow {
  int codec;
  UnpackType row;
};
constexpr CodecRow kCodecRows[] = {
    {7, UNPACKTYPE_16BIT}, {10, UNPACKTYPE_QelXA},  {4, UNPACKTYPE_MT10},
    {22, UNPACKTYPE_MT5},  {16, UNPACKTYPE_LAYER3}, {23, UNPACKTYPE_QelLAYER3},
};

// The end is reported one call late. With totalframes 100 and requests of 64, the first call
// decodes 64 frames, the second 36 and pads 28 zeros, and the third returns -1. By then curframe
// is 128, which is why the tests compare by order and not for equality.
int Unpack16OneShot(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKFSTATE*>(node);
  if (s->curframe >= s->totalframes) return -1;
  const uint32_t old = s->curframe;
  s->curframe += uint32_t(framestoup);
  if (s->curframe < s->totalframes) {
    if (s->bits16) Decode16(framestoup, s->psample + 2 * size_t(old), pdstp);
    return 1;
  }
  // old is below totalframes here, so left is at least 1. A request that ends exactly on the last
  // frame makes the padding below zero bytes long.
  const int left = int(s->totalframes - old);
  if (s->bits16) Decode16(left, s->psample + 2 * size_t(old), pdstp);
  std::memset(pdstp + left, 0, size_t(framestoup - left) * sizeof(float));
  return 1;
}

// Needs curframe <= sustainend on entry, or chunk would not be positive. The frames before
// sustainstart play once, because curframe starts at 0 and wraps to sustainstart.
int Unpack16Loop(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKLFSTATE*>(node);
  int wanted = framestoup;
  while (wanted > 0) {
    // sustainend is inclusive, hence the + 1: at curframe 90 with sustainend 99, ten frames are
    // left.
    int chunk = int(s->sustainend - s->curframe + 1);
    if (chunk > wanted) chunk = wanted;
    if (s->bits16) Decode16(chunk, s->psample + 2 * size_t(s->curframe), pdstp);
    pdstp += chunk;
    wanted -= chunk;
    s->curframe += uint32_t(chunk);
    // Wraps even when wanted has reached 0, so that the next call starts inside the loop.
    if (s->curframe > s->sustainend) s->curframe = s->sustainstart;
  }
  return 1;
}

// Stands in for Unpack16Loop when a sample has no frames, as that filter would read data without a
// test.
int UnpackEnded(SFILTERNODE*, int, float*, float*, int) { return -1; }

}  // namespace

int SNDI_unpacktypeofcodec(int codec) {
  for (const CodecRow& r : kCodecRows) {
    if (r.codec == codec) return r.row;
  }
  return -1;
}

void SFILTER_unpackfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKFSTATE*>(state);
  s->node.filterfn = Unpack16OneShot;
  s->node.restorefn = nullptr;
  s->psample = params->psample;
  // A negative count becomes 0 before the cast, which would otherwise make it a huge unsigned
  // length.
  s->totalframes = params->totalframes > 0 ? uint32_t(params->totalframes) : 0;
  s->bits16 = params->bits16;
  s->curframe = 0;
  params->unpackgetframe = SFILTER_unpackfgetframe;
}

int SFILTER_unpackfgetframe(SFILTERNODE* state) { return int(reinterpret_cast<UNPACKFSTATE*>(state)->curframe); }

void SFILTER_unpacklfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKLFSTATE*>(state);
  s->node.filterfn = Unpack16Loop;
  s->node.restorefn = nullptr;
  s->psample = params->psample;
  s->bits16 = params->bits16;
  s->curframe = 0;
  // The loop must stay inside the data: the filter reads up to sustainend.
  const int last = params->totalframes - 1;
  // end is clamped first because start is then clamped against it. With 100 frames and a loop of
  // 120..150, both become 99 and the last frame repeats.
  int end = params->sustainend;
  if (end > last) end = last;
  int start = params->sustainstart;
  if (start < 0) start = 0;
  if (start > end) start = end;
  if (last < 0) {
    s->node.filterfn = UnpackEnded;
    start = end = 0;
  }
  s->sustainstart = uint32_t(start);
  s->sustainend = uint32_t(end);
  params->unpackgetframe = SFILTER_unpacklfgetframe;
}

int SFILTER_unpacklfgetframe(SFILTERNODE* state) { return int(reinterpret_cast<UNPACKLFSTATE*>(state)->curframe); }

void SFILTER_unpackpfinit(SFILTERNODE* state, UNPACKINITPARAMS* params) {
  auto* s = reinterpret_cast<UNPACKPFSTATE*>(state);
  s->node.filterfn = SFILTER_unpackpf;
  s->node.restorefn = nullptr;
  s->packetinstancehandle = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(params->voice));
  s->samplechan = uint8_t(SNDDRV_getsamplechan(params->voice));
  // Below curframe, so the first call fetches a packet before it reads psample.
  s->totalframes = -1;
  s->psample = nullptr;
  s->curframe = 0;
  s->prevframesunpacked = 0;
  s->bits16 = uint8_t(params->bits16);
}

// Returns the frames that came from packets, without the padding: a request for 256 that finds one
// packet of 200 writes 56 zeros and returns 200.
int SFILTER_unpackpf(SFILTERNODE* node, int framestoup, float*, float* pdstp, int) {
  auto* s = reinterpret_cast<UNPACKPFSTATE*>(node);
  // The frames handed out last time were read by the filters behind; only now may the packet go.
  if (s->prevframesunpacked != 0) {
    SNDPKTPLAYI_freeframes(s->packetinstancehandle, s->samplechan, int(s->prevframesunpacked));
    s->prevframesunpacked = 0;
  }
  int wanted = framestoup;
  while (wanted > 0) {
    if (s->curframe >= s->totalframes) {
      int frames = 0, continuation = 0;
      const void* data = SNDPKTPLAYI_get(s->packetinstancehandle, s->samplechan, &frames, &continuation);
      if (!data) {
        // With no frames delivered in this call the buffer stays unwritten, and the 0 returned
        // says so.
        if (s->prevframesunpacked != 0) std::memset(pdstp, 0, size_t(wanted) * sizeof(float));
        break;
      }
      // The marker is compared by address and never read as samples. Its frames are written as
      // zeros but count as delivered, so they are freed like others.
      s->psample = data == SNDPKTPLAYI_nodata() ? nullptr : static_cast<const uint8_t*>(data);
      s->totalframes = frames;
      s->curframe = 0;
      continue;
    }
    const int chunk = std::min(wanted, s->totalframes - s->curframe);
    if (!s->psample) {
      std::memset(pdstp, 0, size_t(chunk) * sizeof(float));
    } else if (s->bits16) {
      Decode16(chunk, s->psample + 2 * size_t(s->curframe), pdstp);
    }
    s->curframe += chunk;
    // Sums over all packets touched in this call, since the next call reports them in one go.
    s->prevframesunpacked += uint32_t(chunk);
    pdstp += chunk;
    wanted -= chunk;
  }
  return int(s->prevframesunpacked);
}

// Each 16-bit value is exact in a float: the bytes 01 00 give 256.0.
void decode16x87(int frames, const uint8_t* src, float* dst) {
  for (int i = 0; i < frames; ++i) {
    dst[i] = float(corelib::LoadBE<int16_t>(src + 2 * size_t(i)));
  }
}

void mixc(int frames, float gain, const float* psrcp, float* pdstp) {
  for (int i = 0; i < frames; ++i) pdstp[i] += psrcp[i] * gain;
}

// Each size must belong to the state its init casts to, or the init would write past the memory it
// is given.
void MIXI_initunpack16() {
  SNDMIXSTATE& mix = MIXI_state();
  mix.filterunpackinit[UNPACKTYPE_16BIT][UNPACKVARIANT_F] = SFILTER_unpackfinit;
  mix.filterunpacksize[UNPACKTYPE_16BIT][UNPACKVARIANT_F] = int(sizeof(UNPACKFSTATE));
  mix.filterunpackinit[UNPACKTYPE_16BIT][UNPACKVARIANT_LF] = SFILTER_unpacklfinit;
  mix.filterunpacksize[UNPACKTYPE_16BIT][UNPACKVARIANT_LF] = int(sizeof(UNPACKLFSTATE));
  mix.filterunpackinit[UNPACKTYPE_16BIT][UNPACKVARIANT_PF] = SFILTER_unpackpfinit;
  mix.filterunpacksize[UNPACKTYPE_16BIT][UNPACKVARIANT_PF] = int(sizeof(UNPACKPFSTATE));
}
