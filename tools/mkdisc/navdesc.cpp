/*
 * Turns a navigation description into a navigation block: each line is parsed into one area, its
 * corners and options, and handed to a NavBlockWriter, whose Build runs once all lines have
 * passed. The first bad line stops the work with `out` untouched, and so does a description
 * without areas.
 */
#include "mkdisc/navdesc.h"

#include <algorithm>
#include <string>

#include "mkdisc/description.h"
#include "writers/navblock.h"

namespace mkdisc {

namespace {

// An outline's corner count is stored in a byte.
constexpr size_t kMaxCorners = 255;
constexpr size_t kMaxAreas = 0x4000;

bool ReadAreaLine(const Description& d, const Line& line, tools::NavAreaDesc& area) {
  size_t end = line.words.size();
  for (size_t i = 1; i < line.words.size(); ++i) {
    const std::string& word = line.words[i];
    if (word != "disabled" && word != "penalty") continue;
    // The corners end at the first keyword: with nine numbers and then "disabled", end is 10 and
    // numbers is 9, which makes three corners.
    end = std::min(end, i);
    if (word == "disabled") {
      area.enabled = false;
    } else if (i + 1 >= line.words.size() || !ParseFloat(line.words[++i], area.penalty)) {
      return d.Fail(line, "penalty needs a number");
    }
  }
  const size_t numbers = end - 1;
  if (numbers % 3 != 0 || numbers / 3 < 3 || numbers / 3 > kMaxCorners)
    return d.Fail(line, "area X Y Z X Y Z X Y Z [...] [disabled] [penalty P]: 3 to 255 corners");
  for (size_t i = 1; i < end; i += 3) {
    tools::NavPoint p;
    if (!ParseFloat(line.words[i], p.x) || !ParseFloat(line.words[i + 1], p.y) || !ParseFloat(line.words[i + 2], p.z))
      return d.Fail(line, "bad corner");
    area.outline.push_back(p);
  }
  return true;
}

}  // namespace

bool BuildNavigation(const std::filesystem::path& path, std::vector<uint8_t>& out) {
  Description d;
  if (!d.Read(path)) return false;
  tools::NavBlockWriter w;
  size_t areas = 0;
  for (const Line& line : d.Lines()) {
    if (line.words[0] != "area") return d.Fail(line, "unknown item " + line.words[0]);
    tools::NavAreaDesc area;
    if (!ReadAreaLine(d, line, area)) return false;
    // Counted before it is added, so 0x4000 areas pass and the next one fails.
    if (++areas > kMaxAreas) return d.Fail(line, "more areas than a link can name");
    w.AddArea(area);
  }
  if (areas == 0) return d.FailAtEnd("no area");
  out = w.Build();
  return true;
}

}  // namespace mkdisc
