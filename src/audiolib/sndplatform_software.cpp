// Software voices: sounds of the software render mode, played by the main-CPU mixer through its
// entry slots, with the per-voice controls only that mixer has (time stretch, filters).
#include <iterator>
#include <type_traits>

#include "audiolib/mixer.h"
#include "audiolib/sndplatform_local.h"

using namespace snddrv;

namespace snddrv {

// The set-up shared by every software sound once its channels are given their data: pitch, time
// stretch and filters, then every channel starts together.
int StartSoftwareChannels(int master, int timemult, int lowpass, int highpass) {
  SNDPLATFORM_setpitch(master);
  SNDPLATFORM_timemult(master, timemult);
  SNDPLATFORM_lowpass(master, lowpass);
  SNDPLATFORM_highpass(master, highpass);
  for (int i = 0; i < NumChan(master); ++i) gSndMixer.play(MixVoice(ChannelVoice(master, i)));
  return 0;
}

// Sample data for the software mixer is read from main memory; without it nothing can play.
int PlaySoftware(const SNDIPATCHHEADER& h, const uint8_t* sampledata, int master, int timemult, int lowpass,
                 int highpass) {
  if (!gSndMixer.playinit || !gSndMixer.play || !sampledata) return SNDERR_NOVOICE;
  for (int i = 0; i < NumChan(master); ++i) {
    const int v = ChannelVoice(master, i);
    gSndMixer.playinit(MixVoice(v), h.samplerep, 1, sampledata + h.sampleoffset[i],
                       sampledata + h.sampleoffset[0] + h.loopoffset[i], h.ptimestretchdata[i], h.numchan,
                       h.totalframes, h.sustainstart, h.sustainend, nullptr, nullptr, h.platformver, i,
                       h.timestretchsize[i]);
    Snd::Hal::SetPan(v);
  }
  return StartSoftwareChannels(master, timemult, lowpass, highpass);
}

}  // namespace snddrv

SNDMIXERENTRY gSndMixer{};

void* Snd::Hal::SetCustomFx(GlobalFxProcessor* fx, const void* fxdefinition, int size) {
  if (!gSndMixer.initreverb) return nullptr;
  return gSndMixer.initreverb(GS().sso.set.outputrate, fx->busId, fxdefinition, size);
}
void* Snd::Hal::Reset(GlobalFxProcessor* fx) {
  return gSndMixer.restorereverb ? gSndMixer.restorereverb(fx->busId, fx->instanceHandle) : nullptr;
}
bool MIX_anybuseffect() { return gSndMixer.anybuseffect && gSndMixer.anybuseffect(); }

int SNDPLATFORM_timemult(int voice, int timemult) {
  ForSoftwareChannels(voice, [timemult](int mv, int) { MIX_settimemult(mv, timemult); });
  return 0;
}

// The cutoff in Hz becomes the one-pole coefficient: cutoff / half the output rate.
int SNDPLATFORM_lowpass(int voice, int cutoff) {
  const float x = float(cutoff) / float(GS().sso.set.outputrate / 2);
  ForSoftwareChannels(voice, [x](int mv, int) { MIX_setlowpass(mv, x); });
  return 0;
}

int SNDPLATFORM_highpass(int voice, int cutoff) {
  ForSoftwareChannels(voice, [cutoff](int mv, int) { MIX_sethighpass(mv, cutoff); });
  return 0;
}

// A filter the mixer could not add is reported with its failure. A sound is filtered on all its
// channels or on none: the channels that took the filter before one failed give it back (a new
// filter goes before those of its priority, so the removal by priority takes that one).
int SNDPLATFORM_filteradd(int voice, SNDFILTERDEF* def) {
  if (IsDsp(voice)) return SNDERR_NOTAPPLICABLE;
  int result = 0;
  int added[std::extent_v<decltype(CHANPUB::voices)>];
  size_t count = 0;
  ForSoftwareChannels(voice, [&](int mv, int channel) {
    if (result < 0 || count == std::size(added)) return;
    result = MIX_filteradd(mv, channel, def);
    if (result >= 0) added[count++] = mv;
  });
  if (result < 0) {
    for (size_t i = 0; i < count; ++i) MIX_filterremove(added[i], def->priority);
  }
  return result < 0 ? result : 0;
}

int SNDPLATFORM_filterremove(int voice, int priority) {
  ForSoftwareChannels(voice, [priority](int mv, int) { MIX_filterremove(mv, priority); });
  return 0;
}

void SNDDRV_mixvoicefree(int mixvoice) { SNDVOICEI_free(GS().sso.set.voicesdsp + mixvoice); }

int SNDDRV_getmastervoice(int mixvoice) { return Master(GS().sso.set.voicesdsp + mixvoice); }

int SNDDRV_getsamplechan(int mixvoice) {
  const int voice = GS().sso.set.voicesdsp + mixvoice;
  const int master = Master(voice);
  for (int i = 0; i < NumChan(master); ++i) {
    if (ChannelVoice(master, i) == voice) return i;
  }
  return 0;
}
