#pragma once
// Writes a level's sound folder as the game sound layer loads it: the alias and bus tables
// ("audio.ubr", "audio.bus"), the static bank "Scr.abk" (a short tone and a looping hum), the
// variety bank "L1.abk", the level
// stream file "Str.ast" with an ambient loop (intro, then its body again and again) and the music
// map "mus_ctrl.mqz" with two nodes that take turns over its ".mus" file "mus_str.mus". The game's
// default music event starts the music at the first node.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "writers/ubertable.h"

namespace tools {

// Alias CRCs of the folder's table.
inline constexpr uint32_t kLevelSoundAmbientAlias = 0x23B2C101;  // the streamed ambient loop
inline constexpr uint32_t kLevelSoundStaticAlias = 0x23B2C102;   // patch 0 of the static bank
inline constexpr uint32_t kLevelSoundVarietyAlias = 0x23B2C103;  // patch 0 of variety bank 1
inline constexpr uint32_t kLevelSoundHumAlias = 0x23B2C104;      // patch 1 of the static bank, looping
// Weapon aliases of the folder's table, by name; each plays the static bank's short tone.
inline constexpr const char* kLevelSoundWeaponAliases[] = {"WpnFire_NPC_NPC_BAR",
                                                           "WpnFire_PC_Thompson",
                                                           "WpnFire_PC_M1_Garand_IRON",
                                                           "ProjType_Bullet_Concrete",
                                                           "ProjType_Bullet",
                                                           "ProjType_Grenade",
                                                           "WhizBy",
                                                           "WhizBy_Rocket"};
// The music map's event for the game's default music event.
inline constexpr uint32_t kLevelSoundMusicEvent = 0x1D54876;

// (file name, bytes) of every file of the folder.
std::vector<std::pair<std::string, std::vector<uint8_t>>> WriteLevelSoundFolder();

// The bus table's columns as the game's tables lay them out: bus, target bus id, volume change
// (percent) and time, pitch change and time, effect level and time, effect bus.
std::vector<UberColumn> BusTableColumns();
// A bus table of one row per bus: its volume change (percent) over 10 ticks, nothing else.
std::vector<uint8_t> WriteBusTable(const std::vector<std::pair<uint32_t, int>>& busVolumeChanges);

}  // namespace tools
