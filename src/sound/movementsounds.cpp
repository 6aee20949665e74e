/*
 * Turns animation opcodes into character foley. PlayMovement converts the opcode to a table index,
 * picks the ground surface and fills an OpCodesSoundEvent; SendEvent then builds an alias name
 * from mover, movement and surface, and starts the entries found. Name and entries pass through
 * the shared s_szAliasStr and s_soundEntries, so the entry list is cleared before each search.
 */
#include "sound/movementsounds.h"

#include <cstdio>

#include "object/animobject.h"
#include "player/player.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"
#include "sound/soundvocabulary_local.h"

namespace {

// The order is fixed by the opcodes: a name's index is its code minus kFirstMovementOpcode, so
// 0xCA06 is "Step_Walk". Inserting a name in the middle would shift the sounds of those after it.
const char* const s_pszOpcode[OpCodesSoundEvent::kNumOpcodes] = {
    "Scuff_Short", "Scuff_Long",   "Skid",         "Tap",          "Jump_Land",    "Step_Stop",     "Step_Walk",
    "Crouch",      "Prone",        "Step_Run",     "BodyFall_Sml", "BodyFall_Med", "BodyFall_Lrg",  "Stand2Crouch",
    "Stand2Prone", "Crouch2Stand", "Crouch2Prone", "Prone2Stand",  "Prone2Crouch", "Rustle_Medium", "Rustle_Dramatic"};

// The ground the first player stands on; 0 (none) without a player.
int PlayerSurface() {
  const Player* player = CScene::GetAvatarPlayer(0);
  return player ? player->GetSurface() : 0;
}

}  // namespace

uint32_t OpCodesSoundEvent::SendEvent() {
  s_soundEntries.Clear();
  // These checks come before the tables are indexed. A surface of 0 or less passes and goes
  // straight to the name without a surface.
  if (m_opcode < 0 || m_opcode >= kNumOpcodes || m_surface > kNumSurfaceNames || SoundZone() > kMaxZone) return 0;
  const char* who = m_playerFlag ? "Mvmt" : "NPC";
  int found = 0;
  if (m_surface > 0) {
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s_%s", who, s_pszOpcode[m_opcode],
                  s_pszSurface[m_surface - 1]);
    found = GetZonedEntries(s_szAliasStr);
  }
  // With no surface or no entries for it, the plain name is tried, such as "NPC_Crouch".
  if (found == 0) {
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s", who, s_pszOpcode[m_opcode]);
    found = GetEntries(s_szAliasStr);
  }
  if (found == 0) return 0;
  for (int i = 0; i < s_soundEntries.Count(); ++i) {
    Velmora::SoundEntry* e = s_soundEntries.At(i);
    e->SetAzimuth(m_azimuth);
    e->SetDistance(m_distance);
    e->SetEmitter(m_pEmitter);
    // Volume and pitch are scaled from the entry's own values, so differences between the entries
    // found are kept.
    e->SetVolume(e->GetVolume() * m_volumeMultiplier);
    e->SetPitch(ScaledPitch(e->GetPitch(), m_pitchMultiplier));
  }
  return Velmora::SoundMan::Instance().AddSounds(s_soundEntries);
}

uint32_t PlayMovement(unsigned short opcode, int offset, CAnimObject* object, bool isPlayer) {
  if (Velmora::SoundMan::Instance().IsSoundDisabled() || !object) return 0;
  // Opcode and offset are added before the range test: 0xCA04 with offset 2 gives index 6, while a
  // sum below 0xCA00 gives a negative index and is refused.
  const int index = int(opcode) + offset - kFirstMovementOpcode;
  if (index < 0 || index >= OpCodesSoundEvent::kNumOpcodes) return 0;
  CVector3 position;
  object->GetPosition(position);
  PositionSoundEmitter emitter(position);
  OpCodesSoundEvent event;
  event.m_opcode = index;
  event.m_azimuth = 0;
  event.m_distance = 0.0f;
  event.m_pEmitter = &emitter;
  event.m_playerFlag = isPlayer ? 1 : 0;
  event.m_surface = isPlayer ? PlayerSurface() : object->GetGroundSurfaceType();
  return event.SendEvent();
}
