#pragma once
// Writes model files: little-endian ELF32 relocatable objects with typed symbol names
// ("__type:::name") and REL relocation sections, as the graphics library's dynamic loader reads them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

inline constexpr uint32_t SHT_PROGBITS = 1;
inline constexpr uint32_t SHT_SYMTAB = 2;
inline constexpr uint32_t SHT_STRTAB = 3;
inline constexpr uint32_t SHT_REL = 9;

struct ModelFileSection {
  std::string name;
  std::vector<uint8_t> bytes;
  uint32_t type = SHT_PROGBITS;
  uint32_t align = 8;  // objects with host pointers are built in place over section bytes
};

struct ModelFileSymbol {
  std::string name;
  std::string type;    // empty: an untyped name
  int section = -1;    // index into the description's sections; -1 = undefined
  uint32_t value = 0;  // offset inside the section
  uint32_t size = 0;
  uint8_t kind = 1;  // st_info's symbol type (1 object, 2 function)
  uint8_t other = 0;
};

struct ModelFileRelocation {
  int section = 0;      // the patched section (index into the description's sections)
  uint32_t offset = 0;  // of the patched word inside it
  int symbol = 0;       // index into the description's symbols
  uint8_t type = 2;
};

struct ModelFileDesc {
  std::vector<ModelFileSection> sections;
  std::vector<ModelFileSymbol> symbols;
  std::vector<ModelFileRelocation> relocations;
  bool withSymbolTable = true;
};

// Where the writer put things, for tests that break a file on purpose.
struct ModelFileLayout {
  uint32_t sectionHeaders = 0;        // e_shoff
  uint32_t sectionCount = 0;          // e_shnum
  std::vector<uint32_t> dataOffsets;  // file offset of each described section's bytes
  std::vector<uint32_t> headerIndex;  // ELF section index of each described section
  uint32_t symbolTable = 0;           // offset of symbol 0 (the null symbol); symbol i + 1 follows
  uint32_t stringTable = 0;
  uint32_t symbolTableIndex = 0;
  uint32_t stringTableIndex = 0;
  std::vector<uint32_t> relocationTables;  // offset of each REL section, in order of first use
};

// Section indexes: 0 null, the described sections, .symtab, .strtab, one ".rel<name>" per patched
// section, .shstrtab; the section header table comes last.
std::vector<uint8_t> WriteModelFile(const ModelFileDesc& desc, ModelFileLayout* layout = nullptr);

// The bytes before `offset` and the rest: a file as two image blocks.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SplitModelFile(const std::vector<uint8_t>& file, size_t offset);

// ELF header and section header field offsets (inside the 52-byte header and a 40-byte header).
inline constexpr size_t MODEL_E_SHOFF = 32;
inline constexpr size_t MODEL_E_SHNUM = 48;
inline constexpr size_t MODEL_E_SHSTRNDX = 50;
inline constexpr size_t MODEL_SH_TYPE = 4;
inline constexpr size_t MODEL_SH_OFFSET = 16;
inline constexpr size_t MODEL_SH_SIZE = 20;
inline constexpr size_t MODEL_SH_LINK = 24;
inline constexpr size_t MODEL_SH_INFO = 28;

}  // namespace tools
