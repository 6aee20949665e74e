#pragma once
// Flex properties: the typed, data-defined fields of the level's placed objects. Class formats
// and property records live in the level property block (converted in place when it loads);
// FlexProp is the handle through which the rest of the system reads an object's fields by key,
// with fixed results for absent fields. Handles stay valid until the block is unloaded.

#include <cstdint>
#include <map>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "corelib/memimage.h"

// Field type codes; every other code is a plain 32-bit scalar.
enum : uint32_t {
  kFlexTypeString = 2,    // string-table index
  kFlexTypeList = 6,      // offset of a FlexPropList, a pointer once loaded
  kFlexTypeFileName = 8,  // string-table index of a path
  kFlexTypeList2 = 13,
};

// A signed 32-bit count followed by that many 32-bit values (stored little-endian).
struct FlexPropList {
  le<int32_t> count;

  int GetCount() const { return count; }
  // Value i (0 to count - 1).
  uint32_t Get(int i) const { return corelib::LoadLE<uint32_t>(reinterpret_cast<const uint8_t*>(this) + 4 + 4 * i); }
  bool Contains(int value) const;
};

// The shared empty list, standing for absent lists.
extern const FlexPropList g_EmptyFlexPropList;

struct FlexPropFieldDesc {
  le<int32_t> key;  // CRC-32 of the field name; descriptors sorted by key as signed values
  le<uint32_t> type;
  le<uint32_t> dataOffset;  // from the start of a record's field data
};

struct FlexPropClassFormat {
  Ptr32<const char> name;  // string-table index until loaded
  le<int32_t> length;
  Ptr32<FlexPropClassFormat> parent;  // string-table index until loaded
  le<int32_t> numFields;

  const FlexPropFieldDesc* Fields() const { return reinterpret_cast<const FlexPropFieldDesc*>(this + 1); }
};
static_assert(sizeof(FlexPropClassFormat) == 16 && sizeof(FlexPropFieldDesc) == 12);

struct FlexPropFormat {
  static constexpr uint32_t kFieldDataOffset = 60;

  Ptr32<const char> name;                  // string-table index until loaded
  Ptr32<FlexPropClassFormat> classFormat;  // string-table index of the class name until loaded
  le<int32_t> length;
  le<float> placement[12];  // rows 0 to 2: orientation; row 3: position

  uint8_t* FieldData() { return reinterpret_cast<uint8_t*>(this) + kFieldDataOffset; }
  const uint8_t* FieldData() const { return reinterpret_cast<const uint8_t*>(this) + kFieldDataOffset; }
  // The descriptor for the key in the record's class or, on a miss, its parents; or null.
  const FlexPropFieldDesc* GetField(int key) const;
};
static_assert(sizeof(FlexPropFormat) == 60);

class FlexPropClass {
 public:
  FlexPropClass() = default;
  explicit FlexPropClass(const FlexPropClassFormat* format) : m_format(format) {}
  // "" for a null handle.
  const char* GetName() const;
  FlexPropClass GetParent() const;
  const FlexPropClassFormat* GetFormat() const { return m_format; }
  bool IsNull() const { return m_format == nullptr; }

 private:
  const FlexPropClassFormat* m_format = nullptr;
};

class FlexProp {
 public:
  FlexProp() = default;
  explicit FlexProp(const FlexPropFormat* format) : m_format(format) {}

  // Absent fields give: null, false, 0, 0, 0, 0.0, false, "", the shared empty list.
  const void* GetDataPtr(int key) const;
  bool IsFieldValid(int key) const;
  uint32_t GetFieldType(int key) const;
  int32_t GetInt(int key) const;
  uint32_t GetEnum(int key) const;
  float GetFloat(int key) const;
  bool GetBool(int key) const;
  // A field holding string index 0 gives null (unlike an absent field).
  const char* GetString(int key) const;
  const FlexPropList* GetList(int key) const;
  int32_t GetInt(const char* fieldName) const;
  float GetFloat(const char* fieldName) const;
  const char* GetString(const char* fieldName) const;

  void GetMatrix(CMatrix& out) const;
  void GetPosition(CVector3& out) const;
  const char* GetName() const;
  // "" for a record without a class.
  const char* GetTheClassName() const;
  FlexPropClass GetClassInfo() const;

  const FlexPropFormat* GetFormat() const { return m_format; }
  bool IsNull() const { return m_format == nullptr; }

 private:
  const FlexPropFormat* m_format = nullptr;
};

// The level's class formats and property records, in block order.
class FlexPropDatabase {
 public:
  // Both work in place on a block that has passed the property block's check
  // (LoadPropertyBPD): no bound is tested here.
  static void LoadClasses(void* table, int count);
  // `block` is the property block start, the base of list offsets. False when the record
  // array cannot be had (the database is then empty).
  static bool LoadProperties(void* block, void* table, int count);
  static void UnloadClasses();
  static void UnloadProperties();

  static void Rewind() { s_cursor = 0; }
  static int GetNumProperties() { return s_numProperties; }
  // Record i, 0 to count - 1; an index outside gives a null handle.
  static void GetPropertyByIndex(int i, FlexProp& out);
  // The class format filed under the CRC-32 of a class name, or null.
  static const FlexPropClassFormat* FindClass(uint32_t nameCrc);

 private:
  static std::map<uint32_t, FlexPropClassFormat*> s_classes;
  static FlexPropFormat** s_properties;
  static int s_numProperties;
  static int s_cursor;
};
