/*
 * Fills a fixed table of trigger objects from the property database and makes a behaviour object
 * for those whose record names a script. InitializeTriggers sets the count that the accessors and
 * Save go by, so GetTrigger finds nothing before it runs; ShutdownAllTriggers clears the table and
 * the count again. The field readers turn texts and file names into CRC-32 keys that can be
 * compared as numbers.
 */
#include "ai_script/triggerobject.h"

#include <cstring>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/playerstart.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"

TriggerObject g_pTriggerObjects[TriggerObject::kMaxTriggers];

namespace {

int s_numTriggers = 0;

// Keys of the fields read here.
constexpr uint32_t kScriptClassKey = 0x58f42855;
constexpr uint32_t kChildTypeKey = 0x021aa0f3;
constexpr uint32_t kNativeBindingKey = 0x511e901e;

// Event sent by the save-point writer: write your state now.
constexpr int kEventSave = 0x51;

bool ClassIs(const TriggerObject& t, const char* name) { return std::strcmp(t.GetTheClassName(), name) == 0; }

}  // namespace

// Forgets the behaviour object without destroying it; its memory goes with the start-up store in
// ShutdownAllTriggers.
void TriggerObject::Reset() {
  m_flags = 0;
  m_pBSObject = nullptr;
  m_prop = FlexProp();
}

void TriggerObject::GetRotationMatrix(CMatrix& out) const {
  GetMatrix(out);
  out.SetPos(CVector3(0, 0, 0));
}

const FlexPropList* TriggerObject::GetList(const char* fieldName) const {
  return GetList(Qel::CRC32::CalcString(fieldName));
}

uint32_t TriggerObject::GetEnum(uint32_t key) const {
  switch (m_prop.GetFieldType(int(key))) {
    case kFlexTypeString:
      return Qel::CRC32::CalcString(m_prop.GetString(int(key)));
    case kFlexTypeFileName:
      return GetBaseNameCRC(m_prop.GetString(int(key)));
    default:
      return m_prop.GetEnum(int(key));
  }
}

uint32_t TriggerObject::GetCRC(const char* fieldName) const { return GetEnum(Qel::CRC32::CalcString(fieldName)); }

// Hashes the text whole: unlike GetEnum it does not look at the field type, so a file name keeps
// its folders and extension.
uint32_t TriggerObject::GetCRCString(uint32_t key) const { return Qel::CRC32::CalcString(m_prop.GetString(int(key))); }

const char* TriggerObject::GetScript() const {
  if (m_prop.GetFieldType(int(kScriptClassKey)) == kFlexTypeString) {
    const char* text = m_prop.GetString(int(kScriptClassKey));
    // An empty name fails IsValidClassName, so a null text leads to no CreateBSObject call.
    return text ? text : "";
  }
  return m_prop.GetTheClassName();
}

const char* TriggerObject::GetChildScript() const {
  return m_prop.GetFieldType(int(kScriptClassKey)) == kFlexTypeString ? m_prop.GetTheClassName() : nullptr;
}

uint32_t TriggerObject::GetChildType() const { return GetEnum(kChildTypeKey); }

uint32_t TriggerObject::GetNativeBindingType() const {
  return HasField(kNativeBindingKey) ? m_prop.GetEnum(int(kNativeBindingKey)) : 0;
}

// These go by the property class, not by GetScript, so a script text in the record does not change
// the answer.
bool TriggerObject::IsPlayerSpawnPoint() const { return ClassIs(*this, "Player"); }
bool TriggerObject::IsBasicTrigger() const { return ClassIs(*this, "BasicTrigger"); }
bool TriggerObject::IsBlitzkriegTrigger() const { return ClassIs(*this, "BlitzkriegTrigger"); }
bool TriggerObject::IsFlagSpawnPoint() const { return ClassIs(*this, "FlagSpawn"); }
bool TriggerObject::IsMPObject() const { return ClassIs(*this, "MPObject"); }

void TriggerObject::Save() {
  for (int i = 0; i < s_numTriggers; ++i)
    if (BSObject* object = g_pTriggerObjects[i].m_pBSObject) BSObjectTriggerEvent(object, kEventSave, nullptr, nullptr);
}

int GetNumTriggers() { return s_numTriggers; }
TriggerObject* GetTriggersBegin() { return s_numTriggers ? g_pTriggerObjects : nullptr; }
TriggerObject* GetTriggersEnd() { return s_numTriggers ? g_pTriggerObjects + s_numTriggers : nullptr; }
TriggerObject* GetTrigger(int i) { return (i >= 0 && i < s_numTriggers) ? &g_pTriggerObjects[i] : nullptr; }

void InitializeTriggers() {
  int count = FlexPropDatabase::GetNumProperties();
  if (count > TriggerObject::kMaxTriggers) {
    SysPrintMsg("InitializeTriggers: %d property records, only the first %d become trigger objects\n", count,
                TriggerObject::kMaxTriggers);
    count = TriggerObject::kMaxTriggers;
  }
  // Set before the behaviour objects are made, so GetTrigger already covers the whole table while
  // they are created.
  s_numTriggers = count;
  int scripted = 0;
  for (int i = 0; i < count; ++i) {
    TriggerObject& t = g_pTriggerObjects[i];
    t.m_flags = TriggerObject::kFlagCreated;
    t.m_pBSObject = nullptr;
    FlexPropDatabase::GetPropertyByIndex(i, t.m_prop);
    if (TriggerObject::IsValidClassName(t.GetScript())) ++scripted;
  }

  BSUtilSetScriptingSystemState(SCRIPT_STATE_STARTUP);
  // The size is needed before anything is created, hence the separate first pass. The count is an
  // upper limit: with 3 valid names of which a callback takes 1, there is room for 3 and 2 are
  // made.
  BSInitBSObjectStartupAllocator(scripted * kBSObjectStoreSize);

  for (int i = 0; i < count; ++i) {
    TriggerObject& t = g_pTriggerObjects[i];
    const char* script = t.GetScript();
    // A callback that returns true takes the record over, and no behaviour object is made. It is
    // asked even when the name is empty.
    if (PropertyCreationCallbackObject::CallPropertyCreateCallback(script, &t)) continue;
    if (TriggerObject::IsValidClassName(script)) CreateBSObject(script, &t.m_pBSObject, nullptr, &t);
  }
}

void ShutdownAllTriggers() {
  for (TriggerObject& t : g_pTriggerObjects) t.Reset();
  s_numTriggers = 0;
  g_numPlayerStarts = 0;
  BSShutdownBSObjectStartupAllocator();
}

uint32_t GetBaseNameCRC(const char* path) {
  if (!path || !path[0]) return 0;
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // Searched from the base name on, so a dot in a folder name does not count. Only the last dot
  // cuts: "x/y.tar.gz" gives "y.tar", and ".cfg" gives a length of 0.
  const char* dot = std::strrchr(base, '.');
  size_t length = dot ? size_t(dot - base) : std::strlen(base);
  return Qel::CRC32::CalcMem(base, uint32_t(length), 0);
}

void GetEulerDirectionFromTrigger(const TriggerObject* trigger, float& x, float& y, float& z) {
  CMatrix m;
  trigger->GetMatrix(m);
  m.ToEulerXYZ(x, y, z);
}
