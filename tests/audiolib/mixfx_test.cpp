// Effect buses: definitions written by our writer are installed on bus 0 of a bare mixer, the bus
// input is filled by hand and the slice's output channels show what the graph delivered.
#include "audiolib/mixfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "corelib/byteorder.h"
#include "writers/fxdefinition.h"

namespace {

using tools::FxConnection;
using tools::FxStructure;

constexpr int kFxRate = 32000;

// A definition has six slots, one for each channel count from 1 to 6, and the structure goes into
// slot channels - 1. The other slots stay empty, so channels must be within 1 to 6.
std::vector<uint8_t> FxWrite(int channels, const FxStructure& s) {
  std::array<FxStructure, 6> all{};
  all[size_t(channels - 1)] = s;
  return tools::WriteFxDefinition(all);
}

// source -> amp(gain / 256) as the head of output 1 of a mono structure.
std::vector<uint8_t> FxMonoAmp(int16_t gain256) {
  FxStructure s;
  s.modules = {tools::FxSourceModule(), tools::FxAmpModule(gain256, 1)};
  s.connections = {FxConnection{0, 1}};
  return FxWrite(1, s);
}

// source -> splitter -> amp 1/2 (head 1) and amp 1/4 (head 2), a stereo structure.
std::vector<uint8_t> FxStereoAmps() {
  FxStructure s;
  s.modules = {tools::FxSourceModule(), tools::FxSplitModule(), tools::FxAmpModule(128, 1), tools::FxAmpModule(64, 2)};
  // The fields are the giving module, the taking module, the giver's output and the taker's input,
  // with modules counted from 0 and outputs and inputs from 1. {1, 3, 2, 1} thus leads the
  // splitter's output 2 to input 1 of the second amp.
  s.connections = {FxConnection{0, 1}, FxConnection{1, 2, 1, 1}, FxConnection{1, 3, 2, 1}};
  return FxWrite(2, s);
}

// There is no SetUp: each test calls Create first, with the output count it needs. The allocation
// count is taken right after MIX_create, so that a refused or removed effect can be checked
// against a bare mixer.
class FxBus : public ::testing::Test {
 protected:
  void Create(int outputs) {
    m_heap.assign(256 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
    const MIXCONFIG mc{kFxRate, nullptr, 2, outputs, 0};
    ASSERT_EQ(MIX_create(&mc), 0);
    m_outputs = outputs;
    m_baseAllocs = SNDMEMI_state()->nummallocs;
  }
  void TearDown() override { MIX_destroy(); }

  void* Install(const std::vector<uint8_t>& def) { return MIX_initreverb(kFxRate, 0, def.data(), int(def.size())); }
  // One slice with `value` in every sample of the bus input; answers the output channels.
  std::vector<std::vector<int32_t>> Slice(float value) {
    float* in = MIX_getwetbuffer(0);
    // The bus has an input buffer only while an effect is installed; without one the slice is
    // rendered with no input.
    if (in) {
      for (int i = 0; i < MIX_SLICEFRAMES; ++i) in[i] = value;
    }
    return Render();
  }
  // Renders without filling the bus input, for tests that write it themselves or want to see that
  // nothing of the last slice is left in it.
  std::vector<std::vector<int32_t>> Render() {
    std::vector<std::vector<int32_t>> out(static_cast<size_t>(m_outputs), std::vector<int32_t>(MIX_SLICEFRAMES));
    int32_t* p[MIX_MAXOUTPUTS] = {};
    for (int c = 0; c < m_outputs; ++c) p[c] = out[size_t(c)].data();
    MIX_audioslice(p, MIX_SLICEFRAMES);
    return out;
  }
  // The allocation count is the strictest of these signs: it also shows a block left over from an
  // instance that was only partly built.
  bool NothingInstalled() const {
    return !MIX_anybusinstance() && MIX_getwetbuffer(0) == nullptr && MIXI_state().wetbusactive[0] == 0 &&
           SNDMEMI_state()->nummallocs == m_baseAllocs;
  }

  std::vector<uint8_t> m_heap;
  int m_outputs = 0;
  int m_baseAllocs = 0;
};

TEST_F(FxBus, AStereoStructureOnFourOutputsFeedsChannelsZeroAndTwoAndCopiesThem) {
  Create(4);
  ASSERT_NE(Install(FxStereoAmps()), nullptr);
  const auto out = Slice(1000.0f);
  for (int i : {0, 80, 159}) {
    // Head 1 gives 1000 x 128 / 256 = 500 for channel 0 and its copy 1, head 2 gives 1000 x 64 /
    // 256 = 250 for channel 2 and its copy 3.
    EXPECT_EQ(out[0][size_t(i)], 500);
    EXPECT_EQ(out[1][size_t(i)], 500);
    EXPECT_EQ(out[2][size_t(i)], 250);
    EXPECT_EQ(out[3][size_t(i)], 250);
  }
  // The input is spent with the slice.
  EXPECT_EQ(MIX_getwetbuffer(0)[0], 0.0f);
  EXPECT_EQ(Render()[0][0], 0);
}

TEST_F(FxBus, AMonoStructureOnStereoFeedsChannelZeroAndCopiesIt) {
  Create(2);
  ASSERT_NE(Install(FxMonoAmp(128)), nullptr);
  const auto out = Slice(1000.0f);
  EXPECT_EQ(out[0][3], 500);
  EXPECT_EQ(out[1][3], 500);
}

TEST_F(FxBus, InstancesOnOneBusAreSummedAndTheBusStaysActiveUntilTheLastGoes) {
  Create(2);
  void* half = Install(FxMonoAmp(128));
  void* quarter = Install(FxMonoAmp(64));
  ASSERT_NE(half, nullptr);
  ASSERT_NE(quarter, nullptr);
  EXPECT_EQ(MIX_businstances(0), quarter);  // newest first
  // Both instances read the same bus input, so the first one run must not use it up for the other:
  // 500 + 250 = 750.
  EXPECT_EQ(Slice(1000.0f)[0][0], 750);
  EXPECT_EQ(MIX_restorereverb(0, half), nullptr);
  EXPECT_TRUE(MIX_anybusinstance());
  EXPECT_EQ(MIXI_state().wetbusactive[0], 1);
  EXPECT_EQ(Slice(1000.0f)[1][0], 250);
  MIX_restorereverb(0, half);     // no longer installed: ignored
  MIX_restorereverb(0, nullptr);  // nothing
  MIX_restorereverb(5, quarter);  // no such bus
  EXPECT_TRUE(MIX_anybusinstance());
  MIX_restorereverb(0, quarter);
  EXPECT_TRUE(NothingInstalled());
  // With the last effect gone there is no buffer to fill, and the slice comes out silent.
  EXPECT_EQ(Slice(1000.0f)[0][0], 0);
}

TEST_F(FxBus, ASplitterWithHeadTwentyOneHeadsBothSlots) {
  Create(2);
  FxStructure s;
  // Each nibble of the head byte names a head slot, here 1 and 2, so one module is pulled twice
  // per slice.
  s.modules = {tools::FxSourceModule(), tools::FxSplitModule(0x21)};
  s.connections = {FxConnection{0, 1}};
  const auto* inst = static_cast<const BUSNODE_INSTANCE*>(Install(FxWrite(2, s)));
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->phead[1], inst->pfilterlist[1]);
  EXPECT_EQ(inst->phead[2], inst->pfilterlist[1]);
  // The level changes with each slice, so a splitter that handed out samples kept from the slice
  // before would be noticed on either channel.
  for (int slice = 0; slice < 3; ++slice) {
    const auto out = Slice(float(1000 * (slice + 1)));
    EXPECT_EQ(out[0][7], 1000 * (slice + 1));
    EXPECT_EQ(out[1][7], 1000 * (slice + 1));
  }
}

TEST_F(FxBus, AnEchoAnswersAnImpulseAsAnAllPassDelayOf1552Samples) {
  Create(2);
  FxStructure s;
  s.modules = {tools::FxSourceModule(), tools::FxEchoModule(127, 50, 1)};
  s.connections = {FxConnection{0, 1}};
  ASSERT_NE(Install(FxWrite(2, s)), nullptr);
  const double g = 63.0 / 127.0;  // feedback 127 of 254
  std::vector<int32_t> left;
  // Only the first sample of the first slice is set. The mixer clears the input after each slice,
  // so the later renders feed silence and the rest is the echo's own answer.
  MIX_getwetbuffer(0)[0] = 10000.0f;
  // Eleven slices give 1760 samples, enough to reach sample 1552, which lies in the tenth.
  for (int slice = 0; slice < 11; ++slice) {
    const auto out = Render();
    left.insert(left.end(), out[0].begin(), out[0].end());
    // Head 1 of a stereo structure feeds channel 0 alone; there is no copy to channel 1 as with a
    // mono structure.
    EXPECT_EQ(out[1][0], 0);
  }
  // With g = 63 / 127, about 0.496, the direct part is -4960.6 and the first delayed one (1 -
  // 0.246) x 10000 = 7539.2.
  EXPECT_NEAR(left[0], -g * 10000.0, 1.0);
  for (int i = 1; i < 1552; ++i) ASSERT_EQ(left[size_t(i)], 0) << i;
  EXPECT_NEAR(left[1552], (1.0 - g * g) * 10000.0, 1.0);
}

// Each source module reads the bus input, not only the first.
TEST_F(FxBus, EverySourceModuleReadsTheBusInput) {
  Create(2);
  FxStructure s;
  s.modules = {tools::FxSourceModule(), tools::FxAmpModule(256, 1), tools::FxSourceModule(),
               tools::FxAmpModule(512, 2)};
  // Two separate chains, 0 to 1 and 2 to 3, with gains of 256 / 256 and 512 / 256. A second source
  // left without input would leave channel 1 silent.
  s.connections = {FxConnection{0, 1}, FxConnection{2, 3}};
  ASSERT_NE(Install(FxWrite(2, s)), nullptr);
  const auto out = Slice(300.0f);
  EXPECT_EQ(out[0][9], 300);
  EXPECT_EQ(out[1][9], 600);
}

TEST_F(FxBus, TheWholeStateGoesWithTheMixer) {
  Create(2);
  ASSERT_NE(Install(FxMonoAmp(128)), nullptr);
  ASSERT_NE(Install(FxStereoAmps()), nullptr);
  MIX_destroy();
  // Zero, not m_baseAllocs: the mixer's own blocks must be gone along with both instances.
  // TearDown then destroys a second time.
  EXPECT_EQ(SNDMEMI_state()->nummallocs, 0);
  EXPECT_FALSE(MIX_anybusinstance());
}

struct FxBadCase {
  const char* name;
  std::vector<uint8_t> bytes;
};

// Takes the definition by value, so the caller's good one stays usable for the next case. The
// value is written as four big-endian bytes, which must all lie inside the definition.
std::vector<uint8_t> FxPatched(std::vector<uint8_t> def, size_t at, uint32_t value) {
  corelib::StoreBE<uint32_t>(def.data() + at, value);
  return def;
}

// Most cases start from the stereo amps, a good definition with four modules and three
// connections, and spoil one thing, so that a refusal points to one check.
std::vector<FxBadCase> FxBadDefinitions() {
  const auto amps = FxStereoAmps();
  // The connections are the last thing in a definition, so the first of the three is found by
  // counting back from the end.
  const size_t connections = amps.size() - 3 * tools::FX_CONNECTION_BYTES;
  std::vector<FxBadCase> cases;
  cases.push_back({"shorter than its header", std::vector<uint8_t>(amps.begin(), amps.begin() + 40)});
  cases.push_back({"cut inside a connection", std::vector<uint8_t>(amps.begin(), amps.end() - 1)});
  {
    FxStructure quad;
    quad.modules = {tools::FxSourceModule(1)};
    cases.push_back({"only structures above the output count", FxWrite(4, quad)});
  }
  {
    auto d = amps;
    d[tools::FX_HEADER_BYTES + 4] = 10;  // the splitter's type
    cases.push_back({"module type 10", d});
  }
  // Read as a signed number this is -1, which a check of the upper bound alone would let through.
  cases.push_back({"negative module count", FxPatched(amps, tools::FxModuleCountOffset(2), 0xFFFFFFFF)});
  // The largest positive count: multiplied by the size of a connection it no longer fits 32 bits,
  // so a length check made with such a product could pass by wrapping round.
  cases.push_back({"too many connections", FxPatched(amps, tools::FxConnectionCountOffset(2), 0x7FFFFFFF)});
  cases.push_back({"connection to module 4 of 4", FxPatched(amps, connections + 4, 4)});
  {
    auto d = amps;
    // Bytes 8 and 9 of a connection hold the giver's output and the taker's input. Numbering
    // starts at 1, which makes 0 as wrong as a number too high.
    d[connections + 8] = 3;
    cases.push_back({"source output 3", d});
    d = amps;
    d[connections + 9] = 0;
    cases.push_back({"consumer input 0", d});
  }
  {
    FxStructure s;
    s.modules = {tools::FxSourceModule(), tools::FxAmpModule(256, 3)};
    s.connections = {FxConnection{0, 1}};
    cases.push_back({"head 3 in a stereo structure", FxWrite(2, s)});
    // Nibble 1 is a good head in a stereo structure and nibble 3 is not, so both nibbles have to
    // be checked.
    s.modules[1] = tools::FxSplitModule(0x31);
    cases.push_back({"splitter nibble 3 in a stereo structure", FxWrite(2, s)});
  }
  {
    FxStructure smaller;  // skipped on the way to the stereo structure, with a bad type
    smaller.modules = {tools::FxSourceModule(1)};
    std::array<FxStructure, 6> all{};
    all[0] = smaller;
    all[1].modules = {tools::FxSourceModule(1)};
    auto d = tools::WriteFxDefinition(all);
    d[tools::FX_HEADER_BYTES] = 12;
    cases.push_back({"a skipped structure with a bad type", d});
  }
  {
    FxStructure s;
    s.modules = {tools::FxSourceModule(), tools::FxMixerModule(1), tools::FxAmpModule(256)};
    // The mixer takes the source on input 1 and the amp on input 2, while the amp takes the
    // mixer's output 2. Pulling head 1 would go from mixer to amp and back to the mixer without
    // end.
    s.connections = {FxConnection{0, 1, 1, 1}, FxConnection{2, 1, 1, 2}, FxConnection{1, 2, 2, 1}};
    cases.push_back({"a loop through a mixer", FxWrite(2, s)});
  }
  {
    FxStructure s;
    // The source is head 1 itself and also feeds the amp at head 2. Sharing a signal needs a
    // splitter, as in FxStereoAmps.
    s.modules = {tools::FxSourceModule(1), tools::FxAmpModule(256, 2)};
    s.connections = {FxConnection{0, 1}};
    cases.push_back({"a source pulled by two heads", FxWrite(2, s)});
  }
  {
    FxStructure s;
    s.modules = {tools::FxSourceModule(), tools::FxAmpModule(256, 1)};
    s.connections = {FxConnection{0, 1}, FxConnection{0, 1, 2, 1}};
    cases.push_back({"an input connected twice", FxWrite(2, s)});
  }
  {
    FxStructure s;
    // The same shape as the echo that installs well above, only with a far longer delay, so it is
    // the allocation that fails and the blocks taken so far must be given back. Being last, it is
    // also the case the refusal test takes with back().
    s.modules = {tools::FxSourceModule(), tools::FxEchoModule(100, 32767, 1)};
    s.connections = {FxConnection{0, 1}};
    cases.push_back({"a delay line larger than the heap", FxWrite(2, s)});
  }
  return cases;
}

TEST_F(FxBus, MalformedDefinitionsAreRefusedAndLeaveNothingBehind) {
  Create(2);
  EXPECT_EQ(MIX_initreverb(kFxRate, 0, nullptr, 100), nullptr);
  // The definition is a good one, so only the bus number can be the reason for the refusal.
  const std::vector<uint8_t> amp = FxMonoAmp(1);
  EXPECT_EQ(MIX_initreverb(kFxRate, 1, amp.data(), static_cast<int>(amp.size())), nullptr);  // no such bus
  for (const FxBadCase& c : FxBadDefinitions()) {
    EXPECT_EQ(Install(c.bytes), nullptr) << c.name;
    EXPECT_TRUE(NothingInstalled()) << c.name;
  }
  // A bus that already holds an effect keeps it, and its buffer, through a refusal.
  void* good = Install(FxMonoAmp(256));
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(Install(FxBadDefinitions().back().bytes), nullptr);
  EXPECT_EQ(MIX_businstances(0), good);
  // The gain is 256 / 256, so 100 comes through unchanged, on channel 1 as the copy of the mono
  // output. It shows that the earlier effect still runs and still has its input.
  EXPECT_EQ(Slice(100.0f)[1][0], 100);
}

}  // namespace
