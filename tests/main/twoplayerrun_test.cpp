// Two local players on the yard, the sample disc's small multiplayer level, played by the whole
// program in split screen and checked from its state trace: player 0 turns to player 1 across the
// yard and fires until player 1 falls; player 1 sees his death from the death camera, comes back
// on the other body of his pair, invincible for a while, and the body he fell in fades away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hostprogram.h"
#include "platform/gx/output/png.h"
#include "testing/picture.h"
#include "tracejson.h"

namespace fs = std::filesystem;

namespace {

// The body pair, the bodies' bullet hits and the trace's multiplayer fields ("class", "body",
// "helmet", "deathCamera", "invincible", "kills", "corpseFade") are being built beside this run;
// until they are in, the checks that need them stay off.
constexpr bool kBodiesLanded = true;

constexpr int kDuelFrames = 900;
// A frame where player 0 has turned to player 1 and not yet fired: each view shows the other.
constexpr int kDuelShotFrame = 95;
constexpr float kDuelPi = 3.14159265f;

// The yard's starts and what the level's tuning gives the players (data/sample_disc/levels/5_1).
struct DuelStart {
  float x, y, heading;
};
constexpr DuelStart kDuelStarts[2] = {{4, 4, 0}, {14, 14, 0.75f * kDuelPi}};
constexpr float kDuelHealth = 100.0f;
constexpr const char* kDuelRifle = "0xbbd4fad5";  // "rifle"
constexpr float kDuelRoundDamage = 40.0f;
// The avatar's damage by zone (arms, legs, head, the rest), and the head's once with its helmet.
constexpr float kDuelZoneDamage[] = {0.5f, 0.75f, 2.0f, 1.0f, 2.0f * 0.75f};
// Five seconds of game frames (a game frame lasts two retraces of 1/59.94 s).
constexpr long kDuelFiveSeconds = 150;

struct DuelPlayer {
  int index = -1;
  float x = NAN, y = NAN, heading = NAN, health = NAN;
  std::string weapon;
  long shots = -1;
  // The multiplayer fields.
  long body = -1, kills = -1;
  bool deathCamera = false, invincible = false;
  float corpseFade = NAN;
};

struct DuelFrame {
  long frame = -1;
  std::vector<DuelPlayer> players;
};

DuelPlayer DuelPlayerOf(const tracejson::Value& p) {
  DuelPlayer d;
  d.index = int(p["index"].Num());
  const tracejson::Value& at = p["position"];
  if (at.items.size() == 3) d.x = float(at.items[0].Num()), d.y = float(at.items[1].Num());
  d.heading = float(p["heading"].Num());
  d.health = float(p["health"].Num());
  d.weapon = p["weapon"]["id"].Str();
  d.shots = long(p["shots"].Num());
  const tracejson::Value& mp = p["multiplayer"];
  d.body = mp["body"].kind == tracejson::Value::kNumber ? long(mp["body"].Num()) : -1;
  d.kills = mp["kills"].kind == tracejson::Value::kNumber ? long(mp["kills"].Num()) : -1;
  d.deathCamera = mp["death_camera"].boolean;
  d.invincible = mp["invincible"].boolean;
  d.corpseFade = float(mp["corpse_fade"].Num());
  return d;
}

std::vector<DuelFrame> DuelFrames(const std::string& trace) {
  std::vector<DuelFrame> frames;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    tracejson::Value json;
    if (!tracejson::Reader(line).Read(json)) {
      ADD_FAILURE() << "not a JSON line: " << line.substr(0, 200);
      return {};
    }
    DuelFrame f;
    f.frame = long(json["frame"].Num());
    for (const tracejson::Value& p : json["players"].items) f.players.push_back(DuelPlayerOf(p));
    frames.push_back(std::move(f));
  }
  return frames;
}

// The heading (anticlockwise from +y) from one player towards the other.
float DuelBearing(const DuelPlayer& from, const DuelPlayer& to) { return std::atan2(-(to.x - from.x), to.y - from.y); }

float DuelAngleBetween(float a, float b) {
  const float d = std::fmod(std::fabs(a - b), 2.0f * kDuelPi);
  return std::min(d, 2.0f * kDuelPi - d);
}

class TwoPlayerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("twoplayerrun_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Every line holds the two players in index order; they start on their sides' starts with the
// class's health and the rifle.
void ExpectTwoPlayersOnTheirStarts(const std::vector<DuelFrame>& t) {
  for (const DuelFrame& f : t) {
    ASSERT_EQ(f.players.size(), 2u) << "frame " << f.frame;
    ASSERT_EQ(f.players[0].index, 0);
    ASSERT_EQ(f.players[1].index, 1);
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const DuelPlayer& p = t.front().players[size_t(i)];
    EXPECT_NEAR(p.x, kDuelStarts[i].x, 1e-3f);
    EXPECT_NEAR(p.y, kDuelStarts[i].y, 1e-3f);
    EXPECT_NEAR(p.heading, kDuelStarts[i].heading, 1e-3f);
    EXPECT_EQ(p.health, kDuelHealth);
    EXPECT_EQ(p.weapon, kDuelRifle);
  }
}

// Player 0 turns until he faces player 1, then fires: every shot comes after the turn, and player
// 1 never fires. Returns the trace's index of the first shot.
size_t ExpectPlayer0TurnedToPlayer1AndFired(const std::vector<DuelFrame>& t) {
  size_t firstShot = 0;
  while (firstShot < t.size() && t[firstShot].players[0].shots == 0) ++firstShot;
  EXPECT_LT(firstShot, t.size()) << "player 0 never fired";
  EXPECT_GT(firstShot, 0u) << "player 0 fired before the level's first frame";
  if (firstShot == 0 || firstShot >= t.size()) return t.size();
  const DuelPlayer& aiming = t[firstShot - 1].players[0];
  const float bearing = DuelBearing(aiming, t[firstShot - 1].players[1]);
  EXPECT_LT(DuelAngleBetween(aiming.heading, bearing), 0.5f * kDuelPi / 180.0f)
      << "heading " << aiming.heading << ", player 1 lies at " << bearing;
  EXPECT_GT(DuelAngleBetween(t.front().players[0].heading, bearing), 0.5f) << "player 0 never had to turn";
  EXPECT_GE(t.back().players[0].shots, 3);
  for (const DuelFrame& f : t) EXPECT_EQ(f.players[1].shots, 0) << "frame " << f.frame;
  return firstShot;
}

// The screenshot shows two views, one above the other, split by a black band across the middle
// (softened a little by the video output's filter).
void ExpectTwoViewports(const fs::path& png) {
  tools::Picture shot;
  ASSERT_TRUE(GXPngRead(png.c_str(), &shot.rgba, &shot.width, &shot.height));
  ASSERT_EQ(shot.width, 640u);
  ASSERT_EQ(shot.height, 448u);
  const auto pixel = [&](u32 x, u32 y) { return &shot.rgba[(size_t{y} * shot.width + x) * 4]; };
  for (u32 x = 0; x < shot.width; x += 40) {
    for (u32 y = 223; y <= 224; ++y) {
      for (int c = 0; c < 3; ++c) EXPECT_LT(pixel(x, y)[c], 60) << "the gap at (" << x << ", " << y << ")";
    }
  }
  // The level's sky at the top of either view.
  const u8 sky[3] = {110, 150, 200};
  for (u32 y : {4u, 230u}) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel(320, y)[c], sky[c], 8) << "sky at (320, " << y << ")";
  }
}

// Each fall of player 1's health is one round's damage by the zone it struck, until the round that
// fells him, which takes what was left. Returns the trace's index of the killing frame.
size_t ExpectPlayer1FellByTheZoneMultipliers(const std::vector<DuelFrame>& t, size_t firstShot) {
  size_t killed = 0;
  for (size_t i = firstShot; i < t.size() && !killed; ++i) {
    const float before = t[i - 1].players[1].health, after = t[i].players[1].health;
    if (after >= before) continue;
    const float took = before - after;
    if (after <= 0.0f) {
      killed = i;
      EXPECT_LE(took, kDuelRoundDamage * 2.0f + 1e-3f) << "the killing round, frame " << t[i].frame;
      continue;
    }
    bool byAZone = false;
    for (float zone : kDuelZoneDamage) byAZone = byAZone || std::fabs(took - kDuelRoundDamage * zone) < 1e-3f;
    EXPECT_TRUE(byAZone) << "player 1 lost " << took << " at frame " << t[i].frame;
  }
  EXPECT_GT(killed, 0u) << "player 1 never fell";
  return killed;
}

// The killing round counts one kill for player 0; player 1 watches from the death camera, comes
// back on his side's start on the other body of his pair, whole, invincible for five seconds while
// he stands still, and the body he fell in fades.
void ExpectPlayer1DiedAndRespawned(const std::vector<DuelFrame>& t, size_t killed) {
  EXPECT_EQ(t[killed].players[0].kills - t[killed - 1].players[0].kills, 1) << "the kill of frame " << t[killed].frame;
  EXPECT_EQ(t.back().players[0].kills, t[killed].players[0].kills) << "one kill only";
  const long fellOn = t[killed].players[1].body;
  size_t back = killed;
  bool deathCamera = false;
  for (; back < t.size() && t[back].players[1].health <= 0.0f; ++back)
    deathCamera = deathCamera || t[back].players[1].deathCamera;
  EXPECT_TRUE(deathCamera) << "no death camera while player 1 lay dead";
  ASSERT_LT(back + kDuelFiveSeconds + 10, t.size()) << "player 1 came back late or never";
  const DuelPlayer& respawned = t[back].players[1];
  EXPECT_EQ(respawned.health, kDuelHealth);
  EXPECT_NEAR(respawned.x, kDuelStarts[1].x, 1e-2f);
  EXPECT_NEAR(respawned.y, kDuelStarts[1].y, 1e-2f);
  EXPECT_NE(respawned.body, fellOn) << "the pair did not flip to its other body";
  EXPECT_FALSE(respawned.deathCamera);
  for (long i = 0; i < kDuelFiveSeconds - 2; ++i)
    EXPECT_TRUE(t[back + size_t(i)].players[1].invincible) << "frame " << t[back + size_t(i)].frame;
  EXPECT_FALSE(t[back + kDuelFiveSeconds + 2].players[1].invincible) << "still invincible after five seconds";
  // The corpse fades from whole to nothing.
  EXPECT_GE(t[back].players[1].corpseFade, 0.5f);
  EXPECT_LE(t.back().players[1].corpseFade, 0.01f) << "the corpse never faded";
}

TEST_F(TwoPlayerRun, Player0FellsPlayer1WhoRespawnsOnTheOtherBodyOfHisPair) {
  ASSERT_TRUE(hostprogram::MakeSampleDiscStartingIn(dir / "disc", "5_1"));
  const std::vector<hostprogram::PlayedRun> runs =
      hostprogram::PlayTwiceAtOnce(dir, "--frames " + std::to_string(kDuelFrames) +
                                            " --input '" SAMPLE_TWO_PLAYER_INPUT "' --screenshot shot{run}.png --at " +
                                            std::to_string(kDuelShotFrame));
  ASSERT_EQ(runs.size(), 2u);
  for (const hostprogram::PlayedRun& run : runs) ASSERT_EQ(run.status, "0\n") << run.err;
  // Headless, the same disc and script play the same game, byte for byte, and show the same.
  EXPECT_TRUE(runs[0].trace == runs[1].trace) << "the two runs' traces differ";
  EXPECT_TRUE(hostprogram::Slurp(dir / "shot1.png") == hostprogram::Slurp(dir / "shot2.png"));
  ExpectTwoViewports(dir / "shot1.png");

  const std::vector<DuelFrame> trace = DuelFrames(runs[0].trace);
  ASSERT_EQ(trace.size(), size_t(kDuelFrames));
  ExpectTwoPlayersOnTheirStarts(trace);
  if (HasFatalFailure()) return;
  const size_t firstShot = ExpectPlayer0TurnedToPlayer1AndFired(trace);
  ASSERT_LT(firstShot, trace.size());
  ASSERT_LT(kDuelShotFrame, trace[firstShot].frame) << "the screenshot's frame must come before the first shot";
  if (!kBodiesLanded) return;

  const size_t killed = ExpectPlayer1FellByTheZoneMultipliers(trace, firstShot);
  if (killed) ExpectPlayer1DiedAndRespawned(trace, killed);
  // Each view shows the other player's body across the yard.
  tools::Picture shot;
  ASSERT_TRUE(GXPngRead((dir / "shot1.png").c_str(), &shot.rgba, &shot.width, &shot.height));
  tools::ExpectGolden("two_player_duel", shot, {.tolerance = 4, .allowedPixels = 64, .shrink = 2});
}

}  // namespace
