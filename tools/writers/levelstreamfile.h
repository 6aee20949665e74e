#pragma once
// Writes a level's stream file: a BIG archive of ".ast" streams that the sound manager plays by
// entry index (a looping asset is two entries, its intro and then its loop body).

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct LevelStreamAsset {
  std::string name;            // without extension; ".ast" is added
  std::vector<uint8_t> bytes;  // one ".ast" stream (AstWriter's bytes)
};

// The archive's bytes, entries in the given order; empty when the archive cannot be written.
std::vector<uint8_t> WriteLevelStreamFile(const std::vector<LevelStreamAsset>& assets);

// A one-request ".ast" stream of mono 16-bit PCM at `rate`.
std::vector<uint8_t> MonoAstStream(const std::vector<int16_t>& samples, int rate, int chunkFrames = 2048);

}  // namespace tools
