// Banks added from memory, removed and played; the file and memory loaders; refused banks; a
// written bank loaded from a disc root and played on DSP voices into a WAV.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "audiolib/mixer.h"
#include "audiolib/sndbankload.h"
#include "audiolib/xadec.h"
#include "bank_fixture.h"
#include "corelib/filesys.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "testing/shell.h"
#include "testing/tempdisc.h"
#include "writers/layer3variant.h"
#include "writers/mtcodec.h"
#include "writers/sndbankforms.h"
#include "writers/xaadpcm.h"

namespace {

namespace fs = std::filesystem;
using tools::PatchWriter;

std::vector<uint8_t> TwoSampleBank() {
  tools::BankWriter bw(3);
  tools::BankSample pcm;
  pcm.samples = SineWave(16000, 1000, 32000);
  bw.AddSamplePatch(0, pcm);
  tools::BankSample adpcm;
  adpcm.codec = tools::BankSample::kAdpcm;
  adpcm.rate = 16000;
  adpcm.samples = SineWave(8000, 500, 16000);
  bw.AddSamplePatch(2, adpcm);  // entry 1 stays empty
  return bw.Finish();
}

std::vector<uint8_t> MainMemoryBank() {
  tools::BankWriter bw(1);
  tools::BankSample s;
  s.mainMemory = true;
  s.samples = SineWave(100, 1000, 32000);
  bw.AddSamplePatch(0, s);
  return bw.Finish();
}

class Banks : public BankFixture {
 protected:
};

TEST_F(Banks, ABankWithoutSampleDataNeedsNoAudioRam) {
  Start();
  const int before = AramBlocks();
  int result = 0;
  const int b = Add(MainMemoryBank(), &result);
  EXPECT_EQ(result, 8);
  EXPECT_GE(b, 0);
  EXPECT_EQ(AramBlocks(), before);
  SNDSAMPLEFORMAT sf;
  SNDSAMPLEATTR sa;
  SNDSAMPLEDESC sd;
  ASSERT_EQ(SNDBANK_patchinfo(b, 0, &sf, &sa, &sd), 0);
  EXPECT_EQ(sa.rendermode, 0x004);
  EXPECT_EQ(sd.totalframes, 100u);
  ASSERT_NE(sd.psamples[0], nullptr);
  EXPECT_EQ(std::memcmp(sd.psamples[0], tools::Pcm16BE(SineWave(100, 1000, 32000)).data(), 200), 0);
}

TEST_F(Banks, BadPatchNumbersAndEmptyEntriesAnswerBadHandle) {
  Start();
  int result = 0;
  const int b = Add(TwoSampleBank(), &result);
  EXPECT_EQ(result, 7);
  for (int patch : {-1, 1, 3, 512}) EXPECT_EQ(Play(b, patch), SNDERR_BADHANDLE) << patch;
  EXPECT_EQ(Play(b + 1, 0), SNDERR_BADHANDLE);
  EXPECT_EQ(Play(-1, 0), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDbankremove(b + 1), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDBANKI_valid(99), SNDERR_BADHANDLE);
}

TEST_F(Banks, AHeaderCopyLetsTheImageGo) {
  Start();
  const int b = Add(TwoSampleBank());
  ASSERT_GE(b, 0);
  const int size = SNDbankheadersize(b);
  ASSERT_GT(size, 20);
  std::vector<uint8_t> header(static_cast<size_t>(size));
  ASSERT_EQ(SNDbankheadercopy(header.data(), b), 0);
  std::memset(m_images.back().data(), 0xEE, m_images.back().size());
  m_images.back().clear();
  m_images.back().shrink_to_fit();
  const int h = Play(b, 2);
  ASSERT_GE(h, 0);
  EXPECT_EQ(SNDI_voice(SNDVOICEI_get(h)).samplerep, 18);
  SNDSAMPLEFORMAT sf;
  SNDSAMPLEATTR sa;
  SNDSAMPLEDESC sd;
  ASSERT_EQ(SNDBANK_patchinfo(b, 0, &sf, &sa, &sd), 0);
  EXPECT_EQ(sf.samplerate, 32000);
}

TEST_F(Banks, RemovingAllBanksStopsTheirSounds) {
  Start();
  const int before = AramBlocks();
  const int a = Add(TwoSampleBank());
  const int b = Add(TwoSampleBank());
  ASSERT_GE(a, 0);
  ASSERT_NE(a, b);
  const int ha = Play(a, 0), hb = Play(b, 2);
  ASSERT_GE(ha, 0);
  ASSERT_GE(hb, 0);
  EXPECT_EQ(SNDbankremove(-1), 0);
  EXPECT_EQ(SNDover(ha), 1);
  EXPECT_EQ(SNDover(hb), 1);
  EXPECT_EQ(SNDBANKI_valid(a), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDBANKI_valid(b), SNDERR_BADHANDLE);
  EXPECT_EQ(AramBlocks(), before);
}

TEST_F(Banks, CorruptedBanksAreRefused) {
  Start();
  const std::vector<uint8_t> good = TwoSampleBank();
  const uint32_t hdrsize = corelib::LoadBE<uint32_t>(good.data() + 8);
  const uint32_t patch0 = 20 + corelib::LoadBE<uint32_t>(good.data() + 20);
  auto be32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { corelib::StoreBE<uint32_t>(v.data() + at, x); };
  // Finds the first tag `tag` of patch 0 and changes its value bytes.
  auto tagValue = [&](std::vector<uint8_t>& v, int tag) -> uint8_t* {
    SNDTAGINFO t{v.data() + patch0 + 4, 0, 0, nullptr, 0, v.data() + hdrsize};
    while (SNDI_gettag(&t) > 0) {
      if (t.tagtype == tag) return const_cast<uint8_t*>(t.tagptr);
    }
    return nullptr;
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> corrupt;
  };
  const Case kCases[] = {
      {"513 patches", [&](auto& v) { corelib::StoreBE<uint16_t>(v.data() + 6, 513); }},
      {"header beyond the bytes", [&](auto& v) { be32(v, 8, uint32_t(v.size() + 1)); }},
      {"samples beyond the bytes", [&](auto& v) { be32(v, 12, uint32_t(v.size())); }},
      {"table beyond the header", [&](auto& v) { corelib::StoreBE<uint16_t>(v.data() + 6, uint16_t(hdrsize)); }},
      {"patch offset outside", [&](auto& v) { be32(v, 20, hdrsize); }},
      {"not a patch", [&](auto& v) { v[patch0] = 'X'; }},
      {"tag length past the header", [&](auto& v) { tagValue(v, 132)[-1] = 0xFF; }},
      {"channels 9", [&](auto& v) { tagValue(v, 130)[0] = 9; }},
      {"rate 0", [&](auto& v) { std::memset(tagValue(v, 132), 0, 2); }},
      {"samples past the block", [&](auto& v) { tagValue(v, 133)[1] = 0x7F; }},
      {"sample offset before the block", [&](auto& v) { be32(v, size_t(tagValue(v, 136) - v.data()), 1); }},
      {"codebook one byte short",
       [&](auto& v) {
         SNDTAGINFO t{
             v.data() + 20 + 8 + corelib::LoadBE<uint32_t>(v.data() + 28) + 4, 0, 0, nullptr, 0, v.data() + hdrsize};
         while (SNDI_gettag(&t) > 0 && t.tagtype != 143) {
         }
         uint8_t* value = const_cast<uint8_t*>(t.tagptr);
         value[-1] = 32;    // the codebook's length loses its last byte,
         value[32] = 0xFF;  // which now ends the patch
       }},
      {"shorter than a head", [&](auto& v) { v.resize(12); }},
  };
  const int before = AramBlocks();
  for (const Case& c : kCases) {
    std::vector<uint8_t> bad = good;
    c.corrupt(bad);
    int result = 0;
    EXPECT_EQ(Add(bad, &result), SNDERR_BADDATA) << c.what;
    int handle = -1;
    std::vector<uint8_t> again = bad;
    EXPECT_EQ(SNDBANK_asyncloadmem(&handle, again.data(), int(again.size())), SNDERR_BADDATA) << c.what;
    EXPECT_EQ(AramBlocks(), before) << c.what;
    EXPECT_EQ(SNDBANKI_valid(0), SNDERR_BADHANDLE) << c.what;
  }
  EXPECT_EQ(SndErrToResult(SNDERR_BADDATA), Snd::RESULT_ERR_GENERAL);
}

// A main-memory timbre whose `bytes` of sample data end the header: codec, frames, channels, the
// loop and a loop offset tag; or the same as a generic patch.
struct SoftwareTimbre {
  const char* what;
  int codec;
  int frames;
  int bytes;
  int loopstart = -1, loopend = -1;
  int loopTag = 0;
  int loopOffset = 0;
  int channels = 1;
  bool generic = false;
  bool accepted = false;
  const std::vector<uint8_t>* data = nullptr;  // the timbre's bytes, of which `bytes` are given
};

// Three MT frames of 432 samples in either codec version.
std::vector<uint8_t> SndbankMtFrames(int version) {
  tools::MtWriter w(version, {});
  for (int n = 0; n < 3; ++n) {
    tools::MtFrameParams f;
    for (auto& s : f.subframes) s.symbols = tools::MtValues(std::vector<int>(108, n == 1 ? 2 : 0), false);
    w.Frame(f);
  }
  return w.Finish();
}

std::vector<uint8_t> SoftwareTimbreBank(const SoftwareTimbre& c) {
  tools::BankWriter bw(1);
  tools::ByteWriter& hdr = bw.Header();
  const size_t patchAt = hdr.Size();
  PatchWriter w = bw.BeginPatch(0);
  if (c.generic) {  // "GSTR" and version 1.0.0 in place of "PT" and its two bytes
    hdr.PatchBE<uint32_t>(patchAt, 0x47535452);
    hdr.U8(1).Fill(3);
  } else {
    w.Int(140, 0x004, 2);
  }
  w.Int(160, c.codec, 1).Int(130, c.channels, 1).Int(132, 32000, 2).Int(133, c.frames, 4);
  if (c.loopend >= 0) w.Int(134, c.loopstart, 4).Int(135, c.loopend, 4);
  if (c.loopTag) w.Int(c.loopTag, c.loopOffset, 4);
  const size_t offsetValue = hdr.Size() + 2;
  w.Int(136, 0, 4);
  const size_t offset1Value = hdr.Size() + 2;
  w.Int(137, 0, 4).End();
  hdr.Fill((4 - (hdr.Size() + size_t(c.bytes)) % 4) % 4);  // the data ends the 4-byte aligned header
  const size_t data = hdr.Size();
  if (c.data) {
    hdr.Bytes(std::span(*c.data).first(size_t(c.bytes)));
  } else {
    hdr.Fill(size_t(c.bytes), 0x11);
  }
  // Channel 1 shares channel 0's bytes: the extent is checked per channel.
  hdr.PatchBE<uint32_t>(offsetValue, uint32_t(data));
  hdr.PatchBE<uint32_t>(offset1Value, uint32_t(data));
  return bw.Finish();
}

// Every codec's data, and every channel's loop data, must lie inside the header before a
// software voice may read it: exact sizes for 16-bit PCM, 15 bytes for each started 28 frames of
// XA ADPCM, the MT speech frames read through (a looping timbre's lead up to the loop and its
// loop body in codec version 1), whole frames for the layer-3 variant, at least one byte for the
// other codecs of varying frame sizes.
TEST_F(Banks, SoftwareSamplesOfEveryCodecLieInsideTheHeader) {
  Start();
  const std::vector<uint8_t> mt0 = SndbankMtFrames(0), mt1 = SndbankMtFrames(1);
  const int mt0size = int(mt0.size()), mt1size = int(mt1.size());
  const SoftwareTimbre kCases[] = {
      {"pcm fits", 7, 100, 200, -1, -1, 0, 0, 1, false, true},
      {"pcm one byte short", 7, 100, 199},
      {"xa fits", 10, 56, 30, -1, -1, 0, 0, 1, false, true},
      {"xa a block short", 10, 57, 30},
      {"mt10 frames past the header", 4, 1000, 1},
      {"mt10 frames inside", 4, 1296, mt0size, -1, -1, 0, 0, 1, false, true, &mt0},
      {"mt10 frames a byte short", 4, 1296, mt0size - 1, -1, -1, 0, 0, 1, false, false, &mt0},
      {"mt5 loop lead and body inside", 22, 1296, mt1size, 432, 1295, 0, 0, 1, false, true, &mt1},
      {"mt5 loop body a byte short", 22, 1296, mt1size - 1, 0, 1295, 0, 0, 1, false, false, &mt1},
      {"mt10 at the end", 4, 1000, 0},
      {"mt5 at the end", 22, 1000, 0},
      {"mp3 at the end", 16, 1000, 0},
      {"layer3 at the end", 23, 1000, 0},
      // Layer-3 variant frames are walked: 0x11 bytes make frames of 1 + 120 bytes, and 1000
      // frames after the decoder's drop of 1105 take four of them.
      {"layer3 of two channels fits", 23, 1000, 4 * 121, -1, -1, 0, 0, 2, false, true},
      {"layer3 a byte short", 23, 1000, 4 * 121 - 1, -1, -1, 0, 0, 2},
      {"loop body inside", 10, 56, 60, 0, 27, 26, 30, 1, false, true},
      {"loop body past the header", 10, 56, 60, 0, 27, 26, 46},
      {"loop offset before the bank", 7, 100, 200, 10, 99, 26, -100000},
      {"loop offset of channel 1 outside", 7, 100, 200, 10, 99, 38, 0x100000, 2},
      {"loop offset of channel 1 unused", 7, 100, 200, -1, -1, 38, 0x100000, 1, false, true},
      {"generic fits", 10, 56, 30, -1, -1, 0, 0, 1, true, true},
      {"generic a block short", 10, 57, 30, -1, -1, 0, 0, 1, true},
  };
  for (const SoftwareTimbre& c : kCases) {
    int result = 0;
    const int b = Add(SoftwareTimbreBank(c), &result);
    if (c.accepted) {
      EXPECT_EQ(result, 8) << c.what;
      if (b >= 0) SNDbankremove(b);
    } else {
      EXPECT_EQ(result, SNDERR_BADDATA) << c.what;
    }
  }
}

// A user-data client sees each block of a DSP timbre twice when its bank is added (at the
// resolution of its audio-RAM address, then with every timbre) and a software timbre's once;
// a patch of two timbres with four blocks each is whole, a fifth block in one timbre is refused.
TEST_F(Banks, UserDataIsOfferedAtResolveAndAtAddAndCountedPerTimbre) {
  Start();
  static std::vector<std::pair<int, int>> s_offers;  // type, size
  s_offers.clear();
  const SNDUSERDATACLIENT client = [](SNDUSERDATACBINFO* info) { s_offers.emplace_back(info->type, info->size); };
  ASSERT_EQ(SNDUSERDATA_addclient(client), 0);
  tools::BankWriter bw(3);
  const uint32_t at = bw.AddSampleData(tools::Pcm16BE(SineWave(320, 500, 32000)));
  PatchWriter dsp = bw.BeginPatch(0);
  dsp.Int(132, 32000, 2).Int(133, 320, 4).Int(138, 0, 4).Data(20, std::vector<uint8_t>(3, 1));
  bw.SampleOffset(dsp, at);
  dsp.End();
  PatchWriter soft = bw.BeginPatch(1);
  soft.Int(140, 0x004, 2).Int(133, 0, 4).Data(20, std::vector<uint8_t>(5, 2));
  for (int k = 0; k < 3; ++k) soft.Data(20, std::vector<uint8_t>(1, 3));
  soft.EndTimbre().Int(140, 0x004, 2).Int(133, 0, 4);
  for (int k = 0; k < 4; ++k) soft.Data(20, std::vector<uint8_t>(7, 4));
  soft.End();
  PatchWriter five = bw.BeginPatch(2);
  five.Int(140, 0x004, 2).Int(133, 0, 4);
  for (int k = 0; k < 5; ++k) five.Data(20, std::vector<uint8_t>(1, 5));
  five.End();
  const std::vector<uint8_t> image = bw.Finish();
  const int b = Add(image);
  SNDUSERDATA_removeclient(client);
  ASSERT_EQ(b, SNDERR_BADDATA);  // patch 2's fifth block

  std::vector<uint8_t> fixed = image;
  corelib::StoreBE<uint32_t>(fixed.data() + 20 + 8, 0);  // patch 2 left out
  ASSERT_EQ(SNDUSERDATA_addclient(client), 0);
  s_offers.clear();
  const int good = Add(fixed);
  SNDUSERDATA_removeclient(client);
  ASSERT_GE(good, 0);
  const std::vector<std::pair<int, int>> expected = {{0, 3}, {0, 3}, {0, 1}, {0, 1}, {0, 1},
                                                     {0, 5}, {0, 7}, {0, 7}, {0, 7}, {0, 7}};
  EXPECT_EQ(s_offers, expected);
  SNDSAMPLEFORMAT sf;
  SNDSAMPLEATTR sa;
  SNDSAMPLEDESC sd;
  ASSERT_EQ(SNDBANK_patchinfo(good, 1, &sf, &sa, &sd), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sa.userdatasize[i], 7) << i;  // the second timbre's
}

TEST_F(Banks, MemoryUploadGoesUpAPieceAPerTick) {
  Start();
  std::vector<uint8_t> image = TwoSampleBank();
  int b = -1;
  ASSERT_EQ(SNDBANK_asyncloadmem(&b, image.data(), int(image.size())), 7);
  EXPECT_EQ(SNDBANKI_valid(b), SNDERR_BUSY);
  EXPECT_EQ(SNDBANK_asyncloadmemdone(), 0);
  int other = -1;
  EXPECT_EQ(SNDBANK_asyncloadmem(&other, image.data(), int(image.size())), SNDERR_BUSY);
  for (int i = 0; i < 100 && !SNDBANK_asyncloadmemdone(); ++i) RunFrames(2);
  EXPECT_EQ(SNDBANK_asyncloadmemdone(), 1);
  EXPECT_EQ(SNDBANKI_valid(b), 0);
  EXPECT_GE(Play(b, 0), 0);
}

// ---- File loads ----------------------------------------------------------------------------

void* FsAlloc(const char*, size_t size, uint32_t) {
  void* p = std::aligned_alloc(32, (size + 31) & ~size_t(31));
  if (p) std::memset(p, 0, size);
  return p;
}
void FsFree(void* p) { std::free(p); }

// The best normalised correlation of the left channel with `samples` over output delays of up to
// `maxLag` frames: 1 when the output is the samples times a gain.
double BestCorrelation(const std::vector<int16_t>& out, const std::vector<int16_t>& samples, size_t n, size_t maxLag) {
  double best = -1;
  for (size_t lag = 0; lag <= maxLag && 2 * (lag + n) <= out.size(); ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = out[2 * (lag + i)], y = samples[i];
      xy += x * y, xx += x * x, yy += y * y;
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

// Rising zero crossings of the left channel over [from, to) output frames, as a frequency.
double CrossingHz(const std::vector<int16_t>& out, size_t from, size_t to) {
  int rising = 0;
  for (size_t i = from + 1; i < to && 2 * i < out.size(); ++i) rising += out[2 * (i - 1)] < 0 && out[2 * i] >= 0;
  return double(rising) * 32000.0 / double(to - from);
}

TEST_F(Banks, ABankOfEveryPatchFormLoadsReportsAndPlays) {
  Start();
  const tools::PatchFormsBank f = tools::WritePatchFormsBank();
  int added = 0;
  const int b = Add(f.image, &added);
  ASSERT_GE(b, 0) << added;
  EXPECT_EQ(added, 7);
  for (int p = 0; p < 7; ++p) {
    SCOPED_TRACE(p);
    SNDSAMPLEFORMAT sf;
    SNDSAMPLEATTR sa;
    SNDSAMPLEDESC sd;
    if (p == 3) {
      EXPECT_EQ(SNDBANK_patchinfo(b, p, &sf, &sa, &sd), SNDERR_BADHANDLE);
      EXPECT_EQ(Play(b, p), SNDERR_BADHANDLE);
      continue;
    }
    ASSERT_EQ(SNDBANK_patchinfo(b, p, &sf, &sa, &sd), 0);
    EXPECT_EQ(sf.samplerate, f.rate[p]);
    EXPECT_EQ(sf.channels, f.channels[p]);
    EXPECT_EQ(sd.totalframes, uint32_t(f.frames[p]));
    m_output.clear();
    const int h = Play(b, p);
    ASSERT_GE(h, 0);
    const double seconds = double(f.frames[p]) / f.rate[p];
    RunSeconds(p == 0 ? 0.5 : seconds + 0.05);
    const size_t sounding = size_t(std::min(seconds, 0.4) * 32000);
    EXPECT_NEAR(CrossingHz(m_output, 320, sounding), f.hz[p], f.hz[p] * 0.05);
    // Sample for sample at the output's rate (the ADPCM patches within their codec's rounding).
    if (f.rate[p] == 32000) {
      EXPECT_GT(BestCorrelation(m_output, f.samples[p], 3000, 400), 0.99);
    }
    if (p == 0) {
      // The loop keeps it sounding past its frames until it is stopped.
      EXPECT_EQ(SNDover(h), 0);
      SNDstop(h);
      RunFrames(4);
    }
    EXPECT_EQ(SNDover(h), 1);
  }
}

class BankLoads : public Banks {
 protected:
  void SetUp() override {
    static bool started = [] {
      DVDInit();
      FILESYS_setmemcallbacks(FsAlloc, FsFree);
      FILESYS_init(0, 0, 0);
      return true;
    }();
    (void)started;
    ASSERT_TRUE(m_disc.Make("sndbank_test"));
  }
  void TearDown() override {
    // A load still running is ended before the library goes.
    for (int i = 0; i < 500 && !SNDBANK_asyncdone(); ++i) Tick();
    Banks::TearDown();
    FreeHeaders();
    m_disc.Remove();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(m_disc.Write(name, bytes));
    ASSERT_TRUE(m_disc.Mount());
  }
  void Tick() {
    SNDSYS_service();
    RunFrames(2);
  }
  // Runs the load to its end (the disc thread reads meanwhile); SNDBANK_asyncdone's answer.
  int Finish() {
    for (int i = 0; i < 20000 && SNDBANK_asyncdone() == 0; ++i) {
      Tick();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return SNDBANK_asyncdone();
  }
  // The header memory stays the caller's, also when a load fails.
  static void* KeepHeader(int size) { return s_headers.emplace_back(std::malloc(size_t(size))); }
  static void FreeHeaders() {
    for (void* p : s_headers) std::free(p);
    s_headers.clear();
  }
  int Load(const char* name, int memsize) {
    m_mem.assign(size_t(memsize), 0);
    return SNDBANK_asyncload(name, 0, m_mem.data(), memsize, KeepHeader);
  }
  const SNDBANKASYNCINSTANCE& Instance() const {
    return *reinterpret_cast<const SNDBANKASYNCINSTANCE*>(SNDBANK_asyncstate().pi);
  }

  tools::TempDisc m_disc;
  std::vector<uint8_t> m_mem;
  static inline std::vector<void*> s_headers;
};

TEST_F(BankLoads, BufferSizeFollowsTheMemoryGiven) {
  Start();
  Write("bank.abk", TwoSampleBank());
  const struct {
    int memsize;
    int bufsize;
  } kCases[] = {{4 * 0x6000 + SNDBANK_ASYNCOVERHEAD, 0x6000},
                {4 * 0x6000 + SNDBANK_ASYNCOVERHEAD + 5000, 0x6000},
                {4 * 0x6000 + SNDBANK_ASYNCOVERHEAD - 1, 0x5FC0},
                {4 * 64 + SNDBANK_ASYNCOVERHEAD, 64}};
  for (const auto& c : kCases) {
    const int b = Load("bank.abk", c.memsize);
    ASSERT_GE(b, 0) << c.memsize;
    ASSERT_NE(SNDBANK_asyncstate().pi, nullptr);
    EXPECT_EQ(Instance().loadbufsize, c.bufsize) << c.memsize;
    EXPECT_EQ(Finish(), 1) << c.memsize;
    EXPECT_GE(Play(b, 0), 0);
    SNDbankremove(b);
  }
  EXPECT_EQ(Load("bank.abk", 4 * 64 + SNDBANK_ASYNCOVERHEAD - 1), SNDERR_NOMEMORY);
}

TEST_F(BankLoads, DoneAnswersZeroWhileLoadingAndOneOncePublished) {
  Start();
  Write("bank.abk", TwoSampleBank());
  const int b = Load("bank.abk", 0x8000);
  ASSERT_GE(b, 0);
  EXPECT_EQ(SNDBANK_asyncdone(), 0);
  EXPECT_EQ(SNDBANKI_valid(b), SNDERR_BUSY);
  EXPECT_EQ(Play(b, 0), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDbankremove(b), SNDERR_BADHANDLE);
  SNDBANK_asyncpriority(120);
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(SNDBANKI_valid(b), 0);
  SNDBANK_asyncpriority(100);
}

TEST_F(BankLoads, ASecondLoadWhileOneRunsIsRefused) {
  Start();
  Write("bank.abk", TwoSampleBank());
  ASSERT_GE(Load("bank.abk", 0x8000), 0);
  std::vector<uint8_t> other(0x8000);
  EXPECT_EQ(SNDBANK_asyncload("bank.abk", 0, other.data(), int(other.size()), KeepHeader), SNDERR_BUSY);
  EXPECT_EQ(Finish(), 1);
}

TEST_F(BankLoads, FailedLoadsGiveBackTheirSlotAndAudioRam) {
  Start();
  std::vector<uint8_t> image = TwoSampleBank();
  const std::vector<uint8_t> full = image;
  Write("short.abk", std::vector<uint8_t>(image.begin(), image.end() - 100));  // samples cut short
  Write("tiny.abk", std::vector<uint8_t>(image.begin(), image.begin() + 10));
  std::vector<uint8_t> bad = image;
  corelib::StoreBE<uint32_t>(bad.data() + 20, corelib::LoadBE<uint32_t>(bad.data() + 8));
  Write("bad.abk", bad);
  const int before = AramBlocks();
  const struct {
    const char* name;
    int error;
  } kCases[] = {{"short.abk", SNDERR_ASYNCFILE},
                {"tiny.abk", SNDERR_ASYNCFILE},
                {"missing.abk", SNDERR_ASYNCFILE},
                {"bad.abk", SNDERR_BADDATA}};
  for (const auto& c : kCases) {
    const int b = Load(c.name, 4 * 256 + SNDBANK_ASYNCOVERHEAD);  // small buffers: many reads
    EXPECT_EQ(b >= 0 ? Finish() : b, c.error) << c.name;
    EXPECT_EQ(SNDBANK_asyncdone(), c.error) << c.name;
    EXPECT_EQ(AramBlocks(), before) << c.name;
    EXPECT_EQ(SNDBANKI_valid(0), SNDERR_BADHANDLE) << c.name;
  }
  Write("good.abk", full);
  EXPECT_EQ(Load("good.abk", 0x8000), 0);
  EXPECT_EQ(Finish(), 1);
}

TEST_F(BankLoads, ShutDownEndsTheLoadsThatRun) {
  Start();
  Write("bank.abk", TwoSampleBank());
  std::vector<uint8_t> image = TwoSampleBank();
  for (int ticks : {0, 1, 3}) {
    ASSERT_GE(Load("bank.abk", 4 * 256 + SNDBANK_ASYNCOVERHEAD), 0);
    int b = -1;
    ASSERT_EQ(SNDBANK_asyncloadmem(&b, image.data(), int(image.size())), 7);
    for (int i = 0; i < ticks; ++i) Tick();
    Snd::System::Restore();
    EXPECT_EQ(SNDBANK_asyncdone(), SNDERR_ASYNCFILE) << ticks;
    EXPECT_EQ(SNDBANK_asyncloadmemdone(), 1);
    Start();
  }
  const int b = Load("bank.abk", 0x8000);
  ASSERT_GE(b, 0);
  EXPECT_EQ(Finish(), 1);
  EXPECT_GE(Play(b, 2), 0);
}

double BankSoxFrequency(const std::string& path) {
  const std::string out = tools::RunShell("sox " + path + " -n remix 1 stat");
  const size_t at = out.find("Rough   frequency:");
  return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + 18);
}

TEST_F(BankLoads, ALoadedBankPlaysItsPcmAndAdpcmSamples) {
  Start();
  Write("sound/bank.abk", TwoSampleBank());
  const int b = Load("sound/bank.abk", 0x4000);
  ASSERT_GE(b, 0);
  ASSERT_EQ(Finish(), 1);
  const struct {
    int patch;
    double seconds, hz;
  } kCases[] = {{0, 0.5, 1000}, {2, 0.5, 500}};
  for (const auto& c : kCases) {
    const std::string wav = "sndbank_" + std::to_string(c.patch) + ".wav";
    const int h = Play(b, c.patch);
    ASSERT_GE(h, 0);
    m_output.clear();
    ASSERT_TRUE(AXHostOpenWav(wav.c_str()));
    RunSeconds(c.seconds + 0.1);
    AXHostCloseWav();
    EXPECT_EQ(SNDover(h), 1);
    EXPECT_NEAR(BankSoxFrequency(wav), c.hz, c.hz * 0.03) << c.patch;
    const std::string stat = tools::RunShell("sox " + wav + " -n stat");
    const size_t at = stat.find("Length (seconds):");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::atof(stat.c_str() + at + 17), c.seconds + 0.1, 0.01);
    // Sound through the sample, silence after it.
    double loud = 0, quiet = 0;
    for (size_t i = 1600; i < size_t((c.seconds - 0.05) * 32000); ++i) loud += std::abs(m_output[2 * i]);
    for (size_t i = size_t((c.seconds + 0.03) * 32000); i < size_t((c.seconds + 0.1) * 32000); ++i) {
      quiet += std::abs(m_output[2 * i]);
    }
    EXPECT_GT(loud, 1000.0 * 10000);
    EXPECT_EQ(quiet, 0.0);
    std::remove(wav.c_str());
  }
}

// XA ADPCM samples from a written bank play on software voices sample for sample as written
// (within the codec's rounding): the one-shot ends, the looping one sounds on past its frames.
TEST_F(Banks, XaSamplesPlayOnSoftwareVoices) {
  Start();
  tools::BankWriter bw(2);
  tools::BankSample xa;
  xa.codec = tools::BankSample::kXa;
  xa.samples = SineWave(6400, 700, 32000);
  bw.AddSamplePatch(0, xa);
  xa.loopStart = 3210;
  bw.AddSamplePatch(1, xa);
  const int b = Add(bw.Finish());
  ASSERT_GE(b, 0);
  for (int p = 0; p < 2; ++p) {
    m_output.clear();
    const int h = Play(b, p);
    ASSERT_GE(h, 0);
    RunSeconds(0.3);
    EXPECT_GT(BestCorrelation(m_output, xa.samples, 3000, 400), 0.99) << p;
    EXPECT_EQ(SNDover(h), p == 0 ? 1 : 0) << p;
    SNDstop(h);
  }
}

// A version-3 XA sample keeps its loop body apart from the lead: the voice plays the lead once
// and then only the body, over and over.
TEST_F(Banks, XaLoopBodyStoredApartPlaysAfterTheLead) {
  Start();
  tools::BankWriter bw(1);
  tools::BankSample xa;
  xa.codec = tools::BankSample::kXa;
  xa.xaVersion = 3;
  xa.samples = SineWave(3210, 700, 32000);
  const std::vector<int16_t> body = SineWave(3190, 300, 32000);
  xa.samples.insert(xa.samples.end(), body.begin(), body.end());
  xa.loopStart = 3210;
  bw.AddSamplePatch(0, xa);
  const int b = Add(bw.Finish());
  ASSERT_GE(b, 0);
  const int h = Play(b, 0);
  ASSERT_GE(h, 0);
  RunSeconds(0.7);
  EXPECT_NEAR(CrossingHz(m_output, 500, 3000), 700.0, 20.0);
  EXPECT_NEAR(CrossingHz(m_output, 7000, 21000), 300.0, 10.0);
  EXPECT_EQ(SNDover(h), 0);
  SNDstop(h);
}

// XA blocks are 15 or 61 bytes by their first byte: a raw block mark on the last block of samples
// at the header's end would have the decoder read 61 bytes where 15 are left, so the bank is
// refused; the same block left as ADPCM loads.
TEST_F(Banks, XaRawBlockPastTheHeaderIsRefused) {
  Start();
  tools::BankWriter bw(1);
  tools::BankSample xa;
  xa.codec = tools::BankSample::kXa;
  xa.samples = SineWave(56, 700, 32000);
  bw.AddSamplePatch(0, xa);
  const std::vector<uint8_t> good = bw.Finish();
  const uint32_t hdrsize = corelib::LoadBE<uint32_t>(good.data() + 8);
  // Two blocks of 15 bytes, then padding to a 4-byte boundary, end the header.
  const size_t lastblock = hdrsize - 2 - tools::XaAdpcmBytes(28);
  std::vector<uint8_t> bad = good;
  bad[lastblock] = XA_RAWBLOCKMARK;
  int result = 0;
  EXPECT_EQ(Add(bad, &result), SNDERR_BADDATA);
  EXPECT_GE(Add(good), 0);
}

// A layer-3 variant sample plays through the mixer once its filters are linked: the encoder's delay
// is the player's 1105-sample drop, so the sine comes out aligned. A timbre whose frames end
// before its frame count (with the drop) is refused.
TEST_F(Banks, Layer3VariantSamplePlaysAndShortFramesAreRefused) {
  Start();
  SNDSYS_linkqellayer3();
  tools::BankSample l3;
  l3.codec = tools::BankSample::kLayer3;
  l3.samples = SineWave(6000, 700, 32000);
  tools::Mp3EncodeOptions o;
  o.rate = 32000;
  o.channels = 1;
  o.kbps = 96;
  l3.encoded = tools::TranscodeMp3ToLayer3Variant(tools::EncodeMp3(l3.samples, o)).bytes;
  ASSERT_FALSE(l3.encoded.empty());
  tools::BankWriter bw(2);
  bw.AddSamplePatch(0, l3);
  tools::BankSample tooLong = l3;
  tooLong.samples = SineWave(60000, 700, 32000);
  tools::BankWriter bad(1);
  bad.AddSamplePatch(0, tooLong);
  int result = 0;
  EXPECT_EQ(Add(bad.Finish(), &result), SNDERR_BADDATA);
  bw.AddSamplePatch(1, l3);
  const int b = Add(bw.Finish());
  ASSERT_GE(b, 0);
  const int h = Play(b, 0);
  ASSERT_GE(h, 0);
  RunSeconds(0.3);
  EXPECT_GT(BestCorrelation(m_output, l3.samples, 3000, 400), 0.99);
  EXPECT_EQ(SNDover(h), 1);
  SNDstop(h);
}

}  // namespace
