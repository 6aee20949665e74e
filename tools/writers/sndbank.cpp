/*
 * Builds a bank in two growing buffers, the header and the audio-RAM sample block, and joins them
 * at the end. The constructor lays down the head and an empty patch table, BeginPatch fills a
 * table entry, and the tags go straight into the header through a PatchWriter. Offsets into the
 * sample block cannot be final until the header stops growing, so their places are remembered and
 * Finish corrects them.
 */
#include "writers/sndbank.h"

#include <algorithm>
#include <span>

#include "writers/dspadpcm.h"
#include "writers/xaadpcm.h"

namespace tools {

namespace {
// Four characters, two single bytes, a 16-bit patch count and three 32-bit words: 4 + 2 + 2 + 12 =
// 20. The patch table starts here, so this must agree with what the constructor writes.
constexpr size_t kHeadBytes = 20;
}

std::vector<uint8_t> Pcm16BE(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  out.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    out.push_back(uint8_t(uint16_t(s) >> 8));
    out.push_back(uint8_t(s));
  }
  return out;
}

std::vector<uint8_t> DspAdpcmCodebook(const DspAdpcmSound& sound) {
  ByteWriter w;
  for (int16_t c : sound.coefs) w.BE(c);
  w.U8(uint8_t(sound.predScale));
  return w.Take();
}

std::vector<uint8_t> DspAdpcmLoopState(const DspAdpcmSound& sound) {
  ByteWriter w;
  w.BE(sound.loopYn1).BE(sound.loopYn2).BE(sound.loopPredScale);
  return w.Take();
}

// The zeros hold places: Finish writes the sizes at bytes 8 and 12, and BeginPatch the table
// entries. The entry of a patch never begun stays 0.
BankWriter::BankWriter(int numpatches) : m_numpatches(numpatches) {
  m_header.Text("abk5").U8(5).U8(0).BE(uint16_t(numpatches));
  m_header.BE(uint32_t(0)).BE(uint32_t(0)).BE(uint32_t(0));
  m_header.Fill(size_t(numpatches) * 4);
}

PatchWriter BankWriter::BeginPatch(int index) {
  m_header.Align(4);
  const size_t entry = kHeadBytes + size_t(index) * 4;
  // The offset counts from the entry itself. With 7 patches the table ends at 20 + 28 = 48, so
  // patch 0, if begun first, stores 48 - 20 = 28.
  m_header.PatchBE(entry, uint32_t(m_header.Size() - entry));
  PatchWriter w(m_header);
  w.BeginTagged();
  return w;
}

uint32_t BankWriter::AddSampleData(std::span<const uint8_t> bytes) {
  m_samples.Align(32);
  const uint32_t at = uint32_t(m_samples.Size());
  m_samples.Bytes(bytes);
  return at;
}

void BankWriter::SampleOffset(PatchWriter& w, uint32_t blockOffset, int tag) {
  // The value follows a tag byte and a length byte, so it will lie 2 past the current end; this
  // must be noted before the tag is written.
  m_sampleRefs.push_back(m_header.Size() + 2);
  w.Int(tag, blockOffset, 4);
}

void BankWriter::AddSamplePatch(int index, const BankSample& s) {
  std::vector<uint8_t> data;
  DspAdpcmSound adpcm;
  const bool looping = s.loopStart >= 0;
  uint32_t loopOffset = 0;
  if (s.codec == BankSample::kAdpcm) {
    adpcm = EncodeDspAdpcm(s.samples.data(), s.samples.size(), looping ? size_t(s.loopStart) : 0);
    data = adpcm.frames;
  } else if (s.codec == BankSample::kXa && looping && s.xaVersion > 2) {
    // The lead and the loop body each end on a whole block; the body's history runs on from the
    // lead, as the player's does on its first pass.
    const auto loopAt = std::min<size_t>(size_t(s.loopStart), s.samples.size());
    XaEncoder enc;
    data = enc.Encode(std::span(s.samples).first(loopAt));
    loopOffset = uint32_t(data.size());
    const std::vector<uint8_t> body = enc.Encode(std::span(s.samples).subspan(loopAt));
    data.insert(data.end(), body.begin(), body.end());
  } else if (s.codec == BankSample::kXa) {
    data = EncodeXaAdpcm(s.samples);
  } else if (s.codec == BankSample::kLayer3) {
    data = s.encoded;
  } else {
    data = Pcm16BE(s.samples);
  }
  const bool mainMemory = s.mainMemory || s.codec == BankSample::kXa || s.codec == BankSample::kLayer3;
  const uint32_t offset = mainMemory ? 0 : AddSampleData(data);
  PatchWriter w = BeginPatch(index);
  w.Int(PTAG_PRIORITY, s.priority, 1);
  w.Int(PTAG_NUMCHAN, 1, 1);
  w.Int(PTAG_SAMPLERATE, s.rate, 2);
  w.Int(PTAG_TOTALFRAMES, int64_t(s.samples.size()), 4);
  if (looping) {
    w.Int(PTAG_SUSTAINSTART, s.loopStart, 4);
    // The end is inclusive: 7000 samples looping from 1400 give 1400 and 6999.
    w.Int(PTAG_SUSTAINEND, int64_t(s.samples.size()) - 1, 4);
  }
  w.Int(PTAG_RENDERMODE, mainMemory ? 0x004 : 0x200, 2);
  w.Int(PTAG_SAMPLEREP, s.codec, 1);
  if (s.codec == BankSample::kXa && s.xaVersion != 2) w.Int(PTAG_PLATFORMVER, s.xaVersion, 1);
  // Zero means that there is no separate loop body, or that the loop starts at sample 0 and its
  // body opens the data.
  if (loopOffset != 0) w.Int(PTAG_LOOPOFFSET0, loopOffset, 4);
  // The address slot's value starts on a 4-byte boundary of the header.
  while ((m_header.Size() + 2) % 4) w.Pad();
  w.Int(PTAG_ARAMADDR, 0, 4);
  // Noted before the tag goes out, so that the main-memory case can fill in the value once the
  // data has its place.
  const size_t offsetAt = m_header.Size() + 2;
  if (mainMemory) {
    w.Int(PTAG_SAMPLEOFFSET0, 0, 4);
  } else {
    SampleOffset(w, offset);
  }
  if (s.codec == BankSample::kAdpcm) {
    w.Data(PTAG_CODEBOOK0, DspAdpcmCodebook(adpcm));
    if (looping) w.Data(PTAG_LOOPSTATE0, DspAdpcmLoopState(adpcm));
  }
  w.End();
  // The data goes behind the end tag, clear of the tag stream. The header opens the bank, so this
  // position is already the final offset and must stay out of m_sampleRefs.
  if (mainMemory) {
    m_header.Align(4);
    m_header.PatchBE(offsetAt, uint32_t(m_header.Size()));
    m_header.Bytes(data);
  }
}

// Call it once, after the last patch: the sample offsets are rewritten in place, so a second call
// would add the header's size again.
std::vector<uint8_t> BankWriter::Finish() {
  m_header.Align(4);
  m_samples.Align(32);
  m_header.PatchBE(8, uint32_t(m_header.Size()));
  m_header.PatchBE(12, uint32_t(m_samples.Size()));
  // The sample block follows the aligned header directly, so block offset 64 behind a 512-byte
  // header becomes 576.
  for (size_t at : m_sampleRefs) {
    const uint8_t* p = m_header.Data().data() + at;
    const uint32_t block = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    m_header.PatchBE(at, uint32_t(block + m_header.Size()));
  }
  std::vector<uint8_t> out = m_header.Data();
  out.insert(out.end(), m_samples.Data().begin(), m_samples.Data().end());
  return out;
}

}  // namespace tools
