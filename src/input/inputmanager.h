#pragma once
// The input manager: the four ports into per-player tables of numbered input events through
// key maps, controller assignment, vibration blocking and the game's rumble requests. One
// instance, g_inputMgr. Reading calls take a device index (a local player's slot, 0-3), not a
// port.

#include <cstdint>

#include "input/controllerdef.h"
#include "input/devicemgr_local.h"
#include "input/inputresources_local.h"

// A key map: pairs {event id, key value} ended by an event id of 0xffff. A key value of 0xffff
// leaves its event unbound (0).
struct KEYMAP {
  uint16_t event;
  uint16_t button;
};

// A key map holds up to 64 pairs, the end marker included.
inline constexpr int KEYMAP_PAIRS = 64;
// The single player's map and the four multiplayer players' configured maps, with their
// built-in pairs until a controller configuration rebinds them.
extern KEYMAP g_keymap[KEYMAP_PAIRS];
extern KEYMAP g_config_keymap[4][KEYMAP_PAIRS];

class CInputManager : public CDeviceManager {
 public:
  static constexpr int kNumPads = 4;
  static constexpr int kNumEvents = kNumInputEvents;
  static constexpr int kNoPort = kNoGamePort;
  // The stick events (156 to 159) give signed values that this scales to -1..1.
  static constexpr int kFirstStickEvent = 156;
  static constexpr int kLastStickEvent = 159;
  static constexpr float CNTRL_NORMALIZER = 1.0f / 127.0f;

  // A stick value scaled by CNTRL_NORMALIZER; the pads' -128 is held at -1.
  static float NormalizeAxis(int value);

  CInputManager();
  ~CInputManager();
  CInputManager(const CInputManager&) = delete;
  CInputManager& operator=(const CInputManager&) = delete;

  // Clears the current key map and registers the two resource handlers.
  void Init();
  // Latches the pads, follows plugging (and, in the front end, reassigns the controllers),
  // reads each device's events through its key map and runs the rumble down (dt in frames of
  // 1/59.94 s). Stick events give -127..127 (up is negative on the Y axes), the analog
  // triggers 0..255.
  void Update(float dt);
  // Level shut-down: the controller definitions are freed.
  void Unload();

  // Binds a port (kNoPort: none) to a device; the devices count up to the first without one.
  void SetController(int device, int port) { SetGamePort(device, int8_t(port)); }
  // In a multiplayer game the device's own map, otherwise the single map of every device.
  void SetKeymap(int device, KEYMAP* keymap);
  // The map the device's events are read through (null: none).
  const KEYMAP* GetKeymap(int device) const;
  // Device 0 takes the port, devices 1-3 none.
  void SetSPLockedPort(int port);
  // Gives the ports to devices (the front end keeps the multiplayer slots' pads first). With
  // onlyIfChanged it runs only when the controllers changed since. The device count.
  int CheckControllers(bool onlyIfChanged);
  bool IsAnyControllerAttached() const;

  // The event's value on the device: 0 for a device without an event table, an event outside
  // the table, or a non-zero mode that the device's controller definition does not allow for
  // the control slot.
  int GetValue(int device, int event, unsigned controlSlot, int mode) const;
  // Test hook: sets the event's value on the device until the next Update or Reset (nothing
  // for a device without a port or an event outside the table). The game never calls it.
  void SetValueForTest(int device, int event, int value);
  // Zeroes value and previous value of every event of every device.
  void Reset();
  // Whether any pad has a button held or a device reads a stick off centre.
  bool GetInputAnyDevice() const;
  // The device has a state: its port is active.
  bool IsReady(int device) const { return GetDeviceState(device) != nullptr; }

  // A rumble request: effect (0 stops; see devicemgr.cpp), actuator, level and seconds. Dropped
  // while the pause screen is shown and for a blocked device; in a multiplayer game of one
  // player it goes to device 0.
  void SetFeedback(int device, int effect, int actuator, float level, float seconds);
  void SetBlockVibrations(bool block, int device);
  // A master block also stops the device's rumble at once.
  void SetMasterBlockVibrations(bool block, int device);
  // Stops every device's rumble.
  void StopAllVibrations();

  // --- controller definitions ---
  // Room for `count` definitions, all reset (earlier ones are freed).
  void AllocateDefinitions(int count);
  // Stores a copy in the slot of its configuration index and counts it. 1; 0 (dropped) when
  // the room is full or the index is not below the room allocated.
  int _AddGameControllerDef(const CGameControllerDef& def);
  // Binds the device's key map to the stored configuration and rewrites the analog flags of the
  // events it binds. A number without a stored definition changes nothing.
  void SetGameControllerConfiguration(int configuration, int device);
  // The device's selected definition, or null.
  const CGameControllerDef* GetCurrentControllerDefinition(int device) const;
  void UpdateButtonEventTypes(int device);
  void UpdateEventKeyType(uint32_t action, int event, int device);
  int GetNumDefinitions() const { return m_numDefinitions; }
  // The stored definition of a configuration number, or null.
  const CGameControllerDef* GetStoredDefinition(int configuration) const { return StoredDefinition(configuration); }
  InputResourceHandler& GetInputResourceHandler() { return m_configHandler; }
  ControlTuningHandler& GetControlTuningHandler() { return m_tuningHandler; }

 private:
  const CGameControllerDef* StoredDefinition(int configuration) const;
  void ReadEvents(int device);
  void AssignControllers();

  KEYMAP* m_keymap = nullptr;
  KEYMAP* m_deviceKeymap[kNumPads] = {};
  int32_t m_blockVibrations[kNumPads] = {};
  int32_t m_masterBlockVibrations[kNumPads] = {};
  CGameControllerDef* m_definitions = nullptr;
  int32_t m_allocatedDefinitions = 0;
  int32_t m_numDefinitions = 0;
  InputResourceHandler m_configHandler{*this};
  ControlTuningHandler m_tuningHandler;
  int16_t m_configIndex[kNumPads] = {-1, -1, -1, -1};
};

extern CInputManager g_inputMgr;
