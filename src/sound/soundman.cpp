/*
 * Builds the sound manager and its parts on first use, tears them down in a fixed order and runs
 * the work of each frame. The parts sit in static pointers beside the instance, and the scheduler
 * has its own start and shutdown within their lifetime. Update moves the occlusion volume, then
 * services the streams and the schedule inside one critical section. Pausing sends silence to the
 * entries without changing their stored values, which is what lets them be restored.
 */
#include "sound/soundman.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "audiolib/sndsys.h"
#include "audiolib/sndvoice.h"
#include "corelib/big.h"
#include "corelib/filesys_sync.h"
#include "sound/soundentrykinds_local.h"
#include "sound/soundevent_local.h"

namespace Velmora {

namespace {

constexpr int kStreamFilePriority = 50;
constexpr uint32_t kStreamFileMemFlags = 1024;
constexpr int kLoadSampleEvery = 20;

// The directory's size as its header gives it; the loader hands back at least that many bytes.
size_t StreamHeaderBytes(const void* header) {
  // The loader's buffer always holds the largest fixed header field (16 bytes) at least.
  return header ? size_t(BIG_sizeofheader(header, 16)) : 0;
}

}  // namespace

SoundMan* SoundMan::m_pInstance = nullptr;
BankMan* SoundMan::m_pBankMan = nullptr;
SoundSchedule* SoundMan::m_pScheduler = nullptr;
StreamMan* SoundMan::m_pStreamMan = nullptr;
EmitterPool* SoundMan::m_pEmitterPool = nullptr;
bool SoundMan::m_bSchedulerInitialized = false;

SoundEntry* MakeSoundEntryBank(void* storage, unsigned char* row, const ColumnMap* columns, int count) {
  auto* e = new (storage) SoundEntryBank();
  e->SetSoundEntry(row, columns, count);
  e->SetBankHandle(SoundMan::Instance().Banks().GetBankHandle(*e));
  // Comes after the row is read and the bank looked up, since it uses the bank slot index and
  // replaces the patch index.
  e->ResolveSlotNum();
  return e;
}

SoundEntry* MakeSoundEntryStream(void* storage, unsigned char* row, const ColumnMap* columns, int count) {
  auto* e = new (storage) SoundEntryStream();
  e->SetSoundEntry(row, columns, count);
  // Has to be set before Play, which hands the priority to GetFreeStream when it asks for a slot.
  e->SetPriority(e->GetCategory());
  return e;
}

SoundMan& SoundMan::Instance() {
  if (!m_pInstance) {
    // The instance pointer is set before the parts are built, so a part's constructor that calls
    // Instance gets this object rather than starting a second one, though the parts after it are
    // still null.
    m_pInstance = new SoundMan();
    m_pBankMan = new BankMan();
    m_pScheduler = new SoundSchedule();
    m_pStreamMan = new StreamMan();
    m_pEmitterPool = new EmitterPool();
  }
  return *m_pInstance;
}

void SoundMan::ReleaseInstance() {
  if (!m_pInstance) return;
  // Entries destroyed with the schedule give their emitter blocks back: the pool is gone by then.
  m_pEmitterPool->ShutDownPool();
  delete m_pEmitterPool;
  m_pEmitterPool = nullptr;
  delete m_pStreamMan;
  m_pStreamMan = nullptr;
  delete m_pScheduler;
  m_pScheduler = nullptr;
  delete m_pBankMan;
  m_pBankMan = nullptr;
  delete m_pInstance;
  m_pInstance = nullptr;
  // Without this reset InitializeScheduler would return early on the next instance and leave its
  // new schedule without Init.
  m_bSchedulerInitialized = false;
}

int SoundMan::FileExists(const char* name) { return name && name[0] ? FILE_exists(name) : 0; }

int SoundMan::LoadLevelStreamFile(const char* name) {
  FileExists(name);
  FILESYS_addbigsync(name, 0, kStreamFilePriority, &m_streamFileArchive);
  m_streamFileHeader = FILE_loadbigheader(name, kStreamFileMemFlags);
  // Stream entries look up their assets in this directory, and the size is passed along with each
  // lookup.
  m_streamFileHeaderBytes = StreamHeaderBytes(m_streamFileHeader);
  // A copy is kept because stream entries pass the name to the library each time they queue a
  // request. It holds at most 63 characters.
  std::snprintf(m_streamFileName, sizeof m_streamFileName, "%s", name ? name : "");
  return 0;
}

void SoundMan::RemoveLevelStreamFile() {
  if (m_streamFileArchive) FILESYS_delbigsync(m_streamFileArchive, kStreamFilePriority);
  if (m_streamFileHeader) FILESYS_free(m_streamFileHeader);
  // With no directory LocateAsset finds nothing, so Play of a stream entry returns -1 until
  // another file is loaded.
  m_streamFileHeader = nullptr;
  m_streamFileHeaderBytes = 0;
  m_pStreamMan->ClearBuffer();
  m_streamFileArchive = nullptr;
  BusMan().Shutdown();
}

void SoundMan::SetSfxVol(float volume) {
  m_sfxVolume = std::clamp(volume, 0.0f, 1.0f);
  znk::list<SoundEntry*> streams;
  m_pScheduler->GetAllStreams(streams);
  // The effects volume is not part of an entry's stored volume but is multiplied in on sending, so
  // setting each stream to its own volume is enough to apply the new one.
  for (SoundEntry* e : streams) e->SetVolume(e->GetVolume());
}

void SoundMan::SetOcclusionVol(float target, float frames) {
  m_occlusionTarget = target;
  if (frames <= 0.0f) {
    // Elapsed equal to duration makes UpdateOcclusion treat the ramp as over and hold the target.
    m_occlusionElapsed = m_occlusionDuration;
    m_occlusionVolume = target;
    m_occlusionRamping = false;  // a jump ends any ramp at once, not only at the next update
    return;
  }
  m_occlusionRamping = true;
  m_occlusionElapsed = 0.0f;
  m_occlusionDuration = frames;
  // The ramp starts from the current volume, even in the middle of another ramp. From 1.0 to 0.4
  // over 30 frames the rate is -0.02 per frame.
  m_occlusionRate = ((target + 1.0f) - (m_occlusionVolume + 1.0f)) / frames;
}

void SoundMan::UpdateOcclusion(float frames) {
  if (m_occlusionElapsed < m_occlusionDuration) {
    m_occlusionRamping = true;
    m_occlusionElapsed += frames;
    m_occlusionVolume += m_occlusionRate * frames;
    return;
  }
  // Reached on the update after the last step, so the ramping flag stays up one update longer than
  // the ramp. Taking the target itself removes what the added steps missed or overshot.
  m_occlusionRamping = false;
  m_occlusionVolume = m_occlusionTarget;
}

int SoundMan::InitializeStreams(unsigned char* buffer, int size, int count) {
  m_pStreamMan->SetBuffer(buffer, size, count);
  m_pStreamMan->Init();
  m_paused = false;
  return 0;
}

int SoundMan::InitializeStreams() {
  const int result = m_pStreamMan->Init();
  m_paused = false;
  return result;
}

void SoundMan::ShutDownStreams() { m_pStreamMan->Shutdown(); }

void SoundMan::InitializeScheduler() {
  if (m_bSchedulerInitialized) return;
  // The emitter size is read only here, so SetSoundEmitterSize has to come before this call; a
  // later change waits for a shutdown and a new start. A size of zero or less means running
  // without a pool.
  if (m_emitterSize > 0) {
    m_pEmitterPool->SetEmitterSize(m_emitterSize);
    m_pEmitterPool->InitializePool();
  } else {
    m_pEmitterPool->ShutDownPool();
  }
  m_pScheduler->Init();
  m_bSchedulerInitialized = true;
}

void SoundMan::ShutDownSoundScheduler() {
  if (!m_bSchedulerInitialized) return;
  // The schedule goes down before the pool, the reverse of the order in which they were started.
  m_pScheduler->Shutdown();
  m_pEmitterPool->ShutDownPool();
  m_bSchedulerInitialized = false;
}

void SoundMan::StopAllSounds() {
  if (m_bSchedulerInitialized) m_pScheduler->StopAllSounds();
}

void SoundMan::PauseStreams(bool pause) {
  znk::list<SoundEntry*> streams;
  m_pScheduler->GetAllStreams(streams);
  SNDSYS_entercritical();
  for (SoundEntry* e : streams) {
    if (pause) {
      // Zeros go straight to the library setters, so the entry's own volume and pitch stay as they
      // were for the way back.
      e->SetNormSndVol(0.0f);
      e->SetSndPitch(0);
    } else {
      e->SetUnPauseVolumes(1.0f);
    }
  }
  SNDSYS_leavecritical();
  BusMan().SetSuspended(pause);
  m_paused = pause;
}

void SoundMan::PauseBankSounds(bool pause) {
  znk::list<SoundEntryBank*> banks;
  m_pScheduler->GetAllBankSounds(banks);
  SNDSYS_entercritical();
  for (SoundEntryBank* e : banks) {
    if (pause) {
      e->SetNormSndVol(0.0f);
      e->SetSndPitch(0);
      continue;
    }
    if (e->IsOnPlayer()) {
      e->SetVolume(e->GetVolume());
      e->SetPitch(e->GetPitch());
    }
    // Bank entries have an empty SetUnPauseVolumes, so their level is restored here, from the
    // distance volume that Play also starts with.
    e->SetNormSndVol(e->GetDistanceVolume());
    e->SetSndPitch(e->GetPitch());
  }
  SNDSYS_leavecritical();
  BusMan().SetSuspended(pause);
  // The flag is shared with PauseStreams and cleared by InitializeStreams, so it does not tell
  // which kind of sound was paused.
  m_paused = pause;
}

void SoundMan::ServiceStreams() {
  if (m_ambientStreamModule) m_ambientStreamModule->Special1();
  znk::list<SoundEntry*> streams;
  m_pScheduler->GetAllStreams(streams);
  // The cast relies on GetAllStreams listing nothing but stream entries. UpdatePlayStatus leaves
  // and re-enters the critical section while it queues, so the caller must be inside it, as Update
  // is.
  for (SoundEntry* e : streams) static_cast<SoundEntryStream*>(e)->UpdatePlayStatus();
}

void SoundMan::Update(float frames) {
  if (m_soundDisabled) return;
  // Occlusion moves first so that levels sent later in this frame use the new volume. While sound
  // is disabled nothing advances, not even the frame counter.
  UpdateOcclusion(frames);
  SNDSYS_entercritical();
  ServiceStreams();
  m_pScheduler->Update(frames);
  SNDSYS_leavecritical();
  // The load is sampled on updates 0, 20, 40 and so on; AudioLoad returns the last sample in
  // between.
  if (m_frameCounter % kLoadSampleEvery == 0) m_audioLoad = SNDPROFILE_iopcpu();
  ++m_frameCounter;
}

void SoundMan::SetDataPath(const char* path) { std::snprintf(m_dataPath, sizeof m_dataPath, "%s", path ? path : ""); }

void SoundMan::SetMusicVolumeBusFnPtr(MusicBusFunction fn) {
  // The bus manager takes both functions together, so the pitch function is read back and passed
  // again to keep it.
  BusMan().SetMusicFunctions(fn, BusMan().MusicPitchFunction());
}

void SoundMan::SetMusicPitchBusFnPtr(MusicBusFunction fn) {
  BusMan().SetMusicFunctions(BusMan().MusicVolumeFunction(), fn);
}

int SoundMan::ActivateBus(uint32_t crc) { return m_soundDisabled ? 0 : BusMan().ActivateBus(crc); }

int SoundMan::ActivateBusImmediate(uint32_t crc) { return m_soundDisabled ? 0 : BusMan().ActivateBusImmediate(crc); }

char* SoundMan::GetEmitterMem(unsigned int& generation) {
  generation = 0;
  return m_pEmitterPool ? m_pEmitterPool->GetEmitterMem(generation) : nullptr;
}

void SoundMan::FreeEmitterMem(char* block, unsigned int generation) {
  if (m_pEmitterPool) m_pEmitterPool->FreeEmitterMem(block, generation);
}

}  // namespace Velmora
