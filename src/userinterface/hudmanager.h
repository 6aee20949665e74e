#pragma once
// The HUD objects of one view by id, and the top-level objects each view mode updates and draws:
// mode 0 the normal view, mode 1 the view from a static camera. Linking an object under another
// takes it out of the mode lists, so it is updated and drawn through its parent.

#include <map>
#include <vector>

class HudObject;
class IAvatarContext;

class HudManager {
 public:
  enum eHudMode : int { HUD_MODE_NORMAL = 0, HUD_MODE_STATIC_CAMERA = 1, HUD_NUM_MODES = 2 };
  enum eHudShowHide : int { HUD_SHOW = 0, HUD_HIDE = 1 };
  // The weapon panel: 0 ammunition and grenades, 1 the overheat meter, 2 grenades only.
  enum eWeaponStats : int { WEAPON_STATS_AMMO = 0, WEAPON_STATS_OVERHEAT = 1, WEAPON_STATS_GRENADE = 2 };

  HudManager() = default;
  ~HudManager();
  HudManager(const HudManager&) = delete;
  HudManager& operator=(const HudManager&) = delete;

  // The manager owns the object from here. The first object of an id keeps the id; the object
  // joins the mode's list either way.
  void Add(HudObject* obj, eHudMode mode);
  // Puts the child under the parent, before the parent's child `beforeId` (0: last). Unknown ids
  // change nothing (debug print for each).
  void Link(int parentId, int childId, int alignFlags, int beforeId);
  // Null for an unknown id.
  HudObject* GetObject(int id) const;
  // Every object the manager owns, mapped by id or not.
  int GetNumObjects() const { return int(m_objects.size() + m_unmapped.size()); }
  // Shows or hides the object with its children; nothing for an unknown id.
  void SetObjectVisibility(int id, eHudShowHide how);
  // Every object of the current mode's list, visible or not.
  void Update(float dt, IAvatarContext* ctx);
  // Every visible object of the current mode's list, later ones over earlier ones.
  void Draw();
  void SetWeaponStatsFor(eWeaponStats kind);
  void Init() {}
  // Destroys every object the manager was given.
  void ClearObjects();
  void Shutdown() { ClearObjects(); }

  void SetMode(eHudMode mode) { m_mode = mode; }
  eHudMode GetMode() const { return m_mode; }
  const std::vector<HudObject*>& GetList(eHudMode mode) const { return m_lists[mode]; }

 private:
  std::map<int, HudObject*> m_objects;
  std::vector<HudObject*> m_lists[HUD_NUM_MODES];
  // Objects whose id was taken already: in a mode list but not in the map, owned all the same.
  std::vector<HudObject*> m_unmapped;
  eHudMode m_mode = HUD_MODE_NORMAL;
};
