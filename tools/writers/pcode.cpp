/*
 * Assembles pcode programs byte by byte: each instruction method appends an opcode and its
 * operands to one shared buffer and returns the writer, so chained calls stand in program order.
 * End appends the closing opcode and hands over the buffer, so it comes last. GeoPrimImage works
 * apart from the writer and lays out a primitive that refers to its program by a pcode word.
 */
#include "writers/pcode.h"

namespace tools {

namespace {
constexpr uint8_t kEnd = 0, kNop = 1, kVariation = 2, kUpload = 3, kEnableBlock = 4, kConstantBlocks = 5,
                  kVariableBlocks = 6, kDisplayList = 7, kSwitch = 8;
constexpr uint8_t kFieldListEnd = 0xFF;
}  // namespace

PCodeWriter& PCodeWriter::Nop() {
  m_out.U8(kNop);
  return *this;
}

PCodeWriter& PCodeWriter::Variation(uint8_t field, int32_t step) {
  m_out.U8(kVariation).U8(field).BE<int32_t>(step);
  return *this;
}

// Each entry is two bytes and a pair of 0xFF bytes closes the list, so Upload({{1, 4}}) gives 03
// 01 04 FF FF. An empty list still gets the closing pair.
PCodeWriter& PCodeWriter::FieldList(uint8_t op, std::initializer_list<FieldEntry> entries) {
  m_out.U8(op);
  for (const FieldEntry& e : entries) m_out.U8(e.field).U8(e.elementSize);
  m_out.U8(kFieldListEnd).U8(kFieldListEnd);
  return *this;
}

PCodeWriter& PCodeWriter::Upload(std::initializer_list<FieldEntry> entries) { return FieldList(kUpload, entries); }

PCodeWriter& PCodeWriter::VariableBlocks(std::initializer_list<FieldEntry> entries) {
  return FieldList(kVariableBlocks, entries);
}

PCodeWriter& PCodeWriter::EnableBlock(uint8_t block) {
  m_out.U8(kEnableBlock).U8(block);
  return *this;
}

PCodeWriter& PCodeWriter::ConstantBlocks(std::initializer_list<BlockEntry> blocks) {
  m_out.U8(kConstantBlocks);
  for (const BlockEntry& b : blocks) m_out.BE<uint16_t>(b.count).U8(b.elementSize);
  // The end marker has the shape of an entry, so a block of {0, 0} cannot be told from it.
  m_out.BE<uint16_t>(0).U8(0);
  return *this;
}

PCodeWriter& PCodeWriter::DisplayList(uint32_t address, uint32_t size) {
  m_out.U8(kDisplayList).BE<uint32_t>(address).BE<uint32_t>(size);
  return *this;
}

PCodeWriter& PCodeWriter::Switch(uint8_t number) {
  m_out.U8(kSwitch).U8(number);
  return *this;
}

PCodeWriter& PCodeWriter::Raw(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) m_out.U8(b);
  return *this;
}

std::vector<uint8_t> PCodeWriter::End() {
  m_out.U8(kEnd);
  return m_out.Take();
}

std::vector<uint8_t> GeoPrimImage(uint32_t renderMethod, uint32_t pcode,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& countAndData) {
  ByteWriter out;
  out.BE<uint32_t>(renderMethod).BE<uint32_t>(pcode);
  for (const auto& [count, data] : countAndData) out.BE<uint32_t>(count).BE<uint32_t>(data);
  return out.Take();
}

}  // namespace tools
