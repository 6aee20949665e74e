/*
 * Takes a level's blob of image archives, converts its header words to host byte order and hands
 * each archive that fits to the dynamic loader. One static object remembers the blob's address and
 * size, so the bytes must stay in place until UnregisterTextures has walked the same offsets
 * again. That second walk reads the words as they are, which works because registration has
 * already converted them.
 */
#include "gfx/sharedtextures.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "gfx/archiveimage.h"
#include "gfxlib/dynamicloader.h"

namespace {

constexpr uint32_t kCountWord = 1;
constexpr uint32_t kFirstOffsetWord = 2;
constexpr uint32_t kWordSize = 4;

SharedTextures sSharedTextures;

uint32_t HostWord(const uint8_t* blob, uint32_t word) {
  uint32_t v;
  std::memcpy(&v, blob + word * kWordSize, kWordSize);
  return v;
}

// Must run once for each word of a loaded blob: on a big-endian host a second pass would reverse
// the bytes again.
void SwapToHost(uint8_t* blob, uint32_t word) {
  const uint32_t v = corelib::LoadLE<uint32_t>(blob + word * kWordSize);
  std::memcpy(blob + word * kWordSize, &v, kWordSize);
}

// Offset words that lie inside the blob, up to the count it gives.
uint32_t UsableCount(uint32_t count, uint32_t size) {
  // The comparison comes first because the subtraction is unsigned and would wrap for a blob under
  // two words. A 20-byte blob has 5 words, so room is 3 and a claimed count of 10 gives 3.
  const uint32_t room = size / kWordSize > kFirstOffsetWord ? size / kWordSize - kFirstOffsetWord : 0;
  return count < room ? count : room;
}

// The archive at the offset when it lies whole inside the blob; null otherwise.
const uint8_t* ArchiveAt(const uint8_t* blob, uint32_t size, uint32_t offset) {
  // Testing the offset first keeps size - offset from wrapping round to a huge length.
  if (offset >= size || !GCRenderUtil::ImageArchiveFits(blob + offset, size - offset)) return nullptr;
  return blob + offset;
}

}  // namespace

SharedTextures& SharedTextures::GetSingleton() { return sSharedTextures; }

void SharedTextures::Registrar(void* blob, uint32_t size) { GetSingleton().RegisterTextures(blob, size); }

void SharedTextures::RegisterTextures(void* blob, uint32_t size) {
  if (!blob || size < (kCountWord + 1) * kWordSize) {
    SysPrintMsg("SharedTextures: a blob of %u bytes holds no archive count\n", size);
    return;
  }
  auto* bytes = static_cast<uint8_t*>(blob);
  m_pBlob = bytes;
  m_size = size;
  SwapToHost(bytes, kCountWord);
  const uint32_t count = HostWord(bytes, kCountWord);
  const uint32_t usable = UsableCount(count, size);
  if (usable < count) SysPrintMsg("SharedTextures: %u archives claimed, room for %u offsets\n", count, usable);
  for (uint32_t i = 0; i < usable; ++i) {
    SwapToHost(bytes, kFirstOffsetWord + i);
    const uint32_t offset = HostWord(bytes, kFirstOffsetWord + i);
    if (const uint8_t* archive = ArchiveAt(bytes, size, offset)) {
      QelGL::DynamicLoader::RegisterShapes(archive);
    } else {
      SysPrintMsg("SharedTextures: archive %u at offset %u lies outside the %u-byte blob; skipped\n", i, offset, size);
    }
  }
}

void SharedTextures::UnregisterTextures() {
  if (!m_pBlob) return;
  const uint32_t usable = UsableCount(HostWord(m_pBlob, kCountWord), m_size);
  for (uint32_t i = 0; i < usable; ++i) {
    if (const uint8_t* archive = ArchiveAt(m_pBlob, m_size, HostWord(m_pBlob, kFirstOffsetWord + i)))
      QelGL::DynamicLoader::UnRegisterShapes(archive);
  }
  m_pBlob = nullptr;
  m_size = 0;
}
