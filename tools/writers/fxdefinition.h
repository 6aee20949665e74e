#pragma once
// Writes custom effect definitions (".fx"): a 56-byte header (two id characters, a version, the
// file size, then the module and connection counts of the structures for 1 to 6 output channels),
// then structure by structure its module records and its 12-byte connection records. Values are
// big-endian; module parameters are signed 16-bit.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

enum FxModuleType : uint8_t {
  FX_SOURCE = 0,
  FX_LOWRC = 1,
  FX_LOWFIR = 2,
  FX_HIGHFIR = 3,
  FX_BANDFIR = 4,
  FX_RESON = 5,
  FX_AMP = 6,
  FX_ECHO = 7,
  FX_MIXER = 8,
  FX_SPLIT = 9,
};

inline constexpr size_t FX_HEADER_BYTES = 56;
inline constexpr size_t FX_CONNECTION_BYTES = 12;

// A module record: `values` are the 16-bit fields after type and head, in record order (one for a
// 4-byte record, three for an 8-byte one, pads included).
struct FxModule {
  uint8_t type = FX_SOURCE;
  uint8_t head = 0;
  std::array<int16_t, 3> values{};
};

struct FxConnection {
  uint32_t node1 = 0;  // the source module's index within the structure
  uint32_t node2 = 0;  // the consumer's
  uint8_t output = 1;
  uint8_t input = 1;
};

struct FxStructure {
  std::vector<FxModule> modules;
  std::vector<FxConnection> connections;
};

// Record bytes of a module type (4 or 8); unknown types are written as 4 bytes.
size_t FxModuleBytes(uint8_t type);

FxModule FxSourceModule(uint8_t head = 0);
FxModule FxAmpModule(int16_t gain256, uint8_t head = 0);
// Feedback where 254 is 1.0, delay in ms.
FxModule FxEchoModule(int16_t feedback, int16_t delayms, uint8_t head = 0);
FxModule FxLowRcModule(int16_t cutoffhz, int16_t gain256, uint8_t head = 0);
FxModule FxFirModule(uint8_t type, int16_t cutoffhz, uint8_t head = 0);  // low- or high-pass
FxModule FxBandFirModule(int16_t lowhz, int16_t highhz, uint8_t head = 0);
FxModule FxResonModule(int16_t centrehz, int16_t bandwidthhz, int16_t gain256, uint8_t head = 0);
FxModule FxMixerModule(uint8_t head = 0);
// head: low nibble one output, high nibble another.
FxModule FxSplitModule(uint8_t head = 0);

// structures[c - 1] is the structure for c output channels (empty ones have no modules).
std::vector<uint8_t> WriteFxDefinition(const std::array<FxStructure, 6>& structures);

// Offset of the module count of the structure for `channels` outputs, and of its connection count.
inline constexpr size_t FxModuleCountOffset(int channels) { return 8 + 4 * size_t(channels - 1); }
inline constexpr size_t FxConnectionCountOffset(int channels) { return 32 + 4 * size_t(channels - 1); }

}  // namespace tools
