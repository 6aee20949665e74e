#pragma once
// The property keys shared by many game-script classes and the ids of the events and messages
// they react to. Property keys and message ids are the CRC-32 of the field or message name;
// engine events are small numbers.

#include <cstdint>

namespace ScriptKey {

inline constexpr uint32_t kGroup = 0xac016bc1;  // list: the object's broadcast groups
inline constexpr uint32_t kStartActive = 0x3543808e;
inline constexpr uint32_t kActivatable = 0x5861a04c;
inline constexpr uint32_t kDeactivatable = 0x77cb38d0;
inline constexpr uint32_t kOneShot = 0x6672b460;
inline constexpr uint32_t kSameGroupOnly = 0xd6942629;
inline constexpr uint32_t kOnPlayerEnter = 0x3e7f4c73;  // list of message ids
inline constexpr uint32_t kOnPlayerExit = 0x93264b9f;
inline constexpr uint32_t kOnNPCEnter = 0x300737b0;
inline constexpr uint32_t kOnNPCExit = 0x30d5ba97;
inline constexpr uint32_t kVolumeType = 0x055e59c6;  // 0 sphere, 1 capsule, 2 box
inline constexpr uint32_t kRadius = 0x3cd06b6c;
inline constexpr uint32_t kTop = 0x5a5fc396;
inline constexpr uint32_t kBottom = 0xc5af0932;
inline constexpr uint32_t kSizeX = 0xd184e98f;
inline constexpr uint32_t kSizeY = 0xa683d919;
inline constexpr uint32_t kSizeZ = 0x3f8a88a3;

}  // namespace ScriptKey

namespace ScriptEvent {

inline constexpr uint32_t kLevelStart = 1;  // once all objects exist, and after every restart
inline constexpr uint32_t kStart = 2;
inline constexpr uint32_t kStop = 3;
inline constexpr uint32_t kPickupTaken = 0x27;
inline constexpr uint32_t kTimerExpired = 0x28;
inline constexpr uint32_t kNPCEnter = 0x45;  // soldiers and vehicles
inline constexpr uint32_t kNPCLeave = 0x46;
inline constexpr uint32_t kPlayerEnter = 0x47;
inline constexpr uint32_t kPlayerLeave = 0x48;
inline constexpr uint32_t kActivateEngine = 0x49;
inline constexpr uint32_t kContextActionPerformed = 0x4b;
inline constexpr uint32_t kSaveOrRestore = 0x51;
inline constexpr uint32_t kWorldObjectEnter = 0x52;  // thrown, animated and static objects
inline constexpr uint32_t kWorldObjectLeave = 0x53;

// Messages between objects.
inline constexpr uint32_t kActivate = 0x4f1066fb;            // "Activate"
inline constexpr uint32_t kDeactivate = 0xb16bd083;          // "Deactivate"
inline constexpr uint32_t kDisablePermanently = 0x7cbb21c1;  // "DisablePermanently"
inline constexpr uint32_t kLevelStartMessage = 0x25e5f251;   // "LevelStart", to everyone

}  // namespace ScriptEvent
