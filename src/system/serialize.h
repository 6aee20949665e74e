#pragma once
// In-place data: a prepared block (laid out by the data tools, big-endian) is used where it
// lies. Pointer members hold byte offsets from the block start until Serialize::In walks the block
// and patches them into 32-bit pointers; a polymorphic object's first word holds the class id
// (HashClassName of its class name) and becomes a 32-bit pointer to the class's record, which
// does what the object's virtual functions would. Nothing is copied or allocated; every offset
// and size is checked against the block, and a block that fails a check is refused (debug
// print, In::Ok false) and must be dropped whole.
//
// An in-place class is an image struct (be/le/Ptr32 fields) deriving from Serializable, with
// `static const char* ClassName()`, `void Serialize(Serialize::In&)` and optionally
// `uint32_t SizeOf() const` (default sizeof), optionally `T* Substitution()` (default the object
// itself) and `static const void* ClassOperations()` (a class family's own table of operations),
// registered by one static RegisterSerializable<T>.

#include <cstddef>
#include <cstdint>
#include <map>
#include <type_traits>

#include "corelib/memimage.h"

class CMatrix;
class IRegisterSerializable;

namespace Serialize {
class In;
}

// The class id of a class name (each byte taken as a signed char).
int32_t HashClassName(const char* name);

struct Serializable {
  // The stored class id (big-endian) until restored; then the class record.
  unsigned char m_classWord[4];

  int32_t StoredClassId() const { return corelib::LoadBE<int32_t>(m_classWord); }
  // The class record of a restored object, or null.
  const IRegisterSerializable* Class() const;
  // This object as a T when it is restored as one, else null.
  template <class T>
  T* As();

  void Serialize(::Serialize::In& in);
  uint32_t SizeOf() const;
  const char* ClassName() const;
  Serializable* Substitution();
};

// The record of one in-place class.
class IRegisterSerializable {
 public:
  // Installs this record in the object's first word, leaving its data alone; false when the
  // record's address does not fit a 32-bit slot.
  bool Restore(Serializable* object) const;
  virtual void Serialize(Serializable& object, ::Serialize::In& in) const = 0;
  virtual uint32_t SizeOf(const Serializable& object) const = 0;
  // Bytes of the object's fixed part, which must lie in the block before SizeOf is asked.
  virtual uint32_t FixedSize() const = 0;
  virtual const char* ClassName() const = 0;
  virtual Serializable* Substitution(Serializable& object) const { return &object; }
  // The table of operations a family of classes keeps for each of its classes; null for others.
  virtual const void* ClassOperations() const { return nullptr; }

  // Records the registrar under HashClassName(className); a later one replaces an earlier one.
  static void Register(const char* className, const IRegisterSerializable* registrar);
  // Restores the object as the class of that id; false (debug print) when no class has it.
  static bool DoRestore(int32_t classId, Serializable* object);
  // The registrar of that id, or null.
  static const IRegisterSerializable* Find(int32_t classId);
  // True when the address is one of the registered records.
  static bool IsRecord(const void* address);

 protected:
  ~IRegisterSerializable() = default;
};

// The class id to registrar map, created on first use (registrations run in static set-up).
std::map<int32_t, const IRegisterSerializable*>& getRegistryMap();

template <class T>
class RegisterSerializable final : public IRegisterSerializable {
 public:
  RegisterSerializable() {
    s_record = this;
    Register(T::ClassName(), this);
  }
  void Serialize(Serializable& object, ::Serialize::In& in) const override { static_cast<T&>(object).Serialize(in); }
  uint32_t SizeOf(const Serializable& object) const override {
    // A class without a SizeOf of its own has its fixed size.
    if constexpr (!std::is_same_v<decltype(&T::SizeOf), decltype(&Serializable::SizeOf)>) {
      return static_cast<const T&>(object).SizeOf();
    } else {
      return uint32_t(sizeof(T));
    }
  }
  uint32_t FixedSize() const override { return uint32_t(sizeof(T)); }
  const char* ClassName() const override { return T::ClassName(); }
  Serializable* Substitution(Serializable& object) const override {
    if constexpr (!std::is_same_v<decltype(&T::Substitution), decltype(&Serializable::Substitution)>) {
      return static_cast<T&>(object).Substitution();
    } else {
      return &object;
    }
  }
  const void* ClassOperations() const override {
    if constexpr (requires { T::ClassOperations(); }) {
      return T::ClassOperations();
    } else {
      return nullptr;
    }
  }

  static inline const IRegisterSerializable* s_record = nullptr;
};

template <class T>
T* Serializable::As() {
  static_assert(alignof(T) == 1, "in-place classes are image structs");
  return Class() && Class() == RegisterSerializable<T>::s_record ? static_cast<T*>(this) : nullptr;
}

// SizeOf rounded up to a multiple of 4.
uint32_t size_of(const Serializable& object);

namespace Serialize {

class In {
 public:
  // The block must lie below 4 GiB (the labelled allocation API's memory does).
  In(void* block, uint32_t size);

  // Marks everything up to object + length as processed (alignment and flag are not used).
  void start(const void* object, uint32_t length, uint32_t alignment = 0, int flag = 0);
  // True when the pointer lies in the processed part.
  bool serialized(const void* pointer) const;
  // Patches a pointer member from its stored offset. False for offset 0 (member stays null) and
  // for a target already processed; true for a new target. An offset whose target (length bytes)
  // does not lie in the block fails the block.
  template <class T>
  bool serialize_ptr(Ptr32<T>& member, uint32_t length) {
    void* target = Target(member.bytes, length);
    if (!target) return false;
    member.Set(static_cast<T*>(target));
    return !serialized(target);
  }

  bool Ok() const { return !m_failed; }
  // Refuses the block (debug print of the reason, once).
  void Fail(const char* reason);
  uint8_t* Block() const { return m_block; }
  uint32_t Size() const { return m_size; }
  // True when [pointer, pointer + length) lies in the block.
  bool Contains(const void* pointer, size_t length) const;

 private:
  // The target of a stored offset, or null (offset 0 or a failure).
  void* Target(const unsigned char stored[4], uint32_t length);

  uint8_t* m_block;
  uint8_t* m_end;  // end of the processed part
  uint32_t m_size;
  bool m_failed = false;
};

// Raw bytes reached by an offset.
struct Blob {
  Ptr32<uint8_t>& member;
  uint32_t size;
  uint32_t alignment;
};

// {offset of the characters, length}; the characters end with NUL.
struct string {
  Ptr32<char> chars;
  be<uint32_t> length;
};

}  // namespace Serialize

// A count, then that many {offset, size} entries of 128-aligned blobs.
struct BLOB_table {
  struct Entry {
    Ptr32<uint8_t> data;
    be<uint32_t> size;
  };
  be<uint32_t> count;  // the entries follow

  Entry& At(uint32_t index) {
    return *reinterpret_cast<Entry*>(reinterpret_cast<unsigned char*>(this) + sizeof count + index * sizeof(Entry));
  }
};

// A polymorphic pointer member: restores and walks a new target depth first.
Serialize::In& operator<<(Serialize::In& in, Ptr32<Serializable>& member);
Serialize::In& operator<<(Serialize::In& in, const Serialize::Blob& blob);
Serialize::In& operator<<(Serialize::In& in, BLOB_table& table);
Serialize::In& operator<<(Serialize::In& in, Serialize::string& text);
// A matrix holds no pointers.
inline Serialize::In& operator<<(Serialize::In& in, CMatrix&) { return in; }
