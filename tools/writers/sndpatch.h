#pragma once
// Writes patches in the audio library's byte-tag format into a ByteWriter: "PT" tagged patches of
// one or more timbres and "GSTR" generic patches, every tag kind (1- to 4-byte values, data blocks
// with the short or the 0xFF-prefixed 32-bit length, padding, markers, timbre and patch ends) and
// offset tags that point at tables anywhere in the same buffer, so patches can share them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "writers/bytewriter.h"

namespace tools {

class PatchWriter {
 public:
  explicit PatchWriter(ByteWriter& out) : m_out(out) {}

  // The letters and header bytes; the first timbre's tags follow.
  PatchWriter& BeginTagged(uint8_t platform = 0, uint8_t flags = 0);
  PatchWriter& BeginGeneric(uint8_t major = 1, uint8_t minor = 0, uint8_t patch = 0);

  // A value of `bytes` (0-4) big-endian bytes.
  PatchWriter& Int(int tag, int64_t value, int bytes = 4);
  // A value of the given bytes; `longLength` writes the 0xFF length form whatever the size.
  PatchWriter& Data(int tag, std::span<const uint8_t> bytes, bool longLength = false);
  // An offset tag pointing at `target` (a position in the same ByteWriter); the position of its
  // value is returned so a target written later can be set with SetOffset.
  size_t Offset(int tag, size_t target = 0);
  void SetOffset(size_t valueAt, size_t target);

  PatchWriter& Pad(size_t count = 1);  // 0xFC
  PatchWriter& Marker();               // 0xFD
  PatchWriter& EndTimbre();            // 0xFE
  PatchWriter& End();                  // 0xFF

 private:
  ByteWriter& m_out;
};

// Timbre tags by name.
enum PatchTag : int {
  PTAG_VELMIN = 1,
  PTAG_VELMAX = 2,
  PTAG_KEYMIN = 3,
  PTAG_KEYMAX = 4,
  PTAG_PRIORITY = 6,
  PTAG_BASEKEY = 7,
  PTAG_NUMENVELOPES = 9,
  PTAG_PAN = 12,
  PTAG_VOL = 14,
  PTAG_DETUNE = 16,
  PTAG_VOLTABLE = 18,
  PTAG_USERDATA = 20,
  PTAG_ENVELOPE = 25,
  PTAG_LOOPOFFSET0 = 26,
  PTAG_MASTERRANDDETUNE = 36,
  PTAG_PLATFORMVER = 128,
  PTAG_NUMCHAN = 130,
  PTAG_SAMPLERATE = 132,
  PTAG_TOTALFRAMES = 133,
  PTAG_SUSTAINSTART = 134,
  PTAG_SUSTAINEND = 135,
  PTAG_SAMPLEOFFSET0 = 136,
  PTAG_ARAMADDR = 138,
  PTAG_RENDERMODE = 140,
  PTAG_LOOPSTATE0 = 141,
  PTAG_CODEBOOK0 = 143,
  PTAG_TIMESTRETCH0 = 152,
  PTAG_AZIMUTH0 = 156,
  PTAG_SAMPLEREP = 160,
};

}  // namespace tools
