#pragma once
// The front end's movies: each movie text under data/sample_disc/ui ("main.txt") becomes the
// movie archive "<name>.big", with the rendering units of its shapes from "<name>.shapes"; all of
// them go into the archive "qrvfe.viv" that the program opens from the UI folder when its UI comes
// up, whose entries the file system finds by their plain names.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace mkdisc {

// Where the program looks for the movie archive, relative to the disc root.
inline constexpr const char* kFrontEndArchive = "data/shared/ui/fe/qrvfe.viv";

// The archive's bytes, or empty when the folder holds no movie. False with a message on stderr
// (file and line) when a movie text or a shape line is malformed.
bool BuildFrontEnd(const std::filesystem::path& folder, std::vector<uint8_t>& archive);

}  // namespace mkdisc
