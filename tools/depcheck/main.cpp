// Checks the modules' include edges against the dependency file and the CMake targets:
//   depcheck <source root>
// reads every `#include "..."` in src/, maps each file to its module (the nearest folder above it
// with a CMakeLists.txt), and fails when
//   - a module has no place in the dependency file's layers,
//   - an include leaves the platform layer, or runs from the base layer or the in-house libraries
//     into a higher layer (these walls take no exceptions),
//   - an include runs up the module order and the dependency file does not list that edge,
//   - a listed edge is no upward edge of the sources (any more), is listed twice or has no reason,
//   - a module includes a module its CMake target does not name, or a library module names a
//     project module none of its files include,
//   - the modules that depend on each other through their targets are not exactly the cycles
//     that QRV_LINK_CYCLES (cmake/qrv.cmake) links as groups, or a CMake file raises a target's
//     link multiplicity instead.
// Prints one line per finding; exit status 1 when there is any.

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

namespace {

struct Module {
  std::string name;
  bool library = false;  // a qrv_module: its DEPS must all be used
  std::set<std::string> deps;
};

struct Edge {
  std::string from, to;
  bool operator<(const Edge& o) const { return std::tie(from, to) < std::tie(o.from, o.to); }
};

int g_findings = 0;

void Report(const std::string& text) {
  std::printf("depcheck: %s\n", text.c_str());
  ++g_findings;
}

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

// The file named by an `#include "..."` line; empty for any other line.
std::string QuotedInclude(const std::string& line) {
  size_t at = SkipSpaces(line, 0);
  if (!Take(line, at, "#")) return {};
  at = SkipSpaces(line, at);
  if (!Take(line, at, "include")) return {};
  const size_t open = SkipSpaces(line, at);
  if (open == at || open >= line.size() || line[open] != '"') return {};
  const size_t close = line.find('"', open + 1);
  if (close == std::string::npos || close == open + 1) return {};
  return line.substr(open + 1, close - open - 1);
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
void ReadDependencyFile(const fs::path& path, Layers& layers, std::map<Edge, std::string>& listed) {
  std::ifstream in(path);
  if (!in) {
    Report("cannot read " + path.string());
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
        if (layers.position.count(module)) Report("module " + module + " has two places in the layers");
        layers.layerOf[module] = layers.names.size() - 1;
        layers.position[module] = layers.position.size();
      }
    } else if (section == "Upward edges" && ReadEdgeLine(line, edge, text)) {
      if (listed.count(edge)) Report("edge " + edge.from + " -> " + edge.to + " is listed twice");
      if (text.size() < 10) Report("edge " + edge.from + " -> " + edge.to + " gives no reason");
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
  return ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".inl";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: depcheck <source root>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path src = root / "src";

  std::map<fs::path, Module> folders;  // folder (relative to src) -> its module
  std::map<std::string, Module> modules;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().filename() != "CMakeLists.txt") continue;
    Module module = ReadModule(entry.path());
    if (module.name.empty()) continue;
    folders[fs::relative(entry.path().parent_path(), src)] = module;
    modules[module.name] = module;
  }
  auto moduleOf = [&](fs::path rel) -> const Module* {
    for (rel = rel.parent_path(); !rel.empty(); rel = rel.parent_path()) {
      auto it = folders.find(rel);
      if (it != folders.end()) return &it->second;
    }
    return nullptr;
  };

  // Every include edge between two modules, with one file that makes it.
  std::map<Edge, std::string> edges;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || !IsSource(entry.path())) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    const Module* from = moduleOf(rel);
    if (!from) continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      const fs::path included = QuotedInclude(line);
      if (included.empty()) continue;
      fs::path target;
      if (fs::exists(entry.path().parent_path() / included))
        target = fs::relative(fs::weakly_canonical(entry.path().parent_path() / included), fs::weakly_canonical(src));
      else if (fs::exists(src / included))
        target = included;
      else
        continue;  // a generated or system header
      const Module* to = moduleOf(target);
      if (to && to->name != from->name) edges.emplace(Edge{from->name, to->name}, rel.string());
    }
  }

  Layers layers;
  std::map<Edge, std::string> listed;
  ReadDependencyFile(root / "docs" / "dependencies.md", layers, listed);
  for (const auto& [name, module] : modules)
    if (!layers.position.count(name)) Report("module " + name + " has no place in the layers of docs/dependencies.md");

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
      Report("the platform layer includes another module: " + where);
    } else if ((fromLayer == base || fromLayer == libraries) && toLayer > fromLayer) {
      Report("the " + layers.names[fromLayer] + " layer reaches a higher layer: " + where);
    } else if (layers.position[edge.to] > layers.position[edge.from]) {
      upward.insert(edge);
      if (!listed.count(edge)) Report("upward edge not listed in docs/dependencies.md: " + where);
    }
    if (!modules[edge.from].deps.count(edge.to))
      Report("the CMake target of " + edge.from + " does not name " + edge.to + ": " + where);
  }
  for (const auto& [edge, reason] : listed)
    if (!upward.count(edge))
      Report("listed edge " + edge.from + " -> " + edge.to + " is no upward include edge of the sources");

  for (const auto& [name, module] : modules) {
    if (!module.library) continue;
    for (const std::string& dep : module.deps)
      if (modules.count(dep) && !edges.count(Edge{name, dep}))
        Report("the CMake target of " + name + " names " + dep + ", which none of its files include");
  }

  const std::set<std::vector<std::string>> listedCycles = ReadLinkCycles(root / "cmake" / "qrv.cmake");
  const std::set<std::vector<std::string>> cycles = TargetCycles(modules);
  for (const auto& cycle : cycles)
    if (!listedCycles.count(cycle))
      Report("modules that depend on each other, not a QRV_LINK_CYCLES entry: " + Join(cycle));
  for (const auto& cycle : listedCycles)
    if (!cycles.count(cycle)) Report("QRV_LINK_CYCLES entry that is no cycle of the targets: " + Join(cycle));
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
      Report("raises a link multiplicity instead of linking a cycle as a group: " + path);
  }

  if (g_findings) {
    std::printf("depcheck: %d finding(s); the rules are in docs/dependencies.md\n", g_findings);
    return 1;
  }
  std::printf("depcheck: %zu modules, %zu include edges, %zu listed upward edges: all as listed\n", modules.size(),
              edges.size(), upward.size());
  return 0;
}
