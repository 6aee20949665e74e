#include "loading/asyncstate_local.h"

#include <algorithm>

#include "corelib/sysprint.h"
#include "system/basehooks.h"

namespace {

// Marks a read completion as running on this thread, for as long as it runs (completions of
// one reader may nest when a callback's new read completes at once).
class CompletionScope {
 public:
  explicit CompletionScope(std::atomic<std::thread::id>& slot) : m_slot(slot), m_before(slot.load()) {
    m_slot = std::this_thread::get_id();
  }
  ~CompletionScope() { m_slot = m_before; }
  CompletionScope(const CompletionScope&) = delete;
  CompletionScope& operator=(const CompletionScope&) = delete;

 private:
  std::atomic<std::thread::id>& m_slot;
  std::thread::id m_before;
};

}  // namespace

void AsyncState::Reset(RezDevice* device) {
  m_device = device;
  m_outstanding = false;
  m_callback = nullptr;
  m_user = nullptr;
  m_dest = nullptr;
  m_total = m_done = m_chunk = 0;
  m_offset = 0;
  m_state = kIdle;
  m_error = kErrorNone;
}

int AsyncState::Status() const {
  const int state = m_state;
  if (state >= kOpening && state <= kCancelling) return 1;
  return m_error;
}

bool AsyncState::OnCompletionThread() const { return m_completionThread.load() == std::this_thread::get_id(); }

// A completion on another thread still counts: it may be about to start the next piece.
bool AsyncState::Waiting() const {
  const int state = m_state;
  if (state == kIdle || state == kFailed) return false;
  return m_outstanding.load() || m_completionThread.load() != std::thread::id();
}

int AsyncState::WaitUntilDone() {
  if (OnCompletionThread()) {
    if (!Waiting()) return m_error;
    SysPrintMsg("AsyncState: a completion can't wait for a request of its own reader\n");
    return kErrorOther;
  }
  while (Waiting()) {
    BaseServiceWhileWaiting();
    if (!m_device || !m_device->Service()) std::this_thread::yield();
  }
  return m_error;
}

// A request the device refused: nothing is outstanding and no completion will come.
void AsyncState::FailRequest() {
  m_outstanding = false;
  m_error = kErrorOther;
  m_state = kFailed;
}

int AsyncState::Open(const char* path) {
  WaitUntilDone();
  m_error = kErrorNone;
  m_state = kOpening;
  m_outstanding = true;
  if (!m_device || !m_device->StartOpen(path, &AsyncState::ASyncOpen, this)) FailRequest();
  return Status();
}

int AsyncState::Close() {
  WaitUntilDone();
  if (m_device && m_device->IsOpen()) {
    m_state = kClosing;
    m_outstanding = true;
    if (!m_device->StartClose(&AsyncState::ASyncClose, this)) FailRequest();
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
  m_error = kErrorNone;
  m_state = kReading;
  StartPiece();
  return Status();
}

int AsyncState::Cancel() {
  if (m_state != kReading) return Status();
  m_state = kCancelling;
  if (m_device) m_device->Atomic(&AsyncState::ASyncCancel, this);
  WaitUntilDone();
  m_state = kIdle;
  return Status();
}

void AsyncState::StartPiece() {
  const uint32_t piece = std::min(m_chunk, m_total - m_done);
  m_outstanding = true;
  if (!m_device->StartRead(m_dest, piece, m_offset, &AsyncState::ASyncRead, this)) {
    m_outstanding = false;
    Fail();
  }
}

// A failed read still reaches the callback, so whoever waits on it (a load slot) moves on.
void AsyncState::Fail() {
  m_error = kErrorOther;
  m_state = kFailed;
  if (m_callback) m_callback(nullptr, 0, m_user);
}

// The state is settled before the request stops counting as outstanding, so a waiter that
// sees it done also sees its outcome.
void AsyncState::ASyncOpen(void* self, int status, uint32_t) {
  AsyncState& s = *static_cast<AsyncState*>(self);
  if (status == 0) return;  // still busy: not a completion
  if (status == 1 || status == -1) {
    s.m_error = kErrorNone;
    s.m_state = kIdle;
  } else if (status == -2) {
    s.m_error = kErrorOpen;
    s.m_state = kFailed;
  } else {
    s.m_error = kErrorOther;
    s.m_state = kFailed;
  }
  s.m_outstanding = false;
}

void AsyncState::ASyncClose(void* self, int status, uint32_t) {
  AsyncState& s = *static_cast<AsyncState*>(self);
  if (status == 0) return;  // still busy: not a completion
  if (status == 1 || status == -1) {
    s.m_error = kErrorNone;
    s.m_state = kIdle;
  } else {
    s.m_error = kErrorOther;
    s.m_state = kFailed;
  }
  s.m_outstanding = false;
}

void AsyncState::ASyncRead(void* self, int status, uint32_t count) {
  AsyncState& s = *static_cast<AsyncState*>(self);
  // Marked before the request stops being outstanding, so waiters elsewhere keep waiting
  // while the callback may still start the next piece.
  CompletionScope running(s.m_completionThread);
  if (!s.m_outstanding.exchange(false)) {
    if (s.m_callback) s.m_callback(nullptr, 3, s.m_user);
    return;
  }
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

// Run while no other file operation can start: the outstanding read is cancelled and, once
// it can no longer write, forgotten.
void AsyncState::ASyncCancel(void* self) {
  AsyncState& s = *static_cast<AsyncState*>(self);
  if (!s.m_outstanding) return;
  s.m_device->Cancel();
  s.m_outstanding = false;
  s.m_state = kIdle;
}
