// The game program as a host program: it runs a few frames on a small disc and stops with
// status 0, naming the level it is in; without a usable disc root it stops at once with 2;
// on a damaged disc, script or block file it stops with a message and a status that is not 0,
// never waiting for good.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "hostprogram.h"
#include "loader/qrvloader.h"
#include "platform/card/card_format.h"
#include "platform/os/os.h"
#include "writers/cardimage.h"
#include "writers/worldgeoprim.h"

namespace fs = std::filesystem;

namespace {

using hostprogram::Outcome;
using hostprogram::Slurp;

Outcome RunProgram(const std::string& args, const fs::path& dir, const std::string& env = "") {
  return hostprogram::Run(QRV4RDVD_PATH, args, dir, env);
}

class Qrv4rdvd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qrv4rdvd_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    hostprogram::MakeShellDisc(dir / "disc");
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(Qrv4rdvd, RunsTheFramesAskedForAndStops) {
  const Outcome run = RunProgram("--disc disc --frames 5 --persist block.bin", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "qrv4rdvd: stopped in level 1_99 after 5 frames\n");
  // The persistent block lives on in its file for the next program.
  EXPECT_EQ(fs::file_size(dir / "block.bin"), 0x3000u);
}

// Each frame has its line as it ends: its number and the milliseconds it took.
TEST_F(Qrv4rdvd, WritesTheWallTimeOfEachFrame) {
  const Outcome run = RunProgram("--disc disc --frames 4 --persist block.bin --frame-times times.txt", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(Slurp(dir / "times.txt"));
  long frames = 0;
  for (std::string line; std::getline(lines, line);) {
    long frame = 0;
    double ms = -1.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%ld %lf", &frame, &ms), 2) << line;
    EXPECT_EQ(frame, ++frames);
    EXPECT_GE(ms, 0.0) << line;
  }
  EXPECT_EQ(frames, 4);
  fs::create_directories(dir / "folder");
  const Outcome folder = RunProgram("--disc disc --frames 2 --persist block.bin --frame-times folder", dir);
  EXPECT_EQ(folder.status, 2);
  EXPECT_NE(folder.err.find("qrv4rdvd: cannot use folder for the frame times"), std::string::npos) << folder.err;
}

TEST_F(Qrv4rdvd, AScreenshotThatWasNotWrittenFailsTheRun) {
  const struct {
    const char* args;
    const char* message;
  } cases[] = {
      // The run ends before the frame asked for.
      {"--frames 3 --screenshot shot.png --at 50", "shot.png"},
      {"--frames 3 --screenshot nowhere/shot.png", "shot.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunProgram(std::string("--disc disc --persist block.bin ") + c.args, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "shot.png"));
  }
  // The screen's start-up shows its cleared frames, so an early frame has a picture to write.
  const Outcome run = RunProgram("--disc disc --persist block.bin --frames 3 --screenshot shot.png --at 2", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir / "shot.png"));
}

TEST_F(Qrv4rdvd, ZeroFramesRunNoFrame) {
  const Outcome run = RunProgram("--disc disc --frames 0 --persist block.bin", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "qrv4rdvd: stopped in level 1_99 after 0 frames\n");
}

// A damaged disc ends the run, headless, with and without a frame count: the program says what
// it looked for, the last line says where and why it stopped, the status is 1. Nothing is
// written but the block file.
TEST_F(Qrv4rdvd, ADamagedDiscEndsTheRunWithItsReason) {
  const fs::path disc = dir / "disc";
  const fs::path game = disc / "data" / "game.xml";
  const std::string gameXml = Slurp(game);
  const struct {
    const char* name;
    void (*damage)(const fs::path& disc, const std::string& gameXml);
    const char* message;  // on the error output
    bool waits;           // for a disc change: ends without a frame count too
  } cases[] = {
      {"game.xml cut to 0 bytes", [](const fs::path& d, const std::string&) { std::ofstream(d / "data/game.xml"); },
       "GameLoop: no level to load", true},
      {"game.xml cut inside a tag",
       [](const fs::path& d, const std::string& x) { std::ofstream(d / "data/game.xml") << x.substr(0, 40); },
       "Xml::Parser::Parse: data/game.xml:", true},
      {"a start level not in the table",
       [](const fs::path& d, const std::string&) {
         std::ofstream(d / "data/game.xml") << "<Game NumLevels=\"1\" StartLevel=\"1_5\"><Level NAME=\"1_99\"/></Game>";
       },
       "GameLoop: no level to load", true},
      {"a level table of no levels",
       [](const fs::path& d, const std::string& x) {
         std::string y = x;
         y.replace(y.find("NumLevels=\"1\""), 13, "NumLevels=\"0\"");
         std::ofstream(d / "data/game.xml") << y;
       },
       "GameLoop: no level to load", true},
      {"the level's asyncstr.rez missing",
       [](const fs::path& d, const std::string&) { fs::remove(d / "data/1/1_99/asyncstr.rez"); },
       "GameLoop: level 1_99 is not on this disc: no data/1/1_99/asyncstr.rez", true},
      {"the level's resource stream missing",
       [](const fs::path& d, const std::string&) { fs::remove(d / "data/1/1_99/level_a.str"); },
       "LoadLevel: ERROR: cannot open the level's resource stream", false},
  };
  const std::string rez = Slurp(disc / "data/1/1_99/asyncstr.rez");
  const std::string stream = Slurp(disc / "data/1/1_99/level_a.str");
  for (const auto& c : cases) {
    c.damage(disc, gameXml);
    for (const char* frames : {"--frames 30", ""}) {
      if (!c.waits && !*frames) continue;  // the front end plays on without its stream
      SCOPED_TRACE(std::string(c.name) + " " + frames);
      const Outcome run = RunProgram(std::string("--disc disc --persist block.bin ") + frames, dir);
      EXPECT_EQ(run.status, 1);
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_NE(run.out.find("was never entered"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one last line: " << run.out;
      std::vector<std::string> entries;
      for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path().filename().string());
      std::sort(entries.begin(), entries.end());
      EXPECT_EQ(entries, (std::vector<std::string>{"block.bin", "disc"}));
    }
    std::ofstream(game) << gameXml;
    std::ofstream(disc / "data/1/1_99/asyncstr.rez", std::ios::binary) << rez;
    std::ofstream(disc / "data/1/1_99/level_a.str", std::ios::binary) << stream;
  }
  // Waiting for the other disc is said once on the error output, in the system's own words.
  fs::remove(disc / "data/1/1_99/asyncstr.rez");
  const Outcome run = RunProgram("--disc disc --persist block.bin --frames 30", dir);
  const std::string insert = "disc drive: Please insert the Quorvane Skyreach\u2122 Game Disc.\n";
  ASSERT_NE(run.err.find(insert), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(insert, run.err.find(insert) + 1), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("after 30 frames: waiting for a disc change"), std::string::npos) << run.out;
}

// A level entered with errors in its data, or after its configuration was refused, fails the
// run and says so in the last line; a refused file the game has a fallback for is named once
// with the fallback, and the run succeeds.
TEST_F(Qrv4rdvd, ADamagedLevelOrConfigurationFailsTheRun) {
  const fs::path data = dir / "disc" / "data";
  const struct {
    const char* name;
    const char* file;     // under data/
    const char* content;  // null: removed
    int status;
    const char* lastLine;  // what the last line adds after the frame count
    const char* err;
  } cases[] = {
      {"a level stream of two bytes", "1/1_99/level_a.str", "xx", 1,
       "; the level was loaded with errors (LoadLevel: ERROR: the level's resource stream is malformed)", ""},
      {"game.xml with junk after its level table", "game.xml",
       "<Game NumLevels=\"1\" StartLevel=\"1_99\"><Level NAME=\"1_99\"><LevelType VALUE=\"SHELL\"/></Level></Game><x",
       1, "; the configuration was refused (Xml::Parser::Parse: data/game.xml:", ""},
      {"no game.cfg", "game.cfg", nullptr, 0, "",
       "qrv4rdvd: game.cfg was refused; the run goes on with the configuration's defaults\n"},
      {"version.xml cut inside a tag", "version.xml", "<Game_Version><Maj", 0, "",
       "qrv4rdvd: version.xml was refused; the run goes on with version 0.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Slurp(data / c.file);
    if (c.content) {
      std::ofstream(data / c.file, std::ios::binary) << c.content;
    } else {
      fs::remove(data / c.file);
    }
    const Outcome run = RunProgram("--disc disc --persist block.bin --frames 2", dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.rfind(std::string("qrv4rdvd: stopped in level 1_99 after 2 frames") + c.lastLine, 0), 0u)
        << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one last line: " << run.out;
    if (*c.err) {
      ASSERT_NE(run.err.find(c.err), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find(c.err, run.err.find(c.err) + 1), std::string::npos) << "once: " << run.err;
    }
    std::ofstream(data / c.file, std::ios::binary) << before;
  }
}

TEST_F(Qrv4rdvd, RefusesAFolderThatIsNoDiscOfTheGame) {
  fs::create_directories(dir / "empty");
  fs::create_directories(dir / "other" / "data");
  for (const char* args : {"--disc empty", "--disc empty --frames 5", "--disc other --frames 5"}) {
    SCOPED_TRACE(args);
    const Outcome run = RunProgram(std::string(args) + " --persist block.bin", dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is not a disc of the game: it has no data/game.xml"), std::string::npos) << run.err;
  }
}

// Host files given on the command line: a script is host input, read line by line outside the
// game's heap; the block file is never taken through a link.
TEST_F(Qrv4rdvd, HostFilesAreCheckedBeforeTheRun) {
  std::string script;
  for (int frame = 0; frame < 400000; ++frame) script += std::to_string(frame) + " 0 none\n";
  std::ofstream(dir / "long.txt") << script;  // about 5 MB
  std::ofstream(dir / "wide.txt") << "0 0 none " << std::string(10 << 20, ' ') << "\n";
  std::ofstream(dir / "nul.txt", std::ios::binary) << std::string("0 0 none\n5 0 A\0 B\n", 19);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "victim.bin") << "keep";
  fs::create_symlink(dir / "victim.bin", dir / "link.bin");
  const struct {
    const char* args;
    int status;
    const char* message;
  } cases[] = {
      {"--input long.txt", 0, ""},
      {"--input wide.txt", 2, "pad: wide.txt: line 1: longer than 4096 characters"},
      {"--input nul.txt", 2, "pad: nul.txt: line 2: holds a NUL byte"},
      {"--input folder", 2, "pad: the input file \"folder\" is not a regular file"},
      {"--persist link.bin", 2, "persistent block: \"link.bin\" is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string persist = std::string(c.args).find("--persist") == 0 ? "" : " --persist block.bin";
    const Outcome run = RunProgram(std::string("--disc disc --frames 3 ") + c.args + persist, dir);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(Slurp(dir / "victim.bin"), "keep");
}

// An output file that is the persistent block, an input, another output or a file of the disc
// is refused before anything is opened: nothing is truncated under the run.
TEST_F(Qrv4rdvd, RefusesAnOutputThatIsAnotherFileOfTheRun) {
  std::ofstream(dir / "p.bin") << std::string(0x3000, '\0');
  std::ofstream(dir / "in.txt") << "0 0 none\n";
  fs::create_symlink("p.bin", dir / "alias.bin");
  const std::string sameThroughTheParent = "--persist p.bin --card-a ../" + dir.filename().string() + "/p.bin";
  const struct {
    std::string args;
    const char* message;
  } cases[] = {
      {"--persist p.bin --wav p.bin", "--persist p.bin and --wav p.bin name the same file"},
      {"--persist p.bin --wav ./alias.bin", "--persist p.bin and --wav ./alias.bin name the same file"},
      {"--persist p.bin --screenshot p.bin", "--persist p.bin and --screenshot p.bin name the same file"},
      {"--persist p.bin --frame-times p.bin", "--persist p.bin and --frame-times p.bin name the same file"},
      {sameThroughTheParent, "name the same file"},
      {"--persist p.bin --card-a a.img --card-b ./a.img", "--card-a a.img and --card-b ./a.img name the same file"},
      {"--persist p.bin --wav out.wav --screenshot out.wav", "--wav out.wav and --screenshot out.wav name the same"},
      {"--persist p.bin --input in.txt --wav in.txt", "--wav in.txt and --input in.txt name the same file"},
      {"--persist p.bin --wav disc/data/game.xml", "--wav disc/data/game.xml lies on the disc disc"},
      {"--persist disc/new.bin", "--persist disc/new.bin lies on the disc disc"},
  };
  const std::string gameXml = Slurp(dir / "disc/data/game.xml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome run = RunProgram("--disc disc --frames 3 " + c.args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fs::file_size(dir / "p.bin"), 0x3000u);
    EXPECT_EQ(Slurp(dir / "in.txt"), "0 0 none\n");
    EXPECT_EQ(Slurp(dir / "disc/data/game.xml"), gameXml);
    EXPECT_FALSE(fs::exists(dir / "out.wav") || fs::exists(dir / "a.img") || fs::exists(dir / "disc/new.bin"));
  }
  // The boot loader refuses them before the chain starts.
  const Outcome run = hostprogram::Run(LOADER_PATH, "--disc disc --persist p.bin --wav p.bin", dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("loader: --persist p.bin and --wav p.bin name the same file"), std::string::npos) << run.err;
}

// A block handed over with words the start chain never leaves starts the game cold, said once,
// instead of acting on them (a reset-button word would reset the console at once).
TEST_F(Qrv4rdvd, ABlockThatIsNoValidHandOverStartsCold) {
  const struct {
    const char* name;
    uint32_t validity, resetButton;
  } cases[] = {
      {"reset-button word 1 with the button up", QRV_GAMEDATA_VALID, 1},
      {"reset-button word garbage", 0, 0xffffffff},
      {"validity word garbage", 0x12345678, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block(0x3000, 0);
    corelib::StoreBE<uint32_t>(block.data() + QRV_PERSIST_VALIDITY, c.validity);
    corelib::StoreBE<uint32_t>(block.data() + QRV_PERSIST_RETURNING, QRV_RETURNING);
    corelib::StoreBE<uint32_t>(block.data() + QRV_PERSIST_RESETBUTTON, c.resetButton);
    hostprogram::WriteFile(dir / "block.bin", block);
    const Outcome run = RunProgram("--disc disc --frames 3 --persist block.bin", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "qrv4rdvd: stopped in level 1_99 after 3 frames\n");
    const std::string said = "persistent block: the block handed over is not valid";
    ASSERT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(said, run.err.find(said) + 1), std::string::npos) << run.err;
    const std::string after = Slurp(dir / "block.bin");
    ASSERT_EQ(after.size(), 0x3000u);
    EXPECT_EQ(corelib::LoadBE<uint32_t>(reinterpret_cast<const uint8_t*>(after.data()) + QRV_PERSIST_RESETBUTTON), 0u);
  }
}

// A window asked for where the host has no display: said on the error output, status 2.
TEST_F(Qrv4rdvd, AWindowWithoutADisplaySaysSo) {
  const Outcome run = RunProgram("--disc disc --frames 3 --persist block.bin --window", dir,
                                 "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("gx: no display for a window"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("qrv4rdvd: cannot open a window"), std::string::npos) << run.err;
}

// B+X+Start held on a pad past half a second resets the console: the run ends, says so, and
// leaves with the restart status.
// Frames are stepped as fast as they go, so the count is only a bound.
TEST_F(Qrv4rdvd, AResetByThePadsEndsTheRun) {
  std::ofstream(dir / "reset.txt") << "0 0 none\n10 0 B X START\n";
  const Outcome run = RunProgram("--disc disc --frames 100000000 --persist block.bin --input reset.txt", dir);
  EXPECT_EQ(run.status, OS_HOST_EXIT_RESTART);
  EXPECT_NE(run.out.find("qrv4rdvd: a reset was requested (reset button or B+X+Start held)\n"), std::string::npos)
      << run.out;
  // The loading screens wait for retraces, so on a slow machine the held buttons may end the run
  // while the level still loads.
  EXPECT_NE(run.out.find(": reset requested"), std::string::npos) << run.out;
}

TEST_F(Qrv4rdvd, WritesAValidWavFileThatStaysSilentWithoutSound) {
  // The level's sound start-up starts the voice engine; this disc has no sound folder, so the
  // level runs silent: the file holds samples, every one of them 0.
  const Outcome run = RunProgram("--disc disc --frames 5 --persist block.bin --wav out.wav", dir);
  EXPECT_EQ(run.status, 0);
  std::ifstream f(dir / "out.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), {});
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(36, 4), "data");
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, bytes.data() + 40, 4);
  EXPECT_EQ(dataBytes, bytes.size() - 44u);
  EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos);
  EXPECT_EQ(RunProgram("--disc disc --frames 1 --persist block.bin --wav nodir/out.wav", dir).status, 2);
}

// A disk that fills under the sound output (here a limit on the size of the files the program
// writes) is said at once without --verbose and fails the run; the file ends, well-formed, at
// its last good batch.
TEST_F(Qrv4rdvd, AnOutputThatCannotBeWrittenFailsTheRun) {
  std::ofstream(dir / "block.bin") << std::string(0x3000, '\0');  // made before the limit
  const Outcome run =
      RunProgram("--disc disc --frames 30 --persist block.bin --wav out.wav", dir, "trap '' XFSZ; ulimit -f 16;");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qrv4rdvd: the WAV file out.wav cannot be written on"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("after 30 frames; an output file was not written in full\n"), std::string::npos) << run.out;
  const std::string bytes = Slurp(dir / "out.wav");
  ASSERT_GT(bytes.size(), 44u);
  uint32_t riffBytes = 0, dataBytes = 0;
  std::memcpy(&riffBytes, bytes.data() + 4, 4);
  std::memcpy(&dataBytes, bytes.data() + 40, 4);
  EXPECT_EQ(dataBytes, bytes.size() - 44u);
  EXPECT_EQ(riffBytes, bytes.size() - 8u);
  EXPECT_EQ(dataBytes % 4, 0u);
}

TEST_F(Qrv4rdvd, RefusesAMissingDiscRoot) {
  for (const char* args : {"", "--frames 5", "--disc nowhere --frames 5", "--disc disc/opening.bnr", "--disc"}) {
    SCOPED_TRACE(args);
    const Outcome run = RunProgram(args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Qrv4rdvd, MakesANewCardFileOnceAndMountsItAgainLater) {
  ASSERT_EQ(RunProgram("--disc disc --frames 2 --persist block.bin --card-a card_a.img", dir).status, 0);
  ASSERT_TRUE(fs::exists(dir / "card_a.img"));
  EXPECT_EQ(fs::file_size(dir / "card_a.img"), 64u * 8192u);
  const auto firstWrite = fs::last_write_time(dir / "card_a.img");
  ASSERT_EQ(RunProgram("--disc disc --frames 2 --persist block.bin --card-a card_a.img", dir).status, 0);
  EXPECT_EQ(fs::last_write_time(dir / "card_a.img"), firstWrite);
}

// A card image is host input: the largest card the format allows mounts (it is larger than the
// game's main memory, so it is kept outside it); a file a block larger, a device or a pipe is
// refused with a message naming it, unread.
TEST_F(Qrv4rdvd, TakesEveryCardSizeTheFormatAllowsAndRefusesOtherFiles) {
  const std::vector<uint8_t> largest = tools::CardImage::Formatted(card_format::kMaxBlocks).Bytes();
  hostprogram::WriteFile(dir / "largest.img", largest);
  std::vector<uint8_t> larger = largest;
  larger.resize(larger.size() + card_format::kBlockSize, 0);
  hostprogram::WriteFile(dir / "larger.img", larger);
  ASSERT_EQ(mkfifo((dir / "pipe.img").c_str(), 0600), 0);
  const struct {
    const char* card;
    int status;
    const char* message;
  } cases[] = {
      {"largest.img", 0, ""},
      {"larger.img", 2, "card: cannot use larger.img as a card: larger than the largest card"},
      {"/dev/zero", 2, "card: cannot use /dev/zero as a card: not a regular file"},
      {"pipe.img", 2, "card: cannot use pipe.img as a card: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    const Outcome run = RunProgram(std::string("--disc disc --frames 2 --persist block.bin --card-a ") + c.card, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.status == 0) {
      EXPECT_EQ(run.err.find("card"), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(Slurp(dir / "largest.img").size(), largest.size());
  EXPECT_EQ(Slurp(dir / "larger.img").size(), larger.size());
}

// A card image that makes no sense still goes in its slot (the game may format it), but the
// run says once which check refused it, so a user who passed the wrong file learns it.
TEST_F(Qrv4rdvd, SaysWhyACardImageReadsAsBroken) {
  namespace cf = card_format;
  const std::vector<uint8_t> good = tools::CardImage::Formatted(16).Bytes();
  auto block = [](std::vector<uint8_t>& image, uint32_t b) { return image.data() + size_t(b) * cf::kBlockSize; };
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* check;
  } cases[] = {
      {"cut inside a block", [](auto& i) { i.resize(15 * cf::kBlockSize + 100); },
       "its size is not a whole number of 8,192-byte blocks"},
      {"three blocks", [](auto& i) { i.resize(3 * cf::kBlockSize); }, "it has too few or too many blocks"},
      {"empty", [](auto& i) { i.clear(); }, "it has too few or too many blocks"},
      {"a header byte changed", [&](auto& i) { block(i, 0)[100] ^= 1; }, "its header fails its checksum"},
      {"never formatted", [](auto& i) { i = tools::CardImage::Unformatted(16); }, "it was never formatted"},
      {"both directories damaged",
       [&](auto& i) {
         block(i, cf::kDirectoryBlock[0])[7] ^= 1;
         block(i, cf::kDirectoryBlock[1])[7] ^= 1;
       },
       "both copies of its directory fail their checksums"},
      {"a file's chain made cyclic",
       [&](auto& i) {
         tools::CardImage card = tools::CardImage::Formatted(16);
         tools::CardFileStatus file;
         // Two files: both copies of the directory and map then hold the first one.
         for (const char* name : {"loop", "next"}) {
           file.name = name;
           ASSERT_TRUE(card.AddFile(file, std::vector<uint8_t>(2 * cf::kBlockSize, 7)));
         }
         i = card.Bytes();
         const uint16_t first = card.Entries()[0].firstBlock;
         for (uint32_t copy : cf::kMapBlock) {
           uint8_t* map = block(i, copy);
           const uint16_t second = cf::Get16(map + cf::map::kNext + 2 * first);
           cf::Put16(map + cf::map::kNext + 2 * second, first);
           cf::SealBlock(map);
         }
       },
       "no directory agrees with a block map"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = good;
    c.damage(image);
    hostprogram::WriteFile(dir / "card.img", image);
    const Outcome run = RunProgram("--disc disc --frames 2 --persist block.bin --card-b card.img", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string said = std::string("card: card.img is no usable card image: ") + c.check;
    ASSERT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the card in slot B reads as broken\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("card: card.img", run.err.find(said) + 1), std::string::npos) << "once: " << run.err;
    EXPECT_EQ(Slurp(dir / "card.img").size(), image.size()) << "nothing written to it";
  }
}

TEST_F(Qrv4rdvd, RefusesBadOptions) {
  for (const char* args : {"--disc disc --frames -1", "--disc disc --frames ten", "--disc disc --window-size 3",
                           "--disc disc --screenshot", "--disc disc --screenshot a.png --at 0", "--disc disc --card-a",
                           "--disc disc --card-b disc", "--disc disc --wav"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(RunProgram(args, dir).status, 2);
  }
  const Outcome help = RunProgram("--help", dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--disc DIR"), std::string::npos);
}

TEST_F(Qrv4rdvd, TakesATvFormatAndRefusesAnUnknownOne) {
  EXPECT_EQ(RunProgram("--disc disc --frames 2 --persist block.bin --tv pal", dir).status, 0);
  EXPECT_EQ(RunProgram("--disc disc --frames 2 --persist block.bin --tv secam", dir).status, 2);
  EXPECT_EQ(RunProgram("--disc disc --frames 2 --persist block.bin --tv", dir).status, 2);
}

}  // namespace

// The world members are made by static initialisers that nothing but start-up names: each one's
// registered name is in the program only when the program's link kept its unit.
TEST(Qrv4rdvdLink, KeepsEveryWorldMember) {
  std::ifstream in(QRV4RDVD_PATH, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(program.empty());
  for (const std::string& name : tools::WorldMemberNames())
    EXPECT_NE(program.find(name + '\0'), std::string::npos) << name;
}
