#pragma once
// Writes movie subtitle scripts (".stf"): a header line naming every column, then one line per
// entry, fields separated by tabs, each line ended by a line feed.

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct StfRow {
  uint32_t frame = 0;     // first movie frame of the entry
  uint32_t stringId = 0;  // in the movie's locale file
  int32_t x = 32, y = 350;
  uint32_t width = 600, height = 50;
  std::string justifyX = "CENTER";  // RIGHT, TOP, CENTER, LEFT or BOTTOM
  std::string justifyY = "CENTER";
  uint32_t a = 255, r = 255, g = 255, b = 255;
};

struct StfScript {
  std::vector<StfRow> rows;  // in ascending frame order
};

std::string WriteStfScript(const StfScript& script);

}  // namespace tools
