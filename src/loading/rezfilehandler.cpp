/*
 * Each call forwards to the archive functions on a single archive record. Open fills that record
 * through the current device; afterwards, entries are found by name CRC or by number.
 */
#include "loading/rezfilehandler.h"

bool RezFileHandler::Open(const char* path) {
  Close();
  if (ResourceInit(m_archive, *m_device, path, 0) != 0) return false;
  // Reached only after ResourceInit succeeds, so a failed Open registers no decompressor.
  ResourceLogDecompressor(m_archive, REZ_LZSS, &DLZSS);
  ResourceLogDecompressor(m_archive, REZ_RLE, &DRLE);
  return true;
}

void RezFileHandler::Close() { ResourceDestroy(m_archive); }

void RezFileHandler::Deref(uint32_t crc) { ResourceReleaseByName(m_archive, crc); }

int RezFileHandler::GetResourceName(uint32_t number, char* dest, uint32_t size) {
  return ResourceGetName(m_archive, number, dest, size);
}

int32_t RezFileHandler::GetSize(uint32_t crc) {
  // The CRC is first resolved to an entry number; a negative one skips the scan and gives -1.
  const int32_t n = ResourceGetRezNum(m_archive, crc);
  const RezEntry* e = n < 0 ? nullptr : ResourceScan(m_archive, uint32_t(n));
  return e ? int32_t(e->size) : -1;
}

void* RezFileHandler::LoadSync(uint32_t crc, int, bool* loaded) { return ResourceLoadByName(m_archive, crc, loaded); }

void RezFileHandler::Dequeue(uint32_t crc) { ResourceAbortLoadByName(m_archive, crc); }

int RezFileHandler::LoadAsyncInBuffer(uint32_t crc, void* buffer, RezLoadCallback callback) {
  return ResourceLoadASyncInBufferByName(m_archive, crc, buffer, callback);
}
