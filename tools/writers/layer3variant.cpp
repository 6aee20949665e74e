/*
 * Produces MP3 data and repacks it into single-granule variant frames, and builds both kinds of
 * frame by hand. On the encoded path, generated samples go through EncodeMp3 and then
 * TranscodeMp3ToLayer3Variant, which moves bits without decoding them. On the manual path,
 * AppendLayer3Spectrum fills a channel's main data and the two frame functions serialise the same
 * granules in either layout. Layer3FrameWriter is the bit sink for both paths. The transcoder
 * needs frames whose main data starts in the frame itself, which is why the encoder's bit
 * reservoir is turned off.
 */
#include "writers/layer3variant.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audiolib/mpegtables.h"
#include "corelib/byteorder.h"

namespace tools {

namespace {

constexpr int kMaxFrameSamples = 1152;

// Reads bits from a byte span, most significant first; reads past the end fail.
struct SpanBits {
  std::span<const uint8_t> data;
  size_t pos = 0;  // in bits
  bool ok = true;

  // Once a read runs past the end, `ok` stays false and the call returns 0, so callers can do
  // several reads and test once afterwards. n must not exceed 32.
  uint32_t Get(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
      if (pos / 8 >= data.size()) {
        ok = false;
        return 0;
      }
      v = (v << 1) | ((data[pos / 8] >> (7 - pos % 8)) & 1u);
    }
    return v;
  }
};

struct Mp3Frame {
  int version = 0;  // header bits: 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int rateIndex = 0;
  int mode = 0;
  int modeExt = 0;
  int channels = 0;
  bool lsf = false;
  size_t bytes = 0;
  size_t sideStart = 0;  // byte offset of the side information
};

// Fills f from the 4 header bytes at the start of the span; f may be partly filled when this
// returns false. Only the header is read, so the caller checks that the whole frame is present.
bool ParseHeader(std::span<const uint8_t> at, Mp3Frame& f) {
  if (at.size() < 4) return false;
  const uint32_t h = corelib::LoadBE<uint32_t>(at.data());
  if ((h >> 21) != 0x7FF || ((h >> 17) & 3) != 1) return false;  // layer 3 only
  f.version = int((h >> 19) & 3);
  const int bitRateIdx = int((h >> 12) & 15);
  f.rateIndex = int((h >> 10) & 3);
  // Rejects the reserved version, free format (bit-rate index 0, which gives no frame length), the
  // invalid index 15 and the reserved sample rate.
  if (f.version == 1 || bitRateIdx == 0 || bitRateIdx == 15 || f.rateIndex == 3) return false;
  const int padding = int((h >> 9) & 1);
  f.mode = int((h >> 6) & 3);
  f.modeExt = int((h >> 4) & 3);
  f.channels = f.mode == 3 ? 1 : 2;
  f.lsf = f.version != 3;
  // The sample-rate table holds three rates per version, so the row is a start offset: 0 for
  // MPEG-1, 3 for MPEG-2, 6 for MPEG-2.5.
  const int rateRow = f.version == 3 ? 0 : (f.version == 2 ? 3 : 6);
  const int rate = Snd::sSampleRateTable[rateRow + f.rateIndex];
  const int kbps = Snd::tabsel_123[f.lsf ? 1 : 0][2][bitRateIdx];
  // Integer division is intended: 128 kbps at 44100 Hz in MPEG-1 gives 144000 * 128 / 44100 = 417
  // bytes, or 418 with the padding bit.
  f.bytes = size_t((f.lsf ? 72000 : 144000) * kbps / rate + padding);
  // A set protection bit means no CRC; otherwise 2 CRC bytes sit between the header and the side
  // information.
  f.sideStart = ((h >> 16) & 1) ? 4 : 6;
  return true;
}

// Moves bits in pieces of up to 16, since the source and destination are generally at different
// bit alignments. A short source yields zeros and clears from.ok, which the caller has to test.
void CopyBits(SpanBits& from, Layer3FrameWriter& to, size_t bits) {
  for (; bits >= 16; bits -= 16) to.Put(from.Get(16), 16);
  if (bits) to.Put(from.Get(int(bits)), int(bits));
}

struct Mp3Granule {
  uint32_t scfsi[2] = {};
  size_t sideBits[2] = {};  // bit offset of each channel's side information
  uint32_t mainBits[2] = {};
};

}  // namespace

std::vector<uint8_t> EncodeMp3(std::span<const int16_t> interleaved, const Mp3EncodeOptions& o) {
  lame_global_flags* gf = lame_init();
  if (!gf) return {};
  lame_set_in_samplerate(gf, o.rate);
  lame_set_out_samplerate(gf, o.rate);
  lame_set_num_channels(gf, o.channels);
  lame_set_mode(gf, o.channels == 1 ? MONO : (o.jointStereo ? JOINT_STEREO : STEREO));
  lame_set_brate(gf, o.kbps);
  lame_set_VBR(gf, vbr_off);
  // An info frame would be transcoded as an extra granule pair at the start and shift the granule
  // numbering patches use.
  lame_set_bWriteVbrTag(gf, 0);
  // Without the reservoir each frame carries its own main data, so main_data_begin is 0 as the
  // transcoder demands.
  lame_set_disable_reservoir(gf, 1);
  lame_set_write_id3tag_automatic(gf, 0);
  std::vector<uint8_t> out;
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return out;
  }
  const int frames = int(interleaved.size()) / o.channels;
  std::vector<short> left(static_cast<size_t>(frames));
  std::vector<short> right(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    left[size_t(i)] = interleaved[size_t(i * o.channels)];
    // For one channel this index equals the left one, so no separate mono case is needed.
    right[size_t(i)] = interleaved[size_t(i * o.channels + o.channels - 1)];
  }
  // LAME's worst-case bound of 1.25 bytes per sample plus 7200, with extra room on top.
  std::vector<unsigned char> buf(size_t(frames) * 5 / 4 + 7200 + 16 * kMaxFrameSamples);
  int n = lame_encode_buffer(gf, left.data(), o.channels == 2 ? right.data() : nullptr, frames, buf.data(),
                             int(buf.size()));
  if (n >= 0) {
    out.assign(buf.begin(), buf.begin() + n);
    // The encoder still holds buffered samples. Flushing reuses buf, so the first part has to be
    // copied out beforehand.
    n = lame_encode_flush(gf, buf.data(), int(buf.size()));
    if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  lame_close(gf);
  // An error from either step discards everything, so a caller does not get a truncated stream.
  if (n < 0) out.clear();
  return out;
}

std::vector<uint8_t> Layer3PatchBytes(const Layer3PcmPatch& patch, int channels) {
  // Samples per channel; an incomplete last group is dropped. 20 stereo samples give n = 10 and 5
  // + 2 * 10 * 2 = 45 bytes.
  const int n = int(patch.samples.size()) / std::max(channels, 1);
  std::vector<uint8_t> b(5 + 2 * size_t(n) * size_t(channels));
  b[0] = 0xEE;
  corelib::StoreBE<int16_t>(b.data() + 1, patch.offset);
  corelib::StoreBE<int16_t>(b.data() + 3, int16_t(n));
  for (size_t i = 0; i < size_t(n) * size_t(channels); ++i)
    corelib::StoreBE<int16_t>(b.data() + 5 + 2 * i, patch.samples[i]);
  return b;
}

Layer3VariantStream TranscodeMp3ToLayer3Variant(std::span<const uint8_t> mp3, std::span<const Layer3PcmPatch> patches) {
  Layer3VariantStream out;
  size_t at = 0;
  while (at + 4 <= mp3.size()) {
    Mp3Frame f;
    if (!ParseHeader(mp3.subspan(at), f) || at + f.bytes > mp3.size()) return {};
    SpanBits in{mp3.subspan(at, f.bytes)};
    in.pos = f.sideStart * 8;
    // An MPEG-1 frame holds two granules, the lower-rate versions one. The side information per
    // channel grows from 59 to 63 bits there: scaleFacCompress takes 5 bits more and preFlag is
    // absent.
    const int granules = f.lsf ? 1 : 2;
    const int sideBitsPerChannel = f.lsf ? 63 : 59;
    const uint32_t mainDataBegin = in.Get(f.lsf ? 8 : 9);
    if (mainDataBegin != 0) return {};
    in.Get(f.lsf ? f.channels : (f.channels == 1 ? 5 : 3));  // private bits
    Mp3Granule gr[2];
    uint32_t scfsi[2] = {};
    if (!f.lsf) {
      for (int ch = 0; ch < f.channels; ++ch) scfsi[ch] = in.Get(4);
    }
    for (int g = 0; g < granules; ++g) {
      for (int ch = 0; ch < f.channels; ++ch) {
        // The position is remembered so the block can be copied whole later. Its first 12 bits
        // give the length of the main data, which is needed to find where the next channel's
        // begins.
        gr[g].sideBits[ch] = in.pos;
        gr[g].mainBits[ch] = in.Get(12);
        in.Get(sideBitsPerChannel - 12);
      }
    }
    if (!in.ok) return {};
    // Main data follows the side information without gaps, granule by granule and channel by
    // channel within each. mainPos therefore carries on across the granule loop.
    size_t mainPos = in.pos;
    for (int g = 0; g < granules; ++g) {
      Layer3FrameWriter w;
      w.Put(Layer3HeaderByte(f.version, f.rateIndex, f.mode, f.modeExt), 8);
      w.Put(uint32_t(f.lsf ? 0 : g), 1);
      // The MP3 frame stores scfsi once for both granules, but only the second can reuse scale
      // factors, so the variant carries the bits there.
      if (!f.lsf && g == 1) {
        for (int ch = 0; ch < f.channels; ++ch) w.Put(scfsi[ch], 4);
      }
      for (int ch = 0; ch < f.channels; ++ch) {
        SpanBits side{in.data, gr[g].sideBits[ch]};
        CopyBits(side, w, size_t(sideBitsPerChannel));
      }
      for (int ch = 0; ch < f.channels; ++ch) {
        SpanBits main{in.data, mainPos};
        CopyBits(main, w, gr[g].mainBits[ch]);
        // The declared lengths ran past this frame's end; the whole result is dropped, not just
        // the frame.
        if (!main.ok) return {};
        mainPos += gr[g].mainBits[ch];
      }
      out.bytes.push_back(0);  // the skipped byte
      const auto frame = w.Bytes();
      out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
      for (const Layer3PcmPatch& p : patches) {
        // out.granules counts across the entire stream and still names the current granule here.
        // Patches for the same granule are written in span order, and one numbered beyond the
        // stream's end is not written.
        if (p.granule != out.granules) continue;
        const auto bytes = Layer3PatchBytes(p, f.channels);
        out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
      }
      ++out.granules;
    }
    // Overwritten per frame, so the result describes the last frame's format.
    out.channels = f.channels;
    out.rate = Snd::sSampleRateTable[(f.version == 3 ? 0 : (f.version == 2 ? 3 : 6)) + f.rateIndex];
    at += f.bytes;
  }
  // One to three leftover bytes end the loop but are not a frame, so the input is rejected.
  if (at != mp3.size()) return {};
  return out;
}

// The amplitude must stay within the 16-bit range, because the rounded value is cast without
// clamping; the same holds for the sweep and the noise.
std::vector<int16_t> Layer3Sine(int frames, int channels, int rate, double hz, double amplitude) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double f = hz * (c == 0 ? 1.0 : 1.5);
      s[size_t(i * channels + c)] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * f * i / rate)));
    }
  }
  return s;
}

std::vector<int16_t> Layer3Sweep(int frames, int channels, int rate, double fromHz, double toHz, double amplitude) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double hz = fromHz + (toHz - fromHz) * i / std::max(frames - 1, 1);
    // Summing the phase step by step keeps the wave continuous while the frequency changes.
    // Computing sin(2 * pi * hz * t) from the current hz would sweep at the wrong rate.
    phase += 2.0 * M_PI * hz / rate;
    for (int c = 0; c < channels; ++c) {
      const double v = c == 0 ? std::sin(phase) : std::cos(phase * 0.5);
      s[size_t(i * channels + c)] = int16_t(std::lround(amplitude * v));
    }
  }
  return s;
}

std::vector<int16_t> Layer3Noise(int frames, int channels, uint32_t seed, double amplitude) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  // An xorshift state of 0 would stay 0 forever, so seed 0 is replaced by 1. Equal seeds give
  // equal noise.
  uint32_t x = seed ? seed : 1u;
  for (auto& v : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = int16_t(std::lround(amplitude * ((double(x) / 4294967295.0) * 2.0 - 1.0)));
  }
  return s;
}

// Writes the low `bits` bits of value and ignores higher ones. A zero byte is added whenever a
// byte boundary is reached, so the unused tail is already padding: Put(5, 3) on an empty writer
// leaves 0xA0.
void Layer3FrameWriter::Put(uint32_t value, int bits) {
  for (int b = bits - 1; b >= 0; --b, ++m_bits) {
    if (m_bits % 8 == 0) m_bytes.push_back(0);
    if ((value >> b) & 1u) m_bytes.back() |= uint8_t(0x80u >> (m_bits % 8));
  }
}

void Layer3FrameWriter::PutValueExtras(int table, int value) {
  const int linbits = Snd::sHuffTableLinearBits[table];
  const int magnitude = std::abs(value);
  // 15 acts as the escape value in tables with linbits, so the excess follows: a magnitude of 20
  // writes 5, and exactly 15 still writes a 0 in the full width.
  if (linbits && magnitude >= 15) Put(uint32_t(magnitude - 15), linbits);
  if (magnitude) Put(value < 0 ? 1u : 0u, 1);
}

void Layer3FrameWriter::PutPair(int table, int x, int y) {
  const Snd::HuffTable& h = Snd::sHuffTables[table];
  // A table without codes writes nothing, whatever the values are.
  if (h.size == 0) return;
  // Larger magnitudes are clamped to the table's last row or column; the part above 15 travels in
  // the linbits. The order is the pair code, then linbits and sign of x, then those of y.
  const int ax = std::min(std::abs(x), h.size - 1);
  const int ay = std::min(std::abs(y), h.size - 1);
  const int v = ax * h.size + ay;
  Put(h.code[v], h.length[v]);
  PutValueExtras(table, x);
  PutValueExtras(table, y);
}

void Layer3FrameWriter::PutQuad(int table, int v, int w, int x, int y) {
  const Snd::HuffCount1Table& t = Snd::sHuffCountTables[table & 1];
  // One bit per non-zero value, v highest: (1, 0, -1, 0) gives index 8 + 2 = 10, followed by the
  // sign bits 0 and 1.
  const int idx = (v != 0) * 8 + (w != 0) * 4 + (x != 0) * 2 + (y != 0);
  Put(t.code[idx], t.length[idx]);
  for (int value : {v, w, x, y}) {
    if (value) Put(value < 0 ? 1u : 0u, 1);
  }
}

uint8_t Layer3HeaderByte(int version, int rateIndex, int mode, int modeExt) {
  // Two bits per field, version on top: version 3, rate 0, mode 1, extension 2 gives 0xC6.
  return uint8_t(((version & 3) << 6) | ((rateIndex & 3) << 4) | ((mode & 3) << 2) | (modeExt & 3));
}

void PutLayer3SideInfo(Layer3FrameWriter& w, const Layer3SideInfo& s, bool lsf) {
  w.Put(s.part2And3Length, 12);
  w.Put(s.bigValues, 9);
  w.Put(s.globalGain, 8);
  w.Put(s.scaleFacCompress, lsf ? 9 : 4);
  w.Put(s.windowSwitchingFlag, 1);
  // Both branches write 22 bits, so the channel's total does not depend on window switching. The
  // switched form has two table selections and no region counts.
  if (s.windowSwitchingFlag) {
    w.Put(s.blockType, 2);
    w.Put(s.mixedBlockFlag, 1);
    w.Put(s.tableSelect[0], 5);
    w.Put(s.tableSelect[1], 5);
    for (uint32_t g : s.subBlockGain) w.Put(g, 3);
  } else {
    for (uint32_t t : s.tableSelect) w.Put(t, 5);
    w.Put(s.region0Count, 4);
    w.Put(s.region1Count, 3);
  }
  if (!lsf) w.Put(s.preFlag, 1);
  w.Put(s.scaleFacScale, 1);
  w.Put(s.count1TableSelect, 1);
}

namespace {

int ChannelsOf(const Layer3HandGranule& g) { return g.mode == 3 ? 1 : 2; }

uint32_t MainBitCount(const Layer3HandChannel& c) {
  uint32_t n = 0;
  for (const auto& [v, w] : c.mainBits) n += uint32_t(w);
  return n;
}

void PutMain(Layer3FrameWriter& w, const Layer3HandChannel& c) {
  for (const auto& [v, n] : c.mainBits) w.Put(v, n);
}

// Works on a copy and replaces whatever length the caller set. The field is 12 bits wide, so the
// main data must stay below 4096 bits for the length to be right.
Layer3SideInfo SideWithLength(const Layer3HandChannel& c) {
  Layer3SideInfo side = c.side;
  side.part2And3Length = MainBitCount(c);
  return side;
}

}  // namespace

void AppendLayer3Spectrum(Layer3HandChannel& channel, const int* lines, int table) {
  int last = -1;
  for (int i = 0; i < 576; ++i) {
    if (lines[i] != 0) last = i;
  }
  // Rounds up to whole pairs: the last non-zero line at 2 gives 2 pairs, at 1 gives 1, and an
  // all-zero spectrum (last = -1) gives 0.
  const int pairs = (last + 2) / 2;
  // The count is replaced while the bits are appended, so call this once per channel and after
  // adding any scale factor bits, which must come first.
  channel.side.bigValues = uint32_t(pairs);
  for (uint32_t& t : channel.side.tableSelect) t = uint32_t(table);
  Layer3FrameWriter w;
  for (int i = 0; i < pairs; ++i) w.PutPair(table, lines[2 * i], lines[2 * i + 1]);
  const auto bytes = w.Bytes();
  size_t left = w.Bits();
  for (size_t k = 0; left > 0; ++k) {
    // The final piece may be narrower than a byte and sits in its top bits: 11 bits become one
    // 8-bit piece and one of 3 bits, taken as byte >> 5.
    const int n = int(std::min<size_t>(8, left));
    channel.mainBits.push_back({uint32_t(bytes[k] >> (8 - n)), n});
    left -= size_t(n);
  }
}

std::vector<uint8_t> Layer3VariantFrame(const Layer3HandGranule& g, int granuleBit) {
  const bool lsf = g.version != 3;
  const int channels = ChannelsOf(g);
  Layer3FrameWriter w;
  w.Put(Layer3HeaderByte(g.version, g.rateIndex, g.mode, g.modeExt), 8);
  w.Put(uint32_t(granuleBit & 1), 1);
  if (!lsf && granuleBit == 1) {
    for (int ch = 0; ch < channels; ++ch) w.Put(g.scfsi[ch], 4);
  }
  // The side information of both channels comes before either one's main data, the order the
  // transcoder also produces.
  for (int ch = 0; ch < channels; ++ch) PutLayer3SideInfo(w, SideWithLength(g.channel[ch]), lsf);
  for (int ch = 0; ch < channels; ++ch) PutMain(w, g.channel[ch]);
  return w.Bytes();
}

std::vector<uint8_t> Layer3Mp3Frame(std::span<const Layer3HandGranule> granules, int bitRateIndex) {
  if (granules.empty()) return {};
  // The header fields come from the first granule; the version, rate and mode of a second one are
  // not consulted.
  const Layer3HandGranule& g0 = granules[0];
  const bool lsf = g0.version != 3;
  const size_t count = lsf ? 1 : 2;
  if (granules.size() < count) return {};
  const int channels = ChannelsOf(g0);
  const int rateRow = g0.version == 3 ? 0 : (g0.version == 2 ? 3 : 6);
  const int rate = Snd::sSampleRateTable[rateRow + g0.rateIndex];
  const int kbps = Snd::tabsel_123[lsf ? 1 : 0][2][bitRateIndex & 15];
  const size_t bytes = size_t((lsf ? 72000 : 144000) * kbps / rate);
  Layer3FrameWriter w;
  w.Put(0x7FF, 11);
  w.Put(uint32_t(g0.version), 2);
  w.Put(1, 2);  // layer 3
  w.Put(1, 1);  // no CRC
  w.Put(uint32_t(bitRateIndex), 4);
  w.Put(uint32_t(g0.rateIndex), 2);
  w.Put(0, 2);  // padding, private
  w.Put(uint32_t(g0.mode), 2);
  w.Put(uint32_t(g0.modeExt), 2);
  w.Put(0, 4);            // copyright, original, emphasis
  w.Put(0, lsf ? 8 : 9);  // main_data_begin
  w.Put(0, lsf ? channels : (channels == 1 ? 5 : 3));
  if (!lsf) {
    // The bits belong to granule 1 but are stored ahead of the side information of both granules,
    // matching where the transcoder reads them.
    for (int ch = 0; ch < channels; ++ch) w.Put(granules[1].scfsi[ch], 4);
  }
  for (size_t gr = 0; gr < count; ++gr) {
    for (int ch = 0; ch < channels; ++ch) PutLayer3SideInfo(w, SideWithLength(granules[gr].channel[ch]), lsf);
  }
  for (size_t gr = 0; gr < count; ++gr) {
    for (int ch = 0; ch < channels; ++ch) PutMain(w, granules[gr].channel[ch]);
  }
  std::vector<uint8_t> frame = w.Bytes();
  // With main_data_begin at 0 nothing can be borrowed from earlier frames, so everything has to
  // fit the length the bit rate implies.
  if (frame.size() > bytes) return {};
  // Zero filling to the full length puts the next frame's sync word where a parser computes it.
  frame.resize(bytes, 0);
  return frame;
}

}  // namespace tools
