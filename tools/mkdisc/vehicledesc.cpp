/*
 * Turns a vehicle description into tuning XML in a single pass over its lines. BuildVehicleTuning
 * hands each line to a Reader, which starts a record for a vehicle line and otherwise adds to the
 * record begun last. Elements opened by begin wait on a stack until their end moves them into
 * their parent. The first bad line stops the run, and the XML is written only once the whole
 * description has been read.
 */
#include "mkdisc/vehicledesc.h"

#include <cstdlib>
#include <string>

#include "mkdisc/description.h"
#include "writers/vehicletuning.h"

namespace mkdisc {

namespace {

// Counted elements nest no deeper than a link inside a road wheel.
constexpr size_t kMaxDepth = 2;

// The element's name: as written, or one made for an identifier given as 0x and its hex digits.
bool ElementName(const Description& d, const Line& line, const std::string& word, std::string& name) {
  if (!word.starts_with("0x")) {
    name = word;
    return true;
  }
  char* end = nullptr;
  const unsigned long id = std::strtoul(word.c_str() + 2, &end, 16);
  // A bare 0x would parse as 0 with end on the terminator, so its length is tested apart.
  if (word.size() == 2 || *end || id > 0xFFFFFFFFul) return d.Fail(line, "bad element identifier " + word);
  name = tools::TuningElementName("E", uint32_t(id));
  if (name.empty()) return d.Fail(line, "no element name has the identifier " + word);
  return true;
}

struct Reader {
  const Description& d;
  std::vector<tools::VehicleTuningDesc> vehicles;
  // The counted elements open, innermost last.
  std::vector<tools::TuningElement> open;

  // Where the next element goes: the innermost open element, or the latest vehicle when none is
  // open. With nothing open it needs a vehicle, which Element checks before calling it.
  std::vector<tools::TuningElement>& Elements() { return open.empty() ? vehicles.back().elements : open.back().children; }

  bool Vehicle(const Line& line) {
    if (line.words.size() != 2) return d.Fail(line, line.words[0] + " NAME");
    // Open elements belong to the vehicle begun last, so a new one here would take them over at
    // their end.
    if (!open.empty()) return d.Fail(line, "a vehicle inside a begin without its end");
    vehicles.push_back({line.words[0] == "treaded", line.words[1], {}});
    return true;
  }
  bool Element(const Line& line) {
    const std::string& what = line.words[0];
    if (vehicles.empty()) return d.Fail(line, what + " needs its vehicle first");
    std::string name;
    if (what == "end") {
      if (line.words.size() != 1 || open.empty()) return d.Fail(line, "an end needs its begin");
      // Popped before Elements() is asked, so that it names the parent. After begin A, begin B,
      // the first end puts B among A's children and the second puts A in the vehicle.
      tools::TuningElement done = std::move(open.back());
      open.pop_back();
      Elements().push_back(std::move(done));
      return true;
    }
    if (what == "gear") {
      float ratio = 0;
      if (line.words.size() != 2 || !ParseFloat(line.words[1], ratio)) return d.Fail(line, "gear RATIO");
      // The number is parsed only as a check; the record keeps the text as written.
      Elements().push_back({"Gear", {{"Ratio", line.words[1]}}});
      return true;
    }
    if (line.words.size() < 2 || !ElementName(d, line, line.words[1], name)) return d.Fail(line, what + " ELEMENT ...");
    if (what == "begin") {
      if (line.words.size() != 2) return d.Fail(line, "begin ELEMENT");
      if (open.size() >= kMaxDepth) return d.Fail(line, "counted elements nest two deep at most");
      open.push_back(tools::TuningGroup(name, {}));
    } else if (what == "value") {
      if (line.words.size() != 3) return d.Fail(line, "value ELEMENT VALUE");
      Elements().push_back(tools::TuningValue(name, line.words[2]));
    } else if (what == "vector") {
      float v[3] = {};
      if (line.words.size() != 5 || !ParseFloat(line.words[2], v[0]) || !ParseFloat(line.words[3], v[1]) ||
          !ParseFloat(line.words[4], v[2]))
        return d.Fail(line, "vector ELEMENT X Y Z");
      Elements().push_back(tools::TuningVector(name, v[0], v[1], v[2]));
    } else {
      return d.Fail(line, "unknown item " + what);
    }
    return true;
  }
};

}  // namespace

bool BuildVehicleTuning(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  Description d;
  if (!d.Read(path)) return false;
  Reader reader{d, {}, {}};
  for (const Line& line : d.Lines()) {
    const std::string& what = line.words[0];
    const bool ok = what == "wheeled" || what == "treaded" ? reader.Vehicle(line) : reader.Element(line);
    if (!ok) return false;
  }
  if (!reader.open.empty()) return d.FailAtEnd("a begin without its end");
  if (reader.vehicles.empty()) return d.FailAtEnd("no vehicle");
  const std::string xml = tools::WriteVehicleTuning(reader.vehicles);
  out.assign(xml.begin(), xml.end());
  return true;
}

}  // namespace mkdisc
