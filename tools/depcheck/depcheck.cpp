// The dependency check (tools/depcheck): reads every include of a project header in src/ (quoted,
// angle-bracketed, or through a macro the file defines as a path), maps each file to its module (the
// nearest folder above it with a CMakeLists.txt), and finds
//   - a module that has no place in the dependency file's layers,
//   - an include that leaves the platform layer, or runs from the base layer or the in-house
//     libraries into a higher layer (these walls take no exceptions),
//   - an include that runs up the module order when the dependency file does not list that edge,
//   - a listed edge that is no upward edge of the sources (any more), is listed twice or has no
//     reason (with namedReasons, a reason that names no function or type in backticks),
//   - a module that includes a module its CMake target does not name, or a library module that
//     names a project module none of its files include,
//   - the modules that depend on each other through their targets not being exactly the cycles
//     that QRV_LINK_CYCLES (cmake/qrv.cmake) links as groups, or a CMake file that raises a
//     target's link multiplicity instead,
//   - a module, or the tests of another module, that includes a module's local header (a
//     `*_local.h` file, or any file under a `local/` folder of the module); a module in a
//     sub-folder of another's may include that one's local headers,
//   - a macro include that the file does not define as a path.
// A test folder belongs to the module of the same path under src/ (tests/platform/gx), or else to
// the module whose name its path, joined with underscores, is or begins with (tests/corelib_files,
// tests/game_logic/mp); a folder that matches no module (a tool's tests) belongs to none.

#include "depcheck.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace depcheck {
namespace {

struct Module {
  std::string name;
  fs::path folder;       // relative to src
  bool library = false;  // a qrv_module: its DEPS must all be used
  std::set<std::string> deps;
};

struct Edge {
  std::string from, to;
  bool operator<(const Edge& o) const { return std::tie(from, to) < std::tie(o.from, o.to); }
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string StripComments(const std::string& cmake) {
  std::string out;
  std::istringstream in(cmake);
  for (std::string line; std::getline(in, line);) {
    const size_t hash = line.find('#');
    out += line.substr(0, hash) + "\n";
  }
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsModuleChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

size_t SkipSpaces(const std::string& text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// Whether `text` holds `word` at `at`; moves `at` past it.
bool Take(const std::string& text, size_t& at, const std::string& word) {
  if (text.compare(at, word.size(), word) != 0) return false;
  at += word.size();
  return true;
}

// The module name (lower-case letters, digits, underscores) at `at`; moves `at` past it.
std::string TakeModuleName(const std::string& text, size_t& at) {
  const size_t start = at;
  while (at < text.size() && IsModuleChar(text[at])) ++at;
  return text.substr(start, at - start);
}

// The argument text of every call of `command` in the CMake text.
std::vector<std::string> Calls(const std::string& cmake, const std::string& command) {
  std::vector<std::string> calls;
  for (size_t at = cmake.find(command); at != std::string::npos; at = cmake.find(command, at + 1)) {
    if (at > 0 && IsWordChar(cmake[at - 1])) continue;
    size_t open = SkipSpaces(cmake, at + command.size());
    if (!Take(cmake, open, "(")) continue;
    const size_t close = cmake.find(')', open);
    if (close != std::string::npos) calls.push_back(cmake.substr(open, close - open));
  }
  return calls;
}

// The texts between double quotes.
std::vector<std::string> Quoted(const std::string& text) {
  std::vector<std::string> quoted;
  for (size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open)) {
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    quoted.push_back(text.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return quoted;
}

// A layer line, "- name: modules", with a name of lower-case letters and spaces.
bool ReadLayerLine(const std::string& line, std::string& name, std::string& modules) {
  size_t at = 0;
  if (!Take(line, at, "- ")) return false;
  const size_t colon = line.find(": ", at);
  if (colon == std::string::npos || colon == at) return false;
  name = line.substr(at, colon - at);
  if (!std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == ' '; })) return false;
  modules = line.substr(colon + 2);
  return true;
}

// An edge line, "- `from -> to`: reason".
bool ReadEdgeLine(const std::string& line, Edge& edge, std::string& reason) {
  size_t at = 0;
  if (!Take(line, at, "- `")) return false;
  edge.from = TakeModuleName(line, at);
  if (edge.from.empty() || !Take(line, at, " -> ")) return false;
  edge.to = TakeModuleName(line, at);
  if (edge.to.empty() || !Take(line, at, "`:")) return false;
  while (at < line.size() && line[at] == ' ') ++at;
  reason = line.substr(at);
  return true;
}

// What an `#include` line names: a quoted or angle-bracketed path, or a macro.
struct Include {
  enum class Kind { kNone, kQuoted, kAngle, kMacro } kind = Kind::kNone;
  std::string name;
};

// The path between `open` and its closing `close` at `at`, as an include of `kind`.
Include DelimitedInclude(const std::string& line, size_t at, char close, Include::Kind kind) {
  const size_t end = line.find(close, at + 1);
  if (end == std::string::npos || end == at + 1) return {};
  return {kind, line.substr(at + 1, end - at - 1)};
}

// The include a preprocessor line `#<directive> ...` names (the part after the directive word).
Include IncludeAfter(const std::string& line, size_t at) {
  at = SkipSpaces(line, at);
  if (at >= line.size()) return {};
  if (line[at] == '"') return DelimitedInclude(line, at, '"', Include::Kind::kQuoted);
  if (line[at] == '<') return DelimitedInclude(line, at, '>', Include::Kind::kAngle);
  const size_t start = at;
  while (at < line.size() && IsWordChar(line[at])) ++at;
  if (at == start) return {};
  return {Include::Kind::kMacro, line.substr(start, at - start)};
}

// The position after `# word` at the start of `line`, or npos.
size_t AfterDirective(const std::string& line, const std::string& word) {
  size_t at = SkipSpaces(line, 0);
  if (!Take(line, at, "#")) return std::string::npos;
  at = SkipSpaces(line, at);
  if (!Take(line, at, word)) return std::string::npos;
  if (at < line.size() && IsWordChar(line[at])) return std::string::npos;
  return at;
}

// What an `#include` line names; kNone for any other line.
Include IncludeOf(const std::string& line) {
  const size_t at = AfterDirective(line, "include");
  return at == std::string::npos ? Include{} : IncludeAfter(line, at);
}

// The macros a file defines as a quoted or angle-bracketed path, by name.
std::map<std::string, Include> PathMacros(const std::vector<std::string>& lines) {
  std::map<std::string, Include> macros;
  for (const std::string& line : lines) {
    size_t at = AfterDirective(line, "define");
    if (at == std::string::npos) continue;
    at = SkipSpaces(line, at);
    const size_t start = at;
    while (at < line.size() && IsWordChar(line[at])) ++at;
    if (at == start || (at < line.size() && line[at] == '(')) continue;  // a function-like macro
    const Include path = IncludeAfter(line, at);
    if (path.kind == Include::Kind::kQuoted || path.kind == Include::Kind::kAngle)
      macros[line.substr(start, at - start)] = path;
  }
  return macros;
}

std::vector<std::string> Lines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool IsKeyword(const std::string& w) {
  return w == "PUBLIC" || w == "PRIVATE" || w == "INTERFACE" || w == "RECURSE" || w == "DEPS" || w == "PRIVATE_DEPS" ||
         w == "NAME";
}

// The module a folder's CMakeLists.txt makes, with the targets it links; empty name for none.
Module ReadModule(const fs::path& cmakeLists) {
  Module module;
  const std::string cmake = StripComments(ReadFile(cmakeLists));
  for (const std::string& call : Calls(cmake, "qrv_module")) {
    const std::vector<std::string> words = Words(call);
    for (size_t i = 0; i + 1 < words.size(); ++i)
      if (words[i] == "NAME") module.name = words[i + 1];
    bool inDeps = false;
    for (const std::string& w : words) {
      if (w == "DEPS" || w == "PRIVATE_DEPS")
        inDeps = true;
      else if (IsKeyword(w))
        inDeps = false;
      else if (inDeps)
        module.deps.insert(w);
    }
    module.library = true;
    return module;
  }
  std::set<std::string> targets;
  for (const char* command : {"add_library", "add_executable"}) {
    for (const std::string& call : Calls(cmake, command)) {
      const std::vector<std::string> words = Words(call);
      if (words.empty()) continue;
      if (module.name.empty()) module.name = words[0];
      targets.insert(words[0]);
    }
  }
  for (const std::string& call : Calls(cmake, "target_link_libraries")) {
    const std::vector<std::string> words = Words(call);
    if (words.empty() || !targets.count(words[0])) continue;
    for (size_t i = 1; i < words.size(); ++i)
      if (!IsKeyword(words[i])) module.deps.insert(words[i]);
  }
  return module;
}

struct Layers {
  std::vector<std::string> names;          // lowest first
  std::map<std::string, size_t> layerOf;   // module -> index into names
  std::map<std::string, size_t> position;  // module -> place in the module order
};

std::string Unquote(std::string w) {
  w.erase(std::remove(w.begin(), w.end(), '`'), w.end());
  if (!w.empty() && (w.back() == ',' || w.back() == '.')) w.pop_back();
  return w;
}

// The dependency file: "- layer: module module ..." lines under "## Layers", and
// "- `from -> to`: reason" lines under "## Upward edges".
void ReadDependencyFile(const fs::path& path, Layers& layers, std::map<Edge, std::string>& listed,
                        std::vector<std::string>& findings) {
  std::ifstream in(path);
  if (!in) {
    findings.push_back("cannot read " + path.string());
    return;
  }
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      section = line.substr(3);
      continue;
    }
    std::string name, text;
    Edge edge;
    if (section == "Layers" && ReadLayerLine(line, name, text)) {
      layers.names.push_back(name);
      for (const std::string& w : Words(text)) {
        const std::string module = Unquote(w);
        if (layers.position.count(module)) findings.push_back("module " + module + " has two places in the layers");
        layers.layerOf[module] = layers.names.size() - 1;
        layers.position[module] = layers.position.size();
      }
    } else if (section == "Upward edges" && ReadEdgeLine(line, edge, text)) {
      if (listed.count(edge)) findings.push_back("edge " + edge.from + " -> " + edge.to + " is listed twice");
      if (text.size() < 10) findings.push_back("edge " + edge.from + " -> " + edge.to + " gives no reason");
      listed[edge] = text;
    }
  }
}

// The quoted module lists of QRV_LINK_CYCLES, each sorted.
std::set<std::vector<std::string>> ReadLinkCycles(const fs::path& qrvCmake) {
  std::set<std::vector<std::string>> cycles;
  const std::string cmake = StripComments(ReadFile(qrvCmake));
  for (const std::string& call : Calls(cmake, "set")) {
    if (call.find("QRV_LINK_CYCLES") != 0) continue;
    for (const std::string& list : Quoted(call)) {
      std::vector<std::string> members = Words(list);
      std::sort(members.begin(), members.end());
      cycles.insert(members);
    }
  }
  return cycles;
}

// The strongly connected components of more than one module in the graph of CMake targets.
std::set<std::vector<std::string>> TargetCycles(const std::map<std::string, Module>& modules) {
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> onStack;
  std::set<std::vector<std::string>> cycles;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    onStack.insert(v);
    for (const std::string& w : modules.at(v).deps) {
      if (!modules.count(w)) continue;
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack.count(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      component.push_back(w);
    } while (w != v);
    std::sort(component.begin(), component.end());
    if (component.size() > 1) cycles.insert(component);
  };
  for (const auto& [name, module] : modules)
    if (!index.count(name)) visit(name);
  return cycles;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".inl" || ext == ".inc";
}

// The modules of src/, by the folder (relative to src) that makes each.
class ModuleMap {
 public:
  explicit ModuleMap(const fs::path& src) {
    if (!fs::is_directory(src)) return;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (entry.path().filename() != "CMakeLists.txt") continue;
      Module module = ReadModule(entry.path());
      if (module.name.empty()) continue;
      module.folder = fs::relative(entry.path().parent_path(), src);
      m_folders[module.folder] = module;
      m_modules[module.name] = module;
    }
  }

  const std::map<std::string, Module>& Modules() const { return m_modules; }

  // The module of a file (relative to src); null for a file in no module's folder.
  const Module* ModuleOf(fs::path file) const {
    for (file = file.parent_path(); !file.empty(); file = file.parent_path()) {
      auto it = m_folders.find(file);
      if (it != m_folders.end()) return &it->second;
    }
    return nullptr;
  }

  // The module a test folder (relative to tests) belongs to; null for none.
  const Module* ModuleOfTests(const fs::path& folder) const {
    if (const Module* module = ModuleOf(folder / "file")) return module;
    std::string joined;
    for (const fs::path& part : folder) joined += (joined.empty() ? "" : "_") + part.string();
    const Module* best = nullptr;
    for (const auto& [name, module] : m_modules) {
      const bool names = joined == name || joined.rfind(name + "_", 0) == 0;
      if (names && (!best || name.size() > best->name.size())) best = &module;
    }
    return best;
  }

 private:
  std::map<fs::path, Module> m_folders;
  std::map<std::string, Module> m_modules;
};

bool IsBelow(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// Whether `from` may include the local headers of `to`: its own, and those of the module whose
// folder holds its own (the allocator's program routings under system/ share its internals).
bool MayIncludeLocalsOf(const Module* from, const Module& to) {
  return from && (from->folder == to.folder || IsBelow(from->folder, to.folder));
}

// Whether a header (relative to src) is private to its module.
bool IsLocalHeader(const fs::path& header, const Module& module) {
  const std::string name = header.filename().string();
  const std::string suffix = "_local.h";
  if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    return true;
  const fs::path inside = header.lexically_relative(module.folder).parent_path();
  return std::any_of(inside.begin(), inside.end(), [](const fs::path& part) { return part == "local"; });
}

// Where the includes of one file are looked for: quoted ones beside the file and then in the
// include folders, angle-bracketed ones in src/ only.
struct IncludeSearch {
  fs::path src;
  std::vector<fs::path> quotedFolders;  // after the including file's own folder
};

// The project header (relative to src) an include names; empty for a header outside src/.
fs::path ResolveInSrc(const Include& include, const fs::path& file, const IncludeSearch& search) {
  std::vector<fs::path> folders;
  if (include.kind == Include::Kind::kQuoted) {
    folders.push_back(file.parent_path());
    folders.insert(folders.end(), search.quotedFolders.begin(), search.quotedFolders.end());
  } else {
    folders.push_back(search.src);
  }
  for (const fs::path& folder : folders) {
    const fs::path candidate = (folder / include.name).lexically_normal();
    if (!fs::is_regular_file(candidate)) continue;
    return IsBelow(candidate, search.src) ? candidate.lexically_relative(search.src) : fs::path{};
  }
  return {};
}

// One include of a project header in src/.
struct Reached {
  fs::path header;  // relative to src
  std::string line;
};

// The project headers a file includes; a macro include the file does not define as a path is a finding.
std::vector<Reached> ProjectIncludes(const fs::path& file, const std::string& shown, const IncludeSearch& search,
                                     std::vector<std::string>& findings) {
  const std::vector<std::string> lines = Lines(file);
  const std::map<std::string, Include> macros = PathMacros(lines);
  std::vector<Reached> reached;
  for (const std::string& line : lines) {
    Include include = IncludeOf(line);
    if (include.kind == Include::Kind::kNone) continue;
    if (include.kind == Include::Kind::kMacro) {
      auto it = macros.find(include.name);
      if (it == macros.end()) {
        findings.push_back("cannot resolve the macro include " + include.name + " (" + shown +
                           "): define it in the file as a path, or write the path");
        continue;
      }
      include = it->second;
    }
    const fs::path header = ResolveInSrc(include, file, search);
    if (!header.empty()) reached.push_back({header, line});
  }
  return reached;
}

bool IsSourceFile(const fs::directory_entry& entry) { return entry.is_regular_file() && IsSource(entry.path()); }

// The reason names a function or type: some backticked name that is no module.
bool NamesCall(const std::string& reason, const std::map<std::string, size_t>& modules) {
  for (size_t open = reason.find('`'); open != std::string::npos;) {
    const size_t close = reason.find('`', open + 1);
    if (close == std::string::npos) return false;
    const std::string name = reason.substr(open + 1, close - open - 1);
    if (!name.empty() && !modules.count(name)) return true;
    open = reason.find('`', close + 1);
  }
  return false;
}

// The test folder of a test file (relative to tests): the nearest folder above it with a CMakeLists.txt.
fs::path TestFolderOf(const fs::path& tests, const fs::path& file) {
  for (fs::path folder = file.parent_path(); IsBelow(folder, tests); folder = folder.parent_path())
    if (fs::exists(folder / "CMakeLists.txt")) return folder.lexically_relative(tests);
  return file.parent_path().lexically_relative(tests);
}

void CheckTestsLocalHeaders(const fs::path& root, const ModuleMap& map, std::vector<std::string>& findings) {
  const fs::path tests = root / "tests", src = root / "src";
  if (!fs::is_directory(tests)) return;
  for (const auto& entry : fs::recursive_directory_iterator(tests)) {
    if (!IsSourceFile(entry)) continue;
    const fs::path folder = TestFolderOf(tests, entry.path());
    const Module* own = map.ModuleOfTests(folder);
    const IncludeSearch search{src, {src, root, tests / folder}};
    const std::string shown = fs::relative(entry.path(), root).string();
    for (const Reached& reached : ProjectIncludes(entry.path(), shown, search, findings)) {
      const Module* to = map.ModuleOf(reached.header);
      if (to && !MayIncludeLocalsOf(own, *to) && IsLocalHeader(reached.header, *to))
        findings.push_back("tests of " + (own ? own->name : std::string("no module")) + " include a local header of " +
                           to->name + ": " + reached.header.string() + " (" + shown + ")");
    }
  }
}

}  // namespace

Result Check(const fs::path& sourceRoot, const Options& options) {
  fs::path root = fs::absolute(sourceRoot).lexically_normal();
  if (!root.has_filename()) root = root.parent_path();
  Result result;
  std::vector<std::string>& findings = result.findings;
  if (!fs::is_directory(root / "src")) {
    findings.push_back("no source tree at " + root.string() + " (no src/ folder)");
    return result;
  }
  const fs::path src = root / "src";
  const ModuleMap map(src);
  const std::map<std::string, Module>& modules = map.Modules();

  // Every include edge between two modules, with one file that makes it.
  std::map<Edge, std::string> edges;
  if (fs::is_directory(src)) {
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
      if (!IsSourceFile(entry)) continue;
      const fs::path rel = fs::relative(entry.path(), src);
      const Module* from = map.ModuleOf(rel);
      if (!from) continue;
      const IncludeSearch search{src, {src}};
      for (const Reached& reached : ProjectIncludes(entry.path(), "src/" + rel.string(), search, findings)) {
        const Module* to = map.ModuleOf(reached.header);
        if (!to || to->name == from->name) continue;
        edges.emplace(Edge{from->name, to->name}, rel.string());
        if (!MayIncludeLocalsOf(from, *to) && IsLocalHeader(reached.header, *to))
          findings.push_back(from->name + " includes a local header of " + to->name + ": " + reached.header.string() +
                             " (src/" + rel.string() + ")");
      }
    }
  }
  CheckTestsLocalHeaders(root, map, findings);

  Layers layers;
  std::map<Edge, std::string> listed;
  ReadDependencyFile(root / "docs" / "dependencies.md", layers, listed, findings);
  for (const auto& [name, module] : modules)
    if (!layers.position.count(name))
      findings.push_back("module " + name + " has no place in the layers of docs/dependencies.md");
  if (options.namedReasons)
    for (const auto& [edge, reason] : listed)
      if (!NamesCall(reason, layers.position))
        findings.push_back("the reason of edge " + edge.from + " -> " + edge.to +
                           " names no function or type (in backticks)");

  const auto layerIndex = [&](const char* name) {
    auto it = std::find(layers.names.begin(), layers.names.end(), name);
    return size_t(it - layers.names.begin());
  };
  const size_t platform = layerIndex("platform"), base = layerIndex("base"), libraries = layerIndex("libraries");

  std::set<Edge> upward;
  for (const auto& [edge, file] : edges) {
    if (!layers.position.count(edge.from) || !layers.position.count(edge.to)) continue;
    const size_t fromLayer = layers.layerOf[edge.from], toLayer = layers.layerOf[edge.to];
    const std::string where = edge.from + " -> " + edge.to + " (" + file + ")";
    if (fromLayer == platform && toLayer != platform) {
      findings.push_back("the platform layer includes another module: " + where);
    } else if ((fromLayer == base || fromLayer == libraries) && toLayer > fromLayer) {
      findings.push_back("the " + layers.names[fromLayer] + " layer reaches a higher layer: " + where);
    } else if (layers.position[edge.to] > layers.position[edge.from]) {
      upward.insert(edge);
      if (!listed.count(edge)) findings.push_back("upward edge not listed in docs/dependencies.md: " + where);
    }
    if (!modules.at(edge.from).deps.count(edge.to))
      findings.push_back("the CMake target of " + edge.from + " does not name " + edge.to + ": " + where);
  }
  for (const auto& [edge, reason] : listed)
    if (!upward.count(edge))
      findings.push_back("listed edge " + edge.from + " -> " + edge.to + " is no upward include edge of the sources");

  for (const auto& [name, module] : modules) {
    if (!module.library) continue;
    for (const std::string& dep : module.deps)
      if (modules.count(dep) && !edges.count(Edge{name, dep}))
        findings.push_back("the CMake target of " + name + " names " + dep + ", which none of its files include");
  }

  const std::set<std::vector<std::string>> listedCycles = ReadLinkCycles(root / "cmake" / "qrv.cmake");
  const std::set<std::vector<std::string>> cycles = TargetCycles(modules);
  for (const auto& cycle : cycles)
    if (!listedCycles.count(cycle))
      findings.push_back("modules that depend on each other, not a QRV_LINK_CYCLES entry: " + Join(cycle));
  for (const auto& cycle : listedCycles)
    if (!cycles.count(cycle))
      findings.push_back("QRV_LINK_CYCLES entry that is no cycle of the targets: " + Join(cycle));
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && (name == "build" || name[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string path = fs::relative(entry.path(), root).string();
    if (name != "CMakeLists.txt" && entry.path().extension() != ".cmake") continue;
    if (StripComments(ReadFile(entry.path())).find("LINK_INTERFACE_MULTIPLICITY") != std::string::npos)
      findings.push_back("raises a link multiplicity instead of linking a cycle as a group: " + path);
  }

  result.summary = std::to_string(modules.size()) + " modules, " + std::to_string(edges.size()) + " include edges, " +
                   std::to_string(upward.size()) + " listed upward edges: all as listed";
  return result;
}

}  // namespace depcheck
