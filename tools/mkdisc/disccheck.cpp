/*
 * Parses the disc's XML files into flat lists of elements and reads game.cfg line by line, then
 * tests their values against fixed ranges and against what the disc folder holds. Expat drives
 * OnStart and OnEnd, which fill a Document; the checks walk its list and tell elements apart by
 * name and depth. The level names gathered from game.xml serve as the table against which the
 * start level, the next levels and the map cycles are tested, once it is complete. Faults are
 * printed as they are found and remembered, so one run can report several.
 */
#include "mkdisc/disccheck.h"

#include <expat.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "corelib/big.h"
#include "mkdisc/frontend.h"

namespace fs = std::filesystem;

namespace mkdisc {

namespace {

// An element taken out of the tree: depth is 0 for the root and 1 for its children, and together
// with the document order it is what remains of the nesting.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  int line = 0;
  int depth = 0;
};

// Deeper than any file of the disc nests its elements; a file nested far deeper is no file the
// program reads, and would cost its reader a level of work for each.
constexpr int kMaxDepth = 64;

// Filled by the handlers while ParseXml runs. The depth counts the elements open at the moment, so
// it is also the depth of the next one to start; the parser is set just for the time of the parse.
struct Document {
  std::vector<Element> elements;  // in document order
  int depth = 0;
  int tooDeepAt = 0;  // the line where the nesting passed kMaxDepth; 0 when it never did
  XML_Parser parser = nullptr;
};

void OnStart(void* data, const char* name, const char** attributes) {
  auto* doc = static_cast<Document*>(data);
  // The root starts at depth 0, so depths 0 to 63 are accepted and an element inside 64 open ones
  // ends the parse. XML_FALSE makes the stop final, and XML_Parse then returns an error.
  if (doc->depth >= kMaxDepth) {
    doc->tooDeepAt = int(XML_GetCurrentLineNumber(doc->parser));
    XML_StopParser(doc->parser, XML_FALSE);
    return;
  }
  Element e{name, {}, int(XML_GetCurrentLineNumber(doc->parser)), doc->depth++};
  // Expat passes names and values in turn in one array ended by a null, hence the step of two.
  // They are copied because expat's strings do not outlive the handler call.
  for (const char** a = attributes; a && a[0]; a += 2) e.attributes.emplace_back(a[0], a[1]);
  doc->elements.push_back(std::move(e));
}

void OnEnd(void* data, const char*) { --static_cast<Document*>(data)->depth; }

std::string Slurp(const fs::path& file, bool& ok) {
  std::ifstream in(file, std::ios::binary);
  // Taken before reading, so it tells whether the file could be opened; an empty file gives an
  // empty string and true.
  ok = bool(in);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parses the whole file; false with the message given.
bool ParseXml(const fs::path& file, Document& doc, const fs::path& shown) {
  bool read = false;
  const std::string text = Slurp(file, read);
  if (!read) {
    std::fprintf(stderr, "mkdisc: %s: cannot be read\n", shown.c_str());
    return false;
  }
  XML_Parser parser = XML_ParserCreate(nullptr);
  doc.parser = parser;
  // The handlers receive the Document as user data and reach the parser through it for line
  // numbers and the stop, so both must be in place before XML_Parse.
  XML_SetUserData(parser, &doc);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  // The text goes in as one buffer, and the closing 1 marks it as the last: an empty file or an
  // element left open is therefore an error.
  const bool parsed = XML_Parse(parser, text.data(), int(text.size()), 1) != XML_STATUS_ERROR;
  // Tested first because a stop by OnStart fails the parse too, and expat's own text would not
  // name the nesting as the cause.
  if (doc.tooDeepAt) {
    std::fprintf(stderr, "mkdisc: %s:%d: elements nested deeper than %d\n", shown.c_str(), doc.tooDeepAt, kMaxDepth);
  } else if (!parsed) {
    std::fprintf(stderr, "mkdisc: %s:%lu: %s\n", shown.c_str(), XML_GetCurrentLineNumber(parser),
                 XML_ErrorString(XML_GetErrorCode(parser)));
  }
  // The messages above still ask the parser for its line and error, so it is freed after them.
  XML_ParserFree(parser);
  doc.parser = nullptr;
  return parsed && !doc.tooDeepAt;
}

// The attribute's value (names as the program reads them: case ignored); null when absent.
const char* Attribute(const Element& e, const char* name) {
  for (const auto& [key, value] : e.attributes) {
    if (!strcasecmp(key.c_str(), name)) return value.c_str();
  }
  return nullptr;
}

// A whole decimal number within [lo, hi].
bool WholeNumber(const char* text, long lo, long hi, long& out) {
  // A null text fails here, so callers can pass the result of Attribute straight in and have an
  // absent value refused.
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  // The end test refuses trailing text such as "12x", and errno catches a number too large for a
  // long. The output is written on success alone.
  if (errno || *end || n < lo || n > hi) return false;
  out = n;
  return true;
}

// Prints each fault at once and keeps just the fact that there was one, so a check can go on to
// the next element and ask Any at its end.
class Faults {
 public:
  explicit Faults(const fs::path& file) : m_file(file) {}
  void Add(int line, const std::string& what) {
    std::fprintf(stderr, "mkdisc: %s:%d: %s\n", m_file.c_str(), line, what.c_str());
    m_any = true;
  }
  bool Any() const { return m_any; }

 private:
  fs::path m_file;
  bool m_any = false;
};

constexpr const char* kLevelTypes[] = {"SINGLEPLAYER", "MULTIPLAYER", "SHELL"};
constexpr const char* kSKUs[] = {"us", "multi", "fre", "ger", "spa", "kr", "tw", "jp", "ita"};

bool OneOf(const char* value, const auto& names) {
  for (const char* n : names) {
    // A null value matches no name, so an absent attribute is reported like an unknown one.
    if (value && !strcasecmp(value, n)) return true;
  }
  return false;
}

// "C_M": the folder data/C/C_M holds the level's files.
fs::path LevelFolder(const fs::path& disc, const std::string& name) {
  const size_t underscore = name.find('_');
  // "1_1" gives data/1/1_1 under the disc root. Without an underscore, or with one in front, there
  // is no outer folder to name, and the empty path tells CheckLevel that the name is bad.
  if (underscore == std::string::npos || underscore == 0) return {};
  return disc / "data" / name.substr(0, underscore) / name;
}

// Whether a path the program joins to the disc root stays on the disc: relative, and never
// climbing out of a folder.
bool OnTheDisc(const char* path) {
  if (!path || !*path || *path == '/' || *path == '\\') return false;
  // Counts the folders entered so far: "a/../b" goes 1, 0, 1 and stays, while "a/../../b" goes 1,
  // 0, -1 and is refused at the second climb, even if later parts would lead back in.
  int depth = 0;
  for (const auto& part : fs::path(path)) {
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (part != "." && !part.empty()) {
      ++depth;
    }
  }
  return true;
}

void CheckLevel(const Element& level, const fs::path& disc, Faults& faults) {
  const char* name = Attribute(level, "NAME");
  const fs::path folder = name ? LevelFolder(disc, name) : fs::path();
  if (!name || folder.empty()) {
    faults.Add(level.line, std::string("a level needs a NAME like \"1_1\", not \"") + (name ? name : "") + "\"");
    return;
  }
  // Each file is tested by itself, so a level whose folder is missing gets two messages.
  for (const char* file : {"asyncstr.rez", "level_a.str"}) {
    if (!fs::is_regular_file(folder / file))
      faults.Add(level.line, std::string("level ") + name + " is not on the disc: no " +
                                 fs::relative(folder / file, disc).string());
  }
}

// Campaign and mission numbers count from 1 in the file; the program takes cells of its 5 x 5
// campaign grid only.
constexpr long kCampaignGridSize = 5;
// A map cycle holds at most this many levels, numbered from 0 by their ID.
constexpr long kMapCycleEntries = 9;

// Every map-cycle file (an XML file under data/ whose root is <MapCycle>) names levels of the
// table only, with entry numbers and byte values in range.
bool CheckMapCycles(const fs::path& disc, const fs::path& source, const std::set<std::string>& levels) {
  bool ok = true;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(disc / "data")) {
    if (entry.is_regular_file() && !strcasecmp(entry.path().extension().c_str(), ".xml")) files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting gives the messages the same order on each run.
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    Document doc;
    const fs::path shown = source / fs::relative(file, disc);
    // Every XML file under data is parsed here, so a malformed one fails the check even when it is
    // no map cycle. The others are still looked at.
    if (!ParseXml(file, doc, shown)) {
      ok = false;
      continue;
    }
    if (doc.elements.empty() || doc.elements[0].name != "MapCycle") continue;
    Faults faults(shown);
    long entries = 0;
    for (const Element& e : doc.elements) {
      // Depth 1 restricts the check to direct children of the root.
      if (e.depth != 1 || e.name != "Level") continue;
      if (++entries > kMapCycleEntries)
        faults.Add(e.line, "a map cycle holds at most " + std::to_string(kMapCycleEntries) + " levels");
      const char* level = Attribute(e, "VALUE");
      if (!level || !levels.count(level))
        faults.Add(e.line, std::string("map cycle level \"") + (level ? level : "") + "\" is not a level of the table");
      long value = 0;
      // An absent ID is accepted; one that is present must lie in 0..8, the slots of a cycle of
      // nine. The parsed value itself is not used.
      if (const char* id = Attribute(e, "ID"); id && !WholeNumber(id, 0, kMapCycleEntries - 1, value))
        faults.Add(e.line, "ID must be a number 0.." + std::to_string(kMapCycleEntries - 1));
      for (const char* name : {"Variation", "NextIDAxis", "NextIDAllies"}) {
        if (const char* text = Attribute(e, name); text && !WholeNumber(text, 0, 255, value))
          faults.Add(e.line, std::string(name) + " must be a number 0..255");
      }
    }
    ok = ok && !faults.Any();
  }
  return ok;
}

// The front end shows its main movie: a table with a front-end level needs the movie archive
// with "main.big" in it, where the file system finds it by that name.
void CheckFrontEnd(const fs::path& disc, int line, Faults& faults) {
  bool ok = true;
  const std::string bytes = Slurp(disc / kFrontEndArchive, ok);
  uint32_t offset = 0, size = 0;
  // The order matters: the archive is searched if it could be read, and the bounds test uses what
  // the search filled in. Adding in 64 bits keeps a large offset and size from wrapping round to a
  // small sum.
  if (!ok || !BIG_locateentryz(bytes.data(), bytes.size(), "main.big", 0, &offset, &size) ||
      uint64_t(offset) + size > bytes.size())
    faults.Add(line, std::string("the front end needs its main movie: no main.big in ") + kFrontEndArchive);
}

bool CheckGameXml(const fs::path& disc, const fs::path& source) {
  const fs::path file = disc / "data" / "game.xml";
  if (!fs::exists(file)) return true;  // a disc of levels only, as the tests build
  Document doc;
  const fs::path shown = source / fs::relative(file, disc);
  if (!ParseXml(file, doc, shown)) return false;
  Faults faults(shown);
  if (doc.elements.empty() || doc.elements[0].name != "Game") {
    faults.Add(1, "the root element must be <Game>");
    return false;
  }
  const Element& game = doc.elements[0];
  std::set<std::string> names;
  // Next levels wait here with their lines until the walk is over, since a level may name one that
  // is listed further down.
  std::vector<std::pair<int, std::string>> nextLevels;
  int shellLine = 0;
  for (const Element& e : doc.elements) {
    if (e.depth == 1 && e.name == "Level") {
      CheckLevel(e, disc, faults);
      if (const char* name = Attribute(e, "NAME")) {
        // The name enters the table even when CheckLevel found fault with it, so a reference to
        // that level does not bring a second message.
        if (!names.insert(name).second) faults.Add(e.line, std::string("level ") + name + " is listed twice");
      }
    } else if (e.depth == 2 && e.name == "LevelType" && !OneOf(Attribute(e, "VALUE"), kLevelTypes)) {
      const char* value = Attribute(e, "VALUE");
      faults.Add(e.line, std::string("unknown level type \"") + (value ? value : "") + "\"");
    } else if (e.depth == 2 && e.name == "LevelType" && !std::strcmp(Attribute(e, "VALUE"), "SHELL")) {
      shellLine = e.line;
    } else if (e.depth == 2 && e.name == "DataPath" && !OnTheDisc(Attribute(e, "VALUE"))) {
      const char* value = Attribute(e, "VALUE");
      faults.Add(e.line, std::string("DataPath \"") + (value ? value : "") + "\" points off the disc");
    } else if (e.depth == 2 && e.name == "NextLevel") {
      const char* value = Attribute(e, "VALUE");
      nextLevels.emplace_back(e.line, value ? value : "");
    } else if (e.depth == 2 && (e.name == "CampaignIndex" || e.name == "MissionIndex")) {
      long index = 0;
      if (!WholeNumber(Attribute(e, "VALUE"), 1, kCampaignGridSize, index))
        faults.Add(e.line, e.name + " VALUE must be a number 1.." + std::to_string(kCampaignGridSize));
    }
  }
  long count = 0;
  if (!WholeNumber(Attribute(game, "NumLevels"), 0, 1000, count)) {
    faults.Add(game.line, "NumLevels must be a number 0..1000");
  } else if (size_t(count) < names.size()) {
    faults.Add(game.line, "NumLevels " + std::to_string(count) + " is smaller than the " +
                              std::to_string(names.size()) + " levels listed");
  }
  const char* start = Attribute(game, "StartLevel");
  if (!start || !names.count(start))
    faults.Add(game.line, std::string("StartLevel \"") + (start ? start : "") + "\" is not a level of the table");
  for (const auto& [line, next] : nextLevels) {
    if (!names.count(next)) faults.Add(line, "NextLevel \"" + next + "\" is not a level of the table");
  }
  // The line is 0 unless a shell level was met, so a disc of plain levels needs no movie archive.
  if (shellLine) CheckFrontEnd(disc, shellLine, faults);
  // Run before the result is formed, so that map cycle faults are shown even when the table has
  // its own.
  const bool cycles = CheckMapCycles(disc, source, names);
  return !faults.Any() && cycles;
}

bool CheckVersionXml(const fs::path& disc, const fs::path& source) {
  const fs::path file = disc / "data" / "version.xml";
  if (!fs::exists(file)) return true;
  Document doc;
  const fs::path shown = source / fs::relative(file, disc);
  if (!ParseXml(file, doc, shown)) return false;
  Faults faults(shown);
  for (const Element& e : doc.elements) {
    long value = 0;
    // Matched by name at whatever depth. An element without VALUE fails as well, as WholeNumber
    // refuses null.
    if ((e.name == "Major_Version" || e.name == "Minor_Version") &&
        !WholeNumber(Attribute(e, "VALUE"), 0, 65535, value))
      faults.Add(e.line, e.name + " VALUE must be a number 0..65535");
  }
  return !faults.Any();
}

// The [game] section's sku; the program reads "key = value" lines.
bool CheckGameCfg(const fs::path& disc, const fs::path& source) {
  const fs::path file = disc / "data" / "game.cfg";
  if (!fs::exists(file)) return true;
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "mkdisc: %s: cannot be read\n", file.c_str());
    return false;
  }
  Faults faults(source / fs::relative(file, disc));
  std::string line, section;
  int number = 0, skuLine = 0;
  std::string sku;
  while (std::getline(in, line)) {
    ++number;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    if (line[first] == '[') {
      const size_t close = line.find(']', first);
      if (close == std::string::npos) faults.Add(number, "a section header needs its ']'");
      // Without a closing bracket the rest of the line becomes the section, which lets the lines
      // below still be checked after the fault.
      section = line.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
      continue;
    }
    const size_t eq = line.find('=', first);
    if (eq == std::string::npos) {
      faults.Add(number, "a line must be \"key = value\"");
      continue;
    }
    std::string key = line.substr(first, eq - first);
    // For a key of blanks alone the search gives npos, and npos + 1 is 0, so the whole key is
    // erased.
    key.erase(key.find_last_not_of(" \t") + 1);
    if (!strcasecmp(section.c_str(), "game") && key == "sku") {
      sku = line.substr(eq + 1);
      sku.erase(0, sku.find_first_not_of(" \t"));
      // The carriage return is trimmed too, so a file with CRLF line ends gives "us" and not "us"
      // with a stray character.
      sku.erase(sku.find_last_not_of(" \t\r") + 1);
      // Marks the sku as seen, even an empty one, which then fails as unknown and not as missing.
      // When the key is repeated, the last one counts.
      skuLine = number;
    }
  }
  if (!skuLine) {
    faults.Add(number, "the [game] section needs its sku");
  } else if (!OneOf(sku.c_str(), kSKUs)) {
    faults.Add(skuLine, "unknown sku \"" + sku + "\"");
  }
  return !faults.Any();
}

}  // namespace

bool CheckXmlFile(const fs::path& file) {
  Document doc;
  return ParseXml(file, doc, file);
}

bool CheckGameFiles(const fs::path& disc, const fs::path& source) {
  // Each result is stored before they are combined: joining the calls with && would skip the later
  // files after the first failure.
  const bool game = CheckGameXml(disc, source);
  const bool version = CheckVersionXml(disc, source);
  const bool cfg = CheckGameCfg(disc, source);
  return game && version && cfg;
}

}  // namespace mkdisc
