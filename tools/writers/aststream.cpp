/*
 * Builds audio streams request by request: chunks gather in a pending list and join the finished
 * bytes when End closes the request. The patch builders make the header payload, while Pcm and Xa
 * turn per-channel samples into one body with an offset for each channel and hand it through
 * RawData to Chunk. The two request functions at the bottom run the whole order, header, data
 * chunks, end, cutting long samples into pieces. XA encoders carry state from piece to piece, so
 * pieces must be encoded in playing order.
 */
#include "writers/aststream.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "writers/bytewriter.h"
#include "writers/chunkstream.h"
#include "writers/sndpatch.h"

namespace tools {

namespace {

// One timbre of the given codec; a volume or data version of -1 and a render mode of 0 leave their
// tag out.
std::vector<uint8_t> StreamPatch(int samplerep, int rate, int channels, int totalframes, int rendermode, int vol,
                                 int platformver) {
  ByteWriter out;
  PatchWriter p(out);
  p.BeginTagged().Int(PTAG_NUMCHAN, channels, 1).Int(PTAG_SAMPLEREP, samplerep, 1);
  if (platformver >= 0) p.Int(PTAG_PLATFORMVER, platformver, 1);
  p.Int(PTAG_SAMPLERATE, rate, 2).Int(PTAG_TOTALFRAMES, totalframes, 4);
  if (vol >= 0) p.Int(PTAG_VOL, vol, 1);
  if (rendermode) p.Int(PTAG_RENDERMODE, rendermode, 2);
  p.EndTimbre().End();
  return out.Take();
}

}  // namespace

std::vector<uint8_t> AstPcmPatch(int rate, int channels, int totalframes, int rendermode, int vol) {
  return StreamPatch(7, rate, channels, totalframes, rendermode, vol, -1);
}

std::vector<uint8_t> AstXaPatch(int rate, int channels, int totalframes, int platformver, int rendermode) {
  return StreamPatch(10, rate, channels, totalframes, rendermode, -1, platformver);
}

std::vector<uint8_t> AstLayer3Patch(int rate, int channels, int totalframes, int rendermode) {
  return StreamPatch(23, rate, channels, totalframes, rendermode, -1, -1);
}

AstWriter& AstWriter::Header(std::span<const uint8_t> patch) {
  return Chunk(kAstHeaderTag, std::vector<uint8_t>(patch.begin(), patch.end()));
}

AstWriter& AstWriter::Pcm(const std::vector<std::vector<int16_t>>& samples) {
  // Channel 0 sets the frame count; a shorter channel is filled with zero samples and a longer one
  // is cut. Two channels of 100 frames give offsets 0 and 200 and a 400-byte body.
  const uint32_t frames = samples.empty() ? 0 : uint32_t(samples[0].size());
  std::vector<uint32_t> offsets;
  ByteWriter body;
  for (const std::vector<int16_t>& ch : samples) {
    offsets.push_back(uint32_t(body.Size()));
    for (uint32_t i = 0; i < frames; ++i) body.BE<int16_t>(i < ch.size() ? ch[i] : 0);
  }
  return RawData(frames, offsets, body.Data());
}

AstWriter& AstWriter::Xa(const std::vector<std::vector<int16_t>>& samples, std::vector<XaEncoder>& encoders,
                         int platformver) {
  const uint32_t frames = samples.empty() ? 0 : uint32_t(samples[0].size());
  std::vector<uint32_t> offsets;
  ByteWriter body;
  for (size_t c = 0; c < samples.size() && c < encoders.size(); ++c) {
    // Taken before the history values are written, so the offset points at them and not at the
    // first block.
    offsets.push_back(uint32_t(body.Size()));
    XaEncoder& e = encoders[c];
    if (platformver <= 2) {
      // The packet restarts the player's history from these values, so the encoder does too.
      const auto s1 = int16_t(std::clamp(std::lround(e.Sample1()), -32768L, 32767L));
      const auto s2 = int16_t(std::clamp(std::lround(e.Sample2()), -32768L, 32767L));
      // Without this the encoder would go on from its unrounded history, such as 100.6, while the
      // packet says 101.
      e.SetHistory(s1, s2);
      body.BE<int16_t>(s1);
      body.BE<int16_t>(s2);
    }
    body.Bytes(e.Encode(samples[c]));
  }
  return RawData(frames, offsets, body.Data());
}

AstWriter& AstWriter::RawData(uint32_t frames, const std::vector<uint32_t>& offsets, std::span<const uint8_t> body) {
  ByteWriter w;
  w.BE<uint32_t>(frames);
  for (uint32_t o : offsets) w.BE<uint32_t>(o);
  w.Bytes(body);
  return Chunk(kAstDataTag, w.Take());
}

// A request's chunks go out together, closed by the chunk stream's end-of-data chunk.
AstWriter& AstWriter::End(EndChunk form) {
  const std::vector<uint8_t> request = WriteChunks(m_request, kAstEndTag, form);
  m_bytes.insert(m_bytes.end(), request.begin(), request.end());
  m_request.clear();
  // These chunks now count in m_bytes, so keeping the sum would make Offset count them twice.
  m_requestbytes = 0;
  return *this;
}

AstWriter& AstWriter::Chunk(uint32_t tag, std::vector<uint8_t> payload) {
  // Eight bytes of tag and size stand before each payload. Counting them here, before the payload
  // is moved away, keeps Offset right while the request is still open.
  m_requestbytes += payload.size() + 8;
  m_request.push_back({tag, std::move(payload)});
  return *this;
}

void AstPcmRequest(AstWriter& out, int rate, const std::vector<std::vector<int16_t>>& samples,
                   const std::vector<int>& chunkframes, int rendermode) {
  const size_t total = samples.empty() ? 0 : samples[0].size();
  out.Header(AstPcmPatch(rate, int(samples.size()), int(total), rendermode));
  size_t at = 0;
  for (size_t k = 0; at < total && !chunkframes.empty(); ++k) {
    // The chunk sizes repeat until the samples run out, and the last piece is cut to what remains:
    // 1000 frames with sizes {300, 500} give 300, 500, 200. An entry below 1 counts as 1, so the
    // loop always moves on.
    const size_t n = std::min<size_t>(size_t(std::max(chunkframes[k % chunkframes.size()], 1)), total - at);
    std::vector<std::vector<int16_t>> piece;
    // Channel 0 sets the total, so the other channels must hold at least as many samples.
    for (const std::vector<int16_t>& ch : samples) piece.emplace_back(ch.begin() + long(at), ch.begin() + long(at + n));
    out.Pcm(piece);
    at += n;
  }
  out.End();
}

void AstXaRequest(AstWriter& out, int rate, const std::vector<std::vector<int16_t>>& samples,
                  const std::vector<int>& chunkframes, int platformver, std::vector<std::vector<float>>* decoded) {
  const size_t total = samples.empty() ? 0 : samples[0].size();
  out.Header(AstXaPatch(rate, int(samples.size()), int(total), platformver));
  // One set serves the whole request, since each chunk carries on from the history the last one
  // left.
  std::vector<XaEncoder> encoders(samples.size());
  if (decoded) decoded->assign(samples.size(), {});
  size_t at = 0;
  for (size_t k = 0; at < total && !chunkframes.empty(); ++k) {
    const size_t n = std::min<size_t>(size_t(std::max(chunkframes[k % chunkframes.size()], 1)), total - at);
    std::vector<std::vector<int16_t>> piece;
    for (const std::vector<int16_t>& ch : samples) piece.emplace_back(ch.begin() + long(at), ch.begin() + long(at + n));
    std::vector<size_t> before;
    // Decoded output keeps growing across chunks, so its length before encoding marks where this
    // packet's samples begin.
    for (const XaEncoder& e : encoders) before.push_back(e.Decoded().size());
    out.Xa(piece, encoders, platformver);
    // The player drops the padding of a packet's last block.
    for (size_t c = 0; decoded && c < encoders.size(); ++c) {
      const std::vector<float>& d = encoders[c].Decoded();
      (*decoded)[c].insert((*decoded)[c].end(), d.begin() + long(before[c]), d.begin() + long(before[c] + n));
    }
    at += n;
  }
  out.End();
}

}  // namespace tools
