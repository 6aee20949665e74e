#include "writers/stringtablearchive.h"

#include <array>

#include "corelib/crc32.h"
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
// A suffix letter is 'a' with bits 1 to 3 free: a c e g i k m o.
constexpr char kSuffixBase = 'a';
constexpr int kFreeBitsPerLetter = 3;

// One way of reaching a CRC change: the change, and the suffix bits whose flips give it.
struct FlipSet {
  uint32_t change = 0;
  uint64_t flips = 0;
};

void FlipSuffixBit(std::string& name, size_t start, int bit) {
  name[start + size_t(bit / kFreeBitsPerLetter)] ^= char(2 << (bit % kFreeBitsPerLetter));
}

// The CRC is affine in the message bits: flipping a set of bits changes the CRC by the XOR of
// the changes each flip makes alone. Elimination over those changes finds the flips that turn
// the suffix's CRC into `id`; false when the suffix's flips don't span every CRC bit.
bool CompleteName(std::string& name, size_t start, int freeBits, uint32_t id) {
  const uint32_t base = Qel::CRC32::CalcString(name.c_str());
  std::array<FlipSet, 32> basis{};  // basis[b]: a set whose change has b as its highest bit
  for (int bit = 0; bit < freeBits; ++bit) {
    FlipSuffixBit(name, start, bit);
    FlipSet set{Qel::CRC32::CalcString(name.c_str()) ^ base, uint64_t(1) << bit};
    FlipSuffixBit(name, start, bit);
    for (int b = 31; b >= 0 && set.change; --b) {
      if (!(set.change >> b & 1)) continue;
      if (!basis[size_t(b)].change) {
        basis[size_t(b)] = set;
        break;
      }
      set.change ^= basis[size_t(b)].change;
      set.flips ^= basis[size_t(b)].flips;
    }
  }
  FlipSet wanted{base ^ id, 0};
  for (int b = 31; b >= 0; --b) {
    if (!(wanted.change >> b & 1)) continue;
    if (!basis[size_t(b)].change) return false;
    wanted.change ^= basis[size_t(b)].change;
    wanted.flips ^= basis[size_t(b)].flips;
  }
  for (int bit = 0; bit < freeBits; ++bit)
    if (wanted.flips >> bit & 1) FlipSuffixBit(name, start, bit);
  return true;
}

}  // namespace

std::string StringNameWithId(const std::string& label, uint32_t id) {
  // 12 letters give 36 free bits, nearly always enough to reach any of the 2^32 ids; longer
  // suffixes are tried when they are not.
  for (size_t letters = 12; letters <= 21; letters += 3) {
    std::string name = label + "_" + std::string(letters, kSuffixBase);
    if (CompleteName(name, label.size() + 1, int(letters) * kFreeBitsPerLetter, id)) return name;
  }
  return {};
}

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
