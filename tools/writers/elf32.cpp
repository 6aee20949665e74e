/*
 * Writes the program file in one forward pass: file header, one program header per segment,
 * padding, then the segment bytes. Offsets are worked out while the table is written, before the
 * data, so the rounding there and the alignment in the data loop must agree.
 */
#include "writers/elf32.h"

#include "writers/bytewriter.h"

namespace tools {

namespace {
constexpr uint32_t kDataStart = 4096;
}  // namespace

std::vector<uint8_t> WriteElf32(const Elf32Program& program) {
  ByteWriter w;
  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 2, 1, 0};
  w.Bytes(ident);
  w.BE<uint16_t>(2);   // e_type: executable
  w.BE<uint16_t>(20);  // e_machine: the console processor's architecture
  w.BE<uint32_t>(1);   // e_version
  w.BE<uint32_t>(program.entry);
  w.BE<uint32_t>(ELF32_PHDRS);
  w.BE<uint32_t>(0);  // e_shoff
  w.BE<uint32_t>(0);  // e_flags
  w.BE<uint16_t>(0x34);
  w.BE<uint16_t>(32);
  w.BE<uint16_t>(static_cast<uint16_t>(program.segments.size()));
  w.BE<uint16_t>(40);
  w.BE<uint16_t>(0);
  w.BE<uint16_t>(0);
  uint32_t offset = kDataStart;
  for (const Elf32Segment& s : program.segments) {
    w.BE<uint32_t>(1);  // PT_LOAD
    w.BE<uint32_t>(offset);
    w.BE<uint32_t>(s.vaddr);
    w.BE<uint32_t>(s.vaddr);
    w.BE<uint32_t>(static_cast<uint32_t>(s.bytes.size()));
    w.BE<uint32_t>(s.memsz);
    w.BE<uint32_t>(7);  // read, write, execute
    w.BE<uint32_t>(32);
    offset += (static_cast<uint32_t>(s.bytes.size()) + 31) & ~31u;
  }
  // Headers take 52 bytes plus 32 per segment, so at most 126 segments fit before the data start.
  w.Fill(kDataStart - w.Size());
  for (const Elf32Segment& s : program.segments) {
    w.Bytes(s.bytes);
    w.Align(32);
  }
  return w.Take();
}

}  // namespace tools
