/*
 * Maps resource type ids to handlers, decodes the big-endian fields handlers receive, and wraps
 * the life of a stream. Handlers sit in a linked list, with one default for types not listed.
 * ProcessStream creates an instance, ReadStream steps it and Terminate destroys it. If creation
 * fails, a shared empty instance is returned instead of null.
 */
#include "loading/resourcemanager/resourcemanager.h"

#include <cstring>
#include <new>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "loading/resourcemanager/streamfile_filesys_local.h"
#include "loading/resourcemanager/streaminstance.h"

namespace Velmora {

namespace {

// The list owns its entries but not the handlers; a handler registered for several types has one
// entry for each.
struct HandlerEntry {
  HandlerEntry* next;
  ResourceManager::Handler* handler;
  ResourceManager::Id id;
};

HandlerEntry* s_handlers = nullptr;
ResourceManager::Handler* s_default = nullptr;
bool s_initialised = false;

ResourceManager::InternalId& SharedInternalId() {
  static ResourceManager::InternalId s_id;
  return s_id;
}

}  // namespace

ResourceManager::Id::Id(const char* name) : m_value(Checksum::CRC32::Compute(name, 0, true)) {}

ResourceManager::InternalId::InternalId() : Id("none") {}

// A field opens with three words, id at byte 0, type at 4 and payload size at 8; the payload
// follows at byte 12.
uint32_t ResourceManager::Field::GetID() const { return corelib::LoadBE<uint32_t>(Data); }
uint32_t ResourceManager::Field::GetType() const { return corelib::LoadBE<uint32_t>(Data + 4); }
uint32_t ResourceManager::Field::Size() const { return corelib::LoadBE<uint32_t>(Data + 8); }

uint32_t ResourceManager::Field::GetCount() const {
  const uint32_t type = GetType();
  // Array elements are 4 bytes, so a 20-byte payload counts 5; other types count as 1 whatever
  // their size.
  if (type == kFieldIntArray || type == kFieldCRCArray || type == kFieldFloatArray) return Size() / 4;
  return 1;
}

const char* ResourceManager::Field::GetString() const {
  const char* text = reinterpret_cast<const char*>(Data + 12);
  // The search stops at the payload's end, so unterminated or empty payloads yield an empty string
  // rather than running into the next field.
  if (std::memchr(text, 0, Size())) return text;
  SysPrintMsg("ResourceManager: field %08x holds no terminated text\n", unsigned(GetID()));
  return "";
}

// The bound is computed in 64 bits because index 0x40000000 times 4 would wrap to 0 and pass. With
// an 8-byte payload, index 1 needs 8 bytes and is read, while index 2 needs 12 and gives 0.
uint32_t ResourceManager::Field::GetCRC(uint32_t i) const {
  // A resource whose field is shorter than its owner expects reads zeros rather than the next
  // field's bytes.
  if (uint64_t(i) * 4 + 4 > Size()) {
    SysPrintMsg("ResourceManager: field %08x has no element %u (%u bytes)\n", unsigned(GetID()), unsigned(i),
                unsigned(Size()));
    return 0;
  }
  return corelib::LoadBE<uint32_t>(Data + 12 + size_t(i) * 4);
}

int32_t ResourceManager::Field::GetInt32(uint32_t i) const { return int32_t(GetCRC(i)); }

float ResourceManager::Field::GetFloat32(uint32_t i) const {
  const uint32_t bits = GetCRC(i);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Drops the handler's entries and its default role, so a later lookup can't return a destroyed
// object.
ResourceManager::Handler::~Handler() { Unregister(*this); }

bool ResourceManager::Handler::BeginResource(const Id&, int) { return true; }
bool ResourceManager::Handler::BeginData(const Id&, int, int) { return true; }
void* ResourceManager::Handler::Allocate(const Id&, int, int) { return nullptr; }
bool ResourceManager::Handler::ProcessData(const Id&, int, const ProcessParams&) { return true; }
void ResourceManager::Handler::EndData(const Id&, int) {}
void ResourceManager::Handler::ProcessField(const Id&, int, const Field&) {}
void ResourceManager::Handler::EndResource(const Id&, int) {}
bool ResourceManager::Handler::DoesAllocate() const { return false; }
void ResourceManager::Handler::Notify(const Id&, const NotifyParams&) {}

bool ResourceManager::Initialize() {
  s_initialised = true;
  return true;
}

bool ResourceManager::Register(Handler& handler, const Id& type) {
  for (HandlerEntry* e = s_handlers; e; e = e->next) {
    // The first handler of a type keeps it: repeating the same pair succeeds without a second
    // entry, and a different handler is refused.
    if (e->id == type) return e->handler == &handler;
  }
  HandlerEntry* e = new (std::nothrow) HandlerEntry{s_handlers, &handler, type};
  if (!e) return false;
  s_handlers = e;
  return true;
}

void ResourceManager::Unregister(const Handler& handler) {
  // Walking the links instead of the entries lets the head be removed like any other. After a
  // removal the link stays put, as it already leads to the next entry.
  for (HandlerEntry** link = &s_handlers; *link;) {
    HandlerEntry* e = *link;
    if (e->handler == &handler) {
      *link = e->next;
      delete e;
    } else {
      link = &e->next;
    }
  }
  if (s_default == &handler) s_default = nullptr;
}

bool ResourceManager::RegisterDefault(Handler& handler) {
  s_default = &handler;
  return true;
}

ResourceManager::Id ResourceManager::CreateID(const char* text) { return Id(text); }

ResourceManager::Handler* ResourceManager::FindHandler(uint32_t typeId, const Id*& type) {
  for (HandlerEntry* e = s_handlers; e; e = e->next) {
    if (e->id.GetValue() == typeId) {
      type = &e->id;
      return e->handler;
    }
  }
  // One shared Id carries unregistered types, so the pointer handed out here changes value at the
  // next such lookup. The result is null when no default is set.
  SharedInternalId().SetID(typeId);
  type = &SharedInternalId();
  return s_default;
}

ResourceManager::StreamInstance* ResourceManager::ProcessStream(StreamFile& file) {
  Initialize();
  StreamInstance* s = StreamInstance::Create(file);
  return s ? s : &StreamInstance::Empty();
}

ResourceManager::StreamInstance* ResourceManager::ProcessStream(HANDLE_def* file) {
  Initialize();
  FileSysStreamFile* f = new (std::nothrow) FileSysStreamFile(file);
  StreamInstance* s = f ? StreamInstance::Create(*f, f) : nullptr;
  // Without an instance the file object still belongs to this function; deleting null is harmless
  // if its own allocation failed.
  if (!s) delete f;
  return s ? s : &StreamInstance::Empty();
}

void ResourceManager::ReadStream(StreamInstance& stream) { stream.Step(); }
bool ResourceManager::IsComplete(const StreamInstance& stream) { return stream.IsComplete(); }
bool ResourceManager::HasFailed(const StreamInstance& stream) { return stream.Failed(); }
int32_t ResourceManager::GetBytesRemaining(const StreamInstance& stream) { return stream.BytesRemaining(); }

void ResourceManager::Terminate(StreamInstance& stream) {
  // The empty instance is shared by failed ProcessStream calls and must not be destroyed, so
  // callers may pass back whatever they were given.
  if (&stream != &StreamInstance::Empty()) StreamInstance::Destroy(&stream);
}

}  // namespace Velmora
