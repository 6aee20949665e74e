#pragma once
// Writes movie files: chunks {tag, little-endian size with the header, body} one after the
// other, the video chunks (a VP6 head and its frames, from writers/vp6.h, or VUX frames from
// writers/vux.h) with the sound chunks
// of one ".ast" request ("SCHl", "SCDl"..., "SCEl" as an ordinary chunk) spread among them, closed
// by the chunk stream's end-of-data chunk.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "writers/chunkstream.h"
#include "writers/vux.h"

namespace tools {

// The sound chunks of 16-bit PCM: a header, the samples cut into chunks of `chunkframes` frames,
// and an ordinary end chunk. samples[c] is channel c.
std::vector<ChunkDesc> ZmvpPcmSound(int rate, const std::vector<std::vector<int16_t>>& samples, int chunkframes);

// One VUX frame of a movie: an intra frame of the picture ("VUXk"), or a frame predicted by the
// plans ("VUXm" kept as the next reference, "VUXe" not), coded blocks taken from the picture.
struct VuxMovieFrame {
  VuxFrameKind kind = VuxFrameKind::kKey;
  VuxPicture picture;
  std::vector<VuxMacroblockPlan> plans;
};

// The video chunks of a VUX movie at `framesPerSecond`, every frame at `quality`.
std::vector<ChunkDesc> ZmvpVuxVideo(double framesPerSecond, int quality, const std::vector<VuxMovieFrame>& frames);

// The movie: the first video chunk (the head), then the sound's header and the rest of the video
// with the remaining sound chunks spread evenly, the sound running `soundLead` chunks ahead.
std::vector<ChunkDesc> ZmvpInterleave(const std::vector<ChunkDesc>& video, const std::vector<ChunkDesc>& sound,
                                      size_t soundLead = 2);

// The file bytes of the chunks, closed by an end-of-data chunk.
std::vector<uint8_t> WriteZmvpMovie(const std::vector<ChunkDesc>& chunks);

}  // namespace tools
