#pragma once
// The file under a rez archive: the seam between the archive reader and whatever performs its
// opens, closes and reads. A device has at most one request outstanding; the request's
// completion comes either from the thread that performs it (FileSysRezDevice: the file system's
// disc read thread) or from Service(), which the waiting loops call (MemoryRezDevice and
// HostFileRezDevice, which serve archives held in memory and plain host files).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

class RezDevice {
 public:
  // status: 1 done (a read's count = the bytes asked for), -1 cancelled, -2 failed (an open:
  // the file is not there); other negative values: the request could not be carried out.
  using Completion = void (*)(void* user, int status, uint32_t count);

  virtual ~RezDevice() = default;
  // Starts opening `path` (what was open before is closed first); false when the request
  // can't be made, and then no completion comes.
  virtual bool StartOpen(const char* path, Completion done, void* user) = 0;
  // Starts closing the open file; false when none is open or the request can't be made.
  virtual bool StartClose(Completion done, void* user) = 0;
  virtual bool IsOpen() const = 0;
  // Starts a read of exactly `length` bytes at `offset`; false when a request is outstanding
  // or no file is open. A read that can't be satisfied whole completes with -2.
  virtual bool StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) = 0;
  // Drops the outstanding request. Its completion is never delivered, and once this returns
  // the request writes nothing more (a completion already running is waited for).
  virtual void Cancel() = 0;
  // Runs fn(arg) while no other request of the file system can start.
  virtual void Atomic(void (*fn)(void*), void* arg) { fn(arg); }
  // Delivers the outstanding request's completion when it is ready; false when nothing happened.
  virtual bool Service() = 0;
};

// Shared by the devices that carry out a request in one step, from Service().
class DeferredRezDevice : public RezDevice {
 public:
  bool StartOpen(const char* path, Completion done, void* user) override;
  bool StartClose(Completion done, void* user) override;
  bool StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) override;
  void Cancel() override { m_pending = kNone; }
  bool Service() override;

 protected:
  // Opens the file (closing what was open); false when it can't.
  virtual bool OpenNow(const char* path) = 0;
  virtual void CloseNow() = 0;
  // Reads the whole request; false when it can't.
  virtual bool ReadNow(void* dest, uint32_t length, uint64_t offset) = 0;

 private:
  bool Queue(int kind, Completion done, void* user);

  enum : int { kNone, kOpen, kClose, kRead };
  int m_pending = kNone;
  std::string m_path;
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
  bool IsOpen() const override { return m_open; }
  // Makes the device fail its next `after`-th read (1 = the next one); 0 turns it off.
  void FailRead(unsigned after) { m_failIn = after; }
  unsigned Reads() const { return m_reads; }

 protected:
  bool OpenNow(const char* path) override;
  void CloseNow() override { m_open = false; }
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
  ~HostFileRezDevice() override { CloseNow(); }
  bool IsOpen() const override { return m_file != nullptr; }

 protected:
  bool OpenNow(const char* path) override;
  void CloseNow() override;
  bool ReadNow(void* dest, uint32_t length, uint64_t offset) override;

 private:
  std::FILE* m_file = nullptr;
};
