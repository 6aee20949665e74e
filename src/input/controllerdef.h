#pragma once
// Controller configurations: which key performs which game action. Each is read from a
// "ControllerConfigType" resource into a CGameControllerDef; selecting one rebinds a device's
// key map. Actions and keys are CRC-32 values of their names.

#include <cstdint>

// Actions the system names.
inline constexpr uint32_t kActionShoot = 0x4E7AC4FE;   // "Action_Shoot"
inline constexpr uint32_t kActionReload = 0xD45AB1FD;  // "Action_Reload"
inline constexpr uint32_t kActionAim = 0x7B826E7E;
inline constexpr uint32_t kActionSwitchGrenade = 0x55934314;

inline constexpr int kNumControlSlots = 18;

// One row of g_ControlEvents: the action a control slot performs and the event it drives.
struct ControlEvent {
  uint32_t action;
  uint8_t slot;
  uint16_t event;
};
extern const ControlEvent g_ControlEvents[kNumControlSlots];

// One row of g_ControllerKeys: an analog key's value is a PadInputState byte index, any other
// key's a mask over the button word.
struct ControllerKey {
  uint32_t key;
  uint16_t value;
};
extern const ControllerKey g_ControllerKeys[18];

class CGameControllerDef {
 public:
  static constexpr int kMaxKeys = 18;
  static constexpr uint8_t kModeScoped = 0x01;  // mode flag: allowed while a scope is raised

  struct KeyEntry {
    uint32_t action;
    uint32_t key;
    uint32_t unused;
    uint8_t modes;
    uint8_t spare[3];
  };

  void Reset();
  // Adds a binding; dropped when 18 are held.
  void AddKey(uint32_t action, uint32_t key);
  // The key value (g_ControllerKeys) of the action's first binding; -1 when the action has
  // none or its key is not in the table.
  int LookupKey(uint32_t action) const;
  // The key CRC of the action's first binding, or -1.
  int LookupXDDKeyCRC(uint32_t action) const;
  // The action of the key's first binding, or -1.
  int GetKeyAction(uint32_t key) const;
  static bool IsAnalogAxis(uint32_t key);
  static bool IsAnalog(uint32_t key);
  static bool IsDPad(uint32_t key);
  // Points the slot at the action's first binding; unchanged when there is none.
  void SetEventMapEntry(int slot, uint32_t action);
  // Mode 0 and slots without a binding allow everything; otherwise every bit of mode must be
  // among the binding's mode flags.
  bool IsEventValidInMode(unsigned slot, int mode) const;

  int32_t m_resource = 0;  // the resource index that produced it
  int32_t m_index = -1;    // the "Index" field: its slot among the manager's definitions
  int32_t m_numKeys = 0;
  KeyEntry m_keys[kMaxKeys] = {};
  int32_t m_switchGrenadeBound = 0;
  int32_t m_reloadBound = 0;
  int32_t m_digitalAim = 0;  // aim is bound to a key that is no analog one: aim toggles
  // The binding that drives each control slot, as an index into m_keys (-1: unbound), so that a
  // copied definition never points into the one it was copied from.
  int8_t m_slots[kNumControlSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
