// The string-table archives from their text sources, through the string-table writer.
#include "mkdisc/stringsdesc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "writers/stringtablearchive.h"

namespace fs = std::filesystem;

namespace mkdisc {
namespace {

// The language elements the string-table handler reads (the program's language order).
constexpr const char* kLanguages[] = {"English", "Spanish", "Italian", "German", "French",
                                      "Dutch",   "Swedish", "Danish",  "Korean", "Japanese"};

bool IsLanguage(const std::string& word) {
  return std::find_if(std::begin(kLanguages), std::end(kLanguages), [&](const char* l) { return word == l; }) !=
         std::end(kLanguages);
}

// The first word of `text` from `at` on (spaces skipped); `at` moves past it.
std::string NextWord(const std::string& text, size_t& at) {
  at = text.find_first_not_of(" \t", at);
  if (at == std::string::npos) {
    // With `at` left at the end, later calls return an empty word too, which callers take as
    // nothing left.
    at = text.size();
    return {};
  }
  // The search gives npos for the last word of a line; min turns that into the text's length.
  const size_t end = std::min(text.find_first_of(" \t", at), text.size());
  std::string word = text.substr(at, end - at);
  at = end;
  return word;
}

// Takes 0x or 0X and a hex number of up to 32 bits, so "0x1F" gives 31; `out` is written only on
// success.
bool ParseId(const std::string& text, uint32_t& out) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  char* end = nullptr;
  // strtoul reports overflow through errno but does not clear it on success, hence the reset.
  // Where long has 64 bits, the comparison with 0xFFFFFFFF catches values that errno lets through.
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
  if (errno || !*(text.c_str() + 2) || *end || value > 0xFFFFFFFFul) return false;
  out = uint32_t(value);
  return true;
}

// Parses one source line by line, with the document list as its state: a string line goes to the
// last document, a language line to the last string of that document. m_line follows the reading
// so that Fail can name the place.
class StringsFile {
 public:
  StringsFile(const fs::path& path, bool global) : m_path(path), m_global(global) {}

  bool Read(std::vector<tools::StringDocument>& documents) {
    std::ifstream in(m_path);
    if (!in) {
      std::fprintf(stderr, "mkdisc: cannot read %s\n", m_path.c_str());
      return false;
    }
    std::string text;
    for (m_line = 1; std::getline(in, text); ++m_line) {
      size_t at = 0;
      const std::string word = NextWord(text, at);
      if (word.empty() || word[0] == '#') continue;
      if (!ReadLine(word, text, at, documents)) return false;
    }
    // A string's texts come on later lines, so a string without one shows only after the whole
    // file is read; m_line then stands one past the last line.
    for (const tools::StringDocument& d : documents)
      for (const tools::LocalisedString& s : d.strings)
        if (s.texts.empty()) return Fail("string " + s.name + " has no text");
    if (documents.empty()) return Fail("no document");
    return true;
  }

 private:
  bool ReadLine(const std::string& word, const std::string& text, size_t at,
                std::vector<tools::StringDocument>& documents) {
    if (word == "document") {
      const std::string name = NextWord(text, at);
      if (name.empty() || !NextWord(text, at).empty()) return Fail("document takes one name");
      documents.push_back({name, {}});
      return true;
    }
    // back() needs an element, so this check must stay ahead of it; the test for an empty
    // `strings` below guards strings.back() in the same way.
    if (documents.empty()) return Fail("\"" + word + "\" before the first document");
    std::vector<tools::LocalisedString>& strings = documents.back().strings;
    if (word == "string") return ReadString(text, at, strings);
    if (!IsLanguage(word)) return Fail("unknown line \"" + word + "\" (document, string or a language)");
    if (strings.empty()) return Fail("a text before the first string");
    // Only the blanks before the text are dropped. Those inside and after it are kept, and a '#'
    // in it is plain text.
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string::npos) return Fail(word + " text is empty");
    for (const auto& [language, unused] : strings.back().texts)
      if (language == word) return Fail("a second " + word + " text");
    strings.back().texts.push_back({word, text.substr(start)});
    return true;
  }

  bool ReadString(const std::string& text, size_t at, std::vector<tools::LocalisedString>& strings) {
    const std::string label = NextWord(text, at);
    const std::string idText = NextWord(text, at);
    if (label.empty() || !NextWord(text, at).empty()) return Fail("string takes a name and an optional id");
    std::string name = label;
    if (!idText.empty()) {
      uint32_t id = 0;
      if (!ParseId(idText, id)) return Fail("\"" + idText + "\" is no id (0x and eight hex digits)");
      // Without an id the label itself is the name. With one, StringNameWithId supplies the name
      // from label and id, and an empty result counts as failure.
      name = tools::StringNameWithId(label, id);
      if (name.empty()) return Fail("no name reaches the id " + idText);
    }
    // The texts start empty and are filled by the language lines that follow; the global flag is
    // the same for each string of a source.
    strings.push_back({name, m_global, {}});
    return true;
  }

  // Returns false so that a caller can report and leave in one statement.
  bool Fail(const std::string& what) const {
    std::fprintf(stderr, "mkdisc: %s:%d: %s\n", m_path.c_str(), m_line, what.c_str());
    return false;
  }

  fs::path m_path;
  bool m_global;
  int m_line = 0;
};

// Where a source's archive goes on the disc; false (message given) for a name that is neither
// "shared" nor a level's ("1_1").
bool ArchivePath(const fs::path& source, fs::path& out) {
  const std::string name = source.stem().string();
  if (name == "shared") {
    out = fs::path("data") / "shared" / "strings.viv";
    return true;
  }
  const size_t underscore = name.find('_');
  if (underscore == std::string::npos || underscore == 0 || underscore + 1 == name.size()) {
    std::fprintf(stderr, "mkdisc: %s is named neither \"shared\" nor like a level (\"1_1\")\n", source.c_str());
    return false;
  }
  // The part before the first underscore names the parent folder: "1_1" gives
  // data/1/1_1/strings.viv.
  out = fs::path("data") / name.substr(0, underscore) / name / "strings.viv";
  return true;
}

}  // namespace

// A missing folder is a success that adds nothing. On a failure `out` keeps the archives of the
// sources before the bad one.
bool BuildStringArchives(const fs::path& folder, std::vector<StringArchive>& out) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return true;
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") sources.push_back(entry.path());
  // Directory iteration has no fixed order; sorting keeps the order of archives, and which error
  // comes first, the same from run to run.
  std::sort(sources.begin(), sources.end());
  for (const fs::path& source : sources) {
    StringArchive archive;
    if (!ArchivePath(source, archive.path)) return false;
    std::vector<tools::StringDocument> documents;
    // Only the strings of the source named "shared" are marked global.
    if (!StringsFile(source, source.stem() == "shared").Read(documents)) return false;
    archive.bytes = tools::WriteStringTableArchive(documents);
    if (archive.bytes.empty()) {
      std::fprintf(stderr, "mkdisc: %s: the archive cannot be written\n", source.c_str());
      return false;
    }
    out.push_back(std::move(archive));
  }
  return true;
}

}  // namespace mkdisc
