/*
 * Decides whether an AI character's vocal may play, picks a sound for it and records it so that
 * later vocals hold back. SendEvent first derives a category from the AI state and asks that
 * category's gate and the speaker's current vocal. It then builds an alias name from voice, state
 * and distance zone and draws entries that were not heard recently. Once the sound is added, it
 * closes the category's gate and files the vocal with NPCVocalMan, which all events share. The
 * notify callback starts the gate countdown when the sound ends.
 */
#include "sound/aivocals.h"

#include <cstdio>

#include "corelib/crc32.h"
#include "corelib/random.h"
#include "sound/busslots.h"
#include "sound/npcvocalman.h"
#include "sound/soundcommon_local.h"
#include "sound/soundman.h"

const AiVocalsTuning g_aiVocalsTuning;

namespace {

constexpr unsigned kVocalMask = Velmora::SOUND_CB_START | Velmora::SOUND_CB_END;
// Hits and deaths are not picked again for this long.
constexpr float kHitRecentFrames = 299.7f;
// The alias table's category of dialogue lines, which duck the other sounds.
constexpr int kDialogueEntryCategory = 2;

const char* const s_pszVoiceType[AiVocalsSoundEvent::kNumVoiceTypes] = {
    "UK_OFC", "UK_SGT", "GE_OFC", "RU_OFC", "RU_PAR", "RU_PARF", "UK_ROD", "GE_NEM", "US_OFC", "US_SGT"};

// Indexed by AI state, so the order must stay in step with kStateCategories, where entries 34 to
// 36 are the squad commands.
const char* const s_pszAIState[AiVocalsSoundEvent::kNumAIStates] = {
    "HITS", "DETH",         "COFF",           "CHKL",        "LBTH", "MONS", "YSUR", "YANG", "YCHG", "MCIN", "MCRS",
    "MCAR", "PSHT",         "HELP",           "FITH",        "MFWD", "UNDF", "PDWN", "SQHT", "DRCT", "ESPT", "RLOD",
    "EKLD", "SFIR",         "RFIR",           "IHIT",        "EXCL", "GRN",  "RFLK", "PFLK", "RPOS", "RNEG", "RALY",
    "",     "SquadForward", "SquadHoldCover", "SquadFormUp", "",     "",     "",     "",     "",     "",     "",
    ""};

// The categories of the AI states that are not plain shouts.
struct StateCategory {
  // Both ends of the range are included.
  int firstState, lastState, category;
};
constexpr StateCategory kStateCategories[] = {
    {0, 0, AiVocalsSoundEvent::CAT_HIT},
    {1, 1, AiVocalsSoundEvent::CAT_DEATH},
    {34, 36, AiVocalsSoundEvent::CAT_SQUAD_COMMAND},
    {39, 39, AiVocalsSoundEvent::CAT_PLAYER},
    {42, 42, AiVocalsSoundEvent::CAT_GROUP},
};

// Tuning times are in seconds, while the gates and timers of NPCVocalMan are filled with frames.
float Frames(float seconds) { return seconds * kVocalFramesPerSecond; }
float RandomFrames(float minSeconds, float maxSeconds) { return Frames(MathFunRandomReal(minSeconds, maxSeconds)); }

}  // namespace

AiVocalsSoundEvent::AiVocalsSoundEvent(const QBLS_AIVOCALSEVENT1* record) {
  if (!record) return;
  m_aiState = record->aiState;
  m_voiceType = record->voiceType;
  m_azimuth = record->azimuth;
  m_distance = float(record->distance);
}

// A state outside every listed range is a shout: 35 falls in 34 to 36 and is a squad command,
// while 12 matches no row.
int AiVocalsSoundEvent::CategoryOf(int aiState) {
  for (const StateCategory& c : kStateCategories)
    if (aiState >= c.firstState && aiState <= c.lastState) return c.category;
  return CAT_SHOUT;
}

// A gate is open at zero or below. Hits and deaths have no gate and take the default branch, so
// they pass at any distance.
bool AiVocalsSoundEvent::GateIsOpen(int category) const {
  const AiVocalsTuning& t = g_aiVocalsTuning;
  switch (category) {
    case CAT_SHOUT:
      if (m_distance > m_gateDistance) return false;
      // A shout that is near enough ignores the shared NPC gate; one between the two distances has
      // to wait for it.
      return NPCVocalMan::s_npcGate <= 0.0f || m_distance <= t.PressureZoneDistance;
    case CAT_PLAYER:
      return NPCVocalMan::s_playerGate <= 0.0f;
    case CAT_GROUP:
      return NPCVocalMan::s_groupGate <= 0.0f;
    case CAT_SQUAD_COMMAND:
      return NPCVocalMan::s_squadCommandGate <= 0.0f;
    default:
      return true;
  }
}

int AiVocalsSoundEvent::CheckSoundEntries(bool& allRecent) {
  allRecent = false;
  // An override replaces the built name for the lookup, so the zone name and the plain name then
  // lead to the same entries.
  const uint32_t crc = m_aliasOverride ? m_aliasOverride : Qel::CRC32::CalcString(s_szAliasStr);
  // Asks again while the first entry was heard recently, up to kMaxDraws times. An alias without
  // entries ends the loop on the first pass with a count of 0, and allRecent stays false.
  for (int draw = 0; draw < kMaxDraws; ++draw) {
    Man().GetSoundEntries(s_soundEntries, crc);
    const Velmora::SoundEntry* first = s_soundEntries.At(0);
    if (!first || !NPCVocalMan::HasVocalPlayedRecently(first->GetPatchIndex(), first->GetBankType()))
      return s_soundEntries.Count();
  }
  // Reached only when each draw gave a recent sound. The count can still be above 0, so callers
  // must look at this flag too.
  allRecent = true;
  return s_soundEntries.Count();
}

bool AiVocalsSoundEvent::DrawForName() {
  const char* voice = s_pszVoiceType[m_voiceType];
  const char* state = s_pszAIState[m_aiState];
  const int zone = SoundZone();
  bool allRecent = false;
  int found = 0;
  if (zone > 0) {
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s_Zone%d", voice, state, zone);
    found = CheckSoundEntries(allRecent);
  }
  // Falls back from, say, "UK_OFC_HITS_Zone2" to "UK_OFC_HITS", but only when the zone alias has
  // no entries. If its entries were merely all recent, the plain name is not tried and the event
  // stays silent.
  if (found == 0) {
    std::snprintf(s_szAliasStr, sizeof s_szAliasStr, "%s_%s", voice, state);
    found = CheckSoundEntries(allRecent);
  }
  return found > 0 && !allRecent;
}

uint32_t AiVocalsSoundEvent::SendEvent() {
  s_soundEntries.Clear();
  // Both indexes are checked here because DrawForName uses them on the name tables without a test
  // of its own.
  if (m_aiState < 0 || m_aiState >= kNumAIStates || m_voiceType < 0 || m_voiceType >= kNumVoiceTypes ||
      SoundZone() > kMaxZone)
    return kNothingPlayed;
  const int category = CategoryOf(m_aiState);
  if (!GateIsOpen(category)) return kNothingPlayed;
  const SceneNode* speaker = m_pEmitter ? m_pEmitter->GetObjRef() : nullptr;
  const int speaking = NPCVocalMan::GetVocalTypePlaying(speaker);
  // A shout gives way to whatever its speaker is already saying, a hit only to a scripted line.
  // The other categories are not held back by the speaker's current vocal.
  if (category == CAT_SHOUT && speaking != 0) return kNothingPlayed;
  if (category == CAT_HIT && speaking == CAT_SCRIPT) return kNothingPlayed;
  if (!DrawForName()) {
    s_soundEntries.Clear();
    return kNothingPlayed;
  }
  // Every entry gets its placement and callback before AddSounds receives the list.
  for (int i = 0; i < s_soundEntries.Count(); ++i) {
    Velmora::SoundEntry* e = s_soundEntries.At(i);
    e->SetAzimuth(m_azimuth);
    e->SetDistance(m_distance);
    e->SetNotifyCallback(NotifyCallback, kVocalMask);
    e->SetEmitter(m_pEmitter);
  }
  const Velmora::SoundEntry& first = *s_soundEntries.At(0);
  // Notes which sound was drawn, for HasVocalPlayedRecently to recognise later. The time stays 0
  // unless the category sets one below.
  RecentSoundRecord recent{first.GetPatchIndex(), first.GetBankType(), 0.0f};
  const uint32_t id = Man().AddSounds(s_soundEntries);
  // No sound was added, so the gates stay as they were and nothing is filed.
  if (id == 0) return id;
  NPCVocalData vocal(m_pEmitter ? m_pEmitter->GetObjRef() : nullptr, id, 0.0f, category, 0);
  const AiVocalsTuning& t = g_aiVocalsTuning;
  switch (category) {
    case CAT_SHOUT:
      // Two separate waits follow a shout: a random one in the gate shared by all NPC shouts, and
      // a fixed one stored with this speaker's own vocal.
      NPCVocalMan::s_npcGate = RandomFrames(t.NPCVoiceGateTime_min, t.NPCVoiceGateTime_max);
      vocal.gateTime = Frames(t.IndiviualNPCGATETime);
      recent.timeLeft = Frames(t.NPCShuffleTime);
      break;
    case CAT_PLAYER:
      NPCVocalMan::s_playerGate = RandomFrames(t.PlayerGateTime_min, t.PlayerGateTime_max);
      break;
    case CAT_GROUP:
      NPCVocalMan::s_groupGate = RandomFrames(t.GroupGateTime_min, t.GroupGateTime_max);
      break;
    case CAT_SQUAD_COMMAND:
      NPCVocalMan::s_squadCommandGate = RandomFrames(t.CSCGateTime_min, t.CSCGateTime_max);
      break;
    case CAT_HIT:
    case CAT_DEATH:
      // Hits and deaths close no gate; only the drawn sound itself is held back from being picked
      // again.
      recent.timeLeft = kHitRecentFrames;
      break;
    default:
      break;
  }
  if (!NPCVocalMan::AddOrReplaceVocal(vocal, &recent)) return kNothingPlayed;
  return id;
}

int AiVocalsSoundEvent::EndEvent(uint32_t id) {
  // The result is 0 whether or not a vocal with this id was on file.
  NPCVocalMan::RemoveVocal(id, 1);
  return 0;
}

void AiVocalsSoundEvent::NotifyCallback(Velmora::SoundEntry* entry, Velmora::SoundCBEventCode code) {
  if (!entry) return;
  // This is the category of the sound's alias entry, not the one from CategoryOf, so the ducking
  // does not depend on the AI state.
  const bool dialogue = entry->GetCategory() == kDialogueEntryCategory;
  if ((code & Velmora::SOUND_CB_START) && dialogue) ActivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
  if (code == Velmora::SOUND_CB_END) {
    // Must name the same bus and slot as the activation at the start, or the other sounds would
    // stay ducked.
    if (dialogue) DeactivateBus(kDialogDuckBusCrc, kDialogDuckSlot);
    // Runs for every vocal that ends, dialogue or not, and finds it by sound id.
    NPCVocalMan::StartGateCountdown(uint32_t(entry->GetSoundID()));
  }
}
