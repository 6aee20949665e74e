// The host options the programs of the start chain share: what the next program is started
// with.
#include "loader/hostoptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The program name is not part of what is handed on, and the options come back in the order
// HandOverArgs writes them, not in the order given. Because the whole vector is compared, a new
// option has to be added both to the line and, at its place in that order, to the expected list.
TEST(HostOptions, EveryOptionIsHandedOn) {
  std::vector<std::string> line = {
      "loader", "--disc",   "d",         "--persist", "p.bin",   "--input",      "in.txt",        "--frames",
      "9",      "--window", "--verbose", "--tv",      "pal",     "--screenshot", "s.png",         "--at",
      "4",      "--card-a", "a.img",     "--wav",     "out.wav", "--realtime",   "--state-trace", "t.jsonl"};
  line.insert(line.end(), {"--frame-times", "ft.txt"});
  // The pointers are taken only after the last insert: growing the vector moves the strings, and a
  // short string keeps its characters inside the object, so earlier pointers would dangle.
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  HostOptions o;
  bool help = false;
  ASSERT_TRUE(ParseOptions("loader", int(argv.size()), argv.data(), o, help));
  EXPECT_EQ(
      HandOverArgs(o),
      (std::vector<std::string>{
          "--disc",       "d",       "--persist",     "p.bin",   "--input",       "in.txt",     "--card-a", "a.img",
          "--wav",        "out.wav", "--state-trace", "t.jsonl", "--frame-times", "ft.txt",     "--frames", "9",
          "--screenshot", "s.png",   "--at",          "4",       "--verbose",     "--realtime", "--window", "--tv",
          "pal"}));
}

// "--at" takes a frame of the run from 1 or, after "movie:", a movie's frame from 0; the movie's
// frame is handed on as it was given.
TEST(HostOptions, AtTakesARunFrameOrAMovieFrame) {
  // A value of -1 marks the form of "--at" that was not used. The -1 pairs of the refused rows are
  // not compared.
  const struct {
    const char* at;
    bool ok;
    long runFrame;
    long movieFrame;
  } cases[] = {
      {"4", true, 4, -1},        {"movie:0", true, -1, 0},    {"movie:12", true, -1, 12},  {"0", false, -1, -1},
      {"movie:", false, -1, -1}, {"movie:-1", false, -1, -1}, {"movie:3x", false, -1, -1}, {"film:3", false, -1, -1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> line = {"qrv4rdvd", "--disc", "d", "--screenshot", "s.png", "--at", c.at};
    std::vector<char*> argv;
    for (std::string& a : line) argv.push_back(a.data());
    HostOptions o;
    bool help = false;
    ASSERT_EQ(ParseOptions("qrv4rdvd", int(argv.size()), argv.data(), o, help), c.ok) << c.at;
    if (!c.ok) continue;
    EXPECT_EQ(o.screenshotAt, c.runFrame) << c.at;
    EXPECT_EQ(o.screenshotAtMovieFrame, c.movieFrame) << c.at;
    const std::vector<std::string> args = HandOverArgs(o);
    // This relies on "--at" coming last for this set of options. Its value must be the text
    // itself: "movie:12" comes back as "movie:12", not as "12".
    EXPECT_EQ(std::vector<std::string>(args.end() - 2, args.end()), (std::vector<std::string>{"--at", c.at}));
  }
}

}  // namespace
