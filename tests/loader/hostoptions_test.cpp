// The host options the programs of the start chain share: what the next program is started
// with.
#include "loader/hostoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HostOptions, EveryOptionIsHandedOn) {
  std::vector<std::string> line = {"loader", "--disc",       "d",       "--persist", "p.bin",     "--input",
                                   "in.txt", "--frames",     "9",       "--window",  "--verbose", "--tv",
                                   "pal",    "--screenshot", "s.png",   "--at",      "4",         "--card-a",
                                   "a.img",  "--wav",        "out.wav", "--realtime"};
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  HostOptions o;
  bool help = false;
  ASSERT_TRUE(ParseOptions("loader", int(argv.size()), argv.data(), o, help));
  EXPECT_EQ(HandOverArgs(o), (std::vector<std::string>{
                                 "--disc", "d",     "--persist", "p.bin",      "--input",  "in.txt",       "--card-a",
                                 "a.img",  "--wav", "out.wav",   "--frames",   "9",        "--screenshot", "s.png",
                                 "--at",   "4",     "--verbose", "--realtime", "--window", "--tv",         "pal"}));
}

}  // namespace
