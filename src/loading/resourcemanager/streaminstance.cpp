/*
 * Reads a resource stream as a chain of small steps, with m_next holding the one that Step runs. A
 * step that lacks data starts a device read and leaves m_next as it is, so it runs again once the
 * read is in. The chain goes from the stream header through the type table to the resources and
 * their fields; the steps share the buffer cursor, the single outstanding read in m_op and the
 * current resource's handler. Some steps Peek for the next one just to start its read early, and
 * ignore the result. Pointers into the buffer hold only until a refill moves the unread bytes.
 */
#include "loading/resourcemanager/streaminstance.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

namespace Velmora {

namespace {

constexpr uint32_t kStreamHeaderSize = 24;
constexpr uint32_t kTypeEntrySize = 8;
constexpr uint32_t kResourceHeaderSize = 20;
constexpr uint32_t kFieldHeaderSize = 12;

uint32_t Word(const uint8_t* p, int i) { return corelib::LoadBE<uint32_t>(p + 4 * i); }

}  // namespace

ResourceManager::StreamInstance* ResourceManager::StreamInstance::Create(StreamFile& file, StreamFile* owned) {
  StreamInstance* s = new (std::nothrow) StreamInstance();
  if (!s) return nullptr;
  // The buffer proper starts 128 bytes into the block, so it lies on a 128-byte mark too and
  // carried bytes have room in front of it.
  s->m_raw = ZNK_allocalign(ZNK_LABEL, kCarry + kBufferSize, kCarry, 0x400);
  if (!s->m_raw) {
    delete s;
    return nullptr;
  }
  s->m_file = &file;
  s->m_ownedFile = owned;
  s->m_bufStart = static_cast<uint8_t*>(s->m_raw) + kCarry;
  s->m_bufEnd = s->m_bufStart + kBufferSize;
  s->m_cursor = s->m_end = s->m_bufStart;
  // Starts the first read at once; if the file refuses it, the caller gets a stream that is
  // already complete and failed, not null.
  s->GetStreamHeader();
  return s;
}

void ResourceManager::StreamInstance::Destroy(StreamInstance* s) {
  if (!s) return;
  // A read still on its way lands in the buffer: end it before the buffer goes.
  if (s->m_op) s->m_file->Complete(s->m_op);
  ZNK_free(s->m_raw);
  delete s->m_ownedFile;
  delete s;
}

// Has no buffer and no next step, and counts as failed as well as complete, so a caller sees the
// lack of memory as a failure.
ResourceManager::StreamInstance& ResourceManager::StreamInstance::Empty() {
  static StreamInstance s_empty = [] {
    StreamInstance s;
    s.m_stage = kComplete;
    s.m_failed = true;
    return s;
  }();
  return s_empty;
}

// Device reads ask for whole buffers and can run past the stream's end, hence the clamp: a
// 1,000-byte stream in a larger file gives 1,000 - 32,768, reported as 0.
int32_t ResourceManager::StreamInstance::BytesRemaining() const {
  const int64_t left = int64_t(m_header[2]) - int64_t(m_bytesRead);
  return int32_t(std::clamp<int64_t>(left, 0, INT32_MAX));
}

uint32_t ResourceManager::StreamInstance::GetAvailable() const {
  return m_end > m_cursor ? uint32_t(m_end - m_cursor) : 0;
}

void ResourceManager::StreamInstance::Step() {
  if (m_stage == kComplete || !m_next) return;
  if (m_op) {
    const int status = m_file->Status(m_op);
    if (status == StreamFile::kBusy) return;
    if (status == StreamFile::kCancelled || status == StreamFile::kFailed) {
      m_file->Complete(m_op);
      m_op = 0;
      m_failed = true;
      m_stage = kComplete;
      SysPrintMsg("ResourceManager: stream read failed (status %d)\n", status);
      return;
    }
    if (status == StreamFile::kDone) {
      const uint32_t n = std::min(m_file->Complete(m_op), m_lastRequest);
      m_filePos += n;
      m_bytesRead += n;
      m_lastRead = n;
      m_end = m_readAt + n;
      if (n < m_lastRequest) m_endOfFile = true;
      // Skip may have moved the cursor into the part being filled while the read was under way; a
      // short read can leave it beyond the data that came.
      if (m_cursor > m_end) {
        m_op = 0;
        Fail("the stream ends inside padding or skipped data");
        return;
      }
    }
    m_op = 0;  // done, or no such operation
  }
  (this->*m_next)();
}

void ResourceManager::StreamInstance::Fail(const char* why) {
  SysPrintMsg("ResourceManager: malformed stream, %s\n", why);
  m_failed = true;
  m_stage = kComplete;
}

bool ResourceManager::StreamInstance::Peek(uint32_t n) {
  if (m_op || m_stage == kComplete) return false;  // wait for the read on its way
  if (GetAvailable() >= n) {
    m_item = m_cursor;
    return true;
  }
  if (m_endOfFile) {
    Fail("the stream ends inside an item");
    return false;
  }
  // After the wrap at least 32,768 bytes fit between the cursor and the buffer's end, so one full
  // read can meet a request of up to kBufferSize.
  DeviceWrap();
  DeviceRead(m_end);
  return false;
}

const uint8_t* ResourceManager::StreamInstance::Read(uint32_t n) {
  n = std::min(n, kBufferSize);
  if (!Peek(n)) return nullptr;
  m_cursor += n;
  return m_item;
}

// Takes what is there instead of waiting for all n bytes, so an asset larger than the buffer
// reaches its destination in parts. For n above 0, a result of 0 means a read is under way or the
// stream has failed.
uint32_t ResourceManager::StreamInstance::Copy(uint8_t* dest, uint32_t n) {
  if (m_op || m_stage == kComplete) return 0;
  const uint32_t available = GetAvailable();
  if (available == 0) {
    if (m_endOfFile) {
      Fail("the stream ends inside asset data");
      return 0;
    }
    DeviceWrap();
    DeviceRead(m_end);
    return 0;
  }
  const uint32_t count = std::min(n, available);
  std::memcpy(dest, m_cursor, count);
  m_cursor += count;
  return count;
}

void ResourceManager::StreamInstance::Skip(uint32_t n) {
  if (n == 0 || m_stage == kComplete) return;
  const uint32_t available = GetAvailable();
  // DeviceRead sets m_end to the buffer's end in advance, so a small skip works even over bytes
  // still being read; Step checks the cursor once they are in.
  if (n < available) {
    m_cursor += n;
    return;
  }
  if (m_op) {
    Fail("a skip while a read is on its way");
    return;
  }
  // Unread bytes count towards the skip and the rest is jumped over in the file: with 100 unread,
  // skipping 5,000 moves the file position on by 4,900.
  m_filePos += n - available;
  m_cursor = m_end = m_bufStart;
  DeviceRead(m_bufStart);
}

// Moves the unread bytes so that they end on a 128-byte mark, in front of the next read.
void ResourceManager::StreamInstance::DeviceWrap() {
  const uint32_t k = GetAvailable();
  // Only k % 128 bytes go in front of the buffer: 300 unread bytes start at m_bufStart - 44 and
  // end at m_bufStart + 256, and the next read fills the 32,512 bytes left.
  uint8_t* to = m_bufStart - (k % kCarry);
  std::memmove(to, m_cursor, k);
  m_cursor = to;
  m_end = to + k;
}

// Fills the buffer from `dest` (a 128-byte mark) to its end at the current file position.
void ResourceManager::StreamInstance::DeviceRead(uint8_t* dest) {
  m_readAt = dest;
  m_lastRequest = uint32_t(m_bufEnd - dest);
  m_op = m_file->Read(dest, m_lastRequest, m_filePos, kPriority);
  if (!m_op) {
    Fail("the file system refused a read");
    return;
  }
  m_end = m_bufEnd;
}

void ResourceManager::StreamInstance::GetStreamHeader() {
  DeviceRead(m_bufStart);
  Then(&StreamInstance::ProcessStreamHeader);
}

void ResourceManager::StreamInstance::ProcessStreamHeader() {
  const uint8_t* p = Read(kStreamHeaderSize);
  if (!p) return;
  for (int i = 0; i < 6; ++i) m_header[i] = Word(p, i);
  m_resourceRoom = ResourceRoom();
  m_stage = kTypeTable;
  Then(&StreamInstance::GetStreamHeaderEntry);
}

uint64_t ResourceManager::StreamInstance::StreamBytes() const {
  uint64_t bytes = std::min<uint64_t>(m_header[2], m_file->Size());
  // The first read asks for a whole buffer: a short one has found the end of the file.
  if (m_endOfFile) bytes = std::min(bytes, m_filePos);
  return bytes;
}

// Every resource takes at least its header, after the header and the whole type table; the
// size word alone is not trusted, as it may claim more than the file holds.
uint64_t ResourceManager::StreamInstance::ResourceRoom() const {
  const uint64_t bytes = StreamBytes();
  // A 1,000-byte stream with 2 types has room for (1,000 - 24 - 16) / 20 = 48 resources. The sum
  // is 64-bit, so a huge type count can't wrap it.
  const uint64_t before = kStreamHeaderSize + uint64_t(kTypeEntrySize) * m_header[5];
  return bytes > before ? (bytes - before) / kResourceHeaderSize : 0;
}

void ResourceManager::StreamInstance::GetStreamHeaderEntry() {
  if (m_typeIndex < m_header[5]) {
    Peek(kTypeEntrySize);
    Then(&StreamInstance::ProcessStreamHeaderEntry);
    return;
  }
  GetResourceHeader();
}

void ResourceManager::StreamInstance::ProcessStreamHeaderEntry() {
  const uint8_t* p = Read(kTypeEntrySize);
  if (!p) return;
  const uint32_t type = Word(p, 0), count = Word(p, 1);
  if (count > uint32_t(INT32_MAX)) {
    Fail("a type-table count out of range");
    return;
  }
  // Handlers size their arrays by the count they are told, so a count the stream cannot hold
  // is refused before any handler sees it.
  if (m_totalResources + count > m_resourceRoom) {
    SysPrintMsg("ResourceManager: type 0x%08x announces %u resources; the stream has room for %llu more\n",
                unsigned(type), unsigned(count), static_cast<unsigned long long>(m_resourceRoom - m_totalResources));
    Fail("type-table counts beyond what the stream can hold");
    return;
  }
  ++m_typeIndex;
  m_totalResources += count;
  const Id* id = nullptr;
  if (Handler* h = FindHandler(type, id)) h->Notify(*id, NotifyParams{int32_t(count), -1});
  GetStreamHeaderEntry();
}

void ResourceManager::StreamInstance::GetResourceHeader() {
  m_fieldIndex = 0;
  m_stage = kResourceHeader;
  // Counts from 1: with 3 resources, the fourth call ends the stream.
  if (++m_resourceIndex > m_totalResources) {
    ProcessEndStream();
    return;
  }
  Peek(kResourceHeaderSize);
  Then(&StreamInstance::ProcessResourceHeader);
}

void ResourceManager::StreamInstance::ProcessResourceHeader() {
  const uint8_t* p = Read(kResourceHeaderSize);
  if (!p) return;
  for (int i = 0; i < 5; ++i) m_resource[i] = Word(p, i);
  if (m_resource[2] < kResourceHeaderSize) {
    Fail("a resource smaller than its header");
    return;
  }
  m_handler = FindHandler(m_resource[1], m_type);
  if (!m_handler || !m_handler->BeginResource(*m_type, int(m_resource[0]))) {
    // The size word includes the header, which has already been read, so only the rest is skipped.
    Skip(m_resource[2] - kResourceHeaderSize);
    GetResourceHeader();
    return;
  }
  GetResourceFieldHeader();
}

void ResourceManager::StreamInstance::GetResourceFieldHeader() {
  m_stage = kFields;
  if (m_fieldIndex >= m_resource[4]) {
    ProcessEndResource();
    return;
  }
  Peek(kFieldHeaderSize);
  Then(&StreamInstance::ProcessResourceFieldHeader);
}

void ResourceManager::StreamInstance::ProcessResourceFieldHeader() {
  // Peeks without consuming, as a Field needs its header and value side by side; only an asset's
  // header is taken off by itself.
  if (!Peek(kFieldHeaderSize)) return;
  const uint32_t type = Word(m_cursor, 1), size = Word(m_cursor, 2);
  if (type == kFieldAsset) {
    if (size > uint32_t(INT32_MAX)) {
      Fail("an asset size out of range");
      return;
    }
    m_params = ProcessParams{nullptr, 0, 0, int32_t(size)};
    Read(kFieldHeaderSize);
    Then(&StreamInstance::ProcessAssetData);
    return;
  }
  // Header and value must fit in the buffer together, which leaves 32,756 bytes for the value.
  if (size > kBufferSize - kFieldHeaderSize) {
    Fail("a field larger than the buffer");
    return;
  }
  Peek(kFieldHeaderSize + size);
  Then(&StreamInstance::ProcessResourceField);
}

void ResourceManager::StreamInstance::ProcessResourceField() {
  // The refill for the value may have moved the header, so its size is read again at the cursor.
  if (!Peek(kFieldHeaderSize)) return;
  const uint8_t* p = Read(kFieldHeaderSize + Word(m_cursor, 2));
  if (!p) return;
  m_handler->ProcessField(*m_type, int(m_resource[0]), Field(p));
  ++m_fieldIndex;
  GetResourceFieldHeader();
}

void ResourceManager::StreamInstance::ProcessAssetData() {
  const int size = m_params.remaining;
  if (!m_handler->BeginData(*m_type, int(m_resource[0]), size)) return;  // asked again next time
  m_dest = nullptr;
  m_ok = true;
  if (m_handler->DoesAllocate()) {
    m_dest = static_cast<uint8_t*>(m_handler->Allocate(*m_type, int(m_resource[0]), size));
    if (!m_dest && size > 0) {
      SysPrintMsg("ResourceManager: no destination for an asset of %d bytes; skipped\n", size);
      m_ok = false;
    }
  }
  GetRemainingAssetData();
}

// Gets the next piece ready and leaves its delivery to the next step. An allocating handler has
// the bytes copied to its destination in whatever amounts the buffer holds; others get pieces in
// the buffer of up to 32,768 bytes, so 70,000 bytes arrive as 32,768, 32,768 and 4,464.
void ResourceManager::StreamInstance::GetRemainingAssetData() {
  if (!m_ok || m_params.remaining <= 0) {
    ProcessEndAssetData();
    return;
  }
  const uint32_t remaining = uint32_t(m_params.remaining);
  if (m_handler->DoesAllocate()) {
    m_params.size = int32_t(Copy(m_dest, remaining));
  } else {
    Peek(std::min(remaining, kBufferSize));
  }
  Then(&StreamInstance::ProcessRemainingAssetData);
}

void ResourceManager::StreamInstance::ProcessRemainingAssetData() {
  if (m_handler->DoesAllocate()) {
    if (m_params.size == 0) {  // a refill was started
      GetRemainingAssetData();
      return;
    }
    m_params.data = m_dest;
    m_dest += m_params.size;
  } else {
    const uint32_t n = std::min(uint32_t(m_params.remaining), kBufferSize);
    const uint8_t* p = Read(n);
    if (!p) return;
    m_params.data = p;
    m_params.size = int32_t(n);
  }
  m_params.remaining -= m_params.size;
  m_params.done += m_params.size;
  // The counts are updated first, because the handler is given done with this piece included.
  m_ok = m_handler->ProcessData(*m_type, int(m_resource[0]), m_params);
  GetRemainingAssetData();
}

void ResourceManager::StreamInstance::ProcessEndAssetData() {
  // The sum of done and remaining stays the asset's full size, so the padding comes out right even
  // after a refusal: 10 bytes need (4 - 2) % 4 = 2 more, 12 need none.
  const uint32_t total = uint32_t(m_params.done + m_params.remaining);
  if (m_ok) {
    m_handler->EndData(*m_type, int(m_resource[0]));
  } else {
    Skip(uint32_t(m_params.remaining));
  }
  Skip((4 - total % 4) % 4);
  ++m_fieldIndex;
  // Left to Step instead of called here, as a failed skip completes the stream and the next field
  // must then not be started.
  Then(&StreamInstance::GetResourceFieldHeader);
}

void ResourceManager::StreamInstance::ProcessEndResource() {
  m_handler->EndResource(*m_type, int(m_resource[0]));
  GetResourceHeader();
}

void ResourceManager::StreamInstance::ProcessEndStream() { m_stage = kComplete; }

}  // namespace Velmora
