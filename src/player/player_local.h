#pragma once
// What the player module's own files share and no other module includes.

#include <cstdint>
#include <numbers>

#include "corelib/math_vector.h"
#include "scene/scenenode.h"

// Where the node stands in the world.
inline CVector3 WorldPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The game's frame rate, and the length of one frame.
inline constexpr float kFramesPerSecond = 59.94f;
inline constexpr float kSecondsPerFrame = 0.016683351f;
inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
inline constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
inline constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;
// The rounded factor some of the game's tuning is converted with (a hair above pi / 180).
inline constexpr float kDegreesToRadians = 0.017453294f;

// The joint a held item hangs from.
inline constexpr const char* kRightHandJoint = "JO_object_R";
// The kind a mounted gun's object reports.
inline constexpr uint32_t kKindMountedGun = 0x8EE65D66;
// The player state machine's event for a change of the way the avatar moves.
inline constexpr int kMovementChangedEvent = 15;
// A thrown grenade slower than this lies still and may be picked up.
inline constexpr float kGrenadeStillSpeed = 0.05f;
// Sounds of picking things up.
inline constexpr int kSoundMedkitTaken = 19;
inline constexpr int kSoundDocumentTaken = 21;

// Events a player weapon's behaviour script hears.
enum PlayerWeaponEvent : int {
  kEventShoot = 4,
  kEventReload = 5,
  kEventSwitchWeapon = 6,
  kEventMelee = 7,
  kEventSightsUp = 8,
  kEventSightsDown = 9,
  kEventEjectShell = 50,
  kEventCameraShake = 51,
  kEventReloadStep = 53,
  kEventRefireWindow = 56,
  kEventMultiplayerThrow = 58,
  kEventStopFiring = 65,
};

// The point `distance` along `direction` from `from`.
inline CVector3 Along(const CVector3& from, const CVector3& direction, float distance) {
  return CVector3(from.x + direction.x * distance, from.y + direction.y * distance, from.z + direction.z * distance);
}

// A colour component clamped to a byte.
inline uint8_t ColourByte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
