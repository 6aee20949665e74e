#include "writers/vehicletuning.h"

#include <cstdio>
#include <optional>

#include "corelib/crc32.h"

namespace tools {

namespace {

std::string FloatText(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", double(v));
  return text;
}

void Write(const TuningElement& e, std::string& out) {
  out += "<" + e.name;
  for (const auto& [name, value] : e.attributes) out += " " + name + "=\"" + value + "\"";
  if (e.children.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (const TuningElement& child : e.children) Write(child, out);
  out += "</" + e.name + ">\n";
}

// Letters after the prefix: each of P, Q, R, S differs from P in its two low bits, so every letter
// gives two free bits; more bits than the CRC's 32 leave room for dependent ones.
constexpr size_t kNameLetters = 24;

// A set of the free bits (one bit per free bit of the name) and the CRC change it makes.
struct Combination {
  uint32_t change = 0;
  uint64_t bits = 0;
};

}  // namespace

// The CRC of names of one length is affine in their bits: flipping a set of bits changes the CRC
// by the sum (exclusive or) of what each flip alone changes. So the wanted change is solved for
// over GF(2) by elimination on the changes of the single flips.
std::string TuningElementName(const std::string& prefix, uint32_t id) {
  std::string name = prefix + "_" + std::string(kNameLetters, 'P');
  const size_t first = prefix.size() + 1;
  const uint32_t base = Qel::CRC32::CalcIString(name.c_str());
  std::optional<Combination> pivots[32];
  for (size_t k = 0; k < 2 * kNameLetters; ++k) {
    std::string flipped = name;
    flipped[first + k / 2] = char(flipped[first + k / 2] ^ (1 << (k % 2)));
    Combination c{Qel::CRC32::CalcIString(flipped.c_str()) ^ base, uint64_t(1) << k};
    for (int bit = 31; bit >= 0 && c.change; --bit) {
      if (!(c.change >> bit & 1)) continue;
      if (!pivots[bit]) {
        pivots[bit] = c;
        break;
      }
      c.change ^= pivots[bit]->change;
      c.bits ^= pivots[bit]->bits;
    }
  }
  Combination want{id ^ base, 0};
  for (int bit = 31; bit >= 0; --bit) {
    if (!(want.change >> bit & 1) || !pivots[bit]) continue;
    want.change ^= pivots[bit]->change;
    want.bits ^= pivots[bit]->bits;
  }
  if (want.change != 0) return {};
  for (size_t k = 0; k < 2 * kNameLetters; ++k)
    if (want.bits >> k & 1) name[first + k / 2] = char(name[first + k / 2] ^ (1 << (k % 2)));
  return name;
}

TuningElement TuningValue(const std::string& name, const std::string& value) { return {name, {{"value", value}}}; }

TuningElement TuningVector(const std::string& name, float x, float y, float z) {
  return {name, {{"X", FloatText(x)}, {"Y", FloatText(y)}, {"Z", FloatText(z)}}};
}

TuningElement TuningGroup(const std::string& name, std::vector<TuningElement> children) {
  return {name, {}, std::move(children)};
}

std::string WriteVehicleTuning(const std::vector<VehicleTuningDesc>& vehicles) {
  std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Vehicle>\n";
  for (const VehicleTuningDesc& v : vehicles) {
    Write({v.treaded ? "TreadedVehicle" : "WheeledVehicle", {{"name", v.name}}, v.elements}, out);
  }
  out += "</Vehicle>\n";
  return out;
}

}  // namespace tools
