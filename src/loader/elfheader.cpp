/*
 * Checks the first bytes of a program file as a big-endian ELF32 executable and fills an
 * ElfProgram from them. ElfReadProgram takes the fixed header first, then the place of the
 * program-header table, then each entry, and leaves through Refuse at the first check that fails.
 * The output is filled as the reading goes on, so its contents count only after a true result.
 */
#include "loader/elfheader.h"

#include "corelib/bytereader.h"

namespace {

// A null `error` is allowed when the caller does not want the reason.
bool Refuse(const char** error, const char* why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool ElfReadProgram(std::span<const uint8_t> header, uint32_t fileSize, ElfProgram& out, const char** error) {
  if (header.size() > ELF_HEADER_BUFFER) header = header.first(ELF_HEADER_BUFFER);
  corelib::ByteReader r(header);
  uint8_t ident[16];
  if (!r.ReadBytes(ident, sizeof ident)) return Refuse(error, "shorter than an ELF header");
  if (ident[0] != 0x7f || ident[1] != 'E' || ident[2] != 'L' || ident[3] != 'F')
    return Refuse(error, "not an ELF file");
  if (ident[4] != 1) return Refuse(error, "not a 32-bit ELF file");
  if (ident[5] != 2) return Refuse(error, "not a big-endian ELF file");
  uint16_t type = 0, machine = 0, phentsize = 0, phnum = 0;
  uint32_t phoff = 0;
  if (!r.ReadBE(type) || !r.ReadBE(machine) || !r.Seek(0x18) || !r.ReadBE(out.entry) || !r.ReadBE(phoff) ||
      !r.Seek(0x2a) || !r.ReadBE(phentsize) || !r.ReadBE(phnum)) {
    return Refuse(error, "shorter than an ELF header");
  }
  if (type != ELF_TYPE_EXECUTABLE) return Refuse(error, "not an executable");
  if (machine != ELF_MACHINE_CONSOLE) return Refuse(error, "not a program for the console's processor");
  if (phentsize != ELF_PHDR_SIZE) return Refuse(error, "program headers not of 32 bytes");
  if (phnum == 0) return Refuse(error, "no program headers");
  const size_t tableSize = size_t{phnum} * ELF_PHDR_SIZE;
  // This also bounds the writes to out.segments: at most 4096 header bytes are looked at, so a
  // table of 32-byte entries inside them has no more than 128, the size of the array.
  if (!corelib::RangeInside(header.size(), phoff, tableSize) || uint64_t{phoff} + tableSize > fileSize) {
    return Refuse(error, "program-header table outside the header bytes");
  }
  out.count = phnum;
  bool entryInside = false;
  for (uint32_t i = 0; i < phnum; ++i) {
    ElfSegment& s = out.segments[i];
    r.Seek(phoff + i * ELF_PHDR_SIZE + 4);
    r.ReadBE(s.offset);
    r.ReadBE(s.vaddr);
    r.Skip(4);  // physical address
    r.ReadBE(s.filesz);
    r.ReadBE(s.memsz);
    if (!r.Ok()) return Refuse(error, "program-header table outside the header bytes");
    if (s.filesz > s.memsz) return Refuse(error, "segment with more file bytes than memory");
    if (uint64_t{s.offset} + s.filesz > fileSize) return Refuse(error, "segment outside the file");
    if (uint64_t{s.vaddr} + s.memsz > 0x100000000ull) return Refuse(error, "segment past the address space");
    // Subtracts because vaddr + memsz may be exactly 2^32: for 0xffffff00 and 0x100 bytes a 32-bit
    // sum would be 0, while entry 0xffffff10 gives 0x10, which is below 0x100 and so inside.
    if (s.memsz && out.entry >= s.vaddr && out.entry - s.vaddr < s.memsz) entryInside = true;
  }
  if (!entryInside) return Refuse(error, "entry point outside every segment");
  return true;
}
