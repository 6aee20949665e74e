// Sound track objects: setters and their limits, pause, the request table, queuing from the file
// or its cache, the status arithmetic, a written ".mus" stream heard through a track, and sub-banks
// of a bank track loaded from their own files, played and purged.
#include "music/pathtrack_local.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "fake_track.h"
#include "map_fixture.h"
#include "path_fixture.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ax_host.h"
#include "writers/aststream.h"
#include "writers/sndbank.h"

using namespace Path;

namespace {

constexpr int kRate = 32000;
constexpr int kTrack0 = 0x11000001;

std::vector<int16_t> Sine(int frames, double hz = 440.0) {
  std::vector<int16_t> s(size_t(frames), 0);
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * hz * (i + 0.5) / kRate));
  return s;
}

std::vector<uint8_t> Request(int frames, double hz = 440.0) {
  tools::AstWriter w;
  tools::AstPcmRequest(w, kRate, {Sine(frames, hz)}, {2000});
  return w.Bytes();
}

// One stream track over the given samples; node n + 1 plays sample n + 1 (four beats, one bar).
tools::MapFile StreamMap(const std::vector<tools::MapSample>& samples) {
  tools::MapFile m;
  tools::MapNode entry;
  m.nodes.push_back(entry);
  for (size_t i = 0; i < samples.size(); ++i) {
    tools::MapNode n;
    n.index = int(i + 1);
    n.beats = 4;
    n.bars = 1;
    m.nodes.push_back(n);
  }
  m.tracks = {tools::MapTrack{}};
  m.samples = samples;
  return m;
}

class TrackObjects : public MusicFixture {
 protected:
  IPathTrack* MakeStreamTrack(const tools::MapFile& map, const char* file, int maxrequests, float buffertime) {
    if (AddMap(tools::WriteMapFile(map)) != 0) return nullptr;
    if (PATH_createstreamtrack(kTrack0, file, 0) != 0) return nullptr;
    return PATH_createstreamimp(kTrack0, maxrequests, buffertime);
  }
  void Serve(int frames) {
    for (int f = 0; f < frames; ++f) {
      SNDSYS_service();
      RunFrames(1);
      ARQHostWaitIdle();
    }
  }
  int State(int request) {
    SNDREQUESTSTATUS s{};
    SNDSTRM_requeststatus(request, &s);
    return s.state;
  }
  // Disc reads run on their own thread: a request waiting for its data gets real time for it.
  bool PlayOut(int request, int frames) {
    for (int f = 0; f < frames; ++f) {
      Serve(1);
      const int state = State(request);
      if (state == 3) return true;
      if (state == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  size_t NonzeroFrames() const {
    size_t n = 0;
    for (size_t i = 0; i < m_output.size(); i += 2) n += m_output[i] != 0 ? 1 : 0;
    return n;
  }
};

TEST_F(TrackObjects, SettersKeepTheirLimitsAndSkipUnchangedValues) {
  IPathTrack* t = MakeStreamTrack(StreamMap({{2, 250}, {4, 250}}), "music/amb.mus", 2, 0.25f);
  ASSERT_NE(t, nullptr);
  ASSERT_GE(t->GetHandle(), 0);
  SNDSTREAMCHANNEL* ch = SNDSTRMI_channel(t->GetHandle());
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(t->SetVolume(50), 0);
  EXPECT_NEAR(ch->sourceChannelState[0].vol, 50.0f / 127.0f, 1e-6);
  EXPECT_EQ(t->SetVolume(127), 0);
  EXPECT_NEAR(ch->sourceChannelState[0].vol, 1.0f, 1e-6);
  ch->sourceChannelState[0].vol = 0.25f;  // a second call must not reach the stream
  EXPECT_EQ(t->SetVolume(127), 0);
  EXPECT_EQ(ch->sourceChannelState[0].vol, 0.25f);
  EXPECT_EQ(t->SetVolume(128), -8);
  EXPECT_EQ(t->SetVolume(-1), -8);
  EXPECT_EQ(t->GetVolume(), 127);
  EXPECT_EQ(t->SetStretchMult(1000), -8);
  EXPECT_EQ(t->SetStretchMult(9000), -8);
  EXPECT_EQ(t->SetPitchMult(0x4001), -8);
  EXPECT_EQ(t->GetPitchMult(), 4096);
  EXPECT_EQ(t->GetStretchMult(), 4096);
  EXPECT_EQ(t->SetStretchMult(8192), 0);
  EXPECT_EQ(t->GetStretchMult(), 8192);
  EXPECT_EQ(t->SetDryLevel(90), 0);
  EXPECT_EQ(t->GetDryLevel(), 90);
  EXPECT_EQ(t->SetFXSendLevel(0, 40), 0);
  EXPECT_EQ(t->GetFXSendLevel(0), 40);
}

TEST_F(TrackObjects, PauseAndResumeRestoreThePitch) {
  IPathTrack* t = MakeStreamTrack(StreamMap({{2, 250}}), "music/amb.mus", 1, 0.25f);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->SetPitchMult(0x1800), 0);
  t->Pause(1);
  EXPECT_EQ(t->GetPitchMult(), 0);
  t->Pause(0);
  EXPECT_EQ(t->GetPitchMult(), 0x1800);
}

TEST_F(TrackObjects, RequestTableHasAtLeastOneSlot) {
  PathTrackSndStream none(0);
  EXPECT_EQ(none.mMaxRequests, 1);
  EXPECT_EQ(none.mRequests[0].requesthandle, -1);
  EXPECT_EQ(none.TimeRemaining(0), -8);
  EXPECT_EQ(none.TimeRemaining(1), -8);
  // Without a stream the status stays empty and a play queues nothing.
  EXPECT_LT(none.Play(1, 2, 0, 0, 100), 0);
  PATHSTATUS s;
  EXPECT_EQ(none.GetPathStatus(&s), 1);
  EXPECT_EQ(s.currentnode, -1);
  PathTrackSndStream three(3);
  EXPECT_EQ(three.mMaxRequests, 3);
}

// Sample offset 10 is byte 1,280 of the file: the cache serves it when it holds more than that.
TEST_F(TrackObjects, PlayQueuesFromTheFileOrItsCache) {
  TestDisc disc;
  std::vector<uint8_t> file(1280, 0);
  const std::vector<uint8_t> fromFile = Request(3000);
  file.insert(file.end(), fromFile.begin(), fromFile.end());
  disc.Write("music/amb.mus", file);
  std::vector<uint8_t> cache(1280, 0);
  const std::vector<uint8_t> fromCache = Request(7000);
  cache.insert(cache.end(), fromCache.begin(), fromCache.end());

  IPathTrack* t = MakeStreamTrack(StreamMap({{10, 250}}), "music/amb.mus", 2, 0.5f);
  ASSERT_NE(t, nullptr);
  struct Case {
    int cacheSize;
    double frames;
  } cases[] = {{int(cache.size()), 7000}, {1280, 3000}, {0, 3000}};
  for (const Case& c : cases) {
    t->StreamCache(c.cacheSize ? cache.data() : nullptr, c.cacheSize);
    m_output.clear();
    const int r = t->Play(1, 10, 0, 0, 250);
    ASSERT_GE(r, 0);
    EXPECT_TRUE(PlayOut(r, 400));
    Serve(4);
    EXPECT_NEAR(double(NonzeroFrames()), c.frames, 60.0) << c.cacheSize;
  }
}

// The status of a playing request, scaled by the stream's time and pitch multipliers.
TEST_F(TrackObjects, StatusCountsBeatsAndScalesByTheMultipliers) {
  TestDisc disc;
  const tools::MusStream mus = tools::WriteMusStream(0, {Request(16000)});
  disc.Write("music/amb.mus", mus.bytes);
  IPathTrack* t = MakeStreamTrack(StreamMap({{mus.offsets[0], 500}}), "music/amb.mus", 2, 0.5f);
  ASSERT_NE(t, nullptr);
  const int r = t->Play(1, mus.offsets[0], 0, 0, 500);
  ASSERT_GE(r, 0);
  // The first data comes through the disc thread, whose pace depends on the machine's load:
  // the times are counted from when the request plays.
  for (int f = 0; f < 2000 && State(r) != 2; ++f) {
    Serve(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(State(r), 2);
  Serve(60);  // 300 ms of 500
  PATHSTATUS s;
  ASSERT_EQ(PATH_status(kTrack0, &s), 1);
  EXPECT_EQ(s.playingnode, 1);
  EXPECT_EQ(s.currentnode, 1);
  EXPECT_EQ(s.currentrequest, r);
  EXPECT_EQ(s.nodeduration, 500u);
  EXPECT_EQ(s.beatduration, 125u);
  EXPECT_EQ(s.barduration, 500u);
  // How far it got depends on how fast the disc thread refilled it; it has moved on.
  EXPECT_GT(s.timeleftinnode, 100u);
  EXPECT_LT(s.timeleftinnode, 500u);
  EXPECT_EQ(s.playingbeat, int((500 - s.timeleftinnode) / 125 + 1));
  EXPECT_EQ(s.timeleftinbeat, s.timeleftinnode % 125);
  t->UpdateStatus();
  ASSERT_EQ(t->SetStretchMult(8192), 0);
  ASSERT_EQ(t->GetPathStatus(&s), 1);
  EXPECT_EQ(s.nodeduration, 1000u);
  EXPECT_EQ(s.beatduration, 250u);
  // A second read before the next refresh scales the same stored times once again, not twice.
  ASSERT_EQ(t->GetPathStatus(&s), 1);
  EXPECT_EQ(s.nodeduration, 1000u);
  EXPECT_EQ(s.beatduration, 250u);
  t->Pause(1);
  for (int read = 0; read < 2; ++read) {
    ASSERT_EQ(t->GetPathStatus(&s), 1);
    EXPECT_EQ(s.nodeduration, 0x7FFFFFFFu);
    EXPECT_EQ(s.timeremaining, 0x7FFFFFFF);
  }
  // Resumed, the paused values are gone: the times are the doubled ones again.
  t->Pause(0);
  ASSERT_EQ(t->GetPathStatus(&s), 1);
  EXPECT_EQ(s.nodeduration, 1000u);
  EXPECT_GE(s.timeremaining, 0);
  EXPECT_LT(s.timeremaining, 1000);
  t->Stop();
  EXPECT_EQ(t->ReadyForNewRequest(), 1);
}

// A map's stream track over a written ".mus" file: two nodes queued back to back are heard in
// the WAV, the first then the second.
TEST_F(TrackObjects, WrittenMusStreamIsHeardThroughATrack) {
  TestDisc disc;
  const tools::MusStream mus = tools::WriteMusStream(0x1234, {Request(8000), Request(4000)});
  disc.Write("music/amb.mus", mus.bytes);
  IPathTrack* t = MakeStreamTrack(StreamMap({{mus.offsets[0], 250}, {mus.offsets[1], 125}}), "music/amb.mus", 2, 0.5f);
  ASSERT_NE(t, nullptr);
  const std::string wav = (disc.Root() / "out.wav").string();
  ASSERT_TRUE(AXHostOpenWav(wav.c_str()));
  const size_t before = m_output.size();
  const int a = t->Play(1, mus.offsets[0], 0, 0, 250);
  const int b = t->Play(2, mus.offsets[1], 0, 0, 125);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(t->TimeRemaining(0), 0);
  Serve(10);
  PATHSTATUS s;
  ASSERT_EQ(t->GetPathStatus(&s), 1);
  EXPECT_EQ(s.playingnode, 1);
  EXPECT_EQ(s.currentnode, 2);
  EXPECT_TRUE(PlayOut(b, 600));
  Serve(2);
  AXHostCloseWav();
  EXPECT_NEAR(double(NonzeroFrames()), 12000.0, 100.0);
  EXPECT_EQ(std::filesystem::file_size(wav), 44 + 4 * (m_output.size() - before) / 2);
  t->UpdateStatus();
  ASSERT_EQ(t->GetPathStatus(&s), 1);
  EXPECT_EQ(s.playingnode, -1);
}

// ---- bank tracks ----

// Two patches of `frames` at 16 kHz.
std::vector<uint8_t> SubBankFile(int frames) {
  tools::BankWriter bw(2);
  tools::BankSample beat;
  beat.rate = 16000;
  beat.samples = Sine(frames);
  bw.AddSamplePatch(0, beat);
  bw.AddSamplePatch(1, beat);
  return tools::WriteMusFile(0, bw.Finish());
}

tools::MapFile BankMap(uint32_t maxaram, uint32_t maxmram, int purgemode) {
  tools::MapFile m;
  tools::MapNode entry;
  tools::MapNode beats;
  beats.index = 1;
  beats.beats = 4;
  beats.bars = 1;
  beats.playbeats = 1;
  m.nodes = {entry, beats};
  tools::MapTrack bank;
  bank.maxaram = maxaram;
  bank.maxmram = maxmram;
  bank.purgemode = purgemode;
  bank.subbanks = {{0, 10, 1, 8}, {0, 20, 1, 8}, {0, 30, 1, 8}};
  m.tracks = {bank};
  m.samples = {{0x00020001, 1000}};
  return m;
}

class BankTracks : public TrackObjects {
 protected:
  PATHTRACK* MakeBankTrack(const tools::MapFile& map) {
    if (AddMap(tools::WriteMapFile(map)) != 0) return nullptr;
    if (PATH_createstreamtrack(kTrack0, "music/amb.mus", 0) != 0) return nullptr;
    PATHPROJECTSTATE* p = nullptr;
    PATHTRACK* t = PATHI_findtrack(kTrack0, &p);
    IPathTrack* o = nullptr;
    if (g_path.snd->CreateBankTrack(&o, 3) != 0) return nullptr;
    o->SetTrackInfo(p->map.TrackInfo(0));
    o->mMap = &p->map;
    t->trackimp = o;
    t->ramtrack = 1;
    m_project = p;
    return t;
  }
  // Loads sub-bank n and serves until its samples are in audio memory.
  int Load(PATHTRACK* t, int n) {
    int r = PATHI_loadsubbank(m_project, t, n);
    for (int f = 0; f < 200 && r == -18; ++f) {
      Serve(1);
      r = PATHI_subbankready(m_project, t, n);
    }
    return r;
  }
  PATHPROJECTSTATE* m_project = nullptr;
};

TEST_F(BankTracks, SubBanksAreReadFromTheirOwnFilesAndPlayed) {
  PATHTRACK* t = MakeBankTrack(BankMap(0, 0, 0));
  ASSERT_NE(t, nullptr);
  m_vant->files["music/amb2.mus"] = SubBankFile(1600);
  EXPECT_EQ(Load(t, 2), 0);
  ASSERT_EQ(m_vant->loaded.size(), 1u);
  EXPECT_EQ(m_vant->loaded[0], "music/amb2.mus");
  EXPECT_EQ(t->subbankaramuse, 1u);
  EXPECT_EQ(t->subbankmramuse, 8u);
  IPathTrack* o = t->trackimp;
  ASSERT_NE(o->GetSubBankPtr(2), nullptr);
  EXPECT_EQ(o->GetSubBankPtr(2)->ready, 1);
  EXPECT_EQ(PATHI_loadsubbank(m_project, t, 2), -18);  // already there
  EXPECT_EQ(PATHI_loadsubbank(m_project, t, 3), -8);
  EXPECT_EQ(PATHI_loadsubbank(m_project, t, 1), -39);  // no file
  EXPECT_EQ(o->GetSubBankPtr(1), nullptr);

  g_path.milliseconds = 777;
  EXPECT_LT(o->Play(1, 0x00010000, 1, 0, 100), 0);  // sub-bank 1 is not loaded
  const int r = o->Play(1, 0x00020000, 2, 0, 100);  // beat 2 from patch 0 plays patch 1
  ASSERT_GE(r, 0);
  EXPECT_EQ(static_cast<PathTrackSndBank*>(o)->mPatchNum, 1);
  EXPECT_EQ(o->GetSubBankPtr(2)->lastplaytime, 777u);
  Serve(4);
  PATHSTATUS s;
  ASSERT_EQ(o->GetPathStatus(&s), 1);
  EXPECT_EQ(s.currentnode, 1);
  EXPECT_EQ(s.nodeduration, 400u);  // four beats of 100 ms
  EXPECT_EQ(s.timebuffered, 100);
  EXPECT_GT(s.timeleftinnode, 200u);  // two beats still to come after this one
  EXPECT_LE(s.timeleftinnode, 300u);
  Serve(40);
  EXPECT_NEAR(double(NonzeroFrames()), 3200.0, 400.0);  // one 100 ms beat
  t->node = 1;
  t->nodebeat = 2;
  EXPECT_EQ(PATHI_unloadsubbank(t, 2), 0);
  EXPECT_EQ(o->GetSubBankPtr(2), nullptr);
  EXPECT_EQ(t->subbankaramuse, 0u);
  // The track is stopped as by a stop call: no sound, no node, no beat.
  EXPECT_EQ(t->node, -1);
  EXPECT_EQ(t->nodebeat, -1);
  EXPECT_EQ(o->ReadyForNewRequest(), 1);
  EXPECT_EQ(PATHI_unloadsubbank(t, 2), -8);
}

// A sub-bank file the bank loader refuses, after a first check that found it still loading,
// leaves no slot and no memory counted against the track's budget.
TEST_F(BankTracks, RefusedSubBankCountsNoMemory) {
  PATHTRACK* t = MakeBankTrack(BankMap(0, 0, 0));
  ASSERT_NE(t, nullptr);
  m_vant->files["music/amb0.mus"] = SubBankFile(800);
  ASSERT_EQ(Load(t, 0), 0);
  const uint32_t aram = t->subbankaramuse;
  const uint32_t mram = t->subbankmramuse;
  m_vant->files["music/amb2.mus"] = std::vector<uint8_t>(300, 0);
  m_vant->pendingChecks = 1;
  ASSERT_EQ(PATHI_loadsubbank(m_project, t, 2), -18);
  EXPECT_LT(PATHI_subbankready(m_project, t, 2), 0);
  EXPECT_NE(PATHI_subbankready(m_project, t, 2), 0);
  EXPECT_EQ(t->trackimp->GetSubBankPtr(2), nullptr);
  EXPECT_EQ(t->loadingsubbank, -1);
  EXPECT_EQ(t->subbankaramuse, aram);
  EXPECT_EQ(t->subbankmramuse, mram);
}

// Sub-banks of 8 KiB main memory each under a main-memory budget of 10 KiB: loading a second one
// unloads the first (least recently played), though the audio budget has room.
TEST_F(BankTracks, MainMemoryBudgetIsTheTracksOwn) {
  PATHTRACK* t = MakeBankTrack(BankMap(1000, 10, 1));
  ASSERT_NE(t, nullptr);
  m_vant->files["music/amb0.mus"] = SubBankFile(800);
  m_vant->files["music/amb1.mus"] = SubBankFile(800);
  ASSERT_EQ(Load(t, 0), 0);
  ASSERT_EQ(Load(t, 1), 0);
  EXPECT_EQ(t->trackimp->GetSubBankPtr(0), nullptr);
  EXPECT_NE(t->trackimp->GetSubBankPtr(1), nullptr);
  EXPECT_EQ(t->subbankmramuse, 8u);
}

TEST_F(BankTracks, SubBankSlotsOfAttachedBanks) {
  PATHTRACK* t = MakeBankTrack(BankMap(0, 0, 0));
  ASSERT_NE(t, nullptr);
  auto* o = static_cast<PathTrackSndBank*>(t->trackimp);
  EXPECT_EQ(o->AttachSubBank(0, 5), 0);
  EXPECT_EQ(o->AttachSubBank(0, 6), -18);
  EXPECT_EQ(o->AttachSubBank(1, 6), 0);
  EXPECT_EQ(o->AttachSubBank(2, 7), 0);
  EXPECT_EQ(o->AttachSubBank(3, 8), -13);
  EXPECT_EQ(uint32_t(o->GetSubBankPtr(1)->info.priority), 100u);
  EXPECT_EQ(o->DetachSubBank(1), 6);
  EXPECT_EQ(o->DetachSubBank(1), -8);
  EXPECT_EQ(o->RemoveSubBank(0), 0);  // external: its bank stays the caller's
}

// Through the core binding over the disc: a missing sub-bank file and one shorter than the map
// says give -39 and leave the slot free; a whole one loads.
TEST_F(BankTracks, MissingOrShortSubBankFileIsNotLoaded) {
  TestDisc disc;
  std::vector<uint8_t> whole = SubBankFile(1600);
  whole.resize(std::max<size_t>(whole.size(), 9 * 1024));  // the map's 1 + 8 KiB
  disc.Write("music/amb2.mus", whole);
  disc.Write("music/amb0.mus", std::vector<uint8_t>(whole.begin(), whole.begin() + 300));
  PATH_vectortovant5();
  m_vant = nullptr;
  PATHTRACK* t = MakeBankTrack(BankMap(0, 0, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(PATHI_loadsubbank(m_project, t, 1), -39);
  EXPECT_EQ(PATHI_loadsubbank(m_project, t, 0), -39);
  EXPECT_EQ(t->trackimp->GetSubBankPtr(0), nullptr);
  EXPECT_EQ(t->trackimp->GetSubBankPtr(1), nullptr);
  EXPECT_EQ(t->loadingsubbank, -1);
  EXPECT_EQ(t->subbankmramuse, 0u);
  EXPECT_EQ(Load(t, 2), 0);
  ASSERT_NE(t->trackimp->GetSubBankPtr(2), nullptr);
}

// ---- the library end to end ----

// A stream track over a written ".mus": an entry node, node A that repeats while the controller
// is 0, node B after it. The task pass runs every 10 ms tick with the audio it drives.
class MusicPlays : public TrackObjects {
 protected:
  struct Queued {
    uint32_t ms;
    int node;
    int remaining;      // music left on the track before the pass that queued it
    int remainingTick;  // and one tick earlier
  };
  static constexpr int kLatency = 100;
  static constexpr int kNodeMs = 250;

  void SetUp() override {
    TrackObjects::SetUp();
    const tools::MusStream mus = tools::WriteMusStream(0x99, {Request(8000), Request(8000, 660.0)});
    m_disc.Write("music/play.mus", mus.bytes);
    tools::MapEvent start;
    start.eventID = 1;
    start.actions = {tools::MapBranchTo(0)};
    tools::MapEvent change;
    change.eventID = 2;
    change.actions = {tools::MapSetValue(1, tools::kMapSpecial, 1)};
    tools::MapFile m = EventMap({start, change});
    tools::MapNode b = m.nodes[1];
    b.index = 2;
    b.branches = {{0, 127, 2}};
    m.nodes[1].branches = {{0, 0, 1}, {1, 127, 2}};
    m.nodes.push_back(b);
    m.samples = {{mus.offsets[0], kNodeMs}, {mus.offsets[1], kNodeMs}};
    ASSERT_EQ(AddMap(tools::WriteMapFile(m)), 0);
    ASSERT_EQ(PATH_createstreamtrack(kTrack0, "music/play.mus", kLatency), 0);
    ASSERT_NE(PATH_createstreamimp(kTrack0, 4, 1.0f), nullptr);
    m_track = PATHI_findtrack(kTrack0);
  }
  // One 10 ms tick: the clock, the task pass, two audio frames (the timer pass runs in them).
  void Tick() {
    m_vant->now += 10;
    const int before = m_track->newestrequesthandle;
    m_track->trackimp->CheckStatus();
    const int remaining = PATHI_timeremaining(m_track);
    PATHI_service(PATH_SERVICE_TASK);
    if (m_track->newestrequesthandle != before)
      m_queued.push_back({m_vant->now, m_track->node, remaining, m_lastRemaining});
    m_lastRemaining = remaining;
    WaitForData();
    Serve(2);
  }

  // Disc reads finish on another thread: before the audio moves on, the queued requests are
  // given the time to be read whole, so the music is never starved and runs the same every time.
  void WaitForData() {
    auto* o = static_cast<PathTrackSndStream*>(m_track->trackimp);
    for (int i = 0; i < 1000; ++i) {
      SNDSYS_service();
      bool whole = true;
      for (int r = 0; r < o->mMaxRequests; ++r) {
        if (o->mRequests[r].requesthandle < 0) continue;
        SNDREQUESTSTATUS rs{};
        SNDSTRM_requeststatus(o->mRequests[r].requesthandle, &rs);
        if (rs.state != 3 && (rs.timetoend == 0 || rs.timebuffered < rs.timetoend)) whole = false;
      }
      if (whole) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  TestDisc m_disc;
  PATHTRACK* m_track = nullptr;
  std::vector<Queued> m_queued;
  int m_lastRemaining = 0;
};

TEST_F(MusicPlays, NodeAfterNodeOnTimeAndAnEventSwitchesTheBranch) {
  const std::string wav = (m_disc.Root() / "out.wav").string();
  ASSERT_TRUE(AXHostOpenWav(wav.c_str()));
  ASSERT_EQ(PATH_event(-1, 0x01000001), 0);
  uint32_t switchAt = 0;
  for (int tick = 0; tick < 200; ++tick) {
    if (tick == 120) {
      ASSERT_EQ(PATH_event(-1, 0x01000002), 0);
      switchAt = m_vant->now;
    }
    Tick();
  }
  AXHostCloseWav();
  ASSERT_GE(m_queued.size(), 7u);
  // Each next node is queued in the first tick in which less than the latency of music is left,
  // about one node length after the one before.
  for (size_t i = 1; i < m_queued.size(); ++i) {
    EXPECT_LT(m_queued[i].remaining, kLatency) << i;
    EXPECT_GE(m_queued[i].remainingTick, kLatency) << i;
    EXPECT_NEAR(double(m_queued[i].ms - m_queued[i - 1].ms), kNodeMs, 30.0) << i;
  }
  size_t first = 0;
  while (first < m_queued.size() && m_queued[first].ms <= switchAt) ++first;
  ASSERT_LT(first, m_queued.size());
  for (size_t i = 0; i < first; ++i) EXPECT_EQ(m_queued[i].node, 1) << i;
  for (size_t i = first; i < m_queued.size(); ++i) EXPECT_EQ(m_queued[i].node, 2) << i;
  // Heard without a gap from the first sample on.
  size_t start = 0;
  while (start < m_output.size() && m_output[start] == 0) start += 2;
  size_t silent = 0;
  for (size_t i = start; i < m_output.size(); i += 2) silent += m_output[i] == 0 ? 1 : 0;
  EXPECT_LT(silent, 40u);
}

}  // namespace
