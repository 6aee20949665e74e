#pragma once
// Starts the audio library over the hosted voice engine with a test heap; the audio clock moves
// only when a test runs frames, and the output is captured as stereo samples.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audiolib/sndplatform.h"
#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax_host.h"

class AudioFixture : public ::testing::Test {
 protected:
  // Output modes: mono, stereo or Pro Logic II (four channels).
  void Start(Snd::OutputMode mode = Snd::OUTPUTMODE_STEREO) {
    if (Snd::System::IsInited()) Snd::System::Restore();
    SNDPLATFORMHOST_setinitresult(0);
    ASSERT_EQ(Snd::System::SetOutputMode(mode), Snd::RESULT_OK);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.updateperiod = -1.0f;
    opts.set.stealequalpriorityvoices = 1;
    opts.vec.aramalloc = nullptr;
    opts.vec.aramfree = nullptr;
    SNDSYS_setopts(&opts);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, m_heap.data(), int(m_heap.size()));
    ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
    AXHostSetCapture(
        [](const int16_t* stereo, uint32_t samples, void* self) {
          auto& out = static_cast<AudioFixture*>(self)->m_output;
          out.insert(out.end(), stereo, stereo + 2 * samples);
        },
        this);
  }
  void TearDown() override {
    AXHostSetCapture(nullptr, nullptr);
    if (Snd::System::IsInited()) Snd::System::Restore();
  }
  // Audio frames of 5 ms; the 100 Hz server runs on every second one.
  void RunFrames(uint32_t frames) { AXHostRunFrames(frames); }
  void RunSeconds(double seconds) { RunFrames(uint32_t(seconds * AI_FRAMES_PER_SECOND + 0.5)); }

  // Reserves the voices of a sound and sets them up as the patch player does: full volume, no
  // envelope movement, dry level 127, unity pitch. Answers the master, or the reservation's failure.
  int NewSound(int channels, int priority, uint16_t rendermode = 0x200, int* handle = nullptr) {
    int lo = 0, hi = 0;
    SNDPLATFORM_getvoicerange(rendermode, &lo, &hi);
    int h = -1;
    const int master = SNDVOICEI_alloc(channels, priority, &h, lo, hi);
    if (handle) *handle = h;
    if (master < 0) return master;
    CHANPUB& m = SNDI_voice(master);
    m.numchan = uint8_t(channels);
    m.progpitch = 4096;
    m.timemult = 4096;
    m.detunepitch = 0;
    m.sustainend = -1;
    for (int i = 0; i < channels; ++i) {
      CHANPUB& c = SNDI_voice(m.voices[i]);
      c.rendermode = rendermode;
      c.builtinvol = 127;
      c.programmedVol = 1.0f;
      c.envvol = 127 << 16;
      c.envduration = 0;
      c.envpertick = 0;
      c.drylevel = 127;
      c.fadePer100Hz = 0;
      c.isLfe = 0;
      c.paenvelope = nullptr;
      c.pvoltable = c.pvollfo = c.ppitchlfo = c.pbendtable = nullptr;
      c.pitchbend = 64;
      c.numchan = uint8_t(channels);
    }
    Snd::Util::SetDefaultAzimuths(&m);
    iSNDcalcpitch(master);
    for (int i = 0; i < channels; ++i) iSNDcalcvol(m.voices[i]);
    return master;
  }

  std::vector<uint8_t> m_heap = std::vector<uint8_t>(512 * 1024);
  std::vector<int16_t> m_output;  // interleaved left, right
};
