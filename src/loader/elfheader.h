#pragma once
// The headers of a program file of the start chain: a big-endian ELF32 header and its
// program-header table, read from the first bytes of the file.

#include <cstddef>
#include <cstdint>
#include <span>

constexpr size_t ELF_HEADER_BUFFER = 4096;  // bytes of the file read for the headers
constexpr size_t ELF_PHDR_SIZE = 32;        // bytes per program header
constexpr size_t ELF_MAX_SEGMENTS = ELF_HEADER_BUFFER / ELF_PHDR_SIZE;
constexpr uint16_t ELF_TYPE_EXECUTABLE = 2;
constexpr uint16_t ELF_MACHINE_CONSOLE = 20;  // the console processor's architecture

struct ElfSegment {
  uint32_t offset;  // in the file
  uint32_t vaddr;
  uint32_t filesz;
  uint32_t memsz;
};

struct ElfProgram {
  uint32_t entry;
  uint32_t count;
  ElfSegment segments[ELF_MAX_SEGMENTS];
};

// Reads the headers from `header` (the bytes read from the start of the file, at most
// ELF_HEADER_BUFFER) of a file of `fileSize` bytes. Refuses (false, `error` set to a line
// saying why) a file that is not a big-endian ELF32 executable for the console's processor, a
// table whose entries are not ELF_PHDR_SIZE bytes, a table that does not lie inside
// the bytes read, a segment whose file bytes lie outside the file or exceed its memory size, a
// segment that runs past the 32-bit address space, and an entry point outside every segment.
bool ElfReadProgram(std::span<const uint8_t> header, uint32_t fileSize, ElfProgram& out, const char** error);
