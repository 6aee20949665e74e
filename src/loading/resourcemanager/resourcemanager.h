#pragma once
// Resource streams: a level's typed resources in one file, read a step at a time and handed,
// field by field, to the handler registered for each resource type. The manager knows nothing
// of what the resources mean; each owner registers a Handler for its type names.
//
// Stream layout (big-endian words, every structure on a 4-byte boundary): a 24-byte header
// (word 2 the stream size, word 5 the type-table count N), N entries {type id, resource count},
// then the resources: a 20-byte header {id, type id, size with the header, -, field count F}
// and F fields: a 12-byte header {field id, type code, value size S} and S value bytes. Asset
// data (code 9) is padded to the next multiple of 4; other fields are at most 32,768 bytes.

#include <cstdint>

#include "loading/resourcemanager/streamfile.h"

struct HANDLE_def;  // the file system's open file (corelib/filesys.h)

namespace Velmora {

class ResourceManager {
 public:
  // The CRC-32 of a type name (case-sensitive).
  class Id {
   public:
    Id() = default;
    explicit Id(uint32_t value) : m_value(value) {}
    explicit Id(const char* name);
    uint32_t GetValue() const { return m_value; }
    bool operator==(const Id& other) const { return m_value == other.m_value; }

   protected:
    uint32_t m_value = 0;
  };

  // An Id that can be set; starts as the id of "none".
  class InternalId : public Id {
   public:
    InternalId();
    void SetID(uint32_t value) { m_value = value; }
  };

  // Field type codes the reader treats specially.
  enum : uint32_t { kFieldIntArray = 4, kFieldCRCArray = 5, kFieldFloatArray = 8, kFieldAsset = 9 };

  // One field as it lies in the reader's buffer; valid only during the ProcessField call.
  // Word getters give 0 (debug print) for a word outside the value; GetString gives "" (debug
  // print) when the value holds no NUL. No getter reads past the value.
  class Field {
   public:
    explicit Field(const uint8_t* header) : Data(header) {}
    uint32_t GetID() const;
    uint32_t GetType() const;
    uint32_t GetCount() const;
    const char* GetString() const;
    uint32_t GetCRC(uint32_t i = 0) const;
    int32_t GetInt32(uint32_t i = 0) const;
    float GetFloat32(uint32_t i = 0) const;

    const uint8_t* Data;  // the 12-byte field header, the value behind it

   private:
    uint32_t Size() const;
  };

  struct NotifyParams {
    int32_t count;  // resources of the type in the stream
    int32_t size;   // -1 from this reader
  };

  // One piece of asset data.
  struct ProcessParams {
    const uint8_t* data;
    int32_t size;       // bytes in this piece
    int32_t done;       // bytes delivered so far, this piece included
    int32_t remaining;  // bytes still to come after this piece
  };

  // What a resource type implements. The calls for one resource: BeginResource; per field
  // in stream order ProcessField, or BeginData, (Allocate if DoesAllocate), ProcessData per
  // piece and EndData; then EndResource. Notify for every type comes before any resource.
  class Handler {
   public:
    // A handler that goes away takes its registrations with it.
    virtual ~Handler();
    // False: the resource is skipped whole (no fields, no EndResource).
    virtual bool BeginResource(const Id& type, int id);
    // False: the stream waits and asks again at the next ReadStream.
    virtual bool BeginData(const Id& type, int id, int size);
    // The destination of the whole asset, for handlers that allocate; null refuses the asset.
    virtual void* Allocate(const Id& type, int id, int size);
    // False: the rest of the asset is skipped and EndData is not called.
    virtual bool ProcessData(const Id& type, int id, const ProcessParams& params);
    virtual void EndData(const Id& type, int id);
    virtual void ProcessField(const Id& type, int id, const Field& field);
    virtual void EndResource(const Id& type, int id);
    virtual bool DoesAllocate() const;
    virtual void Notify(const Id& type, const NotifyParams& params);
  };

  class StreamInstance;

  static bool Initialize();
  // The first registration of a type id stays: false when the id already has another handler
  // (the call is refused) or the registration cannot be stored; true when the handler holds
  // the id afterwards.
  static bool Register(Handler& handler, const Id& type);
  // The handler of every type id without one of its own (replaces any earlier one).
  static bool RegisterDefault(Handler& handler);
  // Undoes every registration of the handler, the default one included.
  static void Unregister(const Handler& handler);
  static Id CreateID(const char* text);
  // Starts reading a stream from an open file. Never null: when memory is short, a shared
  // empty instance that is already complete.
  static StreamInstance* ProcessStream(StreamFile& file);
  // The same over a file opened with the file system (the caller closes it after Terminate).
  static StreamInstance* ProcessStream(HANDLE_def* file);
  // Advances the stream by at most one step; never blocks.
  static void ReadStream(StreamInstance& stream);
  static bool IsComplete(const StreamInstance& stream);
  // True when the stream ended on a read failure or malformed data.
  static bool HasFailed(const StreamInstance& stream);
  // Stream size minus the bytes read so far (meaningful once the header is read).
  static int32_t GetBytesRemaining(const StreamInstance& stream);
  static void Terminate(StreamInstance& stream);

  // The handler for a type id: its own, or the default (given the type id through the shared
  // InternalId, which `type` then points to); null when there is neither.
  static Handler* FindHandler(uint32_t typeId, const Id*& type);
};

}  // namespace Velmora
