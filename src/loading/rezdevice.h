#pragma once
// The file under a rez archive: the seam between the archive reader and whatever performs its
// reads. A device has at most one read outstanding; its completion is delivered from
// Service(), which the waiting loops call (on the console that is the disc read thread's
// work). MemoryRezDevice and HostFileRezDevice serve archives held in memory and plain host
// files; the device over the queued file system (FileAsync_Open, FILESYS_read with the
// completions on the disc read thread) is the one still to come.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

class RezDevice {
 public:
  // status: 1 done (count = the bytes asked for), -1 cancelled, -2 failed.
  using Completion = void (*)(void* user, int status, uint32_t count);

  virtual ~RezDevice() = default;
  // False when the file can't be opened. Closes what was open before.
  virtual bool Open(const char* path) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Starts a read of exactly `length` bytes at `offset`; false when one is outstanding or no
  // file is open. A read that can't be satisfied whole completes with -2.
  virtual bool StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) = 0;
  // Drops the outstanding read; its completion is never delivered.
  virtual void Cancel() = 0;
  virtual bool Busy() const = 0;
  // Delivers the outstanding read's completion when it is ready; false when nothing happened.
  virtual bool Service() = 0;
};

// Shared by the devices that complete a read in one step: keeps the outstanding request.
class DeferredRezDevice : public RezDevice {
 public:
  bool StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) override;
  void Cancel() override { m_pending = false; }
  bool Busy() const override { return m_pending; }
  bool Service() override;

 protected:
  // Reads the whole request; false when it can't.
  virtual bool ReadNow(void* dest, uint32_t length, uint64_t offset) = 0;

 private:
  bool m_pending = false;
  void* m_dest = nullptr;
  uint32_t m_length = 0;
  uint64_t m_offset = 0;
  Completion m_done = nullptr;
  void* m_user = nullptr;
};

// An archive image in memory (not copied; it must outlive the device). Any path opens it.
class MemoryRezDevice : public DeferredRezDevice {
 public:
  explicit MemoryRezDevice(std::span<const uint8_t> image) : m_image(image) {}
  bool Open(const char* path) override;
  void Close() override { m_open = false; }
  bool IsOpen() const override { return m_open; }
  // Makes the device fail its next `after`-th read (1 = the next one); 0 turns it off.
  void FailRead(unsigned after) { m_failIn = after; }
  unsigned Reads() const { return m_reads; }

 protected:
  bool ReadNow(void* dest, uint32_t length, uint64_t offset) override;

 private:
  std::span<const uint8_t> m_image;
  bool m_open = false;
  unsigned m_failIn = 0;
  unsigned m_reads = 0;
};

// A plain host file.
class HostFileRezDevice : public DeferredRezDevice {
 public:
  ~HostFileRezDevice() override { Close(); }
  bool Open(const char* path) override;
  void Close() override;
  bool IsOpen() const override { return m_file != nullptr; }

 protected:
  bool ReadNow(void* dest, uint32_t length, uint64_t offset) override;

 private:
  std::FILE* m_file = nullptr;
};
