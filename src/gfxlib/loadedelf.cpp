/*
 * Checks a little-endian ELF image in place and records where its parts lie, without writing to
 * the image. LocateSectionTable comes first: it fills in the section count, which tells the caller
 * how many Section entries CheckSections needs. CheckSections then copies the header fields, finds
 * .symtab and .strtab, and runs the symbol, relocation and overlap checks on those copies. Each
 * stage indexes with numbers an earlier one has bounded, so their order matters. The first failure
 * prints its reason and ends the checking.
 */
#include "gfxlib/loadedelf_local.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/memimage.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/services.h"

namespace QelGLInternal {

using corelib::LoadLE;

uint8_t* ImageBlocks::Map(uint32_t offset, uint32_t length) const {
  // The sum is taken in 64 bits because a 32-bit one could wrap: offset 0x10 with length
  // 0xFFFFFFF8 would come to 8 and pass. A range that starts in the first block and runs into the
  // second gives null, since the blocks need not be adjacent in memory.
  if (offset < firstSize) return uint64_t(offset) + length <= firstSize ? first + offset : nullptr;
  if (second) {
    const uint32_t at = offset - firstSize;
    return uint64_t(at) + length <= secondSize ? second + at : nullptr;
  }
  return offset == firstSize && length == 0 ? first + offset : nullptr;
}

uint32_t ElfHash(const char* name) {
  uint32_t h = 0;
  for (const char* c = name; *c; ++c) {
    // Bytes from 0x80 up count as negative. A lone 0xFF adds -1, giving 0xFFFFFFFF; folding the
    // top four bits down and clearing them leaves 0x0FFFFF0F. The result therefore stays below
    // 2^28.
    h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(*c)));
    const uint32_t g = h & 0xF0000000u;
    if (g) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

namespace {

bool Refuse(const char* why) {
  QelGL::PrintMessage(0, "dlopen: %s. The file is not loaded.\n", why);
  return false;
}

// The ranges are half-open, so ranges that merely touch do not overlap, and an empty one overlaps
// nothing.
bool Overlap(const uint8_t* a, uint32_t aSize, const uint8_t* b, uint32_t bSize) {
  return aSize && bSize && a < b + bSize && b < a + aSize;
}

// A NUL-terminated name at `offset` inside a string section, or null.
const char* NameIn(const Section& strings, uint32_t offset) {
  if (!strings.data || offset >= strings.size) return nullptr;
  const char* name = reinterpret_cast<const char*>(strings.data) + offset;
  // The search stops at the section's end, so an unterminated last name is rejected instead of
  // being read past it.
  return std::memchr(name, 0, strings.size - offset) ? name : nullptr;
}

// A partial entry at the end is not counted: 20 bytes of symbols make one entry of 16.
uint32_t EntryCount(const Section& s, uint32_t entrySize) { return s.data ? s.size / entrySize : 0; }

// Sections the loader rewrites in place: the symbol and string tables and the relocations.
bool IsRewritten(const CheckedFile& file, const Section& s, uint32_t index) {
  return int32_t(index) == file.symbolTable || int32_t(index) == file.stringTable ||
         (s.type == SHT_REL && s.size >= kRelocationSize);
}

bool CheckSymbols(const CheckedFile& file, const Section* sections) {
  if (file.symbolTable < 0) return true;
  const Section& symbols = sections[file.symbolTable];
  const uint32_t count = EntryCount(symbols, kSymbolSize);
  if (count && file.stringTable < 0) return Refuse("symbols without a string table");
  // Linked symbols are rewritten as defined in section 1.
  if (count && file.sectionCount < 2) return Refuse("symbols in a file of one section");
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* symbol = symbols.data + i * kSymbolSize;
    if (!NameIn(sections[file.stringTable], LoadLE<uint32_t>(symbol)))
      return Refuse("a symbol name lies outside .strtab");
    // 1 marks an absolute address; 2 to 5 record how the loader linked a symbol.
    if (symbol[13] >= 1 && symbol[13] <= 5) return Refuse("a symbol claims an address only the loader may write");
  }
  return true;
}

bool CheckRelocations(const CheckedFile& file, const Section* sections) {
  const uint32_t symbolCount = file.symbolTable < 0 ? 0 : EntryCount(sections[file.symbolTable], kSymbolSize);
  for (uint32_t i = 0; i < file.sectionCount; ++i) {
    const Section& rel = sections[i];
    // A relocation section too short for one entry is skipped, so it needs neither a symbol table
    // nor a target with bytes.
    const uint32_t count = rel.type == SHT_REL ? EntryCount(rel, kRelocationSize) : 0;
    if (!count) continue;
    if (file.symbolTable < 0) {
      // The loader's own words for a file without symbols come first, then why it stops here.
      QelGL::PrintMessage(0, "dlopen: Failed to find a symbol table. Aborting\n");
      return Refuse("relocations without a symbol table");
    }
    if (int32_t(rel.link) != file.symbolTable) return Refuse("a relocation section does not use .symtab");
    // CheckSections has already compared rel.info with the section count, so this index is in
    // range.
    const Section& target = sections[rel.info];
    if (!target.data) return Refuse("relocations patch a section without bytes");
    for (uint32_t r = 0; r < count; ++r) {
      const uint8_t* entry = rel.data + r * kRelocationSize;
      // Each relocation is taken to patch four bytes. The sum is 64-bit so that an offset near
      // 0xFFFFFFFF cannot wrap to a small end.
      const uint64_t end = uint64_t(LoadLE<uint32_t>(entry)) + 4;
      if (end > target.size) return Refuse("a relocation leaves its section");
      // The symbol index is the upper 24 bits of the second word: 0x00000501 names symbol 5. With
      // no more than five symbols that entry is refused.
      if ((LoadLE<uint32_t>(entry + 4) >> 8) >= symbolCount) return Refuse("a relocation names no symbol of .symtab");
    }
  }
  return true;
}

// The header, the section table and every rewritten section are disjoint, and no patched section
// overlaps any of them: each write of the loader then lands where the checks expected it.
bool CheckOverlaps(const ImageBlocks& blocks, const CheckedFile& file, const Section* sections) {
  uint32_t* rewritten =
      static_cast<uint32_t*>(QelGLMalloc(uint32_t(file.sectionCount * sizeof(uint32_t)) + 4, "QelGL::dynamic check"));
  if (!rewritten) return Refuse("no memory to check the file");
  uint32_t n = 0;
  for (uint32_t i = 0; i < file.sectionCount; ++i)
    if (IsRewritten(file, sections[i], i)) rewritten[n++] = i;
  const uint32_t tableSize = file.sectionCount * kSectionHeaderSize;
  bool ok = !Overlap(blocks.first, kElfHeaderSize, file.sectionHeaders, tableSize);
  for (uint32_t a = 0; ok && a < n; ++a) {
    const Section& s = sections[rewritten[a]];
    ok = !Overlap(s.data, s.size, blocks.first, kElfHeaderSize) &&
         !Overlap(s.data, s.size, file.sectionHeaders, tableSize);
    for (uint32_t b = a + 1; ok && b < n; ++b)
      ok = !Overlap(s.data, s.size, sections[rewritten[b]].data, sections[rewritten[b]].size);
  }
  // Now the sections being patched. A target that is itself on the rewritten list meets itself in
  // the inner loop and is refused, so relocations cannot alter the symbol table, the string table
  // or other relocations.
  for (uint32_t a = 0; ok && a < n; ++a) {
    const Section& rel = sections[rewritten[a]];
    if (rel.type != SHT_REL || int32_t(rewritten[a]) == file.symbolTable || int32_t(rewritten[a]) == file.stringTable)
      continue;
    const Section& target = sections[rel.info];
    ok = !Overlap(target.data, target.size, blocks.first, kElfHeaderSize) &&
         !Overlap(target.data, target.size, file.sectionHeaders, tableSize);
    for (uint32_t b = 0; ok && b < n; ++b)
      ok = !Overlap(target.data, target.size, sections[rewritten[b]].data, sections[rewritten[b]].size);
  }
  // Failures above go through ok instead of returning, so the list is freed on every path from
  // here.
  QelGLFree(rewritten, uint32_t(file.sectionCount * sizeof(uint32_t)) + 4);
  return ok || Refuse("parts of the file that the loader rewrites overlap");
}

}  // namespace

bool LocateSectionTable(const ImageBlocks& blocks, CheckedFile& file) {
  if (!blocks.first || blocks.firstSize < kElfHeaderSize) return Refuse("the file is shorter than an ELF header");
  if (!Ptr32Fits(blocks.first + blocks.firstSize) || (blocks.second && !Ptr32Fits(blocks.second + blocks.secondSize)))
    return Refuse("the file lies above 4 GiB, where its words cannot point");
  // A swapped header is big-endian, so the little-endian reads below would yield wrong offsets and
  // counts.
  if (blocks.first[kDataEncoding] == kSwappedEncoding) return Refuse("the file was loaded before");
  const uint32_t count = LoadLE<uint16_t>(blocks.first + 48);
  // The count is a 16-bit field, so the table is at most 65535 * 40 = 2621400 bytes and the
  // product cannot overflow. Map also requires the table to lie within one block.
  file.sectionHeaders = blocks.Map(LoadLE<uint32_t>(blocks.first + 32), count * kSectionHeaderSize);
  file.sectionCount = count;
  file.symbolTable = file.stringTable = -1;
  if (!file.sectionHeaders) return Refuse("the section header table lies outside the file");
  if (count && LoadLE<uint16_t>(blocks.first + 50) >= count) return Refuse("e_shstrndx names no section");
  return true;
}

bool CheckSections(const ImageBlocks& blocks, CheckedFile& file, Section* sections) {
  for (uint32_t i = 0; i < file.sectionCount; ++i) {
    const uint8_t* h = file.sectionHeaders + i * kSectionHeaderSize;
    Section& s = sections[i];
    s.type = LoadLE<uint32_t>(h + 4);
    const uint32_t offset = LoadLE<uint32_t>(h + 16);
    s.size = LoadLE<uint32_t>(h + 20);
    s.link = LoadLE<uint32_t>(h + 24);
    s.info = LoadLE<uint32_t>(h + 28);
    // The address comes from a zero-length lookup, so a SHT_NOBITS section gets one as well, even
    // though its size may exceed what the file holds.
    const uint8_t* start = blocks.Map(offset, 0);
    s.address = start ? uint32_t(reinterpret_cast<uintptr_t>(start)) : 0;
    if (s.type == SHT_NOBITS) {
      s.data = nullptr;  // occupies no bytes of the file
    } else if (!(s.data = blocks.Map(offset, s.size))) {
      return Refuse("a section lies outside the file (or across its two blocks)");
    }
    // The later checks index sections by these two fields without testing them again.
    if ((s.type == SHT_SYMTAB || s.type == SHT_REL) && s.link >= file.sectionCount)
      return Refuse("sh_link names no section");
    if (s.type == SHT_REL && s.info >= file.sectionCount) return Refuse("sh_info names no section");
  }
  if (file.sectionCount) {
    const Section& names = sections[LoadLE<uint16_t>(blocks.first + 50)];
    // Names need a second pass because the name table may come after the sections it names. Should
    // several sections match .symtab or .strtab by both type and name, the last one wins.
    for (uint32_t i = 0; i < file.sectionCount; ++i) {
      const char* name = NameIn(names, LoadLE<uint32_t>(file.sectionHeaders + i * kSectionHeaderSize));
      if (!name) return Refuse("a section name lies outside the section-name table");
      if (sections[i].type == SHT_SYMTAB && std::strcmp(name, ".symtab") == 0) file.symbolTable = int32_t(i);
      if (sections[i].type == SHT_STRTAB && std::strcmp(name, ".strtab") == 0) file.stringTable = int32_t(i);
    }
  }
  return CheckSymbols(file, sections) && CheckRelocations(file, sections) && CheckOverlaps(blocks, file, sections);
}

}  // namespace QelGLInternal
