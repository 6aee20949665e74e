#pragma once
// The dimming of the HUD's element groups: a group shows fully for a while after what it shows
// changed (health, ammunition, grenades, stance, medkits and revives), then dims to a low alpha.
// The values are read from the active display's player. The switch that turns the dimming on is
// off from construction and nothing in the HUD sets it, so the groups stay opaque.

#include <cstdint>

class HudObject;
class Player;

class HudVisibility {
 public:
  enum eHUDElement : int {
    HUD_ELEMENT_HEALTH = 0,
    HUD_ELEMENT_AMMO = 1,
    HUD_ELEMENT_GRENADES = 2,
    HUD_ELEMENT_STANCE = 3,
    HUD_ELEMENT_ITEMS = 4,
    HUD_NUM_ELEMENTS = 5,
  };
  // The player values the groups follow.
  struct PlayerValues {
    float health = 0.0f;
    float secondHealth = 0.0f;
    int medkits = 0;
    int revives = 0;
    int ammo = 0;      // current weapon's clip plus reserve
    int grenades = 0;  // grenade weapon's clip plus reserve
    const void* currentWeapon = nullptr;
    const void* grenadeWeapon = nullptr;
    int stance = 0;
  };

  // Every group fully shown for ten seconds.
  void Initialize();
  void ShowElement(eHUDElement e, float seconds);
  // Alpha 255 on the group's objects when active, else the group's dimmed alpha.
  void SetElementStatus(eHUDElement e, bool active);
  int GetElementCurrentInactiveAlpha(eHUDElement e) const;
  bool IsHUDElementActive(eHUDElement e) const;
  // Shows the groups whose values the active display's player changed, counts the timers down
  // (dt in frames) and dims the groups whose time ran out; nothing while the dimming is off.
  void Update(float dt);
  // Shows the groups whose values changed since the values recorded last, and records these.
  void ShowChangedElements(const PlayerValues& now);
  static PlayerValues ReadPlayer(const Player& player);
  // Nothing for null.
  static void SetElementAlpha(HudObject* object, int alpha);

  void SetEnabled(bool enabled) { m_enabled = enabled; }
  float GetTimer(eHUDElement e) const { return m_timers[e]; }

 private:
  float m_timers[HUD_NUM_ELEMENTS] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  PlayerValues m_values;
  bool m_enabled = false;
};
