#pragma once
// Foley of characters: footsteps, body falls and stance changes, asked for by animation opcodes,
// named by who moves (the player or an NPC), the movement and the ground surface.

#include <cstdint>

#include "sound/qrv3soundevent.h"

class CAnimObject;

// Uses the base's opcode, surface, player flag, azimuth, distance and multipliers.
class OpCodesSoundEvent : public Qrv3SoundEvent {
 public:
  static constexpr int kNumOpcodes = 21;

  // The sound id; 0 for an opcode outside the table, a surface past the surface names, a zone
  // above 99 or nothing to play.
  uint32_t SendEvent() override;
};

// The first animation opcode code that names a movement sound.
inline constexpr int kFirstMovementOpcode = 0xCA00;

// The foley of opcode + offset from the object's position, on the player's ground surface for the
// player, else on the object's. The sound id; 0 while sound is disabled or nothing plays.
uint32_t PlayMovement(unsigned short opcode, int offset, CAnimObject* object, bool isPlayer);
