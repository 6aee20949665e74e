/*
 * Turns a folder of movie texts into one archive of movie archives. BuildFrontEnd lists the texts
 * and hands each to BuildMovie, which compiles the text, adds the shapes ReadShapes finds beside
 * it and packs both. The first malformed file ends the build, and the output then stays empty.
 */
#include "mkdisc/frontend.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "writers/bigarchive.h"
#include "writers/vyxarchive.h"
#include "writers/vyxmovietext.h"
#include "writers/vyxunits.h"

namespace fs = std::filesystem;

namespace mkdisc {

namespace {

// "<shape id> x0 y0 x1 y1 red green blue alpha" a line, '#' comments; false with file and line.
bool ReadShapes(const fs::path& file, std::vector<tools::VyxUnitDef>& units) {
  std::ifstream in(file);
  if (!in) return true;  // a movie without drawn shapes
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string id;
    // Skips lines that are blank or hold just a comment.
    if (!(words >> id)) continue;
    float corner[4];
    int colour[4];
    bool ok = std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Once ok is false the && keeps further words from being read, so a failure holds to the end
    // of the line.
    for (float& c : corner) ok = ok && static_cast<bool>(words >> c);
    for (int& c : colour) ok = ok && static_cast<bool>(words >> c) && c >= 0 && c <= 255;
    std::string extra;
    // A tenth word is refused as well. "3 0 0 10 5 255 0 0 128" is a full line: id, four corners,
    // four colour values.
    if (!ok || words >> extra) {
      std::fprintf(stderr, "%s:%d: expected \"id x0 y0 x1 y1 red green blue alpha\"\n", file.c_str(), number);
      return false;
    }
    const uint8_t rgba[4] = {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]), uint8_t(colour[3])};
    units.push_back({id, {}, tools::VyxFlatRectangle(corner[0], corner[1], corner[2], corner[3], 0.0f, rgba)});
  }
  return true;
}

bool BuildMovie(const fs::path& text, std::vector<uint8_t>& bytes) {
  std::ifstream in(text);
  const std::string source((std::istreambuf_iterator<char>(in)), {});
  tools::VyxMovieImage movie;
  std::string error;
  if (!tools::BuildVyxMovieText(source, movie, &error)) {
    std::fprintf(stderr, "%s: %s\n", text.c_str(), error.c_str());
    return false;
  }
  std::vector<tools::VyxUnitDef> units;
  fs::path shapes = text;
  // The extension is replaced in the copy, so "main.txt" leads to "main.shapes" while text keeps
  // its name for the messages and the stem.
  if (!ReadShapes(shapes.replace_extension(".shapes"), units)) return false;
  tools::VyxArchiveDef def;
  def.name = text.stem().string();
  def.image = movie.image;
  def.constants = movie.constants;
  if (!units.empty()) def.geometry = tools::WriteVyxUnits(units);
  // The runtime fixes the image and its constants up in place: each member starts aligned.
  tools::BigArchiveOptions options;
  options.alignment = 32;
  bytes = tools::BuildVyxArchive(def, options);
  return true;
}

}  // namespace

bool BuildFrontEnd(const fs::path& folder, std::vector<uint8_t>& archive) {
  // Cleared first, so a caller that gets false, or true for a missing folder, finds no old bytes.
  archive.clear();
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return true;
  std::vector<fs::path> texts;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") texts.push_back(entry.path());
  // Directory order is unspecified; sorting makes the archive's order depend on the names alone.
  std::sort(texts.begin(), texts.end());
  std::vector<tools::BigFile> movies;
  for (const fs::path& text : texts) {
    // The entry is named after the text: "main.txt" becomes "main.big", the name CheckFrontEnd
    // looks up.
    tools::BigFile file{text.stem().string() + ".big", {}};
    if (!BuildMovie(text, file.bytes)) return false;
    movies.push_back(std::move(file));
  }
  if (movies.empty()) return true;
  archive = tools::WriteBigArchive(movies);
  // At least one movie went in, so empty bytes here can just mean that the writer failed.
  if (archive.empty()) {
    std::fprintf(stderr, "mkdisc: the front end's movies do not fit one archive\n");
    return false;
  }
  return true;
}

}  // namespace mkdisc
