#pragma once
// One resource stream being read (the reader's own header; handlers see only the manager's
// interface). The buffer is one 128-aligned block: 128 bytes that take the unread bytes
// carried over a refill, then the 32,768-byte buffer proper that device reads fill.

#include <cstdint>

#include "loading/resourcemanager/resourcemanager.h"

namespace Velmora {

class ResourceManager::StreamInstance {
 public:
  static constexpr uint32_t kBufferSize = 32768;
  static constexpr uint32_t kCarry = 128;
  static constexpr int kPriority = 100;
  enum Stage : int { kHeader = 0, kTypeTable = 1, kResourceHeader = 2, kFields = 3, kComplete = 4 };

  // Null when memory is short. An `owned` file is deleted with the instance.
  static StreamInstance* Create(StreamFile& file, StreamFile* owned = nullptr);
  static void Destroy(StreamInstance* stream);
  // The shared instance handed out when Create fails: complete, runs no step.
  static StreamInstance& Empty();

  void Step();  // ReadStream
  bool IsComplete() const { return m_stage == kComplete; }
  bool Failed() const { return m_failed; }
  int32_t BytesRemaining() const;
  uint32_t LastRead() const { return m_lastRead; }

  // Buffer operations.
  uint32_t GetAvailable() const;
  uint32_t GetMaximum() const { return kBufferSize; }

 private:
  using StepFn = void (StreamInstance::*)();

  StreamInstance() = default;

  // Buffer operations: true when n bytes lie at the cursor; else a refill is started (or the
  // stream fails at the end of the file) and the current step runs again once it is done.
  bool Peek(uint32_t n);
  const uint8_t* Read(uint32_t n);
  uint32_t Copy(uint8_t* dest, uint32_t n);
  void Skip(uint32_t n);
  void DeviceWrap();
  void DeviceRead(uint8_t* dest);
  void Fail(const char* why);
  void Then(StepFn next) { m_next = next; }
  // The bytes the stream can hold: the header's size word, cut to the file's length where the
  // file tells it or a read has reached its end.
  uint64_t StreamBytes() const;
  // The most resources the stream can hold behind its type table.
  uint64_t ResourceRoom() const;

  // Steps, as the reader's functions.
  void GetStreamHeader();
  void ProcessStreamHeader();
  void GetStreamHeaderEntry();
  void ProcessStreamHeaderEntry();
  void GetResourceHeader();
  void ProcessResourceHeader();
  void GetResourceFieldHeader();
  void ProcessResourceFieldHeader();
  void ProcessResourceField();
  void ProcessAssetData();
  void GetRemainingAssetData();
  void ProcessRemainingAssetData();
  void ProcessEndAssetData();
  void ProcessEndResource();
  void ProcessEndStream();

  StreamFile* m_file = nullptr;
  StreamFile* m_ownedFile = nullptr;
  uint32_t m_op = 0;           // outstanding operation, 0 when none
  uint64_t m_filePos = 0;      // of the next device read
  uint32_t m_lastRequest = 0;  // size of the last device read request
  uint32_t m_lastRead = 0;     // bytes of the last completed read
  uint64_t m_bytesRead = 0;
  bool m_endOfFile = false;  // a read came back short
  uint8_t* m_cursor = nullptr;
  uint8_t* m_end = nullptr;     // end of valid data
  uint8_t* m_item = nullptr;    // last item read or peeked
  uint8_t* m_readAt = nullptr;  // destination of the outstanding read
  uint8_t* m_bufStart = nullptr;
  uint8_t* m_bufEnd = nullptr;
  uint8_t* m_dest = nullptr;  // destination for allocating handlers
  void* m_raw = nullptr;
  uint32_t m_header[6] = {};
  uint32_t m_resource[5] = {};
  bool m_failed = false;
  Stage m_stage = kHeader;
  uint64_t m_totalResources = 0;
  uint64_t m_resourceRoom = 0;  // ResourceRoom, once the header is read
  uint64_t m_resourceIndex = 0;
  uint32_t m_typeIndex = 0;
  uint32_t m_fieldIndex = 0;
  ProcessParams m_params = {};
  bool m_ok = true;  // argument of GetRemainingAssetData and ProcessEndAssetData
  StepFn m_next = nullptr;
  Handler* m_handler = nullptr;
  const Id* m_type = nullptr;
};

}  // namespace Velmora
