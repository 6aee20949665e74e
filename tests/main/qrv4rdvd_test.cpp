// The game program as a host program: it runs a few frames on a small disc and stops with
// status 0, naming the level it is in; without a usable disc root it stops at once with 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "writers/rezarchive.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out;
};

// Runs the program with the arguments in `dir`; its standard output and status.
Outcome RunProgram(const std::string& args, const fs::path& dir) {
  const std::string command = "cd '" + dir.string() + "' && '" QRV4RDVD_PATH "' " + args + " 2>/dev/null";
  Outcome run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class Qrv4rdvd : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("qrv4rdvd_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    const fs::path disc = dir / "disc";
    fs::create_directories(disc / "data" / "1" / "1_99");
    std::ofstream(disc / "data" / "game.xml") << "<Game NumLevels=\"1\" StartLevel=\"1_99\"><Level "
                                                 "NAME=\"1_99\"><LevelType VALUE=\"SHELL\"/></Level></Game>\n";
    std::ofstream(disc / "data" / "game.cfg") << "[game]\nsku = us\n";
    std::ofstream(disc / "opening.bnr") << std::string(128, 'b');
    const std::vector<uint8_t> rez = tools::WriteRezArchive({});
    std::ofstream(disc / "data" / "1" / "1_99" / "asyncstr.rez", std::ios::binary)
        .write(reinterpret_cast<const char*>(rez.data()), static_cast<std::streamsize>(rez.size()));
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

TEST_F(Qrv4rdvd, WritesNoScreenshotBeforeAnyFrameIsShown) {
  // Nothing has been copied to the display yet, so there is no picture to write; the run still ends well.
  const Outcome run = RunProgram("--disc disc --frames 3 --persist block.bin --screenshot shot.png --at 2", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists(dir / "shot.png"));
}

TEST_F(Qrv4rdvd, RefusesAMissingDiscRoot) {
  for (const char* args : {"", "--frames 5", "--disc nowhere --frames 5", "--disc disc/opening.bnr", "--disc"}) {
    SCOPED_TRACE(args);
    const Outcome run = RunProgram(args, dir);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(Qrv4rdvd, RefusesBadOptions) {
  for (const char* args : {"--disc disc --frames -1", "--disc disc --frames ten", "--disc disc --window-size 3",
                           "--disc disc --screenshot", "--disc disc --screenshot a.png --at 0"}) {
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
