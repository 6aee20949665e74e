#pragma once
// The asynchronous reader of one file: opens, closes and reads it through a RezDevice, a
// read in pieces of at most a chunk, each piece handed to a callback. A new request first
// waits for the one before it.

#include <atomic>
#include <cstdint>

#include "loading/rezdevice.h"

class AsyncState {
 public:
  // A piece read: (its start, its byte count, user data); (null, 0, user data) when the read
  // failed or was cancelled.
  using PieceCallback = void (*)(void* buffer, uint32_t count, void* user);

  enum : int { kIdle = 0, kOpening = 1, kReading = 2, kClosing = 3, kCancelling = 4, kFailed = 5 };
  enum : int { kErrorNone = 0, kErrorOpen = 2, kErrorOther = 3 };

  void SetDevice(RezDevice* device) { m_device = device; }
  // Back to a fresh, idle state over `device` (nothing is closed or cancelled).
  void Reset(RezDevice* device);
  RezDevice* Device() const { return m_device; }
  int State() const { return m_state; }

  // 1 while opening, reading, closing or cancelling; otherwise the error code (0 = success).
  int Status() const;
  // Serves the device until the outstanding request is done; returns the error code.
  int WaitUntilDone();
  int Open(const char* path);
  int Close();
  // Reads `length` bytes at `offset` into dest in pieces of at most `chunk` bytes; the
  // callback (may be null) gets each piece. With no open file the read fails at once.
  int Read(void* dest, uint32_t length, uint64_t offset, PieceCallback callback, void* user, uint32_t chunk);
  // Drops a read in progress; its callback is not called.
  int Cancel();

 private:
  static void ASyncRead(void* self, int status, uint32_t count);
  void StartPiece();
  void Fail();

  RezDevice* m_device = nullptr;
  PieceCallback m_callback = nullptr;
  void* m_user = nullptr;
  uint8_t* m_dest = nullptr;
  uint32_t m_total = 0;
  uint32_t m_done = 0;
  uint32_t m_chunk = 0;
  uint64_t m_offset = 0;
  std::atomic<int> m_state{kIdle};  // polled by waits while completions run on the disc thread
  int m_error = kErrorNone;
  uint32_t m_serial = 0;  // counts reads started, so a completion can tell when its callback began another
};
