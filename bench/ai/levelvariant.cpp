#include "levelvariant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "corelib/crc32.h"
#include "gamescripts/scriptclass.h"
#include "tools/mkdisc/description.h"

namespace fs = std::filesystem;

namespace aibench {
namespace {

using mkdisc::Description;
using mkdisc::Line;
using mkdisc::ParseFloat;

// Copies stand this far apart and this far from anything else placed, so that they neither
// spawn into each other nor into a vehicle or a crate.
constexpr float kSpacing = 2.0f;
constexpr float kClearOfObjects = 4.0f;
// ... and this far from the walls and the edge of the world.
constexpr float kClearOfWalls = 1.0f;
// A box whose top stands higher than this above a soldier's feet is in its way.
constexpr float kStepHeight = 0.3f;
// The rings of places tried around the first soldier.
constexpr int kMostRings = 20;

// The level's pools that every soldier takes from, by their field ids in the level data.
struct PoolRule {
  uint32_t field;
  const char* what;
  int perAddedSoldier;  // slots each copy adds to the pool as the level sizes it
  bool atLeastAll;      // the pool also holds at least every soldier
};
constexpr PoolRule kSoldierPools[] = {
    {0x9598F4C0, "soldiers at once", 0, true},
    {0x74656267, "skinned render nodes", 1, false},
    {0x12C8AABD, "rigid render nodes (weapon and pack)", 2, false},
    {0x26924DAC, "soldiers alive at once", 0, true},
};

struct Place {
  float x = 0, y = 0, z = 0;
};

float Distance2D(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A name's id as the level sources write it: a number (0x for hexadecimal), else its CRC-32.
uint32_t FieldId(const std::string& text) {
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return uint32_t(std::strtoul(text.c_str(), nullptr, 0));
  return Qel::CRC32::CalcString(text.c_str());
}

std::string JoinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

std::string FormatNumber(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// A placed record of props.txt: its "record" or "object" line and, for an object, the property
// lines after it.
struct PlacedRecord {
  std::vector<Line> lines;
  Place at;
};

bool IsPlacement(const Line& line) {
  return (line.words[0] == "record" || line.words[0] == "object") && line.words.size() >= 6;
}

bool IsSoldierRecord(const PlacedRecord& r) {
  return Qel::CRC32::CalcString(r.lines.front().words[2].c_str()) == ScriptClassKey::kSpawnNpc;
}

std::vector<PlacedRecord> PlacedRecords(const std::vector<Line>& lines) {
  std::vector<PlacedRecord> records;
  bool inObject = false;  // property lines now belong to the last record
  for (const Line& line : lines) {
    if (line.words[0] == "property") {
      if (inObject) records.back().lines.push_back(line);
      continue;
    }
    inObject = false;
    if (!IsPlacement(line)) continue;
    PlacedRecord r{{line}, {}};
    // A bad position is the disc builder's to name.
    if (!ParseFloat(line.words[3], r.at.x) || !ParseFloat(line.words[4], r.at.y) || !ParseFloat(line.words[5], r.at.z))
      continue;
    inObject = line.words[0] == "object";
    records.push_back(std::move(r));
  }
  return records;
}

// A copy of the record named `name`, standing at `at`.
std::string CopyOf(const PlacedRecord& r, const std::string& name, const Place& at) {
  std::vector<std::string> head = r.lines.front().words;
  head[1] = name;
  head[3] = FormatNumber(at.x);
  head[4] = FormatNumber(at.y);
  head[5] = FormatNumber(at.z);
  std::string text = JoinWords(head) + '\n';
  for (size_t i = 1; i < r.lines.size(); ++i) text += JoinWords(r.lines[i].words) + '\n';
  return text;
}

// Where soldiers can stand in the world: its extent, and the footprints of what rises from it.
struct Ground {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool hasExtent = false;
  struct Footprint {
    float x0, y0, x1, y1;
  };
  std::vector<Footprint> obstacles;
};

// world.txt's grid, boxes and ramps; items it does not know are not in the way.
Ground ReadGround(const std::vector<Line>& lines, float feet) {
  Ground g;
  for (const Line& line : lines) {
    std::vector<float> v;
    for (size_t i = 1; i < line.words.size(); ++i) {
      float f = 0;
      if (!ParseFloat(line.words[i], f)) break;
      v.push_back(f);
    }
    const std::string& what = line.words[0];
    if (what == "grid" && v.size() >= 7) {
      g.minX = v[3], g.minY = v[4], g.maxX = v[5], g.maxY = v[6];
      g.hasExtent = true;
    } else if (what == "box" && v.size() >= 6 && std::max(v[2], v[5]) > feet + kStepHeight) {
      g.obstacles.push_back({std::min(v[0], v[3]), std::min(v[1], v[4]), std::max(v[0], v[3]), std::max(v[1], v[4])});
    } else if (what == "ramp" && v.size() >= 4) {
      g.obstacles.push_back({std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])});
    }
  }
  return g;
}

bool StandsFree(const Ground& g, const Place& p) {
  if (g.hasExtent && (p.x < g.minX + kClearOfWalls || p.x > g.maxX - kClearOfWalls || p.y < g.minY + kClearOfWalls ||
                      p.y > g.maxY - kClearOfWalls))
    return false;
  return std::none_of(g.obstacles.begin(), g.obstacles.end(), [&](const Ground::Footprint& f) {
    return p.x > f.x0 - kClearOfWalls && p.x < f.x1 + kClearOfWalls && p.y > f.y0 - kClearOfWalls &&
           p.y < f.y1 + kClearOfWalls;
  });
}

// Up to `count` free places on square rings around `centre`, nearest ring first, each ring
// walked in the same order every time.
std::vector<Place> SpreadPlaces(const Place& centre, int count, const Ground& ground,
                                const std::vector<Place>& soldiers, const std::vector<Place>& others) {
  std::vector<Place> chosen;
  const auto farFrom = [](const Place& p, const std::vector<Place>& set, float clear) {
    return std::all_of(set.begin(), set.end(), [&](const Place& q) { return Distance2D(p, q) >= clear; });
  };
  for (int ring = 1; ring <= kMostRings && int(chosen.size()) < count; ++ring) {
    for (int j = -ring; j <= ring && int(chosen.size()) < count; ++j) {
      for (int i = -ring; i <= ring && int(chosen.size()) < count; ++i) {
        if (std::max(std::abs(i), std::abs(j)) != ring) continue;
        const Place p{centre.x + kSpacing * float(i), centre.y + kSpacing * float(j), centre.z};
        if (StandsFree(ground, p) && farFrom(p, soldiers, kSpacing) && farFrom(p, chosen, kSpacing) &&
            farFrom(p, others, kClearOfObjects))
          chosen.push_back(p);
      }
    }
  }
  return chosen;
}

// The pools of level_a.txt widened for `added` more soldiers, `total` in all; false (with
// `error`) when the level names one of them nowhere.
bool WidenPools(std::vector<std::string>& rawLines, const std::vector<Line>& lines, int added, int total,
                std::string& error) {
  for (const PoolRule& rule : kSoldierPools) {
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const Line& l) {
      return l.words.size() >= 3 && l.words[0] == "int" && FieldId(l.words[1]) == rule.field;
    });
    if (line == lines.end()) {
      error = std::string("level_a.txt gives no size of the pool of ") + rule.what;
      return false;
    }
    char* end = nullptr;
    long size = std::strtol(line->words[2].c_str(), &end, 0);
    if (*end || size < 0) {
      error = std::string("level_a.txt gives no plain size of the pool of ") + rule.what;
      return false;
    }
    size += long(rule.perAddedSoldier) * added;
    if (rule.atLeastAll) size = std::max<long>(size, total);
    // Only the number changes: the line keeps its comment.
    std::string& raw = rawLines[size_t(line->number - 1)];
    const size_t at = raw.find(line->words[2], raw.find(line->words[1]) + line->words[1].size());
    raw.replace(at, line->words[2].size(), std::to_string(size));
  }
  return true;
}

bool ReadLines(const fs::path& path, std::vector<std::string>& raw, std::vector<Line>& lines) {
  Description d;
  if (!d.Read(path)) return false;
  lines = d.Lines();
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) raw.push_back(text);
  return true;
}

bool WriteLines(const fs::path& path, const std::vector<std::string>& raw, const std::string& appended) {
  std::ofstream out(path, std::ios::trunc);
  for (const std::string& text : raw) out << text << '\n';
  out << appended;
  return bool(out.flush());
}

}  // namespace

LevelVariant WriteLevelWithSoldiers(const fs::path& levelDir, int soldiers) {
  LevelVariant v;
  std::vector<std::string> propsRaw, levelRaw, worldRaw;
  std::vector<Line> props, level, world;
  if (!ReadLines(levelDir / "props.txt", propsRaw, props) || !ReadLines(levelDir / "level_a.txt", levelRaw, level) ||
      !ReadLines(levelDir / "world.txt", worldRaw, world)) {
    v.error = "the level's sources cannot be read in " + levelDir.string();
    return v;
  }
  std::vector<PlacedRecord> found, others;
  for (PlacedRecord& r : PlacedRecords(props)) (IsSoldierRecord(r) ? found : others).push_back(std::move(r));
  v.soldiersFound = v.soldiersNow = int(found.size());
  const int added = soldiers - v.soldiersFound;
  if (added <= 0) return v;
  if (found.empty()) {
    v.error = "the level has no soldier record to copy";
    return v;
  }
  std::vector<Place> soldierPlaces, otherPlaces;
  for (const PlacedRecord& r : found) soldierPlaces.push_back(r.at);
  for (const PlacedRecord& r : others) otherPlaces.push_back(r.at);
  const Place centre = found.front().at;
  const std::vector<Place> places =
      SpreadPlaces(centre, added, ReadGround(world, centre.z), soldierPlaces, otherPlaces);
  if (int(places.size()) < added) {
    v.error = "only " + std::to_string(places.size()) + " free places for " + std::to_string(added) + " more soldiers";
    return v;
  }
  // Appended after everything, so that the prop tree's record numbers still name the same records.
  std::string copies = "\n# Copies of the level's soldiers for the AI benchmark.\n";
  for (int k = 0; k < added; ++k) {
    const PlacedRecord& model = found[size_t(k) % found.size()];
    copies += CopyOf(model, model.lines.front().words[1] + "Copy" + std::to_string(k + 1), places[size_t(k)]);
  }
  if (!WidenPools(levelRaw, level, added, soldiers, v.error)) return v;
  if (!WriteLines(levelDir / "props.txt", propsRaw, copies) || !WriteLines(levelDir / "level_a.txt", levelRaw, "")) {
    v.error = "the level's sources cannot be written in " + levelDir.string();
    return v;
  }
  v.soldiersNow = soldiers;
  return v;
}

}  // namespace aibench
