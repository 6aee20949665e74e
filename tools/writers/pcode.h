#pragma once
// Pcode programs of geometry primitives, instruction by instruction, and primitive images that
// carry them: the writing side of the graphics library's pcode interpreter and checker.

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "writers/bytewriter.h"

namespace tools {

class PCodeWriter {
 public:
  struct FieldEntry {
    uint8_t field;
    uint8_t elementSize;
  };
  struct BlockEntry {
    uint16_t count;
    uint8_t elementSize;
  };

  PCodeWriter& Nop();
  PCodeWriter& Variation(uint8_t field, int32_t step);
  PCodeWriter& Upload(std::initializer_list<FieldEntry> entries);
  PCodeWriter& EnableBlock(uint8_t block);
  PCodeWriter& ConstantBlocks(std::initializer_list<BlockEntry> blocks);
  PCodeWriter& VariableBlocks(std::initializer_list<FieldEntry> entries);
  PCodeWriter& DisplayList(uint32_t address, uint32_t size);
  PCodeWriter& Switch(uint8_t number);
  // Bytes as they stand, for programs no exporter writes.
  PCodeWriter& Raw(std::initializer_list<uint8_t> bytes);
  // The program with its end opcode.
  std::vector<uint8_t> End();

 private:
  PCodeWriter& FieldList(uint8_t op, std::initializer_list<FieldEntry> entries);
  ByteWriter m_out;
};

// A primitive as it lies in memory once linked: the render method and pcode slots, then one
// {count, data} pair per field. Every word is big-endian, pointers included, as the loader
// patches them.
std::vector<uint8_t> GeoPrimImage(uint32_t renderMethod, uint32_t pcode,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& countAndData);

}  // namespace tools
