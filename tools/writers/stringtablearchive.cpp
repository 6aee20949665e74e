#include "writers/stringtablearchive.h"

#include "writers/bigarchive.h"

namespace tools {

namespace {
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}
}  // namespace

std::string WriteStringDocument(const std::vector<LocalisedString>& strings) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<";
  xml += kStringTableRootElement;
  xml += ">\n";
  for (const LocalisedString& s : strings) {
    const char* element = s.global ? "GlobalString" : "LocalString";
    xml += std::string("  <") + element + " Name=\"" + Escaped(s.name) + "\">\n";
    for (const auto& [language, text] : s.texts) xml += "    <" + language + " Value=\"" + Escaped(text) + "\"/>\n";
    xml += std::string("  </") + element + ">\n";
  }
  xml += "</";
  xml += kStringTableRootElement;
  xml += ">\n";
  return xml;
}

std::vector<uint8_t> WriteStringTableArchive(const std::vector<StringDocument>& documents) {
  std::vector<BigFile> files;
  for (const StringDocument& document : documents) {
    const std::string xml = WriteStringDocument(document.strings);
    files.push_back({document.name, std::vector<uint8_t>(xml.begin(), xml.end())});
  }
  return WriteBigArchive(files);
}

}  // namespace tools
