// The boot loader as a host program: on a disc that holds the start chain it hands over to the
// stub, and the stub to the game program, which runs its frames; the returning flag set on the
// way reaches the game, which clears it. Without a disc it stops with 2; without the stub on the
// disc it says so in one line and stops with a status that is not 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "hostprogram.h"
#include "loader/qrvloader.h"
#include "writers/elf32.h"

namespace fs = std::filesystem;

namespace {

using hostprogram::Outcome;
using hostprogram::Slurp;
using hostprogram::WriteFile;

Outcome RunLoader(const std::string& args, const fs::path& dir) { return hostprogram::Run(LOADER_PATH, args, dir); }

std::vector<uint8_t> ProgramFile() {
  tools::Elf32Program p;
  p.entry = 0x80006100;
  p.segments.push_back({0x80006100, 0x200, std::vector<uint8_t>(0x140, 0x60)});
  return tools::WriteElf32(p);
}

uint32_t BlockWord(const fs::path& block, uint32_t offset) {
  const std::string bytes = Slurp(block);
  if (bytes.size() < offset + 4) return 0xdeadbeef;
  return corelib::LoadBE<uint32_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// A one-level disc of the game with the program files of the start chain.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("loader_test_" + std::to_string(getpid()));
    fs::remove_all(dir);
    hostprogram::MakeShellDisc(disc());
    WriteFile(disc() / "STUBRDVD.ELF", ProgramFile());
    WriteFile(disc() / "QRV4RDVD.ELF", ProgramFile());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path disc() const { return dir / "disc"; }
  fs::path dir;
};

TEST_F(Loader, HandsOverThroughTheStubToTheGameProgram) {
  const Outcome run = RunLoader("--disc disc --frames 5 --persist block.bin", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "qrv4rdvd: stopped in level 1_99 after 5 frames\n");
  // The game found the returning flag set by the chain and cleared it.
  EXPECT_EQ(BlockWord(dir / "block.bin", QRV_PERSIST_RETURNING), 0u);
}

TEST_F(Loader, RunsTheStartChainOnTheSampleDisc) {
  const std::string mkdisc =
      "'" MKDISC_PATH "' '" SAMPLE_DISC_SOURCES "' '" + (dir / "sample").string() + "' >/dev/null";
  ASSERT_EQ(std::system(mkdisc.c_str()), 0);
  const Outcome run = RunLoader("--disc sample --frames 3 --persist block.bin", dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "qrv4rdvd: stopped in level 1_99 after 3 frames\n") << "the disc starts in its front end";
}

// A block the game left valid, returning to the chain, keeps its validity word and settings
// through loader and stub; the stub stops here for want of the game program's file.
TEST_F(Loader, AValidBlockPassesLoaderAndStubUnchanged) {
  fs::remove(disc() / "QRV4RDVD.ELF");
  std::vector<uint8_t> block(0x3000, 0);
  corelib::StoreBE<uint32_t>(block.data() + QRV_PERSIST_VALIDITY, QRV_GAMEDATA_VALID);
  corelib::StoreBE<uint32_t>(block.data() + QRV_PERSIST_RETURNING, QRV_RETURNING);
  for (uint32_t i = 0; i < QRV_SETTINGS_SIZE; ++i) block[QRV_PERSIST_SETTINGS + i] = static_cast<uint8_t>(i * 7 + 1);
  WriteFile(dir / "block.bin", block);

  const Outcome run = RunLoader("--disc disc --frames 5 --persist block.bin", dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stubrdvd: cannot hand over to QRV4RDVD.ELF: it is not on the disc\n");
  const std::string after = Slurp(dir / "block.bin");
  ASSERT_EQ(after.size(), block.size());
  EXPECT_EQ(BlockWord(dir / "block.bin", QRV_PERSIST_VALIDITY), QRV_GAMEDATA_VALID);
  EXPECT_EQ(BlockWord(dir / "block.bin", QRV_PERSIST_RETURNING), QRV_RETURNING);
  EXPECT_EQ(after.compare(QRV_PERSIST_SETTINGS, QRV_SETTINGS_SIZE,
                          std::string(block.begin() + QRV_PERSIST_SETTINGS,
                                      block.begin() + QRV_PERSIST_SETTINGS + QRV_SETTINGS_SIZE)),
            0);
}

// A screenshot asked of the chain is taken by the program that shows its frame: the loader
// writes a retrace it shows itself (black while no disc message shows); a later one, or the
// last frame of the run, goes on to the game program with the loader's six retraces counted
// off. One that is not written fails the chain.
TEST_F(Loader, TheScreenshotIsTakenByTheProgramThatShowsTheFrame) {
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  };
  const char* last = "qrv4rdvd: stopped in level 1_99 after 3 frames\n";
  const Case cases[] = {
      {"--screenshot shot.png --at 3", 0, "loader: retrace 3 written to shot.png\n", ""},
      {"--screenshot shot.png --at 6", 0, "loader: retrace 6 written to shot.png\n", ""},
      {"--screenshot shot.png --at 8", 0, "qrv4rdvd: frame 2 written to shot.png\n", ""},
      {"--screenshot shot.png", 0, "qrv4rdvd: frame 3 written to shot.png\n", ""},
      {"--screenshot shot.png --at 100", 1, "", "qrv4rdvd: the run ended before frame 94; shot.png not written\n"},
      {"--screenshot nowhere/shot.png --at 3", 1, nullptr,
       "loader: cannot write nowhere/shot.png\nloader: the start chain stops: the screenshot asked for was not "
       "written\n"},
      {"--screenshot nowhere/shot.png --at 8", 1, "", "qrv4rdvd: cannot write nowhere/shot.png\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::remove(dir / "shot.png");
    const Outcome run = RunLoader(std::string("--disc disc --frames 3 --persist block.bin ") + c.args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.out) {
      EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
      EXPECT_NE(run.out.find(last), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(fs::exists(dir / "shot.png"), c.status == 0);
  }
}

// A program file of the chain that can never be opened ends the chain at once, with or without
// a frame count, naming the file and why.
TEST_F(Loader, AProgramFileThatCannotBeOpenedEndsTheChain) {
  const struct {
    const char* file;
    const char* err;
  } cases[] = {
      {"STUBRDVD.ELF", "loader: cannot hand over to STUBRDVD.ELF: it cannot be opened as a file\n"},
      {"QRV4RDVD.ELF", "stubrdvd: cannot hand over to QRV4RDVD.ELF: it cannot be opened as a file\n"},
  };
  for (const auto& c : cases) {
    fs::remove(disc() / c.file);
    fs::create_directories(disc() / c.file);
    for (const char* frames : {"--frames 5", ""}) {
      SCOPED_TRACE(std::string(c.file) + " " + frames);
      const Outcome run = RunLoader(std::string("--disc disc --persist block.bin ") + frames, dir);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
    }
    fs::remove(disc() / c.file);
    WriteFile(disc() / c.file, ProgramFile());
  }
}

TEST_F(Loader, WithoutAUsableDiscStopsWithTwo) {
  for (const char* args : {"--frames 5", "--disc nowhere", "--disc", "--disc disc --frames many"}) {
    const Outcome run = RunLoader(args, dir);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_EQ(run.err.rfind("loader: ", 0), 0u) << args << ": " << run.err;
  }
}

}  // namespace
