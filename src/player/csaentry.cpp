#include "player/csaentry.h"

#include <cstring>

namespace {

// The HUD art of each kind of action, by kind.
constexpr uint32_t kCSAIconCRCs[CSAEntry::kNumTypes] = {
    0,          0x390E53FA, 0x85E24EB9, 0x16654D3A, 0x85E24EB9, 0x85E24EB9, 0x85E24EB9, 0xCA01D58B, 0x85E24EB9,
    0x85E24EB9, 0x390E53FA, 0x3E4467B9, 0x85E24EB9, 0x85E24EB9, 0x85E24EB9, 0x85E24EB9, 0x363787E4, 0x85E24EB9,
};

}  // namespace

void CSAEntry::Clear() {
  m_id = 0;
  m_priority = kClearedPriority;
  m_type = 0;
  m_iconCrc = 0;
  m_showPrompt = true;
  m_inFrontOnly = false;
  m_promptText[0] = '\0';
  m_direction = CVector3(0.0f, 1.0f, 0.0f);
  m_coneAngle = 0.0f;
  m_pNotify = nullptr;
  m_dirty = 0;
}

void CSAEntry::SetPromptText(const char* text) {
  if (!text) text = "";
  const size_t length = strnlen(text, kPromptCapacity - 1);
  std::memcpy(m_promptText, text, length);
  m_promptText[length] = '\0';
}

uint32_t CSAEntry::CSAGetIconCRC(int type) { return type >= 0 && type < kNumTypes ? kCSAIconCRCs[type] : 0; }

bool CSAList::AddEntry(const CSAEntry& entry) {
  if (entry.m_id == 0) return false;
  if (CSAEntry* same = FindEntry(entry.m_id)) {
    *same = entry;
    return true;
  }
  for (CSAEntry& slot : m_entries) {
    if (slot.m_id != 0) continue;
    slot = entry;
    ++m_count;
    return true;
  }
  return false;
}

bool CSAList::RemoveEntry(int32_t id) {
  CSAEntry* entry = FindEntry(id);
  if (!entry) return false;
  entry->Clear();
  --m_count;
  return true;
}

void CSAList::ClearAll() {
  for (CSAEntry& slot : m_entries) slot.Clear();
  m_count = 0;
}

CSAEntry* CSAList::FindEntry(int32_t id) {
  return const_cast<CSAEntry*>(static_cast<const CSAList&>(*this).FindEntry(id));
}

const CSAEntry* CSAList::FindEntry(int32_t id) const {
  if (id == 0 || m_count == 0) return nullptr;
  for (const CSAEntry& slot : m_entries)
    if (slot.m_id == id) return &slot;
  return nullptr;
}
