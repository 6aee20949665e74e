#pragma once
// The file a resource stream is read from: the seam between the stream reader and the file
// system, in the file system's own terms (one read per operation, a status to poll, a
// completion that gives the bytes read). MemoryStreamFile serves streams held in memory,
// FileSysStreamFile (streamfile_filesys.h) an open handle of the file system.

#include <cstddef>
#include <cstdint>
#include <span>

class StreamFile {
 public:
  // Operation status, as the file system gives it.
  enum : int { kBusy = 0, kDone = 1, kCancelled = -1, kFailed = -2, kInvalid = -3 };

  virtual ~StreamFile() = default;
  // Starts a read of up to `length` bytes (fewer at the end of the file); an operation
  // handle, or 0 when refused.
  virtual uint32_t Read(void* dest, uint32_t length, uint64_t offset, int priority) = 0;
  virtual int Status(uint32_t op) = 0;
  // Ends an operation that is no longer busy; the bytes it read (0 when it failed).
  virtual uint32_t Complete(uint32_t op) = 0;
  // The file's length in bytes, or kUnknownSize when the file cannot tell without waiting.
  static constexpr uint64_t kUnknownSize = UINT64_MAX;
  virtual uint64_t Size() const { return kUnknownSize; }
};

// A stream image in memory (not copied; it must outlive the file). A read is busy for
// `busyPolls` status calls, then done.
class MemoryStreamFile : public StreamFile {
 public:
  explicit MemoryStreamFile(std::span<const uint8_t> image, int busyPolls = 0)
      : m_image(image), m_busyPolls(busyPolls) {}
  uint32_t Read(void* dest, uint32_t length, uint64_t offset, int priority) override;
  int Status(uint32_t op) override;
  uint32_t Complete(uint32_t op) override;
  uint64_t Size() const override { return m_image.size(); }

  // Fails the read that starts after `reads` more reads (0 = the next one); -1 turns it off.
  void FailAfter(int reads) { m_failAfter = reads; }
  uint32_t Reads() const { return m_reads; }
  // Destination and length of the last read started.
  const void* LastDest() const { return m_lastDest; }
  uint32_t LastLength() const { return m_lastLength; }

 private:
  std::span<const uint8_t> m_image;
  int m_busyPolls;
  int m_failAfter = -1;
  uint32_t m_op = 0;  // the outstanding operation, 0 when none
  uint32_t m_serial = 0;
  int m_pollsLeft = 0;
  bool m_fail = false;
  uint32_t m_count = 0;
  uint32_t m_reads = 0;
  const void* m_lastDest = nullptr;
  uint32_t m_lastLength = 0;
};
