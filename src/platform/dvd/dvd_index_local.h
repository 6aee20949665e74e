#pragma once
// The disc directory of a host disc root: every file and folder under the root gets an entry
// number, in the order a disc's file table lists them (root 0, then depth first, names sorted
// without regard to case). Paths are looked up without regard to case, as on the disc.
// Internal to the dvd layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/types.h"

struct DVDIndexEntry {
  std::string name;      // as on the host, without folders
  std::string hostPath;  // canonical host path (inside the root)
  bool isDir = false;
  s32 parent = -1;
  u32 size = 0;  // files only
};

class DVDIndex {
 public:
  // Reads the tree under `root`. False (and an empty index) when the root is missing or not a
  // folder. Entries that lead outside the root (links) are left out with a debug print.
  bool Build(const std::string& root);

  // Entry number of a disc path, or -1. Refused (-1): absolute paths, ".." anywhere, and paths
  // that are too long. "." and empty components are skipped; backslashes are not separators.
  s32 Lookup(std::string_view path) const;

  // Null for a number out of range.
  const DVDIndexEntry* Entry(s32 entrynum) const;
  s32 Count() const { return static_cast<s32>(m_entries.size()); }
  const std::string& Root() const { return m_root; }

 private:
  void AddFolder(const std::string& hostDir, s32 parent, const std::string& lowerPath, int depth);

  std::string m_root;  // canonical
  std::vector<DVDIndexEntry> m_entries;
  std::unordered_map<std::string, s32> m_byLowerPath;  // "data/game.xml" -> entry number
  std::vector<std::string> m_visitedDirs;              // canonical folders, against link loops
};
