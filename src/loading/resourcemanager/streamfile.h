#pragma once
// The file a resource stream is read from: the seam between the stream reader and the file
// system, in the file system's own terms (one read per operation, a status to poll, a
// completion that gives the bytes read). FileSysStreamFile (streamfile_filesys.h) serves an
// open handle of the file system; tests read streams held in memory (testing/memorystreamfile.h).

#include <cstddef>
#include <cstdint>
#include <span>

class StreamFile {
 public:
  // Operation status, as the file system gives it.
  enum : int { kBusy = 0, kDone = 1, kCancelled = -1, kFailed = -2, kInvalid = -3 };

  virtual ~StreamFile() = default;
  // Starts a read of up to `length` bytes (fewer at the end of the file); an operation
  // handle, or 0 when refused.
  virtual uint32_t Read(void* dest, uint32_t length, uint64_t offset, int priority) = 0;
  virtual int Status(uint32_t op) = 0;
  // Ends an operation that is no longer busy; the bytes it read (0 when it failed).
  virtual uint32_t Complete(uint32_t op) = 0;
  // The file's length in bytes, or kUnknownSize when the file cannot tell without waiting.
  static constexpr uint64_t kUnknownSize = UINT64_MAX;
  virtual uint64_t Size() const { return kUnknownSize; }
};
