/*
 * Keeps two packed arrays: the vocals now being spoken, one per speaker, and the recordings heard
 * recently. AddOrReplaceVocal fills both, StartGateCountdown marks a vocal so that its gate begins
 * to run, and Update counts the times down and drops what has expired. Removal shifts later
 * elements down, so both lists stay in order of arrival and indices change.
 */
#include "sound/npcvocalman.h"

#include "corelib/sysprint.h"
#include "scene/scenenode.h"
#include "sound/bankman.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"

int NPCVocalMan::s_paused = 0;
float NPCVocalMan::s_npcGate = 0.0f;
float NPCVocalMan::s_groupGate = 0.0f;
float NPCVocalMan::s_playerGate = 0.0f;
float NPCVocalMan::s_squadCommandGate = 0.0f;

namespace {

constexpr int kOnlyBit30 = 1 << 30;
// One past the last slot searched; reaching it means no slot was loaded.
constexpr int kNoAsyncBankLoaded = 27;

NPCVocalData s_vocals[NPCVocalMan::kMaxVocals];
int s_numVocals = 0;
RecentSoundRecord s_recent[NPCVocalMan::kMaxRecent];
int s_numRecent = 0;

// The slot freed at the end is reset so that it stops watching a speaker.
void ForgetVocal(int i) {
  for (int k = i; k + 1 < s_numVocals; ++k) s_vocals[k] = s_vocals[k + 1];
  --s_numVocals;
  s_vocals[s_numVocals] = NPCVocalData();
}

void ForgetRecent(int i) {
  for (int k = i; k + 1 < s_numRecent; ++k) s_recent[k] = s_recent[k + 1];
  --s_numRecent;
}

void AddRecent(const RecentSoundRecord& recent) {
  if (s_numRecent == NPCVocalMan::kMaxRecent) ForgetRecent(0);
  RecentSoundRecord& r = s_recent[s_numRecent++];
  r = recent;
  // The mask is resolved when stored, and HasVocalPlayedRecently resolves its own before
  // comparing, so both sides have the same form.
  ResolveBankMask(r.bankMask);
}

// A script line's end event fires before its sound is stopped.
void StopVocal(uint32_t id, int category) {
  if (category == NPCVocalMan::kScriptDialogue) ScriptSoundAliasEvent::DoScriptCallback(id);
  Velmora::SoundMan::Instance().RemoveSound(id);
}

}  // namespace

// Bit 30 is tested first and wins over bit 31 when both are set.
void ResolveBankMask(int& mask) {
  if (mask & kOnlyBit30) {
    mask = kOnlyBit30;
    return;
  }
  if (mask < 0) {
    mask = int(0x80000000u);
    return;
  }
  int slot = Velmora::BANK_SLOT_FIRST_LEVEL;
  while (slot < kNoAsyncBankLoaded && !Velmora::SoundMan::Instance().GetAsyncIsLoaded(Velmora::EUberBankTypes(slot)))
    ++slot;
  // Slot n owns bit n - 1, so with slot 5 the first one loaded, bit 4 is kept. The result is 0
  // when the caller's mask lacks that bit.
  mask &= 1 << (slot - 1);
}

void NPCVocalMan::Update(float frames) {
  if (s_paused) return;
  // The gates are not stopped at 0 and run on below it, which still reads as open.
  s_npcGate -= frames;
  s_groupGate -= frames;
  s_playerGate -= frames;
  s_squadCommandGate -= frames;
  // The index advances only when nothing was removed, since the next record has moved into this
  // place.
  for (int i = 0; i < s_numRecent;) {
    s_recent[i].timeLeft -= frames;
    if (s_recent[i].timeLeft <= 0.0f)
      ForgetRecent(i);
    else
      ++i;
  }
  for (int i = 0; i < s_numVocals;) {
    NPCVocalData& v = s_vocals[i];
    if (v.countdownStarted) v.DecrementObjGate(frames);
    // A vocal whose countdown has not started stays, even when its speaker is gone.
    if (v.countdownStarted && (v.gateTime <= 0.0f || !v.speaker.Get()))
      ForgetVocal(i);
    else
      ++i;
  }
}

// The speaker's old line goes before the capacity test, so a replacement finds a free slot even
// when all 32 were taken. A refused line leaves no recent record.
bool NPCVocalMan::AddOrReplaceVocal(const NPCVocalData& data, const RecentSoundRecord* recent) {
  for (int i = 0; i < s_numVocals; ++i) {
    if (s_vocals[i].speaker.Get() != data.speaker.Get()) continue;
    StopVocal(s_vocals[i].soundId, s_vocals[i].category);
    ForgetVocal(i);
    break;
  }
  if (s_numVocals == kMaxVocals) {
    SysPrintMsg("NPCVocalMan: %d speakers talk, the line %u is refused\n", kMaxVocals, data.soundId);
    StopVocal(data.soundId, data.category);
    return false;
  }
  if (recent) AddRecent(*recent);
  s_vocals[s_numVocals++] = data;
  return true;
}

// Unlike a replacement, this fires no script end event.
void NPCVocalMan::RemoveVocal(uint32_t id, int stop) {
  for (int i = 0; i < s_numVocals; ++i) {
    if (s_vocals[i].soundId != id) continue;
    if (stop == 1) Velmora::SoundMan::Instance().RemoveSound(id);
    ForgetVocal(i);
    return;
  }
}

// Forgets the vocals without stopping their sounds or firing script end events.
void NPCVocalMan::ClearLists() {
  for (int i = 0; i < s_numVocals; ++i) s_vocals[i] = NPCVocalData();
  s_numVocals = 0;
  s_numRecent = 0;
}

int NPCVocalMan::GetVocalTypePlaying(const void* speaker) {
  for (int i = 0; i < s_numVocals; ++i)
    if (speaker && s_vocals[i].speaker.Get() == speaker) return s_vocals[i].category;
  return 0;
}

bool NPCVocalMan::HasVocalPlayedRecently(int patch, int bankType) {
  int mask = bankType;
  ResolveBankMask(mask);
  for (int i = 0; i < s_numRecent; ++i)
    if (s_recent[i].patch == patch && s_recent[i].bankMask == mask) return true;
  return false;
}

void NPCVocalMan::StartGateCountdown(uint32_t id) {
  for (int i = 0; i < s_numVocals; ++i)
    if (s_vocals[i].soundId == id) s_vocals[i].countdownStarted = 1;
}

int NPCVocalMan::NumVocals() { return s_numVocals; }
int NPCVocalMan::NumRecent() { return s_numRecent; }

// The pointer leads into the packed array: a later removal can put another vocal there, so it
// should not be kept.
const NPCVocalData* NPCVocalMan::FindVocal(uint32_t id) {
  for (int i = 0; i < s_numVocals; ++i)
    if (s_vocals[i].soundId == id) return &s_vocals[i];
  return nullptr;
}
