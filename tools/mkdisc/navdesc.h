#pragma once
// The navigation block of a level from its description (navigation.txt in the level's folder):
//   area X Y Z X Y Z X Y Z [...] [disabled] [penalty P]
// one convex floor area a line, its corners in order; corners two areas share are written the
// same in both, and an edge whose two corners they share joins them.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdisc {

// False with a message on stderr (file and line) when the description is malformed.
bool BuildNavigation(const std::filesystem::path& path, std::vector<uint8_t>& out);

}  // namespace mkdisc
