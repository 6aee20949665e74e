#pragma once
// Writes ".ast" audio streams: chunk-stream data whose requests each start with a header chunk
// ("SCHl", a patch), carry data chunks ("SCDl": big-endian frame count, one big-endian offset per
// channel, then each channel's samples) and end with an end chunk ("SCEl", by default in the chunk
// stream's marked end-of-data form; plain, size 8, as other authoring tools write it). Chunk headers are
// little-endian; everything inside the chunks is big-endian. 16-bit PCM or XA ADPCM.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "writers/chunkstream.h"
#include "writers/xaadpcm.h"

namespace tools {

inline constexpr uint32_t kAstHeaderTag = 0x6C484353;  // "SCHl"
inline constexpr uint32_t kAstDataTag = 0x6C444353;    // "SCDl"
inline constexpr uint32_t kAstEndTag = 0x6C454353;     // "SCEl"

// A "PT" patch for 16-bit big-endian PCM: rate, channels, total frames, optional render mode
// (0: none written) and volume.
std::vector<uint8_t> AstPcmPatch(int rate, int channels, int totalframes, int rendermode = 0, int vol = 127);

// A "PT" patch for XA ADPCM (codec 10) of the given data version, played on software voices
// unless another render mode is given.
std::vector<uint8_t> AstXaPatch(int rate, int channels, int totalframes, int platformver, int rendermode = 0x004);

// A "PT" patch for the layer-3 variant (codec 23), played on software voices.
std::vector<uint8_t> AstLayer3Patch(int rate, int channels, int totalframes, int rendermode = 0x004);

class AstWriter {
 public:
  AstWriter& Header(std::span<const uint8_t> patch);
  // One data chunk: channel c's frames are samples[c]; all channels take the same count.
  AstWriter& Pcm(const std::vector<std::vector<int16_t>>& samples);
  // One data chunk of XA blocks, one encoder per channel whose history runs on from the chunk
  // before; packets of data version 2 and below start with that history as two big-endian values.
  AstWriter& Xa(const std::vector<std::vector<int16_t>>& samples, std::vector<XaEncoder>& encoders, int platformver);
  // A data chunk as given (frame count, per-channel offsets, body after the offset table).
  AstWriter& RawData(uint32_t frames, const std::vector<uint32_t>& offsets, std::span<const uint8_t> body);
  AstWriter& End(EndChunk form = EndChunk::kMarked);
  AstWriter& Chunk(uint32_t tag, std::vector<uint8_t> payload);

  // Byte offset where the next chunk starts (a request's file offset when taken before Header).
  size_t Offset() const { return m_bytes.size() + m_requestbytes; }
  // The requests closed by End so far.
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  // The chunks of the request not yet closed by End (for files that carry them among others).
  const std::vector<ChunkDesc>& OpenRequest() const { return m_request; }

 private:
  std::vector<uint8_t> m_bytes;
  std::vector<ChunkDesc> m_request;  // chunks since the last End
  size_t m_requestbytes = 0;
};

// A whole request of 16-bit PCM: header, the samples cut into chunks of the given frame counts
// (repeated), end. samples[c] is channel c.
void AstPcmRequest(AstWriter& out, int rate, const std::vector<std::vector<int16_t>>& samples,
                   const std::vector<int>& chunkframes, int rendermode = 0);

// The same as XA ADPCM of the given data version. `decoded`, when given, receives what each
// channel plays, sample for sample.
void AstXaRequest(AstWriter& out, int rate, const std::vector<std::vector<int16_t>>& samples,
                  const std::vector<int>& chunkframes, int platformver,
                  std::vector<std::vector<float>>* decoded = nullptr);

}  // namespace tools
