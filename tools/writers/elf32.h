#pragma once
// Writes program files of the start chain: a big-endian ELF32 header, its program-header
// table right after it, and the segments' file bytes from offset 4,096 on (32-byte aligned).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

struct Elf32Segment {
  uint32_t vaddr;
  uint32_t memsz;
  std::vector<uint8_t> bytes;  // the file bytes (p_filesz)
};

struct Elf32Program {
  uint32_t entry;
  std::vector<Elf32Segment> segments;
};

// Header offsets of the fields that tests change to make bad files.
inline constexpr size_t ELF32_TYPE = 0x10;
inline constexpr size_t ELF32_MACHINE = 0x12;
inline constexpr size_t ELF32_ENTRY = 0x18;
inline constexpr size_t ELF32_PHOFF = 0x1c;
inline constexpr size_t ELF32_PHENTSIZE = 0x2a;
inline constexpr size_t ELF32_PHNUM = 0x2c;
inline constexpr size_t ELF32_PHDRS = 0x34;  // where the writer puts the table
// Offsets inside one 32-byte program header.
inline constexpr size_t ELF32_P_OFFSET = 0x04;
inline constexpr size_t ELF32_P_VADDR = 0x08;
inline constexpr size_t ELF32_P_FILESZ = 0x10;
inline constexpr size_t ELF32_P_MEMSZ = 0x14;

std::vector<uint8_t> WriteElf32(const Elf32Program& program);

}  // namespace tools
