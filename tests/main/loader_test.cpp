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
  EXPECT_EQ(run.out, "qrv4rdvd: stopped in level 1_1 after 3 frames\n");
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

// The loader's picture is its own: black while no disc message shows. A retrace past the
// hand-over is named as missed, and the game program is not asked for it.
TEST_F(Loader, WritesThePictureShownAtARetrace) {
  struct Case {
    const char* at;
    const char* out;
    const char* err;
  };
  // What the loader says comes first; the game program's own messages follow.
  const Case cases[] = {
      {"--at 3", "loader: retrace 3 written to shot.png\n", ""},
      {"", "loader: retrace 6 written to shot.png\n", ""},
      {"--at 100", "", "loader: the hand-over came at retrace 6, before retrace 100; shot.png not written\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "shot.png");
    const Outcome run =
        RunLoader(std::string("--disc disc --frames 1 --persist block.bin --screenshot shot.png ") + c.at, dir);
    EXPECT_EQ(run.status, 0) << c.at << ": " << run.err;
    EXPECT_EQ(run.out, std::string(c.out) + "qrv4rdvd: stopped in level 1_99 after 1 frames\n") << c.at;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.at << ": " << run.err;
    EXPECT_EQ(fs::exists(dir / "shot.png"), *c.out != 0) << c.at;
  }
}

TEST_F(Loader, WithoutTheStubOnTheDiscSaysSoInOneLine) {
  fs::remove(disc() / "STUBRDVD.ELF");
  const Outcome run = RunLoader("--disc disc --frames 5 --persist block.bin", dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "loader: cannot hand over to STUBRDVD.ELF: it is not on the disc\n");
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
