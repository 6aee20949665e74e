#pragma once
// The memory-card library's interface: one reference-counted object through which a game starts
// card operations and exchanges messages. Every operation is a task that the library's own
// thread steps; results come back as messages the game polls with GetMessage and answers with
// SendMessage. The library takes its system services from its configuration (allocator,
// thread and mutex factories, text callback) and depends on no game code.

#include <cstdint>

#include "memcardlib/vantmc_types.h"
#include "system/iallocator.h"

namespace Vantmc {

// The thread service. The configured object is a factory: the library calls CreateInstance for
// the thread it runs on.
class IThread {
 public:
  virtual IThread* CreateInstance() = 0;
  virtual int AddRef() = 0;
  // Destroys the object when the count reaches 0.
  virtual int Release() = 0;
  virtual void SetStackSize(int bytes) = 0;
  // Starts the thread running entry(this); false when it could not be started.
  virtual bool Begin(int (*entry)(void* thread)) = 0;
  virtual void WaitForEnd(int timeoutMs) = 0;
  virtual void Sleep(int milliseconds) = 0;
  // Core priority scale 3 (highest) .. -3.
  virtual void SetPriority(int priority) = 0;
  virtual ~IThread() = default;
};

// The lock service; the configured object is a factory as for threads. Locks may be taken again
// by their owner.
class IMutex {
 public:
  virtual IMutex* CreateInstance() = 0;
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual ~IMutex() = default;
};

// Answers the game's text of an id (a 0-terminated UTF-16 string), or null.
using LocaleGetStrCallback = const uint16_t* (*)(int id);

struct ConfigSettings {
  Qel::Allocator::IAllocator* allocator = nullptr;
  IThread* threadFactory = nullptr;
  IMutex* mutexFactory = nullptr;
  LocaleGetStrCallback getString = nullptr;
};

// How many card blocks a set of files will occupy.
class BlockCalculator {
 public:
  virtual void Clear() = 0;
  virtual uint32_t GetResult() = 0;
  // Adds one file; CR_ERROR (nothing added) for a file the block rule cannot count.
  virtual ICardResult SetFileInfo(const CardID& card, const FileInfo& info) = 0;
  virtual ~BlockCalculator() = default;
};

// The operations start a task and return at once; each result comes later as a message.
class BaseInterface {
 public:
  virtual int AddRef() = 0;
  // Ends every task first; destroys the object at 0.
  virtual int Release() = 0;
  virtual void TrcStartGame(const StartGameInfo& info) = 0;
  virtual void TrcCardExists(const CardID& card) = 0;
  virtual void TrcGetCardInfo(const CardID& card) = 0;
  virtual void TrcLoadFile(const CardID& card, const FileInfo& info) = 0;
  virtual void TrcSaveFile(const CardID& card, const FileInfo& info) = 0;
  virtual void TrcDeleteFile(const CardID& card, const FileInfo& info) = 0;
  virtual void TrcListFiles(const CardID& card, const FileInfo& info) = 0;
  virtual void CardExists(const CardID& card) = 0;
  virtual void GetCardInfo(const CardID& card) = 0;
  // The caller keeps info alive until the open is done.
  virtual void OpenFile(const CardID& card, const FileInfo& info, FileOpenMode mode) = 0;
  virtual void CloseFile(OpenFileDescriptor* file) = 0;
  virtual void DeleteFile(const CardID& card, const char* directory, const char* fileName) = 0;
  virtual void Read(OpenFileDescriptor* file, void* buffer, int size) = 0;
  virtual void Write(OpenFileDescriptor* file, void* buffer, int size) = 0;
  virtual void Seek(OpenFileDescriptor* file, int offset, SeekFrom from) = 0;
  virtual void Flush(OpenFileDescriptor* file) = 0;
  virtual void SetFileAttribute(const CardID& card, const char* directory, const char* fileName,
                                FileAttribute attribute) = 0;
  virtual void FindFile(const CardID& card, const char* directory, const char* pattern) = 0;
  // The waiting message, or null; the answer stays valid until the next call. elapsedMs
  // advances the message timer.
  virtual const Message* GetMessage(int elapsedMs) = 0;
  virtual void SendMessage(UserMessage msg, int value) = 0;
  virtual bool IsBusy() = 0;
  // The card's name for messages; the buffer is the library's, valid until the next call.
  virtual const uint16_t* GetCardName(const CardID& card) = 0;
  virtual int GetBlockSize(const CardID& card) = 0;
  virtual BlockCalculator* GetBlockCalculator() = 0;
  virtual ~BaseInterface() = default;
  virtual void Mount(const CardID& card) = 0;
  virtual void Unmount(const CardID& card) = 0;
  virtual void ClearTask() = 0;
};

class Interface : public BaseInterface {
 public:
  // The one instance: made on the first call, shared (its count raised) by later ones. Null
  // with a debug print when it cannot be made (no memory, no thread or lock).
  static Interface* CreateInstance(const ConfigSettings& settings);
};

}  // namespace Vantmc
