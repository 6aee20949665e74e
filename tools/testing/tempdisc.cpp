/*
 * Creates, fills and mounts a scratch folder on the host. m_root is the only state: while it is
 * empty there is no folder, and Write and Mount return false. Both kinds of write end in the
 * string_view form of WriteHostFile.
 */
#include "testing/tempdisc.h"

#include <cstdlib>
#include <fstream>

#include "platform/dvd/dvd_host.h"

namespace tools {

bool TempDisc::Make(std::string_view name) {
  Remove();
  std::string pattern = "/tmp/" + std::string(name) + "_XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable string; m_root takes the finished
  // name only on success.
  if (!mkdtemp(pattern.data())) return false;
  m_root = pattern;
  return true;
}

void TempDisc::Remove() {
  if (m_root.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
  m_root.clear();
}

bool TempDisc::Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) const {
  return !m_root.empty() && WriteHostFile(m_root / path, bytes);
}

bool TempDisc::Write(const std::filesystem::path& path, std::string_view text) const {
  return !m_root.empty() && WriteHostFile(m_root / path, text);
}

bool TempDisc::Mount(const std::filesystem::path& below) const {
  return !m_root.empty() && DVDHostSetDiscRoot((m_root / below).c_str());
}

bool WriteHostFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // The error is dropped here: without the folder the stream does not open, and the result is
  // false.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

bool WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  return WriteHostFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tools
