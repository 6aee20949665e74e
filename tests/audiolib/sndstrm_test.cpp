// Stream channels over written ".ast" data: playing requests from memory, a disc file and a tap,
// the hold rule, format changes, request status, the controls, and malformed chunks.
#include "audiolib/sndstrm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/qellayer3.h"
#include "audiolib/sndpktplay.h"
#include "corelib/byteorder.h"
#include "corelib/filesys.h"
#include "fixture.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ax_host.h"
#include "platform/dvd/dvd.h"
#include "platform/dvd/dvd_host.h"
#include "testing/tempdisc.h"
#include "writers/aststream.h"
#include "writers/layer3variant.h"

namespace {

constexpr int kStreamRate = 32000;

std::vector<int16_t> StreamSine(int frames, double hz = 500.0, int rate = kStreamRate) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[size_t(i)] = int16_t(std::lround(6000 * std::sin(2 * M_PI * hz * i / rate + 0.05)));
  return s;
}

std::vector<uint8_t> Request(double seconds, int channels = 1, int rate = kStreamRate, int rendermode = 0,
                             int chunkframes = 2000) {
  tools::AstWriter w;
  const std::vector<int16_t> s = StreamSine(int(seconds * rate), 500.0, rate);
  tools::AstPcmRequest(w, rate, std::vector<std::vector<int16_t>>(size_t(channels), s), {chunkframes}, rendermode);
  return w.Bytes();
}

// The file system's operations, counted while they run on its read thread, so that a test step
// can wait for the reads a stream started: a stream then never waits on the machine's pace, as
// the console's disc keeps up with a stream. A completion that starts the next read counts it
// before its own ends, so a chain of reads is seen whole.
std::atomic<int> g_discOpsInFlight{0};

struct StreamDiscOp {
  STREAM_DONE done;
  void* arg;
};

void CountedDiscDone(void* arg, int status, intptr_t value) {
  StreamDiscOp* op = static_cast<StreamDiscOp*>(arg);
  op->done(op->arg, status, value);
  delete op;
  --g_discOpsInFlight;
}

template <typename Start>
bool StartCountedDiscOp(STREAM_DONE done, void* arg, Start start) {
  ++g_discOpsInFlight;
  StreamDiscOp* op = new StreamDiscOp{done, arg};
  if (start(&CountedDiscDone, op)) return true;
  delete op;
  --g_discOpsInFlight;
  return false;
}

bool CountedDiscOpen(const char* name, int priority, STREAM_DONE done, void* arg) {
  return StartCountedDiscOp(done, arg, [&](STREAM_DONE d, void* a) {
    return STREAM_filesysops()->open(name, priority, d, a);
  });
}
bool CountedDiscRead(intptr_t handle, void* dest, uint32_t length, uint32_t offset, int priority, STREAM_DONE done,
                     void* arg, uint32_t* op) {
  return StartCountedDiscOp(done, arg, [&](STREAM_DONE d, void* a) {
    return STREAM_filesysops()->read(handle, dest, length, offset, priority, d, a, op);
  });
}
bool CountedDiscClose(intptr_t handle, int priority, STREAM_DONE done, void* arg) {
  if (!done) return STREAM_filesysops()->close(handle, priority, nullptr, nullptr);
  return StartCountedDiscOp(done, arg, [&](STREAM_DONE d, void* a) {
    return STREAM_filesysops()->close(handle, priority, d, a);
  });
}
void CountedDiscPriority(uint32_t op, int priority) { STREAM_filesysops()->setpriority(op, priority); }

const STREAM_FILEOPS kCountedDiscOps = {&CountedDiscOpen, &CountedDiscRead, &CountedDiscPriority, &CountedDiscClose};

void WaitForDiscOps() {
  while (g_discOpsInFlight.load() != 0) std::this_thread::yield();
}

class Streams : public AudioFixture {
 protected:
  void SetUp() override {
    g_discOpsInFlight = 0;
    STREAM_setfileops(&kCountedDiscOps);
    Start();
  }
  void TearDown() override {
    for (int h : m_made) SNDSTRM_destroy(h);
    AudioFixture::TearDown();
    STREAM_setfileops(STREAM_filesysops());
  }
  int Make(int maxrequests = 4, int maxchunks = 16, int buffer = 512 * 1024, STREAMTAP* tap = nullptr) {
    SNDPLAYOPTS po;
    SNDplaysetdef(&po);
    const int over = tap ? SNDSTRM_overheadtap(maxrequests, maxchunks) : SNDSTRM_overhead(maxrequests, maxchunks);
    m_blocks.emplace_back(size_t(over + (tap ? 0 : buffer)));
    std::vector<uint8_t>& b = m_blocks.back();
    const int h = tap ? SNDSTRM_createtap(tap, &po, maxrequests, maxchunks, b.data(), int(b.size()))
                      : SNDSTRM_create(&po, maxrequests, maxchunks, b.data(), int(b.size()));
    if (h >= 0) m_made.push_back(h);
    return h;
  }
  int Queue(int h, int hold, const std::vector<uint8_t>& bytes) {
    m_data.push_back(bytes);
    return SNDSTRM_queuemem(h, hold, m_data.back().data(), 0, int(m_data.back().size()));
  }
  // Service and audio in step, the host's transfers finished as the console's DMA would be.
  void Serve(int frames) {
    for (int f = 0; f < frames; ++f) {
      SNDSYS_service();
      WaitForDiscOps();
      RunFrames(1);
      ARQHostWaitIdle();
    }
  }
  int State(int request) {
    SNDREQUESTSTATUS s;
    SNDSTRM_requeststatus(request, &s);
    return s.state;
  }
  // Serves until the request is finished; false when it is not within `frames`.
  bool PlayOut(int request, int frames) {
    for (int f = 0; f < frames; ++f) {
      Serve(1);
      if (State(request) == 3) return true;
    }
    return false;
  }
  // Frames from the first sounding one to the last.
  size_t SoundingFrames() const {
    size_t first = 0, last = m_output.size() / 2;
    while (first < last && m_output[2 * first] == 0) ++first;
    while (last > first && m_output[2 * (last - 1)] == 0) --last;
    return last - first;
  }
  // Frames that sound (the sines here never round to 0).
  size_t NonzeroFrames() const {
    size_t n = 0;
    for (size_t i = 0; i < m_output.size(); i += 2) n += m_output[i] != 0 ? 1 : 0;
    return n;
  }
  std::vector<std::vector<uint8_t>> m_blocks;
  std::vector<std::vector<uint8_t>> m_data;
  std::vector<int> m_made;
};

TEST_F(Streams, PlaysAWrittenRequestFromMemory) {
  const int h = Make();
  ASSERT_GE(h, 0);
  const int r = Queue(h, 0, Request(0.5));
  ASSERT_GE(r, 0);
  EXPECT_EQ(r & 0xFF, h);
  ASSERT_TRUE(PlayOut(r, 400));
  const size_t sounding = SoundingFrames();
  EXPECT_NEAR(double(sounding), 16000.0, 400.0);
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(SNDSTRMI_channel(h)->packetinstancehandle), 0);
  Serve(4);
  EXPECT_EQ(SNDSTRMI_channel(h)->releasecount, 0);  // every chunk back, the last one too
  SNDREQUESTSTATUS s;
  EXPECT_EQ(SNDSTRM_requeststatus(r, &s), 0);
  EXPECT_EQ(s.state, 3);
  EXPECT_EQ(s.currenttime, 0);
  EXPECT_EQ(s.timetoend, 0);
  EXPECT_EQ(s.timebuffered, 0);
  EXPECT_EQ(SNDSTRM_requeststatus(-1, &s), SNDERR_BADHANDLE);
}

TEST_F(Streams, PlaysOnSoftwareVoices) {
  const int h = Make();
  ASSERT_GE(h, 0);
  const int r = Queue(h, 0, Request(0.3, 2, 24000, 0x004, 777));
  ASSERT_TRUE(PlayOut(r, 400));
  EXPECT_NEAR(double(SoundingFrames()), 0.3 * 32000, 400.0);
}

// A request held 2,000 ms is released by 2 s of data in the reader, by a full reader, or by a
// reader that is done while no request slot is free; otherwise no data is submitted.
struct HoldCase {
  const char* name;
  int buffer;
  int maxrequests;
  double seconds;
  bool held;
};

class Hold : public Streams, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(Hold, TwoSecondHold) {
  const HoldCase& c = GetParam();
  const int h = Make(c.maxrequests, 16, c.buffer);
  ASSERT_GE(h, 0);
  const int r = Queue(h, 2000, Request(c.seconds));
  ASSERT_GE(r, 0);
  Serve(20);
  EXPECT_EQ(State(r) == 0, c.held) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Streams, Hold,
                         ::testing::Values(HoldCase{"short_with_free_slots", 512 * 1024, 4, 1.0, true},
                                           HoldCase{"two_seconds_buffered", 512 * 1024, 4, 3.0, false},
                                           HoldCase{"reader_full", 48 * 1024, 4, 3.0, false},
                                           HoldCase{"reader_done_no_free_slot", 512 * 1024, 1, 1.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Streams, HeldRequestGoesWhenMoreDataArrives) {
  const int h = Make(4);
  const int a = Queue(h, 2000, Request(1.0));
  Serve(10);
  EXPECT_EQ(State(a), 0);
  Queue(h, 0, Request(1.5));
  Serve(10);
  EXPECT_EQ(State(a), 2);
}

TEST_F(Streams, HoldForeverWaitsForModifyHold) {
  const int h = Make(1);
  const int a = Queue(h, -1, Request(0.5));
  Serve(30);
  EXPECT_EQ(State(a), 0);
  EXPECT_EQ(SNDSTRM_modifyhold(a, 0), 0);
  EXPECT_EQ(SNDSTRM_modifyhold(a + 256, 0), SNDERR_BADHANDLE);
  Serve(10);
  EXPECT_EQ(State(a), 2);
  EXPECT_TRUE(PlayOut(a, 400));
}

TEST_F(Streams, SameFormatPlaysBackToBackWithoutARestart) {
  const int h = Make();
  const int a = Queue(h, 0, Request(0.3));
  const int b = Queue(h, 0, Request(0.3));
  Serve(5);
  const int sound = SNDSTRMI_channel(h)->shandle;
  ASSERT_GE(sound, 0);
  EXPECT_EQ(State(b), 1);  // parsed behind the playing one
  ASSERT_TRUE(PlayOut(a, 400));
  EXPECT_EQ(SNDSTRMI_channel(h)->shandle, sound);
  EXPECT_EQ(State(b), 2);
  ASSERT_TRUE(PlayOut(b, 400));
  EXPECT_EQ(SNDSTRMI_channel(h)->shandle, sound);
  EXPECT_NEAR(double(SoundingFrames()), 0.6 * kStreamRate, 600.0);
}

// A request queued while the one before plays its last data is still unparsed when that one ends:
// it stays queued and plays.
TEST_F(Streams, RequestQueuedLateSurvivesTheEndOfTheOneBefore) {
  const int h = Make();
  const int a = Queue(h, 0, Request(0.2));
  Serve(3);
  const int b = Queue(h, 0, Request(0.2));
  for (int f = 0; f < 200 && State(a) != 3; ++f) {
    RunFrames(1);
    ARQHostWaitIdle();
  }
  ASSERT_EQ(State(a), 3);
  EXPECT_EQ(State(b), 0);
  EXPECT_TRUE(PlayOut(b, 400));
}

TEST_F(Streams, FormatChangeWaitsForTheOldSoundToDrain) {
  const int h = Make();
  const int a = Queue(h, 0, Request(0.3));
  const int b = Queue(h, 0, Request(0.3, 1, 16000));
  Serve(20);
  const int sound = SNDSTRMI_channel(h)->shandle;
  EXPECT_EQ(SNDSTRMI_channel(h)->state, 2);
  EXPECT_EQ(State(b), 0);  // nothing of it submitted while the first plays
  ASSERT_TRUE(PlayOut(a, 400));
  Serve(10);
  EXPECT_EQ(SNDSTRMI_channel(h)->state, 1);
  EXPECT_NE(SNDSTRMI_channel(h)->shandle, sound);
  EXPECT_EQ(SNDSTRMI_channel(h)->cursf.samplerate, 16000);
  ASSERT_TRUE(PlayOut(b, 400));
  Serve(4);
  EXPECT_EQ(SNDSTRMI_channel(h)->releasecount, 0);  // the first sound's last chunk is not left behind
}

// With the release table full a data chunk cannot be tracked: it goes back unplayed and nothing
// is written past the table.
TEST_F(Streams, FullReleaseTableGivesTheChunkBack) {
  const int h = Make();
  const int r = Queue(h, 0, Request(1.0, 1, kStreamRate, 0, 500));
  Serve(2);
  ASSERT_EQ(State(r), 2);
  SNDSTREAMCHANNEL* ch = SNDSTRMI_channel(h);
  const int pkt = ch->packetinstancehandle;
  for (int f = 0; f < 20; ++f) {  // the voices take packets; nothing new is parsed
    RunFrames(1);
    ARQHostWaitIdle();
  }
  const int before = SNDPKTPLAY_framesoutstanding(pkt);
  const int held = ch->releasecount;
  ASSERT_GT(SNDPKTPLAY_submitspace(pkt), 0);
  ch->releasecount = ch->maxreleases;
  SNDSYS_service();
  EXPECT_EQ(ch->releasecount, ch->maxreleases);
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(pkt), before);  // nothing submitted
  ch->releasecount = held;
}

TEST_F(Streams, StatusReportsRequestsAndBufferedTime) {
  const int h = Make();
  const int a = Queue(h, 0, Request(1.0));
  SNDSTREAMSTATUS st;
  ASSERT_EQ(SNDSTRM_status(h, &st), 0);
  EXPECT_EQ(st.outstandingrequests, 1);
  EXPECT_EQ(st.currentrequest, a);
  Serve(4);
  SNDREQUESTSTATUS rs;
  ASSERT_EQ(SNDSTRM_requeststatus(a, &rs), 0);
  EXPECT_EQ(rs.state, 2);
  EXPECT_EQ(rs.currenttime + rs.timetoend, 1000);
  EXPECT_GT(rs.timebuffered, 0);
  EXPECT_EQ(SNDSTRM_status(99, &st), SNDERR_BADHANDLE);
}

TEST_F(Streams, ControlsKeepTheirLimits) {
  const int h = Make();
  Queue(h, 0, Request(0.5, 2));
  Serve(5);
  const int master = SNDVOICEI_get(SNDSTRMI_channel(h)->shandle);
  ASSERT_GE(master, 0);
  const CHANPUB& m = SNDI_voice(master);
  const float before[2] = {SNDI_voice(m.voices[0]).programmedVol, SNDI_voice(m.voices[1]).programmedVol};
  EXPECT_EQ(SNDSTRM_setvol(h, Snd::CHANNEL_LFE, 0.25f), 0);
  EXPECT_EQ(SNDI_voice(m.voices[0]).programmedVol, before[0]);
  EXPECT_EQ(SNDI_voice(m.voices[1]).programmedVol, before[1]);
  EXPECT_EQ(SNDSTRM_setvol(h, Snd::CHANNEL_RIGHT, 0.5f), 0);
  EXPECT_EQ(SNDI_voice(m.voices[1]).programmedVol, 0.5f);
  EXPECT_EQ(SNDSTRM_pitchmult(h, 0x8000), 0);
  EXPECT_EQ(SNDSTRMI_channel(h)->po.pitchmult, 0x4000);
  EXPECT_EQ(SNDSTRM_timemult(h, 100), 0);
  EXPECT_EQ(SNDSTRMI_channel(h)->po.timemult, 2048);
  SNDFILTERDEF first{
      1,      64, 100, nullptr, reinterpret_cast<SFILTERFN>(+[](SFILTERNODE*, int, float*, float*, int) {
                       return 0; }),
      nullptr};
  SNDFILTERDEF second = first;
  second.id = 2;
  EXPECT_EQ(SNDSTRM_filteradd(h, &first), 0);
  EXPECT_EQ(SNDSTRM_filteradd(h, &second), 0);
  EXPECT_EQ(SNDSTRMI_channel(h)->filter[0].id, 1);
  EXPECT_EQ(SNDSTRM_filterremove(h, 100), 0);
  EXPECT_EQ(SNDSTRMI_channel(h)->filter[0].filter, nullptr);
  EXPECT_EQ(SNDSTRM_setazimuth(h, Snd::CHANNEL_LEFT, 90.0f), 0);
  EXPECT_EQ(SNDI_voice(m.voices[0]).azimuth, 0x4000);
  EXPECT_EQ(SNDSTRM_getprogvol(h), SNDCTRL_getprogvol(SNDSTRMI_channel(h)->shandle));
}

TEST_F(Streams, FullRequestSlotsAndRefusedRequests) {
  const int h = Make(2);
  ASSERT_GE(Queue(h, -1, Request(0.1)), 0);
  ASSERT_GE(Queue(h, -1, Request(0.1)), 0);
  EXPECT_EQ(Queue(h, 0, Request(0.1)), SNDERR_QUEUEFULL);
  EXPECT_EQ(SNDSTRM_queuemem(99, 0, m_data[0].data(), 0, int(m_data[0].size())), SNDERR_BADHANDLE);
  EXPECT_EQ(SNDSTRM_purge(h), 0);
  EXPECT_EQ(SNDSTRM_queuerequestid(h, 0, 0), SNDERR_STREAMQUEUE);
}

// A data chunk whose channels' frames do not fit inside it, one too short for its offset table
// and a header whose patch runs past its chunk are all given back unplayed; the good chunks
// around them play.
TEST_F(Streams, MalformedChunksAreGivenBackUnplayed) {
  const int h = Make();
  tools::AstWriter w;
  w.Header(tools::AstPcmPatch(kStreamRate, 1, 4000));
  w.Pcm({StreamSine(1000)});
  std::vector<uint8_t> body(100, 0x11);
  w.RawData(1000, {0}, body);  // 1,000 frames in 100 bytes
  w.RawData(1000, {0x7FFFFFF0}, body);
  w.Chunk(tools::kAstDataTag, {0, 0, 0, 5});  // no offset table
  w.Pcm({StreamSine(1000)});
  w.End();
  const int r = Queue(h, 0, w.Bytes());
  Serve(6);
  const SNDSTREAMCHANNEL* ch = SNDSTRMI_channel(h);
  ASSERT_NE(ch->parsingrequest, nullptr);
  EXPECT_EQ(ch->parsingrequest->currentframe + ch->parsingrequest->outstandingframes, 2000u);
  EXPECT_EQ(State(r), 2);

  const int h2 = Make();
  tools::AstWriter bad;
  std::vector<uint8_t> patch = tools::AstPcmPatch(kStreamRate, 1, 4000);
  patch.resize(patch.size() / 2);
  bad.Header(patch).Pcm({StreamSine(500)}).End();
  Queue(h2, 0, bad.Bytes());
  Serve(6);
  EXPECT_LT(SNDSTRMI_channel(h2)->shandle, 0);
  EXPECT_EQ(SNDPKTPLAY_framesoutstanding(SNDSTRMI_channel(h2)->packetinstancehandle), 0);
}

// Images written with a plain end chunk ("SCEl" of size 8, as other tools write it): two requests
// in one image each stop at their own end chunk, and images that overrun their block are refused
// at the queue without reading past it.
TEST_F(Streams, MemoryImagesStopAtTheirEndChunk) {
  tools::AstWriter w;
  w.Header(tools::AstPcmPatch(kStreamRate, 1, 4000))
      .Pcm({StreamSine(2000)})
      .Pcm({StreamSine(2000)})
      .End(tools::EndChunk::kPlain);
  const size_t second = w.Bytes().size();
  w.Header(tools::AstPcmPatch(kStreamRate, 1, 2000)).Pcm({StreamSine(2000)}).End(tools::EndChunk::kPlain);
  const std::vector<uint8_t> image = w.Bytes();
  m_data.push_back(image);
  const std::vector<uint8_t>& held = m_data.back();

  const int h = Make();
  const int first = SNDSTRM_queuemem(h, 0, held.data(), 0, int(held.size()));
  ASSERT_GE(first, 0);
  ASSERT_TRUE(PlayOut(first, 400));
  EXPECT_NEAR(double(SoundingFrames()), 4000.0, 200.0);  // the second request's frames are not played
  const int next = SNDSTRM_queuemem(h, 0, held.data(), int(second), int(held.size()));
  ASSERT_GE(next, 0);
  EXPECT_TRUE(PlayOut(next, 400));

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int offset;
  };
  std::vector<uint8_t> overrun(image.begin(), image.begin() + long(second));
  corelib::StoreLE<uint32_t>(overrun.data() + 4, uint32_t(second) + 8);  // the header chunk runs past the block
  const Case cases[] = {
      {"cut before its end chunk", std::vector<uint8_t>(image.begin(), image.begin() + long(second) - 8), 0},
      {"a chunk runs past the block", overrun, 0},
      {"cut inside a chunk header", std::vector<uint8_t>(image.begin(), image.begin() + 4), 0},
      {"offset at the block's end", image, int(image.size())},
      {"negative offset", image, -8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Exactly the block's bytes on the heap, so ASan sees any read past them.
    auto block = std::make_unique<uint8_t[]>(c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), block.get());
    EXPECT_EQ(SNDSTRM_queuemem(h, 0, block.get(), c.offset, int(c.bytes.size())), SNDERR_STREAMQUEUE);
  }
}

// The movie player's way: a chunk stream owned by the caller routes the "SC" chunks to the
// channel's tap and everything else to its own.
TEST_F(Streams, TapPlaysTheChunksRoutedToIt) {
  const uint32_t size = 256 * 1024;
  std::vector<uint8_t> readerMem(STREAM_overhead(6, 2, 2) + size);
  STREAMTAP* reader = STREAM_create(6, 2, 2, readerMem.data(), uint32_t(readerMem.size()));
  ASSERT_NE(reader, nullptr);
  STREAM_setfilter(reader, 1, 0x0000FFFF, 0x00004353, 2);  // "SC.."
  STREAM_setfilter(reader, 2, 0, 0, 1);
  tools::AstWriter w;
  const std::vector<int16_t> s = StreamSine(8000);
  w.Header(tools::AstPcmPatch(kStreamRate, 1, 8000));
  for (int k = 0; k < 4; ++k) {
    w.Pcm({std::vector<int16_t>(s.begin() + k * 2000, s.begin() + (k + 1) * 2000)});
    w.Chunk(0x6F656456, std::vector<uint8_t>(300, 7));  // a picture chunk for the other tap
  }
  w.End();
  const std::vector<uint8_t> bytes = w.Bytes();
  const uint32_t id = STREAM_queuemem(reader, bytes.data(), 0, tools::kAstEndTag, uint32_t(bytes.size()));
  ASSERT_NE(id, 0u);
  const int h = Make(2, 8, 0, STREAM_taphandle(reader, 2));
  ASSERT_GE(h, 0);
  const int r = SNDSTRM_queuerequestid(h, 0, int(id));
  ASSERT_GE(r, 0);
  int pictures = 0;
  bool done = false;
  for (int f = 0; f < 400 && !done; ++f) {
    while (void* c = STREAM_get(reader)) {
      ++pictures;
      STREAM_release(reader, c);
    }
    Serve(1);
    done = State(r) == 3;
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(pictures, 4);
  EXPECT_NEAR(double(SoundingFrames()), 8000.0, 400.0);
  SNDSTRM_destroy(h);
  m_made.clear();
  STREAM_destroy(reader);
}

void* FileAlloc(const char*, size_t size, uint32_t) { return std::malloc(size); }
void FileFree(void* block) { std::free(block); }

// Makes `disc` a fresh test disc whose "audio" folder holds one file of the given bytes; false
// when it could not be made.
bool StreamDisc(tools::TempDisc& disc, const char* name, const std::vector<uint8_t>& bytes) {
  static const bool started = [] {
    DVDInit();
    FILESYS_setmemcallbacks(FileAlloc, FileFree);
    FILESYS_init(0, 0, 0);
    return true;
  }();
  (void)started;
  return disc.Make("sndstrm_disc") && disc.Write(std::string("audio/") + name, bytes) && disc.Mount();
}

// Two requests of one ".ast" file on a test disc, queued by name and offset, recorded to a WAV
// whose length is the two requests' frames (and the few frames of silence around them).
TEST_F(Streams, PlaysRequestsOfAFileOnTheDiscIntoAWav) {
  namespace fs = std::filesystem;
  tools::AstWriter w;
  tools::AstPcmRequest(w, kStreamRate, {StreamSine(6400)}, {1500, 999});
  const size_t second = w.Offset();
  tools::AstPcmRequest(w, kStreamRate, {StreamSine(9600, 700.0)}, {2048});
  tools::TempDisc disc;
  ASSERT_TRUE(StreamDisc(disc, "music.ast", w.Bytes()));
  const int h = Make();
  const int a = SNDSTRM_queuefile(h, 0, "audio/music.ast", 0);
  const int b = SNDSTRM_queuefile(h, 0, "audio/music.ast", int(second));
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const std::string wav = (disc.Root() / "out.wav").string();
  ASSERT_TRUE(AXHostOpenWav(wav.c_str()));
  const size_t before = m_output.size();
  bool done = false;
  for (int f = 0; f < 600 && !done; ++f) {
    Serve(1);
    if (State(b) == 3) done = true;
  }
  Serve(2);
  AXHostCloseWav();
  EXPECT_TRUE(done);
  EXPECT_EQ(State(a), 3);
  EXPECT_NEAR(double(NonzeroFrames()), 16000.0, 100.0);
  const auto wavBytes = fs::file_size(wav);
  EXPECT_EQ(wavBytes, 44 + 4 * (m_output.size() - before) / 2);
  disc.Remove();
}

// An XA ADPCM request in a disc file, packets of odd frame counts, played on software voices: the
// output follows what the blocks decode to (up to the voice's gain), with no click at a packet's
// seam, for packets that run the history on (version 3) and that restart it (version 2).
class XaStreams : public Streams, public ::testing::WithParamInterface<int> {};

TEST_P(XaStreams, PlaysAFileOfXaPacketsLikeItsBlocksDecoded) {
  namespace fs = std::filesystem;
  tools::AstWriter w;
  std::vector<std::vector<float>> decoded;
  tools::AstXaRequest(w, kStreamRate, {StreamSine(9600, 300.0)}, {1400, 777, 1001}, GetParam(), &decoded);
  tools::TempDisc disc;
  ASSERT_TRUE(StreamDisc(disc, "xa.ast", w.Bytes()));
  const int h = Make();
  const int r = SNDSTRM_queuefile(h, 0, "audio/xa.ast", 0);
  ASSERT_GE(r, 0);
  EXPECT_TRUE(PlayOut(r, 600));
  Serve(2);
  disc.Remove();

  std::vector<double> left;
  for (size_t i = 0; i < m_output.size(); i += 2) left.push_back(m_output[i]);
  size_t first = 0;
  while (first < left.size() && left[first] == 0) ++first;
  const std::vector<float>& ref = decoded[0];
  ASSERT_GE(left.size(), first + ref.size());
  double cross = 0.0, power = 0.0;
  for (size_t i = 0; i < ref.size(); ++i) {
    cross += left[first + i] * ref[i];
    power += double(ref[i]) * ref[i];
  }
  const double gain = cross / power;
  EXPECT_GT(gain, 0.2);
  // The voice's last few frames stay in the resampler when the stream ends.
  double worst = 0.0;
  size_t worstAt = 0;
  for (size_t i = 0; i + 16 < ref.size(); ++i) {
    const double d = std::fabs(left[first + i] - gain * ref[i]);
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  EXPECT_LT(worst, 3.0) << "gain " << gain << " at " << worstAt;
}

INSTANTIATE_TEST_SUITE_P(Versions, XaStreams, ::testing::Values(2, 3));

// Channels of one XA chunk need not take the same bytes: a channel of raw blocks beside one of
// ADPCM blocks plays all of its frames, not only as many as the smaller channel's bytes hold.
TEST_F(Streams, XaChannelsOfDifferentByteSizesEachPlayWhole) {
  constexpr int kFrames = 28 * 200;
  const std::vector<int16_t> sine = StreamSine(kFrames, 300.0);
  tools::XaEncoder adpcm, raw;
  tools::XaEncodeOptions allRaw;
  allRaw.rawBlocks.assign(kFrames / 28, true);
  const std::vector<uint8_t> left = adpcm.Encode(sine);
  const std::vector<uint8_t> right = raw.Encode(sine, allRaw);
  ASSERT_EQ(right.size(), left.size() / 15 * 61);
  std::vector<uint8_t> body = left;
  body.insert(body.end(), right.begin(), right.end());
  tools::AstWriter w;
  w.Header(tools::AstXaPatch(kStreamRate, 2, kFrames, 3)).RawData(kFrames, {0, uint32_t(left.size())}, body).End();
  const int h = Make();
  const int r = Queue(h, 0, w.Bytes());
  ASSERT_GE(r, 0);
  ASSERT_TRUE(PlayOut(r, 400));
  // Each output side's sounding span; the last raw frames would be silence if cut short.
  size_t sounding[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    size_t first = size_t(side), last = m_output.size() + size_t(side);
    while (first < m_output.size() && m_output[first] == 0) first += 2;
    while (last >= first + 2 && m_output[last - 2] == 0) last -= 2;
    sounding[side] = (last - first) / 2;
  }
  EXPECT_NEAR(double(sounding[0]), double(kFrames), 64.0);
  EXPECT_NEAR(double(sounding[1]), double(kFrames), 64.0);
}

// A file of layer-3 variant packets cut at granule boundaries plays as the frames decoded in one
// run: the first packet reopens the decoder, the rest continue it.
TEST_F(Streams, PlaysAFileOfLayer3VariantPackets) {
  namespace fs = std::filesystem;
  SNDSYS_linkqellayer3();
  tools::Mp3EncodeOptions o;
  o.rate = kStreamRate;
  o.channels = 1;
  o.kbps = 96;
  const auto stream = tools::TranscodeMp3ToLayer3Variant(tools::EncodeMp3(StreamSine(9000, 300.0), o));
  ASSERT_GE(stream.granules, 16u);
  std::vector<size_t> starts;
  for (size_t p = 0; p + 1 < stream.bytes.size();) {
    starts.push_back(p);
    p += 1 + size_t(Snd::QelLayer3FrameBytes(stream.bytes.data() + p + 1, int64_t(stream.bytes.size() - p - 1)));
  }
  starts.push_back(stream.bytes.size());
  const size_t cuts[4] = {0, 4, 9, 16};
  const int total = 16 * 576 - 1105;
  tools::AstWriter w;
  w.Header(tools::AstLayer3Patch(kStreamRate, 1, total));
  for (int k = 0; k < 3; ++k) {
    const std::vector<uint8_t> body(stream.bytes.begin() + long(starts[cuts[k]]),
                                    stream.bytes.begin() + long(starts[cuts[k + 1]]));
    const int frames = int(cuts[k + 1] - cuts[k]) * 576 - (k == 0 ? 1105 : 0);
    w.RawData(uint32_t(frames), {0}, body);
  }
  w.End();
  std::vector<float> ref(static_cast<size_t>(total));
  {
    const std::vector<uint8_t> run(stream.bytes.begin(), stream.bytes.begin() + long(starts[16]));
    Snd::CQelLayer3DecF dec;
    ASSERT_EQ(dec.Feed(run.data(), int(run.size()), total), 0);
    float* dst[2] = {ref.data(), nullptr};
    ASSERT_EQ(dec.Decode(dst, total), total);
  }
  tools::TempDisc disc;
  ASSERT_TRUE(StreamDisc(disc, "l3.ast", w.Bytes()));
  const int h = Make();
  const int r = SNDSTRM_queuefile(h, 0, "audio/l3.ast", 0);
  ASSERT_GE(r, 0);
  EXPECT_TRUE(PlayOut(r, 600));
  Serve(2);
  disc.Remove();

  std::vector<double> left;
  for (size_t i = 0; i < m_output.size(); i += 2) left.push_back(m_output[i]);
  size_t first = 0;
  while (first < left.size() && left[first] == 0) ++first;
  ASSERT_GE(left.size(), first + ref.size());
  double cross = 0.0, power = 0.0;
  for (size_t i = 0; i < ref.size(); ++i) {
    cross += left[first + i] * ref[i];
    power += double(ref[i]) * ref[i];
  }
  const double gain = cross / power;
  EXPECT_GT(gain, 0.2);
  double worst = 0.0;
  for (size_t i = 0; i + 16 < ref.size(); ++i) worst = std::max(worst, std::fabs(left[first + i] - gain * ref[i]));
  EXPECT_LT(worst, 3.0) << "gain " << gain;
}

}  // namespace
