// Reading a voice's samples from ARAM: 16-bit big-endian PCM and DSP ADPCM. Every read is
// checked against ARAM; addresses outside it read as silence.

#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ax_local.h"

namespace axi {
namespace {

u8 ByteAt(u64 byteAddr) {
  static const u8* const s_aram = ARHostGetMemory();
  return byteAddr < AR_SIZE ? s_aram[byteAddr] : 0;
}

// Frame headers take the first two nibbles of every 16.
bool OnHeader(u32 nibble) { return (nibble & 15u) < 2; }
u32 FirstSampleOfFrame(u32 nibble) { return (nibble & ~15u) + 2; }

int NibbleAt(u32 nibble) {
  const u8 b = ByteAt(nibble >> 1);
  const int n = (nibble & 1) ? (b & 0x0F) : (b >> 4);
  return n >= 8 ? n - 16 : n;
}

s16 Pcm16At(const Cursor& c, u32 sample) {
  const u64 byteAddr = u64(sample) * 2;
  const s16 v = s16(u16(ByteAt(byteAddr) << 8 | ByteAt(byteAddr + 1)));
  return Clamp16((s64(v) * c.gain) >> 11);
}

}  // namespace

void SetAddresses(Cursor& c, const AXVoiceAddr& addr) {
  c.next = addr.currentAddr;
  c.loopAddr = addr.loopAddr;
  c.endAddr = addr.endAddr;
  c.loop = addr.loopFlag != 0;
  c.ended = false;
  if (c.format == AX_PB_FORMAT_ADPCM) {
    if (OnHeader(c.loopAddr)) c.loopAddr = FirstSampleOfFrame(c.loopAddr);
    if (OnHeader(c.endAddr)) c.endAddr = FirstSampleOfFrame(c.endAddr);
  }
}

s16 DecodeAdpcm(Cursor& c, int nibble) {
  const int pair = (c.predScale >> 4) & 7;
  const int scale = c.predScale & 15;
  // The prediction is truncated before the scaled nibble is added: the reference decoders of
  // this format do the same, and encoders count on it.
  const s64 predicted = (s64(c.yn1) * c.coefs[pair * 2] + s64(c.yn2) * c.coefs[pair * 2 + 1]) >> 11;
  const s16 s = Clamp16(predicted + s64(nibble) * (1 << scale));
  c.yn2 = c.yn1;
  c.yn1 = s;
  return s;
}

Sample NextSample(Cursor& c) {
  if (c.ended) return {0, c.endAddr, true};
  Sample s;
  if (c.format == AX_PB_FORMAT_ADPCM) {
    if (OnHeader(c.next)) {
      c.predScale = ByteAt((c.next & ~15u) >> 1);
      c.next = FirstSampleOfFrame(c.next);
    }
    s.addr = c.next;
    s.value = DecodeAdpcm(c, NibbleAt(c.next));
  } else if (c.format == AX_PB_FORMAT_PCM16) {
    s.addr = c.next;
    s.value = Pcm16At(c, c.next);
  } else {
    s.addr = c.next;  // formats the engine does not play are silent
  }
  if (s.addr != c.endAddr) {
    c.next = s.addr + 1;
  } else if (c.loop) {
    c.next = c.loopAddr;
    if (c.format == AX_PB_FORMAT_ADPCM) {
      c.predScale = c.loopPredScale;
      c.yn1 = c.loopYn1;
      c.yn2 = c.loopYn2;
    }
  } else {
    c.ended = true;
  }
  return s;
}

}  // namespace axi
