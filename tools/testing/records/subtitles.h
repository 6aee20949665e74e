#pragma once
// The subtitle handler as the game suites see it: an alias given a subtitle text of its own, and
// the line of it that waits in the handler's queue.

#include <cstdint>
#include <cstdio>
#include <string>

#include "system/registry.h"
#include "system/stringtable.h"
#include "userinterface/subtitlehandler.h"

namespace records::subtitles {

// The text an alias's subtitle shows: its number, marked to show whatever the player's option.
inline std::string TextOf(uint32_t alias) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", alias);
  return text;
}

// Puts the alias's text in the game's string table (the alias CRC is the subtitle's string id).
inline bool GiveText(uint32_t alias) {
  if (!System::Registry::Manager::InitClass()) return false;
  const std::string text = "^" + TextOf(alias);
  return System::StringTable::AddCopy(int32_t(alias), text.c_str(), System::StringTable::GAME_GLOBAL_TABLE) != 0;
}

// The first line waiting to be shown; "" when none waits.
inline std::string Waiting() { return g_subtitle_queue.empty() ? std::string() : g_subtitle_queue.front().text; }

}  // namespace records::subtitles
