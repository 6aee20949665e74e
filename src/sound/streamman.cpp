/*
 * Cuts one buffer into equal streams and lends them out by handle. SetBuffer must come before
 * Init, and GetFreeStream gives nothing until Init has succeeded. A slot lent out stays taken
 * until ClearStream or Shutdown frees it; lifting a reservation only puts it back in use.
 */
#include "sound/streamman_local.h"

#include "audiolib/sndpatch.h"
#include "audiolib/sndstrm.h"
#include "corelib/sysprint.h"
#include "sound/soundman.h"

namespace Velmora {

int StreamMan::Init() {
  if (m_initialized) return 1;
  if (m_count <= 0 || !m_buffer || m_bufferSize <= 0) return 0;
  // The division rounds down, so 100000 bytes for 3 streams give 33333 each and leave the last
  // byte unused.
  const int perStream = m_bufferSize / m_count;
  m_streams.reserve(size_t(m_count));
  for (int i = 0; i < m_count; ++i) {
    unsigned char* memory = m_buffer + size_t(perStream) * size_t(i);
    SNDPLAYOPTS options;
    SNDplaysetdef(&options);
    const int handle = SNDSTRM_create(&options, kMaxRequests, kMaxChunks, memory, perStream);
    if (handle < 0) {
      SysPrintMsg("StreamMan: stream %d cannot be created (%d)\n", i, handle);
      return 0;
    }
    m_streams.push_back(SoundStream{memory, handle, -1, STREAM_FREE});
  }
  m_initialized = true;
  return 1;
}

int StreamMan::Shutdown() {
  for (SoundStream& s : m_streams) {
    s.state = STREAM_FREE;
    SNDSTRM_destroy(s.handle);
  }
  m_streams.release();
  m_initialized = false;
  return 0;
}

SoundStream* StreamMan::Find(int handle) {
  for (SoundStream& s : m_streams)
    if (s.handle == handle) return &s;
  return nullptr;
}

SoundStream* StreamMan::FirstFree() {
  for (SoundStream& s : m_streams)
    if (s.state == STREAM_FREE) return &s;
  return nullptr;
}

SoundStream* StreamMan::FirstTakeOver(int priority) {
  // An equal priority does not displace: a request at 5 takes a slot held at 6, not one held at 5.
  // The first match in list order wins, even if a later one matters less.
  for (SoundStream& s : m_streams)
    if (s.priority > priority && s.state != STREAM_RESERVED) return &s;
  return nullptr;
}

int StreamMan::GetFreeStream(int priority) {
  if (!m_initialized) return -1;
  SoundStream* s = FirstFree();
  if (!s) {
    s = FirstTakeOver(priority);
    if (!s) return -1;
    SoundMan& man = SoundMan::Instance();
    // The old sound goes before the slot is marked below, so a ClearStream made during the removal
    // cannot undo the new claim.
    man.RemoveSoundWithCallback(man.GetSoundHandleFromStreamHandle(s->handle));
  }
  s->priority = priority;
  s->state = STREAM_IN_USE;
  return s->handle;
}

int StreamMan::IsFreeStream(int priority) {
  if (!m_initialized) return 0;
  if (FirstFree()) return 1;
  return FirstTakeOver(priority) ? 2 : 0;
}

void StreamMan::SetReserved(int handle, bool reserved) {
  if (SoundStream* s = Find(handle)) s->state = reserved ? STREAM_RESERVED : STREAM_IN_USE;
}

void StreamMan::SetPriority(int handle, int priority) {
  if (SoundStream* s = Find(handle)) s->priority = priority;
}

void StreamMan::ClearStream(int handle) {
  if (SoundStream* s = Find(handle)) s->state = STREAM_FREE;
}

}  // namespace Velmora
