// The state trace of a whole run: the game program writes one line a frame from its live
// objects. On the sample level it shows the avatar at its player start, running forward at the
// speed of the level's tuning when the stick is held, turning right on the C stick and standing
// still after; with nothing pressed it never moves. The trace file is a plain file of its own or
// nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "hostprogram.h"

namespace fs = std::filesystem;

namespace {

using hostprogram::Outcome;
using hostprogram::Slurp;

// A game frame lasts two retraces of 1/59.94 s.
constexpr float kTraceSecondsPerGameFrame = 2.0f / 59.94f;
// Nothing moves less than this in a frame it moves in; the standing avatar drifts far less.
constexpr float kTraceStillDistance = 1e-4f;

// What a test reads of the first player of a trace line.
struct TraceFrame {
  long frame = -1;
  int players = 0;
  float x = NAN, y = NAN, z = NAN;
  float heading = NAN;
  std::string stance;
  std::string flags;   // the flag list as written, e.g. "on_ground","running"
  std::string weapon;  // "none" or the weapon's object as written
  float health = NAN;
  bool HasFlag(const char* name) const { return flags.find(std::string("\"") + name + "\"") != std::string::npos; }
};

// The text after `key` ("\"key\":") in the line; empty when the key is not there.
std::string TraceValueAfter(const std::string& line, const char* key) {
  const std::string k = std::string("\"") + key + "\":";
  const size_t at = line.find(k);
  return at == std::string::npos ? std::string() : line.substr(at + k.size());
}

// The text up to the first `end` in `text`.
std::string TraceUpTo(const std::string& text, char end) { return text.substr(0, text.find(end)); }

TraceFrame ParseTraceLine(const std::string& line) {
  TraceFrame f;
  std::sscanf(TraceValueAfter(line, "frame").c_str(), "%ld", &f.frame);
  const std::string players = TraceValueAfter(line, "players");
  for (size_t at = players.find("\"index\":"); at != std::string::npos; at = players.find("\"index\":", at + 1))
    ++f.players;
  std::sscanf(TraceValueAfter(line, "position").c_str(), "[%f,%f,%f]", &f.x, &f.y, &f.z);
  std::sscanf(TraceValueAfter(line, "heading").c_str(), "%f", &f.heading);
  std::sscanf(TraceValueAfter(line, "health").c_str(), "%f", &f.health);
  f.stance = TraceUpTo(TraceValueAfter(line, "stance"), ',');
  f.flags = TraceUpTo(TraceValueAfter(line, "flags"), ']');
  f.weapon = TraceUpTo(TraceValueAfter(line, "weapon"), '}');
  return f;
}

std::vector<TraceFrame> ReadTrace(const fs::path& path) {
  std::vector<TraceFrame> frames;
  std::istringstream in(Slurp(path));
  for (std::string line; std::getline(in, line);) frames.push_back(ParseTraceLine(line));
  return frames;
}

float TraceStep(const TraceFrame& a, const TraceFrame& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The number after `prefix` on the line of the sample source that starts with it; NAN without one.
float SampleSourceValue(const char* file, const std::string& prefix) {
  std::istringstream in(Slurp(fs::path(SAMPLE_DISC_SOURCES) / "levels" / "1_1" / file));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) return std::strtof(line.c_str() + prefix.size(), nullptr);
  }
  return NAN;
}

class StateTraceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("statetrace_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void MakeSampleDisc() {
    ASSERT_EQ(std::system(
                  ("'" MKDISC_PATH "' '" SAMPLE_DISC_SOURCES "' '" + (dir / "disc").string() + "' >/dev/null").c_str()),
              0);
  }
  // The sample disc started in its level rather than its front end.
  void StartTheSampleDiscInItsLevel() {
    const fs::path table = dir / "disc" / "data" / "game.xml";
    std::string text = Slurp(table);
    const size_t at = text.find("StartLevel=\"1_99\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 17, "StartLevel=\"1_1\"");
    std::ofstream(table, std::ios::binary) << text;
  }
  // The checked program takes a while over the sample level's frames: no time limit.
  int RunSampleDisc(int frames, const std::string& input) {
    const std::string command =
        "cd '" + dir.string() + "' && '" QRV4RDVD_PATH "' --disc disc --persist block.bin --frames " +
        std::to_string(frames) + " --input '" + input + "' --state-trace trace.jsonl >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir;
};

// Each frame has its line with one player. The avatar of the level's first frame (`first`)
// stands at the player start (10, 10, dropping from 1 to the ground) facing +y, standing, at full
// health, with the start's rifle and its 40 rounds.
void ExpectTheLevelStartsAtThePlayerStart(const std::vector<TraceFrame>& trace, size_t first, int frames) {
  ASSERT_EQ(trace.size(), size_t(frames));
  for (size_t i = 0; i < trace.size(); ++i) {
    ASSERT_EQ(trace[i].frame, long(i + 1));
    ASSERT_EQ(trace[i].players, 1) << "frame " << i + 1;
  }
  ASSERT_LT(first, trace.size()) << "the level was never entered";
  const TraceFrame& start = trace[first];
  EXPECT_NEAR(start.x, 10.0f, 1e-3f);
  EXPECT_NEAR(start.y, 10.0f, 1e-3f);
  EXPECT_GE(start.z, -0.05f);
  EXPECT_LE(start.z, 1.0f);
  EXPECT_NEAR(start.heading, 0.0f, 1e-4f);
  EXPECT_EQ(start.stance, "\"standing\"");
  EXPECT_EQ(start.health, 100.0f);
  unsigned id = 0;
  int clip = -1, reserve = -1;
  ASSERT_EQ(std::sscanf(start.weapon.c_str(), "{\"id\":\"0x%x\",\"clip\":%d,\"reserve\":%d", &id, &clip, &reserve), 3)
      << start.weapon;
  EXPECT_EQ(id, Qel::CRC32::CalcString("rifle"));
  EXPECT_EQ(clip + reserve, 40);
}

// The walk script starts the level from the front end, whose avatar stands at the world's
// origin; then it holds the stick forward for 60 game frames and the C stick right for 30. The
// level's avatar appears at its start, runs along +y at the standing forward speed of the level's
// "PlayerTuning" (slowed by the movement modifier of the rifle the start gives it), then turns
// right where it stopped, then stands still.
TEST_F(StateTraceRun, TheWalkScriptRunsForwardTurnsRightAndStops) {
  MakeSampleDisc();
  constexpr int kFrames = 260;
  ASSERT_EQ(RunSampleDisc(kFrames, SAMPLE_TRACE_WALK_INPUT), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_1 after 260 frames\n");
  const std::vector<TraceFrame> trace = ReadTrace(dir / "trace.jsonl");
  ASSERT_FALSE(trace.empty());
  size_t level = 0;
  while (level < trace.size() && TraceStep(trace.front(), trace[level]) < 1.0f) ++level;
  ExpectTheLevelStartsAtThePlayerStart(trace, level, kFrames);
  ASSERT_EQ(trace.size(), size_t(kFrames));

  const float tuned = SampleSourceValue("props.txt", "property 0x6A6733EF float");
  const float modifier = SampleSourceValue("level_a.txt", "float 0xAD47A993");
  ASSERT_TRUE(std::isfinite(tuned) && std::isfinite(modifier));
  const float expectedStep = tuned * modifier * kTraceSecondsPerGameFrame;

  // The run: one stretch of frames that move, at the tuned speed along +y, running.
  size_t moveFrom = 0, moveTo = 0;  // [from, to)
  for (size_t i = level + 1; i < trace.size(); ++i) {
    if (TraceStep(trace[i - 1], trace[i]) <= kTraceStillDistance) continue;
    if (!moveFrom) moveFrom = i;
    ASSERT_TRUE(moveTo == 0 || moveTo == i) << "a second stretch of moves at frame " << trace[i].frame;
    moveTo = i + 1;
  }
  ASSERT_GT(moveFrom, 0u) << "the avatar never moved";
  EXPECT_EQ(moveTo - moveFrom, 60u);
  for (size_t i = moveFrom; i < moveTo; ++i) {
    SCOPED_TRACE(trace[i].frame);
    EXPECT_NEAR(TraceStep(trace[i - 1], trace[i]), expectedStep, 0.02f * expectedStep);
    EXPECT_NEAR(trace[i].x, trace[i - 1].x, 1e-3f) << "straight along +y";
    EXPECT_GT(trace[i].y, trace[i - 1].y);
    EXPECT_NEAR(trace[i].heading, 0.0f, 1e-4f);
    EXPECT_TRUE(trace[i].HasFlag("running")) << trace[i].flags;
  }

  // The turn: after the run, the heading goes clockwise (down) for 30 frames, in place.
  size_t turnFrom = 0, turnTo = 0;
  for (size_t i = moveTo; i < trace.size(); ++i) {
    if (trace[i].heading == trace[i - 1].heading) continue;
    EXPECT_LT(trace[i].heading, trace[i - 1].heading) << "a turn to the right, frame " << trace[i].frame;
    if (!turnFrom) turnFrom = i;
    turnTo = i + 1;
  }
  ASSERT_GT(turnFrom, 0u) << "the avatar never turned";
  EXPECT_EQ(turnTo - turnFrom, 30u);
  EXPECT_LT(trace[turnTo - 1].heading, -0.5f);

  // Then it stands still where the run ended, facing where the turn left it.
  ASSERT_LT(turnTo + 30, trace.size()) << "too few frames after the turn";
  const TraceFrame& stopped = trace[moveTo - 1];
  for (size_t i = moveTo; i < trace.size(); ++i) {
    SCOPED_TRACE(trace[i].frame);
    EXPECT_LE(TraceStep(stopped, trace[i]), kTraceStillDistance);
    EXPECT_FALSE(trace[i].HasFlag("running") || trace[i].HasFlag("walking")) << trace[i].flags;
    if (i >= turnTo) {
      EXPECT_EQ(trace[i].heading, trace[turnTo - 1].heading);
      EXPECT_TRUE(trace[i].HasFlag("still")) << trace[i].flags;
    }
  }
}

// The same run with a script of no lines. Nothing pressed never leaves the front end, so this run
// starts in the level itself: the avatar stays at its start, facing +y, in every frame.
TEST_F(StateTraceRun, AnEmptyScriptLeavesTheAvatarAtItsStart) {
  MakeSampleDisc();
  StartTheSampleDiscInItsLevel();
  std::ofstream(dir / "empty.txt").close();
  constexpr int kFrames = 120;
  ASSERT_EQ(RunSampleDisc(kFrames, (dir / "empty.txt").string()), 0) << Slurp(dir / "err.txt");
  const std::vector<TraceFrame> trace = ReadTrace(dir / "trace.jsonl");
  ExpectTheLevelStartsAtThePlayerStart(trace, 0, kFrames);
  for (const TraceFrame& f : trace) {
    SCOPED_TRACE(f.frame);
    EXPECT_NEAR(f.x, 10.0f, 1e-3f);
    EXPECT_NEAR(f.y, 10.0f, 1e-3f);
    EXPECT_NEAR(f.heading, 0.0f, 1e-4f);
    EXPECT_FALSE(f.HasFlag("running") || f.HasFlag("walking") || f.HasFlag("turning")) << f.flags;
  }
}

// On the smallest disc: the trace has a line a frame, the front end's included. A path
// that is no plain file of its own is refused before the run starts (status 2), and a trace that
// cannot be written on fails the run (status 1) and says so at once.
TEST_F(StateTraceRun, TheTraceIsAPlainFileOfItsOwnOrTheRunFails) {
  hostprogram::MakeShellDisc(dir / "disc");
  const Outcome good =
      hostprogram::Run(QRV4RDVD_PATH, "--disc disc --frames 4 --persist p.bin --state-trace t.jsonl", dir);
  ASSERT_EQ(good.status, 0) << good.err;
  std::istringstream lines(Slurp(dir / "t.jsonl"));
  int frame = 0;
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("{\"frame\":" + std::to_string(++frame) + ",\"players\":[", 0), 0u) << line;
  EXPECT_EQ(frame, 4);

  fs::create_directories(dir / "folder");
  const struct {
    const char* args;
    const char* message;
  } refused[] = {
      {"--state-trace folder", "cannot use folder as the state trace: it is not a plain file"},
      {"--state-trace nowhere/t.jsonl", "cannot use nowhere/t.jsonl as the state trace"},
      {"--state-trace p.bin", "--persist p.bin and --state-trace p.bin name the same file"},
      {"--state-trace disc/data/game.xml", "--state-trace disc/data/game.xml lies on the disc disc"},
      {"--state-trace", "--state-trace needs a value"},
  };
  const std::string gameXml = Slurp(dir / "disc/data/game.xml");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.args);
    const Outcome run =
        hostprogram::Run(QRV4RDVD_PATH, std::string("--disc disc --frames 2 --persist p.bin ") + c.args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Slurp(dir / "disc/data/game.xml"), gameXml);
  EXPECT_EQ(fs::file_size(dir / "p.bin"), 0x3000u);

  // A limit of 1 KiB on the files the program writes: the block is made already, the trace
  // outgrows it within 50 frames.
  const Outcome full = hostprogram::Run(QRV4RDVD_PATH, "--disc disc --frames 100 --persist p.bin --state-trace t.jsonl",
                                        dir, "trap '' XFSZ; ulimit -f 1;");
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("qrv4rdvd: the state trace t.jsonl cannot be written on"), std::string::npos) << full.err;
  EXPECT_NE(full.out.find("after 100 frames; an output file was not written in full\n"), std::string::npos) << full.out;
}

}  // namespace
