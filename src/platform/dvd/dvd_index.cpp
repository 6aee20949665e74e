/*
 * Turns a host folder tree into a numbered disc directory and resolves disc paths against it.
 * Build resets everything and enters the root as entry 0, then AddFolder recurses, appending to
 * m_entries and mapping each lowered path to its number. Lookup reduces a path to that same
 * lowered form to find the number, and Entry turns the number into a record. An entry's number is
 * its position in m_entries, so the order of insertion must not change between the two tables.
 */
#include "platform/dvd/dvd_index_local.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/os/os.h"

namespace fs = std::filesystem;

namespace {

// A disc's file table cannot nest deeper than this; it also bounds the walk of odd host trees.
constexpr int kMaxDepth = 64;
// The longest path the drive takes (longer paths are refused rather than cut).
constexpr size_t kMaxPathLength = 1024;

// Folds ASCII letters alone, independent of locale; other bytes, such as UTF-8 sequences, pass
// through unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The separator check stops a sibling sharing the prefix from matching: with root "/d/disc",
// "/d/disc2/a" fails because the next character is '2', not '/'.
bool InsideRoot(const std::string& root, const std::string& path) {
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

struct Child {
  std::string name;
  std::string lower;
  std::string canonical;
  bool isDir;
  std::uintmax_t size;
};

}  // namespace

// Clearing first means a failed build leaves no entries, so Lookup then answers -1 even for the
// root.
bool DVDIndex::Build(const std::string& root) {
  m_entries.clear();
  m_byLowerPath.clear();
  m_visitedDirs.clear();
  m_root.clear();

  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  if (ec || !fs::is_directory(canonical, ec)) {
    OSReport("dvd: disc root \"%s\" is not a readable folder\n", root.c_str());
    return false;
  }
  m_root = canonical.string();
  m_entries.push_back(DVDIndexEntry{"", m_root, true, -1, 0});
  m_visitedDirs.push_back(m_root);
  AddFolder(m_root, 0, "", 0);
  return true;
}

// Numbers the contents of one folder, whose own entry `parent` already exists. At the depth limit
// the folder keeps that entry but its contents are skipped.
void DVDIndex::AddFolder(const std::string& hostDir, s32 parent, const std::string& lowerPath, int depth) {
  if (depth >= kMaxDepth) {
    OSReport("dvd: \"%s\" nests too deep, left out\n", hostDir.c_str());
    return;
  }
  std::error_code ec;
  std::vector<Child> children;
  fs::directory_iterator it(hostDir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    std::error_code e2;
    fs::path target = fs::canonical(p, e2);
    if (e2) continue;  // dangling link or vanished file
    std::string canonical = target.string();
    // Links are followed only while they stay on the disc.
    if (!InsideRoot(m_root, canonical)) {
      OSReport("dvd: \"%s\" leads outside the disc root, left out\n", p.c_str());
      continue;
    }
    fs::file_status st = fs::status(target, e2);
    if (e2) continue;
    if (fs::is_directory(st)) {
      children.push_back(Child{p.filename().string(), Lower(p.filename().string()), canonical, true, 0});
    } else if (fs::is_regular_file(st)) {
      std::uintmax_t size = fs::file_size(target, e2);
      if (e2) continue;
      // Keeps the later narrowing to u32 lossless.
      if (size > 0xFFFFFFFFu) {
        OSReport("dvd: \"%s\" is larger than a disc file can be, left out\n", p.c_str());
        continue;
      }
      children.push_back(Child{p.filename().string(), Lower(p.filename().string()), canonical, false, size});
    }
  }
  if (ec) OSReport("dvd: cannot list \"%s\"\n", hostDir.c_str());

  // Directory iteration order is unspecified, so sorting makes the numbers repeatable. The tie on
  // the exact name decides which case variant survives: "A.txt" sorts before "a.txt" and is kept.
  std::sort(children.begin(), children.end(),
            [](const Child& a, const Child& b) { return a.lower != b.lower ? a.lower < b.lower : a.name < b.name; });

  for (size_t i = 0; i < children.size(); ++i) {
    const Child& c = children[i];
    if (i > 0 && children[i - 1].lower == c.lower) {
      OSReport("dvd: \"%s\" differs from \"%s\" only in case, left out\n", c.name.c_str(),
               children[i - 1].name.c_str());
      continue;
    }
    std::string childLower = lowerPath.empty() ? c.lower : lowerPath + "/" + c.lower;
    // m_visitedDirs holds just the chain from the root to this folder, so a link to an ancestor is
    // dropped while two sibling links to one folder are both indexed.
    if (c.isDir && std::find(m_visitedDirs.begin(), m_visitedDirs.end(), c.canonical) != m_visitedDirs.end()) {
      OSReport("dvd: \"%s\" links back into its own tree, left out\n", c.name.c_str());
      continue;
    }
    // Taken before the push, so it equals the new entry's index; the recursion below then gives
    // descendants the numbers directly after it.
    s32 number = static_cast<s32>(m_entries.size());
    m_entries.push_back(DVDIndexEntry{c.name, c.canonical, c.isDir, parent, static_cast<u32>(c.size)});
    m_byLowerPath.emplace(childLower, number);
    if (c.isDir) {
      m_visitedDirs.push_back(c.canonical);
      AddFolder(c.canonical, number, childLower, depth + 1);
      m_visitedDirs.pop_back();
    }
  }
}

// Rebuilds the path as a lowered key: "Data//./Game.XML" becomes "data/game.xml", and a trailing
// slash adds nothing.
s32 DVDIndex::Lookup(std::string_view path) const {
  if (m_entries.empty() || path.size() > kMaxPathLength) return -1;
  if (!path.empty() && path.front() == '/') {
    OSReport("dvd: absolute path \"%.*s\" refused\n", static_cast<int>(path.size()), path.data());
    return -1;
  }
  std::string key;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      OSReport("dvd: path \"%.*s\" leaves its folder, refused\n", static_cast<int>(path.size()), path.data());
      return -1;
    }
    if (!part.empty() && part != ".") {
      if (!key.empty()) key += '/';
      key += Lower(part);
    }
    start = end + 1;
  }
  if (key.empty()) return 0;  // the root itself
  auto it = m_byLowerPath.find(key);
  return it == m_byLowerPath.end() ? -1 : it->second;
}

// The pointer refers into m_entries, so it does not survive another Build.
const DVDIndexEntry* DVDIndex::Entry(s32 entrynum) const {
  if (entrynum < 0 || entrynum >= Count()) return nullptr;
  return &m_entries[static_cast<size_t>(entrynum)];
}
