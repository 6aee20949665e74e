#pragma once
// A disc for tests in a fresh temporary folder: the test writes its files there and mounts the
// folder as the disc root; the folder and all in it go with the TempDisc. Starting the disc and
// file system stays with each suite, which starts them its own way.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class TempDisc {
 public:
  TempDisc() = default;
  ~TempDisc() { Remove(); }
  TempDisc(const TempDisc&) = delete;
  TempDisc& operator=(const TempDisc&) = delete;

  // Makes an empty folder /tmp/<name>_XXXXXX (the one made before is removed); false when it
  // could not be made, and Root() is then empty.
  bool Make(std::string_view name);
  // Removes the folder and all in it; Root() is then empty.
  void Remove();

  const std::filesystem::path& Root() const { return m_root; }

  // Writes a file at `path` below the root, making its folders; false when it could not be written.
  bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const;
  bool Write(const std::filesystem::path& path, std::string_view text) const;
  // Makes the root, or the folder `below` it, the disc root; false when the disc refuses it.
  bool Mount(const std::filesystem::path& below = {}) const;

 private:
  std::filesystem::path m_root;
};

// Writes `bytes` to the file at `path`, making its folders; false when it could not be written.
bool WriteHostFile(const std::filesystem::path& path, std::string_view bytes);
bool WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace tools
