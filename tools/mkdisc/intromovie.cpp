// The picture is drawn at the resolution of the codec's blocks (8 x 8 pixels of luma, 16 x 16 of
// colour): a sky that warms towards the horizon, the ground below it and a sun of 3 x 3 blocks
// that rises a block at each key frame.
#include "mkdisc/intromovie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "writers/localefile.h"
#include "writers/stfscript.h"
#include "writers/vp6.h"
#include "writers/zmvpmovie.h"

namespace fs = std::filesystem;

namespace mkdisc {
namespace {

// Turns a movie's text description into three disc files held in memory. Parse fills a MovieDesc
// and checks its ranges, which the drawing and sound code relies on without checking again. Movie
// then encodes a painted picture at each key frame, fills the frames between with repeats, and
// interleaves the result with a generated sine tone. BuildMovie runs both and derives the subtitle
// strings and script from the same list, so that row and string numbers agree.
constexpr int kKeyFrameEvery = 15;
constexpr int kSoundRate = 32000;
constexpr int kSoundChunkFrames = 1600;
// Well under the 16-bit limit of 32767, so the cast of each sample cannot overflow.
constexpr double kToneAmplitude = 6000.0;
constexpr double kPi = 3.14159265358979;

struct Subtitle {
  uint32_t frame;
  std::string text;
};

// The zero defaults mark items not given yet; Parse relies on them to find what is missing.
struct MovieDesc {
  int width = 0, height = 0, rate = 0, frames = 0;
  double tone = 0.0;
  std::vector<Subtitle> subtitles;
};

struct Rgb {
  double r, g, b;
};

uint8_t Clamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The colour of the luma block (bx, by) of a picture bw x bh blocks, at key frame `key`.
Rgb BlockColour(int bx, int by, int bw, int bh, int key) {
  // For a height of 480, bh is 60, the horizon is row 40 and the sun starts on rows 38 to 40. The
  // smallest height, 16, gives a horizon of 1, so neither division below is by zero.
  const int horizon = bh * 2 / 3;
  const int sunX = bw * 2 / 3, sunY = horizon - 2 - key;
  // Tested before the ground, so the sun's lowest row shows in front of it at key 0. Sun rows
  // above the picture match no block.
  if (bx >= sunX && bx < sunX + 3 && by >= sunY && by < sunY + 3) return {255, 225, 120};
  if (by >= horizon) {
    // The ground darkens towards the viewer in bands.
    const double f = 1.0 - 0.35 * double(by - horizon) / double(bh - horizon);
    return {90 * f, 100 * f, 60 * f};
  }
  const double t = double(by) / double(horizon);  // 0 at the top, 1 at the horizon
  return {40 + 200 * t, 60 + 110 * t, 120 + 10 * t};
}

tools::Vp6BlockPicture KeyPicture(const MovieDesc& m, int key) {
  tools::Vp6BlockPicture p;
  p.width = m.width;
  p.height = m.height;
  const int bw = m.width / 8, bh = m.height / 8;
  std::vector<Rgb> blocks;
  for (int by = 0; by < bh; ++by)
    for (int bx = 0; bx < bw; ++bx) blocks.push_back(BlockColour(bx, by, bw, bh, key));
  for (const Rgb& c : blocks) p.y.push_back(Clamp(0.299 * c.r + 0.587 * c.g + 0.114 * c.b));
  // Colour per 2 x 2 luma blocks, from their mean.
  for (int cy = 0; cy < bh / 2; ++cy)
    for (int cx = 0; cx < bw / 2; ++cx) {
      // Both block counts are even because Parse accepts only multiples of 16, so each group of
      // four is complete.
      Rgb mean{0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const Rgb& c = blocks[size_t((2 * cy + dy) * bw + 2 * cx + dx)];
          mean = {mean.r + c.r / 4, mean.g + c.g / 4, mean.b + c.b / 4};
        }
      // The weights of each colour difference sum to zero, so a grey block gives the neutral 128.
      p.u.push_back(Clamp(128 - 0.169 * mean.r - 0.331 * mean.g + 0.5 * mean.b));
      p.v.push_back(Clamp(128 + 0.5 * mean.r - 0.419 * mean.g - 0.081 * mean.b));
    }
  return p;
}

std::vector<uint8_t> Movie(const MovieDesc& m) {
  std::vector<tools::ChunkDesc> video = {
      tools::Vp6HeadChunk(uint16_t(m.width), uint16_t(m.height), uint32_t(m.rate), 1)};
  for (int f = 0; f < m.frames; ++f) {
    // With a key frame every 15 frames, frame 30 draws key 2; the frames between carry no new
    // picture, so the sun moves in steps.
    video.push_back(f % kKeyFrameEvery == 0 ? tools::Vp6KeyFrameChunk(tools::WriteVp6KeyFrame(
                                                  KeyPicture(m, f / kKeyFrameEvery), tools::VP6_QUANTISER_MAX))
                                            : tools::Vp6InterFrameChunk(tools::WriteVp6RepeatFrame(m.width, m.height)));
  }
  // The sound lasts as long as the picture, rounded down to a whole sample: 100 frames at 30 a
  // second give 106666.
  std::vector<int16_t> tone(size_t(int64_t(m.frames) * kSoundRate / m.rate));
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = int16_t(kToneAmplitude * std::sin(2.0 * kPi * m.tone * double(i) / kSoundRate));
  return tools::WriteZmvpMovie(
      tools::ZmvpInterleave(video, tools::ZmvpPcmSound(kSoundRate, {tone}, kSoundChunkFrames)));
}

bool Fail(const fs::path& file, int line, const char* what) {
  std::fprintf(stderr, "mkdisc: %s:%d: %s\n", file.c_str(), line, what);
  return false;
}

bool Parse(const fs::path& file, MovieDesc& m) {
  std::ifstream in(file);
  if (!in) return Fail(file, 0, "cannot be read");
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    // Cut before the words are split, so a subtitle's text ends at a '#' too.
    if (const size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    std::string key;
    if (!(words >> key)) continue;
    bool ok = true;
    if (key == "size") {
      ok = bool(words >> m.width >> m.height) && m.width > 0 && m.height > 0 && m.width % 16 == 0 &&
           m.height % 16 == 0 && m.width <= 640 && m.height <= 480;
    } else if (key == "rate") {
      ok = bool(words >> m.rate) && m.rate > 0 && m.rate <= 60;
    } else if (key == "frames") {
      ok = bool(words >> m.frames) && m.frames > 0 && m.frames <= 600;
    } else if (key == "tone") {
      // A tone must stay below half the sample rate, 16000 Hz, to be representable.
      ok = bool(words >> m.tone) && m.tone > 0.0 && m.tone < kSoundRate / 2;
    } else if (key == "subtitle") {
      Subtitle s;
      // Skipping blanks first keeps the separator out of the text. Frames must strictly rise, so
      // two subtitles cannot share one.
      ok = bool(words >> s.frame) && std::getline(words >> std::ws, s.text) && !s.text.empty() &&
           (m.subtitles.empty() || s.frame > m.subtitles.back().frame);
      m.subtitles.push_back(s);
    } else {
      return Fail(file, line, "unknown item");
    }
    if (!ok) return Fail(file, line, "malformed or out of range");
  }
  // Height needs no test, since a size line that passed set both; subtitles are optional.
  if (!m.width || !m.rate || !m.frames || m.tone <= 0.0) return Fail(file, 0, "needs size, rate, frames and tone");
  return true;
}

}  // namespace

// Appends to `out`, and only once the description has parsed, so a malformed one adds nothing.
bool BuildMovie(const fs::path& description, std::vector<MovieFile>& out) {
  MovieDesc m;
  if (!Parse(description, m)) return false;
  const std::string name = description.stem().string();
  tools::LocaleFileDesc strings;
  strings.languages.emplace_back();
  tools::StfScript script;
  for (const Subtitle& s : m.subtitles) {
    tools::StfRow row;
    row.frame = s.frame;
    // Taken before the string is added, so it is that string's index: 0 for the first subtitle.
    row.stringId = uint32_t(strings.languages[0].size());
    strings.languages[0].push_back(tools::NarrowLocaleString(s.text));
    script.rows.push_back(row);
  }
  const std::string stf = tools::WriteStfScript(script);
  out.push_back({"data/shared/movies/" + name + ".vp6", Movie(m)});
  out.push_back({"data/shared/movies/loc/" + name + ".loc", tools::WriteLocaleFile(strings)});
  out.push_back({"data/shared/movies/stf/us/" + name + ".stf", std::vector<uint8_t>(stf.begin(), stf.end())});
  return true;
}

}  // namespace mkdisc
