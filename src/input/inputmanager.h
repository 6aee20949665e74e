// Holds only what start-up, the level and frame loops, the gag actions and the multiplayer
// round call so far.
#pragma once

#include <cstdint>

// A key map: pairs {event id, button code} ended by an event id of 0xffff.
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

class CInputManager {
 public:
  static constexpr int kNumPads = 4;
  static constexpr int kNumEvents = 239;
  static constexpr int kNoPort = -1;
  // The stick events (156 to 159) give signed values that this scales to -1..1.
  static constexpr int kFirstStickEvent = 156;
  static constexpr int kLastStickEvent = 159;
  static constexpr float CNTRL_NORMALIZER = 1.0f / 127.0f;

  // A stick value scaled by CNTRL_NORMALIZER; the pads' -128 is held at -1.
  static float NormalizeAxis(int value);

  // The last rumble asked of a pad, and how much of it is left.
  struct Feedback {
    int motorSet = 0;
    int motor = 0;
    float strength = 0.0f;
    float seconds = 0.0f;
    float left = 0.0f;  // seconds; 0 once stopped
  };

  void Init();
  // In a multiplayer game the device's own map, otherwise the single map of every device.
  void SetKeymap(int device, KEYMAP* keymap);
  // The map the device's events are read through (null: none).
  const KEYMAP* GetKeymap(int device) const;
  // Binds a port (kNoPort: none) to a device; the devices count up to the first without one.
  void SetController(int device, int port);
  // Device 0 takes the port, devices 1-3 none.
  void SetSPLockedPort(int port);
  // kNoPort for a device without one or outside 0-3.
  int GetPortNum(int device) const;
  int GetNumDevices() const { return m_numDevices; }
  // Gives the active ports, in port order, to devices 0, 1, ...; the rest get none. With
  // onlyIfChanged it runs only when the ports changed since the last update. The device count.
  int CheckControllers(bool onlyIfChanged);
  // Latches the pads for this frame, reads each device's events through its key map and runs
  // down the rumbles (dt in frames of 1/59.94 s). Stick events give -127..127 (up is negative
  // on the Y axes), the analog triggers 0..255.
  void Update(float dt);
  // The event's value on the device (0 for a device without a port or an event outside the
  // table). The control slot and mode are kept for the controller definitions to come.
  int GetValue(int device, int event, unsigned controlSlot, int mode) const;
  // Test hook: sets the event's value on the device until the next Update or Reset (nothing
  // for a device or event outside the table). The game never calls it.
  void SetValueForTest(int device, int event, int value);
  // Zeroes every event of every device.
  void Reset();
  // A blocked pad does not rumble.
  void SetBlockVibrations(bool block, int pad);
  // Rumbles the pad's motor at that strength for that many seconds; zeros stop it. Pads
  // outside 0-3 are ignored.
  void SetFeedback(int pad, int motorSet, int motor, float strength, float seconds);
  // Null for pads outside 0-3.
  const Feedback* GetFeedback(int pad) const;
  // Whether any pad has a button held or a device reads a stick off centre this frame.
  bool GetInputAnyDevice() const;
  // Whether the pad is plugged in and readable.
  bool IsReady(int pad);
  void Unload();

 private:
  struct Event {
    int32_t previous = 0;
    int32_t value = 0;
  };

  void ReadEvents(int device);
  void CountDevices();

  Feedback m_feedback[kNumPads];
  bool m_blocked[kNumPads] = {};
  int m_port[kNumPads] = {kNoPort, kNoPort, kNoPort, kNoPort};
  int m_numDevices = 0;
  bool m_portActive[kNumPads] = {};
  bool m_controllersChanged = true;
  KEYMAP* m_keymap = nullptr;
  KEYMAP* m_deviceKeymap[kNumPads] = {};
  Event m_events[kNumPads][kNumEvents];
};

extern CInputManager g_inputMgr;
