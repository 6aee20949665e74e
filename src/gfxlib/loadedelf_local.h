// The dynamic loader's own record of a loaded model file, and the checks a file passes before
// the loader writes a byte of it. Internal to the graphics library.
#pragma once

#include <cstdint>

#include "gfxlib/dynamicloader.h"

namespace QelGLInternal {

// The file as one block or two: an offset below the first block's size lies in the first block,
// the rest in the second. Without a second block an offset equal to the size maps to the end of
// the first block, for zero bytes only.
struct ImageBlocks {
  uint8_t* first;
  uint32_t firstSize;
  uint8_t* second;
  uint32_t secondSize;

  // The bytes [offset, offset + length) when they lie inside one block, else null.
  uint8_t* Map(uint32_t offset, uint32_t length) const;
};

// What the loader keeps of each section header, read once when the file was checked.
struct Section {
  uint8_t* data;     // its bytes inside the image; null for a section without file bytes
  uint32_t address;  // what replaces sh_offset: the block rule's address, 0 when there is none
  uint32_t size;
  uint32_t type;
  uint32_t link;
  uint32_t info;
};

// The layout of a file that passed the checks.
struct CheckedFile {
  uint8_t* sectionHeaders;
  uint32_t sectionCount;
  int32_t symbolTable;  // section index, -1 when the file has none
  int32_t stringTable;  // section index, -1 when the file has none
};

// The two checks a file passes before the loader writes a byte of it; each prints the reason and
// answers false for a refused file. First the header and the place of the section header table;
// then (into `sections`, sectionCount entries) that the sections, symbol names and relocations lie
// inside the image, that the parts the loader rewrites do not overlap each other or the words it
// patches, and that no symbol claims a value only the loader may write.
bool LocateSectionTable(const ImageBlocks& blocks, CheckedFile& file);
bool CheckSections(const ImageBlocks& blocks, CheckedFile& file, Section* sections);

// ELF hash of a name, characters taken as signed bytes.
uint32_t ElfHash(const char* name);

constexpr int kBuckets = 256;

struct LoadedElf {
  LoadedElf* next;
  LoadedElf* prev;
  const char* strtab;
  uint32_t strtabSize;
  bool resolved;
  int32_t symbolCount;
  uint8_t* symtab;
  uint8_t* sectionHeaders;
  uint8_t* elfHeader;
  int32_t buckets[kBuckets];
  int32_t* chain;
  int32_t* definedHere;
  QelGL::DynamicLoader* owner;
  QelGL::SymbolResolver callback;
  Section* sections;
  uint32_t sectionCount;
};

struct RuntimeObject {
  QelGL::RuntimeAllocDestructor destructor;
  void* object;
  int32_t argument;
  RuntimeObject* next;
};

struct DestructorEntry {
  QelGL::TypeDestructor destructor;
  void* address;
};

// Stored symbol fields (16 bytes: name, value, size, info, other, section index).
constexpr uint32_t kSymbolSize = 16;
constexpr uint32_t kRelocationSize = 8;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kElfHeaderSize = 52;
constexpr uint32_t SHT_NULL = 0, SHT_PROGBITS = 1, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_RELA = 4, SHT_HASH = 5,
                   SHT_DYNAMIC = 6, SHT_NOBITS = 8, SHT_REL = 9, SHT_SHLIB = 10, SHT_DYNSYM = 11;
// The identification byte that says the file is big-endian: set once the loader has swapped it.
constexpr uint32_t kDataEncoding = 5;
constexpr uint8_t kSwappedEncoding = 2;

}  // namespace QelGLInternal
