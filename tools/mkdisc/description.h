#pragma once
// A description file of the sample disc: one item a line, words separated by blanks, '#' starts a
// comment; errors are reported with the file and line.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mkdisc {

struct Line {
  int number = 0;
  std::vector<std::string> words;
};

// One description file: its lines with words, and where errors are reported.
class Description {
 public:
  bool Read(const std::filesystem::path& path) {
    m_path = path;
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "mkdisc: cannot read %s\n", path.c_str());
      return false;
    }
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
      if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
      std::istringstream words(text);
      Line line{number, {}};
      for (std::string w; words >> w;) line.words.push_back(w);
      if (!line.words.empty()) m_lines.push_back(std::move(line));
      m_lastLine = number;
    }
    return true;
  }
  const std::vector<Line>& Lines() const { return m_lines; }
  bool Fail(const Line& line, const std::string& what) const {
    std::fprintf(stderr, "mkdisc: %s:%d: %s\n", m_path.c_str(), line.number, what.c_str());
    return false;
  }
  // For what the whole file lacks: reported at its last line.
  bool FailAtEnd(const std::string& what) const { return Fail(Line{m_lastLine, {}}, what); }

 private:
  std::filesystem::path m_path;
  std::vector<Line> m_lines;
  int m_lastLine = 1;
};

// A finite number: NaN and infinities are no coordinate, bound or value the game can use.
inline bool ParseFloat(const std::string& text, float& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtof(text.c_str(), &end);
  return !errno && end != text.c_str() && !*end && std::isfinite(out);
}

}  // namespace mkdisc
