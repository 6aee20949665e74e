// A resource stream's file held in memory, with reads that stay busy for a while or fail on
// demand, for the tests and fuzz targets of everything that reads streams.
#pragma once

#include <cstdint>
#include <span>

#include "loading/resourcemanager/streamfile.h"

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
