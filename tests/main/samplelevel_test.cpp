// The sample disc end to end: mkdisc builds it from its sources, the same bytes every time,
// and the game program starts in its single-player level, loads it through every load state
// and fix-up phase, and plays 600 frames in it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the command; its exit status (-1 when it did not exit).
int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  const std::string command = "cd '" + dir.string() +
                              "' && '" QRV4RDVD_PATH
                              "' --disc disc --persist block.bin --frames 600 --verbose >out.txt 2>err.txt";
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
  // The world streamed in around the player at the origin: the base and the two cells.
  EXPECT_NE(err.find("LoadLevel: world with its base compartment and 2 detail cells\n"), std::string::npos) << err;
  // The level's data was all there: its stream opened and no level file was missing.
  EXPECT_EQ(err.find("cannot open the level's resource stream"), std::string::npos) << err;
  EXPECT_EQ(err.find("no streaming description"), std::string::npos) << err;
  EXPECT_EQ(err.find("can't open"), std::string::npos) << err;
  EXPECT_EQ(err.find("refused"), std::string::npos) << err;
}

// A malformed level description stops mkdisc with the file and line at fault; no disc is
// half made from it.
TEST_F(SampleLevel, MalformedDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"level_a.txt", "float FarClip 300\n", "level_a.txt:1: a field needs its resource first"},
      {"level_a.txt", "resource LevelSpecificDataType 1\nfloat FarClip far\n", "level_a.txt:2: bad float far"},
      {"level_a.txt", "asset FileTypeBPD a.bpd pictures\n", "level_a.txt:1: unknown asset content pictures"},
      {"props.txt", "class Player\nrecord Start Player 1 2 3 4\nnode 0 x\nleaf 0 1 0 1 0 1\nleaf 0 1 0 1 0 1\n",
       "props.txt:2: the record needs one value per class field"},
      {"props.txt", "class Player\nrecord Start Player 1 2 3\n", "the prop tree needs its node and two leaves"},
      {"world.txt", "base a.cpt a.rtc\ncollision level.cdb\n", "the collision name must hold 1_1_C_C0.cdb"},
      {"world.txt", "box 0 0 0 1 1\n", "world.txt:1: box X0 Y0 Z0 X1 Y1 Z1 SURFACE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const fs::path sources = dir / "sources";
    fs::remove_all(sources);
    fs::create_directories(sources / "levels");
    fs::copy(fs::path(SAMPLE_DISC_SOURCES) / "levels" / "1_1", sources / "levels" / "1_1");
    std::ofstream(sources / "levels" / "1_1" / c.file) << c.text;
    const std::string command = "'" MKDISC_PATH "' '" + sources.string() + "' '" + (dir / "bad").string() +
                                "' >/dev/null 2>'" + (dir / "err.txt").string() + "'";
    EXPECT_EQ(RunCommand(command), 1);
    EXPECT_NE(Slurp(dir / "err.txt").find(c.message), std::string::npos) << Slurp(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "bad" / "data" / "1" / "1_1" / "level_a.str"));
  }
}

}  // namespace
