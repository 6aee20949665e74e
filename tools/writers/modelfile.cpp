#include "writers/modelfile.h"

#include <map>

#include "writers/bytewriter.h"

namespace tools {

namespace {

struct Header {
  uint32_t name = 0, type = 0, flags = 0, offset = 0, size = 0, link = 0, info = 0, align = 0, entsize = 0;
};

// A string table built as names are added (offset 0 is the empty name).
class Strings {
 public:
  Strings() { m_bytes.push_back(0); }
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

std::string StoredName(const ModelFileSymbol& s) { return s.type.empty() ? s.name : "__" + s.type + ":::" + s.name; }

}  // namespace

std::vector<uint8_t> WriteModelFile(const ModelFileDesc& desc, ModelFileLayout* layout) {
  ModelFileLayout l;
  Strings sectionNames;
  std::vector<Header> headers(1);  // the null section
  ByteWriter w;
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
  symbols.Fill(16);
  for (const ModelFileSymbol& s : desc.symbols) {
    symbols.LE<uint32_t>(names.Add(StoredName(s)));
    symbols.LE<uint32_t>(s.value);
    symbols.LE<uint32_t>(s.size);
    symbols.U8(uint8_t(0x10 | (s.kind & 0xF)));  // global binding
    symbols.U8(s.other);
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
      w.LE<uint32_t>(uint32_t(r->symbol + 1) << 8 | r->type);
    }
    h.size = uint32_t(w.Size()) - h.offset;
    l.relocationTables.push_back(h.offset);
    headers.push_back(h);
  }

  Header shstr;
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
  std::copy(head.Data().begin(), head.Data().end(), bytes.begin());
  if (layout) *layout = l;
  return bytes;
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> SplitModelFile(const std::vector<uint8_t>& file, size_t offset) {
  if (offset > file.size()) offset = file.size();
  return {std::vector<uint8_t>(file.begin(), file.begin() + long(offset)),
          std::vector<uint8_t>(file.begin() + long(offset), file.end())};
}

}  // namespace tools
