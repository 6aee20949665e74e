/*
 * Builds a relocatable ELF32 object in memory, in two layers. The lower one lays out described
 * sections, a symbol table and relocation tables behind one file header. The upper one turns
 * primitive and model descriptions into a single data section: an image writer hands out offsets
 * as its bytes grow, and helpers fill the reserved places and log a relocation for each pointer
 * word. Scratch room and primitives are placed first, then blank model records, then the records'
 * contents, so an offset is known before anything points at it. The resulting description then
 * goes through the lower layer.
 */
#include "writers/modelfile.h"

#include <algorithm>
#include <map>

#include "writers/bytewriter.h"

namespace tools {

namespace {

// A section header in the making. Its position in the `headers` vector is its ELF section index,
// so the order of pushes matters.
struct Header {
  uint32_t name = 0, type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0, align = 0, entsize = 0;
};

// A string table built as names are added (offset 0 is the empty name).
class Strings {
 public:
  Strings() { m_bytes.push_back(0); }
  // Returns the offset where the text starts, which is what ELF name fields hold. Repeated text is
  // stored again at a new offset.
  uint32_t Add(const std::string& text) {
    const uint32_t at = uint32_t(m_bytes.size());
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    m_bytes.push_back(0);
    return at;
  }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

// Type "Model" with name "model" gives "__Model:::model".
std::string StoredName(const ModelFileSymbol& s) { return s.type.empty() ? s.name : "__" + s.type + ":::" + s.name; }

}  // namespace

std::vector<uint8_t> WriteModelFile(const ModelFileDesc& desc, ModelFileLayout* layout) {
  ModelFileLayout l;
  Strings sectionNames;
  std::vector<Header> headers(1);  // the null section
  ByteWriter w;
  // Room for the ELF header, which is filled in last because it holds the offset and count of the
  // section headers.
  w.Fill(52);

  for (const ModelFileSection& s : desc.sections) {
    w.Align(s.align);
    Header h;
    h.name = sectionNames.Add(s.name);
    h.type = s.type;
    h.offset = uint32_t(w.Size());
    h.size = uint32_t(s.bytes.size());
    h.align = s.align;
    w.Bytes(s.bytes);
    l.dataOffsets.push_back(h.offset);
    l.headerIndex.push_back(uint32_t(headers.size()));
    headers.push_back(h);
  }

  Strings names;
  ByteWriter symbols;
  // ELF symbol 0 is the null entry, 16 zero bytes, so described symbol i gets index i + 1. The
  // relocations below add the same one.
  symbols.Fill(16);
  for (const ModelFileSymbol& s : desc.symbols) {
    symbols.LE<uint32_t>(names.Add(StoredName(s)));
    symbols.LE<uint32_t>(s.value);
    symbols.LE<uint32_t>(s.size);
    symbols.U8(uint8_t(0x10 | (s.kind & 0xF)));  // global binding
    symbols.U8(s.other);
    // Described section 0 becomes ELF index 1 because the null header comes first. A negative
    // section becomes 0, ELF's undefined index; one past the described sections makes `at` throw.
    symbols.LE<uint16_t>(s.section < 0 ? 0 : uint16_t(l.headerIndex.at(size_t(s.section))));
  }
  const uint32_t symtabIndex = uint32_t(headers.size());
  if (desc.withSymbolTable) {
    w.Align(4);
    Header h;
    h.name = sectionNames.Add(".symtab");
    h.type = SHT_SYMTAB;
    h.offset = uint32_t(w.Size());
    h.size = uint32_t(symbols.Size());
    // The string table's header is pushed right after this one, hence the next index. The info
    // field is the index of the first non-local symbol: 1, as every described symbol is written as
    // global.
    h.link = symtabIndex + 1;
    h.info = 1;
    h.align = 4;
    h.entsize = 16;
    w.Bytes(symbols.Data());
    l.symbolTable = h.offset;
    l.symbolTableIndex = symtabIndex;
    headers.push_back(h);

    Header s;
    s.name = sectionNames.Add(".strtab");
    s.type = SHT_STRTAB;
    s.offset = uint32_t(w.Size());
    s.size = uint32_t(names.Bytes().size());
    s.align = 1;
    w.Bytes(names.Bytes());
    l.stringTable = s.offset;
    l.stringTableIndex = uint32_t(headers.size());
    headers.push_back(s);
  }

  // A REL section patches one target, so relocations are grouped by section. The map iterates by
  // key, so `order` separately keeps the order of first use.
  std::map<int, std::vector<const ModelFileRelocation*>> byTarget;
  std::vector<int> order;
  for (const ModelFileRelocation& r : desc.relocations) {
    if (!byTarget.count(r.section)) order.push_back(r.section);
    byTarget[r.section].push_back(&r);
  }
  for (int target : order) {
    w.Align(4);
    Header h;
    h.name = sectionNames.Add(".rel" + desc.sections.at(size_t(target)).name);
    h.type = SHT_REL;
    h.offset = uint32_t(w.Size());
    h.link = symtabIndex;
    h.info = l.headerIndex.at(size_t(target));
    h.align = 4;
    h.entsize = 8;
    for (const ModelFileRelocation* r : byTarget[target]) {
      w.LE<uint32_t>(r->offset);
      // The symbol index sits above the low 8 bits, which hold the type: symbol 0 with type 2
      // gives 0x102.
      w.LE<uint32_t>(uint32_t(r->symbol + 1) << 8 | r->type);
    }
    h.size = uint32_t(w.Size()) - h.offset;
    l.relocationTables.push_back(h.offset);
    headers.push_back(h);
  }

  Header shstr;
  // The table contains its own name, so this must be added before the size and bytes are taken
  // below.
  shstr.name = sectionNames.Add(".shstrtab");
  shstr.type = SHT_STRTAB;
  shstr.offset = uint32_t(w.Size());
  shstr.size = uint32_t(sectionNames.Bytes().size());
  shstr.align = 1;
  w.Bytes(sectionNames.Bytes());
  const uint32_t shstrIndex = uint32_t(headers.size());
  headers.push_back(shstr);

  w.Align(4);
  l.sectionHeaders = uint32_t(w.Size());
  l.sectionCount = uint32_t(headers.size());
  for (const Header& h : headers) {
    // The literal zero is the section's address. Ten words make the 40-byte entry size stated in
    // the ELF header.
    for (uint32_t v : {h.name, h.type, h.flags, uint32_t(0), h.offset, h.size, h.link, h.info, h.align, h.entsize})
      w.LE<uint32_t>(v);
  }

  const uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0};
  std::vector<uint8_t> bytes = w.Take();
  ByteWriter head;
  head.Bytes(ident);
  head.LE<uint16_t>(1);  // relocatable
  head.LE<uint16_t>(8);  // the exporter's processor family
  head.LE<uint32_t>(1);
  head.LE<uint32_t>(0);  // e_entry
  head.LE<uint32_t>(0);  // e_phoff
  head.LE<uint32_t>(l.sectionHeaders);
  head.LE<uint32_t>(0);  // e_flags
  head.LE<uint16_t>(52);
  head.LE<uint16_t>(0);
  head.LE<uint16_t>(0);
  head.LE<uint16_t>(40);
  head.LE<uint16_t>(uint16_t(l.sectionCount));
  head.LE<uint16_t>(uint16_t(shstrIndex));
  // `head` is exactly 52 bytes (16 + 4 + 20 + 12), so it fills the room left at the start and
  // touches no section bytes.
  std::copy(head.Data().begin(), head.Data().end(), bytes.begin());
  if (layout) *layout = l;
  return bytes;
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SplitModelFile(const std::vector<uint8_t>& file, size_t offset) {
  // An offset past the end is clamped, which makes the second block empty.
  if (offset > file.size()) offset = file.size();
  return {std::vector<uint8_t>(file.begin(), file.begin() + long(offset)),
          std::vector<uint8_t>(file.begin() + long(offset), file.end())};
}

}  // namespace tools

namespace tools {

// With 13 bytes present, a request for 4 aligned to 8 pads to 16, returns 16 and leaves 20.
// `align` must not be zero. Callers keep offsets, not pointers, because growth can move the bytes.
uint32_t ModelImageWriter::Reserve(uint32_t n, uint32_t align) {
  while (m_bytes.size() % align) m_bytes.push_back(0);
  const uint32_t at = Size();
  m_bytes.resize(m_bytes.size() + n, 0);
  return at;
}

uint32_t ModelImageWriter::Bytes(const std::vector<uint8_t>& bytes, uint32_t align) {
  const uint32_t at = Reserve(uint32_t(bytes.size()), align);
  std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + at);
  return at;
}

uint32_t ModelImageWriter::String(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return Bytes(bytes, 1);
}

// The Put methods overwrite bytes in place and never grow the section, so the target must already
// be reserved.
void ModelImageWriter::PutBE32(uint32_t at, uint32_t v) { corelib::StoreBE<uint32_t>(m_bytes.data() + at, v); }
void ModelImageWriter::PutBE16(uint32_t at, uint16_t v) { corelib::StoreBE<uint16_t>(m_bytes.data() + at, v); }
void ModelImageWriter::PutU8(uint32_t at, uint8_t v) { m_bytes[at] = v; }
void ModelImageWriter::PutFloat(uint32_t at, float v) { corelib::StoreBE<float>(m_bytes.data() + at, v); }

// The relocation names symbol 0, "__section_base", which is defined at offset 0 of the section, so
// the stored addend alone selects the target.
void ModelImageWriter::PointTo(uint32_t at, uint32_t target) {
  corelib::StoreLE<uint32_t>(m_bytes.data() + at, target);
  m_relocations.push_back({0, at, 0, 2});
}

// Reuses an undefined symbol of that name or appends one. Defined symbols are skipped, so a model
// with the same name stays separate. Indexes stay valid because symbols are only appended.
int ModelImageWriter::SymbolIndex(const std::string& name) {
  for (size_t i = 0; i < m_symbols.size(); ++i)
    if (m_symbols[i].section < 0 && m_symbols[i].name == name) return int(i);
  m_symbols.push_back({name, "", -1, 0, 0});
  return int(m_symbols.size() - 1);
}

void ModelImageWriter::PointToExternal(uint32_t at, const std::string& name) {
  corelib::StoreLE<uint32_t>(m_bytes.data() + at, 0);
  m_relocations.push_back({0, at, SymbolIndex(name), 2});
}

void ModelImageWriter::Define(const std::string& name, const std::string& type, uint32_t at, uint32_t size) {
  m_symbols.push_back({name, type, 0, at, size});
}

ModelFileDesc ModelImageWriter::Desc() const {
  ModelFileDesc desc;
  // This is section 0, which the zeros in the relocations and in Define refer to.
  desc.sections = {{".data", m_bytes}};
  desc.symbols = m_symbols;
  desc.relocations = m_relocations;
  return desc;
}

namespace {

constexpr uint32_t kRecordSize = 224;

// A field or variable's data word at `at`.
void WriteData(ModelImageWriter& w, uint32_t at, const ModelFieldDesc& field, uint32_t scratch) {
  // The first source that is set wins. With none set, the word stays zero and gets no relocation.
  if (!field.data.empty())
    w.PointTo(at, w.Bytes(field.data));
  else if (field.at >= 0)
    w.PointTo(at, uint32_t(field.at));
  else if (field.scratch >= 0)
    w.PointTo(at, scratch + uint32_t(field.scratch));
  else if (!field.external.empty())
    w.PointToExternal(at, field.external);
}

uint32_t WritePrim(ModelImageWriter& w, const ModelPrimDesc& p, uint32_t scratch) {
  // Two header words, render method and pcode, then a count and a data word per field: field 1 has
  // its count at 16 and its data at 20. The whole table is reserved first so that field data lands
  // after it.
  const uint32_t at = w.Reserve(8 + 8 * uint32_t(p.fields.size()));
  w.PointToExternal(at, p.renderMethod);
  for (size_t f = 0; f < p.fields.size(); ++f) {
    w.PutBE32(at + 8 + 8 * uint32_t(f), p.fields[f].count);
    WriteData(w, at + 12 + 8 * uint32_t(f), p.fields[f], scratch);
  }
  // Without pcode its word stays null, and a display list is not written either, as nothing could
  // name it.
  if (p.pcode.empty()) return at;
  const uint32_t pcode = w.Bytes(p.pcode, 1);
  w.PointTo(at + 4, pcode);
  if (!p.displayList.empty()) w.PointTo(pcode + p.displayListWord, w.Bytes(p.displayList, 32));
  return at;
}

void WriteVariables(ModelImageWriter& w, uint32_t record, std::vector<ModelVariableDesc> variables, uint32_t scratch) {
  if (variables.empty()) return;
  // Sorts the by-value copy, so the caller's description keeps its order.
  std::sort(variables.begin(), variables.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const uint32_t table = w.Reserve(16 * uint32_t(variables.size()));
  for (size_t i = 0; i < variables.size(); ++i) {
    const uint32_t v = table + 16 * uint32_t(i);
    w.PointTo(v, w.String(variables[i].name));
    w.PutBE16(v + 6, variables[i].flags);
    WriteData(w, v + 12, variables[i].data, scratch);
  }
  w.PointTo(record + 0, table);
  w.PutBE32(record + 4, uint32_t(variables.size()));
}

void WritePrimitiveList(ModelImageWriter& w, uint32_t record, const ModelRecordDesc& m,
                        const std::vector<uint32_t>& prims) {
  std::vector<std::vector<int>> groups = m.parts;
  if (!m.parted && groups.empty()) groups.emplace_back();
  uint32_t words = 1;
  // Each group takes a count word and one word per primitive. Groups {0, 1} and {2} need 1 + 3 + 2
  // = 6 words.
  for (const auto& g : groups) words += 1 + uint32_t(g.size());
  const uint32_t list = w.Reserve(4 * words);
  w.PutBE32(list, m.optimizeFlag);
  uint32_t at = list + 4;
  for (const auto& g : groups) {
    w.PutBE32(at, uint32_t(g.size()));
    at += 4;
    for (int p : g) {
      w.PointTo(at, prims[size_t(p)]);
      at += 4;
    }
  }
  w.PointTo(record + 204, list);
  if (!m.parted) return;
  w.PutBE32(record + 156, uint32_t(groups.size()));
  const uint32_t table = w.Reserve(4 + 4 * uint32_t(groups.size()));
  const uint32_t boxes = w.Reserve(24 * uint32_t(groups.size()));
  for (size_t i = 0; i < groups.size(); ++i) {
    const uint32_t entry = table + 4 + 4 * uint32_t(i);
    const uint32_t box = boxes + 24 * uint32_t(i);
    // The box is stored as a 16-bit distance from its own entry. With two parts the distances are
    // 8 and 28; in general 4n + 20i, which fits for up to 2731 parts.
    w.PutBE16(entry, uint16_t(box - entry));
    w.PutBE16(entry + 2, i < m.partMasks.size() ? m.partMasks[i] : uint16_t(1));
    for (uint32_t c = 0; c < 6 && i < m.partBoxes.size(); ++c) w.PutFloat(box + 4 * c, m.partBoxes[i][c]);
  }
  w.PointTo(record + 196, table);
  if (m.partNames.empty()) return;
  // One name word per part; parts past the given names have none.
  const uint32_t names = w.Reserve(4 * uint32_t(groups.size()));
  for (size_t i = 0; i < m.partNames.size() && i < groups.size(); ++i)
    w.PointTo(names + 4 * uint32_t(i), w.String(m.partNames[i]));
  w.PointTo(record + 160, names);
}

void WriteShapes(ModelImageWriter& w, uint32_t record, const ModelRecordDesc& m, uint32_t scratch) {
  if (m.shapes.empty()) return;
  std::vector<uint32_t> names;
  // Image names are written before the shape records, so that no string falls between records that
  // must follow each other directly.
  for (const auto& s : m.shapes) names.push_back(w.String(s.image));
  uint32_t first = 0;
  for (size_t i = 0; i < m.shapes.size(); ++i) {
    const ModelShapeDesc& s = m.shapes[i];
    const uint32_t n = uint32_t(s.tars.size());
    // Rounds the 16-bit count plus the bit bytes up to a multiple of 4, so the next Reserve adds
    // no padding: 9 textures take 4 bytes, 17 take 8.
    const uint32_t bitBytes = ((n + 7) / 8 + 2 + 3) & ~3u;
    const uint32_t at = w.Reserve(8 + 4 * n + bitBytes);
    if (i == 0) first = at;
    w.PointTo(at, names[i]);
    w.PutBE32(at + 4, n);
    for (uint32_t t = 0; t < n; ++t)
      if (s.tars[t] >= 0) w.PointTo(at + 8 + 4 * t, scratch + uint32_t(s.tars[t]));
    const uint32_t bits = at + 8 + 4 * n;
    w.PutBE16(bits, uint16_t(n));
    std::vector<uint8_t> set((n + 7) / 8, 0);
    // Low bit first: texture 10 sets value 4 in byte 1.
    for (uint32_t t = 0; t < n && t < s.perVariation.size(); ++t)
      if (s.perVariation[t]) set[t / 8] |= uint8_t(1u << (t % 8));
    for (size_t b = 0; b < set.size(); ++b) w.PutU8(bits + 2 + uint32_t(b), set[b]);
  }
  w.Reserve(8);  // the closing record: null name
  w.PointTo(record + 188, first);
}

}  // namespace

ModelFileDesc DescribeModelRecords(const ModelRecordsDesc& desc, ModelRecordsLayout* layout) {
  ModelImageWriter w;
  ModelRecordsLayout l;
  w.Reserve(8);  // nothing the records name lies at offset 0
  l.scratch = w.Reserve(desc.scratchBytes, 8);
  for (const auto& p : desc.prims) l.prims.push_back(WritePrim(w, p, l.scratch));
  // Every record is reserved before any is filled, so a child list may name a model that comes
  // later.
  for (size_t i = 0; i < desc.models.size(); ++i) l.models.push_back(w.Reserve(kRecordSize, 8));
  for (size_t i = 0; i < desc.models.size(); ++i) {
    const ModelRecordDesc& m = desc.models[i];
    const uint32_t r = l.models[i];
    WriteVariables(w, r, m.variables, l.scratch);
    for (int k = 0; k < 16; ++k) w.PutFloat(r + 12 + 4 * uint32_t(k), m.matrix[k]);
    for (int k = 0; k < 3; ++k) w.PutFloat(r + 140 + 4 * uint32_t(k), m.sphere[k]);
    w.PutFloat(r + 152, m.sphere[3]);
    WritePrimitiveList(w, r, m, l.prims);
    const std::vector<int>* lists[] = {&m.childrenParentMatrix, &m.childrenOwnMatrix, &m.childrenCombined};
    for (int k = 0; k < 3; ++k) {
      const std::vector<int>& list = *lists[k];
      if (list.empty()) continue;
      w.PointTo(r + 164 + 4 * uint32_t(k), l.models[size_t(list[0])]);
      // Children form a chain: list {2, 5, 7} points the parent at 2, 2 at 5 and 5 at 7, whose
      // link stays null. A record has one sibling word, so a model can belong to just one child
      // list.
      for (size_t c = 0; c + 1 < list.size(); ++c)
        w.PointTo(l.models[size_t(list[c])] + 176, l.models[size_t(list[c + 1])]);
    }
    WriteShapes(w, r, m, l.scratch);
    w.PutBE32(r + 192, uint32_t(m.variation));
    w.PutBE32(r + 200, m.drawEnable);
    if (m.withPatchList || !m.patches.empty()) {
      const uint32_t list = w.Reserve(4 + 8 * uint32_t(m.patches.size()));
      w.PutBE32(list, uint32_t(m.patches.size()));
      for (size_t k = 0; k < m.patches.size(); ++k) {
        // The patch offset is relative to this record, so the record's own offset is added.
        w.PointTo(list + 4 + 8 * uint32_t(k), r + m.patches[k].first);
        w.PutBE32(list + 8 + 8 * uint32_t(k), m.patches[k].second);
      }
      w.PointTo(r + 208, list);
    }
    w.Define(m.name, "Model", r, kRecordSize);
  }
  if (layout) *layout = l;
  return w.Desc();
}

std::vector<uint8_t> WriteModelRecords(const ModelRecordsDesc& desc, ModelRecordsLayout* layout) {
  return WriteModelFile(DescribeModelRecords(desc, layout));
}

}  // namespace tools
