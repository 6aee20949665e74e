// The sample disc end to end: mkdisc builds it from its sources, the same bytes every time,
// and the game program starts in its single-player level, loads it through every load state
// and fix-up phase, and plays 600 frames in it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/big.h"
#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "display/projector.h"
#include "gfx/decalmanager.h"
#include "hostprogram.h"
#include "loading/resourcemanager/defaulttype.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "loading/xml/gameparser.h"
#include "physics/collisioninstance.h"
#include "physics/staticobjectdefinition.h"
#include "physics/surfacetype.h"
#include "platform/gx/output/png.h"
#include "platform/os/persistent.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/basehooks.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/memorystreamfile.h"
#include "testing/picture.h"
#include "tests/physics/testworld.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream.h"
#include "writers/smartobjectstream.h"

namespace fs = std::filesystem;

namespace {

// Runs the command; its exit status (-1 when it did not exit).
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using hostprogram::Slurp;

// Bytes of every file under the root, by relative path.
std::string Listing(const fs::path& root) {
  std::ostringstream out;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) out << fs::relative(f, root).string() << '\n' << Slurp(f) << '\n';
  return out.str();
}

class SampleLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("sample_level_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(RunCommand("'" MKDISC_PATH "' '" SAMPLE_DISC_SOURCES "' '" + (dir / "disc").string() + "' >/dev/null"),
              0);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The disc starts in its front end; the runs of the level alone start in the level itself, as a
  // disc whose level table names it as the start level does.
  void StartInTheLevel() {
    const fs::path table = dir / "disc" / "data" / "game.xml";
    std::string text = Slurp(table);
    const std::string from = "StartLevel=\"1_99\"";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "StartLevel=\"1_1\"");
    std::ofstream(table, std::ios::binary) << text;
  }
  // mkdisc from `sources` into "bad", its messages into "err.txt"; its exit status.
  int MakeDiscFrom(const fs::path& sources) {
    return RunCommand("'" MKDISC_PATH "' '" + sources.string() + "' '" + (dir / "bad").string() + "' >/dev/null 2>'" +
                      (dir / "err.txt").string() + "'");
  }
  fs::path dir;
};

TEST_F(SampleLevel, TheDiscIsBuiltTheSameEveryTime) {
  EXPECT_TRUE(fs::is_regular_file(dir / "disc/data/1/1_1/level_a.str"));
  EXPECT_TRUE(fs::is_regular_file(dir / "disc/data/1/1_1/asyncstr.rez"));
  EXPECT_TRUE(fs::is_regular_file(dir / "disc/data/1/1_99/asyncstr.rez"));
  ASSERT_EQ(RunCommand("'" MKDISC_PATH "' '" SAMPLE_DISC_SOURCES "' '" + (dir / "again").string() + "' >/dev/null"), 0);
  EXPECT_EQ(Listing(dir / "disc"), Listing(dir / "again"));
}

TEST_F(SampleLevel, LoadsThroughEveryStateAndPhaseAndPlaysSixHundredFrames) {
  StartInTheLevel();
  const std::string command =
      "cd '" + dir.string() +
      "' && '" QRV4RDVD_PATH
      "' --disc disc --persist block.bin --frames 600 --verbose --wav out.wav >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0);
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_1 after 600 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  // Every state and phase once, in order, each on a line of its own.
  std::vector<std::string> lines;
  for (int state = 0; state <= 7; ++state) {
    lines.push_back("LoadLevel: load state " + std::to_string(state) + "\n");
    if (state == 5) {
      const char* names[] = {"Shell", "Objects", "Effects", "Weapons", "Skybox", "Unload Relocation",
                             "",      "AI",      "Player",  "World",   ""};
      for (int i = 0; i < 11; ++i)
        lines.push_back("LoadLevel: fix-up phase " + std::to_string(i) + " \"" + names[i] + "\"\n");
    }
  }
  size_t from = 0;
  for (const std::string& line : lines) {
    const size_t at = err.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing or out of order: " << line << err;
    EXPECT_EQ(err.find(line, at + line.size()), std::string::npos) << "twice: " << line;
    from = at + line.size();
  }
  // The level's smart objects (the crate, the smoke pot, the weapon drops' look and the two
  // vehicles' skinned looks):
  // their definitions linked from the stream with all their records, and each "SmartObject" level object spawned its instance once
  // when the scripts started (in the "AI" fix-up phase), from the definition its "Template"
  // names, with nothing left unresolved.
  const size_t linked = err.find("Total counts for SOB data:\nSOBs:5\nLODLevels:2\nStates:8\nStateTransitions:4\n");
  EXPECT_NE(linked, std::string::npos) << err;
  const size_t scriptsStart = err.find("LoadLevel: fix-up phase 7 \"AI\"\n");
  for (const char* line : {"SpawnSmartObject: AmmoCrate spawned its instance of \"objects/ammo_crate.sob\"\n",
                           "SpawnSmartObject: SmokePot spawned its instance of \"objects/smoke_pot.sob\"\n"}) {
    const size_t spawned = err.find(line);
    ASSERT_NE(spawned, std::string::npos) << line << err;
    EXPECT_LT(linked, spawned);
    EXPECT_LT(scriptsStart, spawned);
    EXPECT_EQ(err.find(line, spawned + 1), std::string::npos) << "spawned twice\n" << err;
  }
  EXPECT_EQ(err.find("Sobfuncs: ERROR"), std::string::npos) << err;
  EXPECT_EQ(err.find("\nSmartObject: "), std::string::npos) << err;
  EXPECT_EQ(err.find("Can't create SmartObject instance"), std::string::npos) << err;
  // The level's load brings the world's base alone: its loading pictures hold the detail cells'
  // memory until then. Once loaded it plays its intro movie, and after it the world has streamed
  // in around the player at the origin: the base and the six cells, the yard's and the firing
  // range's beyond it.
  const size_t loaded = err.find("LoadLevel: world with its base compartment and 0 detail cells\n");
  const size_t movie = err.find("LoadLevel: movie \"data/shared/movies/intro_1_1.vp6\"\n");
  const size_t streamed = err.find("LoadLevel: after the movies the world has 6 detail cells\n");
  ASSERT_NE(loaded, std::string::npos) << err;
  ASSERT_NE(movie, std::string::npos) << err;
  ASSERT_NE(streamed, std::string::npos) << err;
  EXPECT_LT(loaded, movie);
  EXPECT_LT(movie, streamed);
  // The level's data was all there: its stream opened and no level file was missing.
  EXPECT_NE(err.find("LoadLevel: 11 animations in the level's bank\n"), std::string::npos) << err;
  // The object definitions came with the level's stream: the rifleman's body and the avatar's,
  // the rifleman's field pack and the player's rifle's muzzle flash.
  EXPECT_NE(err.find("AnimObjectFactory: 2 animated-object definitions in the level\n"), std::string::npos) << err;
  EXPECT_NE(err.find("StaticObjectFactory: 2 static-object definitions in the level\n"), std::string::npos) << err;
  // The AI's rifleman and the firing range's soldier, with their tactics lists, came with the
  // level's stream.
  EXPECT_NE(err.find("CArchetypeManager: 2 archetypes in the level\n"), std::string::npos) << err;
  EXPECT_NE(err.find("TacticManager: 2 tactics lists in the level\n"), std::string::npos) << err;
  // Its navigation block was imported whole: one object list for each of its 27 areas.
  const size_t areas = err.find(" - Area Path Node Object Memory\n");
  ASSERT_NE(areas, std::string::npos) << err;
  EXPECT_NE(err.rfind(" * 27 = ", areas), std::string::npos) << err;
  EXPECT_EQ(err.find("the level has no navigation"), std::string::npos) << err;
  EXPECT_EQ(err.find("cannot open the level's resource stream"), std::string::npos) << err;
  EXPECT_EQ(err.find("no streaming description"), std::string::npos) << err;
  EXPECT_EQ(err.find("can't open"), std::string::npos) << err;
  // The shared and the level's string tables were there.
  EXPECT_EQ(err.find("strings.viv"), std::string::npos) << err;
  EXPECT_EQ(err.find("refused"), std::string::npos) << err;
  // The level's rifle and the carbine of its weapon pick-up are read as player weapon definitions.
  for (const auto& [name, index] : {std::pair<const char*, int>{"rifle", 1}, {"carbine", 2}}) {
    char line[80];
    std::snprintf(line, sizeof line, "PlayerWeaponHandler: definition %08x read (%d of 2)\n",
                  unsigned(Qel::CRC32::CalcString(name)), index);
    EXPECT_NE(err.find(line), std::string::npos) << line << err;
  }
  // The drill: its timer runs three times, each run feeding the counter, which then reaches its
  // target once.
  const size_t reached = err.find("Counter DrillCounter: reached its target 3\n");
  ASSERT_NE(reached, std::string::npos) << err;
  EXPECT_EQ(err.find("Counter DrillCounter: reached", reached + 1), std::string::npos) << err;
  size_t runs = 0;
  for (size_t at = err.find("BasicTimer DrillTimer: ran out\n"); at != std::string::npos && at < reached;
       at = err.find("BasicTimer DrillTimer: ran out\n", at + 1))
    ++runs;
  EXPECT_EQ(runs, 3u) << err;
  // The shelling: six seconds in, its timer switches the radio on and shakes the camera, once each.
  for (const char* line : {"SoundDefTrigger FieldRadio: started alias 0x23b2c102 as sound ",
                           "CameraShaker ShellTremor: shake of amplitude 0.40 for 2 s, rumble level 2\n"}) {
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << line << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "twice: " << line;
  }
  // The training ground's two vehicles are made from their level objects, once each, and stand
  // where they were placed.
  for (const char* line : {"VehicleCreationCallback: ScoutCar made in pool WheeledVehicles at (12, 19, 0.05)",
                           "VehicleCreationCallback: LightTank made in pool TreadedVehicles at (6.5, 17.3, 0.05)"}) {
    const size_t at = err.find(line);
    ASSERT_NE(at, std::string::npos) << line << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "twice: " << line;
  }
  EXPECT_EQ(err.find("XmlVehicleHandler"), std::string::npos) << "every tuning element is known\n" << err;
  // The mission: a timer gives the primary objective six seconds in (slot 1 of the list), and
  // another reports its success nine seconds in; the player who stays at the start never enters
  // the end-of-level trigger on the platform.
  const size_t activated = err.find("MissionObjective FarEndObjective: objective 1 activated\n");
  const size_t succeeded = err.find("MissionObjective FarEndObjective: objective 1 succeeded\n");
  ASSERT_NE(activated, std::string::npos) << err;
  ASSERT_NE(succeeded, std::string::npos) << err;
  EXPECT_LT(activated, succeeded);
  EXPECT_EQ(err.find("EndLevelTrigger"), std::string::npos) << err;
  // The level carries its "PlayerTuning" object, so the player set-up has nothing to warn of.
  EXPECT_EQ(err.find("PlayerTuning: WARNING"), std::string::npos) << err;
  // The level's sound came up with its folder, and the crate's ambient loop is heard from the
  // level's start to its last frame.
  EXPECT_EQ(err.find("Disabling sound"), std::string::npos) << err;
  const std::string wav = Slurp(dir / "out.wav");
  ASSERT_GT(wav.size(), 44u + 4u * 32000u);
  size_t loud = 0;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) {
    const int16_t sample = int16_t(uint16_t(uint8_t(wav[i])) | uint16_t(uint8_t(wav[i + 1])) << 8);
    loud += std::abs(int(sample)) > 200;
  }
  EXPECT_GT(loud, (wav.size() - 44) / 2 / 2);
}

// The walk script starts the sample level from the front end, then holds the stick forward,
// crouches, turns a quarter right while crouched, stands up and walks along +x up the ramp: the
// level binds the pad of port 0 to the player, and the player's proximity tracking tells the
// level's triggers where it goes: once the objective was given and reported done, walking onto
// the platform enters the end-of-level trigger there, which ends the level as a success and
// returns the game to its front end.
TEST_F(SampleLevel, TheWalkOntoThePlatformEndsTheLevelAsASuccess) {
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 600 --verbose --input '" SAMPLE_WALK_INPUT
                              "' >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_99 after 600 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  const size_t activated = err.find("MissionObjective FarEndObjective: objective 1 activated\n");
  const size_t succeeded = err.find("MissionObjective FarEndObjective: objective 1 succeeded\n");
  const size_t ended = err.find("EndLevelTrigger FarEndExit: the level ends as a success\n");
  ASSERT_NE(activated, std::string::npos) << err;
  ASSERT_NE(succeeded, std::string::npos) << err;
  ASSERT_NE(ended, std::string::npos) << err;
  EXPECT_LT(activated, succeeded);
  EXPECT_LT(succeeded, ended);
  EXPECT_EQ(err.find("EndLevelTrigger", ended + 1), std::string::npos) << "the level ends once\n" << err;
  // The front end is loaded again after the level.
  EXPECT_NE(err.find("LoadLevel: load state 7\n", ended), std::string::npos) << err;
}

// The carbine's weapon pick-up beside the start: the pickup script starts the level from the front
// end, turns the avatar a quarter left from the start and walks it about 1 m along -x into the
// trigger, a sphere of 2 m around the carbine lying at (7.5, 10), where it stands on the ground
// short of the carbine. There, with the rifle in hand, the player is offered the swap, whose prompt
// is the shared strings' "Swap weapon" (the start itself lies outside the trigger: the start's
// run is offered nothing).
TEST_F(SampleLevel, WalkingIntoTheCarbinesPickupBesideTheStartOffersTheSwap) {
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 400 --verbose --input '" SAMPLE_PICKUP_INPUT
                              "' >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_1 after 400 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  const size_t at = err.find("qrv4rdvd: the player stands at (");
  ASSERT_NE(at, std::string::npos) << err;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(err.c_str() + at, "qrv4rdvd: the player stands at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_LT(std::hypot(x - 7.5f, y - 10.0f), 2.0f) << "inside the trigger's sphere";
  EXPECT_LT(x, 9.5f) << "walked from the start";
  EXPECT_NEAR(z, 0.0f, 0.1f) << "on the ground";
  char holdsTheRifle[64];
  std::snprintf(holdsTheRifle, sizeof holdsTheRifle, "qrv4rdvd: the player holds weapon %08x ",
                unsigned(Qel::CRC32::CalcString("rifle")));
  EXPECT_NE(err.find(holdsTheRifle), std::string::npos) << "not swapped yet\n" << err;
  EXPECT_NE(err.find("qrv4rdvd: the player is offered \"Swap weapon\"\n"), std::string::npos) << err;
}

// The fire script pulls the right trigger five times, then twice more with a reload asked for and a
// weapon switch after: the player starts with the rifle the level's stream defines, five rounds in
// its clip and 35 in reserve. Each pull fires one round on the cue of the rifle's fire animation;
// the fifth empties the clip, the rifle reloads by itself (its reload animation's cue moves five
// rounds from the reserve), and the next pull fires again, every frame without fault.
TEST_F(SampleLevel, TheFireScriptShootsTheStartingRifleForSixHundredFrames) {
  StartInTheLevel();
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 600 --verbose --input '" SAMPLE_FIRE_INPUT
                              "' >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_1 after 600 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  const size_t at = err.find("qrv4rdvd: the player holds weapon ");
  ASSERT_NE(at, std::string::npos) << err;
  unsigned weapon = 0;
  int clip = -1, reserve = -1;
  ASSERT_EQ(std::sscanf(err.c_str() + at, "qrv4rdvd: the player holds weapon %x (%d in the clip, %d in reserve)",
                        &weapon, &clip, &reserve),
            3);
  EXPECT_EQ(weapon, Qel::CRC32::CalcString("rifle"));
  EXPECT_EQ(reserve, 30) << "one reload of five rounds";
  EXPECT_LT(clip, 5) << "a shot after the reload";
  EXPECT_EQ(err.find("Missing state: rifle"), std::string::npos) << err;
  EXPECT_EQ(err.find("Missing animation rifle"), std::string::npos) << err;
}

// The game draws through its screen: started with --verbose it names the screen mode it set, and
// a frame of the sample level shows its world from where the player stands: placed at its start
// (10, 10, 1), looking along +y, the avatar has dropped onto the ground, and its camera, at its
// arms' head joint 1.6 units up, sees the level's background colour (110, 150, 200; no sky box,
// so every view is cleared) above the ground, within what the frame buffer's colour depth keeps,
// and the checkered ground, which ends 10 units ahead, filling the lower third, with the tank
// standing on it at the left and the scout car beyond the rifleman; the first-person arms come up
// from the bottom edge; beyond the ditch past the ground's end, the firing range rises with its
// low wall and the soldier at it. Over it the HUD that the disc's layout files build for the
// full-screen view: the crosshair at the centre, the counters on their dark panel at the bottom
// right.
TEST_F(SampleLevel, TheScreenSaysItsModeAndTheStartShowsTheWorld) {
  StartInTheLevel();
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 120 --screenshot shot.png --at 120"
                              " --verbose >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  const std::string err = Slurp(dir / "err.txt");
  EXPECT_NE(err.find("Setting screen mode: NTSC\n"), std::string::npos);
  EXPECT_NE(err.find("HUD: view 0 (HUD type 0): 71 objects from the layout\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("qrv4rdvd: the player is offered"), std::string::npos) << "the start is outside the pick-up\n"
                                                                            << err;
  tools::Picture shot;
  ASSERT_TRUE(GXPngRead((dir / "shot.png").c_str(), &shot.rgba, &shot.width, &shot.height));
  ASSERT_EQ(shot.width, 640u);
  ASSERT_EQ(shot.height, 448u);
  const auto pixel = [&](u32 x, u32 y) { return &shot.rgba[(size_t{y} * shot.width + x) * 4]; };
  const u8 background[3] = {110, 150, 200};
  for (const auto& [x, y] : {std::pair<u32, u32>{0, 0}, {320, 150}, {400, 40}}) {
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(pixel(x, y)[c], background[c], 4) << "sky at (" << x << ", " << y << ") channel " << c;
  }
  // The ground: grey, not the sky, in squares of two shades either side of the x = 10 line.
  for (const auto& [x, y] : {std::pair<u32, u32>{310, 320}, {330, 320}, {100, 350}, {639, 330}}) {
    const u8* p = pixel(x, y);
    EXPECT_LT(p[2], 150) << "ground at (" << x << ", " << y << ")";
    EXPECT_NEAR(p[0], p[2], 25) << "ground at (" << x << ", " << y << ") is grey";
  }
  EXPECT_GT(std::abs(pixel(330, 320)[0] - pixel(310, 320)[0]), 30) << "the squares either side of x = 10";
  for (int c = 0; c < 3; ++c)
    EXPECT_LT(pixel(520, 385)[c], background[c] - 30) << "the counters' dark panel over the sky, channel " << c;
  tools::ExpectGolden("sample_level_start", shot, {.tolerance = 4, .allowedPixels = 64, .shrink = 2});
}

// The camera follows the avatar: with the stick held forward from the start the avatar stands
// about 3.5 units ahead of it at frame 300, still on the ground, and the view is seen from there:
// the ground, nearer its end now, lies lower in the view, and the squares either side of the
// x = 10 line 6.3 units ahead (row 340) are light on the left, dark on the right.
TEST_F(SampleLevel, HoldingTheStickForwardShowsTheWorldFromAheadOfTheStart) {
  StartInTheLevel();
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 300 --screenshot shot.png --at 300"
                              " --verbose --input '" SAMPLE_FORWARD_INPUT "' >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  const std::string err = Slurp(dir / "err.txt");
  const size_t at = err.find("qrv4rdvd: the player stands at (");
  ASSERT_NE(at, std::string::npos) << err;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(err.c_str() + at, "qrv4rdvd: the player stands at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_NEAR(x, 10.0f, 0.05f);
  EXPECT_GT(y, 12.5f);
  EXPECT_LT(y, 14.5f);
  EXPECT_NEAR(z, 0.0f, 0.1f);
  tools::Picture shot;
  ASSERT_TRUE(GXPngRead((dir / "shot.png").c_str(), &shot.rgba, &shot.width, &shot.height));
  const auto pixel = [&](u32 px, u32 py) { return &shot.rgba[(size_t{py} * shot.width + px) * 4]; };
  for (const auto& [px, py] : {std::pair<u32, u32>{310, 340}, {330, 340}, {60, 360}}) {
    const u8* p = pixel(px, py);
    EXPECT_LT(p[2], 150) << "ground at (" << px << ", " << py << ")";
    EXPECT_NEAR(p[0], p[2], 25) << "ground at (" << px << ", " << py << ") is grey";
  }
  // Row 320 is past the ground's end from here: sky.
  EXPECT_GT(pixel(320, 320)[2], 180) << "sky beyond the ground's end";
  EXPECT_GT(pixel(310, 340)[0] - pixel(330, 340)[0], 30) << "lighter left of x = 10";
}

// The rifleman across the yard, of the player's side, has nothing to fight: its brain idles it at
// the fixed-fire rig its rig controller made from the level's definition, and the idle it plays
// there is its state file's blend of the sag and the breathing idle by the health query of the
// scripting state. At full health the script gives 1, the breathing plays, and the soldier's
// chest rises and falls: a quarter of a breath apart (15 frames of its two seconds) the pictures
// of the soldier differ. A script that gave nothing (0) would hold the still sag. No special rig
// lacks its definition, and no script fails.
TEST_F(SampleLevel, TheRiflemanIdlesAtItsRigBreathingAsItsHealthScriptBlends) {
  StartInTheLevel();
  tools::Picture shots[2];
  for (int i = 0; i < 2; ++i) {
    const std::string frame = std::to_string(120 + 15 * i);
    const std::string command = "cd '" + dir.string() +
                                "' && '" QRV4RDVD_PATH "' --disc disc --persist block.bin --frames " + frame +
                                " --screenshot shot.png --at " + frame + " --verbose >out.txt 2>err.txt";
    ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
    ASSERT_TRUE(GXPngRead((dir / "shot.png").c_str(), &shots[i].rgba, &shots[i].width, &shots[i].height));
    ASSERT_EQ(shots[i].width, 640u);
    fs::remove(dir / "block.bin");
  }
  const std::string err = Slurp(dir / "err.txt");
  EXPECT_NE(err.find("RigManager: 5 rig definitions"), std::string::npos) << err;
  EXPECT_EQ(err.find("no rig definition"), std::string::npos) << err;
  EXPECT_EQ(err.find("reported by the LUA subsystem"), std::string::npos) << err;
  char ofTheSoldiersStates[40];
  std::snprintf(ofTheSoldiersStates, sizeof ofTheSoldiersStates, " of state %08x\n",
                unsigned(Qel::CRC32::CalcString("soldier_stand")));
  EXPECT_EQ(err.find(ofTheSoldiersStates), std::string::npos) << "a sub-state the soldier lacks\n" << err;
  // The soldier stands at (11, 15), 5 units ahead of the start and a little to the right: in the
  // picture within x 360..470, y 190..370, where nothing else moves.
  size_t changed = 0;
  for (u32 y = 190; y < 370; ++y) {
    for (u32 x = 360; x < 470; ++x) {
      const size_t at = (size_t{y} * 640 + x) * 4;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(shots[0].rgba[at + c]) - int(shots[1].rgba[at + c])) > 8) {
          ++changed;
          break;
        }
      }
    }
  }
  EXPECT_GT(changed, 100u) << "the soldier's pose is the same in both pictures";
}

// The intro movie runs on its own clock, apart from the run's frames: a screenshot asked for by a
// picture's number in the movie is the first screen that shows that picture or, when the movie
// is late, a later one. The player numbers the pictures from 2 (the head is its first chunk) and
// always shows its first, whatever the machine's speed: the dawn over the training ground with
// the sun on the horizon, fitted to the screen with black borders. The profile's subtitles are
// off in this edition, so none shows.
TEST_F(SampleLevel, AnIntroMoviePictureIsTakenByItsNumberInTheMovie) {
  StartInTheLevel();
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 1 --screenshot movie.png --at movie:2"
                              " >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  const std::string out = Slurp(dir / "out.txt");
  long frame = -1;
  ASSERT_EQ(std::sscanf(out.c_str(), "qrv4rdvd: movie frame %ld written to movie.png\n", &frame), 1) << out;
  EXPECT_EQ(frame, 2);
  tools::Picture shot;
  ASSERT_TRUE(GXPngRead((dir / "movie.png").c_str(), &shot.rgba, &shot.width, &shot.height));
  tools::ExpectGolden("sample_intro_movie", shot, {.tolerance = 4, .allowedPixels = 64, .shrink = 2});

  // A movie frame the run never shows writes nothing, and the run says so.
  const std::string late = "cd '" + dir.string() +
                           "' && '" QRV4RDVD_PATH
                           "' --disc disc --persist block.bin --frames 1 --screenshot none.png --at movie:40"
                           " >out.txt 2>err.txt";
  EXPECT_EQ(RunCommand(late), 1);
  EXPECT_NE(Slurp(dir / "err.txt").find("qrv4rdvd: no movie showed its frame 40; none.png not written\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}

// Every item of the smart-object records reaches the writer's record of its kind: the level's
// stream is the writer's, byte for byte, with the records in the writer's linkable order.
TEST_F(SampleLevel, SmartObjectDescriptionsBecomeTheWritersRecords) {
  const fs::path sources = dir / "sources";
  fs::create_directories(sources / "levels");
  fs::copy(fs::path(SAMPLE_DISC_SOURCES) / "levels" / "1_1", sources / "levels" / "1_1");
  // The level's property block: its player start alone.
  std::ofstream(sources / "levels" / "1_1" / "props.txt")
      << "class Player\nrecord Start Player 1 2 3\nnode 0 x\nleaf 0 1 0 1 0 1\nleaf 0 1 0 1 0 1\n";
  std::ofstream(sources / "levels" / "1_1" / "level_a.txt")
      << "asset 0x10 0x11 properties\n"
         "smartobject door hitpoints=40 fadeout=80 minimumhit=DoorHits state=door.shut state=door.open "
         "threshold=door.low\n"
         "sobstate door.shut initial collision motion targetable irradiancelighting dynamiclighting disableastar "
         "shootthrough team=AXIS density=Steel friction=Rough elasticity=Stiff collisionshape=Custom... "
         "endmode=Loop meshtype=Skinned customcollisionshape=door.shape animation=door.anim meshfile=door.mesh "
         "skeleton=door.skel endmessage=Swung runtimerigs=door.rigs lod=door.near lod=door.far "
         "transition=door.opens collisiongroup=Environment collisiongroup=Player\n"
         "sobstate door.open   # no items\n"
         "sobtransition door.opens door.open Open\n"
         "action StartParticles fx/dust.ps dust  hinge\n"
         "action MessageOnTimer 2.5 Close\n"
         "soblod door.near rigidmesh=door.mesh texture=door.tex1 texture=door.tex2\n"
         "soblod door.far skeletalmesh=door.skin\n"
         "sobthreshold door.low 25 Creak\n";
  ASSERT_EQ(RunCommand("'" MKDISC_PATH "' '" + sources.string() + "' '" + (dir / "disc2").string() + "' >/dev/null"),
            0);

  tools::SmartObjectSetDesc set;
  set.thresholds = {{"door.low", 25, "Creak"}};
  set.lods = {{"door.near", "door.mesh", "", {"door.tex1", "door.tex2"}}, {"door.far", "", "door.skin", {}}};
  set.transitions = {
      {"door.opens", "door.open", "Open", {"StartParticles fx/dust.ps dust hinge", "MessageOnTimer 2.5 Close"}}};
  tools::SobStateDesc shut;
  shut.name = "door.shut";
  shut.initial = shut.collision = shut.motion = shut.targetable = shut.irradianceLighting = shut.dynamicLighting =
      shut.disableAStar = shut.shootThrough = true;
  shut.team = "AXIS", shut.density = "Steel", shut.friction = "Rough", shut.elasticity = "Stiff";
  shut.collisionShape = "Custom...", shut.endMode = "Loop", shut.meshType = "Skinned";
  shut.customCollisionShape = "door.shape", shut.animation = "door.anim", shut.meshFile = "door.mesh";
  shut.skeleton = "door.skel", shut.endMessage = "Swung", shut.runtimeRigs = "door.rigs";
  shut.lods = {"door.near", "door.far"};
  shut.transitions = {"door.opens"};
  shut.collisionGroups = {"Environment", "Player"};
  tools::SobStateDesc open;
  open.name = "door.open";
  set.states = {shut, open};
  tools::SobDefinitionDesc door;
  door.name = "door";
  door.states = {"door.shut", "door.open"};
  door.thresholds = {"door.low"};
  door.hitPoints = 40, door.fadeOut = 80, door.minimumHit = "DoorHits";
  set.definitions = {door};
  tools::PropertyBlockWriter properties;
  properties.AddClass({"Player", "", {}});
  tools::PropRecordDef start{"Start", "Player"};
  start.placement[9] = 1, start.placement[10] = 2, start.placement[11] = 3;
  properties.AddRecord(std::move(start));
  std::vector<tools::StreamResource> resources = {{0x11, 0x10, {tools::AssetField(0, properties.Build())}}};
  for (tools::StreamResource& r : tools::SmartObjectResources(set)) resources.push_back(std::move(r));
  const std::vector<uint8_t> expected = tools::WriteResourceStream(resources);
  EXPECT_EQ(Slurp(dir / "disc2/data/1/1_1/level_a.str"), std::string(expected.begin(), expected.end()));
}

// The split crate collides through a custom definition streamed in the level: two boxes and a
// capsule, whose body answers each part's impact information.
TEST_F(SampleLevel, TheSplitCratesCollisionIsStreamedWithItsThreeParts) {
  const std::string bytes = Slurp(dir / "disc/data/1/1_1/level_a.str");
  ASSERT_FALSE(bytes.empty());
  const std::vector<uint8_t> image(bytes.begin(), bytes.end());
  Velmora::ResourceManager::Initialize();
  Physics::StaticObject::CollisionDefinition::InitClass();
  MemoryStreamFile file(image);
  auto* s = Velmora::ResourceManager::ProcessStream(file);
  for (int i = 0; i < 1000000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
    Velmora::ResourceManager::ReadStream(*s);
  ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
  Velmora::ResourceManager::Terminate(*s);

  const uint32_t name = Qel::CRC32::CalcString("ammo_crate.split_shape");
  const CustomCollisionDefinition* d = g_pCustomCollisionResourceHandler->GetDefinitionByNameCrc(name);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_boxes.GetCount(), 2);
  EXPECT_EQ(d->m_spheres.GetCount(), 0);
  EXPECT_EQ(d->m_capsules.GetCount(), 1);
  EXPECT_EQ(d->m_convexHulls.GetCount(), 0);
  {
    PhysicsTestWorld world;
    using Physics::StaticObject::CollisionInstance;
    CollisionInstance body;
    CMatrix m;
    m.BuildTrans(CVector3(16, 4, 0.5f));
    const CollisionInstance::Extents unit{CVector3(0, 0, 0), CVector3(1, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 1)};
    ASSERT_TRUE(body.Create(unit, {10, 0.5f, 0, 1}, CollisionInstance::SHAPE_CUSTOM, m, name, nullptr));
    ASSERT_EQ(body.GetNumParts(), 3);
    const char* tags[] = {"crate_left", "crate_right", "crate_lid"};
    const uint32_t sounds[] = {4, 4, 5};  // WoodHollow, WoodHollow, WoodSolid
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(tags[i]);
      ASSERT_NE(body.GetPart(i), nullptr);
      EXPECT_EQ(body.GetPart(i)->tag, Qel::CRC32::CalcString(tags[i]));
      EXPECT_EQ(body.GetPart(i)->impactSound, sounds[i]);
    }
  }
  Physics::StaticObject::CollisionDefinition::Shutdown();
}

// The soldier's blob shadow and the bullet holes come with the level: read through the game's own
// handlers, its stream makes an "npcshadow" projector with a texture, a decal type with a 2 x 2
// grid of variants and a texture, and a shared collision whose surface types of the ground and
// the wall name that decal type.
TEST_F(SampleLevel, TheLevelCarriesTheSoldiersShadowAndItsBulletHoles) {
  const std::string bytes = Slurp(dir / "disc/data/1/1_1/level_a.str");
  ASSERT_FALSE(bytes.empty());
  const std::vector<uint8_t> image(bytes.begin(), bytes.end());
  mallocinit();  // textures live in the game's heap
  Velmora::ResourceManager::Initialize();
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  ASSERT_TRUE(System::AssetTable::InitClass());
  Loading::ResourceManager::DefaultType::InitClass();
  Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
  CProjector::InitClass();
  CDecalManager::InitClass();
  MemoryStreamFile file(image);
  auto* s = Velmora::ResourceManager::ProcessStream(file);
  for (int i = 0; i < 1000000 && !Velmora::ResourceManager::IsComplete(*s); ++i)
    Velmora::ResourceManager::ReadStream(*s);
  ASSERT_FALSE(Velmora::ResourceManager::HasFailed(*s));
  Velmora::ResourceManager::Terminate(*s);

  CProjector* shadow = CProjector::Create(Qel::CRC32::CalcString("npcshadow"), false);
  ASSERT_NE(shadow, nullptr) << "an npcshadow type whose texture resolved";
  EXPECT_NE(shadow->GetDef()->m_texture, nullptr);
  CProjector::Destroy(shadow);

  const uint32_t hole = Qel::CRC32::CalcString("bullet_hole");
  CDecalManagerPrivate* decals = CDecalManagerPrivate::Get();
  ASSERT_NE(decals, nullptr);
  ASSERT_EQ(decals->GetNumSets(), 1);
  const DecalSet& set = *decals->GetSet(0);
  EXPECT_EQ(set.m_typeId, hole);
  EXPECT_NE(set.m_texture, nullptr) << "the decal type's texture resolved";
  EXPECT_EQ(set.m_horizCount, 2.0f);
  EXPECT_EQ(set.m_vertCount, 2.0f);

  uint32_t size = 0;
  const auto* cdb = static_cast<const uint8_t*>(
      Loading::ResourceManager::DefaultType::FindAsset(Qel::CRC32::CalcString("1_1_shared.cdb"), &size));
  ASSERT_NE(cdb, nullptr);
  ASSERT_GE(size, 36u);
  const uint32_t count = corelib::LoadBE<uint32_t>(cdb + 28), at = corelib::LoadBE<uint32_t>(cdb + 32);
  ASSERT_GE(count, 3u);
  ASSERT_LE(uint64_t(at) + uint64_t(count) * sizeof(CDBMaterial), size);
  CSurfaceType::InitClass(reinterpret_cast<const CDBMaterial*>(cdb + at), count);
  EXPECT_EQ(CSurfaceType::GetDecalCRC(1), hole) << "the ground";
  EXPECT_EQ(CSurfaceType::GetDecalCRC(2), hole) << "the wall";
  CSurfaceType::InitClass(nullptr, 0);

  CDecalManager::Shutdown();
  CProjector::Shutdown();
  System::AssetTable::Shutdown();
  Loading::ResourceManager::DefaultType::Shutdown();
}

// A malformed level description stops mkdisc with the file and line at fault; no disc is
// half made from it.
TEST_F(SampleLevel, MalformedDescriptionsAreRefusedWithTheirLine) {
  std::string slNode = "irradnode 0 0";
  for (int k = 0; k < 27; ++k) slNode += " 1";
  slNode += "\n";
  const std::string slNodes = "irradiance 1 0.5\n" + slNode + slNode + slNode;
  const std::string slEmptyVolume =
      "class Player\nrecord Start Player 1 2 3\nirradiance 1 0.5\nnode 0 x\nleaf 0 1 0 1 0 1\nleaf 0 1 0 1 0 1\n";
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"level_a.txt", "float FarClip 300\n", "level_a.txt:1: a field needs its resource first"},
      {"level_a.txt", "resource LevelSpecificDataType 1\nfloat FarClip far\n", "level_a.txt:2: bad float far"},
      {"level_a.txt", "resource BoxCollisionType 1\nfloats position 1 y 3\n", "level_a.txt:2: bad float y"},
      {"level_a.txt", "resource BoxCollisionType 1\nfloats position\n", "level_a.txt:2: floats NAME VALUE..."},
      {"level_a.txt", "asset FileTypeBPD a.bpd pictures\n", "level_a.txt:1: unknown asset content pictures"},
      {"level_a.txt", "surface 1 hole\n", "level_a.txt:1: surface INDEX decal=NAME"},
      {"level_a.txt", "surface 256 decal=hole\n", "level_a.txt:1: the surface index must be 0..255"},
      {"props.txt", "class Player\nrecord Start Player 1 2 3 4\nnode 0 x\nleaf 0 1 0 1 0 1\nleaf 0 1 0 1 0 1\n",
       "props.txt:2: the record needs one value per class field"},
      {"props.txt", "class Player\nrecord Start Player 1 2 3\n", "the prop tree needs its node and two leaves"},
      {"props.txt", "property Speed float 4\n", "props.txt:1: a property needs its object first"},
      {"props.txt", "object Tuning PlayerTuning 0 0 0\nproperty Speed float fast\n", "props.txt:2: bad float fast"},
      {"props.txt", "object Tuning PlayerTuning 0 0 0 left\n", "props.txt:1: bad facing"},
      {"props.txt", "object Tuning PlayerTuning 0 0 0\nproperty Speed bytes 4\n",
       "props.txt:2: property KEY int|float|text|list VALUE"},
      {"world.txt", "base a.cpt a.rtc\ncollision level.cdb\n", "the collision name must hold 1_1_C_C0.cdb"},
      {"world.txt", "box 0 0 0 1 1\n", "world.txt:1: box X0 Y0 Z0 X1 Y1 Z1 SURFACE"},
      {"level_a.txt", "sobstate s initial bogus\n", "level_a.txt:1: unknown state item bogus"},
      {"level_a.txt", "sobstate s team=AXIS team=ALLIES\n", "level_a.txt:1: team given twice"},
      {"level_a.txt", "sobthreshold t half Split\n", "level_a.txt:1: bad percentage half"},
      {"level_a.txt", "smartobject crate hitpoints=lots\n", "level_a.txt:1: bad hitpoints lots"},
      {"level_a.txt", "soblod l mesh=box\n", "level_a.txt:1: unknown LOD item mesh=box"},
      {"level_a.txt", "action SendMessages A B\n", "level_a.txt:1: an action line needs its sobtransition first"},
      {"level_a.txt", "sobtransition t s Go\naction\n", "level_a.txt:2: action STATEMENT"},
      {"level_a.txt", "sobtransition t s Go\nint 0x1 1\n", "level_a.txt:2: a field needs its resource first"},
      {"level_a.txt", "sobstate s\n\nsobstate s\n", "level_a.txt:3: a second sobstate s (the first is on line 1)"},
      // Names of records that are not described: the game would leave the reference out.
      {"level_a.txt", "sobstate a\nsmartobject crate state=a state=b\n", "level_a.txt:2: no sobstate b"},
      {"level_a.txt", "sobstate a transition=t\n", "level_a.txt:1: no sobtransition t"},
      {"level_a.txt", "sobtransition t b Go\nsobstate a transition=t\n", "level_a.txt:1: no sobstate b"},
      {"level_a.txt", "smartobject crate threshold=half\n", "level_a.txt:1: no sobthreshold half"},
      // Values out of what the stored formats and the program allow.
      {"level_a.txt", "resource LevelSpecificDataType 1\nfloat FarClip nan\n", "level_a.txt:2: bad float nan"},
      {"props.txt", "class Player Missing\n", "props.txt:1: the parent Missing must be a class described before"},
      {"props.txt", "class Player Player\n", "props.txt:1: the parent Player must be a class described before"},
      {"props.txt", "class Player\nrecord Start Player 1 2 3\nnode 0 x\nleaf 0 1 0 1 0 1 1\nleaf 0 1 0 1 0 1\n",
       "props.txt:4: record index 1 names no record (1 described)"},
      {"world.txt", "grid 20 2 1 0 0 50 20\n", "world.txt:1: the extent MAXX-MINX, MAXY-MINY must be SIZE times"},
      {"world.txt", "grid 20 0.5 1 0 0 10 20\n", "world.txt:1: the grid needs SIZE above 0"},
      {"world.txt", "grid 20 2 1 0 0 40 20\nbase a.cpt a.rtc\ncell c.cpt c.rtc\ncollision 1_1_C_C0.cdb\n",
       "world.txt:1: the grid of 2 x 1 needs 2 cells, not 1"},
      {"world.txt", "box 0 0 0 1 1 inf 1\n", "world.txt:1: box X0 Y0 Z0 X1 Y1 Z1 SURFACE"},
      {"world.txt", "box 0 0 0 1 1 1 70000\n", "world.txt:1: the surface must be a whole number 0..65535"},
      {"world.txt", "box 2 0 0 1 1 1 1\n", "world.txt:1: each low corner value must not exceed its high one"},
      {"world.txt", "fade 60 40\n", "world.txt:1: the fade needs 0 <= START <= END"},
      // Levels that would load and never play: no property block, no player start, smart
      // objects without their states or definitions.
      {"level_a.txt", "resource LevelSpecificDataType 1\n\n",
       "level_a.txt:2: the level has no property block (an asset line of content properties)"},
      {"props.txt", "class Prop\nrecord Crate Prop 1 2 3\nnode 0 x\nleaf 0 1 0 1 0 1\nleaf 0 1 0 1 0 1\n",
       "props.txt:5: the level has no player start (a record of class Player)"},
      {"level_a.txt", "asset FileTypeBPD 1_1_props.bpd properties\nsmartobject crate hitpoints=1\n",
       "level_a.txt:2: smartobject crate names no state"},
      {"level_a.txt", "asset FileTypeBPD 1_1_props.bpd properties\nsobstate a\n",
       "level_a.txt:2: sobstate a, but no smartobject definition holds it"},
      {"level_a.txt", "asset FileTypeBPD 1_1_props.bpd properties\n",
       "props.txt:67: a record of class SmartObject, but"},
      {"props.txt", "version thirteen\n", "props.txt:1: version NUMBER"},
      // Objective points: a sphere at a place, then items of a known key with a value.
      {"props.txt", "objective Hold Hold Squad 1 2\n", "props.txt:1: objective NAME POINT SQUAD X Y Z [KEY=VALUE...]"},
      {"props.txt", "objective Hold Hold Squad 1 2 3 radius\n", "props.txt:1: KEY=VALUE, not radius"},
      {"props.txt", "objective Hold Hold Squad 1 2 3 wait=long\n", "props.txt:1: unknown or bad item wait=long"},
      {"props.txt", "objective Hold Hold Squad 1 2 3 colour=red\n", "props.txt:1: unknown or bad item colour=red"},
      {"navigation.txt", "area 0 0 0 1 0 0\n", "navigation.txt:1: area X Y Z X Y Z X Y Z"},
      {"navigation.txt", "area 0 0 0 1 0 0 1 1 0 penalty\n", "navigation.txt:1: penalty needs a number"},
      {"navigation.txt", "stairs 1 2\n", "navigation.txt:1: unknown item stairs"},
      // The vehicle tuning: elements inside their vehicle, counted elements closed.
      {"vehicles.txt", "value mass 1500\n", "vehicles.txt:1: value needs its vehicle first"},
      {"vehicles.txt", "wheeled Scout\nend\n", "vehicles.txt:2: an end needs its begin"},
      {"vehicles.txt", "wheeled Scout\nbegin Wheel\nvalue Radius 0.4\n", "vehicles.txt:3: a begin without its end"},
      {"vehicles.txt", "treaded Tank\nvalue 0xfish 1\n", "vehicles.txt:2: bad element identifier 0xfish"},
      {"vehicles.txt", "wheeled Scout\nvector SuspensionDirection 0 0\n", "vehicles.txt:2: vector ELEMENT X Y Z"},
      {"vehicles.txt", "# nothing\n", "vehicles.txt:1: no vehicle"},
      // Irradiance volumes: a node or two of 27 harmonics each, under their volume.
      {"props.txt", "irradnode 0 0 1\n", "props.txt:1: an irradnode needs its irradiance volume first"},
      {"props.txt", "irradiance bright 0.5\n", "props.txt:1: irradiance PRIORITY SECONDS"},
      {"props.txt", "irradiance 1 0.5\nirradnode 0 0 1 1 1\n", "props.txt:2: irradnode X Y and the 27 harmonics"},
      {"props.txt", slNodes.c_str(), "props.txt:4: an irradiance volume has one or two nodes"},
      {"props.txt", slEmptyVolume.c_str(), "props.txt:6: an irradiance volume has no irradnode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path sources = dir / "sources";
    fs::remove_all(sources);
    fs::create_directories(sources / "levels");
    fs::copy(fs::path(SAMPLE_DISC_SOURCES) / "levels" / "1_1", sources / "levels" / "1_1");
    std::ofstream(sources / "levels" / "1_1" / c.file) << c.text;
    EXPECT_EQ(MakeDiscFrom(sources), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "bad" / "data" / "1" / "1_1" / "level_a.str"));
  }
}

// The string tables the disc carries, read as the game reads them, in each language they are
// written in: the shared texts of the HUD and messages (looked up by number), the level table's
// aliases, the level's own texts and the front end's menus.
TEST_F(SampleLevel, TheStringTablesHoldTheTextsInEachLanguage) {
  using System::StringTable;
  if (!g_pPersistent) {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
  }
  System::Registry::Manager::InitClass();
  static int s_language;
  SBaseHooks hooks;
  hooks.language = [] { return s_language; };
  SetBaseHooks(hooks);
  // Every document of every archive through the game's XML reader.
  const auto readAll = [&](int language) {
    s_language = language;
    StringTable::Shutdown();
    for (const char* archive : {"data/shared/strings.viv", "data/1/1_1/strings.viv", "data/1/1_99/strings.viv"}) {
      const std::string bytes = Slurp(dir / "disc" / archive);
      const uint32_t count = BIG_count(bytes.data(), bytes.size());
      ASSERT_GT(count, 0u) << archive;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, size = 0;
        ASSERT_NE(BIG_locateentry(bytes.data(), bytes.size(), nullptr, int(i), &offset, &size), nullptr);
        ASSERT_LE(uint64_t(offset) + size, bytes.size());
        Xml::BufferReader(bytes.data() + offset, int(size), Xml::PARSE_FINAL);
      }
    }
  };
  const auto text = [](uint32_t id) {
    const char* found = StringTable::Find(int32_t(id));
    return std::string(found ? found : "(none)");
  };
  const struct {
    int language;
    const char* complete;  // 0x91416F5E, the mission's end
    const char* revives;   // 0xA2646D5F with 3 revives
    const char* mission;   // MISSION_1_1_NAME
    const char* document;  // 0x5D5F9E0D, the level's own
    const char* elite;     // SP_Elite, the front end's
  } cases[] = {
      {0, "Mission Complete!", "Revive used - 3 revives left", "Training Ground", "Document found", "Elite"},
      {2, "\u00A1Misi\u00F3n cumplida!", "Reanimaci\u00F3n usada - quedan 3 reanimaciones", "Campo de entrenamiento",
       "Documento encontrado", "\u00C9lite"},
      {3, "Missione compiuta!", "Rianimazione usata - 3 rianimazioni rimaste", "Campo di addestramento",
       "Documento trovato", "\u00C9lite"},
      {4, "Mission erf\u00FCllt!", "Wiederbelebung benutzt - 3 Wiederbelebungen \u00FCbrig", "\u00DCbungsgel\u00E4nde",
       "Dokument gefunden", "Elite"},
      {5, "Mission accomplie !", "R\u00E9animation utilis\u00E9e - 3 r\u00E9animations restantes",
       "Terrain d'entra\u00EEnement", "Document trouv\u00E9", "\u00C9lite"},
      {6, "Missie voltooid!", "Reanimatie gebruikt - nog 3 reanimaties", "Oefenterrein", "Document gevonden", "Elite"},
      {7, "Uppdraget slutf\u00F6rt!", "\u00C5terupplivning anv\u00E4nd - 3 \u00E5terupplivningar kvar",
       "\u00D6vningsf\u00E4ltet", "Dokument hittat", "Elit"},
      {8, "Mission fuldf\u00F8rt!", "Genoplivning brugt - 3 genoplivninger tilbage", "\u00D8velsesterr\u00E6net",
       "Dokument fundet", "Elite"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    readAll(c.language);
    EXPECT_EQ(text(0x91416F5E), c.complete);
    const char* revives = StringTable::FormatLocalizedString(int32_t(0xA2646D5F), "3");
    EXPECT_EQ(std::string(revives ? revives : "(none)"), c.revives);
    EXPECT_EQ(text(Qel::CRC32::CalcString("MISSION_1_1_NAME")), c.mission);
    EXPECT_EQ(text(0x5D5F9E0D), c.document);
    EXPECT_EQ(text(Qel::CRC32::CalcString("SP_Elite")), c.elite);
  }
  StringTable::Shutdown();
  SetBaseHooks({});
}

// The string tables' sources: each line's mistake stops mkdisc with file and line, and no disc is
// left behind.
TEST_F(SampleLevel, MalformedStringSourcesAreRefusedWithTheirLine) {
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"shared.txt", "string A\n  English a\n", "shared.txt:1: \"string\" before the first document"},
      {"shared.txt", "document d.xml\n  English a\n", "shared.txt:2: a text before the first string"},
      {"shared.txt", "document d.xml\nstring A\n  Klingon a\n", "shared.txt:3: unknown line \"Klingon\""},
      {"shared.txt", "document d.xml\nstring A 12\n", "shared.txt:2: \"12\" is no id"},
      {"shared.txt", "document d.xml\nstring A 0x123456789\n", "shared.txt:2: \"0x123456789\" is no id"},
      {"shared.txt", "document d.xml\nstring A\n  English\n", "shared.txt:3: English text is empty"},
      {"shared.txt", "document d.xml\nstring A\n  English a\n  English b\n", "shared.txt:4: a second English text"},
      {"shared.txt", "document d.xml\nstring A\n", "string A has no text"},
      {"shared.txt", "# nothing\n", "no document"},
      {"levels.txt", "document d.xml\n", "is named neither \"shared\" nor like a level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path sources = dir / "sources";
    fs::remove_all(sources);
    fs::create_directories(sources / "strings");
    fs::copy(fs::path(SAMPLE_DISC_SOURCES) / "levels", sources / "levels", fs::copy_options::recursive);
    std::ofstream(sources / "strings" / c.file) << c.text;
    EXPECT_EQ(MakeDiscFrom(sources), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
}

// The disc's own text files are checked as they are copied: XML that does not parse, a level
// table that names levels the disc does not hold, numbers out of range and an unknown SKU stop
// mkdisc with file and line, and no disc is left behind.
TEST_F(SampleLevel, DamagedGameFilesAreRefusedWithTheirLine) {
  std::string deepGameXml = "<Game NumLevels=\"2\" StartLevel=\"1_1\">";
  for (int i = 0; i < 100000; ++i) deepGameXml += "<a>";
  const struct {
    const char* file;
    const char* text;
    const char* message;
  } cases[] = {
      {"game.xml", "<Game NumLevels=\"2\" StartLevel=\"1_1\"><Level NAME=\"1_1\">", "game.xml:1: "},
      {"game.xml", "<Game NumLevels=\"2\" StartLevel=\"1_1\"><Level NAME=\"5_2\"/></Game>",
       "game.xml:1: level 5_2 is not on the disc: no data/5/5_2/asyncstr.rez"},
      {"game.xml", "<Game NumLevels=\"2\" StartLevel=\"1_2\">\n<Level NAME=\"1_1\"/></Game>",
       "game.xml:1: StartLevel \"1_2\" is not a level of the table"},
      {"game.xml", "<Game NumLevels=\"-1\" StartLevel=\"1_1\"><Level NAME=\"1_1\"/></Game>",
       "game.xml:1: NumLevels must be a number 0..1000"},
      {"game.xml",
       "<Game NumLevels=\"2\" StartLevel=\"1_1\">\n<Level NAME=\"1_1\">\n<NextLevel VALUE=\"9_9\"/></Level></Game>",
       "game.xml:3: NextLevel \"9_9\" is not a level of the table"},
      {"version.xml", "<Game_Version><Major_Version VALUE=\"70000\"/></Game_Version>",
       "version.xml:1: Major_Version VALUE must be a number 0..65535"},
      {"game.cfg", "[game]\nsku = xx\n", "game.cfg:2: unknown sku \"xx\""},
      {"game.xml",
       "<Game NumLevels=\"2\" StartLevel=\"1_1\">\n<Level NAME=\"1_1\">\n<CampaignIndex VALUE=\"6\"/></Level></Game>",
       "game.xml:3: CampaignIndex VALUE must be a number 1..5"},
      {"game.xml",
       "<Game NumLevels=\"2\" StartLevel=\"1_1\">\n<Level NAME=\"1_1\">\n<MissionIndex VALUE=\"0\"/></Level></Game>",
       "game.xml:3: MissionIndex VALUE must be a number 1..5"},
      {"game.xml",
       "<Game NumLevels=\"2\" StartLevel=\"1_1\">\n<Level NAME=\"1_1\">\n<DataPath "
       "VALUE=\"data/1/../../..\"/></Level></Game>",
       "game.xml:3: DataPath \"data/1/../../..\" points off the disc"},
      {"game.xml",
       "<Game NumLevels=\"2\" StartLevel=\"1_1\">\n<Level NAME=\"1_1\">\n<DataPath VALUE=\"/etc\"/></Level></Game>",
       "game.xml:3: DataPath \"/etc\" points off the disc"},
      {"game.xml", deepGameXml.c_str(), "game.xml:1: elements nested deeper than 64"},
      {"shared/mcmedss.xml", "<MapCycle>", "mcmedss.xml:1: "},
      {"shared/mcmedss.xml", "<MapCycle>\n<Level VALUE=\"5_2\" Variation=\"4\"/></MapCycle>",
       "mcmedss.xml:2: map cycle level \"5_2\" is not a level of the table"},
      {"shared/mctowcus.xml", "<MapCycle>\n<Level ID=\"9\" VALUE=\"1_1\"/></MapCycle>",
       "mctowcus.xml:2: ID must be a number 0..8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path sources = dir / "sources";
    fs::remove_all(sources);
    fs::copy(SAMPLE_DISC_SOURCES, sources, fs::copy_options::recursive);
    std::ofstream(sources / "disc" / "data" / c.file) << c.text;
    EXPECT_EQ(MakeDiscFrom(sources), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
}

}  // namespace

namespace {

// The disc boots into its front end: the main movie asks for the screen of the boot state and
// plays on to its campaign menu, whose two buttons stand on the movie's backdrop.
TEST_F(SampleLevel, TheDiscBootsIntoTheFrontEndMenu) {
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 60 --screenshot fe.png --at 60"
                              " --verbose >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"),
            "qrv4rdvd: frame 60 written to fe.png\nqrv4rdvd: stopped in level 1_99 after 60 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  EXPECT_NE(err.find("CUIManager: the movies show the screen \"boot\"\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("CVyxManager: command"), std::string::npos) << "no pad, no command";
  tools::Picture shot;
  ASSERT_TRUE(GXPngRead((dir / "fe.png").c_str(), &shot.rgba, &shot.width, &shot.height));
  tools::ExpectGolden("front_end_menu", shot, {.tolerance = 4, .allowedPixels = 64, .shrink = 2});
}

// The pad moves the focus down onto the level button and presses A on it: the command reaches the
// level commands, and the sample level is loaded and run.
TEST_F(SampleLevel, ThePadStartsTheSampleLevelFromTheFrontEnd) {
  const std::string command =
      "cd '" + dir.string() +
      "' && '" QRV4RDVD_PATH "' --disc disc --persist block.bin --frames 200 --verbose --input '" SAMPLE_FRONT_END_INPUT
      "' >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_1 after 200 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  const size_t asked = err.find("CVyxManager: command levelLoadLevel(1)\n");
  ASSERT_NE(asked, std::string::npos) << err;
  EXPECT_EQ(err.find("CVyxManager: command", asked + 1), std::string::npos) << "one command\n" << err;
  EXPECT_NE(err.find("LoadLevel: load state 7\n", asked), std::string::npos) << "the level loaded after it\n" << err;
  // Each level defines the rigs its player's and its soldiers' controllers make for themselves.
  EXPECT_EQ(err.find("no rig definition"), std::string::npos) << err;
}

// The card's start-up check runs once, when the front end hands over to the level the pad chose,
// on the card image of slot A; the front end itself leaves the card alone.
TEST_F(SampleLevel, TheCardsStartUpCheckRunsWhenTheFrontEndHandsOverToTheLevel) {
  const std::string command =
      "cd '" + dir.string() +
      "' && '" QRV4RDVD_PATH
      "' --disc disc --persist block.bin --card-a card_a.img --frames 200 --verbose --input '" SAMPLE_FRONT_END_INPUT
      "' >out.txt 2>err.txt";
  ASSERT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_1 after 200 frames\n");
  const std::string err = Slurp(dir / "err.txt");
  const std::string check = "CMemoryCard: the start-up check passed\n";
  const size_t level = err.find("LoadLevel: load state 7\n", err.find("CVyxManager: command levelLoadLevel(1)\n"));
  ASSERT_NE(level, std::string::npos) << err;
  const size_t at = err.find(check);
  EXPECT_GT(at, level) << err;
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(check, at + 1), std::string::npos) << "once per run\n" << err;
}

// "New Profile" in the front end starts the card and creates the profile "Runner" on the card
// image of slot A, answering the card's questions from the movie; a later run with another
// persistent block, so that only the card knows the profile, loads it back with "Load Profile".
TEST_F(SampleLevel, AProfileMadeFromTheFrontEndLoadsInTheNextRun) {
  const auto run = [&](const char* input, const char* block) {
    const std::string command = "cd '" + dir.string() + "' && '" QRV4RDVD_PATH "' --disc disc --persist " + block +
                                " --card-a card_a.img --frames 3000 --verbose --input '" + input +
                                "' >out.txt 2>err.txt";
    EXPECT_EQ(RunCommand(command), 0) << Slurp(dir / "err.txt");
    EXPECT_EQ(Slurp(dir / "out.txt"), "qrv4rdvd: stopped in level 1_99 after 3000 frames\n");
    return Slurp(dir / "err.txt");
  };
  const std::string made = run(SAMPLE_NEW_PROFILE_INPUT, "made.bin");
  const size_t create = made.find("CVyxManager: command createSinglePlayerProfile(profileCreated,Runner)\n",
                                  made.find("Memory card job ended: true\n"));
  ASSERT_NE(create, std::string::npos) << "created once the card has started\n" << made;
  const size_t asked = made.find("CLoadSaveMgr: message 100 with 2 options\n", create);
  EXPECT_NE(made.find("CVyxManager: command respondToMemcardMsg(100,0)\n", asked), std::string::npos)
      << "the movie answers the question to save\n"
      << made;
  EXPECT_NE(made.find("Memory card job ended: save_success\n", create), std::string::npos) << made;
  EXPECT_NE(Slurp(dir / "card_a.img").find("Runner"), std::string::npos) << "the profile's file is on the card";

  const std::string loaded = run(SAMPLE_LOAD_PROFILE_INPUT, "loaded.bin");
  const size_t load = loaded.find("CVyxManager: command loadSinglePlayerProfile(profileLoaded,Runner)\n");
  ASSERT_NE(load, std::string::npos) << loaded;
  EXPECT_NE(loaded.find("Memory card job ended: true\n", load), std::string::npos) << loaded;
  EXPECT_NE(Slurp(dir / "loaded.bin").find("Runner"), std::string::npos) << "the loaded profile is the current one";
}

// The front end's movie is part of the disc: without it, or with a malformed source, no disc is made.
TEST_F(SampleLevel, TheFrontEndNeedsItsMainMovieAndWholeSources) {
  const struct {
    const char* file;
    const char* text;  // null: the file is removed
    const char* message;
  } cases[] = {
      {"main.txt", nullptr,
       "game.xml:4: the front end needs its main movie: no main.big in data/shared/ui/fe/qrvfe.viv"},
      {"main.txt", "movie\nplace depth=one\n", "main.txt: "},
      {"main.shapes", "2 0 0 10 10 1 2 3\n", "main.shapes:1: expected \"id x0 y0 x1 y1 red green blue alpha\""},
      {"main.shapes", "2 0 0 10 10 1 2 3 256\n", "main.shapes:1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + (c.text ? c.text : "removed"));
    const fs::path sources = dir / "sources";
    fs::remove_all(sources);
    fs::copy(SAMPLE_DISC_SOURCES, sources, fs::copy_options::recursive);
    if (c.text)
      std::ofstream(sources / "ui" / c.file) << c.text;
    else
      fs::remove(sources / "ui" / c.file);
    EXPECT_EQ(MakeDiscFrom(sources), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "bad"));
  }
}

}  // namespace
