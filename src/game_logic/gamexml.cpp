/*
 * Turns the game's XML files into the level table and the version numbers. The parser calls the
 * handlers for each element: the game element creates the table and notes the start level, each
 * level element adds an entry, and its children fill that entry's fields one by one. The handlers
 * share two file-level variables, the start level's id and the level being filled, so a level's
 * children count only between its start and its end. The start level is selected when the game
 * element ends, once the levels exist. Names are compared as CRC-32 values.
 */
#include "game_logic/gamexml_local.h"

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "loading/xml/xmlgamecallbacks.h"
#include "platform/dvd/dvd.h"
#include "system/stringtable.h"

namespace {

using Xml::Parser;

// Upper-cased CRC-32 of the element and attribute names.
enum : unsigned {
  ELEM_GAME = 0x15BEDC38,
  ELEM_LEVEL = 0x6DBE0EA3,
  ELEM_LEVELTYPE = 0xA64EBFAF,
  ELEM_MAPSIZE = 0xA4B6CB07,
  ELEM_DATAPATH = 0xC480EF0C,
  ELEM_NEXTLEVEL = 0xBD9D143D,
  ELEM_LEVELOPTION = 0x174CD628,
  ELEM_DISPLAYNAME = 0x4A1E5E4E,
  ELEM_MPASYNCFILE = 0xDA0D6174,
  ELEM_MPAUDIOPATH = 0x4555F55B,
  ELEM_CORNER1 = 0x19D47BD8,
  ELEM_CORNER2 = 0xE3DB46BB,
  ELEM_CORNER3 = 0xFF43F36C,
  ELEM_CORNER4 = 0x054CCE0F,
  ELEM_CAMPAIGNINDEX = 0xFAFD2E1D,
  ELEM_MISSIONINDEX = 0x6126F205,
  ELEM_NUMOBJECTIVES = 0x75BEBE48,
  ELEM_CAMPAIGNNAME = 0xBA30CAAD,
  ELEM_MISSIONNAME = 0x052E626D,
  ELEM_PRIMARYOBJECTIVE = 0xC2FBE64E,
  ELEM_NEMESISOBJECTIVE = 0xE244427D,
  ELEM_OSSDOCUMENTOBJECTIVE = 0x4E0F528A,
  ELEM_INTROMOVIE = 0x2075E650,
  ELEM_OUTTROMOVIE = 0xE9B47B6A,
  ELEM_MAJOR_VERSION = 0xC8D22BB3,
  ELEM_MINOR_VERSION = 0x7E072ECF,
  ATT_NAME = 0x68B693B2,
  ATT_VALUE = 0xEA239A84,
  ATT_X = 0xB7B2364B,
  ATT_Y = 0xC0B506DD,
  ATT_ALIAS = 0x1638A924,
  ATT_NUMLEVELS = 0x1653271C,
  ATT_STARTLEVEL = 0xF3E9CCF5,
};

// Objective0 .. Objective12: bit n of the level's flags.
constexpr unsigned kObjectiveElements[13] = {0xB39444B1, 0xC4937427, 0x5D9A259D, 0x2A9D150B, 0xB4F980A8,
                                             0xC3FEB03E, 0x5AF7E184, 0x2DF0D112, 0xBD4FCC83, 0xCA48FC15,
                                             0x5115F93E, 0x2612C9A8, 0xBF1B9812};

// Pairs the upper-cased CRC of a word in the file with the enumeration value it stands for.
struct ValueName {
  unsigned crc;
  int32_t value;
};
constexpr ValueName kLevelTypes[] = {
    {0x1697A118, Level::SINGLEPLAYER}, {0xC81C89CD, Level::MULTIPLAYER}, {0xB2C6704D, Level::SHELL},
    {0xD75D02B1, Level::TYPE_1},       {0x7CA7828D, Level::TYPE_5},
};
constexpr ValueName kMapSizes[] = {
    {0x821128A3, Level::MAPSIZE_SMALL}, {0x368B8231, Level::MAPSIZE_MEDIUM}, {0xAE3FEB0E, Level::MAPSIZE_LARGE}};

template <size_t N>
int32_t ValueOf(const ValueName (&table)[N], unsigned crc) {
  // A word that is not in the table gives 0, without a message.
  for (const ValueName& v : table) {
    if (v.crc == crc) return v.value;
  }
  return 0;
}

// Noted when the game element starts and used when it ends, because the levels to choose from are
// added in between.
uint32_t s_startLevelId = 0;
// Null whenever no level element is open or the last one could not be added. LevelHandler then
// drops child elements.
Level* s_level = nullptr;  // Xml::LevelHandler::mLevel

// A text read through VALUE: its id is the case-sensitive CRC of the text, and the text itself
// goes into the game's global string table (unless `always`, only when the id is new).
void ValueText(const char** attributes, uint32_t& field, bool always) {
  const char* text = nullptr;
  // Without the attribute the field keeps its earlier value.
  if (!Parser::AttQueryString(attributes, ATT_VALUE, text)) return;
  const uint32_t id = Qel::CRC32::CalcString(text);
  field = id;
  using System::StringTable;
  // Two levels naming the same data path both get its id, but the text is stored only once.
  if (always || !StringTable::Find(int32_t(id), StringTable::GAME_GLOBAL_TABLE))
    StringTable::AddCopy(int32_t(id), text, StringTable::GAME_GLOBAL_TABLE);
}

// A text read through ALIAS: only its id; the text comes from the string tables.
void AliasText(const char** attributes, uint32_t& field) {
  const char* alias = nullptr;
  // The text is not stored here, so an alias missing from the string tables leaves an id without a
  // text.
  if (Parser::AttQueryString(attributes, ATT_ALIAS, alias)) field = Qel::CRC32::CalcString(alias);
}

// Hashes without regard to case, unlike ValueText. NextLevel is read this way, as is StartLevel,
// so "Level1" and "LEVEL1" give the same id.
void ValueCrc(const char** attributes, uint32_t& field) {
  unsigned crc = 0;
  if (Parser::AttQueryCrc32CaseIns(attributes, ATT_VALUE, crc)) field = crc;
}

// X goes to element 0 and Y to element 1. The parameter is a reference to an array of exactly two
// floats, so one of another length does not compile.
void Corner(const char** attributes, float (&corner)[2]) {
  Parser::AttQueryFloat32(attributes, ATT_X, corner[0]);
  Parser::AttQueryFloat32(attributes, ATT_Y, corner[1]);
}

// CampaignIndex and MissionIndex count from 1 in the file; only cells of the 5 x 5 grid are
// taken.
void GridIndex(const char** attributes, int32_t& field, const char* what) {
  int value = 0;
  if (!Parser::AttQueryInt32(attributes, ATT_VALUE, value)) return;
  // With a size of 5, the values 1 to 5 become 0 to 4. Anything else is reported and leaves the
  // field as it was, so a bad index cannot point outside the grid.
  if (value < 1 || value > Campaign::kSize) {
    SysPrintMsg("LevelHandler: %s %d outside 1..%d, ignored\n", what, value, Campaign::kSize);
    return;
  }
  field = value - 1;
}

// Returns whether the element is an objective at all, not whether it was switched on. The element
// for objective 3 with a true value sets bit value 8; a false value leaves the flags alone and
// clears nothing.
bool Objective(unsigned nameCrc, const char** attributes, Level& level) {
  for (int n = 0; n < 13; ++n) {
    if (kObjectiveElements[n] != nameCrc) continue;
    bool on = false;
    if (Parser::AttQueryBool(attributes, ATT_VALUE, on) && on) level.m_flags |= 1u << n;
    return true;
  }
  return false;
}

// A child element of <Level>: fills one field of the level. False for an unknown element.
bool FillLevel(unsigned nameCrc, const char** attributes, Level& level) {
  unsigned crc = 0;
  // The result depends only on the element's name. A known element with a missing or unknown value
  // still returns true.
  switch (nameCrc) {
    case ELEM_LEVELTYPE:
      if (Parser::AttQueryCrc32CaseIns(attributes, ATT_VALUE, crc))
        level.m_type = Level::LevelType(ValueOf(kLevelTypes, crc));
      return true;
    case ELEM_MAPSIZE:
      if (Parser::AttQueryCrc32CaseIns(attributes, ATT_VALUE, crc))
        level.m_mapSize = Level::MapSize(ValueOf(kMapSizes, crc));
      return true;
    case ELEM_DATAPATH:
      ValueText(attributes, level.m_dataPath, false);
      return true;
    case ELEM_NEXTLEVEL:
      ValueCrc(attributes, level.m_nextLevel);
      return true;
    case ELEM_LEVELOPTION:
      ValueCrc(attributes, level.m_optionId);
      return true;
    case ELEM_DISPLAYNAME:
      // Here the text is added even if its id is already in the table, unlike the paths and
      // movies.
      ValueText(attributes, level.m_displayName, true);
      return true;
    case ELEM_MPASYNCFILE:
      ValueText(attributes, level.m_mpAsyncFile, false);
      return true;
    case ELEM_MPAUDIOPATH:
      ValueText(attributes, level.m_mpAudioPath, false);
      return true;
    case ELEM_CORNER1:
      Corner(attributes, level.m_corners[0]);
      return true;
    case ELEM_CORNER2:
      Corner(attributes, level.m_corners[1]);
      return true;
    case ELEM_CORNER3:
      Corner(attributes, level.m_corners[2]);
      return true;
    case ELEM_CORNER4:
      Corner(attributes, level.m_corners[3]);
      return true;
    case ELEM_CAMPAIGNINDEX:
      GridIndex(attributes, level.m_campaignIndex, "CampaignIndex");
      return true;
    case ELEM_MISSIONINDEX:
      GridIndex(attributes, level.m_missionIndex, "MissionIndex");
      return true;
    case ELEM_NUMOBJECTIVES:
      Parser::AttQueryInt32(attributes, ATT_VALUE, level.m_objectiveCount);
      return true;
    case ELEM_CAMPAIGNNAME:
      AliasText(attributes, level.m_campaignName);
      return true;
    case ELEM_MISSIONNAME:
      AliasText(attributes, level.m_missionName);
      return true;
    case ELEM_PRIMARYOBJECTIVE:
      AliasText(attributes, level.m_primaryObjective);
      return true;
    case ELEM_NEMESISOBJECTIVE:
      AliasText(attributes, level.m_nemesisObjective);
      return true;
    case ELEM_OSSDOCUMENTOBJECTIVE:
      AliasText(attributes, level.m_documentObjective);
      return true;
    case ELEM_INTROMOVIE:
      ValueText(attributes, level.m_movies.m_intro, false);
      return true;
    case ELEM_OUTTROMOVIE:
      ValueText(attributes, level.m_movies.m_outro, false);
      return true;
    default:
      // The objective names are kept in an array and not as cases, so they are tried last, and
      // their result also decides whether the element is unknown.
      return Objective(nameCrc, attributes, level);
  }
}

}  // namespace

uint32_t Xml::GameHandler::GetStartLevelId() { return s_startLevelId; }
// Null between levels, so callers have to test it.
Level* Xml::LevelHandler::GetCurrentLevel() { return s_level; }

int Xml::GameHandler::ElementStart(const GameParser&, unsigned nameCrc, const char*, const char** attributes) {
  if (nameCrc != ELEM_GAME) return 0;
  LevelInfo& levels = Game::s_Game.GetLevelInfo();
  // An existing table is kept when a game element is read again, and so is the start level noted
  // the first time.
  if (levels.HasTable()) return 1;
  int count = 0;
  Parser::AttQueryInt32(attributes, ATT_NUMLEVELS, count);
  unsigned start = 0;
  Parser::AttQueryCrc32CaseIns(attributes, ATT_STARTLEVEL, start);
  s_startLevelId = start;
  // The count is passed on as unsigned, where -1 would become 4294967295 entries.
  if (count < 0) {
    SysPrintMsg("GameHandler: NumLevels %d is negative, no level table\n", count);
    count = 0;
  }
  levels.Init(uint32_t(count));
  return 1;
}

int Xml::GameHandler::ElementEnd(const GameParser&, unsigned, const char*) {
  // Only possible now: while the game element was starting, the table had no levels to select.
  Game::s_Game.GetLevelInfo().SelectLevel(s_startLevelId);
  return 1;
}

int Xml::LevelHandler::ElementStart(const GameParser&, unsigned nameCrc, const char*, const char** attributes) {
  if (nameCrc == ELEM_LEVEL) {
    const char* name = nullptr;
    // Cleared before the new level is added. If that fails, the children that follow are dropped
    // and do not overwrite the previous level.
    s_level = nullptr;
    if (Parser::AttQueryString(attributes, ATT_NAME, name))
      s_level = Game::s_Game.GetLevelInfo().AddLevel(name, Level::NONE);
    if (!s_level) SysPrintMsg("LevelHandler: <Level> without a name or room in the table, its content ignored\n");
    return 1;
  }
  // A child with no level to fill (outside <Level>, or one that was not added) is taken and
  // dropped.
  if (!s_level) return 1;
  return FillLevel(nameCrc, attributes, *s_level) ? 1 : 0;
}

int Xml::LevelHandler::ElementEnd(const GameParser&, unsigned nameCrc, const char*) {
  // Closes the level, so elements between two levels cannot change the one before.
  if (nameCrc == ELEM_LEVEL) s_level = nullptr;
  return 1;
}

// Stores the two version numbers directly in g_GameSettings. A missing value is stored as 0, and
// other elements are refused with 0.
int Xml::GameVersionHandler::ElementStart(const GameParser&, unsigned nameCrc, const char*, const char** attributes) {
  CGameSettings::CVersionInfo& version = g_GameSettings.m_version;
  int value = 0;
  if (nameCrc == ELEM_MAJOR_VERSION) {
    Parser::AttQueryInt32(attributes, ATT_VALUE, value);
    version.m_major = uint16_t(value);
    return 1;
  }
  if (nameCrc == ELEM_MINOR_VERSION) {
    Parser::AttQueryInt32(attributes, ATT_VALUE, value);
    version.m_minor = uint16_t(value);
    return 1;
  }
  return 0;
}

// Nothing to finish, as the numbers were stored when their elements started.
int Xml::GameVersionHandler::ElementEnd(const GameParser&, unsigned, const char*) { return 0; }

// The numbers arrive through GameVersionHandler, which writes to g_GameSettings.m_version and not
// to the object this is called on. CGameSettings::Init calls it on that same member.
void CGameSettings::CVersionInfo::Init() { Xml::FileReader("data/version.xml"); }

bool GameXml_Read(const char* path) {
  // A negative entry number means the path is not on the disc. The check comes first so that a
  // missing file is reported by name and does not reach the parser.
  const bool present = DVDConvertPathToEntrynum(path) >= 0;
  if (!present) {
    SysPrintError("GameXml: ERROR: %s is not on the disc\n", path);
    return false;
  }
  Xml::FileReader(path);
  // Means only that the file was found and handed to the reader. Bad content is not reflected in
  // the result.
  return true;
}
