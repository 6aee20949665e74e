// The level folder's files from their text descriptions, through the writers.
#include "mkdisc/leveldesc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>

#include "corelib/crc32.h"
#include "mkdisc/description.h"
#include "mkdisc/effectimages.h"
#include "mkdisc/hudart.h"
#include "mkdisc/navdesc.h"
#include "mkdisc/vehicledesc.h"
#include "mkdisc/worldmodels.h"
#include "writers/animbank.h"
#include "writers/animstate.h"
#include "writers/armsmodel.h"
#include "writers/compartment.h"
#include "writers/gxtexture.h"
#include "writers/locomotionpackage.h"
#include "writers/objectivetrigger.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream.h"
#include "writers/rezarchive.h"
#include "writers/rtcfile.h"
#include "writers/shpg.h"
#include "writers/skinnedbody.h"
#include "writers/smartobjectstream.h"
#include "writers/soldiermodel.h"
#include "writers/squaddefinition.h"
#include "writers/vehiclelooks.h"

namespace fs = std::filesystem;

namespace mkdisc {
namespace {

// A whole number written as a float word (a count, a surface), within [lo, hi].
bool WholeIn(float v, float lo, float hi) { return v >= lo && v <= hi && v == std::floor(v); }

bool ParseInt(const std::string& text, int32_t& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  out = int32_t(uint32_t(v));
  return !errno && end != text.c_str() && !*end && v >= INT32_MIN && v <= int64_t(UINT32_MAX);
}

// A name's id: a number as written (0x for hexadecimal), else the CRC-32 of the text.
uint32_t Id(const std::string& text) {
  int32_t v = 0;
  if (!text.empty() && text[0] >= '0' && text[0] <= '9' && ParseInt(text, v)) return uint32_t(v);
  return Qel::CRC32::CalcString(text.c_str());
}

// Floats of the words from `first` on; false when one is not a number.
bool Floats(const Line& line, size_t first, std::vector<float>& out) {
  out.clear();
  for (size_t i = first; i < line.words.size(); ++i) {
    float v = 0;
    if (!ParseFloat(line.words[i], v)) return false;
    out.push_back(v);
  }
  return true;
}

// --- props.txt ---------------------------------------------------------------------------------

enum class FieldKind { Int, Float, Text, List };

struct ClassFields {
  std::vector<FieldKind> kinds;  // in declaration order
};

struct Properties {
  std::vector<uint8_t> block;
  std::vector<uint8_t> tree;
  int smartObjectLine = 0;  // of the first record of class SmartObject; 0 when none
};

// The class a level's player starts at, and the class of the records that place smart objects:
// each names its definition in the level's stream.
constexpr const char* kPlayerStartClass = "Player";
constexpr const char* kSmartObjectClass = "SmartObject";

// Whether `name` is `base` or derives from it.
bool ClassIsA(const std::vector<tools::PropClassDef>& defs, std::string name, const std::string& base) {
  for (size_t hops = 0; hops <= defs.size(); ++hops) {
    if (name == base) return true;
    const auto def = std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.name == name; });
    if (def == defs.end() || def->parent.empty()) return false;
    name = def->parent;
  }
  return false;
}

bool FieldValue(tools::PropertyBlockWriter& w, FieldKind kind, const std::string& text, uint32_t& out) {
  switch (kind) {
    case FieldKind::Int: {
      int32_t v = 0;
      if (!ParseInt(text, v)) return false;
      out = uint32_t(v);
      return true;
    }
    case FieldKind::Float: {
      float v = 0;
      if (!ParseFloat(text, v)) return false;
      out = std::bit_cast<uint32_t>(v);
      return true;
    }
    case FieldKind::Text:
      out = w.String(text);
      return true;
    case FieldKind::List:
      break;
  }
  return false;
}

// A list value: ids (names or numbers) separated by commas, or "-" for an empty list.
std::vector<uint32_t> ListValues(const std::string& text) {
  std::vector<uint32_t> values;
  if (text == "-") return values;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) values.push_back(Id(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return values;
}

bool ReadClassLine(const Description& d, const Line& line, std::map<std::string, ClassFields>& classes,
                   std::vector<tools::PropClassDef>& defs) {
  if (line.words.size() < 2 || line.words.size() > 3) return d.Fail(line, "class NAME [PARENT]");
  if (classes.count(line.words[1])) return d.Fail(line, "class " + line.words[1] + " is described twice");
  // A parent described earlier: no class can then be its own ancestor.
  if (line.words.size() == 3 && !classes.count(line.words[2]))
    return d.Fail(line, "the parent " + line.words[2] + " must be a class described before");
  defs.push_back({line.words[1], line.words.size() == 3 ? line.words[2] : "", {}});
  classes[line.words[1]];
  return true;
}

bool ReadFieldLine(const Description& d, const Line& line, std::map<std::string, ClassFields>& classes,
                   std::vector<tools::PropClassDef>& defs) {
  static const std::map<std::string, std::pair<FieldKind, uint32_t>> kKinds = {{"int", {FieldKind::Int, 0}},
                                                                               {"float", {FieldKind::Float, 1}},
                                                                               {"text", {FieldKind::Text, 2}},
                                                                               {"list", {FieldKind::List, 6}}};
  if (defs.empty()) return d.Fail(line, "a field needs its class first");
  if (line.words.size() != 3 || !kKinds.count(line.words[2])) return d.Fail(line, "field KEY int|float|text|list");
  tools::PropClassDef& cls = defs.back();
  const auto [kind, code] = kKinds.at(line.words[2]);
  cls.fields.push_back({int32_t(Id(line.words[1])), code, uint32_t(4 * cls.fields.size())});
  classes[cls.name].kinds.push_back(kind);
  return true;
}

bool ReadRecordLine(const Description& d, const Line& line, tools::PropertyBlockWriter& w,
                    const std::map<std::string, ClassFields>& classes) {
  if (line.words.size() < 6) return d.Fail(line, "record NAME CLASS X Y Z [values...]");
  const auto cls = classes.find(line.words[2]);
  if (cls == classes.end()) return d.Fail(line, "unknown class " + line.words[2]);
  const std::vector<FieldKind>& kinds = cls->second.kinds;
  if (line.words.size() - 6 != kinds.size()) return d.Fail(line, "the record needs one value per class field");
  tools::PropRecordDef record{line.words[1], line.words[2]};
  for (int i = 0; i < 3; ++i) {
    if (!ParseFloat(line.words[3 + i], record.placement[9 + i])) return d.Fail(line, "bad position");
  }
  for (size_t i = 0; i < kinds.size(); ++i) {
    uint32_t word = 0;
    if (kinds[i] == FieldKind::List)
      record.lists.push_back({uint32_t(i), ListValues(line.words[6 + i])});
    else if (!FieldValue(w, kinds[i], line.words[6 + i], word))
      return d.Fail(line, "bad value " + line.words[6 + i]);
    record.words.push_back(word);
  }
  w.AddRecord(std::move(record));
  return true;
}

// "object NAME CLASS X Y Z": a record given property by property on the "property" lines that
// follow it; the writer lays out its class from them.
bool ReadObjectLine(const Description& d, const Line& line, std::optional<tools::PropFieldRecord>& object) {
  if (line.words.size() != 6 && line.words.size() != 7) return d.Fail(line, "object NAME CLASS X Y Z [FACING]");
  float at[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (!ParseFloat(line.words[3 + i], at[i])) return d.Fail(line, "bad position");
  }
  float facing = 0.0f;
  if (line.words.size() == 7 && !ParseFloat(line.words[6], facing)) return d.Fail(line, "bad facing");
  object.emplace(line.words[1], line.words[2]);
  object->At(at[0], at[1], at[2]);
  if (facing != 0.0f) {
    // Degrees turned anticlockwise from +y, about the up axis.
    const float a = facing * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    object->Axes({c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f});
  }
  return true;
}

// "squad NAME SQUAD BEHAVIOUR X Y Z [FIRST]": a squad definition; SQUAD is the name soldiers and
// the player name it by, BEHAVIOUR its kind (0 to 3), FIRST the objective point it heads for first.
bool ReadSquadLine(const Description& d, const Line& line, tools::PropertyBlockWriter& w) {
  if (line.words.size() != 7 && line.words.size() != 8) return d.Fail(line, "squad NAME SQUAD BEHAVIOUR X Y Z [FIRST]");
  tools::SquadDefinitionDesc squad;
  squad.name = line.words[1];
  squad.squad = line.words[2];
  if (!ParseInt(line.words[3], squad.behaviour)) return d.Fail(line, "bad behaviour " + line.words[3]);
  float* at[3] = {&squad.x, &squad.y, &squad.z};
  for (int i = 0; i < 3; ++i) {
    if (!ParseFloat(line.words[4 + i], *at[i])) return d.Fail(line, "bad position");
  }
  if (line.words.size() == 8) squad.firstObjective = line.words[7];
  w.AddFieldRecord(tools::SquadDefinitionRecord(squad));
  return true;
}

// "objective NAME POINT SQUAD X Y Z [KEY=VALUE...]": an objective point of a squad, its trigger a
// sphere. Keys: radius (of the sphere), facing (degrees anticlockwise from +y: where the squad
// expects its threat), next (the point that follows), wait (seconds),
// squadradius, threshold (the micro-objective threshold), engage (the engagement distance),
// target and exclude (lists of groups, as in a list property), flags.
bool ReadObjectiveLine(const Description& d, const Line& line, tools::PropertyBlockWriter& w) {
  if (line.words.size() < 7) return d.Fail(line, "objective NAME POINT SQUAD X Y Z [KEY=VALUE...]");
  tools::ObjectiveTriggerDesc point;
  point.name = line.words[1];
  point.point = line.words[2];
  point.squad = line.words[3];
  float* at[3] = {&point.x, &point.y, &point.z};
  for (int i = 0; i < 3; ++i) {
    if (!ParseFloat(line.words[4 + i], *at[i])) return d.Fail(line, "bad position");
  }
  const std::map<std::string, float*> floats = {{"radius", &point.radius},
                                                {"squadradius", &point.squadRadius},
                                                {"threshold", &point.microObjectiveThreshold},
                                                {"engage", &point.engagementDistance},
                                                {"facing", &point.facing}};
  for (size_t i = 7; i < line.words.size(); ++i) {
    const std::string& item = line.words[i];
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (eq == std::string::npos || value.empty()) return d.Fail(line, "KEY=VALUE, not " + item);
    int32_t number = 0;
    if (const auto f = floats.find(key); f != floats.end()) {
      if (!ParseFloat(value, *f->second)) return d.Fail(line, "bad " + key + " " + value);
    } else if (key == "next") {
      point.next = value;
    } else if (key == "wait" && ParseInt(value, number)) {
      point.waitTime = number;
    } else if (key == "flags" && ParseInt(value, number)) {
      point.flags = uint32_t(number);
    } else if (key == "target") {
      point.targetGroups = ListValues(value);
    } else if (key == "exclude") {
      point.excludedGroups = ListValues(value);
    } else {
      return d.Fail(line, "unknown or bad item " + item);
    }
  }
  w.AddFieldRecord(tools::ObjectiveTriggerRecord(point));
  return true;
}

// "version N": the block's version word (13: the level carries navigation).
bool ReadVersionLine(const Description& d, const Line& line, tools::PropertyBlockWriter& w) {
  int32_t version = 0;
  if (line.words.size() != 2 || !ParseInt(line.words[1], version)) return d.Fail(line, "version NUMBER");
  w.SetVersion(uint32_t(version));
  return true;
}

// "property KEY int|float|text|list VALUE": one property of the object above.
bool ReadPropertyLine(const Description& d, const Line& line, std::optional<tools::PropFieldRecord>& object) {
  if (!object) return d.Fail(line, "a property needs its object first");
  if (line.words.size() != 4) return d.Fail(line, "property KEY int|float|text|list VALUE");
  const tools::PropFieldKey key(Id(line.words[1]));
  const std::string& kind = line.words[2];
  const std::string& value = line.words[3];
  if (kind == "int") {
    int32_t v = 0;
    if (!ParseInt(value, v)) return d.Fail(line, "bad int " + value);
    object->Int(key, v);
  } else if (kind == "float") {
    float v = 0;
    if (!ParseFloat(value, v)) return d.Fail(line, "bad float " + value);
    object->Float(key, v);
  } else if (kind == "text") {
    object->String(key, value);
  } else if (kind == "list") {
    object->List(key, ListValues(value));
  } else {
    return d.Fail(line, "property KEY int|float|text|list VALUE");
  }
  return true;
}

// "irradiance PRIORITY SECONDS": an irradiance volume, numbered from 0 in order; "irradnode X Y
// C0..C26" gives it a node of light at (x, y): the harmonics' red, green and blue of the constant,
// x^2 - y^2, z^2, xy, xz, yz, x, y and z terms. A volume has one node (the same light everywhere)
// or two (blended along the line between them); it has no tree of nodes.
constexpr size_t kMaxIrradianceNodes = 2;

bool ReadIrradianceLine(const Description& d, const Line& line, std::vector<tools::IrradianceVolumeDef>& volumes) {
  std::vector<float> v;
  if (line.words.size() != 3 || !Floats(line, 1, v)) return d.Fail(line, "irradiance PRIORITY SECONDS");
  if (!WholeIn(v[0], 0, float(1u << 24)) || v[1] < 0)
    return d.Fail(line, "the priority is a whole number, the time not negative");
  tools::IrradianceVolumeDef volume;
  volume.priority = uint32_t(v[0]);
  volume.transitionTime = v[1];
  volumes.push_back(std::move(volume));
  return true;
}

bool ReadIrradianceNodeLine(const Description& d, const Line& line, std::vector<tools::IrradianceVolumeDef>& volumes) {
  if (volumes.empty()) return d.Fail(line, "an irradnode needs its irradiance volume first");
  std::vector<float> v;
  tools::IrradianceVolumeDef::Node node;
  if (line.words.size() != 3 + node.harmonics.size() || !Floats(line, 1, v))
    return d.Fail(line, "irradnode X Y and the 27 harmonics");
  if (volumes.back().nodes.size() >= kMaxIrradianceNodes)
    return d.Fail(line, "an irradiance volume has one or two nodes");
  node.x = v[0], node.y = v[1];
  std::copy(v.begin() + 2, v.end(), node.harmonics.begin());
  volumes.back().nodes.push_back(node);
  return true;
}

// The prop tree: a root node split at one coordinate, and its two leaves with the records each
// lists (the first below the split, the second above).
struct TreeDesc {
  bool hasNode = false;
  float split = 0;
  uint8_t axis = 0;
  std::vector<std::unique_ptr<tools::PropTreeItem>> leaves;
};

bool ReadNodeLine(const Description& d, const Line& line, TreeDesc& tree) {
  static const std::map<std::string, uint8_t> kAxes = {{"x", 0}, {"y", 1}, {"z", 2}};
  if (line.words.size() != 3 || !kAxes.count(line.words[2]) || !ParseFloat(line.words[1], tree.split))
    return d.Fail(line, "node SPLIT x|y|z");
  if (tree.hasNode) return d.Fail(line, "the tree has one node");
  tree.hasNode = true;
  tree.axis = kAxes.at(line.words[2]);
  return true;
}

bool ReadLeafLine(const Description& d, const Line& line, TreeDesc& tree, size_t records) {
  if (line.words.size() < 7) return d.Fail(line, "leaf XMIN XMAX YMIN YMAX ZMIN ZMAX [record indices...]");
  if (!tree.hasNode || tree.leaves.size() >= 2) return d.Fail(line, "two leaves follow the node");
  std::array<float, 6> bounds{};
  for (int i = 0; i < 6; ++i) {
    if (!ParseFloat(line.words[1 + i], bounds[i])) return d.Fail(line, "bad bound");
  }
  std::vector<uint16_t> triggers;
  for (size_t i = 7; i < line.words.size(); ++i) {
    int32_t v = 0;
    if (!ParseInt(line.words[i], v) || v < 0 || v > 0xffff) return d.Fail(line, "bad record index");
    if (size_t(v) >= records)
      return d.Fail(line,
                    "record index " + line.words[i] + " names no record (" + std::to_string(records) + " described)");
    triggers.push_back(uint16_t(v));
  }
  tree.leaves.push_back(tools::PropTreeItem::Leaf(std::move(triggers), bounds));
  return true;
}

bool BuildProperties(const fs::path& path, Properties& out) {
  Description d;
  if (!d.Read(path)) return false;
  tools::PropertyBlockWriter w;
  std::map<std::string, ClassFields> classes;
  std::vector<tools::PropClassDef> defs;
  TreeDesc tree;
  size_t records = 0;
  bool classesAdded = false;
  auto addClasses = [&] {
    if (classesAdded) return;
    for (tools::PropClassDef& def : defs) w.AddClass(def);
    classesAdded = true;
  };
  std::vector<tools::IrradianceVolumeDef> volumes;
  std::optional<tools::PropFieldRecord> object;
  auto addObject = [&] {
    if (object) w.AddFieldRecord(std::move(*object));
    object.reset();
  };
  bool playerStart = false;
  for (const Line& line : d.Lines()) {
    const std::string& what = line.words[0];
    if ((what == "record" || what == "object") && line.words.size() > 2) {
      playerStart = playerStart || ClassIsA(defs, line.words[2], kPlayerStartClass);
      if (!out.smartObjectLine && ClassIsA(defs, line.words[2], kSmartObjectClass)) out.smartObjectLine = line.number;
    }
    if (what == "record" || what == "object" || what == "squad" || what == "objective" || what == "node" ||
        what == "leaf") {
      addClasses();  // records follow all the classes
    } else if (classesAdded && (what == "class" || what == "field")) {
      return d.Fail(line, "classes come before the records");
    }
    if (what != "property") addObject();
    bool ok = false;
    if (what == "property") {
      ok = ReadPropertyLine(d, line, object);
    } else if (what == "version") {
      ok = ReadVersionLine(d, line, w);
    } else if (what == "object") {
      ok = ReadObjectLine(d, line, object);
      records += ok;
    } else if (what == "class") {
      ok = ReadClassLine(d, line, classes, defs);
    } else if (what == "field") {
      ok = ReadFieldLine(d, line, classes, defs);
    } else if (what == "record") {
      ok = ReadRecordLine(d, line, w, classes);
      records += ok;
    } else if (what == "squad") {
      ok = ReadSquadLine(d, line, w);
      records += ok;
    } else if (what == "objective") {
      ok = ReadObjectiveLine(d, line, w);
      records += ok;
    } else if (what == "irradiance") {
      ok = ReadIrradianceLine(d, line, volumes);
    } else if (what == "irradnode") {
      ok = ReadIrradianceNodeLine(d, line, volumes);
    } else if (what == "node") {
      ok = ReadNodeLine(d, line, tree);
    } else if (what == "leaf") {
      ok = ReadLeafLine(d, line, tree, records);
    } else {
      ok = d.Fail(line, "unknown item " + what);
    }
    if (!ok) return false;
  }
  addObject();
  addClasses();
  if (tree.leaves.size() != 2) {
    std::fprintf(stderr, "mkdisc: %s: the prop tree needs its node and two leaves\n", path.c_str());
    return false;
  }
  // Without a start the level loads, and nobody is ever put in it.
  if (!playerStart)
    return d.FailAtEnd(std::string("the level has no player start (a record of class ") + kPlayerStartClass + ")");
  for (const tools::IrradianceVolumeDef& volume : volumes) {
    if (volume.nodes.empty()) return d.FailAtEnd("an irradiance volume has no irradnode");
    w.AddIrradianceVolume(volume);
  }
  out.block = w.Build();
  auto root = tools::PropTreeItem::Node(tree.split, tree.axis, std::move(tree.leaves[0]), std::move(tree.leaves[1]));
  out.tree = tools::BuildPropTree(*root);
  return true;
}

// --- level_a.txt ------------------------------------------------------------------------------

// floats FIELD V...: a field of one or more floats (a position, a rotation).
bool ReadFloatsField(const Description& d, const Line& line, tools::StreamResource& resource) {
  std::vector<float> values;
  if (line.words.size() < 3) return d.Fail(line, "floats NAME VALUE...");
  for (size_t i = 2; i < line.words.size(); ++i) {
    float v = 0;
    if (!ParseFloat(line.words[i], v)) return d.Fail(line, "bad float " + line.words[i]);
    values.push_back(v);
  }
  resource.fields.push_back(tools::FloatsField(Id(line.words[1]), values));
  return true;
}

// crcs FIELD NAME...: a field of one or more name CRCs (a key binding: action and key).
bool ReadCRCsField(const Description& d, const Line& line, tools::StreamResource& resource) {
  if (line.words.size() < 3) return d.Fail(line, "crcs NAME VALUE...");
  std::vector<uint32_t> values;
  for (size_t i = 2; i < line.words.size(); ++i) values.push_back(Id(line.words[i]));
  resource.fields.push_back(tools::WordsField(Id(line.words[1]), tools::kStreamCRCArray, values));
  return true;
}

bool ReadField(const Description& d, const Line& line, tools::StreamResource& resource) {
  if (line.words[0] == "floats") return ReadFloatsField(d, line, resource);
  if (line.words[0] == "crcs") return ReadCRCsField(d, line, resource);
  if (line.words.size() != 3) return d.Fail(line, line.words[0] + " NAME VALUE");
  const std::string& kind = line.words[0];
  const uint32_t id = Id(line.words[1]);
  const std::string& value = line.words[2];
  if (kind == "int") {
    int32_t v = 0;
    if (!ParseInt(value, v)) return d.Fail(line, "bad integer " + value);
    resource.fields.push_back(tools::IntField(id, v));
  } else if (kind == "float") {
    float v = 0;
    if (!ParseFloat(value, v)) return d.Fail(line, "bad float " + value);
    resource.fields.push_back(tools::FloatField(id, v));
  } else if (kind == "crc") {
    resource.fields.push_back(tools::CRCField(id, Id(value)));
  } else if (kind == "text") {
    resource.fields.push_back(tools::TextField(id, value));
  } else {
    return d.Fail(line, "unknown field kind " + kind);
  }
  return true;
}

// --- level_a.txt: smart objects -----------------------------------------------------------

// The smart-object records of the description, and the line of each, for reporting the names
// it refers to.
struct SmartObjects {
  tools::SmartObjectSetDesc set;
  std::map<std::string, const Line*> thresholds, lods, transitions, states, definitions;
  std::vector<const Line*> transitionLines, stateLines, definitionLines;  // parallel to the set's lists
  bool actionsFollow = false;  // an action line belongs to the transition just above
};

bool IsSmartObjectItem(const std::string& what) {
  return what == "smartobject" || what == "sobstate" || what == "sobtransition" || what == "action" ||
         what == "sobthreshold" || what == "soblod";
}

// "KEY=VALUE" into its halves; false for a word without '=' or with an empty half.
bool SplitItem(const std::string& word, std::string& key, std::string& value) {
  const size_t equals = word.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) return false;
  key = word.substr(0, equals);
  value = word.substr(equals + 1);
  return true;
}

// Files the record's name under its kind; false (reported) when the kind has it already.
bool NewName(const Description& d, const Line& line, std::map<std::string, const Line*>& names) {
  const auto [at, added] = names.emplace(line.words[1], &line);
  if (added) return true;
  return d.Fail(line, "a second " + line.words[0] + " " + line.words[1] + " (the first is on line " +
                          std::to_string(at->second->number) + ")");
}

struct StateFlag {
  const char* key;
  bool tools::SobStateDesc::*member;
};
constexpr StateFlag kStateFlags[] = {
    {"initial", &tools::SobStateDesc::initial},
    {"collision", &tools::SobStateDesc::collision},
    {"motion", &tools::SobStateDesc::motion},
    {"targetable", &tools::SobStateDesc::targetable},
    {"irradiancelighting", &tools::SobStateDesc::irradianceLighting},
    {"dynamiclighting", &tools::SobStateDesc::dynamicLighting},
    {"disableastar", &tools::SobStateDesc::disableAStar},
    {"shootthrough", &tools::SobStateDesc::shootThrough},
};

// Labels (texts the reader looks up) and names (of assets, messages, rig collections).
struct StateText {
  const char* key;
  std::string tools::SobStateDesc::*member;
};
constexpr StateText kStateTexts[] = {
    {"team", &tools::SobStateDesc::team},
    {"density", &tools::SobStateDesc::density},
    {"friction", &tools::SobStateDesc::friction},
    {"elasticity", &tools::SobStateDesc::elasticity},
    {"collisionshape", &tools::SobStateDesc::collisionShape},
    {"endmode", &tools::SobStateDesc::endMode},
    {"meshtype", &tools::SobStateDesc::meshType},
    {"customcollisionshape", &tools::SobStateDesc::customCollisionShape},
    {"animation", &tools::SobStateDesc::animation},
    {"meshfile", &tools::SobStateDesc::meshFile},
    {"skeleton", &tools::SobStateDesc::skeleton},
    {"endmessage", &tools::SobStateDesc::endMessage},
    {"runtimerigs", &tools::SobStateDesc::runtimeRigs},
};

// Items that may be given more than once, in order.
struct StateList {
  const char* key;
  std::vector<std::string> tools::SobStateDesc::*member;
};
constexpr StateList kStateLists[] = {
    {"lod", &tools::SobStateDesc::lods},
    {"transition", &tools::SobStateDesc::transitions},
    {"collisiongroup", &tools::SobStateDesc::collisionGroups},
};

bool ReadStateItem(const Description& d, const Line& line, const std::string& word, tools::SobStateDesc& state) {
  for (const StateFlag& f : kStateFlags) {
    if (word == f.key) {
      state.*f.member = true;
      return true;
    }
  }
  std::string key, value;
  if (!SplitItem(word, key, value)) return d.Fail(line, "unknown state item " + word);
  for (const StateText& t : kStateTexts) {
    if (key != t.key) continue;
    if (!(state.*t.member).empty()) return d.Fail(line, key + " given twice");
    state.*t.member = value;
    return true;
  }
  for (const StateList& l : kStateLists) {
    if (key != l.key) continue;
    (state.*l.member).push_back(value);
    return true;
  }
  return d.Fail(line, "unknown state item " + word);
}

bool ReadDefinitionItem(const Description& d, const Line& line, const std::string& word,
                        tools::SobDefinitionDesc& def) {
  std::string key, value;
  if (!SplitItem(word, key, value)) return d.Fail(line, "unknown definition item " + word);
  int32_t number = 0;
  if (key == "state") {
    def.states.push_back(value);
  } else if (key == "threshold") {
    def.thresholds.push_back(value);
  } else if (key == "minimumhit") {
    def.minimumHit = value;
  } else if (key == "hitpoints" || key == "fadeout") {
    if (!ParseInt(value, number) || number < 0) return d.Fail(line, "bad " + key + " " + value);
    (key == "hitpoints" ? def.hitPoints : def.fadeOut) = number;
  } else {
    return d.Fail(line, "unknown definition item " + word);
  }
  return true;
}

bool ReadLODItem(const Description& d, const Line& line, const std::string& word, tools::SobLODDesc& lod) {
  std::string key, value;
  if (!SplitItem(word, key, value)) return d.Fail(line, "unknown LOD item " + word);
  if (key == "rigidmesh") {
    lod.rigidMesh = value;
  } else if (key == "skeletalmesh") {
    lod.skeletalMesh = value;
  } else if (key == "texture") {
    lod.textures.push_back(value);
  } else {
    return d.Fail(line, "unknown LOD item " + word);
  }
  return true;
}

// The reader keeps at most 511 characters of an action line.
constexpr size_t kMaxActionLength = 511;

bool ReadActionLine(const Description& d, const Line& line, SmartObjects& sob) {
  if (!sob.actionsFollow) return d.Fail(line, "an action line needs its sobtransition first");
  if (line.words.size() < 2) return d.Fail(line, "action STATEMENT");
  std::string statement = line.words[1];
  for (size_t i = 2; i < line.words.size(); ++i) statement += " " + line.words[i];
  if (statement.size() > kMaxActionLength) return d.Fail(line, "an action line holds at most 511 characters");
  sob.set.transitions.back().actions.push_back(statement);
  return true;
}

bool ReadSmartObjectLine(const Description& d, const Line& line, SmartObjects& sob) {
  const std::string& what = line.words[0];
  if (what == "action") return ReadActionLine(d, line, sob);
  sob.actionsFollow = false;
  if (what == "sobthreshold") {
    int32_t percent = 0;
    if (line.words.size() != 4) return d.Fail(line, "sobthreshold NAME PERCENT EVENT");
    if (!ParseInt(line.words[2], percent) || percent < 0 || percent > 100)
      return d.Fail(line, "bad percentage " + line.words[2]);
    if (!NewName(d, line, sob.thresholds)) return false;
    sob.set.thresholds.push_back({line.words[1], percent, line.words[3]});
  } else if (what == "sobtransition") {
    if (line.words.size() != 4) return d.Fail(line, "sobtransition NAME STATE EVENT");
    if (!NewName(d, line, sob.transitions)) return false;
    sob.set.transitions.push_back({line.words[1], line.words[2], line.words[3], {}});
    sob.transitionLines.push_back(&line);
    sob.actionsFollow = true;
  } else {
    if (line.words.size() < 2) return d.Fail(line, what + " NAME [ITEMS...]");
    const std::vector<std::string> items(line.words.begin() + 2, line.words.end());
    if (what == "sobstate") {
      if (!NewName(d, line, sob.states)) return false;
      tools::SobStateDesc state;
      state.name = line.words[1];
      for (const std::string& word : items)
        if (!ReadStateItem(d, line, word, state)) return false;
      sob.set.states.push_back(std::move(state));
      sob.stateLines.push_back(&line);
    } else if (what == "soblod") {
      if (!NewName(d, line, sob.lods)) return false;
      tools::SobLODDesc lod;
      lod.name = line.words[1];
      for (const std::string& word : items)
        if (!ReadLODItem(d, line, word, lod)) return false;
      sob.set.lods.push_back(std::move(lod));
    } else {
      if (!NewName(d, line, sob.definitions)) return false;
      tools::SobDefinitionDesc def;
      def.name = line.words[1];
      for (const std::string& word : items)
        if (!ReadDefinitionItem(d, line, word, def)) return false;
      sob.set.definitions.push_back(std::move(def));
      sob.definitionLines.push_back(&line);
    }
  }
  return true;
}

// Every record the smart objects name by kind must be described: the game would leave such a
// reference out.
bool CheckNames(const Description& d, const Line& line, const std::vector<std::string>& names,
                const std::map<std::string, const Line*>& described, const char* kind) {
  for (const std::string& name : names) {
    if (!described.count(name)) return d.Fail(line, std::string("no ") + kind + " " + name);
  }
  return true;
}

bool CheckSmartObjectNames(const Description& d, const SmartObjects& sob) {
  for (size_t i = 0; i < sob.set.transitions.size(); ++i) {
    if (!CheckNames(d, *sob.transitionLines[i], {sob.set.transitions[i].toState}, sob.states, "sobstate")) return false;
  }
  for (size_t i = 0; i < sob.set.states.size(); ++i) {
    const tools::SobStateDesc& state = sob.set.states[i];
    if (!CheckNames(d, *sob.stateLines[i], state.lods, sob.lods, "soblod") ||
        !CheckNames(d, *sob.stateLines[i], state.transitions, sob.transitions, "sobtransition"))
      return false;
  }
  for (size_t i = 0; i < sob.set.definitions.size(); ++i) {
    const tools::SobDefinitionDesc& def = sob.set.definitions[i];
    if (!CheckNames(d, *sob.definitionLines[i], def.states, sob.states, "sobstate") ||
        !CheckNames(d, *sob.definitionLines[i], def.thresholds, sob.thresholds, "sobthreshold"))
      return false;
  }
  return true;
}

// A smart object is a definition with its states: a definition without a state, or states,
// transitions and thresholds that no definition holds, would leave the level's objects inert.
bool CheckSmartObjectsComplete(const Description& d, const SmartObjects& sob) {
  for (size_t i = 0; i < sob.set.definitions.size(); ++i) {
    if (sob.set.definitions[i].states.empty())
      return d.Fail(*sob.definitionLines[i], "smartobject " + sob.set.definitions[i].name + " names no state");
  }
  if (!sob.set.definitions.empty()) return true;
  for (const auto* names : {&sob.states, &sob.transitions, &sob.thresholds, &sob.lods}) {
    if (!names->empty()) {
      const Line& line = *names->begin()->second;
      return d.Fail(line, line.words[0] + " " + line.words[1] + ", but no smartobject definition holds it");
    }
  }
  return true;
}

// The level's animation bank: a soldier standing, walking and sagging, two seconds each at 30 keys
// per second. Standing breathes through the spine; walking swings the legs about their hip axis
// and moves the root forward at 1.2 m/s; sagging holds everything from the spine up lower and
// further forward, still.
std::vector<tools::AnimationDesc> SoldierAnimations() {
  constexpr int kKeys = 61;
  constexpr float kPi = 3.14159265f;
  auto animation = [](const char* name) {
    tools::AnimationDesc a;
    a.crc = Qel::CRC32::CalcString(name);
    a.duration = float(kKeys - 1) / 30.0f;
    for (int k = 0; k < kKeys; ++k) a.frames.push_back(uint16_t(k));
    return a;
  };
  auto joint = [](const char* name, auto rotation, auto translation) {
    tools::AnimJointDesc j;
    j.crc = Qel::CRC32::CalcString(name);
    for (int k = 0; k < kKeys; ++k) {
      const float t = float(k) / 30.0f;
      j.rotation.push_back(rotation(t));
      j.translation.push_back(translation(t));
    }
    return j;
  };
  auto about = [](float x, float y, float z, float angle) {
    return tools::RotationKey{x * std::sin(angle / 2), y * std::sin(angle / 2), z * std::sin(angle / 2),
                              std::cos(angle / 2)};
  };
  tools::AnimationDesc idle = animation("idle");
  idle.joints.push_back(joint(
      "character_root",
      [](float) {
        return tools::RotationKey{0, 0, 0, 1};
      },
      [](float) { return CVector3(0, 0, 0); }));
  idle.joints.push_back(joint(
      "JO_spine", [&](float t) { return about(1, 0, 0, 0.03f * std::sin(kPi * t)); },
      [](float t) { return CVector3(0, 0, 1.0f + 0.005f * std::sin(kPi * t)); }));
  tools::AnimationDesc walk = animation("walk");
  walk.joints.push_back(joint(
      "character_root",
      [](float) {
        return tools::RotationKey{0, 0, 0, 1};
      },
      [](float t) { return CVector3(0, 1.2f * t, 0.02f * std::fabs(std::sin(2 * kPi * t))); }));
  for (const auto& [name, phase] : {std::pair{"JO_leg_L", 0.0f}, std::pair{"JO_leg_R", kPi}}) {
    walk.joints.push_back(joint(
        name, [&, phase = phase](float t) { return about(1, 0, 0, 0.5f * std::sin(2 * kPi * t + phase)); },
        [](float) { return CVector3(0, 0, 0.9f); }));
  }
  tools::AnimationDesc sag = animation("idle_sag");
  sag.joints.push_back(joint(
      "character_root",
      [](float) {
        return tools::RotationKey{0, 0, 0, 1};
      },
      [](float) { return CVector3(0, 0, 0); }));
  constexpr float kSpineHeight = 1.0f;
  for (const tools::SkinnedJoint& rest : tools::SoldierJoints()) {
    if (rest.at.z < kSpineHeight) continue;
    const CVector3 sagged(rest.at.x, rest.at.y + 0.04f, rest.at.z - 0.07f);
    sag.joints.push_back(joint(
        rest.name,
        [](float) {
          return tools::RotationKey{0, 0, 0, 1};
        },
        [sagged](float) { return sagged; }));
  }
  return {idle, walk, sag};
}

// What a soldier plays at a cover and at its hit-reaction rig, by the protocol the tactics and the
// weapon controller ask for: crouched ones play the sag once, standing ones the idle once, so each ends
// and the soldier goes on to its next action there.
struct SoldierCoverState {
  const char* protocol;
  bool crouched;
};
constexpr SoldierCoverState kSoldierCoverStates[] = {
    // Stepping in behind the low cover and out again (the cover's entry and exit animations).
    {"cover_low_in", true},
    {"cover_low_out", false},
    {"CROUCH", true},
    {"STAND", false},
    {"CROUCH-PEEK-OVER", true},
    {"CROUCH-PEEK-LEFT", true},
    {"CROUCH-PEEK-RIGHT", true},
    {"STAND-PEEK-LEFT", false},
    {"STAND-PEEK-RIGHT", false},
    {"CROUCH-MOVE-LEFT", true},
    {"CROUCH-MOVE-RIGHT", true},
    {"CROUCH-OVER-FIRE-START", false},
    {"CROUCH-LEFT-FIRE-START", true},
    {"CROUCH-RIGHT-FIRE-START", true},
    {"STAND-LEFT-FIRE-START", false},
    {"STAND-RIGHT-FIRE-START", false},
    {"CROUCH-RELOAD", true},
    {"STAND-RELOAD", false},
    {"NONCOVER-STAND-FIRE-START", false},
    {"NONCOVER-STAND-RELOAD", false},
    // The hit reaction rig's: a flinch and a fall, each played once.
    {"HIT_REACT", true},
    {"DEATH_REACT", true},
};

// The soldier's state file: standing idle and walking, each an animation of the level's bank
// played over and over, and the stationary idle a soldier plays at its rig: a blend of the sag
// (at 0) and the idle (at 1) by the soldier's health, so a soldier stands up and breathes the
// straighter the healthier it is. The blend's value is a script of the scripting state's health
// query, reached at once (a fade time of 0). Then the states of cover (kSoldierCoverStates).
tools::StateDesc SoldierStates() {
  tools::StateDesc state;
  constexpr uint32_t kForever = 0xFFFF;
  const uint32_t idle = Qel::CRC32::CalcString("idle");
  tools::StateNodePtr byHealth =
      tools::StateCompound(tools::StateOperator::kLinearBlendEx,
                           {{.child = tools::StateAnimation(Qel::CRC32::CalcString("idle_sag"), kForever, kForever)},
                            {.child = tools::StateAnimation(idle, kForever, kForever)}},
                           {"GetHealthPercentage()", "GetHealthPercentage()", "0"});
  byHealth->elements = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  state.substates = {{"idle", tools::StateAnimation(idle, kForever, kForever)},
                     {"walk", tools::StateAnimation(Qel::CRC32::CalcString("walk"), kForever, kForever)},
                     {"NONCOVER-STAND-IDLE", byHealth}};
  for (const SoldierCoverState& cover : kSoldierCoverStates) {
    const uint32_t animation = cover.crouched ? Qel::CRC32::CalcString("idle_sag") : idle;
    state.substates.push_back({cover.protocol, tools::StateAnimation(animation)});
  }
  return state;
}

// The "Locomotion" package the AI's walks play: its run and walk cycles are both the soldier's
// walk, whose root covers 2.4 units in its 2 s, so the bank measures its speeds from it.
std::vector<tools::LocomotionClipDesc> SoldierLocomotionClips() {
  std::vector<tools::LocomotionClipDesc> clips(2);
  clips[0].name = "RUN";
  clips[1].name = "WALK";
  for (tools::LocomotionClipDesc& clip : clips) clip.animation = Qel::CRC32::CalcString("walk");
  return clips;
}

// --- level_a.txt: the rifle's and its hands' animations ----------------------------------

// The rifle's first-person model: its root at the right hand's grip, the bolt that works back
// and forth as it fires and reloads, and the muzzle ("JO_fire") its shots leave from and its
// flash hangs at.
const tools::SkinnedJoint kRifleJoints[] = {
    {"character_root", {0.0f, 0.0f, 0.0f}}, {"JO_bolt", {0.03f, 0.25f, 0.05f}}, {"JO_fire", {0.0f, 0.7f, 0.05f}}};

// The arms' joints that hold the rifle, where they stand at rest (writers/armsmodel.cpp).
const tools::SkinnedJoint kRifleGripR = {"JO_object_R", {0.15f, 0.46f, 1.42f}};
const tools::SkinnedJoint kRifleGripL = {"JO_hand_L", {-0.1f, 0.52f, 1.4f}};

// The shot's cue on the rifle's fire, and the reload's on its reload: the rifle's object hears
// both and shoots, or fills the clip from the reserve.
constexpr uint16_t kShootCue = 0xC804;
constexpr uint16_t kReloadCue = 0xC806;
// How many times a looping clip plays: as good as for ever.
constexpr uint32_t kLoopForever = 0xFFFF;
constexpr float kKeysPerSecond = 30.0f;

// A clip of `keys` keys at 30 a second whose joints stand at their rest place moved by `offset`
// (seconds from the start, the clip's length) and are never turned.
using RifleOffset = CVector3 (*)(float t, float length);
tools::AnimationDesc RifleClip(const char* name, int keys,
                               std::initializer_list<std::pair<const tools::SkinnedJoint*, RifleOffset>> joints) {
  tools::AnimationDesc clip;
  clip.crc = Qel::CRC32::CalcString(name);
  clip.duration = float(keys - 1) / kKeysPerSecond;
  for (int k = 0; k < keys; ++k) clip.frames.push_back(uint16_t(k));
  for (const auto& [joint, offset] : joints) {
    tools::AnimJointDesc channel;
    channel.crc = Qel::CRC32::CalcString(joint->name);
    for (int k = 0; k < keys; ++k) {
      const CVector3 by = offset(float(k) / kKeysPerSecond, clip.duration);
      channel.rotation.push_back(tools::RotationKey{0, 0, 0, 1});
      channel.translation.push_back(CVector3(joint->at.x + by.x, joint->at.y + by.y, joint->at.z + by.z));
    }
    clip.joints.push_back(std::move(channel));
  }
  return clip;
}

// Half a sine over the clip: 0 at both ends, 1 at its middle.
float RifleSwing(float t, float length) { return length > 0.0f ? std::sin(3.14159265f * t / length) : 0.0f; }

// The rifle and the hands at rest; the recoil of a shot, the bolt worked back; the left hand down
// to the clip and back, the bolt open meanwhile; the hands coming up into view, and going down.
std::vector<tools::AnimationDesc> RifleAnimations() {
  constexpr auto rest = [](float, float) { return CVector3(0, 0, 0); };
  constexpr auto recoil = [](float t, float length) { return CVector3(0, -0.04f * RifleSwing(t, length), 0.01f); };
  constexpr auto bolt = [](float t, float length) { return CVector3(0, -0.06f * RifleSwing(t, length), 0); };
  constexpr auto toTheClip = [](float t, float length) { return CVector3(0, -0.1f, -0.15f * RifleSwing(t, length)); };
  constexpr auto raise = [](float t, float length) { return CVector3(0, 0, -0.3f * (1.0f - t / length)); };
  constexpr auto lower = [](float t, float length) { return CVector3(0, 0, -0.3f * t / length); };
  const tools::SkinnedJoint* boltJoint = &kRifleJoints[1];
  return {
      RifleClip("rifle_idle", 31, {{boltJoint, rest}}),
      RifleClip("rifle_fire", 13, {{boltJoint, bolt}}),
      RifleClip("rifle_reload", 37, {{boltJoint, bolt}}),
      RifleClip("rifle_hands_idle", 31, {{&kRifleGripR, rest}, {&kRifleGripL, rest}}),
      RifleClip("rifle_hands_fire", 10, {{&kRifleGripR, recoil}, {&kRifleGripL, recoil}}),
      RifleClip("rifle_hands_reload", 37, {{&kRifleGripR, rest}, {&kRifleGripL, toTheClip}}),
      RifleClip("rifle_hands_raise", 13, {{&kRifleGripR, raise}, {&kRifleGripL, raise}}),
      RifleClip("rifle_hands_lower", 13, {{&kRifleGripR, lower}, {&kRifleGripL, lower}}),
  };
}

// The level's animation bank: the soldier's, then the rifle's and its hands'.
std::vector<tools::AnimationDesc> LevelAnimations() {
  std::vector<tools::AnimationDesc> all = SoldierAnimations();
  for (tools::AnimationDesc& clip : RifleAnimations()) all.push_back(std::move(clip));
  return all;
}

tools::StateNodePtr RifleOnce(const char* clip, std::vector<tools::StateEventDesc> events = {}) {
  return tools::StateAnimation(Qel::CRC32::CalcString(clip), 1, 1, std::move(events));
}

// A clip played once and then its message: the message tells the script that asked for it that
// it is done.
tools::StateNodePtr RifleOnceThenDone(const char* clip) {
  return tools::StateCompound(tools::StateOperator::kSequence,
                              {{.child = RifleOnce(clip)}, {.child = tools::StateMessage()}});
}

// The rifle's state file ("rifle", the rifle's animation folder): at rest over and over, the shot
// with its cue on the first frame, and the reload with its cue as the bolt closes. The model's
// animations start over until the script asks for the next, which it does when the hands' are
// done: its fire outlasts the hands' so that it cues no second shot.
tools::StateDesc RifleStates() {
  tools::StateDesc state;
  state.substates = {
      {"Idle", tools::StateAnimation(Qel::CRC32::CalcString("rifle_idle"), kLoopForever, kLoopForever)},
      {"Fire", RifleOnce("rifle_fire", {{.frame = 0, .kind = kShootCue}})},
      {"Reload", RifleOnce("rifle_reload", {{.frame = 27, .kind = kReloadCue}})},
  };
  return state;
}

// The hands' state file (the folder's name and "Hands"): what the rifle's script plays on the
// arms, each (but the rest) ending in the message the script waits for.
tools::StateDesc RifleHandsStates() {
  tools::StateDesc state;
  state.substates = {
      {"Idle", tools::StateAnimation(Qel::CRC32::CalcString("rifle_hands_idle"), kLoopForever, kLoopForever)},
      {"Fire", RifleOnceThenDone("rifle_hands_fire")},
      {"Reload", RifleOnceThenDone("rifle_hands_reload")},
      {"Raise", RifleOnceThenDone("rifle_hands_raise")},
      {"Lower", RifleOnceThenDone("rifle_hands_lower")},
  };
  return state;
}

// --- level_a.txt: the smoke image ---------------------------------------------------------

// A puff of smoke for the level's particle effects: a soft disc, white, its edge frayed by value
// noise of a fixed seed, in one RGBA8 image of an image archive.
std::vector<uint8_t> SmokeImageArchive() {
  constexpr int kSide = 32;
  constexpr int kCells = 8;  // noise lattice cells across the image
  constexpr uint32_t kSmokeFormatRGBA8 = 0x6;
  uint32_t seed = 0x5EED5A0Cu;
  float lattice[kCells + 1][kCells + 1];
  for (auto& row : lattice)
    for (float& v : row) {
      seed = seed * 1664525u + 1013904223u;
      v = float(seed >> 8) / float(1u << 24);
    }
  auto noise = [&](float x, float y) {
    const int ix = std::min(int(x), kCells - 1), iy = std::min(int(y), kCells - 1);
    const float fx = x - float(ix), fy = y - float(iy);
    const float top = lattice[iy][ix] + (lattice[iy][ix + 1] - lattice[iy][ix]) * fx;
    const float bottom = lattice[iy + 1][ix] + (lattice[iy + 1][ix + 1] - lattice[iy + 1][ix]) * fx;
    return top + (bottom - top) * fy;
  };
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const float dx = (float(x) + 0.5f) / kSide * 2.0f - 1.0f, dy = (float(y) + 0.5f) / kSide * 2.0f - 1.0f;
      const float n = noise((float(x) + 0.5f) * kCells / kSide, (float(y) + 0.5f) * kCells / kSide);
      const float edge = 1.0f - std::sqrt(dx * dx + dy * dy) / (0.75f + 0.25f * n);
      const float cover = std::clamp(edge * 1.6f, 0.0f, 1.0f) * (0.7f + 0.3f * n);
      const auto grey = uint8_t(200 + 55 * n);
      rgba.insert(rgba.end(), {grey, grey, grey, uint8_t(255.0f * cover)});
    }
  tools::ShpgImage image;
  image.name = "smok";
  image.id = 0x16;  // RGBA8
  image.width = image.height = kSide;
  image.pixels = tools::EncodeGXTexture(kSmokeFormatRGBA8, rgba, kSide, kSide);
  return tools::WriteShpg({image});
}

// The largest surface-type index a "surface" line may give: the world's shapes name theirs in
// 16 bits, but a level needs only a few.
constexpr int kMaxSurfaceIndex = 255;

// surface INDEX decal=NAME: the decal type a bullet leaves on the world's triangles of that
// surface type, an entry of the shared collision's material list.
bool ReadSurfaceLine(const Description& d, const Line& line, std::vector<std::array<uint32_t, 4>>& materials) {
  constexpr const char* kUsage = "surface INDEX decal=NAME";
  int32_t index = 0;
  if (line.words.size() != 3 || !ParseInt(line.words[1], index)) return d.Fail(line, kUsage);
  if (index < 0 || index > kMaxSurfaceIndex)
    return d.Fail(line, "the surface index must be 0.." + std::to_string(kMaxSurfaceIndex));
  const std::string& item = line.words[2];
  if (!item.starts_with("decal=") || item.size() == 6) return d.Fail(line, kUsage);
  if (materials.size() <= size_t(index)) materials.resize(size_t(index) + 1, {0, 0, 0, 0});
  materials[size_t(index)][2] = Id(item.substr(6));  // filter word, flags and sound, decal, particle
  return true;
}

bool BuildStream(const fs::path& folder, std::vector<uint8_t>& out) {
  Description d;
  if (!d.Read(folder / "level_a.txt")) return false;
  Properties properties;
  bool propertiesBuilt = false;
  std::vector<tools::StreamResource> resources;
  SmartObjects smartObjects;
  // Fields belong to the resource or asset just above them, not to a smart-object record.
  bool fieldsGoToResource = false;
  // The shared collision's material list is written once every "surface" line is read.
  std::vector<std::array<uint32_t, 4>> surfaces;
  std::optional<size_t> sharedCollision;
  for (const Line& line : d.Lines()) {
    const std::string& what = line.words[0];
    if (what == "surface") {
      if (!ReadSurfaceLine(d, line, surfaces)) return false;
      fieldsGoToResource = false;
      continue;
    }
    if (IsSmartObjectItem(what)) {
      if (!ReadSmartObjectLine(d, line, smartObjects)) return false;
      fieldsGoToResource = false;
      continue;
    }
    const bool isField = what != "resource" && what != "asset";
    if (isField && !fieldsGoToResource) return d.Fail(line, "a field needs its resource first");
    fieldsGoToResource = true;
    if (what == "resource") {
      if (line.words.size() != 3) return d.Fail(line, "resource TYPE ID");
      resources.push_back({Id(line.words[2]), Id(line.words[1]), {}});
    } else if (what == "asset") {
      // asset TYPE NAME CONTENT: the property block or the prop tree of props.txt, the shared
      // compartment's image or collision (empty: the level's world is streamed), the level's
      // animation bank, a sheet of HUD art, the smoke image of its particle effects, the
      // navigation block of navigation.txt, the player's arms (writers/armsmodel.h), the
      // soldier's body, states, rifle and pack (writers/soldiermodel.h), the locomotion package,
      // the rifle's skeleton and its and its hands' states, the image of the characters' blob
      // shadow or of the bullet holes, the rifle's muzzle flash (mkdisc/effectimages.h), the
      // vehicle tuning document of vehicles.txt, or the scout car's and the tank's skeleton and
      // skinned model and the texture archive they share (writers/vehiclelooks.h).
      if (line.words.size() != 4)
        return d.Fail(line,
                      "asset TYPE NAME "
                      "properties|proptree|sharedimage|sharedcollision|animations|hudart-SHEET|smokeimage|navigation|"
                      "armsskeleton|armsmodel|armstextures|soldierskeleton|soldiermodel|soldiertextures|"
                      "soldierhitboxes|soldierstates|soldierrifle|soldierpack|"
                      "rifleskeleton|riflestates|riflehandsstates|shadowimage|bulletholeimage|rifleflash|"
                      "vehicletuning|carskeleton|carmodel|tankskeleton|tankmodel|vehicletextures");
      const std::string& content = line.words[3];
      std::vector<uint8_t> data;
      if (content == "properties" || content == "proptree") {
        if (!propertiesBuilt && !BuildProperties(folder / "props.txt", properties)) return false;
        propertiesBuilt = true;
        data = content == "properties" ? properties.block : properties.tree;
      } else if (content == "sharedimage") {
        data = tools::WriteCompartmentImage({});
      } else if (content == "sharedcollision") {
        sharedCollision = resources.size();  // its material list is written at the end
      } else if (content == "animations") {
        data = tools::WriteAnimationBank(LevelAnimations());
      } else if (content.starts_with("hudart-")) {  // a sheet of HUD art (mkdisc/hudart.h)
        if (!HudArtSheet(content.substr(7), data)) return d.Fail(line, "no HUD sheet " + content);
      } else if (content == "smokeimage") {
        data = SmokeImageArchive();
      } else if (content == "navigation") {
        if (!BuildNavigation(folder / "navigation.txt", data)) return false;
      } else if (content == "armsskeleton") {
        data = tools::ArmsSkeleton();
      } else if (content == "armsmodel") {
        data = tools::ArmsModel();
      } else if (content == "armstextures") {
        data = tools::ArmsTextures();
      } else if (content == "soldierskeleton") {
        data = tools::SoldierSkeleton();
      } else if (content == "soldiermodel") {
        data = tools::SoldierModel();
      } else if (content == "soldiertextures") {
        data = tools::SoldierTextures();
      } else if (content == "soldierhitboxes") {
        data = tools::SoldierHitBoxes();
      } else if (content == "soldierstates") {
        data = tools::WriteAnimationState(SoldierStates());
      } else if (content == "soldierrifle") {
        data = tools::SoldierRifleMesh();
      } else if (content == "soldierpack") {
        data = tools::SoldierPackMesh();
      } else if (content == "locomotion") {
        data = tools::WriteLocomotionState(SoldierLocomotionClips());
      } else if (content == "rifleskeleton") {
        data = tools::FlatSkeleton(kRifleJoints);
      } else if (content == "riflestates") {
        data = tools::WriteAnimationState(RifleStates());
      } else if (content == "riflehandsstates") {
        data = tools::WriteAnimationState(RifleHandsStates());
      } else if (content == "shadowimage") {
        data = ShadowImageArchive();
      } else if (content == "bulletholeimage") {
        data = BulletHoleImageArchive();
      } else if (content == "rifleflash") {
        data = RifleFlashMesh();
      } else if (content == "vehicletuning") {
        if (!BuildVehicleTuning(folder / "vehicles.txt", data)) return false;
      } else if (content == "carskeleton") {
        data = tools::ScoutCarSkeleton();
      } else if (content == "carmodel") {
        data = tools::ScoutCarModel();
      } else if (content == "tankskeleton") {
        data = tools::TankSkeleton();
      } else if (content == "tankmodel") {
        data = tools::TankModel();
      } else if (content == "vehicletextures") {
        data = tools::VehicleTextures();
      } else {
        return d.Fail(line, "unknown asset content " + content);
      }
      resources.push_back({Id(line.words[2]), Id(line.words[1]), {tools::AssetField(0, data)}});
    } else {
      if (!ReadField(d, line, resources.back())) return false;
    }
  }
  // The shared compartment has no triangles of its own (the world is streamed); its collision
  // carries the surface types the streamed world's triangles name.
  if (sharedCollision) {
    tools::CdbDesc shared;
    shared.materials = surfaces;
    resources[*sharedCollision].fields = {tools::AssetField(0, tools::WriteCollisionData(shared))};
  } else if (!surfaces.empty()) {
    return d.FailAtEnd("surface lines need an asset line of content sharedcollision");
  }
  // The smart objects come last, after the assets they name; their definitions link at the end
  // of the last one.
  if (!CheckSmartObjectNames(d, smartObjects)) return false;
  if (!CheckSmartObjectsComplete(d, smartObjects)) return false;
  // Without its property block a level has no triggers, objects or player start at all.
  if (!propertiesBuilt) return d.FailAtEnd("the level has no property block (an asset line of content properties)");
  if (properties.smartObjectLine && smartObjects.set.definitions.empty()) {
    std::fprintf(stderr, "mkdisc: %s:%d: a record of class %s, but %s defines no smartobject\n",
                 (folder / "props.txt").c_str(), properties.smartObjectLine, kSmartObjectClass,
                 (folder / "level_a.txt").c_str());
    return false;
  }
  for (tools::StreamResource& r : tools::SmartObjectResources(smartObjects.set)) resources.push_back(std::move(r));
  out = tools::WriteResourceStream(resources);
  return true;
}

// --- world.txt --------------------------------------------------------------------------------

// Cells a grid may have along one side: far more than a level streams.
constexpr int kMaxGridSide = 256;

// A box's eight corners: bit 0 selects the high X, bit 1 the high Y, bit 2 the high Z.
constexpr uint16_t kBoxFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                       {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
// A ramp's six corners: the floor's four as a box's, then the high edge over X max at low and
// high Y. It rises along X.
constexpr uint16_t kRampFaces[8][3] = {{0, 2, 3}, {0, 3, 1}, {0, 4, 5}, {0, 5, 2},
                                       {1, 3, 5}, {1, 5, 4}, {0, 1, 4}, {2, 5, 3}};

bool AddShape(const Description& d, const Line& line, tools::CdbDesc& cdb) {
  const bool box = line.words[0] == "box";
  std::vector<float> v;
  if (line.words.size() != 8 || !Floats(line, 1, v)) {
    return d.Fail(line, box ? "box X0 Y0 Z0 X1 Y1 Z1 SURFACE" : "ramp X0 Y0 X1 Y1 ZLOW ZHIGH SURFACE");
  }
  if (!WholeIn(v[6], 0, 0xffff)) return d.Fail(line, "the surface must be a whole number 0..65535");
  const bool ordered = box ? v[0] <= v[3] && v[1] <= v[4] && v[2] <= v[5] : v[0] <= v[2] && v[1] <= v[3];
  if (!ordered) return d.Fail(line, "each low corner value must not exceed its high one");
  const uint16_t surface = uint16_t(v[6]);
  const size_t base = cdb.vertices.size();
  if (base + 8 > 0xffff) return d.Fail(line, "too many vertices");
  std::span<const uint16_t[3]> faces = kBoxFaces;
  if (box) {
    for (int c = 0; c < 8; ++c) cdb.vertices.push_back({c & 1 ? v[3] : v[0], c & 2 ? v[4] : v[1], c & 4 ? v[5] : v[2]});
  } else {
    for (int c = 0; c < 4; ++c) cdb.vertices.push_back({c & 1 ? v[2] : v[0], c & 2 ? v[3] : v[1], v[4]});
    cdb.vertices.push_back({v[2], v[1], v[5]});
    cdb.vertices.push_back({v[2], v[3], v[5]});
    faces = kRampFaces;
  }
  for (const auto& f : faces)
    cdb.triangles.push_back({{uint16_t(base + f[0]), uint16_t(base + f[1]), uint16_t(base + f[2])}, surface});
  return true;
}

bool BuildArchive(const fs::path& folder, const std::string& level, std::vector<uint8_t>& out) {
  Description d;
  if (!d.Read(folder / "world.txt")) return false;
  tools::CompStreamDataDesc stream;
  tools::CdbDesc cdb;
  std::string collision;
  std::vector<WorldItem> items;
  int gridLine = 0;
  for (const Line& line : d.Lines()) {
    const std::string& what = line.words[0];
    std::vector<float> v;
    if (what == "fade") {
      if (line.words.size() != 3 || !Floats(line, 1, v)) return d.Fail(line, "fade START END");
      if (v[0] < 0 || v[0] > v[1]) return d.Fail(line, "the fade needs 0 <= START <= END");
      stream.viewFadeStart = v[0], stream.viewFadeEnd = v[1];
    } else if (what == "grid") {
      if (line.words.size() != 8 || !Floats(line, 1, v)) return d.Fail(line, "grid SIZE NUMX NUMY MINX MINY MAXX MAXY");
      if (v[0] <= 0 || !WholeIn(v[1], 1, kMaxGridSide) || !WholeIn(v[2], 1, kMaxGridSide))
        return d.Fail(line,
                      "the grid needs SIZE above 0 and NUMX, NUMY whole numbers 1.." + std::to_string(kMaxGridSide));
      // The cells tile the grid's extent exactly.
      if (std::fabs(v[5] - v[3] - v[0] * v[1]) > 1e-3f * v[0] || std::fabs(v[6] - v[4] - v[0] * v[2]) > 1e-3f * v[0])
        return d.Fail(line, "the extent MAXX-MINX, MAXY-MINY must be SIZE times NUMX, NUMY");
      gridLine = line.number;
      stream.cellSize = v[0], stream.numX = int(v[1]), stream.numY = int(v[2]);
      stream.minX = v[3], stream.minY = v[4], stream.maxX = v[5], stream.maxY = v[6];
    } else if (what == "base" || what == "cell") {
      if (line.words.size() != 3) return d.Fail(line, what + " CPT RTC");
      if (what == "base") {
        stream.baseCpt = line.words[1], stream.baseRtc = line.words[2];
      } else {
        stream.cells.push_back({line.words[1], line.words[2]});
      }
    } else if (what == "collision") {
      if (line.words.size() != 2) return d.Fail(line, "collision NAME");
      collision = line.words[1];
    } else if (what == "box" || what == "ramp") {
      if (!AddShape(d, line, cdb)) return false;
      WorldItem item;
      item.ramp = what == "ramp";
      Floats(line, 1, v);
      std::copy(v.begin(), v.begin() + 6, item.v.begin());
      items.push_back(item);
    } else {
      return d.Fail(line, "unknown item " + what);
    }
  }
  if (gridLine && !stream.cells.empty() && stream.cells.size() != size_t(stream.numX) * size_t(stream.numY)) {
    std::fprintf(stderr, "mkdisc: %s:%d: the grid of %d x %d needs %d cells, not %zu\n", (folder / "world.txt").c_str(),
                 gridLine, stream.numX, stream.numY, stream.numX * stream.numY, stream.cells.size());
    return false;
  }
  // The world finds its collision by the level's numbers in the name.
  if (collision.find(level + "_C_C0.cdb") == std::string::npos) {
    std::fprintf(stderr, "mkdisc: %s: the collision name must hold %s_C_C0.cdb\n", (folder / "world.txt").c_str(),
                 level.c_str());
    return false;
  }
  if (stream.baseCpt.empty()) {
    std::fprintf(stderr, "mkdisc: %s: no base compartment\n", (folder / "world.txt").c_str());
    return false;
  }
  // The base compartment draws nothing of its own; each cell draws what lies in it.
  const WorldCompartment base = BuildWorldCompartment({}, 0, 0, 0, 0);
  tools::RezGroupDesc group;
  const std::string xml = tools::WriteCompStreamDataXml(stream);
  group.entries.push_back({"comp_stream_data.xml", std::vector<uint8_t>(xml.begin(), xml.end())});
  group.entries.push_back({stream.baseCpt, base.image});
  group.entries.push_back({stream.baseRtc, base.render});
  for (size_t i = 0; i < stream.cells.size(); ++i) {
    const tools::CompStreamCellDesc& cell = stream.cells[i];
    // Row by row, X fastest.
    const float x0 = stream.minX + stream.cellSize * float(i % size_t(std::max(stream.numX, 1)));
    const float y0 = stream.minY + stream.cellSize * float(i / size_t(std::max(stream.numX, 1)));
    const WorldCompartment c = BuildWorldCompartment(items, x0, y0, x0 + stream.cellSize, y0 + stream.cellSize);
    if (!cell.cpt.empty()) group.entries.push_back({cell.cpt, c.image});
    if (!cell.rtc.empty()) group.entries.push_back({cell.rtc, c.render});
  }
  group.entries.push_back({collision, tools::WriteCollisionData(cdb)});
  out = tools::WriteRezArchive({group});
  return true;
}

}  // namespace

bool BuildLevel(const fs::path& folder, const std::string& level, LevelFiles& out) {
  return BuildStream(folder, out.stream) && BuildArchive(folder, level, out.archive);
}

}  // namespace mkdisc
