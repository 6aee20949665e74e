#pragma once
// The manager's audio library streams, carved out of one stream buffer and handed to stream
// entries by priority (lower numbers are more important), with take-over and reservation.

#include "system/znk_list.h"

namespace Velmora {

enum SoundStreamState : int { STREAM_FREE = 0, STREAM_IN_USE = 1, STREAM_RESERVED = 2 };

struct SoundStream {
  unsigned char* memory;
  int handle = -1;
  int priority = -1;
  int state = STREAM_FREE;
};

class StreamMan {
 public:
  static constexpr int kMaxRequests = 10;
  static constexpr int kMaxChunks = 150;

  StreamMan() = default;
  StreamMan(const StreamMan&) = delete;
  StreamMan& operator=(const StreamMan&) = delete;

  void SetBuffer(unsigned char* buffer, int size, int count) {
    m_buffer = buffer;
    m_bufferSize = size;
    m_count = count;
  }
  void ClearBuffer() { m_buffer = nullptr; }
  // 1 initialised (also when it already was); 0 without count, buffer or size, or when a stream
  // cannot be created (the streams made so far stay).
  int Init();
  // Destroys the streams; buffer, size and count stay for the next Init. 0.
  int Shutdown();
  // A stream handle, or -1. Without a free slot, the first less important unreserved slot is taken
  // over and the sound playing on it is removed with its end callback.
  int GetFreeStream(int priority);
  // 1 a slot is free, 2 one could be taken over at that priority, 0 none (or not initialised).
  int IsFreeStream(int priority);
  void SetReserved(int handle, bool reserved);
  void SetPriority(int handle, int priority);
  void ClearStream(int handle);

  bool IsInitialized() const { return m_initialized; }
  // The slot of a handle, or null.
  SoundStream* Find(int handle);

 private:
  SoundStream* FirstFree();
  SoundStream* FirstTakeOver(int priority);

  znk::list<SoundStream> m_streams;
  int m_count = 0;
  int m_bufferSize = 0;
  bool m_initialized = false;
  unsigned char* m_buffer = nullptr;
};

}  // namespace Velmora
