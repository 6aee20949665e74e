#pragma once
// The pictures of the sample disc's HUD bitmaps: image archives drawn in code, which the level's
// sprite definitions name (level_a.txt: "asset TYPE NAME hudart-<sheet>").

#include <cstdint>
#include <string>
#include <vector>

namespace mkdisc {

// The archive of the sheet named after "hudart-"; false for a name no sheet has.
bool HudArtSheet(const std::string& sheet, std::vector<uint8_t>& out);

}  // namespace mkdisc
