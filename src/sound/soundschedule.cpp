/*
 * Plays the entries of a pool under one sound id by keeping copies in a bank list and a stream
 * list, with m_active holding pointers into both. AddSounds stores them; Update then runs the
 * buses, refreshes each entry, starts sounds or marks ended ones in CommitSNDSounds, and removes
 * the marked entries in CleanListandCallBackObj. Game callbacks can call back in during these
 * walks, which is why m_walking and m_inEndCallback guard the lists.
 */
#include "sound/soundschedule_local.h"

#include "corelib/sysprint.h"
#include "sound/soundman.h"

namespace Velmora {

namespace {

bool HasId(const SoundEntry* e, uint32_t id) { return uint32_t(e->GetSoundID()) == id; }

template <typename List>
void ReserveRoom(List& list, size_t room) {
  const size_t have = list.size() + list.free_nodes();
  if (have < room) list.reserve(room - have);
}

// Gives the entry's voice back to its alias group; its removal then counts nothing more.
void ReleaseVoice(SoundEntry* e) {
  // A row below 0 means the entry holds no count: its alias has no limit, or the count was already
  // released or handed on.
  if (e->GetVoiceLimitRow() < 0) return;
  SoundMan::Instance().DecrementVoiceLimit(e->GetVoiceLimitRow());
  e->SetVoiceLimit(e->AtVoiceLimit(), -1);
}

}  // namespace

bool SoundSchedule::Disabled() { return SoundMan::Instance().IsSoundDisabled(); }

SoundSchedule::~SoundSchedule() {
  m_active.release();
  m_bank.release();
  m_stream.release();
}

void SoundSchedule::Init() {
  ReserveRoom(m_bank, kMaxBankEntries);
  ReserveRoom(m_stream, kMaxStreamEntries);
  ReserveRoom(m_active, kMaxBankEntries + kMaxStreamEntries);
}

void SoundSchedule::Shutdown() {
  StopAllSounds();
  m_active.release();
  m_bank.release();
  m_stream.release();
}

void SoundSchedule::StopAllSounds() {
  Walk walk(*this);
  for (SoundEntry* e : m_active) e->Stop();
}

uint32_t SoundSchedule::AddSounds(const SoundEntryPool& pool) {
  if (Disabled() || pool.Count() == 0) return 0;
  // 0 is the failure result, so a counter that wraps goes back to 99 instead of handing it out.
  if (++m_idCounter == 0) m_idCounter = 99;
  const uint32_t id = m_idCounter;
  for (int i = 0; i < pool.Count(); ++i) {
    SoundEntry* e = pool.At(i);
    // Add stores a copy, so the id, the bus settings and the removal mark have to be on the pool's
    // entry before that call.
    m_busMan.RetroFitNewSound(e);
    e->SetSoundID(int(id));
    if (e->IsUpdate()) {
      e->Calculate3D();
      // Heard nowhere: it still passes through its start and end notices.
      if (e->CalculateVolDistance() * e->GetBusVolume() <= 0.0f && !e->IsLooping() && !e->IsOnPlayer()) {
        e->SetMarkedForRemoval(true);
        e->SetDelay(0.0f);
      }
    }
    if (Add(e) < 0) {
      // Entries stored before would play under an id nobody holds, a looping one for ever.
      SysPrintMsg("SoundSchedule: storage full, sound %u dropped\n", id);
      RemoveSound(id);
      return 0;
    }
  }
  return id;
}

int SoundSchedule::Add(SoundEntry* e) {
  if (e->AtVoiceLimit()) {
    // An entry at the limit was not counted itself. It replaces the first active entry of its
    // alias and group and inherits that one's count: at 2 of 2 the replacement leaves the count at
    // 2, and the new entry's release lowers it.
    for (SoundEntry* old : m_active) {
      if (old->GetAliasCRC() != e->GetAliasCRC() || old->GetAliasGroup() != e->GetAliasGroup()) continue;
      old->SetMarkedForRemoval(true);
      old->SetVoiceLimit(old->AtVoiceLimit(), -1);  // e holds its count now
      break;
    }
  }
  if (Disabled()) return 0;
  SoundEntry* stored = nullptr;
  if (e->GetTypeID() == 1) {
    auto* stream = dynamic_cast<SoundEntryStream*>(e);
    if (!stream || m_stream.size() >= size_t(kMaxStreamEntries) || !m_stream.push_back(*stream)) return kStorageFull;
    stored = &m_stream.back();
  } else {
    auto* bank = dynamic_cast<SoundEntryBank*>(e);
    if (!bank || m_bank.size() >= size_t(kMaxBankEntries) || !m_bank.push_back(*bank)) return kStorageFull;
    stored = &m_bank.back();
  }
  m_active.push_back(stored);
  return 0;
}

SoundSchedule::EntryList::iterator SoundSchedule::Remove(EntryList::iterator it) {
  SoundEntry* e = *it;
  if (e->GetTypeID() == 1) {
    for (auto s = m_stream.begin(); s != m_stream.end(); ++s)
      if (&*s == e) {
        m_stream.erase(s);
        break;
      }
  } else {
    for (auto b = m_bank.begin(); b != m_bank.end(); ++b)
      if (&*b == e) {
        m_bank.erase(b);
        break;
      }
  }
  return m_active.erase(it);
}

void SoundSchedule::RemoveById(uint32_t id, bool withCallback) {
  if (Disabled()) return;
  // Read before this method's own Walk raises the count, or every call would look like a nested
  // one.
  const bool deferred = m_walking > 0;
  Walk walk(*this);
  bool first = true;
  for (auto it = m_active.begin(); it != m_active.end();) {
    SoundEntry* e = *it;
    // An entry inside its end callback is left alone, since the code that made the callback still
    // uses the entry once it returns.
    if (!HasId(e, id) || e == m_inEndCallback) {
      ++it;
      continue;
    }
    ReleaseVoice(e);
    e->Stop();
    if (withCallback && first) {
      first = false;
      if (e->IsNotifyCallbackSet(SOUND_CB_END)) {
        m_inEndCallback = e;
        e->DoNotifyCallback(SOUND_CB_END);
        m_inEndCallback = nullptr;
      }
      e->SetNotifyCallback(nullptr, 0);
    }
    if (deferred) {
      // Removed at the end of the frame, silently.
      e->SetNotifyCallback(nullptr, 0);
      e->SetMarkedForRemoval(true);
      ++it;
      continue;
    }
    it = Remove(it);
  }
}

void SoundSchedule::RemoveSound(uint32_t id) { RemoveById(id, false); }

void SoundSchedule::RemoveSoundWithCallback(uint32_t id) { RemoveById(id, true); }

void SoundSchedule::GetSoundEntries(uint32_t id, EntryList& out) {
  out.clear();
  if (Disabled()) return;
  for (SoundEntry* e : m_active)
    if (HasId(e, id)) out.push_back(e);
}

int SoundSchedule::GetAllStreams(EntryList& out) {
  if (Disabled()) return 0;
  int n = 0;
  for (SoundEntry* e : m_active)
    if (e->GetTypeID() == 1 && out.push_back(e)) ++n;
  return n;
}

int SoundSchedule::GetAllBankSounds(znk::list<SoundEntryBank*>& out) {
  if (Disabled()) return 0;
  int n = 0;
  for (SoundEntryBank& e : m_bank)
    if (out.push_back(&e)) ++n;
  return n;
}

uint32_t SoundSchedule::GetSoundHandleFromStreamHandle(int handle) {
  for (SoundEntryStream& e : m_stream)
    if (e.GetStreamHandle() == handle) return uint32_t(e.GetSoundID());
  return 0;
}

void SoundSchedule::Update(float frames) {
  if (Disabled()) return;
  const bool occlusionRamping = SoundMan::Instance().IsOcclusionRamping();
  m_busMan.Update(frames);
  {
    Walk walk(*this);
    for (SoundEntry* e : m_active) {
      if (e->IsUpdate()) e->Calculate3D();
      if (occlusionRamping && e->IsOccluded()) e->SetVolume(e->GetVolume());
      // Buses wait for the start delay to run out, while the tick notices below go out during the
      // delay too.
      if (e->GetDelay() <= 0.0f) m_busMan.ApplyActiveBuses(e, frames);
      if (e->IsNotifyCallbackSet(SOUND_CB_TICK)) {
        e->SetCallbackNumTicks(frames);
        e->DoNotifyCallback(SOUND_CB_TICK);
      }
    }
  }
  CommitSNDSounds(frames);
  CleanListandCallBackObj();
}

// Keeps a delayed entry from repeating the start notice of its id: with delays 0 and 30, the
// second entry gives no notice if the first is still scheduled with a play handle.
bool SoundSchedule::StartedWithStartWanted(const SoundEntry* e) {
  for (SoundEntry* other : m_active)
    if (other != e && other->GetSoundID() == e->GetSoundID() && other->GetPlayHandle() >= 0 &&
        other->IsNotifyCallbackSet(SOUND_CB_START))
      return true;
  return false;
}

void SoundSchedule::CommitSNDSounds(float frames) {
  if (Disabled()) return;
  Walk walk(*this);
  // Starts are collected and played after the walk, so a start callback can still remove an entry
  // on the list. The open Walk turns such removals into marks, which keeps these pointers valid.
  EntryList starts;
  starts.reserve(m_active.size());
  const bool paused = SoundMan::Instance().IsPaused();
  for (SoundEntry* e : m_active) {
    if (e->GetDelay() > 0.0f) {
      // The start falls on the call after the delay is used up: 2.5 with 1 frame per call goes to
      // 1.5, 0.5, -0.5 and starts on the fourth call. Pausing holds the countdown.
      if (!paused) e->SetDelay(e->GetDelay() - frames);
      continue;
    }
    if (e->GetPlayHandle() < 0) {
      if (e->IsNotifyCallbackSet(SOUND_CB_START) && !StartedWithStartWanted(e)) e->DoNotifyCallback(SOUND_CB_START);
      if (!e->IsMarkedForRemoval()) starts.push_back(e);
      continue;
    }
    if (e->GetParamFlags() != 0) e->UpDateSoundParams();
    if (e->CheckFade() != 0) e->SetMarkedForRemoval(true);
    if (!e->IsLooping() && e->IsFinished() != 0) e->SetMarkedForRemoval(true);
  }
  for (SoundEntry* e : starts) {
    // A removal asked for by a callback since the list was made wins over the start.
    if (e->IsMarkedForRemoval()) continue;
    if (e->Play() < 0) {
      e->SetMarkedForRemoval(true);
    } else if (e->GetParamFlags() != 0) {
      e->UpDateSoundParams();
    }
  }
}

// e itself is marked and in the list, so its mask is cleared too. If two entries of an id end
// together, the first clears both masks and makes the one end callback; if an unmarked one still
// wants the notice, it is left to that one.
bool SoundSchedule::LastToGo(SoundEntry* e) {
  for (SoundEntry* other : m_active) {
    if (other->GetSoundID() != e->GetSoundID() || !other->IsNotifyCallbackSet(SOUND_CB_END)) continue;
    if (!other->IsMarkedForRemoval()) return false;
    other->ClearNotifyMask();
  }
  return true;
}

void SoundSchedule::CleanListandCallBackObj() {
  if (Disabled()) return;
  Walk walk(*this);
  for (auto it = m_active.begin(); it != m_active.end();) {
    SoundEntry* e = *it;
    if (e->GetSoundID() == kNoSoundId) e->SetMarkedForRemoval(true);
    if (!e->IsMarkedForRemoval()) {
      ++it;
      continue;
    }
    // The voice is returned before the callback, so a callback that asks for the same alias again
    // finds it free.
    ReleaseVoice(e);
    if (e->IsNotifyCallbackSet(SOUND_CB_END) && LastToGo(e)) {
      m_inEndCallback = e;
      e->DoNotifyCallback(SOUND_CB_END);
      m_inEndCallback = nullptr;
    }
    e->Stop();
    it = Remove(it);
  }
}

}  // namespace Velmora
