#pragma once
// Bus requests by priority slot: each request names a bus of the bus table (the CRC-32 of its
// name) and a slot 0-7; the bus of the lowest occupied slot is the active one, the default bus
// when no slot is occupied. Only changes reach the sound manager, and only with a bus table loaded.

#include <cstdint>

inline constexpr int kNumBusSlots = 8;
inline constexpr uint32_t kDefaultBusCrc = 0xC519129B;     // "Default_Mix"
inline constexpr uint32_t kDialogDuckBusCrc = 0xD4008D50;  // "DialogDuck", always slot 7
inline constexpr int kDialogDuckSlot = 7;

extern uint32_t g_activeBusses[kNumBusSlots];
extern uint32_t g_defaultBusCrc;
extern uint32_t g_lastActivatedBus;  // 0 while no bus table is loaded
extern uint32_t g_savedBusCrc;
extern int g_savedBusPriority;

// Nothing while sound is disabled. The slot is clamped to 0-7; the default bus empties it.
void ActivateBus(uint32_t crc, int slot);
// Empties the slot only when it still holds that bus.
void DeactivateBus(uint32_t crc, int slot);
// Whether a slot holds the bus (0 never).
bool IsBusActive(uint32_t crc);
void ResetBusses();
// Switches the sound manager to the default bus at once, leaving the slots as they are (no bus
// table: the last activated bus becomes 0).
void ActivateDefaultBusImmediate();
bool DefaultBusIsActive();
// Keeps the winning request (the default bus in slot 0 when no slot is occupied) for pausing.
void SaveCurrentBuss();
void RestoreLastBuss();
