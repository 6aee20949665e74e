#pragma once
// One rez archive opened by path, with the LZSS and run-length decompressors, addressed by the
// CRC (CalcIString) of its entries' names.

#include <cstdint>

#include "loading/rezarchive_local.h"

class RezFileHandler {
 public:
  // The device the archive is read through; it must outlive the handler.
  explicit RezFileHandler(RezDevice& device) : m_device(&device) {}
  ~RezFileHandler() { Close(); }
  RezFileHandler(const RezFileHandler&) = delete;
  RezFileHandler& operator=(const RezFileHandler&) = delete;

  // Closes what was open; false when the file is missing or not an archive.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return m_archive.open; }
  // Closes the archive and reads through another device from the next Open.
  void SetDevice(RezDevice& device) {
    Close();
    m_device = &device;
  }
  void Deref(uint32_t crc);
  uint32_t GetNumResources() const { return m_archive.namedCount; }
  // 0 on success, 1 (and an empty text) when the entry has no name.
  int GetResourceName(uint32_t number, char* dest, uint32_t size);
  // The entry's unpacked size, -1 when the name is not in the archive.
  int32_t GetSize(uint32_t crc);
  // Loads and references the entry; its data, or null. The priority is not used.
  void* LoadSync(uint32_t crc, int priority, bool* loaded);
  void Dequeue(uint32_t crc);
  // 0 when queued, 1 for an unknown name, REZ_REFUSED when refused.
  int LoadAsyncInBuffer(uint32_t crc, void* buffer, RezLoadCallback callback);

  RezArchive& Archive() { return m_archive; }

 private:
  RezDevice* m_device;
  RezArchive m_archive{};
};
