#pragma once
// Writes model files: little-endian ELF32 relocatable objects with typed symbol names
// ("__type:::name") and REL relocation sections, as the graphics library's dynamic loader reads them.

#include <array>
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
  std::string type{};  // empty: an untyped name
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

// ---- Model records

// One data section built piece by piece: blobs at offsets, pointer words the loader relocates
// (to places in the section or to names outside the file), and typed symbols. Data words are
// written big-endian as the console reads them; a relocated word holds its addend little-endian,
// as the exporter leaves it for the loader to swap.
class ModelImageWriter {
 public:
  uint32_t Size() const { return uint32_t(m_bytes.size()); }
  // Offset of `n` zero bytes aligned to `align`.
  uint32_t Reserve(uint32_t n, uint32_t align = 4);
  uint32_t Bytes(const std::vector<uint8_t>& bytes, uint32_t align = 4);
  uint32_t String(const std::string& text);
  void PutBE32(uint32_t at, uint32_t v);
  void PutBE16(uint32_t at, uint16_t v);
  void PutU8(uint32_t at, uint8_t v);
  void PutFloat(uint32_t at, float v);
  // The word at `at` becomes the address of section offset `target`.
  void PointTo(uint32_t at, uint32_t target);
  // The word at `at` becomes the address of the outside symbol `name`.
  void PointToExternal(uint32_t at, const std::string& name);
  void Define(const std::string& name, const std::string& type, uint32_t at, uint32_t size);
  ModelFileDesc Desc() const;

 private:
  int SymbolIndex(const std::string& name);
  std::vector<uint8_t> m_bytes;
  std::vector<ModelFileSymbol> m_symbols = {{"__section_base", "", 0, 0, 0}};
  std::vector<ModelFileRelocation> m_relocations;
};

// A field of a primitive: data of its own, a place in the section, or an outside name.
struct ModelFieldDesc {
  uint32_t count = 1;
  std::vector<uint8_t> data;  // written into the file when not empty
  int64_t at = -1;            // else a section offset when not negative
  int64_t scratch = -1;       // else an offset inside the scratch room when not negative
  std::string external{};     // else an outside symbol when not empty; otherwise null
};

struct ModelPrimDesc {
  std::string renderMethod;    // the render method's name, linked from outside
  std::vector<uint8_t> pcode;  // empty: none (the method's default)
  std::vector<ModelFieldDesc> fields;
  // A display list written 32-byte aligned into the file; the pcode's word at `displayListWord`
  // (the address operand of its opcode 7) is relocated to it.
  std::vector<uint8_t> displayList{};
  uint32_t displayListWord = 0;
};

struct ModelVariableDesc {
  std::string name;
  uint16_t flags = 1;  // bits 0 and 1: modifiable
  ModelFieldDesc data;
};

struct ModelShapeDesc {
  std::string image;
  std::vector<int64_t> tars;       // offsets of texture objects inside the scratch room; -1 = null
  std::vector<bool> perVariation;  // one per texture
};

struct ModelRecordDesc {
  std::string name = "model";
  std::vector<ModelVariableDesc> variables;  // sorted by name on writing
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float sphere[4] = {0, 0, 0, 1e9f};  // centre, radius
  // Flat form: one list and no part masks. Parted form: one list per part, with its mask.
  bool parted = false;
  std::vector<std::vector<int>> parts;  // indexes into the file's primitives
  std::vector<uint16_t> partMasks;
  std::vector<std::string> partNames;
  // One box per part (minimum corner, then maximum corner), which the world culls the part by;
  // parts past the given ones get an empty box at the origin.
  std::vector<std::array<float, 6>> partBoxes;
  uint32_t optimizeFlag = 0;
  // Indexes into the file's models.
  std::vector<int> childrenParentMatrix, childrenOwnMatrix, childrenCombined;
  std::vector<ModelShapeDesc> shapes;
  int32_t variation = 0;
  uint32_t drawEnable = 1;
  // {offset inside this record, value} pairs applied before every draw.
  std::vector<std::pair<uint32_t, uint32_t>> patches;
  bool withPatchList = false;
};

struct ModelRecordsDesc {
  std::vector<ModelPrimDesc> prims;
  std::vector<ModelRecordDesc> models;
  // Zeroed room for objects the models point at (texture objects and the like), in bytes.
  uint32_t scratchBytes = 0;
};

// Where the records went inside the data section (section 0 of the written description).
struct ModelRecordsLayout {
  std::vector<uint32_t> models;
  std::vector<uint32_t> prims;
  uint32_t scratch = 0;
};

// The records as one data section: the models as symbols of type "Model", the primitives'
// render methods and outside fields as undefined names. Tests that break a record on purpose
// edit the description's section bytes before writing it.
ModelFileDesc DescribeModelRecords(const ModelRecordsDesc& desc, ModelRecordsLayout* layout = nullptr);
std::vector<uint8_t> WriteModelRecords(const ModelRecordsDesc& desc, ModelRecordsLayout* layout = nullptr);

// Offsets inside a model record.
inline constexpr uint32_t MODEL_NUM_PARTS = 156;
inline constexpr uint32_t MODEL_FIRST_CHILD = 164;
inline constexpr uint32_t MODEL_NEXT_SIBLING = 176;
inline constexpr uint32_t MODEL_SHAPES = 188;
inline constexpr uint32_t MODEL_VARIATION = 192;
inline constexpr uint32_t MODEL_PART_TABLE = 196;
inline constexpr uint32_t MODEL_DRAW_ENABLE = 200;
inline constexpr uint32_t MODEL_PRIMITIVES = 204;
inline constexpr uint32_t MODEL_PATCHES = 208;
inline constexpr uint32_t MODEL_LAST_DRAW = 220;

}  // namespace tools
