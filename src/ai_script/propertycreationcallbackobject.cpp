#include "ai_script/propertycreationcallbackobject.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "corelib/crc32.h"

namespace {

// Zero-initialised before any static constructor runs, so records may be built from any
// translation unit's static initialisation.
PropertyCreationCallbackObject* s_MainList = nullptr;

std::vector<std::pair<uint32_t, PropertyCreationCallbackObject*>> g_CallbackMap;

// Script names are compared on at most this many characters before the first "_".
constexpr size_t kPrefixSize = 88;

}  // namespace

PropertyCreationCallbackObject::PropertyCreationCallbackObject(const char* name, Callback callback)
    : m_callback(callback), m_name(name), m_crc(Qel::CRC32::CalcString(name)), m_pNext(s_MainList) {
  s_MainList = this;
}

void PropertyCreationCallbackObject::InitClass() {
  // The list runs from the last constructed record to the first; letting later list entries
  // replace earlier ones keeps the first constructed.
  std::map<uint32_t, PropertyCreationCallbackObject*> byCrc;
  for (PropertyCreationCallbackObject* p = s_MainList; p; p = p->m_pNext) byCrc[p->m_crc] = p;
  g_CallbackMap.assign(byCrc.begin(), byCrc.end());
}

bool PropertyCreationCallbackObject::CallPropertyCreateCallback(const char* scriptName, TriggerObject* trigger) {
  if (!scriptName) return false;
  char prefix[kPrefixSize] = {};
  for (size_t i = 0; i + 1 < kPrefixSize && scriptName[i] && scriptName[i] != '_'; ++i) prefix[i] = scriptName[i];
  uint32_t crc = Qel::CRC32::CalcString(prefix);
  auto it = std::lower_bound(g_CallbackMap.begin(), g_CallbackMap.end(), crc,
                             [](const auto& entry, uint32_t key) { return entry.first < key; });
  if (it == g_CallbackMap.end() || it->first != crc) return false;
  if (it->second->m_callback) it->second->m_callback(trigger);
  return true;
}
