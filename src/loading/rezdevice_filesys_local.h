#pragma once
// The rez archive's device over the queued file system: the file is opened and closed at
// priority 100 (an open's completion comes on the thread that starts it, or on the one that
// finishes the operation before it), reads are queued at priority 100 and complete on the disc
// read thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "corelib/filesys.h"
#include "loading/rezdevice.h"

class FileSysRezDevice : public RezDevice {
 public:
  ~FileSysRezDevice() override;
  bool StartOpen(const char* path, Completion done, void* user) override;
  bool StartClose(Completion done, void* user) override;
  bool IsOpen() const override { return m_file.load() != nullptr; }
  bool StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) override;
  // Cancels the outstanding operation and waits until it can no longer write into its
  // destination; a completion running on the disc read thread is waited for first.
  void Cancel() override;
  // FILESYS_atomic at priority 100.
  void Atomic(void (*fn)(void*), void* arg) override;
  // Completions come on the file system's own threads: nothing to serve here.
  bool Service() override { return false; }

 private:
  enum : int { kNone, kOpen, kClose, kRead };
  bool Begin(int kind, uint32_t op, Completion done, void* user);
  static void OnDone(uint32_t op, int status, void* context);

  std::atomic<FILEHANDLE> m_file{nullptr};
  std::atomic<uint32_t> m_op{0};
  int m_kind = kNone;
  uint32_t m_length = 0;
  Completion m_done = nullptr;
  void* m_user = nullptr;
  // Held while a completion runs and while a request is cancelled, so a cancel never passes a
  // completion that is about to call back (a completion may start the next request: recursive).
  std::recursive_mutex m_completionLock;
};
