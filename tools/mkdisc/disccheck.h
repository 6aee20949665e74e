#pragma once
// Checks of the text files that stand on the disc as they are: every XML file must parse, and
// the values the program reads from "data/game.xml", "data/version.xml" and "data/game.cfg"
// must be in range and point at what the disc holds. A file the program cannot use would only
// show at run time (a level table without its start level leaves the program waiting for a
// disc), so mkdisc refuses it with file and line.

#include <filesystem>

namespace mkdisc {

// Whether the XML file is well formed; false with "file:line: what" on stderr.
bool CheckXmlFile(const std::filesystem::path& file);

// The program's own files in the built disc root `disc`: the level table (levels and their
// folders on the disc, the start level, the next levels, the table size, campaign and mission
// numbers), the map cycles (levels of the table, entry numbers), the version numbers
// and the SKU of the configuration, each when the disc has it. False with a message on stderr for each fault, naming
// the file under `source` (the folder the disc's text files were copied from).
bool CheckGameFiles(const std::filesystem::path& disc, const std::filesystem::path& source);

}  // namespace mkdisc
