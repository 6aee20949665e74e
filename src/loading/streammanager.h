#pragma once
// The stream archive: the one rez archive of the streamed world ("asyncstr.rez"), behind a
// static interface.

#include <cstdint>

#include "loading/rezfilehandler.h"

class StreamManager {
 public:
  enum Priority_e { PRIORITY_LOW, PRIORITY_NORMAL, PRIORITY_HIGH };  // accepted, not used

  static void InitClass() {}
  // Closes the archive (at the level's end).
  static void Shutdown();
  static bool OpenFile(const char* path);
  static void Deref(uint32_t crc);
  static uint32_t GetNumResources();
  // The name of the index-th entry (index counted from 0); 0, or 1 and an empty text.
  static int GetResourceName(uint32_t index, char* dest, uint32_t size);
  static int32_t GetSize(uint32_t crc);
  static void* LoadSync(uint32_t crc, Priority_e priority, bool* loaded);
  static void Dequeue(uint32_t crc);
  // A refused request gets its callback at once with (buffer, 0, false).
  static void LoadAsyncInBuffer(uint32_t crc, void* buffer, RezLoadCallback callback);

  // The device the archive is read through: the queued file system unless another is set.
  static void SetDevice(RezDevice& device);
  static RezFileHandler& Handler();
};
