/*
 * Packs codec parameters into a bit stream. MtValues can first fold plain excitation values into
 * symbols; MtWriter::Frame then writes the coefficients and four subframes, and Excitation codes
 * each subframe's symbols in the voiced or the ternary way. All output goes through one
 * MtBitWriter, so frames must be written in stream order. The stream header goes out once, at a
 * point that depends on the codec version.
 */
#include "writers/mtcodec.h"

#include <algorithm>
#include <cstdlib>

namespace tools {

namespace {

// Codes of values -6 to 6 (index value + 6), escape and zero run, per code table.
constexpr std::string_view kMtWriterCodes[2][13] = {
    {"11111100", "1111100", "111100", "11100", "1100", "01", "00", "10", "1101", "11101", "111101", "1111101",
     "11111101"},
    {"1111100", "111100", "11100", "1100", "100", "010", "00", "011", "101", "1101", "11101", "111101", "1111101"},
};
constexpr std::string_view kMtWriterEscape[2] = {"11111110", "1111110"};
constexpr std::string_view kMtWriterZeroRun[2] = {"11111111", "1111111"};

}  // namespace

void MtBitWriter::Put(uint32_t value, int n) {
  // A byte is appended when its first bit is due, so m_bytes holds the bit count divided by 8,
  // rounded up. AlignToByte relies on this: 11 bits occupy 2 bytes and move on to bit 16.
  for (int i = 0; i < n; ++i, ++m_bits) {
    if (m_bits % 8 == 0) m_bytes.push_back(0);
    if (i < 32 && ((value >> i) & 1u)) m_bytes.back() |= uint8_t(1u << (m_bits % 8));
  }
}

void MtBitWriter::PutCode(std::string_view bits) {
  for (char c : bits) Put(c == '1' ? 1u : 0u, 1);
}

void MtBitWriter::AlignToByte() { m_bits = m_bytes.size() * 8; }

void MtBitWriter::PutByte(uint8_t b) {
  AlignToByte();
  m_bytes.push_back(b);
  m_bits += 8;
}

void MtBitWriter::PutBE16(int16_t v) {
  PutByte(uint8_t(uint16_t(v) >> 8));
  PutByte(uint8_t(uint16_t(v)));
}

std::vector<MtSymbol> MtValues(const std::vector<int>& values, bool zeroRuns) {
  std::vector<MtSymbol> out;
  for (size_t i = 0; i < values.size();) {
    size_t run = 0;
    while (i + run < values.size() && values[i + run] == 0) ++run;
    if (zeroRuns && run >= 7) {
      const bool toEnd = i + run == values.size();
      // A run with another value behind it is taken in pieces of at most 70. Eighty zeros become
      // run codes 63 (70 zeros) and 3 (10 zeros); a rest shorter than 7 is written as single
      // zeros.
      const size_t take = toEnd ? run : std::min<size_t>(run, 70);
      out.push_back({0, toEnd ? 63 : int(take - 7)});
      i += take;
      continue;
    }
    out.push_back({values[i], -1});
    ++i;
  }
  return out;
}

MtWriter::MtWriter(int codecVersion, const MtStreamHeader& header, bool withHeader)
    : m_version(codecVersion), m_header(header), m_headerPending(withHeader) {
  // Version 0 has its header in front of everything, so it is written here; version 1 keeps it
  // pending until the first frame's flag byte is out.
  if (m_version == 0 && m_headerPending) {
    m_bits.Put(uint32_t(m_header.mode), 1);
    m_bits.Put(uint32_t(m_header.thresholdCode), 4);
    m_bits.Put(uint32_t(m_header.stepBaseCode), 4);
    m_bits.Put(uint32_t(m_header.stepGrowthCode), 6);
    m_headerPending = false;
  }
}

bool MtWriter::Frame(const MtFrameParams& frame) {
  if (m_version == 1) {
    m_bits.PutByte(frame.flag);
    if (m_headerPending) {
      m_bits.Put(uint32_t(m_header.mode), 1);
      m_bits.Put(uint32_t(m_header.thresholdCode), 4);
      m_bits.Put(uint32_t(m_header.stepBaseCode), 4);
      m_bits.Put(uint32_t(m_header.stepGrowthCode), 6);
      m_headerPending = false;
    }
  }
  for (int j = 0; j < 4; ++j) m_bits.Put(uint32_t(frame.coeffIndex[size_t(j)]), 6);
  for (int j = 4; j < 12; ++j) m_bits.Put(uint32_t(frame.coeffIndex[size_t(j)] - 16), 5);
  // The coefficient just written decides how all four subframes are coded. With thresholdCode 5,
  // entry 0 must be below 27 for a voiced frame.
  const bool voiced = frame.coeffIndex[0] < 32 - m_header.thresholdCode;
  for (const MtSubframeParams& sub : frame.subframes) {
    m_bits.Put(uint32_t(sub.pitch), 8);
    m_bits.Put(uint32_t(sub.gain), 4);
    m_bits.Put(uint32_t(sub.amplitude), 6);
    if (m_header.mode == 1) {
      m_bits.Put(uint32_t(sub.phase), 1);
      m_bits.Put(uint32_t(sub.fill), 1);
    }
    // On failure the bits already written for this frame stay in the stream.
    if (!Excitation(sub, voiced)) return false;
  }
  if (m_version == 1) {
    m_bits.AlignToByte();
    if (frame.flag == 0xEE) {
      m_bits.PutBE16(frame.patchOffset);
      m_bits.PutBE16(int16_t(frame.patchCountOverride >= 0 ? frame.patchCountOverride : int(frame.patch.size())));
      for (int16_t v : frame.patch) m_bits.PutBE16(v);
    }
  }
  return true;
}

bool MtWriter::Excitation(const MtSubframeParams& sub, bool voiced) {
  // The code table depends on the previous symbol and starts at 0 again in each subframe.
  int table = 0;
  for (const MtSymbol& s : sub.symbols) {
    // Ternary coding takes one bit for 0 and two for the others: 2 is 1 then 1, and -2 is 1 then
    // 0.
    if (!voiced) {
      if (s.runCode >= 0 || (s.value != 0 && std::abs(s.value) != 2)) return false;
      if (s.value == 0) {
        m_bits.Put(0, 1);
      } else {
        m_bits.Put(1, 1);
        m_bits.Put(s.value > 0 ? 1u : 0u, 1);
      }
      continue;
    }
    if (s.runCode >= 0) {
      m_bits.PutCode(kMtWriterZeroRun[table]);
      m_bits.Put(uint32_t(s.runCode), 6);
      table = 0;
      continue;
    }
    Value(s.value, table);
  }
  return true;
}

void MtWriter::Value(int value, int& table) {
  if (std::abs(value) <= 6) {
    m_bits.PutCode(kMtWriterCodes[table][value + 6]);
    table = std::abs(value) >= 2 ? 1 : 0;
    return;
  }
  // Larger values are counted in ones above 7, closed by a zero and followed by the sign bit. For
  // -9 the bits after the escape are 1, 1, 0, 0.
  m_bits.PutCode(kMtWriterEscape[table]);
  for (int i = 7; i < std::abs(value); ++i) m_bits.Put(1, 1);
  m_bits.Put(0, 1);
  m_bits.Put(value > 0 ? 1u : 0u, 1);
  table = 1;
}

std::vector<uint8_t> MtWriter::Finish() { return m_bits.Bytes(); }

}  // namespace tools
