#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sfilter.h"
#include "audiolib/sndaram.h"
#include "audiolib/sndmem.h"
#include "fixture.h"
#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ax.h"

namespace {

class Driver : public AudioFixture {
 protected:
  // A 16-bit PCM sample (big-endian, as the voice engine reads it) put in audio RAM.
  uint32_t UploadPcm(const std::vector<int16_t>& samples) {
    m_bytes.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
      m_bytes[2 * i] = uint8_t(uint16_t(samples[i]) >> 8);
      m_bytes[2 * i + 1] = uint8_t(samples[i]);
    }
    const uint32_t aram = SNDPLATFORM_memalloc(0, int(m_bytes.size()));
    EXPECT_NE(aram, 0u);
    const int dma = SNDPLATFORM_download(0, m_bytes.data(), aram, int(m_bytes.size()));
    EXPECT_GE(dma, 0);
    ARQHostWaitIdle();
    EXPECT_EQ(SNDPLATFORM_downloadcomplete(dma), 1);
    return aram;
  }
  SNDIPATCHHEADER PcmTimbre(int frames, int channels = 1) {
    SNDIPATCHHEADER h{};
    h.numchan = int8_t(channels);
    h.samplerep = 7;
    h.samplerate = 32000;
    h.totalframes = frames;
    h.sustainend = -1;
    h.paudioramaddr = &m_aram;
    return h;
  }
  const AXVPB* Ax(int voice) { return static_cast<const AXVPB*>(SNDDRV_voicestate(voice).paxvpb); }

  std::vector<uint8_t> m_bytes;
  uint32_t m_aram = 0;
};

TEST_F(Driver, AxPriorityFollowsTheSoundsPriority) {
  const int kCases[][2] = {{101, 31}, {0, 1}, {99, 30}, {50, 16}, {3, 1}, {100, 30}};
  for (const auto& c : kCases) EXPECT_EQ(SNDDRV_axpriority(c[0]), uint32_t(c[1])) << c[0];
}

TEST_F(Driver, CapabilitiesAndLatency) {
  Start();
  EXPECT_EQ(SNDPLATFORM_outputlatency(), -15);
  int lo = -1, hi = -1;
  SNDPLATFORM_getvoicerange(0x200, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 48);
  // The software mixer started for the default render modes: its eight voices lie above.
  SNDPLATFORM_getvoicerange(0x004, &lo, &hi);
  EXPECT_EQ(lo, 48);
  EXPECT_EQ(hi, 56);
  EXPECT_EQ(SNDDRV_mixeractive(), 1);
}

TEST_F(Driver, TheServerRunsOnEverySecondFrame) {
  Start();
  const uint32_t before = SNDSYSI_globalstate().audiotick;
  RunSeconds(1.0);
  EXPECT_EQ(SNDDRV_framecount(), 200u);
  EXPECT_EQ(SNDSYSI_globalstate().audiotick - before, 100u);
}

TEST_F(Driver, AOneShotLoopsOnSilenceUntilTheServeFreesIt) {
  Start();
  m_aram = UploadPcm(std::vector<int16_t>(320, 1000));  // 10 ms
  const int master = NewSound(1, 50);
  ASSERT_GE(master, 0);
  const SNDIPATCHHEADER h = PcmTimbre(320);
  ASSERT_EQ(SNDPLATFORM_playtimbre(&h, nullptr, master, 4096, 0, 0), 0);
  const AXVPB* vpb = Ax(master);
  ASSERT_NE(vpb, nullptr);
  EXPECT_EQ(vpb->pb.addr.loopFlag, 0);
  const uint32_t silent = vpb->pb.addr.loopAddr;  // the silent block, outside the sample
  EXPECT_TRUE(silent + 640 <= m_aram / 2 || silent >= m_aram / 2 + 320) << silent;
  for (uint32_t i = 0; i < 1280; ++i) ASSERT_EQ(ARHostGetMemory()[silent * 2 + i], 0) << i;
  EXPECT_EQ(vpb->pb.addr.currentAddr, m_aram / 2);
  EXPECT_EQ(vpb->pb.addr.endAddr, m_aram / 2 + 319 - 2);
  EXPECT_EQ(vpb->pb.format, AX_PB_FORMAT_PCM16);
  EXPECT_EQ(SNDDRV_voicestate(master).state, 1);
  RunFrames(8);
  EXPECT_EQ(SNDI_voice(master).status, 0);
  EXPECT_EQ(SNDDRV_voicestate(master).paxvpb, nullptr);
  EXPECT_EQ(SNDDRV_voicestate(master).sampleaddr, -1);
}

TEST_F(Driver, WhenTheEngineDropsOneChannelTheWholeSoundStops) {
  Start();
  m_aram = UploadPcm(std::vector<int16_t>(3200, 500));
  int handle = -1;
  const int master = NewSound(2, 0, 0x200, &handle);
  ASSERT_GE(master, 0);
  SNDIPATCHHEADER h = PcmTimbre(1600, 2);
  h.sustainend = 1599;
  h.sustainstart = 0;
  ASSERT_EQ(SNDPLATFORM_playtimbre(&h, nullptr, master, 4096, 0, 0), 0);
  const int sibling = SNDI_voice(master).voices[1];
  EXPECT_EQ(Ax(master)->priority, 1u);
  // Every other engine voice taken at the top priority, then one more: one of ours goes.
  std::vector<AXVPB*> others;
  while (AXVPB* v = AXAcquireVoice(AX_PRIORITY_HIGHEST, nullptr, 0)) {
    others.push_back(v);
    if (!SNDDRV_voicestate(master).paxvpb || SNDDRV_voicestate(sibling).freenextframe) break;
  }
  EXPECT_EQ(SNDVOICEI_get(handle), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDI_voice(master).status, 0);
  EXPECT_EQ(SNDI_voice(sibling).status, 0);
  const bool masterDropped = SNDDRV_voicestate(master).paxvpb == nullptr;
  const int kept = masterDropped ? sibling : master;
  EXPECT_EQ(SNDDRV_voicestate(kept).freenextframe, 1);
  EXPECT_NE(SNDDRV_voicestate(kept).paxvpb, nullptr);
  RunFrames(2);  // one 10 ms tick
  EXPECT_EQ(SNDDRV_voicestate(kept).paxvpb, nullptr);
  EXPECT_EQ(SNDDRV_voicestate(kept).freenextframe, 0);
  for (AXVPB* v : others) AXFreeVoice(v);
}

TEST_F(Driver, MonoOutputGivesDspVoicesEqualGainsOnBothSides) {
  Start(Snd::OUTPUTMODE_MONO);
  m_aram = UploadPcm(std::vector<int16_t>(640, 0));
  const int master = NewSound(1, 50);
  ASSERT_GE(master, 0);
  const SNDIPATCHHEADER h = PcmTimbre(640);
  ASSERT_EQ(SNDPLATFORM_playtimbre(&h, nullptr, master, 4096, 0, 0), 0);
  const SNDDRVVOICESTATE s = SNDDRV_voicestate(master);
  EXPECT_NEAR(s.balances[0], 0.7071, 1e-4);
  EXPECT_NEAR(s.balances[1], 0.7071, 1e-4);
  EXPECT_EQ(SNDPLATFORM_filteradd(master, nullptr), SNDERR_NOTAPPLICABLE);
}

// Four channels: the front pair on the main bus and the rear pair on aux B, from the surround
// table's row of the azimuth, reached after the 10 ms ramps.
TEST_F(Driver, FourChannelModeTakesTheSurroundRow) {
  Start(Snd::OUTPUTMODE_PROLOGIC2);
  m_aram = UploadPcm(std::vector<int16_t>(3200, 0));
  const struct {
    uint16_t azimuth;
    uint16_t l, r, ls, rs;
  } kRows[] = {{0x0000, 23170, 23170, 0, 0},
               {0x4000, 0, 23170, 11357, 20196},
               {0x8000, 0, 0, 23170, 23170},
               {0xC000, 23170, 0, 20196, 11357}};
  for (const auto& row : kRows) {
    const int master = NewSound(1, 50);
    ASSERT_GE(master, 0);
    SNDI_voice(master).azimuth = row.azimuth;
    const SNDIPATCHHEADER h = PcmTimbre(3200);
    ASSERT_EQ(SNDPLATFORM_playtimbre(&h, nullptr, master, 4096, 0, 0), 0);
    RunFrames(6);
    const AXVPB* vpb = Ax(master);
    ASSERT_NE(vpb, nullptr);
    EXPECT_EQ(vpb->pb.mix.vL, row.l) << row.azimuth;
    EXPECT_EQ(vpb->pb.mix.vR, row.r) << row.azimuth;
    EXPECT_EQ(vpb->pb.mix.vAuxBL, row.ls) << row.azimuth;
    EXPECT_EQ(vpb->pb.mix.vAuxBR, row.rs) << row.azimuth;
    EXPECT_EQ(vpb->pb.mix.vDeltaL, 0);
    EXPECT_TRUE(vpb->pb.mixerCtrl & AX_MIXCTRL_4CHANNEL);
    EXPECT_EQ(vpb->pb.ve.currentVolume, 32766);  // full volume at dry level 127
    SNDPLATFORM_stop(master);
  }
}

TEST_F(Driver, ATransferPendingForTwoSecondsIsPostedAgain) {
  Start();
  ARQHostWaitIdle();
  static uint8_t data[256] = {1, 2, 3};
  const uint32_t aram = SNDPLATFORM_memalloc(0, 256);
  ARQHostSetHold(true);
  const int dma = SNDPLATFORM_download(0, data, aram, 256);
  ASSERT_GE(dma, 0);
  EXPECT_EQ(SNDPLATFORM_downloadcomplete(dma), 0);
  const int reposts = SNDPLATFORMHOST_reposts();
  SNDSYSI_globalstate().audiotick = SNDSYSI_globalstate().audiotick + 200;
  EXPECT_EQ(SNDPLATFORM_downloadcomplete(dma), 0);
  EXPECT_EQ(SNDPLATFORMHOST_reposts(), reposts);
  SNDSYSI_globalstate().audiotick = SNDSYSI_globalstate().audiotick + 1;
  EXPECT_EQ(SNDPLATFORM_downloadcomplete(dma), 0);
  EXPECT_EQ(SNDPLATFORMHOST_reposts(), reposts + 1);
  ARQHostSetHold(false);
  ARQHostWaitIdle();
  EXPECT_EQ(SNDPLATFORM_downloadcomplete(dma), 1);
  EXPECT_EQ(ARHostGetMemory()[aram + 1], 2);
}

// With every slot pending a new transfer is refused, never put in a pending slot.
TEST_F(Driver, ASixtyFifthPendingTransferIsRefused) {
  Start();
  ARQHostWaitIdle();
  static uint8_t data[SNDDRV_DMASLOTS + 1][32];
  const uint32_t aram = SNDPLATFORM_memalloc(0, 32 * (SNDDRV_DMASLOTS + 1));
  ARQHostSetHold(true);
  std::vector<int> handles;
  for (int i = 0; i < SNDDRV_DMASLOTS; ++i) {
    data[i][0] = uint8_t(i + 1);
    handles.push_back(SNDPLATFORM_download(0, data[i], aram + 32 * uint32_t(i), 32));
    ASSERT_GE(handles.back(), 0);
  }
  EXPECT_EQ(SNDPLATFORM_download(0, data[SNDDRV_DMASLOTS], aram + 32 * SNDDRV_DMASLOTS, 32), SNDERR_NOVOICE);
  ARQHostSetHold(false);
  ARQHostWaitIdle();
  for (int i = 0; i < SNDDRV_DMASLOTS; ++i) {
    EXPECT_EQ(SNDPLATFORM_downloadcomplete(handles[size_t(i)]), 1);
    EXPECT_EQ(ARHostGetMemory()[aram + 32 * uint32_t(i)], uint8_t(i + 1));
  }
  EXPECT_GE(SNDPLATFORM_download(0, data[SNDDRV_DMASLOTS], aram + 32 * SNDDRV_DMASLOTS, 32), 0);
}

// A transfer still queued when the library is restored is taken back: its source may be gone
// before the queue would serve it, and the next start posts through its slot again.
TEST_F(Driver, RestoreTakesBackTheTransfersStillQueued) {
  Start();
  ARQHostWaitIdle();
  static uint8_t zeros[256] = {};
  const uint32_t aram = SNDPLATFORM_memalloc(0, 256);
  ASSERT_GE(SNDPLATFORM_download(0, zeros, aram, 256), 0);
  ARQHostWaitIdle();
  ARQHostSetHold(true);
  {
    std::vector<uint8_t> freedAfterRestore(256, 0xA5);
    ASSERT_GE(SNDPLATFORM_download(0, freedAfterRestore.data(), aram, 256), 0);
    Snd::System::Restore();
  }
  ARQHostSetHold(false);
  ARQHostWaitIdle();
  EXPECT_EQ(ARHostGetMemory()[aram], 0);
  EXPECT_EQ(ARHostGetMemory()[aram + 255], 0);
}

TEST_F(Driver, TheSilentBlockAndTheBaseAreZeroed) {
  Start();
  ARQHostWaitIdle();
  const uint8_t* mem = ARHostGetMemory();
  const uint32_t base = ARGetBaseAddress();
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(mem[base + i], 0) << i;
}

}  // namespace

namespace {

// A client filter that passes its input on; only its place in the chains is looked at.
SFILTERNODE g_passTemplate;
void InitPass(void* state, int, int) { SFILTER_createAMPLF(static_cast<AMPLFSTATE*>(state)); }

// Client filters of `priority` in the software voices' chains.
int ChainedFilters(int priority) {
  int count = 0;
  for (int v = 0; v < MIXI_state().mc.inputchannels; ++v)
    for (const SFILTERNODE* n = MIX_voice(v).filterhead; n; n = n->pfnnext) count += n->priority == priority;
  return count;
}

// The largest block the library heap gives now.
int LargestHeapBlock() {
  int low = 0, high = 1 << 20;
  while (low < high) {
    const int size = (low + high + 1) / 2;
    void* p = SNDMEMI_allocz(size);
    if (p) {
      SNDMEMI_free(p);
      low = size;
    } else {
      high = size - 1;
    }
  }
  return low;
}

class Filters : public Driver {
 protected:
  void SetUp() override {
    Start();
    AMPLFSTATE pass;
    SFILTER_createAMPLF(&pass);
    g_passTemplate = pass.node;
  }
  // A filter whose state the heap holds once but not twice.
  SNDFILTERDEF FilterFittingOnce() {
    const int largest = LargestHeapBlock();
    return {1, largest / 2 + 64, kPriority, InitPass, g_passTemplate.filterfn, nullptr};
  }
  static constexpr int kPriority = 0x55;
};

// A sound takes a filter on all its channels and layers or on none: a refusal on a later channel
// or layer takes back what earlier ones took, and the refusal is the answer.
TEST_F(Filters, AFilterRefusedOnPartOfASoundIsTakenBackEverywhere) {
  int handle = -1;
  const int master = NewSound(2, 50, 0x004, &handle);
  ASSERT_GE(master, 48);
  const int largest = LargestHeapBlock();
  SNDFILTERDEF once = FilterFittingOnce();
  EXPECT_EQ(SNDPLATFORM_filteradd(master, &once), SNDERR_NOMEMORY);
  EXPECT_EQ(ChainedFilters(kPriority), 0);
  EXPECT_EQ(LargestHeapBlock(), largest);  // the first channel's state was freed

  // Two one-channel layers of one sound: the second layer finds no room.
  int layered = -1, unused = -1;
  const int first = NewSound(1, 50, 0x004, &layered);
  const int second = NewSound(1, 50, 0x004, &unused);
  ASSERT_GE(first, 48);
  ASSERT_GE(second, 48);
  SNDI_voice(first).patchkey = SNDI_voice(second).patchkey = 77;
  EXPECT_EQ(SNDCTRL_filteradd(layered, &once), SNDERR_NOMEMORY);
  EXPECT_EQ(ChainedFilters(kPriority), 0);
  EXPECT_EQ(LargestHeapBlock(), largest);

  // A small filter goes onto both layers.
  SNDFILTERDEF small = once;
  small.statesize = int(sizeof(AMPLFSTATE));
  EXPECT_GE(SNDCTRL_filteradd(layered, &small), 0);
  EXPECT_EQ(ChainedFilters(kPriority), 2);
}

// A DSP layer cannot take a filter: the sound answers that, though its software layer could.
TEST_F(Filters, ALayerThatCannotTakeTheFilterIsTheAnswer) {
  int handle = -1, other = -1;
  const int dsp = NewSound(1, 50, 0x200, &handle);
  const int software = NewSound(1, 50, 0x004, &other);
  ASSERT_GE(dsp, 0);
  ASSERT_GE(software, 48);
  SNDI_voice(dsp).patchkey = SNDI_voice(software).patchkey = 78;
  SNDFILTERDEF small{1, int(sizeof(AMPLFSTATE)), kPriority, InitPass, g_passTemplate.filterfn, nullptr};
  EXPECT_EQ(SNDCTRL_filteradd(handle, &small), SNDERR_NOTAPPLICABLE);
  EXPECT_EQ(ChainedFilters(kPriority), 0);
}

}  // namespace
