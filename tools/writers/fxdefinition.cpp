/*
 * Serialises effect graphs into one big-endian byte image. The small builder functions put named
 * parameters into the value slots a record type stores, and WriteFxDefinition then walks six
 * structures, emitting counts first and records afterwards. FxModuleBytes ties the two halves
 * together: it decides how many of a module's three value slots reach the output.
 */
#include "writers/fxdefinition.h"

#include "writers/bytewriter.h"

namespace tools {

size_t FxModuleBytes(uint8_t type) {
  switch (type) {
    case FX_LOWRC:
    case FX_BANDFIR:
    case FX_RESON:
    case FX_ECHO:
      return 8;
    default:
      return 4;
  }
}

namespace {
FxModule Module(uint8_t type, uint8_t head, int16_t a = 0, int16_t b = 0, int16_t c = 0) {
  FxModule m;
  m.type = type;
  m.head = head;
  m.values = {a, b, c};
  return m;
}
}  // namespace

FxModule FxSourceModule(uint8_t head) { return Module(FX_SOURCE, head); }
FxModule FxAmpModule(int16_t gain256, uint8_t head) { return Module(FX_AMP, head, gain256); }
FxModule FxEchoModule(int16_t feedback, int16_t delayms, uint8_t head) {
  return Module(FX_ECHO, head, feedback, delayms);
}
FxModule FxLowRcModule(int16_t cutoffhz, int16_t gain256, uint8_t head) {
  // The first slot is a pad in this record, so the cutoff goes second; the band FIR record below
  // has the same leading pad.
  return Module(FX_LOWRC, head, 0, cutoffhz, gain256);
}
// Meant for types with a 4-byte record, where the cutoff is the single value stored.
FxModule FxFirModule(uint8_t type, int16_t cutoffhz, uint8_t head) { return Module(type, head, cutoffhz); }
FxModule FxBandFirModule(int16_t lowhz, int16_t highhz, uint8_t head) {
  return Module(FX_BANDFIR, head, 0, lowhz, highhz);
}
FxModule FxResonModule(int16_t centrehz, int16_t bandwidthhz, int16_t gain256, uint8_t head) {
  return Module(FX_RESON, head, centrehz, bandwidthhz, gain256);
}
FxModule FxMixerModule(uint8_t head) { return Module(FX_MIXER, head); }
FxModule FxSplitModule(uint8_t head) { return Module(FX_SPLIT, head); }

std::vector<uint8_t> WriteFxDefinition(const std::array<FxStructure, 6>& structures) {
  ByteWriter w;
  w.Text("FX").U8(1).U8(0);
  const size_t sizeAt = w.Size();
  // Placeholder for the total size, which is known only once the records are written.
  w.BE<uint32_t>(0);
  for (const FxStructure& s : structures) w.BE<int32_t>(int32_t(s.modules.size()));
  for (const FxStructure& s : structures) w.BE<int32_t>(int32_t(s.connections.size()));
  for (const FxStructure& s : structures) {
    for (const FxModule& m : s.modules) {
      w.U8(m.type).U8(m.head);
      // Type and head take 2 bytes, so an 8-byte record gives (8 - 2) / 2 = 3 values and a 4-byte
      // one gives 1; further slots are dropped.
      const size_t values = (FxModuleBytes(m.type) - 2) / 2;
      for (size_t i = 0; i < values; ++i) w.BE<int16_t>(m.values[i]);
    }
    for (const FxConnection& c : s.connections) {
      w.BE<uint32_t>(c.node1).BE<uint32_t>(c.node2).U8(c.output).U8(c.input).Fill(2);
    }
  }
  w.PatchBE<uint32_t>(sizeAt, uint32_t(w.Size()));
  return w.Take();
}

}  // namespace tools
