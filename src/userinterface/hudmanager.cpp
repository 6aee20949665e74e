/*
 * Owns the HUD objects of one view and picks which of them run in the current mode. Add enters an
 * object in the id map, which lookups go through, and in one mode list, which Update and Draw
 * walk; the lists hold plain pointers and own nothing. Link moves an object out of the lists into
 * another object's tree, so both have to be added before they are linked.
 */
#include "userinterface/hudmanager.h"

#include <algorithm>

#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "userinterface/hudobject.h"

namespace {

constexpr int kAmmoClipArt = int(0xf8b0e1f0);
constexpr int kOverheatMeter = int(0xe0ba634a);

enum class Show { Unchanged, Shown, Hidden };
struct WeaponPanel {
  Show clipArt;
  Show ammo;
  Show grenade;
  Show overheatMeter;
};
// By HudManager::eWeaponStats; other kinds change nothing.
constexpr WeaponPanel kWeaponPanels[] = {
    {Show::Shown, Show::Shown, Show::Shown, Show::Hidden},
    {Show::Unchanged, Show::Hidden, Show::Hidden, Show::Shown},
    {Show::Hidden, Show::Hidden, Show::Shown, Show::Hidden},
};

void Apply(HudObject& object, Show show) {
  if (show != Show::Unchanged) object.SetVisibility(show == Show::Shown);
}

// Ids are signed, so one with the top bit set is negative; the cast gives %x the unsigned value it
// expects.
void ReportUnlinked(int id) { SysPrintMsg("!!!\n!!!HUD Object with CRC of 0x%x failed to link!\n!!!\n", unsigned(id)); }

// The walk starts at `of` itself, so linking an object under itself is refused as well.
bool IsAncestorOrSelf(const HudObject* object, const HudObject* of) {
  for (const HudObject* o = of; o; o = o->GetParent())
    if (o == object) return true;
  return false;
}

}  // namespace

HudManager::~HudManager() { ClearObjects(); }

void HudManager::Add(HudObject* obj, eHudMode mode) {
  // An object refused here is not stored, so the manager will not delete it.
  if (!obj || mode < 0 || mode >= HUD_NUM_MODES) return;
  const auto [it, inserted] = m_objects.emplace(obj->GetId(), obj);
  // An object added to both modes must be stored for deletion once only, hence the two tests: it
  // may already be the mapped one or already in m_unmapped.
  if (!inserted && it->second != obj && std::find(m_unmapped.begin(), m_unmapped.end(), obj) == m_unmapped.end())
    m_unmapped.push_back(obj);
  m_lists[mode].push_back(obj);
}

HudObject* HudManager::GetObject(int id) const {
  const auto it = m_objects.find(id);
  return it == m_objects.end() ? nullptr : it->second;
}

void HudManager::Link(int parentId, int childId, int alignFlags, int beforeId) {
  HudObject* parent = GetObject(parentId);
  HudObject* child = GetObject(childId);
  if (!parent) ReportUnlinked(parentId);
  if (!child) ReportUnlinked(childId);
  if (!parent || !child) return;
  // Layout data that would put an object under itself would make the tree a loop.
  if (IsAncestorOrSelf(child, parent)) {
    SysPrintMsg("HUD: 0x%x cannot be linked under its own descendant 0x%x\n", unsigned(childId), unsigned(parentId));
    return;
  }

  for (std::vector<HudObject*>& list : m_lists) {
    const auto entry = std::find(list.begin(), list.end(), child);
    if (entry == list.end()) continue;
    // The parent's tree takes the child's place in the list.
    HudObject* top = parent;
    while (top->GetParent()) top = top->GetParent();
    // `top` cannot be the child, as ancestors of the parent were refused above. With the child at
    // index 2 and `top` not listed, `top` takes index 2 and the child, now at 3, is erased by
    // value because the insert invalidated `entry`.
    if (std::find(list.begin(), list.end(), top) == list.end()) list.insert(entry, top);
    std::erase(list, child);
  }
  // Left in its old parent's list, the child would be updated and drawn twice.
  if (HudObject* old = child->GetParent()) old->RemoveChild(child);
  child->SetParent(nullptr, 0);
  parent->InsertChild(child, beforeId);
  child->SetParent(parent, uint32_t(alignFlags));
}

void HudManager::SetObjectVisibility(int id, eHudShowHide how) {
  if (HudObject* object = GetObject(id)) object->SetVisibility(how == HUD_SHOW, HudObject::CHILDREN_TOO);
}

void HudManager::Update(float dt, IAvatarContext* ctx) {
  for (HudObject* object : m_lists[m_mode]) object->Update(dt, ctx);
}

void HudManager::Draw() {
  for (HudObject* object : m_lists[m_mode])
    if (object->IsVisible()) object->Draw();
}

void HudManager::SetWeaponStatsFor(eWeaponStats kind) {
  HudObject* clipArt = GetObject(kAmmoClipArt);
  HudObject* ammo = GetObject(int(Qel::CRC32::CalcString("Ammo")));
  HudObject* grenade = GetObject(int(Qel::CRC32::CalcString("Grenade")));
  // The three parts change together or not at all; only the overheat meter may be missing.
  if (!clipArt || !ammo || !grenade) return;
  if (kind < 0 || kind >= int(std::size(kWeaponPanels))) return;
  const WeaponPanel& panel = kWeaponPanels[kind];
  Apply(*clipArt, panel.clipArt);
  Apply(*ammo, panel.ammo);
  Apply(*grenade, panel.grenade);
  // The overheat meter itself knows what showing it means.
  if (HudObject* meter = GetObject(kOverheatMeter)) Apply(*meter, panel.overheatMeter);
}

void HudManager::ClearObjects() {
  // The map and m_unmapped share no object, so each is deleted once.
  for (const auto& [id, object] : m_objects) delete object;
  for (HudObject* object : m_unmapped) delete object;
  m_objects.clear();
  m_unmapped.clear();
  for (std::vector<HudObject*>& list : m_lists) list.clear();
}
