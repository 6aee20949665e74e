// The relocation-table archive: checked once when dearchived, looked up by bisection.
#include "display/rtcfile.h"

#include "corelib/bytereader.h"
#include "corelib/memimage.h"
#include "corelib/sysprint.h"

namespace {

// One stored entry; the offset becomes the block's address when the archive is dearchived.
struct RtcEntry {
  be<int32_t> key;
  be<uint32_t> offset;
  be<uint32_t> size;
};
// The table is read by casting the buffer, so the struct must match the stored 12 bytes without
// padding. Dearchive bounds the count with kEntrySize but indexes with the struct's own size.
static_assert(sizeof(RtcEntry) == CRtcFile::kEntrySize);

// After Dearchive the offset field holds the address, in host order.
Ptr32<char>& Address(RtcEntry& e) { return reinterpret_cast<Ptr32<char>&>(e.offset); }
const Ptr32<char>& Address(const RtcEntry& e) { return reinterpret_cast<const Ptr32<char>&>(e.offset); }

}  // namespace

// Releases the buffer held here, then takes the other's. Clearing the source keeps its destructor
// from releasing the same buffer again. The move constructor runs this on a fresh object, whose
// null buffer makes the release a no-op.
CRtcFile& CRtcFile::operator=(CRtcFile&& other) noexcept {
  if (this == &other) return *this;
  DeallocateArchiveBuffer();
  m_pBuffer = other.m_pBuffer;
  m_uSize = other.m_uSize;
  m_bNeedsRelocation = other.m_bNeedsRelocation;
  m_bValid = other.m_bValid;
  m_pfnRelease = other.m_pfnRelease;
  other.m_pBuffer = nullptr;
  other.m_pfnRelease = nullptr;
  other.m_uSize = 0;
  other.m_bNeedsRelocation = other.m_bValid = false;
  return *this;
}

void CRtcFile::SetArchiveBuffer(char* buffer, uint32_t size, ReleaseFunction release) {
  if (m_pBuffer) return;
  m_pBuffer = buffer;
  m_uSize = buffer ? size : 0;
  m_pfnRelease = release;
  m_bNeedsRelocation = buffer != nullptr;
  m_bValid = false;
}

bool CRtcFile::Dearchive() {
  if (!m_pBuffer || !m_bNeedsRelocation) return m_bValid;
  // Cleared before the checks, so a refused archive is not tried again and a good one never has
  // its addresses converted twice.
  m_bNeedsRelocation = false;
  corelib::ByteReader reader(m_pBuffer, m_uSize);
  uint32_t count = 0;
  // The header test must come before the subtraction, which would wrap for a smaller buffer.
  // Dividing avoids overflow from a huge count: 100 bytes leave room for (100 - 24) / 12 = 6
  // entries.
  if (!Ptr32Fits(m_pBuffer + m_uSize) || m_uSize < kHeaderSize || !reader.Seek(kCountOffset) || !reader.ReadBE(count) ||
      count > (m_uSize - kHeaderSize) / kEntrySize) {
    SysPrintMsg("CRtcFile: archive of %u bytes refused\n", unsigned(m_uSize));
    return false;
  }
  auto* entries = reinterpret_cast<RtcEntry*>(m_pBuffer + kHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    if (!corelib::RangeInside(m_uSize, entries[i].offset, entries[i].size)) {
      SysPrintMsg("CRtcFile: entry %u lies outside the archive; archive refused\n", unsigned(i));
      return false;
    }
  }
  // Runs only after every entry has passed, so a refused archive keeps its stored offsets.
  for (uint32_t i = 0; i < count; ++i) Address(entries[i]).Set(m_pBuffer + entries[i].offset.get());
  m_bValid = true;
  return true;
}

bool CRtcFile::GetRelocationTable(RelocationTable& table) const {
  table.data = nullptr;
  table.size = 0;
  if (!m_pBuffer || !m_bValid) return false;
  const uint32_t count = corelib::LoadBE<uint32_t>(reinterpret_cast<const uint8_t*>(m_pBuffer) + kCountOffset);
  const auto* entries = reinterpret_cast<const RtcEntry*>(m_pBuffer + kHeaderSize);
  // The first entry whose key is not below the one asked for.
  uint32_t lo = 0, hi = count;
  // With keys -2, 5, 9 and 5 wanted, mid 1 sets hi to 1, mid 0 sets lo to 1, and the loop ends at
  // entry 1.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (entries[mid].key.get() < table.key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // When every key is smaller, lo equals count, so that test must come before the entry is read.
  if (lo == count || entries[lo].key.get() != table.key) return false;
  table.data = Address(entries[lo]).get();
  table.size = entries[lo].size;
  return true;
}

void CRtcFile::DeallocateArchiveBuffer() {
  if (!m_pBuffer) return;
  if (m_pfnRelease) m_pfnRelease(m_pBuffer);
  m_pfnRelease = nullptr;
  m_pBuffer = nullptr;
  m_uSize = 0;
  m_bNeedsRelocation = false;
  m_bValid = false;
}
