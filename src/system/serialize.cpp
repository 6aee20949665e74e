/*
 * Turns a loaded block into usable objects by patching its offsets in place. Registrars enter
 * their class records in a map under the hashed class name. For each object pointer, the stream
 * operator resolves the offset, finds the record by the stored id, installs it in the object's
 * first word and lets it walk the members, which may lead to further objects. In keeps one mark,
 * m_end, to tell new targets from processed ones, and a failure flag that stops later pointers
 * from being resolved.
 */
#include "system/serialize.h"

#include "corelib/bytereader.h"
#include "corelib/sysprint.h"

namespace {
// A value of 130 with multiple 128 gives 256; exact multiples stay as they are.
uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }
// Blob table entries take whole 128-byte lines.
constexpr uint32_t kBlobTableAlignment = 128;
}  // namespace

int32_t HashClassName(const char* name) {
  // Signed arithmetic with wrap-around: additions in unsigned, right shifts arithmetic.
  uint32_t h = 0;
  for (const char* p = name; p && *p; ++p) {
    // Byte 0xE9 adds 0xFFFFFFE9, not 0xE9, so ids of names with bytes above 0x7F depend on this
    // cast.
    h += uint32_t(int32_t(static_cast<signed char>(*p)));
    h += h << 10;
    h ^= uint32_t(int32_t(h) >> 6);
  }
  h += h << 3;
  h ^= uint32_t(int32_t(h) >> 11);
  h += h << 15;
  return int32_t(h);
}

std::map<int32_t, const IRegisterSerializable*>& getRegistryMap() {
  // A function-local static is built on first call, so registrars in other static constructors can
  // use it in whatever order they run.
  static std::map<int32_t, const IRegisterSerializable*> s_map;
  return s_map;
}

void IRegisterSerializable::Register(const char* className, const IRegisterSerializable* registrar) {
  getRegistryMap()[HashClassName(className)] = registrar;
}

const IRegisterSerializable* IRegisterSerializable::Find(int32_t classId) {
  const auto& map = getRegistryMap();
  const auto it = map.find(classId);
  return it == map.end() ? nullptr : it->second;
}

bool IRegisterSerializable::IsRecord(const void* address) {
  for (const auto& [id, record] : getRegistryMap())
    if (record == address) return true;
  return false;
}

bool IRegisterSerializable::Restore(Serializable* object) const {
  if (!object) return true;
  // This overwrites the stored class id, so the id must be read before.
  auto& slot = reinterpret_cast<Ptr32<const IRegisterSerializable>&>(object->m_classWord);
  return slot.Set(this);
}

bool IRegisterSerializable::DoRestore(int32_t classId, Serializable* object) {
  const IRegisterSerializable* record = Find(classId);
  if (!record) {
    SysPrintMsg("Serialize: no class is registered for class id %08x\n", unsigned(classId));
    return false;
  }
  return record->Restore(object);
}

const IRegisterSerializable* Serializable::Class() const {
  const auto& slot = reinterpret_cast<const Ptr32<const IRegisterSerializable>&>(m_classWord);
  const IRegisterSerializable* record = slot.get();
  // Until restored, the word is a class id and not an address; the lookup compares it without
  // dereferencing it.
  return IRegisterSerializable::IsRecord(record) ? record : nullptr;
}

void Serializable::Serialize(::Serialize::In& in) {
  if (const IRegisterSerializable* record = Class()) record->Serialize(*this, in);
}
uint32_t Serializable::SizeOf() const {
  const IRegisterSerializable* record = Class();
  return record ? record->SizeOf(*this) : 0;
}
const char* Serializable::ClassName() const {
  const IRegisterSerializable* record = Class();
  return record ? record->ClassName() : nullptr;
}
Serializable* Serializable::Substitution() {
  const IRegisterSerializable* record = Class();
  return record ? record->Substitution(*this) : this;
}

uint32_t size_of(const Serializable& object) { return RoundUp(object.SizeOf(), 4); }

namespace Serialize {

In::In(void* block, uint32_t size) : m_block(static_cast<uint8_t*>(block)), m_end(m_block), m_size(block ? size : 0) {
  if (!Ptr32Fits(m_block + m_size)) Fail("the block lies above 4 GiB");
}

void In::start(const void* object, uint32_t length, uint32_t, int) {
  const uint8_t* end = static_cast<const uint8_t*>(object) + length;
  // The mark only moves forward, so processing a lower object later does not pull it back.
  if (end > m_end) m_end = const_cast<uint8_t*>(end);
}

bool In::serialized(const void* pointer) const {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  // Everything below the mark counts as processed, gaps included, so a new target must start at or
  // beyond it.
  return p >= m_block && p < m_end;
}

bool In::Contains(const void* pointer, size_t length) const {
  const uint8_t* p = static_cast<const uint8_t*>(pointer);
  // The first test keeps the subtraction from going negative and turning into a huge offset.
  return p >= m_block && corelib::RangeInside(m_size, size_t(p - m_block), length);
}

void In::Fail(const char* reason) {
  if (!m_failed) SysPrintMsg("Serialize: block refused: %s\n", reason);
  m_failed = true;
}

void* In::Target(const unsigned char stored[4], uint32_t length) {
  if (m_failed) return nullptr;
  const uint32_t offset = corelib::LoadBE<uint32_t>(stored);
  if (offset == 0) return nullptr;
  if (!corelib::RangeInside(m_size, offset, length)) {
    Fail("an offset points outside the block");
    return nullptr;
  }
  return m_block + offset;
}

}  // namespace Serialize

Serialize::In& operator<<(Serialize::In& in, Ptr32<Serializable>& member) {
  constexpr uint32_t kClassWord = 4;
  // Only the class word is checked here, because the full size is known only once the class is.
  const bool fresh = in.serialize_ptr(member, kClassWord);
  if (!in.Ok() || !member) return in;
  Serializable* object = member.get();
  if (!fresh) {
    // A shared object is restored already; anything else is not an object.
    const IRegisterSerializable* record = object->Class();
    if (!record) {
      in.Fail("a pointer reaches into data that is no restored object");
    } else if (!in.Contains(object, record->FixedSize()) || !in.Contains(object, size_of(*object))) {
      in.Fail("an object runs past the block's end");
    }
    return in;
  }
  const IRegisterSerializable* record = IRegisterSerializable::Find(object->StoredClassId());
  if (!record) {
    SysPrintMsg("Serialize: no class is registered for class id %08x\n", unsigned(object->StoredClassId()));
    in.Fail("an object of an unregistered class");
    return in;
  }
  // The fixed part must be inside before size_of, since a class's own SizeOf may read its fields.
  if (!in.Contains(object, record->FixedSize())) {
    in.Fail("an object runs past the block's end");
    return in;
  }
  if (!record->Restore(object)) {
    in.Fail("a class record lies above 4 GiB");
    return in;
  }
  const uint32_t size = size_of(*object);
  if (!in.Contains(object, size)) {
    in.Fail("an object runs past the block's end");
    return in;
  }
  // Marked before its members are walked, so a pointer back to this object counts as shared and
  // the recursion ends.
  in.start(object, size);
  record->Serialize(*object, in);
  return in;
}

Serialize::In& operator<<(Serialize::In& in, const Serialize::Blob& blob) {
  if (in.serialize_ptr(blob.member, blob.size)) in.start(blob.member.get(), blob.size);
  return in;
}

Serialize::In& operator<<(Serialize::In& in, BLOB_table& table) {
  constexpr size_t kEntry = sizeof(BLOB_table::Entry);
  const uint32_t count = table.count;
  // Bounding count by the block size first keeps the multiplication in the last test from
  // overflowing.
  if (!in.Contains(&table, sizeof table.count) || count > (in.Size() / kEntry) ||
      !in.Contains(&table, sizeof table.count + count * kEntry)) {
    in.Fail("a blob table runs past the block's end");
    return in;
  }
  for (uint32_t i = 0; i < count && in.Ok(); ++i) {
    // The padded size must fit in the block too: a 130-byte blob needs 256 bytes.
    BLOB_table::Entry& entry = table.At(i);
    in << Serialize::Blob{entry.data, RoundUp(entry.size, kBlobTableAlignment), kBlobTableAlignment};
  }
  return in;
}

Serialize::In& operator<<(Serialize::In& in, Serialize::string& text) {
  const uint32_t length = text.length;
  // Adding 1 for the NUL would wrap this length to 0.
  if (length == UINT32_MAX) {
    in.Fail("a string is too long");
    return in;
  }
  const bool fresh = in.serialize_ptr(text.chars, length + 1);
  if (!in.Ok() || !text.chars) return in;
  // This index is inside the block because length + 1 bytes were checked above.
  if (text.chars.get()[length] != '\0') {
    in.Fail("a string does not end with NUL");
    return in;
  }
  // A length of 5 takes 6 bytes with its NUL and marks 8.
  if (fresh) in.start(text.chars.get(), RoundUp(uint32_t(length + 1), 4));
  return in;
}
