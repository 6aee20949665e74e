#include "loading/asyncstate.h"

#include <algorithm>
#include <thread>

void AsyncState::Reset(RezDevice* device) {
  m_device = device;
  m_callback = nullptr;
  m_user = nullptr;
  m_dest = nullptr;
  m_total = m_done = m_chunk = 0;
  m_offset = 0;
  m_state = kIdle;
  m_error = kErrorNone;
}

int AsyncState::Status() const {
  if (m_state >= kOpening && m_state <= kCancelling) return 1;
  return m_error;
}

int AsyncState::WaitUntilDone() {
  while (m_state != kIdle && m_state != kFailed && m_device && m_device->Busy()) {
    if (!m_device->Service()) std::this_thread::yield();
  }
  return m_error;
}

int AsyncState::Open(const char* path) {
  WaitUntilDone();
  if (!m_device) {
    m_error = kErrorOpen;
    m_state = kFailed;
    return Status();
  }
  m_state = kOpening;
  const bool ok = m_device->Open(path);
  m_error = ok ? kErrorNone : kErrorOpen;
  m_state = ok ? kIdle : kFailed;
  return Status();
}

int AsyncState::Close() {
  WaitUntilDone();
  if (m_device && m_device->IsOpen()) {
    m_state = kClosing;
    m_device->Close();
    m_state = kIdle;
    m_error = kErrorNone;
  }
  return Status();
}

int AsyncState::Read(void* dest, uint32_t length, uint64_t offset, PieceCallback callback, void* user, uint32_t chunk) {
  WaitUntilDone();
  ++m_serial;
  m_callback = callback;
  m_user = user;
  m_dest = static_cast<uint8_t*>(dest);
  m_total = length;
  m_done = 0;
  m_offset = offset;
  m_chunk = std::min(chunk, length);
  if (m_chunk == 0) m_chunk = length;
  if (!m_device || !m_device->IsOpen()) {
    Fail();
    return Status();
  }
  m_state = kReading;
  m_error = kErrorNone;
  StartPiece();
  return Status();
}

int AsyncState::Cancel() {
  if (m_state == kReading) {
    m_state = kCancelling;
    if (m_device) m_device->Cancel();
    m_state = kIdle;
  }
  return Status();
}

void AsyncState::StartPiece() {
  const uint32_t piece = std::min(m_chunk, m_total - m_done);
  if (!m_device->StartRead(m_dest, piece, m_offset, &AsyncState::ASyncRead, this)) Fail();
}

// A failed read still reaches the callback, so whoever waits on it (a load slot) moves on.
void AsyncState::Fail() {
  m_state = kFailed;
  m_error = kErrorOther;
  if (m_callback) m_callback(nullptr, 0, m_user);
}

void AsyncState::ASyncRead(void* self, int status, uint32_t count) {
  AsyncState& s = *static_cast<AsyncState*>(self);
  if (status == -1) {
    s.m_error = kErrorNone;
    s.m_state = kIdle;
    if (s.m_callback) s.m_callback(nullptr, 0, s.m_user);
    return;
  }
  if (status != 1) {
    s.Fail();
    return;
  }
  if (s.m_state != kReading) return;
  uint8_t* piece = s.m_dest;
  s.m_offset += count;
  s.m_done += count;
  s.m_dest += count;
  const uint32_t serial = s.m_serial;
  if (s.m_callback) s.m_callback(piece, count, s.m_user);
  if (s.m_serial != serial || s.m_state != kReading) return;  // the callback started or ended a read
  if (s.m_done < s.m_total) {
    s.StartPiece();
  } else {
    s.m_state = kIdle;
  }
}
