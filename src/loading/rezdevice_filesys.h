#pragma once
// The rez archive's device over the queued file system: the file is opened at priority 100,
// reads are queued at priority 100 and complete on the disc read thread.

#include <atomic>
#include <cstdint>

#include "corelib/filesys.h"
#include "loading/rezdevice.h"

class FileSysRezDevice : public RezDevice {
 public:
  ~FileSysRezDevice() override { Close(); }
  bool Open(const char* path) override;
  void Close() override;
  bool IsOpen() const override { return m_file != nullptr; }
  bool StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) override;
  // Cancels the read and waits until it can no longer write into its destination.
  void Cancel() override;
  // Busy until the completion has run, not only until the read ended: a waiter that leaves
  // earlier would find the completion still writing its state.
  bool Busy() const override { return m_op.load() != 0 || m_completing.load() != 0; }
  // Waits on the read in flight (the main thread keeps the periodic tasks running meanwhile);
  // its completion itself comes on the disc read thread.
  bool Service() override;

 private:
  static void OnRead(uint32_t op, int status, void* context);

  FILEHANDLE m_file = nullptr;
  std::atomic<uint32_t> m_op{0};
  std::atomic<int> m_completing{0};  // completions running (a completion may start the next read)
  uint32_t m_length = 0;
  Completion m_done = nullptr;
  void* m_user = nullptr;
};
