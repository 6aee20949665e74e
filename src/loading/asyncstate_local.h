#pragma once
// The asynchronous reader of one file: opens, closes and reads it through a RezDevice, a
// read in pieces of at most a chunk, each piece handed to a callback. A new request first
// waits for the one before it, except on the thread that runs a completion of this reader:
// a completion never waits (it would wait on itself), so a piece callback may start the next
// read at once.

#include <atomic>
#include <cstdint>
#include <thread>

#include "loading/rezdevice.h"

class AsyncState {
 public:
  // A piece read: (its start, its byte count, user data); (null, 0, user data) when the read
  // failed or the file system cancelled it.
  using PieceCallback = void (*)(void* buffer, uint32_t count, void* user);

  enum : int { kIdle = 0, kOpening = 1, kReading = 2, kClosing = 3, kCancelling = 4, kFailed = 5 };
  // kErrorOpen: the file is not there (the open failed with status -2); kErrorOther: any other
  // failure of an open, a close or a read.
  enum : int { kErrorNone = 0, kErrorOpen = 2, kErrorOther = 3 };

  void SetDevice(RezDevice* device) { m_device = device; }
  // Back to a fresh, idle state over `device` (nothing is closed or cancelled).
  void Reset(RezDevice* device);
  RezDevice* Device() const { return m_device; }
  int State() const { return m_state; }

  // 1 while opening, reading, closing or cancelling; otherwise the error code (0 = success).
  int Status() const;
  // While a request is outstanding (or its completion runs on another thread): the core
  // library's update and the sound sync, and the device is served. Returns the error code;
  // kErrorOther at once when called from a completion of this reader while a request is
  // outstanding.
  int WaitUntilDone();
  // Start the request and return Status(): 1 until it is done (WaitUntilDone).
  int Open(const char* path);
  int Close();
  // Reads `length` bytes at `offset` into dest in pieces of at most `chunk` bytes; the
  // callback (may be null) gets each piece. With no open file the read fails at once.
  int Read(void* dest, uint32_t length, uint64_t offset, PieceCallback callback, void* user, uint32_t chunk);
  // Drops a read in progress; its callback is not called.
  int Cancel();

 private:
  static void ASyncOpen(void* self, int status, uint32_t count);
  static void ASyncClose(void* self, int status, uint32_t count);
  static void ASyncRead(void* self, int status, uint32_t count);
  static void ASyncCancel(void* self);
  bool Waiting() const;
  bool OnCompletionThread() const;
  void StartPiece();
  void Fail();
  void FailRequest();

  RezDevice* m_device = nullptr;
  std::atomic<bool> m_outstanding{false};  // a request of the device not yet completed
  PieceCallback m_callback = nullptr;
  void* m_user = nullptr;
  uint8_t* m_dest = nullptr;
  uint32_t m_total = 0;
  uint32_t m_done = 0;
  uint32_t m_chunk = 0;
  uint64_t m_offset = 0;
  std::atomic<int> m_state{kIdle};  // polled by waits while completions run on the disc thread
  std::atomic<int> m_error{kErrorNone};
  uint32_t m_serial = 0;  // counts reads started, so a completion can tell when its callback began another
  std::atomic<std::thread::id> m_completionThread{};  // the thread running a read completion, if any
};
