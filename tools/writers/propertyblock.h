#pragma once
// Writes level property blocks (little-endian: header, string table, class formats, property
// records with their lists, irradiance volumes) and prop tree blocks (big-endian nodes and
// leaves) as the level data stores them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct PropFieldDef {
  int32_t key;  // CRC-32 of the field name
  uint32_t type;
  uint32_t dataOffset;  // from the start of a record's field data
};

struct PropClassDef {
  std::string name;
  std::string parent;                // "" for none
  std::vector<PropFieldDef> fields;  // written sorted by key as signed values
};

struct PropRecordDef {
  std::string name;
  std::string className;
  std::array<float, 12> placement{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<uint32_t> words = {};  // field data
  // Lists written behind the field words; the word at wordIndex gets the list's block offset.
  struct List {
    uint32_t wordIndex;
    std::vector<uint32_t> values;
  };
  std::vector<List> lists = {};
};

struct IrradianceVolumeDef {
  uint32_t priority = 0;
  float transitionTime = 0;
  uint16_t rootNode = 0;  // the tree's root, an index into nodes
  // Per node: x, y, triangle triples (node indices), tree children (node indices below and at
  // or above the split, -1 for none), harmonics, shadow direction and colour.
  struct Node {
    float x = 0, y = 0;
    std::vector<uint8_t> triangles;
    int children[2] = {-1, -1};
    std::array<float, 27> harmonics{};
    std::array<float, 3> shadowDir{0, 0, -1};
    std::array<uint8_t, 4> shadowColor{0, 0, 0, 255};
  };
  std::vector<Node> nodes;
};

// A field of a record written by name: its key is the CRC-32 of the name, or a key given as it
// stands where the name is not known.
struct PropFieldKey {
  PropFieldKey(const char* name);
  PropFieldKey(const std::string& name) : PropFieldKey(name.c_str()) {}
  PropFieldKey(uint32_t key) : key(int32_t(key)) {}
  int32_t key;
};

// A property record described field by field; the writer lays out its class (see
// PropertyBlockWriter::AddFieldRecord), so nobody counts words.
class PropFieldRecord {
 public:
  PropFieldRecord(std::string name, std::string className) : m_name(std::move(name)), m_class(std::move(className)) {}
  PropFieldRecord& At(float x, float y, float z);
  // The placement's three axes (right, front, up), each three floats; the position stays.
  PropFieldRecord& Axes(const std::array<float, 9>& rows);
  PropFieldRecord& Int(PropFieldKey field, int32_t value);
  PropFieldRecord& Float(PropFieldKey field, float value);
  PropFieldRecord& Bool(PropFieldKey field, bool value) { return Int(field, value ? 1 : 0); }
  // A CRC field: the CRC-32 of the text, stored as a plain word.
  PropFieldRecord& Crc(PropFieldKey field, const std::string& text);
  // A text through the block's string table.
  PropFieldRecord& String(PropFieldKey field, const std::string& text);
  PropFieldRecord& List(PropFieldKey field, std::vector<uint32_t> values);
  // A list of the CRC-32 of each name (message ids, group names).
  PropFieldRecord& Names(PropFieldKey field, const std::vector<std::string>& names);

  struct Field {
    int32_t key;
    uint32_t type;
    uint32_t word = 0;  // the value; a string's text is in `text`
    std::string text = {};
    std::vector<uint32_t> list = {};
  };
  const std::string& GetName() const { return m_name; }
  const std::string& GetClassName() const { return m_class; }
  const std::array<float, 12>& GetPlacement() const { return m_placement; }
  const std::vector<Field>& GetFields() const { return m_fields; }

 private:
  PropFieldRecord& Set(Field field);

  std::string m_name, m_class;
  std::array<float, 12> m_placement{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<Field> m_fields;
};

class PropertyBlockWriter {
 public:
  PropertyBlockWriter();
  // The string-table index of the text; "" gives index 0, which readers take as no text.
  uint32_t String(const std::string& text);
  void SetVersion(uint32_t version) { m_version = version; }
  void AddClass(PropClassDef cls) { m_classes.push_back(std::move(cls)); }
  void AddRecord(PropRecordDef record) { m_records.push_back(std::move(record)); }
  // Adds the record in its place among the others. The class of field records (unless added
  // with AddClass) holds every field its records name, in the order first named; a record
  // without one of them reads 0 there, or an empty list.
  void AddFieldRecord(PropFieldRecord record);
  void AddIrradianceVolume(IrradianceVolumeDef volume) { m_volumes.push_back(std::move(volume)); }
  void AddTexture(std::vector<uint8_t> bytes) { m_textures.push_back(std::move(bytes)); }

  std::vector<uint8_t> Build();

  // Block offsets of the last Build's tables.
  uint32_t classTable = 0, recordTable = 0, stringArea = 0, volumeTable = 0;

 private:
  // Turns the field records into classes and placeholder-filling records.
  void LayOutFieldRecords();

  uint32_t m_version = 0;
  std::vector<std::string> m_strings;
  std::vector<PropClassDef> m_classes;
  std::vector<PropRecordDef> m_records;
  // Field records and the index of the placeholder each fills in m_records.
  std::vector<std::pair<size_t, PropFieldRecord>> m_fieldRecords;
  std::vector<IrradianceVolumeDef> m_volumes;
  std::vector<std::vector<uint8_t>> m_textures;
};

// A prop tree: the root is a node; a leaf lists trigger entries (property record indices,
// 0xc000 set for a trigger that holds every point).
struct PropTreeItem {
  bool leaf = false;
  // Node
  float split = 0;
  uint8_t axis = 0;  // 0 = X, 2 = Z, other = Y
  std::unique_ptr<PropTreeItem> children[2];
  // Leaf
  std::array<float, 6> bounds{};
  std::vector<uint16_t> triggers;
  std::vector<uint16_t> list44, list48;

  static std::unique_ptr<PropTreeItem> Leaf(std::vector<uint16_t> triggers, std::array<float, 6> bounds = {});
  static std::unique_ptr<PropTreeItem> Node(float split, uint8_t axis, std::unique_ptr<PropTreeItem> first,
                                            std::unique_ptr<PropTreeItem> second);
};

std::vector<uint8_t> BuildPropTree(const PropTreeItem& root);

}  // namespace tools
