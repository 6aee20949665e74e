// mkdisc SOURCE_DIR OUTPUT_DIR
// Builds the sample disc root: copies the text sources that stand on the disc as they are
// (each XML file checked to parse; the level table, version and configuration checked against
// what the program reads and what the disc holds once built)
// and turns the descriptions into stored formats with the writers: each folder under
// levels/ (named like its level, "1_1") becomes that level's folder "data/<campaign>/<level>"
// with its resource stream and streamed world; every level folder, the front end's too, gets the
// sound folder "sound/" (alias and bus tables, banks, stream file, music), and each of levels/ its
// loading pictures "loading.viv" (data/loading/ holds the progress bar and meter); movies/ the
// movies with their subtitles (data/shared/movies/); fonts/fonts.txt becomes the font archives, the
// sources under strings/ the string-table archives, those under savegame/ the save texts, and the
// movie texts under ui/ the front end's movie archive.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "corelib/crc32.h"
#include "mkdisc/disccheck.h"
#include "mkdisc/frontend.h"
#include "mkdisc/intromovie.h"
#include "mkdisc/leveldesc.h"
#include "mkdisc/loadingart.h"
#include "mkdisc/savetexts.h"
#include "mkdisc/stringsdesc.h"
#include "writers/bigarchive.h"
#include "writers/elf32.h"
#include "writers/levelsound.h"
#include "writers/resourcestream.h"
#include "writers/rezarchive.h"
#include "writers/runtimerigs.h"
#include "writers/standardfont.h"

namespace fs = std::filesystem;

namespace {

bool WriteFile(const fs::path& to, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  std::ofstream out(to, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "mkdisc: cannot write %s\n", to.c_str());
    return false;
  }
  return true;
}

// The disc's banner: the program reads its first 128 bytes at every level end.
std::vector<uint8_t> Banner() {
  std::vector<uint8_t> banner(128, 0);
  banner[0] = 'B';
  banner[1] = 'N';
  banner[2] = 'R';
  banner[3] = '1';
  return banner;
}

// The front end's resource stream: the two rigs every player's controller makes for itself, the
// body rig that follows the player and the melee rig, as the levels define them.
std::vector<uint8_t> FrontEndStream() {
  tools::RigDefinitionDesc body;
  body.name = 0x9D3C9D6C;
  body.type = Qel::CRC32::CalcString("Body");
  body.radius = 0.7f;
  tools::RigDefinitionDesc melee;
  melee.name = 0xEA576166;
  melee.type = Qel::CRC32::CalcString("Melee");
  melee.radius = 0.5f;
  melee.protocols = {Qel::CRC32::CalcString("MELEE")};
  return tools::WriteResourceStream({tools::RigDefinitionResource(body), tools::RigDefinitionResource(melee)});
}

// The level's sound folder; false (message given) when a file cannot be written.
bool WriteSoundFolder(const fs::path& level, size_t& files) {
  for (const auto& [name, bytes] : tools::WriteLevelSoundFolder()) {
    if (!WriteFile(level / "sound" / name, bytes)) return false;
    ++files;
  }
  return true;
}

// A program file of the start chain: one code segment at the usual load address. The host runs
// its own program for each name; `fill` tells the files apart.
std::vector<uint8_t> ProgramFile(uint8_t fill) {
  tools::Elf32Program program;
  program.entry = 0x80003100;
  program.segments.push_back({0x80003100, 0x100, std::vector<uint8_t>(0x100, fill)});
  return tools::WriteElf32(program);
}

// The start chain: the boot loader (which the console starts itself, so no program loads it by
// this name), the stub it loads and the game program.
bool WriteStartChain(const fs::path& output, size_t& files) {
  struct Program {
    const char* name;
    uint8_t fill;
  };
  static constexpr Program kPrograms[] = {{"LOADER.ELF", 1}, {"STUBRDVD.ELF", 2}, {"QRV4RDVD.ELF", 3}};
  for (const Program& p : kPrograms) {
    if (!WriteFile(output / p.name, ProgramFile(p.fill))) return false;
    ++files;
  }
  return true;
}

// Builds every level folder under levels/ in name order; false (message given) on a failure.
bool BuildLevels(const fs::path& source, const fs::path& output, size_t& files) {
  std::error_code ec;
  const fs::path levels = source / "levels";
  if (!fs::is_directory(levels, ec)) return true;
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(levels)) {
    if (entry.is_directory()) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  for (const fs::path& folder : folders) {
    const std::string level = folder.filename().string();
    const size_t underscore = level.find('_');
    if (underscore == std::string::npos || underscore == 0) {
      std::fprintf(stderr, "mkdisc: %s is not named like a level (\"1_1\")\n", folder.c_str());
      return false;
    }
    mkdisc::LevelFiles built;
    if (!mkdisc::BuildLevel(folder, level, built)) return false;
    const fs::path to = output / "data" / level.substr(0, underscore) / level;
    if (!WriteFile(to / "level_a.str", built.stream) || !WriteFile(to / "asyncstr.rez", built.archive)) return false;
    files += 2;
    const mkdisc::LoadingFile loading = mkdisc::LoadingArchive(to.lexically_relative(output).generic_string());
    if (!WriteFile(output / loading.path, loading.bytes)) return false;
    ++files;
    if (!WriteSoundFolder(to, files)) return false;
  }
  return true;
}

// Each description under movies/ becomes its movie and subtitle files.
bool BuildMovies(const fs::path& source, const fs::path& output, size_t& files) {
  std::error_code ec;
  const fs::path movies = source / "movies";
  if (!fs::is_directory(movies, ec)) return true;
  std::vector<fs::path> descriptions;
  for (const auto& entry : fs::directory_iterator(movies))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") descriptions.push_back(entry.path());
  std::sort(descriptions.begin(), descriptions.end());
  for (const fs::path& description : descriptions) {
    std::vector<mkdisc::MovieFile> built;
    if (!mkdisc::BuildMovie(description, built)) return false;
    for (const mkdisc::MovieFile& file : built) {
      if (!WriteFile(output / file.path, file.bytes)) return false;
      ++files;
    }
  }
  return true;
}

// The pictures every level load draws its progress with.
bool BuildLoadingSprites(const fs::path& output, size_t& files) {
  for (const mkdisc::LoadingFile& sprite : mkdisc::LoadingSprites()) {
    if (!WriteFile(output / sprite.path, sprite.bytes)) return false;
    ++files;
  }
  return true;
}

// The font archives that fonts/fonts.txt lists ("archive entry entry ..." a line, '#' comments)
// into data/shared/ui/fe/; every entry is a copy of the built-in font file.
bool BuildFonts(const fs::path& source, const fs::path& output, size_t& files) {
  std::ifstream list(source / "fonts" / "fonts.txt");
  if (!list) return true;
  const std::vector<uint8_t> font = tools::StandardFontFile();
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream words(line);
    std::string archive, entry;
    if (!(words >> archive) || archive[0] == '#') continue;
    std::vector<tools::BigFile> entries;
    while (words >> entry) entries.push_back({entry, font});
    const std::vector<uint8_t> bytes = tools::WriteBigArchive(entries);
    if (entries.empty() || bytes.empty()) {
      std::fprintf(stderr, "mkdisc: font archive %s has no entries or does not fit\n", archive.c_str());
      return false;
    }
    if (!WriteFile(output / "data" / "shared" / "ui" / "fe" / archive, bytes)) return false;
    ++files;
  }
  return true;
}

bool BuildStrings(const fs::path& source, const fs::path& output, size_t& files) {
  std::vector<mkdisc::StringArchive> archives;
  if (!mkdisc::BuildStringArchives(source / "strings", archives)) return false;
  for (const mkdisc::StringArchive& archive : archives) {
    if (!WriteFile(output / archive.path, archive.bytes)) return false;
    ++files;
  }
  return true;
}

// The save texts under savegame/ into data/SaveGame/.
bool BuildSaveTextFiles(const fs::path& source, const fs::path& output, size_t& files) {
  std::vector<mkdisc::SaveTextFile> texts;
  if (!mkdisc::BuildSaveTexts(source / "savegame", texts)) return false;
  for (const mkdisc::SaveTextFile& file : texts) {
    if (!WriteFile(output / file.path, file.bytes)) return false;
    ++files;
  }
  return true;
}

// The front end's movies under ui/ into their archive.
bool BuildFrontEndArchive(const fs::path& source, const fs::path& output, size_t& files) {
  std::vector<uint8_t> archive;
  if (!mkdisc::BuildFrontEnd(source / "ui", archive)) return false;
  if (archive.empty()) return true;
  if (!WriteFile(output / mkdisc::kFrontEndArchive, archive)) return false;
  ++files;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkdisc SOURCE_DIR OUTPUT_DIR\n");
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path output = argv[2];
  std::error_code ec;
  if (!fs::is_directory(source, ec)) {
    std::fprintf(stderr, "mkdisc: %s is not a directory\n", source.c_str());
    return 2;
  }
  fs::remove_all(output, ec);
  fs::create_directories(output, ec);
  if (ec) {
    std::fprintf(stderr, "mkdisc: cannot create %s: %s\n", output.c_str(), ec.message().c_str());
    return 1;
  }
  // Text that stands on the disc as it is: configuration and game-data XML under disc/.
  const fs::path text = source / "disc";
  size_t files = 0;
  if (fs::is_directory(text, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(text)) {
      if (!entry.is_regular_file()) continue;
      if (entry.path().extension() == ".xml" && !mkdisc::CheckXmlFile(entry.path())) {
        fs::remove_all(output, ec);
        return 1;
      }
      fs::path to = output / fs::relative(entry.path(), text);
      fs::create_directories(to.parent_path(), ec);
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "mkdisc: cannot copy %s: %s\n", entry.path().c_str(), ec.message().c_str());
        return 1;
      }
      ++files;
    }
  }
  // The front-end shell's folder: its streamed-data archive (which tells the program that the
  // level is on this disc; empty for now) and its resource stream.
  if (!WriteFile(output / "opening.bnr", Banner())) return 1;
  if (!WriteFile(output / "data" / "1" / "1_99" / "asyncstr.rez", tools::WriteRezArchive({})) ||
      !WriteFile(output / "data" / "1" / "1_99" / "level_a.str", FrontEndStream()))
    return 1;
  files += 3;
  if (!WriteSoundFolder(output / "data" / "1" / "1_99", files)) return 1;
  if (!WriteStartChain(output, files)) return 1;
  if (!BuildLevels(source, output, files) || !BuildLoadingSprites(output, files) ||
      !BuildMovies(source, output, files) || !BuildFonts(source, output, files) ||
      !BuildStrings(source, output, files) || !BuildSaveTextFiles(source, output, files) ||
      !BuildFrontEndArchive(source, output, files)) {
    fs::remove_all(output, ec);
    return 1;
  }
  // Checked on the built disc, so the level table is held against the level folders it has.
  if (!mkdisc::CheckGameFiles(output, text)) {
    fs::remove_all(output, ec);
    return 1;
  }
  std::printf("mkdisc: %zu files into %s\n", files, output.c_str());
  return 0;
}
