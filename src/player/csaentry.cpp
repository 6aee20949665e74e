/*
 * Keeps the offers made to the player's action button in a fixed table of slots and picks the one
 * that suits where he stands and looks. An id of 0 marks a free slot, and the list's count must
 * follow every slot that is taken or freed, because the searches return at once when it is 0.
 * Offers are added or replaced by id; those of one type are renewed by marking them, adding the
 * current ones again and sweeping what is still marked. Script events go out only for the two
 * demolition-charge kinds.
 */
#include "player/csaentry.h"

#include <cmath>
#include <cstring>

#include "ai_script/bsobject.h"
#include "player/player.h"

namespace {

// The HUD art of each kind of action, by kind.
constexpr uint32_t kCSAIconCRCs[CSAEntry::kNumTypes] = {
    0,          0x390E53FA, 0x85E24EB9, 0x16654D3A, 0x85E24EB9, 0x85E24EB9, 0x85E24EB9, 0xCA01D58B, 0x85E24EB9,
    0x85E24EB9, 0x390E53FA, 0x3E4467B9, 0x85E24EB9, 0x85E24EB9, 0x85E24EB9, 0x85E24EB9, 0x363787E4, 0x85E24EB9,
};

BSObject* ScriptObjectOf(const Player* player) { return player ? player->GetScriptObject() : nullptr; }

// The unit vector from `from` to `to`; zero when they coincide.
CVector3 DirectionTo(const CVector3& from, const CVector3& to) {
  CVector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (length <= 0.0f) return CVector3(0.0f, 0.0f, 0.0f);
  return CVector3(d.x / length, d.y / length, d.z / length);
}

float Dot(const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

CSAEntry::CSAEntry(int id, unsigned priority, const char* text, unsigned icon, bool showText, bool inFrontOnly,
                   int type, void* /*unused*/, const CVector3& position, const CVector3& direction, float coneAngle,
                   BSObject* notify, bool /*unusedFlag*/)
    : m_id(id),
      m_priority(priority),
      m_type(type),
      m_pNotify(notify),
      m_iconCrc(icon),
      m_showPrompt(showText),
      m_inFrontOnly(inFrontOnly),
      m_position(position),
      m_direction(direction),
      m_coneAngle(coneAngle) {
  SetPromptText(text);
}

CSAEntry& CSAEntry::operator=(const CSAEntry& other) {
  // Copying an entry onto itself would hand memcpy overlapping buffers, which is undefined.
  if (this == &other) return *this;
  m_id = other.m_id;
  m_priority = other.m_priority;
  m_type = other.m_type;
  m_pNotify = other.m_pNotify;
  m_pOwner = other.m_pOwner;
  m_iconCrc = other.m_iconCrc;
  m_showPrompt = other.m_showPrompt;
  m_inFrontOnly = other.m_inFrontOnly;
  std::memcpy(m_promptText, other.m_promptText, sizeof m_promptText);
  m_promptText[kPromptCapacity - 1] = '\0';
  m_key = other.m_key;
  m_position = other.m_position;
  m_direction = other.m_direction;
  m_coneAngle = other.m_coneAngle;
  m_dirty = other.m_dirty;
  m_node.Set(other.m_node.Get());
  return *this;
}

BSObject* CSAEntry::GetScriptTarget() const { return m_pNotify ? m_pNotify : m_pOwner; }

// Sends an event on every call, not only when the value changes, so the script hears a level. The
// target may be the offerer's own script object here, while the two notifications below need a
// notify object.
void CSAEntry::UpdatePlayerCSAInput(Player* player, int value) {
  if (!IsDemoCharge()) return;
  if (BSObject* target = GetScriptTarget())
    BSObjectTriggerEvent(target, value != 0 ? kEventInputHeld : kEventInputReleased, nullptr, ScriptObjectOf(player));
}

void CSAEntry::NotifyOfLostFocus(Player* player) {
  if (IsDemoCharge() && m_pNotify) BSObjectTriggerEvent(m_pNotify, kEventLostFocus, nullptr, ScriptObjectOf(player));
}

void CSAEntry::NotifyOfPlayerDeath(Player* player) {
  if (IsDemoCharge() && m_pNotify) BSObjectTriggerEvent(m_pNotify, kEventPlayerDied, nullptr, ScriptObjectOf(player));
}

void CSAEntry::Clear() {
  m_id = 0;
  // The search still accepts a priority of 10, so it is the id of 0 that keeps a cleared slot from
  // being chosen.
  m_priority = kClearedPriority;
  m_type = 0;
  m_iconCrc = 0;
  m_showPrompt = true;
  m_inFrontOnly = false;
  m_promptText[0] = '\0';
  m_node.Reset();
  m_direction = CVector3(0.0f, 1.0f, 0.0f);
  m_coneAngle = 0.0f;
  m_pNotify = nullptr;
  m_pOwner = nullptr;
  m_dirty = 0;
}

void CSAEntry::SetPromptText(const char* text) {
  if (!text) text = "";
  // The bound leaves room for the terminator: a text of 200 characters gives a length of 127, and
  // the terminator goes to index 127, the last byte.
  const size_t length = strnlen(text, kPromptCapacity - 1);
  std::memcpy(m_promptText, text, length);
  m_promptText[length] = '\0';
}

uint32_t CSAEntry::CSAGetIconCRC(int type) { return type >= 0 && type < kNumTypes ? kCSAIconCRCs[type] : 0; }

bool CSAList::AddEntry(const CSAEntry& entry) {
  if (entry.m_id == 0) return false;
  // A renewed offer keeps its slot and the count stays as it is. The copy includes m_dirty, so a
  // newly built entry, where it is 0, takes off the mark set by DirtyAllEntries.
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
  // Id 0 would match the first free slot, so it is turned away before the search.
  if (id == 0 || m_count == 0) return nullptr;
  for (const CSAEntry& slot : m_entries)
    if (slot.m_id == id) return &slot;
  return nullptr;
}

CSAEntry* CSAList::FindHighestPriorityEntry(const CVector3& from, const CVector3& forward) {
  if (m_count == 0) return nullptr;
  CSAEntry* best = nullptr;
  float bestFacing = 0.0f;
  for (CSAEntry& entry : m_entries) {
    if (entry.m_id == 0) continue;
    // d runs from the viewer to the offer and the entry's direction from the offer to the viewer,
    // hence the minus sign in the cone test. A cone of pi/2 radians gives a limit of cos(pi/4),
    // about 0.71, so the viewer may stand up to 45 degrees off the axis.
    const CVector3 d = DirectionTo(from, entry.m_position);
    const float facing = Dot(d, forward);
    if (entry.m_inFrontOnly && facing < 0.0f) continue;
    // The viewer must stand inside the cone the action's direction opens towards him.
    if (entry.m_coneAngle > 0.0f && -Dot(entry.m_direction, d) < std::cos(entry.m_coneAngle * 0.5f)) continue;
    if (entry.m_priority > CSAEntry::kClearedPriority) continue;
    // The first candidate is taken whatever its facing. After that, offers with priority 3 and
    // facing 0.5, then 2 and 0.1, then 2 and 0.9 each replace the one before, while an equal
    // facing would not.
    const bool better =
        !best || entry.m_priority < best->m_priority || (entry.m_priority == best->m_priority && facing > bestFacing);
    if (!better) continue;
    best = &entry;
    bestFacing = facing;
  }
  return best;
}

void CSAList::DirtyAllEntries(int type) {
  for (CSAEntry& entry : m_entries)
    if (entry.m_id != 0 && entry.m_type == type) entry.m_dirty = 1;
}

void CSAList::RemoveDirtyEntries(int type) {
  for (CSAEntry& entry : m_entries) {
    if (entry.m_id == 0 || entry.m_type != type || !entry.m_dirty) continue;
    entry.Clear();
    --m_count;
  }
}
