/*
 * Hands out records of the voice table, turns sound handles back into the records they drive, and
 * steps fades, envelopes and LFOs on them. Allocation packs a serial and the master's index into a
 * handle; the controls look it up, visit the masters sharing its patch key and, where needed,
 * their channels. Volume and pitch are worked out into the record first and then passed to the
 * platform layer. Speaker gains come from a table indexed by azimuth, which is built from the
 * speaker layout, so the layout must be configured first.
 */
#include "audiolib/sndvoice.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "audiolib/sndplatform.h"
#include "audiolib/sndsys_local.h"

namespace {

// Zero while there is no table, which makes lookups fail and table walks end at once.
int Total() { return GS().chan ? GS().voicestotal : 0; }

// The serial sits above the low byte, which is left free for the master's voice index.
int g_lasthandle = 0;
FoldDownTarget g_target = FOLDDOWNTARGET_STEREO;
// Degrees in ascending order; the first g_numspeakers entries are in use.
float g_speakers[5] = {90, 270};
int g_numspeakers = 2;
uint8_t* g_aztospkr = nullptr;  // one 256-byte table per output channel
int g_aztables = 0;

// Pan to azimuth: a quarter sine each side of the centre, with the measured entries kept.
struct PanTable {
  uint16_t v[128];
  PanTable() {
    // Pan 64 gives 0 (front) and pan 0 gives 49152 (0xC000, left). The divisors differ because
    // there are 64 steps below the centre and 63 above it.
    for (int pan = 0; pan < 128; ++pan) {
      double a;
      if (pan >= 64) {
        a = 16384.0 * std::sin((pan - 64) / 63.0 * std::numbers::pi / 2);
      } else {
        a = 65536.0 - 16384.0 * std::sin((64 - pan) / 64.0 * std::numbers::pi / 2);
      }
      v[pan] = uint16_t(std::min(65535L, std::lround(a)));
    }
    v[127] = 16383;
    const int telling[][2] = {{1, 49159}, {32, 53957}, {65, 408}, {96, 11723}, {126, 16377}};
    for (const auto& t : telling) v[t[0]] = uint16_t(t[1]);
  }
};
const PanTable kPan;

// The index is in 1/256 of an octave and the value is the frequency ratio minus 1, in 1/256: entry
// 128 is 256 * 0.4142, so 106.
struct CentsTable {
  uint8_t v[256];
  CentsTable() {
    for (int i = 0; i < 256; ++i) v[i] = uint8_t(std::min(255L, std::lround(256.0 * (std::pow(2.0, i / 256.0) - 1.0))));
  }
};
const CentsTable kCents;

// A count below 1 is read as one channel, so channel loops still reach the master.
int NumChan(const CHANPUB& c) { return c.numchan < 1 ? 1 : c.numchan; }

void ApplyPitch(int master) {
  iSNDcalcpitch(master);
  SNDPLATFORM_setpitch(master);
}

void ApplyVol(int voice) {
  iSNDcalcvol(voice);
  Snd::Hal::SetVol(voice);
}

// Runs fn on every master the handle's patch key yields; -8 for a bad handle, else the master.
template <typename Fn>
int ForEachMaster(int handle, Fn fn) {
  // A master in status 2 still resolves here; iSNDpatchkey passes over it but yields its layers
  // that are playing, so the handle keeps control of them.
  const int master = SNDVOICEI_get(handle);
  if (master < 0) return master;
  int cursor = -1;
  for (int v; (v = iSNDpatchkey(master, &cursor)) >= 0;) fn(v);
  return master;
}

template <typename Fn>
int ForEachChannel(int handle, Fn fn) {
  return ForEachMaster(handle, [&](int m) {
    CHANPUB& mc = SNDI_voice(m);
    for (int i = 0; i < NumChan(mc); ++i) fn(int(mc.voices[i]));
  });
}

void StopVoiceSound(int v) {
  // A channel voice has no handle of its own, so the whole sound is stopped through its master.
  CHANPUB& c = SNDI_voice(v);
  SNDstop(c.masterchan >= 0 ? SNDI_voice(c.masterchan).handle : c.handle);
}

}  // namespace

const uint16_t (&sndpantoazimuthtab)[128] = kPan.v;
const uint8_t (&sndcents)[256] = kCents.v;

// Indexed by fold-down target, channel count minus one and channel. Values are the high byte of an
// azimuth: 192 becomes 0xC000 (left) and 64 becomes 0x4000 (right). The mono block is all zeros,
// so everything sits in front.
const uint8_t gAzimuthFoldDownLut[4][6][6] = {
    {},
    {{0}, {192, 64}, {1, 1, 1}, {192, 64, 192, 64}, {1, 1, 1, 1, 1}, {192, 0, 64, 192, 64, 0}},
    {{0}, {224, 32}, {1, 1, 1}, {224, 32, 160, 96}, {1, 1, 1, 1, 1}, {224, 0, 32, 160, 96, 0}},
    {{0}, {224, 32}, {1, 1, 1}, {224, 32, 160, 96}, {1, 1, 1, 1, 1}, {224, 0, 32, 160, 96, 0}},
};
const uint8_t gAzimuthSpacingsLut[6][6] = {{0}, {224, 32}, {}, {224, 32, 160, 96}, {}, {224, 0, 32, 160, 96, 0}};
const int8_t gChannelToVoiceIndexLut[6][6] = {{0, -128, -128, -128, -128, -128},    {-128, 0, 1, -128, -128, -128},
                                              {-128, -128, -128, -128, -128, -128}, {-128, 0, 1, 2, 3, -128},
                                              {-128, -128, -128, -128, -128, -128}, {1, 0, 2, 3, 4, 5}};
// Indexed by channel count minus one, then by voice; the empty rows for three and five channels
// hold zeros.
const int8_t gVoiceIndexToChannelLut[6][6] = {
    {Snd::CHANNEL_CENTER},
    {Snd::CHANNEL_LEFT, Snd::CHANNEL_RIGHT},
    {},
    {Snd::CHANNEL_LEFT, Snd::CHANNEL_RIGHT, Snd::CHANNEL_LEFTSURROUND, Snd::CHANNEL_RIGHTSURROUND},
    {},
    {Snd::CHANNEL_LEFT, Snd::CHANNEL_CENTER, Snd::CHANNEL_RIGHT, Snd::CHANNEL_LEFTSURROUND, Snd::CHANNEL_RIGHTSURROUND,
     Snd::CHANNEL_LFE}};

void SNDVOICEI_reset() { g_lasthandle = 0; }
void SNDVOICEHOST_setlasthandle(int serial) { g_lasthandle = serial; }

CHANPUB* SNDI_chan() { return static_cast<CHANPUB*>(GS().chan); }
CHANPUB& SNDI_voice(int index) { return SNDI_chan()[index]; }

// ---- Reservation -------------------------------------------------------------------------------

int SNDVOICEI_alloc(int n, int priority, int* handle, int lo, int hi) {
  // Picks free voices first and steals only for the rest. No record changes until n voices are
  // found, so a failed call stops no sound, though it does use up a serial.
  CHANPUB* chan = SNDI_chan();
  if (!chan || n < 1 || n > 6) return SNDERR_NOVOICE;
  std::array<int, 6> taken;
  taken.fill(INT_MAX);  // unused places sort last
  int count = 0;
  // Handles must stay non-negative because negative ones are rejected on lookup, so the serial
  // restarts at 0 after wrapping. Serial 0x100 on voice 3 gives handle 0x103.
  g_lasthandle = int(uint32_t(g_lasthandle) + 256u);  // wraps negative past 0x7FFFFF00
  if (g_lasthandle < 0) g_lasthandle = 0;
  // Picked voices keep their old status until the end, so they have to be excluded by hand.
  auto isTaken = [&](int v) { return std::find(taken.begin(), taken.begin() + count, v) != taken.begin() + count; };
  while (count < n) {
    int best = -1;
    for (int v = lo; v < hi; ++v) {
      if (chan[v].status != 0 || isTaken(v)) continue;
      // The voice with the oldest timestamp wins, and a tie goes to the lower index.
      if (best < 0 || chan[v].timestamp < chan[best].timestamp) best = v;
    }
    if (best < 0) break;
    taken[count++] = best;
  }
  // A request of priority 50 can steal from priority 50 when the setting is on, otherwise from 49
  // down.
  const int limit = GS().sso.set.stealequalpriorityvoices ? priority : priority - 1;
  while (count < n) {
    int best = -1;
    for (int v = lo; v < hi; ++v) {
      // Voices with a priority above 100 are never stolen. Among the others the lowest priority
      // goes first, then the oldest.
      if (isTaken(v) || chan[v].priority > 100 || chan[v].priority > limit) continue;
      if (best < 0 || chan[v].priority < chan[best].priority ||
          (chan[v].priority == chan[best].priority && chan[v].timestamp < chan[best].timestamp)) {
        best = v;
      }
    }
    if (best < 0) break;
    taken[count++] = best;
  }
  if (count < n) return SNDERR_NOVOICE;
  // The lowest index becomes the master, and channels follow in ascending voice order.
  std::ranges::sort(taken);
  const int master = taken[0];
  *handle = g_lasthandle | master;
  const int buses = SNDSYSI_numfxbuses();
  // Effect sends lie directly after the voice records, one float per bus for each voice: with 4
  // buses, voice 3 starts at float 12.
  auto* sends = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(chan) + GS().voicestotal * SNDCHANPUB_SIZE);
  for (int i = 0; i < count; ++i) {
    const int v = taken[i];
    // Must come before the record is claimed, because stopping finds the owner through the old
    // masterchan and handle.
    if (chan[v].status != 0) StopVoiceSound(v);
    CHANPUB& c = chan[v];
    c.status = 1;
    c.priority = uint8_t(priority);
    c.timestamp = GS().audiotick;
    c.pFxVolume = sends + v * buses;
  }
  CHANPUB& m = chan[master];
  m.handle = *handle;
  m.masterchan = -1;
  for (int i = 0; i < 6; ++i) m.voices[i] = int16_t(i < count ? taken[i] : -1);
  for (int i = 1; i < count; ++i) {
    // A handle of -1 keeps channel voices out of handle lookups and patch-key walks.
    chan[taken[i]].handle = -1;
    chan[taken[i]].masterchan = int16_t(master);
  }
  return master;
}

int SNDVOICEI_get(int handle) {
  if (handle < 0) return SNDERR_BADHANDLE;
  // The low byte finds the record and the full comparison rejects stale handles: 0x103 fails once
  // voice 3 has been given out again as 0x203.
  const int v = handle & 0xFF;
  if (v >= Total()) return SNDERR_BADHANDLE;
  const CHANPUB& c = SNDI_voice(v);
  if (c.status == 0 || c.handle != handle) return SNDERR_BADHANDLE;
  return v;
}

namespace {
void FreeOne(int v) {
  CHANPUB& c = SNDI_voice(v);
  // The handle field stays as it was; it is the zero status that makes lookups reject it. The
  // fresh timestamp puts this voice behind those freed earlier when a new one is picked.
  c.status = 0;
  c.patchkey = 0;
  c.ismaster = 0;
  c.timestamp = GS().audiotick;
}
}  // namespace

void SNDVOICEI_free(int v) {
  CHANPUB& c = SNDI_voice(v);
  if (c.patchkey == 0) return FreeOne(v);
  // Counts the masters in use under this key, this one included, and notes the one flagged
  // ismaster, whose record may have to outlive its own channels.
  int keyed = 0, marked = -1;
  for (int i = 0; i < Total(); ++i) {
    const CHANPUB& o = SNDI_voice(i);
    if (o.masterchan >= 0 || o.patchkey != c.patchkey || o.status == 0) continue;
    ++keyed;
    if (o.ismaster) marked = i;
  }
  // The last playing layer has ended and only the flagged master's held record remains, so both go
  // together.
  if (keyed == 2 && marked >= 0 && marked != v && SNDI_voice(marked).status == 2) {
    FreeOne(v);
    FreeOne(marked);
  } else if (keyed > 1 && v == marked && c.status == 1) {
    c.status = 2;  // the caller's handle stays valid while other layers play
  } else {
    FreeOne(v);
  }
}

int iSNDpatchkey(int voice, int* cursor) {
  const CHANPUB& c = SNDI_voice(voice);
  // Callers start the cursor at -1. A voice without a key is yielded once, and the cursor it
  // leaves behind ends the next call; keyed voices are scanned upward from the cursor.
  if (c.patchkey == 0) {
    if (*cursor >= 0) return -1;
    *cursor = voice;
    return voice;
  }
  for (int v = *cursor + 1; v < Total(); ++v) {
    const CHANPUB& o = SNDI_voice(v);
    if (o.patchkey == c.patchkey && o.status == 1 && o.handle >= 0) {
      *cursor = v;
      return v;
    }
  }
  return -1;
}

// ---- Controls ----------------------------------------------------------------------------------

int SNDstop(int handle) {
  return ForEachMaster(handle, [](int m) { SNDPLATFORM_stop(m); });
}

// A layered master held in status 2 still resolves, so the sound is not reported as over while it
// is held.
int SNDover(int handle) { return SNDVOICEI_get(handle) < 0 ? 1 : 0; }

int SNDvol(int handle, int vol) {
  return ForEachChannel(handle, [vol](int v) {
    CHANPUB& c = SNDI_voice(v);
    // Cancelled before the comparison, so setting the current level still ends a running fade.
    c.fadePer100Hz = 0;
    const float value = float(vol) / 127.0f;
    if (value == c.programmedVol) return;
    c.programmedVol = value;
    ApplyVol(v);
  });
}

int SNDmastervol(int vol) {
  SNDSYSI_setmastervolume(float(vol) / 127.0f);
  // finalvol already includes the master volume, so playing voices have to be recomputed for the
  // new one to take effect.
  SNDSYS_entercritical();
  for (int v = 0; v < Total(); ++v) {
    if (SNDI_voice(v).status == 1) ApplyVol(v);
  }
  SNDSYS_leavecritical();
  return 0;
}

int SNDfxlevel(int handle, int bus, int level) {
  // The send array has one float per bus, so an index out of range would reach another voice's
  // sends. A bad bus returns the same error as a bad handle.
  if (bus < 0 || bus >= SNDSYSI_numfxbuses()) return SNDERR_BADHANDLE;
  return ForEachChannel(handle, [bus, level](int v) {
    SNDI_voice(v).pFxVolume[bus] = float(level) / 127.0f;
    SNDPLATFORM_setfxlevel(v, bus);
  });
}

int SNDCTRL_drylevel(int handle, int level) {
  return ForEachChannel(handle, [level](int v) {
    SNDI_voice(v).drylevel = int8_t(level);
    Snd::Hal::SetDry(v);
  });
}

int SNDCTRL_getprogvol(int handle) {
  const int m = SNDVOICEI_get(handle);
  // Rounding gives back the integer passed to SNDvol; during a fade it is the level reached so
  // far.
  return m < 0 ? m : int(std::lround(SNDI_voice(m).programmedVol * 127.0f));
}

int SNDpitchmult(int handle, int pitchmult) {
  const int m = SNDVOICEI_get(handle);
  // Only the handle's own master is compared. A match returns 0 and leaves the layers alone;
  // otherwise the result is the master's index or an error.
  if (m >= 0 && SNDI_voice(m).progpitch == uint16_t(pitchmult)) return 0;
  return ForEachMaster(handle, [pitchmult](int v) {
    SNDI_voice(v).progpitch = uint16_t(pitchmult);
    ApplyPitch(v);
  });
}

int SNDCTRL_timemult(int handle, int timemult) {
  // Limits the multiplier to between half and double of 4096 (1.0). The call returns 0 even when
  // the handle is bad.
  const int value = std::clamp(timemult, 2048, 8192);
  ForEachMaster(handle, [value](int v) {
    SNDI_voice(v).timemult = uint16_t(value);
    SNDPLATFORM_timemult(v, value);
  });
  return 0;
}

// A timbre rate of 0 or a time multiplier of 0 cannot be counted: such masters are skipped.
int SNDtimeremaining(int handle) {
  // The longest layer decides, in hundredths of a second; if no layer can be counted, the error
  // value stays.
  int best = SNDERR_NOTAPPLICABLE;
  if (ForEachMaster(handle, [&best](int v) {
        const CHANPUB& c = SNDI_voice(v);
        // A looping sample has no end to count towards.
        if (c.sustainend > 0 || c.samplerate == 0 || c.timemult == 0) return;
        const int frame = SNDPLATFORM_getcurframe(v);
        if (frame < 0) return;
        int64_t t = INT_MAX;
        // A pitch this low counts as endless, which also keeps 0 out of the division. With 48000
        // frames left at 24000 Hz, t is 200, and a finalpitch of 8192 halves it to 100.
        if (c.finalpitch > 16) {
          t = (int64_t(c.frames) - frame) * 100 / c.samplerate;
          t = t * 4096 / c.finalpitch;
          t = t * 4096 / c.timemult;
        }
        best = std::max(best, int(std::min<int64_t>(t, INT_MAX)));
      }) < 0) {
    return SNDERR_NOTAPPLICABLE;
  }
  return best;
}

int SND3dpos(int handle, int azimuth, int elevation) {
  const int el = std::clamp(elevation, -16384, 16383);
  return ForEachMaster(handle, [&](int v) {
    CHANPUB& c = SNDI_voice(v);
    // Multichannel sounds keep their azimuths; only single-channel masters are moved.
    if (NumChan(c) != 1) return;
    c.elevation = int16_t(el);
    // The sum wraps at 16 bits, which is a full circle: 0xF000 plus 0x2000 gives 0x1000.
    c.azimuth = g_target == FOLDDOWNTARGET_MONO ? 0 : uint16_t(azimuth + c.builtinazimuth + c.azimuthOffsets[0]);
    Snd::Hal::SetPan(v);
  });
}

// All layers of the sound take the filter, or none: after a layer refuses it, the later ones are
// not asked and the earlier ones give it back.
int SNDCTRL_filteradd(int handle, SNDFILTERDEF* def) {
  int result = 0;
  int added = 0;
  const int m = ForEachMaster(handle, [&](int v) {
    if (result < 0) return;
    result = SNDPLATFORM_filteradd(v, def);
    if (result >= 0) ++added;
  });
  if (m < 0) return m;
  if (result >= 0) return m;
  ForEachMaster(handle, [&](int v) {
    // This walk visits the masters in the same order, so the first `added` of them are the ones
    // that accepted the filter.
    if (added-- > 0) SNDPLATFORM_filterremove(v, def->priority);
  });
  return result;
}

int SNDCTRL_filterremove(int handle, int priority) {
  return ForEachMaster(handle, [priority](int v) { SNDPLATFORM_filterremove(v, priority); });
}

int SNDPROFILE_voices(SNDPROFVOICES* out) {
  SNDPROFVOICES r{};
  const int dsp = GS().sso.set.voicesdsp;
  for (int v = 0; v < Total(); ++v) {
    if (SNDI_voice(v).status == 0) continue;
    // Voice indices below voicesdsp belong to the DSP, the rest to the main CPU. Masters held in
    // status 2 are counted too.
    if (v < dsp) {
      ++r.currentdsp;
    } else {
      ++r.currentmaincpu;
    }
  }
  if (out) *out = r;
  return r.currentdsp + r.currentmaincpu;
}

int SNDPROFILE_voices() { return SNDPROFILE_voices(nullptr); }
float SNDPROFILE_iopcpu() { return 0.0f; }

// ---- Modulation --------------------------------------------------------------------------------

void SNDI_voicestep() {
  for (int v = 0; v < Total(); ++v) {
    CHANPUB& c = SNDI_voice(v);
    // Skips free voices and masters held in status 2. For the rest, volume changes from LFO, fade
    // and envelope are gathered and applied once at the end.
    if (c.status != 1) continue;
    bool volume = false;
    if (c.masterchan < 0 && c.ppitchlfo && c.pitchlfolength) {
      if (++c.curpitchlfoentry >= c.pitchlfolength) c.curpitchlfoentry = 0;
      // Zero marks the cached detune as stale; without it iSNDcalcpitch would reuse the old value
      // and the LFO step would not be heard.
      c.detunepitch = 0;
      ApplyPitch(v);
    }
    if (c.pvollfo && c.vollfolength) {
      if (++c.curvollfoentry >= c.vollfolength) c.curvollfoentry = 0;
      volume = true;
    }
    if (c.fadePer100Hz != 0) {
      c.programmedVol += c.fadePer100Hz;
      // Overshoot lands exactly on the target: 0.95 plus 0.1 towards 1.0 ends at 1.0, not 1.05.
      if ((c.fadePer100Hz > 0 && c.programmedVol >= c.fadeTargetVol) ||
          (c.fadePer100Hz < 0 && c.programmedVol <= c.fadeTargetVol)) {
        c.programmedVol = c.fadeTargetVol;
        c.fadePer100Hz = 0;
      }
      volume = true;
      // A fade to below zero means fade out and stop. Channel voices carry handle -1, for which
      // SNDstop does nothing, so the master's own fade ends the sound.
      if (c.programmedVol < 0) {
        SNDstop(c.handle);
        continue;
      }
    }
    if (c.envduration > 0 || c.envpertick != 0) {
      --c.envduration;
      if (c.envpertick != 0) {
        c.envvol += c.envpertick;
        volume = true;
      }
      if (c.envduration == 0) {
        // Running past the last segment ends the sound.
        if (++c.curenvelope >= c.numenvelopes || !c.paenvelope) {
          SNDstop(c.handle);
          continue;
        }
        // The new step starts from the level actually reached, so rounding left over from the last
        // segment does not build up.
        c.envpertick = SNDI_envpertick(c.paenvelope[c.curenvelope], c.envvol, &c.envduration);
      }
    }
    if (volume) ApplyVol(v);
  }
}

int32_t SNDI_envpertick(const ENVELOPE& segment, int32_t envvol, int32_t* duration) {
  // Going from 0 to 127 in 4 ticks gives 8323072 / 4 = 2080768 per tick. A negative duration
  // becomes INT_MAX, which divides the step down to 0, so the level holds.
  const int32_t stored = segment.duration;
  *duration = stored < 0 ? INT_MAX : stored == 0 ? 1 : stored;
  const int32_t target = std::clamp<int32_t>(segment.targetvol, 0, 127) << 16;
  return int32_t((int64_t(target) - envvol) / *duration);
}

void iSNDcalcvol(int v) {
  CHANPUB& c = SNDI_voice(v);
  // 16129 is 127 * 127, scaling out the built-in volume and the envelope's whole part; both at 127
  // leave programmedVol as it is.
  float vol = float(c.builtinvol) * c.programmedVol * float(c.envvol >> 16) / 16129.0f;
  if (c.pvollfo) vol = vol * float(c.pvollfo->xlate[c.curvollfoentry & 0x7F]) / 127.0f;
  if (c.pvoltable) {
    // The curve table has 128 entries, so the volume is rounded to 0-127 to index it and scaled
    // back afterwards.
    const int index = std::clamp(int(std::lround(vol * 127.0f)), 0, 127);
    vol = float(std::clamp<int>(c.pvoltable->xlate[index], 0, 127)) / 127.0f;
  }
  // Master volume comes after the curve, so it scales the result without moving the point read
  // from the table.
  c.finalvol = std::clamp(vol * SNDSYSI_mastervolume(), 0.0f, 1.0f);
}

void iSNDcalcpitch(int master) {
  CHANPUB& c = SNDI_voice(master);
  // The detune is cached, so a change of progpitch alone costs one multiply. Code that changes
  // bend, LFO position or initial detune must zero detunepitch first.
  if (c.detunepitch == 0) {
    int cents = c.initialdetune;
    if (c.bendrange != 0) {
      const int b = c.pbendtable ? c.pbendtable->xlate[c.pitchbend & 0x7F] : c.pitchbend;
      // 64 is the bend centre: a value of 96 with a range of 200 adds 32 * 200 / 64 = 100 cents.
      cents += ((b - 64) * c.bendrange) >> 6;
    }
    if (c.ppitchlfo) cents += (c.pitchlfodepth * (c.ppitchlfo->xlate[c.curpitchlfoentry & 0x7F] - 64)) >> 6;
    c.detunepitch = uint16_t(iSNDdetunetolinear(cents));
  }
  // 4096 is 1.0 in both factors. The product is unsigned because two large 16-bit values would
  // overflow a signed int.
  c.finalpitch = uint16_t((uint32_t(c.detunepitch) * c.progpitch) >> 12);
}

// Detunes come from bank data and controller sums: far out of range, the doubling stops where the
// product would leave 64 bits and the result saturates, instead of overflowing.
int iSNDdetunetolinear(int cents) {
  constexpr int64_t kHighestBase = int64_t(1) << 40;
  // Starts from 4096 (1.0) and shifts once per whole octave, leaving a remainder within -1199 to
  // 1199 cents.
  int64_t r = 4096;
  for (; cents >= 1200; cents -= 1200)
    if (r < kHighestBase) r <<= 1;
  while (cents < -1199) cents += 1200, r >>= 1;
  // 13981 turns cents into 1/256 octaves with 16 fraction bits: 600 cents gives index 127, and
  // 4096 * (105 + 256) / 256 = 5776.
  const int64_t scaled = int64_t(cents) * 13981;
  const int i = scaled < -0xFF0000 ? -255 : int(scaled >> 16);
  // A negative remainder is read from the octave below, and the extra shift halves it: -600 cents
  // gives index 128 and 4096 * 362 / 512 = 2896.
  const int64_t linear = i >= 0 ? (r * (sndcents[i] + 256)) >> 8 : (r * (sndcents[256 + i] + 256)) >> 9;
  return int(std::min<int64_t>(linear, INT_MAX));
}

// ---- Placement ---------------------------------------------------------------------------------

uint16_t SNDI_pantoazimuth(int pan) { return sndpantoazimuthtab[std::clamp(pan, 0, 127)]; }
FoldDownTarget SNDI_folddowntarget() { return g_target; }

void SNDI_spkrconfig() {
  SNDGLOBALSTATE& gs = GS();
  const int total = SNDSYSI_totaloutputchannels();
  const float layouts[4][5] = {{0}, {90, 270}, {45, 135, 225, 315}, {0, 45, 135, 225, 315}};
  int row = 1;
  // Output counts between layouts use the smaller one: three outputs get the stereo pair, five get
  // quad.
  if (total <= 1) {
    g_target = FOLDDOWNTARGET_MONO, row = 0, g_numspeakers = 1;
  } else if (total <= 3) {
    g_target = FOLDDOWNTARGET_STEREO, row = 1, g_numspeakers = 2;
  } else if (total <= 5) {
    g_target = FOLDDOWNTARGET_QUAD, row = 2, g_numspeakers = 4;
  } else {
    g_target = FOLDDOWNTARGET_5POINT1, row = 3, g_numspeakers = 5;
  }
  std::memcpy(g_speakers, layouts[row], sizeof(g_speakers));
  uint16_t(&cfg)[6][6] = gs.srcchancfg3d;
  std::memset(cfg, 0, sizeof(cfg));
  // Stereo sources sit fully left and right on two outputs, and 45 degrees off the front
  // otherwise.
  if (gs.sso.set.outputchannels == 2) {
    cfg[1][0] = 0xC000, cfg[1][1] = 0x4000;
  } else {
    cfg[1][0] = 0xE000, cfg[1][1] = 0x2000;
  }
  const uint16_t(&v)[6][6] = gs.sso.set.virtualspkrcfg3d;
  cfg[2][0] = v[2][2], cfg[2][1] = v[2][0], cfg[2][2] = v[2][1];
  const uint16_t quad[4] = {0xE000, 0x2000, 0xA000, 0x6000};
  const uint16_t five[6] = {0xE000, 0, 0x2000, 0xA000, 0x6000, 0};
  std::memcpy(cfg[3], quad, sizeof(quad));
  // The five-channel row leaves out the last zero, which only the six-channel row has.
  std::memcpy(cfg[4], five, 5 * sizeof(uint16_t));
  std::memcpy(cfg[5], five, sizeof(five));
}

void SNDI_equalpower(SNDGAINPAIR* out, float theta1, float theta2, float azimuth) {
  // Maps theta2..theta1 onto a quarter circle, so the squared gains sum to 1: at theta1 the gains
  // are 1 and 0, halfway both are about 0.707. The two angles must differ.
  const double t = (azimuth - theta2) / (theta1 - theta2) * std::numbers::pi / 2;
  out->gain1 = float(std::sin(t));
  out->gain2 = float(std::cos(t));
}

void SNDI_precalcaztospkrvol() {
  const int channels = std::max(1, SNDSYSI_totaloutputchannels());
  // Pointer and table count change together under the lock. After a failed allocation the count is
  // 0 and lookups return silence.
  SNDSYS_entercritical();
  g_aztospkr = static_cast<uint8_t*>(SNDMEMI_allocz(channels * 256));
  g_aztables = g_aztospkr ? channels : 0;
  SNDSYS_leavecritical();
  if (!g_aztospkr) return;
  std::memset(g_aztospkr, 0, size_t(channels) * 256);
  const int n = g_numspeakers;
  const float* p = g_speakers;
  for (int k = 0; k < 256; ++k) {
    // k is the high byte of an azimuth, so entry 64 stands for 90 degrees.
    const float a = float(k) * 360.0f / 256.0f;
    if (channels == 1 || n == 1) {
      for (int ch = 0; ch < channels; ++ch) g_aztospkr[ch * 256 + k] = 127;
      continue;
    }
    // Starts with the pair that spans the front, the last speaker taken as a negative angle so the
    // interval does not break at 0.
    int i1 = 0, i2 = n - 1;
    float t1 = p[0], t2 = p[n - 1] - 360.0f, az = a;
    if (a <= p[0]) {
      if (n > 4) i2 = 1, t2 = p[1];
    } else if (a >= p[n - 1]) {
      // Brought below zero to match t2: with speakers at 90 and 270, entry 224 is 315 degrees, or
      // -45, and the pair gets 98 and 236.
      az = a - 360.0f;
    } else {
      for (int s = 0; s + 1 < n; ++s) {
        if (a >= p[s] && a <= p[s + 1]) i1 = s, i2 = s + 1, t1 = p[s], t2 = p[s + 1];
      }
    }
    SNDGAINPAIR g;
    SNDI_equalpower(&g, t1, t2, az);
    if (i1 < channels) g_aztospkr[i1 * 256 + k] = uint8_t(std::lround(std::fabs(g.gain1) * 255.0f));
    if (i2 < channels) g_aztospkr[i2 * 256 + k] = uint8_t(std::lround(std::fabs(g.gain2) * 255.0f));
  }
}

void SNDI_freespkrtable() {
  SNDSYS_entercritical();
  SNDMEMI_free(g_aztospkr);
  g_aztospkr = nullptr;
  g_aztables = 0;
  SNDSYS_leavecritical();
}

void SNDI_aztospkrvol(uint16_t azimuth, float balances[6]) {
  for (int i = 0; i < 6; ++i) balances[i] = 0.0f;
  // Channels without a table keep the 0 set above.
  for (int i = 0; i < g_aztables && i < 6; ++i) balances[i] = float(g_aztospkr[i * 256 + (azimuth >> 8)]) / 255.0f;
  // The sixth channel, the LFE, takes no share of positioned sound.
  if (g_target == FOLDDOWNTARGET_5POINT1) balances[5] = 0.0f;
}

void SNDI_buildspeakertables() {
  SNDI_spkrconfig();
  SNDI_precalcaztospkrvol();
}

void SNDI_freespeakertables() { SNDI_freespkrtable(); }

void Snd::Util::SetDefaultAzimuths(CHANPUB* master) {
  const int n = NumChan(*master);
  for (int i = 0; i < n; ++i) {
    // The table holds high bytes, hence the shift; the channel count must not exceed 6.
    SNDI_voice(master->voices[i]).azimuth = uint16_t(gAzimuthFoldDownLut[g_target][n - 1][i] << 8);
  }
}

int SNDI_validrendermode(int* index, const SNDIPATCHHEADER* pph) {
  const SNDSYSSET& set = GS().sso.set;
  const int p = pph->rendermode;
  while (*index < set.numrendermodes) {
    // The index moves on even when a mode is rejected, so a caller can call again to try the modes
    // after the one returned.
    const int m = set.rendermode[(*index)++];
    // Each bit group filters by the patch's bits if it has any there; otherwise the mode's own
    // bits are taken.
    int result = (p & 0x70C) ? (m & p & 0x70C) : (m & 0x70C);
    if (result == 0) continue;
    if (p & 0x060) {
      // A patch of 0x220 against a mode of 0x240 agrees on 0x200 but not in this group, so the
      // mode is passed over.
      if (!(m & p & 0x060)) continue;
      result |= m & p & 0x060;
    } else {
      result |= m & 0x060;
    }
    return result;
  }
  return 0;
}
