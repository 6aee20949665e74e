/*
 * Reads fields of level records by key and keeps the tables through which records and classes are
 * found. FlexPropDatabase walks the variable-length entries of a loaded block, filing classes
 * under the CRC-32 of their names and records by index; it keeps pointers into the block, so the
 * block must outlive them. A FlexProp getter has FlexPropFormat::GetField look the key up in the
 * record's class and its parents, then reads at the offset found. Apart from GetList, the getters
 * do not check the field's type.
 */
#include "ai_script/flexprop.h"

#include "ai_script/propertyblock.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"

const FlexPropList g_EmptyFlexPropList = {};

std::map<uint32_t, FlexPropClassFormat*> FlexPropDatabase::s_classes;
FlexPropFormat** FlexPropDatabase::s_properties = nullptr;
int FlexPropDatabase::s_numProperties = 0;
int FlexPropDatabase::s_cursor = 0;

// Compares bit patterns, so -1 matches a stored 0xFFFFFFFF.
bool FlexPropList::Contains(int value) const {
  for (int i = 0; i < GetCount(); ++i)
    if (Get(i) == uint32_t(value)) return true;
  return false;
}

// Descriptors are sorted by key as signed values; a class's own field hides its parents'.
const FlexPropFieldDesc* FlexPropFormat::GetField(int key) const {
  for (const FlexPropClassFormat* cls = classFormat.get(); cls; cls = cls->parent.get()) {
    const FlexPropFieldDesc* fields = cls->Fields();
    // Searches the half-open range from low to high. With keys -5, 2, 9 and a search for 9, mid is
    // 1, low becomes 2, and the next probe hits. A class without fields falls straight through to
    // its parent.
    int low = 0, high = cls->numFields;
    while (low < high) {
      int mid = low + (high - low) / 2;
      // Must stay signed: CRCs from 0x80000000 up are negative here and sort first, so an unsigned
      // comparison would turn the wrong way.
      int32_t k = fields[mid].key;
      if (k == key) return &fields[mid];
      if (k > key)
        high = mid;
      else
        low = mid + 1;
    }
  }
  return nullptr;
}

// Classes

const char* FlexPropClass::GetName() const {
  const char* name = m_format ? m_format->name.get() : nullptr;
  return name ? name : "";
}

// A root class gives a null handle, so a walk up the parents can stop at IsNull().
FlexPropClass FlexPropClass::GetParent() const { return FlexPropClass(m_format ? m_format->parent.get() : nullptr); }

// Field access

namespace {

const FlexPropFieldDesc* Field(const FlexPropFormat* format, int key) {
  return format ? format->GetField(key) : nullptr;
}

uint32_t Word(const FlexPropFormat* format, const FlexPropFieldDesc& d) {
  return corelib::LoadLE<uint32_t>(format->FieldData() + d.dataOffset);
}

}  // namespace

const void* FlexProp::GetDataPtr(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  return d ? m_format->FieldData() + d->dataOffset : nullptr;
}

bool FlexProp::IsFieldValid(int key) const { return Field(m_format, key) != nullptr; }

uint32_t FlexProp::GetFieldType(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  return d ? uint32_t(d->type) : 0;
}

int32_t FlexProp::GetInt(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  return d ? int32_t(Word(m_format, *d)) : 0;
}

uint32_t FlexProp::GetEnum(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  return d ? Word(m_format, *d) : 0;
}

float FlexProp::GetFloat(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  return d ? corelib::LoadLE<float>(m_format->FieldData() + d->dataOffset) : 0.0f;
}

bool FlexProp::GetBool(int key) const { return GetEnum(key) != 0; }

const char* FlexProp::GetString(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  if (!d) return "";
  // Callers must allow for null, which comes back when there is no string table, whereas an absent
  // field gives "".
  return g_pStringTable ? g_pStringTable->LookupString(int32_t(Word(m_format, *d))) : nullptr;
}

const FlexPropList* FlexProp::GetList(int key) const {
  const FlexPropFieldDesc* d = Field(m_format, key);
  // List words were converted to pointers when the block loaded; other types hold no list.
  if (!d || (d->type != kFlexTypeList && d->type != kFlexTypeList2)) return &g_EmptyFlexPropList;
  const auto* slot = reinterpret_cast<const Ptr32<const FlexPropList>*>(m_format->FieldData() + d->dataOffset);
  // A null slot also becomes the shared empty list, so callers can loop over the result without a
  // test.
  return slot->get() ? slot->get() : &g_EmptyFlexPropList;
}

// The cast turns large CRCs negative, matching the signed keys in the descriptors.
int32_t FlexProp::GetInt(const char* fieldName) const { return GetInt(int(Qel::CRC32::CalcString(fieldName))); }
float FlexProp::GetFloat(const char* fieldName) const { return GetFloat(int(Qel::CRC32::CalcString(fieldName))); }
const char* FlexProp::GetString(const char* fieldName) const {
  return GetString(int(Qel::CRC32::CalcString(fieldName)));
}

// Spreads 12 stored floats over a 4x4 matrix: row 3, column 1 comes from placement[10], and the
// last column is 0, 0, 0, 1. A null handle gives zeros with a 1 in the corner, not an identity.
void FlexProp::GetMatrix(CMatrix& out) const {
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) out.m[row][col] = m_format ? float(m_format->placement[row * 3 + col]) : 0.0f;
    out.m[row][3] = row == 3 ? 1.0f : 0.0f;
  }
}

void FlexProp::GetPosition(CVector3& out) const {
  if (!m_format) {
    out = CVector3(0, 0, 0);
    return;
  }
  out = CVector3(m_format->placement[9], m_format->placement[10], m_format->placement[11]);
}

const char* FlexProp::GetName() const { return m_format ? m_format->name.get() : nullptr; }

const char* FlexProp::GetTheClassName() const { return GetClassInfo().GetName(); }

FlexPropClass FlexProp::GetClassInfo() const { return FlexPropClass(m_format ? m_format->classFormat.get() : nullptr); }

// Database

void FlexPropDatabase::LoadClasses(void* table, int count) {
  auto* at = static_cast<uint8_t*>(table);
  for (int i = 0; i < count; ++i) {
    auto* cls = reinterpret_cast<FlexPropClassFormat*>(at);
    // Hashes the name's text, so names must already be pointers rather than string-table indices.
    // When two names share a CRC, the later entry replaces the earlier.
    s_classes[Qel::CRC32::CalcString(cls->name.get())] = cls;
    // Entries vary in size because the field descriptors follow each header, so the stored length
    // is the only way to the next one.
    at += int32_t(cls->length);
  }
}

bool FlexPropDatabase::LoadProperties(void* /*block*/, void* table, int count) {
  // Drops the previous array first, so that loading again does not leak it and a count of 0 leaves
  // the database empty.
  UnloadProperties();
  if (count <= 0) return true;
  s_properties = static_cast<FlexPropFormat**>(
      ZNK_allocalign(ZNK_LABEL, sizeof(FlexPropFormat*) * size_t(count), 16, ZNK_ALLOC_STD));
  if (!s_properties) {
    SysPrintMsg("FlexPropDatabase: no memory for %d property records\n", count);
    return false;
  }
  auto* at = static_cast<uint8_t*>(table);
  for (int i = 0; i < count; ++i) {
    auto* record = reinterpret_cast<FlexPropFormat*>(at);
    s_properties[i] = record;
    at += int32_t(record->length);
  }
  // Set only once the array is filled; after a failed allocation it is still 0, and every index
  // gives a null handle.
  s_numProperties = count;
  Rewind();
  return true;
}

void FlexPropDatabase::UnloadClasses() { s_classes.clear(); }

void FlexPropDatabase::UnloadProperties() {
  // Frees the pointer array alone. The records belong to the block, so handles already given out
  // still work while it is loaded.
  ZNK_free(s_properties);
  s_properties = nullptr;
  s_numProperties = 0;
  s_cursor = 0;
}

void FlexPropDatabase::GetPropertyByIndex(int i, FlexProp& out) {
  out = (i >= 0 && i < s_numProperties) ? FlexProp(s_properties[i]) : FlexProp();
}

const FlexPropClassFormat* FlexPropDatabase::FindClass(uint32_t nameCrc) {
  // Uses find because operator[] would insert a null entry for each unknown name.
  auto it = s_classes.find(nameCrc);
  return it == s_classes.end() ? nullptr : it->second;
}
