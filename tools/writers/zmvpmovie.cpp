/*
 * Builds a movie's sound and video as separate chunk lists, then merges them into the order they
 * are written in. The sound is cut up before the merge, which moves whole chunks and keeps each
 * list's own order.
 */
#include "writers/zmvpmovie.h"

#include <algorithm>

#include "writers/aststream.h"

namespace tools {

std::vector<ChunkDesc> ZmvpPcmSound(int rate, const std::vector<std::vector<int16_t>>& samples, int chunkframes) {
  AstWriter w;
  const int channels = int(samples.size());
  const int frames = samples.empty() ? 0 : int(samples[0].size());
  w.Header(AstPcmPatch(rate, channels, frames));
  // The last chunk takes what is left: 2500 frames at 1000 a chunk give 1000, 1000 and 500.
  // chunkframes must be above zero, and no channel may be shorter than the first.
  for (int at = 0; at < frames; at += chunkframes) {
    const int n = std::min(chunkframes, frames - at);
    std::vector<std::vector<int16_t>> part;
    for (const std::vector<int16_t>& ch : samples) part.emplace_back(ch.begin() + at, ch.begin() + at + n);
    w.Pcm(part);
  }
  std::vector<ChunkDesc> chunks = w.OpenRequest();
  chunks.push_back({kAstEndTag, {}});
  return chunks;
}

std::vector<ChunkDesc> ZmvpInterleave(const std::vector<ChunkDesc>& video, const std::vector<ChunkDesc>& sound,
                                      size_t soundLead) {
  std::vector<ChunkDesc> out;
  size_t v = 0, s = 0;
  if (!video.empty()) out.push_back(video[v++]);
  while (s < sound.size() && s < soundLead + 1) out.push_back(sound[s++]);
  // Both counts are taken after the lead and stay fixed through the loop. With 6 video and 3 sound
  // chunks left, sound follows video chunks 0, 2 and 4.
  const size_t videoLeft = video.size() - v;
  const size_t soundLeft = sound.size() - s;
  for (size_t i = 0; i < videoLeft; ++i) {
    out.push_back(video[v++]);
    // Sound chunk k of the rest goes after video chunk k * videoLeft / soundLeft.
    while (s < sound.size() && (s - (sound.size() - soundLeft)) * videoLeft <= i * soundLeft) out.push_back(sound[s++]);
  }
  while (s < sound.size()) out.push_back(sound[s++]);
  return out;
}

std::vector<ChunkDesc> ZmvpVuxVideo(double framesPerSecond, int quality, const std::vector<VuxMovieFrame>& frames) {
  std::vector<ChunkDesc> chunks;
  for (const VuxMovieFrame& f : frames) {
    const VuxChunkHead head{VuxPeriod(framesPerSecond), uint16_t(f.picture.width), uint16_t(f.picture.height),
                            int8_t(quality)};
    // The plans matter only to predicted frames; a key frame is coded from its picture alone.
    const std::vector<uint8_t> bits = f.kind == VuxFrameKind::kKey
                                          ? WriteVuxIntraFrame(f.picture, quality)
                                          : WriteVuxPredictedFrame(f.picture, quality, f.plans);
    chunks.push_back(VuxFrameChunk(f.kind, head, bits));
  }
  return chunks;
}

std::vector<uint8_t> WriteZmvpMovie(const std::vector<ChunkDesc>& chunks) { return WriteChunks(chunks); }

}  // namespace tools
