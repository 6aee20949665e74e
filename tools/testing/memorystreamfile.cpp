/*
 * Serves one read at a time from memory: Read copies the bytes at once, Status counts down the
 * busy polls, and Complete frees the slot, without which the next Read returns 0.
 */
#include "testing/memorystreamfile.h"

#include <algorithm>
#include <cstring>

uint32_t MemoryStreamFile::Read(void* dest, uint32_t length, uint64_t offset, int) {
  if (m_op) return 0;
  ++m_reads;
  m_lastDest = dest;
  m_lastLength = length;
  // After FailAfter(1) one read passes, the next sees 0 and fails, and the decrement to -1 disarms
  // it.
  m_fail = m_failAfter == 0;
  if (m_failAfter >= 0) --m_failAfter;
  m_count = 0;
  if (!m_fail && offset < m_image.size()) {
    m_count = uint32_t(std::min<uint64_t>(length, m_image.size() - offset));
    std::memcpy(dest, m_image.data() + offset, m_count);
  }
  m_pollsLeft = m_busyPolls;
  // Skips 0 on wraparound, since 0 means no operation.
  m_op = ++m_serial ? m_serial : ++m_serial;
  return m_op;
}

int MemoryStreamFile::Status(uint32_t op) {
  if (op == 0 || op != m_op) return kInvalid;
  if (m_pollsLeft > 0) {
    --m_pollsLeft;
    return kBusy;
  }
  return m_fail ? kFailed : kDone;
}

uint32_t MemoryStreamFile::Complete(uint32_t op) {
  if (op == 0 || op != m_op) return 0;
  m_op = 0;
  return m_fail ? 0 : m_count;
}
