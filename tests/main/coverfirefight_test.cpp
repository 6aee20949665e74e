// The firefight of the sample level, played by the whole program and checked from its state
// trace: the player walks towards the firing range, turns to the soldier beyond its low wall and
// fires three bursts, then crouches; the soldier of the other side walks from its start into one
// of the wall's covers and fires back from it, and its rounds reach the player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "hostprogram.h"
#include "tracejson.h"

namespace fs = std::filesystem;

namespace {

using hostprogram::Slurp;

using FireJson = tracejson::Value;
using FireJsonReader = tracejson::Reader;

// --- What the checks read of a frame ----------------------------------------------------------

constexpr const char* kFireSoldierName = "AxisSpawner";
constexpr const char* kFirePlayerName = "player 0";

struct FireSoldier {
  bool present = false;
  float x = NAN, y = NAN;
  std::string tactic, rigType, actionType, target;
  uint32_t rigName = 0, actionProtocol = 0;
  bool visible = false;
  long shots = 0;
};

struct FireDamage {
  std::string victim, attacker;
  int kind = -1;
  float amount = NAN;
};

struct FireFrame {
  long frame = -1;
  float x = NAN, y = NAN, heading = NAN, health = NAN;
  std::vector<std::string> flags;
  long clip = -1, shots = -1;
  std::string stance;
  FireSoldier soldier;
  std::vector<FireDamage> damage;
  bool HasFlag(const char* name) const {
    for (const std::string& f : flags) {
      if (f == name) return true;
    }
    return false;
  }
};

uint32_t FireHex(const FireJson& v) { return uint32_t(std::strtoul(v.Str().c_str(), nullptr, 16)); }

FireFrame FireFrameOf(const FireJson& line) {
  FireFrame f;
  f.frame = long(line["frame"].Num());
  const FireJson& players = line["players"];
  if (!players.items.empty()) {
    const FireJson& p = players.items[0];
    const FireJson& at = p["position"];
    if (at.items.size() == 3) f.x = float(at.items[0].Num()), f.y = float(at.items[1].Num());
    f.heading = float(p["heading"].Num());
    f.health = float(p["health"].Num());
    f.stance = p["stance"].Str();
    for (const FireJson& flag : p["flags"].items) f.flags.push_back(flag.Str());
    f.clip = long(p["weapon"]["clip"].Num());
    f.shots = long(p["shots"].Num());
  }
  for (const FireJson& s : line["soldiers"].items) {
    if (s["name"].Str() != kFireSoldierName) continue;
    FireSoldier& o = f.soldier;
    o.present = true;
    const FireJson& at = s["position"];
    if (at.items.size() == 3) o.x = float(at.items[0].Num()), o.y = float(at.items[1].Num());
    o.tactic = s["tactic"].Str();
    o.rigName = FireHex(s["rig"]["name"]);
    o.rigType = s["rig"]["type"].Str();
    o.actionType = s["action"]["type"].Str();
    o.actionProtocol = FireHex(s["action"]["protocol"]);
    o.target = s["target"].Str();
    o.visible = s["visible"].boolean;
    o.shots = long(s["shots"].Num());
  }
  for (const FireJson& d : line["damage"].items)
    f.damage.push_back({d["victim"].Str(), d["attacker"].Str(), int(d["kind"].Num()), float(d["amount"].Num())});
  return f;
}

// --- The run ------------------------------------------------------------------------------------

// The script's moments, in game frames after the walk begins (a game frame lasts two retraces of
// the script). The script stands still while the level loads, but a few retraces of the start-up
// come before the load, so the trace is aligned on the first frame the player moves.
constexpr long kFireWalkEnds = (220 - 100) / 2;
constexpr long kFireBursts[][2] = {
    {(400 - 100) / 2, (460 - 100) / 2}, {(580 - 100) / 2, (640 - 100) / 2}, {(760 - 100) / 2, (820 - 100) / 2}};
constexpr long kFireCrouch = (880 - 100) / 2;
// A pull of the trigger fires on the cue of the rifle's fire animation, a few frames after it.
constexpr long kFireShotLag = 15;
constexpr int kFireFrames = 900;

// The wall's covers, as the level places them; their definition's radius.
struct FireCover {
  const char* name;
  float x, y;
};
constexpr FireCover kFireCovers[] = {{"cover_west", 3, 36}, {"cover_mid", 6, 36}, {"cover_east", 9, 36}};
constexpr float kFireCoverRadius = 1.0f;
// The stationary actions of a low cover: taking cover, peeking and the start of a burst, by the
// protocols the soldier's state file plays them under.
constexpr const char* kFireCoverProtocols[] = {"CROUCH",
                                               "CROUCH-PEEK-OVER",
                                               "CROUCH-PEEK-LEFT",
                                               "CROUCH-PEEK-RIGHT",
                                               "STAND-PEEK-LEFT",
                                               "STAND-PEEK-RIGHT",
                                               "CROUCH-OVER-FIRE-START",
                                               "CROUCH-LEFT-FIRE-START",
                                               "CROUCH-RIGHT-FIRE-START",
                                               "STAND-LEFT-FIRE-START",
                                               "STAND-RIGHT-FIRE-START"};

bool FireIsCoverProtocol(uint32_t protocol) {
  for (const char* name : kFireCoverProtocols) {
    if (Qel::CRC32::CalcString(name) == protocol) return true;
  }
  return false;
}

const FireCover* FireWallCover(uint32_t rig) {
  for (const FireCover& c : kFireCovers) {
    if (Qel::CRC32::CalcString(c.name) == rig) return &c;
  }
  return nullptr;
}

class CoverFirefight : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("coverfirefight_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The sample disc, started in its level rather than its front end.
  void MakeDiscStartingInTheLevel() { ASSERT_TRUE(hostprogram::MakeSampleDiscStartingIn(dir / "disc", "1_1")); }
  // The checked program, headless, with the firefight's script, twice at once: each run's trace.
  std::vector<std::string> PlayTwice() {
    std::vector<std::string> traces;
    for (const hostprogram::PlayedRun& run : hostprogram::PlayTwiceAtOnce(
             dir, "--frames " + std::to_string(kFireFrames) + " --input '" SAMPLE_FIREFIGHT_INPUT "'")) {
      EXPECT_EQ(run.status, "0\n") << run.err;
      traces.push_back(run.trace);
    }
    return traces;
  }
  fs::path dir;
};

std::vector<FireFrame> FireFrames(const std::string& trace) {
  std::vector<FireFrame> frames;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    FireJson json;
    if (!FireJsonReader(line).Read(json)) {
      ADD_FAILURE() << "not a JSON line: " << line.substr(0, 200);
      return {};
    }
    frames.push_back(FireFrameOf(json));
  }
  return frames;
}

// The trace's index of the walk's first frame: the first the player moves in.
size_t FireWalkStart(const std::vector<FireFrame>& t) {
  size_t i = 1;
  while (i < t.size() && std::hypot(t[i].x - t[0].x, t[i].y - t[0].y) < 0.05f) ++i;
  return i;
}

// The number (from 1) of the first line where two traces part.
long FireFirstDifferentLine(const std::string& a, const std::string& b) {
  const auto [at, _] = std::mismatch(a.begin(), a.begin() + long(std::min(a.size(), b.size())), b.begin());
  return 1 + long(std::count(a.begin(), at, '\n'));
}

bool FireInBurst(long since) {
  for (const auto& b : kFireBursts) {
    if (since >= b[0] && since < b[1] + kFireShotLag) return true;
  }
  return false;
}

void ExpectThePlayerWalkedAndStoppedStill(const std::vector<FireFrame>& t, size_t go) {
  const FireFrame& start = t.front();
  const FireFrame& walked = t[go + kFireWalkEnds + 5];
  // The start faces +y, the wall's way.
  EXPECT_GE(walked.y - start.y, 3.0f) << "the walk brought the player 3 m nearer the wall";
  bool ran = false;
  for (size_t i = go; i <= go + kFireWalkEnds; ++i) ran = ran || t[i].HasFlag("running");
  EXPECT_TRUE(ran) << "the running flag was never set";
  for (const FireFrame& f : t) {
    for (const FireDamage& d : f.damage)
      EXPECT_FALSE(d.victim == kFirePlayerName && d.kind == 5) << "fall damage at frame " << f.frame;
  }
  // Crouched and still at the end.
  const FireFrame& settled = t[go + kFireCrouch + 30];
  EXPECT_EQ(t.back().stance, "crouched");
  for (size_t i = go + kFireCrouch + 30; i < t.size(); ++i) {
    SCOPED_TRACE(t[i].frame);
    EXPECT_NEAR(t[i].x, settled.x, 1e-3f);
    EXPECT_NEAR(t[i].y, settled.y, 1e-3f);
    EXPECT_EQ(t[i].heading, settled.heading);
  }
}

void ExpectThePlayerFiredInBurstsOnly(const std::vector<FireFrame>& t, size_t go) {
  for (const auto& b : kFireBursts) {
    SCOPED_TRACE(b[0]);
    const FireFrame& before = t[go + b[0] - 2];
    const FireFrame& after = t[go + b[1] + kFireShotLag];
    EXPECT_GT(after.shots, before.shots) << "no shot in the burst";
    bool clipFell = false;
    for (size_t i = go + b[0]; i <= go + b[1] + kFireShotLag; ++i) clipFell = clipFell || t[i].clip < t[i - 1].clip;
    EXPECT_TRUE(clipFell) << "the clip never fell in the burst";
  }
  for (size_t i = 1; i < t.size(); ++i) {
    if (FireInBurst(long(i) - long(go))) continue;
    EXPECT_EQ(t[i].shots, t[i - 1].shots) << "a shot outside the bursts, frame " << t[i].frame;
  }
}

// The soldier walks from its start, then holds one of the wall's covers in the cover point tactic,
// standing within its radius and running the cover's stationary actions; from there, with the
// player in sight, it fires, and a round of its reaches the player and hurts him.
void ExpectTheSoldierFoughtFromCover(const std::vector<FireFrame>& t) {
  size_t first = 0;
  while (first < t.size() && !t[first].soldier.present) ++first;
  ASSERT_LT(first, t.size()) << "the soldier never appeared";
  const FireSoldier& start = t[first].soldier;

  size_t walked = 0;
  for (size_t i = first; i < t.size() && !walked; ++i) {
    const FireSoldier& s = t[i].soldier;
    if (s.actionType == "LOCO" && std::hypot(s.x - start.x, s.y - start.y) > 1.0f) walked = i;
  }
  ASSERT_GT(walked, 0u) << "the soldier never walked from its start";

  size_t atCover = 0;
  for (size_t i = walked; i < t.size() && !atCover; ++i) {
    const FireSoldier& s = t[i].soldier;
    const FireCover* cover = FireWallCover(s.rigName);
    if (s.tactic == "Tactic:CoverPointTactic" && s.rigType == "Cover" && cover && s.actionType == "STAT" &&
        FireIsCoverProtocol(s.actionProtocol) && std::hypot(s.x - cover->x, s.y - cover->y) <= kFireCoverRadius)
      atCover = i;
  }
  ASSERT_GT(atCover, 0u) << "the soldier never ran a stationary action at a cover of the wall";

  bool firedFromCover = false;
  for (size_t i = atCover + 1; i < t.size(); ++i) {
    const FireSoldier& s = t[i].soldier;
    if (FireWallCover(s.rigName) && s.rigType == "Cover" && s.target == kFirePlayerName && s.visible &&
        s.shots > t[i - 1].soldier.shots)
      firedFromCover = true;
  }
  EXPECT_TRUE(firedFromCover) << "the soldier never fired while holding its cover with the player in sight";

  bool hurt = false;
  for (size_t i = 1; i < t.size() && !hurt; ++i) {
    for (const FireDamage& d : t[i].damage) {
      if (d.victim == kFirePlayerName && d.attacker == kFireSoldierName && d.amount > 0.0f &&
          t[i].health < t[i - 1].health)
        hurt = true;
    }
  }
  EXPECT_TRUE(hurt) << "no round of the soldier's reached the player";
}

TEST_F(CoverFirefight, ThePlayerFiresInBurstsAndTheSoldierFightsBackFromTheWallsCover) {
  MakeDiscStartingInTheLevel();
  const std::vector<std::string> runs = PlayTwice();
  ASSERT_EQ(runs.size(), 2u);
  // Headless, the same disc and script play the same game, byte for byte.
  EXPECT_TRUE(runs[0] == runs[1]) << "the two runs' traces differ from line "
                                  << FireFirstDifferentLine(runs[0], runs[1]);
  const std::vector<FireFrame> trace = FireFrames(runs[0]);
  ASSERT_EQ(trace.size(), size_t(kFireFrames));
  const size_t go = FireWalkStart(trace);
  ASSERT_LT(go + kFireCrouch + 60, trace.size()) << "the walk began late, at frame " << go + 1;
  ExpectThePlayerWalkedAndStoppedStill(trace, go);
  ExpectThePlayerFiredInBurstsOnly(trace, go);
  ExpectTheSoldierFoughtFromCover(trace);
}

}  // namespace
