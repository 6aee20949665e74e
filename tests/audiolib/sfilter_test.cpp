/*
 * Runs the filter nodes of the audio library one at a time or in short chains and checks their
 * samples and links against values worked out independently. Most sample tests follow one path: a
 * source node reads a plain float array, SFILTER_connect hangs it behind the filter under test,
 * and Pull asks that filter for slices, which makes the filter pull its own input in turn. Filters
 * are created or initialised first, then given their parameters, then connected and pulled. Nodes
 * hold raw pointers to each other and to the input data, so those locals must outlive the pulls.
 */
#include "audiolib/sfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "audiolib/sndmem.h"

namespace {

constexpr int kSlice = 160;
constexpr int kRate = 32000;
constexpr double kPi = std::numbers::pi;

// A library heap for the filters that own buffers.
class FilterHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts on a freshly initialised heap, which is why the echo test can expect an
    // allocation count of exactly 0 at its end. The heap lives in m_heap, so this vector must not
    // be resized while a filter still owns a buffer.
    m_heap.assign(64 * 1024, 0);
    SNDMEMI_init(m_heap.data(), int(m_heap.size()));
  }
  std::vector<uint8_t> m_heap;
};

// Pulls `total` frames from `head` in slices with buffers sized as the mixer sizes them.
std::vector<float> Pull(SFILTERNODE* head, int total, int slice = kSlice) {
  // The result grows by whole slices, so a total that is no multiple of the slice is rounded up. A
  // filter that returns 0 or less ends the loop early and leaves the result shorter than asked.
  std::vector<float> result;
  std::vector<float> scratch(size_t(4 * slice + 8)), out(size_t(4 * slice + 8));
  for (int done = 0; done < total; done += slice) {
    const int got = head->filterfn(head, slice, scratch.data(), out.data(), 0);
    EXPECT_EQ(got, slice);
    if (got <= 0) break;
    result.insert(result.end(), out.begin(), out.begin() + slice);
  }
  return result;
}

std::vector<float> FilterSine(double hz, int frames, double amplitude = 1000.0) {
  std::vector<float> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[size_t(i)] = float(amplitude * std::sin(2 * kPi * hz * i / kRate));
  return v;
}

// Amplitude of the `hz` component over whole periods (skipping the filter's settling).
double AmplitudeAt(const std::vector<float>& y, double hz, int skip) {
  // Correlating with both sine and cosine makes the result independent of the phase shift a filter
  // adds: for a tone of amplitude A the two sums are A n/2 times the cosine and sine of the phase,
  // and hypot with the factor 2/n gives back A.
  double s = 0, c = 0;
  const int n = int(y.size()) - skip;
  for (int i = skip; i < int(y.size()); ++i) {
    s += y[size_t(i)] * std::sin(2 * kPi * hz * i / kRate);
    c += y[size_t(i)] * std::cos(2 * kPi * hz * i / kRate);
  }
  return 2.0 / n * std::hypot(s, c);
}

// The source gets a bare pointer without a length, so the data must cover every frame that will be
// pulled and must stay alive as long as the source is used.
SFILTERNODE* SourceFor(SRCSTATE& src, const std::vector<float>& data) {
  SFILTER_createSOURCE(&src);
  SFILTER_initSOURCE(&src, data.data());
  return &src.node;
}

TEST(FilterChain, KeepsAscendingPriorityWithNewcomersBeforeEquals) {
  SFILTERNODE nodes[4] = {};
  // Added in the order 200, 40, 160, 40: the first 40 goes before 200, 160 lands between them, and
  // the second 40 goes before its equal. That gives nodes 3, 1, 2, 0.
  const uint16_t priorities[4] = {200, 40, 160, 40};
  SFILTERNODE* head = nullptr;
  for (int i = 0; i < 4; ++i) {
    nodes[i].priority = priorities[i];
    SFILTER_add(head, &nodes[i]);
  }
  const SFILTERNODE* expected[4] = {&nodes[3], &nodes[1], &nodes[2], &nodes[0]};
  const SFILTERNODE* prev = nullptr;
  const SFILTERNODE* at = head;
  for (const SFILTERNODE* e : expected) {
    ASSERT_EQ(at, e);
    EXPECT_EQ(at->pfnprev1, prev);
    prev = at;
    at = at->pfnnext;
  }
  EXPECT_EQ(at, nullptr);

  // Removing a node that is not in the chain must leave the head as it was.
  SFILTERNODE stranger = {};
  SFILTER_remove(head, &stranger);
  EXPECT_EQ(head, &nodes[3]);
  SFILTER_remove(head, &nodes[3]);  // the head
  EXPECT_EQ(head, &nodes[1]);
  EXPECT_EQ(nodes[1].pfnprev1, nullptr);
  SFILTER_remove(head, &nodes[2]);  // the middle
  EXPECT_EQ(nodes[1].pfnnext, &nodes[0]);
  EXPECT_EQ(nodes[0].pfnprev1, &nodes[1]);
}

TEST(FilterChain, ConnectRefusesBadOutputsInputsAndTakenInputs) {
  SFILTERNODE a = {}, b = {}, consumer = {};
  // The third argument picks the output of the source and the fourth the input of the consumer.
  // Output 0, output 3 and input 0 are refused here.
  EXPECT_EQ(SFILTER_connect(&a, &consumer, 0, 1), -1);
  EXPECT_EQ(SFILTER_connect(&a, &consumer, 3, 1), -1);
  EXPECT_EQ(SFILTER_connect(&a, &consumer, 1, 0), -1);
  EXPECT_EQ(SFILTER_connect(&a, &consumer, 2, 1), 0);
  EXPECT_EQ(consumer.pfnnext, &a);
  EXPECT_EQ(a.pfnprev2, &consumer);
  // The consumer remembers which output it was connected to. There is one such field for both
  // inputs, so the later connection to output 1 overwrites the 2.
  EXPECT_EQ(consumer.requester, 2);
  // Input 1 already holds a, so b is refused there and accepted on input 2.
  EXPECT_EQ(SFILTER_connect(&b, &consumer, 1, 1), -1);
  EXPECT_EQ(SFILTER_connect(&b, &consumer, 1, 2), 0);
  EXPECT_EQ(consumer.pfnnext2, &b);
  EXPECT_EQ(consumer.requester, 1);
}

TEST(FilterUtilities, PrimesRootsAndSeries) {
  // The expected values are the first prime at or above rate x time / 1000: 96 gives 97, and 8
  // gives 11.
  EXPECT_EQ(SNDI_findprime(32000, 3), 97);
  EXPECT_EQ(SNDI_findprime(1000, 1), 3);  // never below 3
  EXPECT_EQ(SNDI_findprime(1000, 8), 11);
  // 1552 is 16 x 97, a little under the 1600 samples that 50 ms last at this rate.
  EXPECT_EQ(SNDI_findmult16(32000, 50), 1552);
  EXPECT_EQ(SNDI_cheapsqrt(15), 3);
  EXPECT_EQ(SNDI_cheapsqrt(16), 4);
  EXPECT_EQ(SNDI_cheapsqrt(0), 0);
  for (float x : {-0.5f, -0.1f, 0.0f, 0.2f, 0.5f}) EXPECT_NEAR(SNDI_rootof1plusx(x), std::sqrt(1 + x), 2e-3) << x;
}

TEST(FirFilters, LowPassTapsSumToOne) {
  LPFSTATE lpf;
  SFILTER_createLPFFIR8(&lpf);
  // Frequencies and the rate are passed times 256. The cutoff is then kept relative to half the
  // rate: 8000 / 16000 is 0.5.
  const int params[2] = {8000 * 256, kRate * 256};
  SFILTER_modifyLPFFIR8(&lpf, params);
  EXPECT_FLOAT_EQ(lpf.fir.cutHigh, 0.5f);
  // The nine taps are symmetric and only five are stored, with the centre in coef[4], so the other
  // four count twice. A sum of 1 means that a constant signal passes unchanged.
  float sum = lpf.fir.coef[4];
  for (int k = 0; k < 4; ++k) sum += 2 * lpf.fir.coef[k];
  EXPECT_NEAR(sum, 1.0f, 1e-6);
}

double FirResponse(const SNDFIRSTATE& f, double hz) {
  // For symmetric taps the response is a plain cosine sum around the centre tap; coef[4 - k]
  // stands k samples to either side of it. The magnitude is taken because the sum can be negative.
  const double w = 2 * kPi * hz / kRate;
  double h = f.coef[4];
  for (int k = 1; k <= 4; ++k) h += 2 * f.coef[4 - k] * std::cos(k * w);
  return std::fabs(h);
}

// Sines through each filter against the response of its own taps or coefficients.
TEST(FilterResponse, MeasuredGainsMatchTheAnalyticResponse) {
  LPFSTATE lp;
  HPFSTATE hp;
  BPFSTATE bp;
  LPFRCSTATE rc;
  SFILTER_createLPFFIR8(&lp);
  SFILTER_createHPFFIR8(&hp);
  SFILTER_createBPFFIR8(&bp);
  SFILTER_createLPFRC(&rc);
  const int lpParams[2] = {6000 * 256, kRate * 256};
  const int hpParams[2] = {4000 * 256, kRate * 256};
  const int bpParams[3] = {3000 * 256, 7000 * 256, kRate * 256};
  const int rcParams[3] = {2000 * 256, kRate * 256, 256};
  SFILTER_modifyLPFFIR8(&lp, lpParams);
  SFILTER_modifyHPFFIR8(&hp, hpParams);
  SFILTER_modifyBPFFIR8(&bp, bpParams);
  SFILTER_modifyLPFRC(&rc, rcParams);
  // A high-pass must pass half the rate at full gain, the counterpart of the low-pass taps summing
  // to one.
  EXPECT_NEAR(FirResponse(hp.fir, kRate / 2.0), 1.0, 1e-5);

  struct Case {
    const char* name;
    SFILTERNODE* node;
  } cases[] = {{"fir low", &lp.node}, {"fir high", &hp.node}, {"fir band", &bp.node}, {"rc low", &rc.node}};
  auto analytic = [&](int c, double hz) {
    if (c < 3) return FirResponse(c == 0 ? lp.fir : c == 1 ? hp.fir : bp.fir, hz);
    // z is the delay of one sample at this frequency. The fourth filter is checked as a one-pole
    // recursion, in which each output is inverse times the input plus leakage times the previous
    // output.
    const std::complex<double> z = std::polar(1.0, -2 * kPi * hz / kRate);
    return std::abs(double(rc.lpf.inverse) / (1.0 - double(rc.lpf.leakage) * z));
  };
  for (int c = 0; c < 4; ++c) {
    for (double hz : {250.0, 1000.0, 3000.0, 5000.0, 8000.0, 12000.0}) {
      const std::vector<float> input = FilterSine(hz, kRate);
      SRCSTATE src;
      // The node still points at the source of the previous tone, which has gone out of scope, and
      // SFILTER_connect refuses an input that is taken. The link must be cleared before each new
      // source.
      cases[c].node->pfnnext = nullptr;
      ASSERT_EQ(SFILTER_connect(SourceFor(src, input), cases[c].node, 1, 1), 0);
      const std::vector<float> y = Pull(cases[c].node, kRate - kSlice);
      // The filter also keeps its history from the previous tone, so the first slice is left out
      // of the measurement. The remaining 31680 samples hold a whole number of half periods of
      // each tone, 495 at 250 Hz, which keeps the correlation exact.
      EXPECT_NEAR(AmplitudeAt(y, hz, kSlice) / 1000.0, analytic(c, hz), 0.01) << cases[c].name << " " << hz;
    }
  }
}

TEST(Resonator, AtOrAboveHalfTheRatePassesTheSignal) {
  const std::vector<float> input = FilterSine(440, 4 * kSlice);
  // 16000 is exactly half the rate and must already pass bit for bit; 8000 is the counter-case
  // that must change the signal.
  for (int centre : {16000, 20000, 8000}) {
    RESONSTATE res;
    SFILTER_createRESON(&res);
    const int params[4] = {centre * 256, kRate * 256, 100 * 256, 256};
    SFILTER_modifyRESON(&res, params);
    SRCSTATE src;
    SFILTER_connect(SourceFor(src, input), &res.node, 1, 1);
    const std::vector<float> y = Pull(&res.node, int(input.size()));
    const bool passes = std::memcmp(y.data(), input.data(), input.size() * sizeof(float)) == 0;
    EXPECT_EQ(passes, centre >= kRate / 2) << centre;
  }
}

TEST_F(FilterHeap, EchoIsAnAllPassDelayOfSixteenTimesAPrime) {
  ECHOSTATE echo;
  SFILTER_createECHO(&echo);
  const int params[3] = {127, kRate * 256, 50 * 256};  // feedback 0.5 (254 is 1.0)
  SFILTER_modifyECHO(&echo, params);
  ASSERT_EQ(echo.bufsamples, 1552);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(echo.pdelaybuf) % 16, 0u);
  std::vector<float> input(2 * 1600, 0.0f);
  input[0] = 1.0f;
  SRCSTATE src;
  SFILTER_connect(SourceFor(src, input), &echo.node, 1, 1);
  // Ten slices are needed, since the first echo at sample 1552 falls in the last of them.
  const std::vector<float> y = Pull(&echo.node, 1600);
  const float g = echo.fblevels;
  EXPECT_FLOAT_EQ(g, 63.0f / 127.0f);
  EXPECT_FLOAT_EQ(y[0], -g);
  EXPECT_NEAR(y[1], 0.0f, 1e-15);  // only the anti-denormal offset
  // An all-pass answers an impulse with -g at once and 1 - g x g after one delay; with g = 63/127,
  // about 0.496, the echo is about 0.754.
  EXPECT_NEAR(y[1552], 1.0f - g * g, 1e-6);
  echo.node.restorefn(&echo.node);
  EXPECT_EQ(SNDMEMI_state()->nummallocs, 0);
}

// Counts the pulls it serves and tags its samples with the requester it was asked by.
struct CountingSource {
  CountingSource() { node.filterfn = Filter; }
  SFILTERNODE node = {};
  int pulls = 0;
  static int Filter(SFILTERNODE* n, int frames, float*, float* out, int requester) {
    // The cast from node to CountingSource holds only while node is the first member.
    ++reinterpret_cast<CountingSource*>(n)->pulls;
    for (int i = 0; i < frames; ++i) out[i] = float(requester * 1000 + i);
    return frames;
  }
};

TEST_F(FilterHeap, SplitterPulledTwicePerSlicePullsItsSourceOnce) {
  CountingSource source;
  SPLITSTATE split;
  SFILTER_createSPLIT(&split);
  SFILTER_connect(&source.node, &split.node, 1, 1);
  std::vector<float> scratch(kSlice), a(kSlice), b(kSlice);
  for (int slice = 0; slice < 3; ++slice) {
    // The first pull of a slice fetches from the source and the second is served from what the
    // splitter kept, so the count rises by one per slice. The value 1005 shows that the source was
    // asked as output 1.
    ASSERT_EQ(split.node.filterfn(&split.node, kSlice, scratch.data(), a.data(), 1), kSlice);
    ASSERT_EQ(split.node.filterfn(&split.node, kSlice, scratch.data(), b.data(), 2), kSlice);
    EXPECT_EQ(source.pulls, slice + 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[5], 1005.0f);
  }
  split.node.restorefn(&split.node);
}

TEST_F(FilterHeap, MixerAddsItsSecondSourceAskedAsOutputTwo) {
  CountingSource one, two;
  MIXERSTATE mix;
  SFILTER_createMIX(&mix);
  ASSERT_EQ(SFILTER_connect(&one.node, &mix.node, 1, 1), 0);
  ASSERT_EQ(SFILTER_connect(&two.node, &mix.node, 1, 2), 0);
  const std::vector<float> y = Pull(&mix.node, kSlice);
  // Each source tags its samples with the requester, so 1000 + 2000 proves that the mixer asked
  // the first as 1 and the second as 2, although both were connected by their output 1.
  EXPECT_EQ(y[0], 1000.0f + 2000.0f);
  EXPECT_EQ(y[7], 1007.0f + 2007.0f);
  mix.node.restorefn(&mix.node);
}

TEST(Amplifier, ScalesByItsGain) {
  const std::vector<float> input = FilterSine(1000, kSlice);
  AMPLFSTATE amp;
  SFILTER_createAMPLF(&amp);
  const int params[1] = {64};  // 0.25
  SFILTER_modifyAMPLF(&amp, params);
  SRCSTATE src;
  SFILTER_connect(SourceFor(src, input), &amp.node, 1, 1);
  const std::vector<float> y = Pull(&amp.node, kSlice);
  for (int i = 0; i < kSlice; ++i) EXPECT_FLOAT_EQ(y[size_t(i)], 0.25f * input[size_t(i)]);
}

// On a ramp, linear interpolation is exact: output k is the ramp at k x step, across slices.
TEST(Resampler, InterpolatesContinuouslyAcrossSlices) {
  // The largest step, 4, uses 4 x 640 = 2560 input frames for the four slices; the other 16 are
  // spare.
  std::vector<float> ramp(16 * kSlice + 16);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i);
  // Steps are 16.16 fixed point: 0.5, 1, about 1.37 and 4.
  for (uint32_t step : {0x8000u, 0x10000u, 0x15EB8u, 0x40000u}) {
    RSFSTATE rsf;
    SFILTER_rsfinit(&rsf, 0, 0);
    SFILTER_rsfsetpitch(&rsf, step);
    SRCSTATE src;
    SFILTER_connect(SourceFor(src, ramp), &rsf.node, 1, 1);
    const std::vector<float> y = Pull(&rsf.node, 4 * kSlice);
    for (int k = 0; k < 4 * kSlice; ++k)
      ASSERT_NEAR(y[size_t(k)], double(k) * step / 65536.0, 1e-3) << step << " at " << k;
  }
}

TEST(Resampler, StepsStopAtFourSoTheBuffersHold) {
  RSFSTATE rsf;
  SFILTER_rsfinit(&rsf, 0, 0);
  // A step of 8 is cut to 4, the most that buffers of 4 x slice + 8 samples can serve.
  SFILTER_rsfsetpitch(&rsf, 0x80000);
  EXPECT_EQ(rsf.incr16_16, 0x40000u);
}

TEST(Resampler, AnEndedSourceClearsTheHistory) {
  std::vector<float> ones(kSlice + 4, 1.0f);
  SRCSTATE source;
  SourceFor(source, ones);
  RSFSTATE rsf;
  SFILTER_rsfinit(&rsf, 0, 0);
  SFILTER_connect(&source.node, &rsf.node, 1, 1);
  std::vector<float> scratch(4 * kSlice + 8), out(4 * kSlice + 8);
  ASSERT_EQ(rsf.node.filterfn(&rsf.node, kSlice, scratch.data(), out.data(), 0), kSlice);
  EXPECT_EQ(rsf.history[3], 1.0f);
  // Swapping the function makes the same source report its end on the next pull. The resampler
  // must pass on the -1 and go back to its starting state, so that old samples do not leak into a
  // later sound.
  source.node.filterfn = [](SFILTERNODE*, int, float*, float*, int) { return -1; };
  EXPECT_EQ(rsf.node.filterfn(&rsf.node, kSlice, scratch.data(), out.data(), 0), -1);
  for (float h : rsf.history) EXPECT_EQ(h, 0.0f);
  EXPECT_EQ(rsf.firstdone, 1);
}

TEST(FloatToInteger, TruncatesAndLimitsToTheSampleRange) {
  // The limits are symmetric, so -40000 gives -32767 and not -32768. Fractions are cut toward
  // zero, and NaN comes out as the lower limit.
  const std::vector<float> input = {40000.0f, -40000.0f, 1.9f, -1.9f, 32767.5f, 0.0f, NAN, -32767.0f};
  const int32_t expected[] = {32767, -32767, 1, -1, 32767, 0, -32767, -32767};
  FT24_32STATE ft;
  SFILTER_ft24_32init(&ft);
  SRCSTATE src;
  SFILTER_connect(SourceFor(src, input), &ft.node, 1, 1);
  std::vector<float> scratch(input.size()), out(input.size());
  ASSERT_EQ(ft.node.filterfn(&ft.node, int(input.size()), scratch.data(), out.data(), 0), int(input.size()));
  for (size_t i = 0; i < input.size(); ++i) {
    int32_t v;
    // The filter writes integers into the float buffer, so the bits are copied out; converting the
    // float value would give a different number.
    std::memcpy(&v, &out[i], sizeof(v));
    EXPECT_EQ(v, expected[i]) << i;
  }
}

}  // namespace
