/*
 * Builds two binary images: a little-endian property block and a big-endian prop tree. For the
 * block, records are collected field by field; Build derives class layouts from them, turns them
 * into word arrays, then appends strings, classes, records, volumes and textures, patching each
 * table's offset into the header. Strings are referred to by table index, so each must be entered
 * before the table is written. The tree is written recursively, each parent patched with its
 * children's offsets.
 */
#include "writers/propertyblock.h"

#include <algorithm>
#include <bit>
#include <map>

#include "corelib/crc32.h"
#include "writers/bytewriter.h"

namespace tools {

namespace {

constexpr uint32_t kPropertyHeaderSize = 112;
constexpr uint32_t kRecordHeader = 60;

// Field type codes of the property block (any other code is a plain word).
constexpr uint32_t kTypeWord = 0, kTypeFloat = 1, kTypeString = 2, kTypeList = 6;
// A list slot with this value reads as the empty list.
constexpr uint32_t kEmptyListSlot = 0xffffffffu;

void PatchLE32(ByteWriter& w, size_t at, uint32_t v) { w.PatchLE<uint32_t>(at, v); }

}  // namespace

PropFieldKey::PropFieldKey(const char* name) : key(int32_t(Qel::CRC32::CalcString(name))) {}

// The position takes floats 9 to 11 of the placement and Axes takes 0 to 8, so the two can be
// called in either order.
PropFieldRecord& PropFieldRecord::At(float x, float y, float z) {
  m_placement[9] = x, m_placement[10] = y, m_placement[11] = z;
  return *this;
}

PropFieldRecord& PropFieldRecord::Axes(const std::array<float, 9>& rows) {
  std::copy(rows.begin(), rows.end(), m_placement.begin());
  return *this;
}

// Keeps one entry per key: setting a field again replaces its type and value but not its place,
// which later decides its offset in a derived class layout.
PropFieldRecord& PropFieldRecord::Set(Field field) {
  auto same = [&](const Field& f) { return f.key == field.key; };
  auto it = std::find_if(m_fields.begin(), m_fields.end(), same);
  if (it != m_fields.end())
    *it = std::move(field);
  else
    m_fields.push_back(std::move(field));
  return *this;
}

PropFieldRecord& PropFieldRecord::Int(PropFieldKey field, int32_t value) {
  return Set({field.key, kTypeWord, uint32_t(value)});
}
PropFieldRecord& PropFieldRecord::Float(PropFieldKey field, float value) {
  // Keeps the float's bit pattern, so 1.0f is stored as 0x3F800000.
  return Set({field.key, kTypeFloat, std::bit_cast<uint32_t>(value)});
}
PropFieldRecord& PropFieldRecord::Crc(PropFieldKey field, const std::string& text) {
  return Set({field.key, kTypeWord, Qel::CRC32::CalcString(text.c_str())});
}
PropFieldRecord& PropFieldRecord::String(PropFieldKey field, const std::string& text) {
  // The word stays 0 here, since the text gets its table index only in LayOutFieldRecords.
  return Set({field.key, kTypeString, 0, text});
}
PropFieldRecord& PropFieldRecord::List(PropFieldKey field, std::vector<uint32_t> values) {
  return Set({field.key, kTypeList, 0, "", std::move(values)});
}
// Names are stored as a list of CRC-32 values and do not enter the string table.
PropFieldRecord& PropFieldRecord::Names(PropFieldKey field, const std::vector<std::string>& names) {
  std::vector<uint32_t> values;
  for (const std::string& n : names) values.push_back(Qel::CRC32::CalcString(n.c_str()));
  return List(field, std::move(values));
}

// Entry 0 is the empty string, which lets String return 0 for empty text.
PropertyBlockWriter::PropertyBlockWriter() { m_strings.push_back(""); }

// The empty record holds this one's place in call order until LayOutFieldRecords fills it. Its
// index must be taken before the push.
void PropertyBlockWriter::AddFieldRecord(PropFieldRecord record) {
  m_fieldRecords.emplace_back(m_records.size(), std::move(record));
  m_records.push_back({});
}

// Works in two passes, because all records of a class share one layout: the first gathers every
// field that any record of the class names, the second writes each record's values into that
// layout.
void PropertyBlockWriter::LayOutFieldRecords() {
  // Each class's fields: key -> type, in first-named order.
  std::map<std::string, std::vector<std::pair<int32_t, uint32_t>>> layouts;
  for (auto& [at, r] : m_fieldRecords) {
    auto& fields = layouts[r.GetClassName()];
    for (const auto& f : r.GetFields()) {
      auto same = [&](const auto& known) { return known.first == f.key; };
      // The first record to name a field fixes its type for the whole class.
      if (std::find_if(fields.begin(), fields.end(), same) == fields.end()) fields.emplace_back(f.key, f.type);
    }
  }
  for (auto& [name, fields] : layouts) {
    auto given =
        std::find_if(m_classes.begin(), m_classes.end(), [&wanted = name](const auto& c) { return c.name == wanted; });
    // A class that is already defined keeps its own layout, and only the fields it lists are
    // written for its records.
    if (given != m_classes.end()) continue;
    PropClassDef cls{name, "", {}};
    for (size_t i = 0; i < fields.size(); ++i)
      cls.fields.push_back({fields[i].first, fields[i].second, uint32_t(4 * i)});
    m_classes.push_back(std::move(cls));
  }
  for (auto& [at, r] : m_fieldRecords) {
    // The lookup cannot fail, as the loop above gave each class name a definition.
    const PropClassDef& cls = *std::find_if(m_classes.begin(), m_classes.end(),
                                            [&record = r](const auto& c) { return c.name == record.GetClassName(); });
    PropRecordDef def{r.GetName(), r.GetClassName(), r.GetPlacement()};
    uint32_t numWords = 0;
    // The highest offset decides the size, not the number of fields, since a given class may leave
    // gaps: fields at 0 and 12 need 12 / 4 + 1 = 4 words.
    for (const PropFieldDef& f : cls.fields) numWords = std::max(numWords, f.dataOffset / 4 + 1);
    def.words.assign(numWords, 0);
    for (const PropFieldDef& f : cls.fields) {
      const uint32_t word = f.dataOffset / 4;
      auto same = [&](const auto& given) { return given.key == f.key; };
      auto given = std::find_if(r.GetFields().begin(), r.GetFields().end(), same);
      // A missing list needs the marker, while other missing fields stay 0. For a list that is
      // present, Build fills the word with its offset.
      if (f.type == kTypeList) {
        if (given == r.GetFields().end())
          def.words[word] = kEmptyListSlot;
        else
          def.lists.push_back({word, given->list});
      } else if (given != r.GetFields().end()) {
        // Adds the text to the string table, so this must run before Build writes that table.
        def.words[word] = f.type == kTypeString ? String(given->text) : given->word;
      }
    }
    m_records[at] = std::move(def);
  }
  // Keeps a later Build call from converting the same records again.
  m_fieldRecords.clear();
}

// Gives equal texts one shared index and appends new ones: "a", "b", "a" on a new writer return 1,
// 2, 1.
uint32_t PropertyBlockWriter::String(const std::string& text) {
  if (text.empty()) return 0;
  auto it = std::find(m_strings.begin(), m_strings.end(), text);
  if (it != m_strings.end() && it != m_strings.begin()) return uint32_t(it - m_strings.begin());
  m_strings.push_back(text);
  return uint32_t(m_strings.size() - 1);
}

std::vector<uint8_t> PropertyBlockWriter::Build() {
  LayOutFieldRecords();
  // Names first, so the string table is complete before it is written.
  for (auto& cls : m_classes) {
    String(cls.name);
    if (!cls.parent.empty()) String(cls.parent);
  }
  for (auto& r : m_records) String(r.name), String(r.className);

  ByteWriter w;
  w.Fill(kPropertyHeaderSize);
  PatchLE32(w, 0, m_version);

  // String table: count, offsets from the area start, texts.
  stringArea = uint32_t(w.Size());
  w.LE<uint32_t>(uint32_t(m_strings.size()));
  size_t offsets = w.Size();
  w.Fill(4 * m_strings.size());
  for (size_t i = 0; i < m_strings.size(); ++i) {
    // Counted from the string area, not the image start: with three strings the first text is at 4
    // + 4 * 3 = 16.
    PatchLE32(w, offsets + 4 * i, uint32_t(w.Size() - stringArea));
    w.Text(m_strings[i], true);
  }
  w.Align(4);
  PatchLE32(w, 84, stringArea);

  // Class formats.
  classTable = uint32_t(w.Size());
  for (auto& cls : m_classes) {
    std::vector<PropFieldDef> fields = cls.fields;
    // Sorts a copy by key. Each field carries its data offset along, so the words in the records
    // stay valid.
    std::sort(fields.begin(), fields.end(), [](auto& a, auto& b) { return a.key < b.key; });
    // Only a lookup by now; a string added at this point would be absent from the table already
    // written.
    w.LE<uint32_t>(String(cls.name));
    // Size of this class entry in bytes: 16 for the four leading words and 12 per field, so two
    // fields give 40.
    w.LE<uint32_t>(uint32_t(16 + 12 * fields.size()));
    w.LE<uint32_t>(cls.parent.empty() ? 0 : String(cls.parent));
    w.LE<uint32_t>(uint32_t(fields.size()));
    for (auto& f : fields) w.LE<int32_t>(f.key).LE<uint32_t>(f.type).LE<uint32_t>(f.dataOffset);
  }
  PatchLE32(w, 64, m_classes.empty() ? 0 : classTable);
  PatchLE32(w, 68, uint32_t(m_classes.size()));

  // Property records, each list inside its record's extent behind the field words.
  recordTable = uint32_t(w.Size());
  for (auto& r : m_records) {
    size_t start = w.Size();
    w.LE<uint32_t>(String(r.name)).LE<uint32_t>(String(r.className)).LE<uint32_t>(0);
    for (float f : r.placement) w.LE<float>(f);
    size_t words = w.Size();
    for (uint32_t v : r.words) w.LE<uint32_t>(v);
    for (auto& list : r.lists) {
      // The slot receives an offset from the image start, not from the record. An empty list still
      // gets its zero count.
      PatchLE32(w, words + 4 * list.wordIndex, uint32_t(w.Size()));
      w.LE<int32_t>(int32_t(list.values.size()));
      for (uint32_t v : list.values) w.LE<uint32_t>(v);
    }
    // The length is known only once the lists are out: two words and one list of three values give
    // 60 + 8 + 4 + 12 = 84.
    PatchLE32(w, start + 8, uint32_t(w.Size() - start));
  }
  PatchLE32(w, 72, m_records.empty() ? 0 : recordTable);
  PatchLE32(w, 76, uint32_t(m_records.size()));

  // Irradiance volumes: the table, then each volume's nodes and triangle lists.
  if (!m_volumes.empty()) {
    volumeTable = uint32_t(w.Size());
    w.Fill(16 * m_volumes.size());
    for (size_t v = 0; v < m_volumes.size(); ++v) {
      auto& vol = m_volumes[v];
      size_t rec = volumeTable + 16 * v;
      uint32_t nodes = uint32_t(w.Size());
      // Reserves all nodes of the volume in one run, so that a child's offset can be computed
      // before the child is filled in.
      w.Fill(160 * vol.nodes.size());
      for (size_t n = 0; n < vol.nodes.size(); ++n) {
        auto& node = vol.nodes[n];
        size_t at = nodes + 160 * n;
        w.PatchLE<float>(at, node.x);
        w.PatchLE<float>(at + 4, node.y);
        // The space from 8 to 116 holds 27 floats; shadowDir starts right after it.
        for (size_t k = 0; k < node.harmonics.size(); ++k) w.PatchLE<float>(at + 8 + 4 * k, node.harmonics[k]);
        for (size_t k = 0; k < node.shadowDir.size(); ++k) w.PatchLE<float>(at + 116 + 4 * k, node.shadowDir[k]);
        for (size_t k = 0; k < node.shadowColor.size(); ++k) w.PatchLE<uint8_t>(at + 128 + k, node.shadowColor[k]);
        // Child indices become image offsets: with nodes at 1000, index 2 gives 1000 + 320 = 1320.
        // A negative index means no child and leaves the slot untouched.
        for (int k = 0; k < 2; ++k)
          if (node.children[k] >= 0) PatchLE32(w, at + 144 + 4 * k, nodes + 160 * uint32_t(node.children[k]));
        if (!node.triangles.empty()) {
          PatchLE32(w, at + 132, uint32_t(w.Size()));
          // Counts triangles, not list entries: 12 entries give 4.
          PatchLE32(w, at + 136, uint32_t(node.triangles.size() / 3));
          w.Bytes(node.triangles);
          w.Align(4);
        }
      }
      PatchLE32(w, rec, vol.nodes.empty() ? 0 : nodes);
      // The count is stored in 16 bits, so a volume can hold at most 65535 nodes.
      w.PatchLE<uint16_t>(rec + 4, uint16_t(vol.nodes.size()));
      w.PatchLE<uint16_t>(rec + 6, vol.rootNode);
      PatchLE32(w, rec + 8, vol.priority);
      w.PatchLE<float>(rec + 12, vol.transitionTime);
    }
    PatchLE32(w, 56, volumeTable);
    PatchLE32(w, 60, uint32_t(m_volumes.size()));
  }

  if (!m_textures.empty()) {
    uint32_t table = uint32_t(w.Size());
    w.Fill(4 * m_textures.size());
    for (size_t t = 0; t < m_textures.size(); ++t) {
      // The table holds offsets alone; no texture size is written.
      PatchLE32(w, table + 4 * t, uint32_t(w.Size()));
      w.Bytes(m_textures[t]);
      w.Align(4);
    }
    PatchLE32(w, 32, table);
    PatchLE32(w, 36, uint32_t(m_textures.size()));
  }
  return w.Take();
}

// Prop tree

std::unique_ptr<PropTreeItem> PropTreeItem::Leaf(std::vector<uint16_t> triggers, std::array<float, 6> bounds) {
  auto item = std::make_unique<PropTreeItem>();
  item->leaf = true;
  item->triggers = std::move(triggers);
  item->bounds = bounds;
  return item;
}

// Takes ownership of both children. Neither may be null, because WriteItem dereferences both.
std::unique_ptr<PropTreeItem> PropTreeItem::Node(float split, uint8_t axis, std::unique_ptr<PropTreeItem> first,
                                                 std::unique_ptr<PropTreeItem> second) {
  auto item = std::make_unique<PropTreeItem>();
  item->split = split;
  item->axis = axis;
  item->children[0] = std::move(first);
  item->children[1] = std::move(second);
  return item;
}

namespace {

// Returns the list's offset, or 0 for an empty one. No real list can start at 0, where the tree's
// header lies.
uint32_t WriteList(ByteWriter& w, const std::vector<uint16_t>& list) {
  if (list.empty()) return 0;
  uint32_t at = uint32_t(w.Size());
  for (uint16_t v : list) w.BE<uint16_t>(v);
  w.Align(4);
  return at;
}

// Reserves the item's fixed part, appends its lists or children, then patches their offsets in and
// returns its own. For a root node at 40 whose first leaf has no lists, the leaves land at 56 and
// 112.
uint32_t WriteItem(ByteWriter& w, const PropTreeItem& item) {
  uint32_t at = uint32_t(w.Size());
  if (item.leaf) {
    w.Fill(56);
    uint32_t triggers = WriteList(w, item.triggers);
    uint32_t list44 = WriteList(w, item.list44);
    uint32_t list48 = WriteList(w, item.list48);
    w.PatchBE<uint32_t>(at, uint32_t(item.triggers.size()));
    w.PatchBE<uint16_t>(at + 4, uint16_t(item.list44.size()));
    w.PatchBE<uint16_t>(at + 6, uint16_t(item.list48.size()));
    for (int i = 0; i < 6; ++i) w.PatchBE<float>(at + 12 + 4 * i, item.bounds[i]);
    w.PatchBE<uint32_t>(at + 40, triggers);
    w.PatchBE<uint32_t>(at + 44, list44);
    w.PatchBE<uint32_t>(at + 48, list48);
    return at;
  }
  w.Fill(16);
  w.PatchBE<float>(at, item.split);
  w.PatchBE<uint8_t>(at + 14, item.axis);
  for (int k = 0; k < 2; ++k) {
    uint32_t child = WriteItem(w, *item.children[k]);
    w.PatchBE<uint32_t>(at + 4 + 4 * k, child);
    // Tells which layout the child's offset leads to, as an item itself carries no mark of being a
    // leaf.
    w.PatchBE<uint8_t>(at + 12 + k, item.children[k]->leaf ? 1 : 0);
  }
  return at;
}

}  // namespace

// The root follows the 40-byte header directly and may itself be a leaf; the header's last word
// receives its offset.
std::vector<uint8_t> BuildPropTree(const PropTreeItem& root) {
  ByteWriter w;
  w.Fill(40);
  uint32_t rootAt = WriteItem(w, root);
  w.PatchBE<uint32_t>(36, rootAt);
  return w.Take();
}

}  // namespace tools
