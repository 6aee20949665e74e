#pragma once
// The controllers as the game sees them: one CGcDevice per local player (a device index 0-3)
// with its latest sample in the game's form, its numbered input events and its rumble, and
// the device manager that binds ports (the sockets, 0-3) to devices and follows plugging.

#include <cstdint>

// The latest sample of a device in the game's form (27 bytes on the console). An analog key
// value k (0..24) names byte 2 + k, that is bytes[k]; a button key value is a mask over
// `buttons`.
struct PadInputState {
  static constexpr int kNumAnalogKeys = 25;
  uint16_t buttons;               // PADINPUT_* bits
  uint8_t bytes[kNumAnalogKeys];  // offsets 2..26
};

// The game's button word.
enum : uint16_t {
  PADINPUT_A = 0x0001,
  PADINPUT_B = 0x0002,
  PADINPUT_X = 0x0004,
  PADINPUT_Y = 0x0008,
  PADINPUT_Z = 0x0010,
  PADINPUT_TRIGGER_R = 0x0020,
  PADINPUT_TRIGGER_L = 0x0040,
  PADINPUT_DOWN = 0x0080,
  PADINPUT_UP = 0x0100,
  PADINPUT_LEFT = 0x0200,
  PADINPUT_RIGHT = 0x0400,
  PADINPUT_START = 0x0800,
};

// Flag bits of an event.
enum : uint8_t {
  EVENT_ANALOG = 0x01,   // the value is the state byte named by the key
  EVENT_EDGE = 0x02,     // 1 only in the update in which the value becomes non-zero
  EVENT_CENTRED = 0x04,  // 128 is taken off (a signed axis)
  EVENT_MARKED = 0x08,   // carried by some events; nothing here reads it
  EVENT_CHORD = 0x10,    // a button event is on only while every bit of its key is held
};

struct EVENT_ENTRY {
  uint8_t flags;
  int32_t previous;
  int32_t value;
};

// One rumble effect of a device (only the first of the two is ever driven).
struct ActuatorEffect {
  int32_t effect;
  float duration;   // seconds
  float level;      // 0..255, or a fraction 0..1 for the ramps (effects 1 and 2)
  float remaining;  // seconds
  float onTime;     // seconds left of the current pulse's on part
  float offTime;    // and of its off part
  int32_t active;
  int32_t motorOn;
};

inline constexpr int kNumInputEvents = 239;
inline constexpr int kNumActuators = 2;
inline constexpr int8_t kNoGamePort = -1;

class CGcDevice {
 public:
  static constexpr uint8_t MAX_NUM_PORTS = 4;

  // The master flags into the event table; the state and the continuous-vibration guard
  // zeroed. 1.
  int Reset();
  // The port's latched sample into the state; nothing without a port.
  void Update();
  // Null unless the port is set and the pad layer reports it active.
  const PadInputState* GetInputState() const;
  // Null without a port.
  EVENT_ENTRY* GetEventTable();
  const EVENT_ENTRY* GetEventTable() const;
  // Starts a rumble effect (see the effect table in devicemgr.cpp). 0.
  int SetActuatorFX(uint8_t effect, uint8_t actuator, float level, float duration);
  // Effect 0 on both actuators: the motor stops at the next actuator update.
  void StopActuators();
  // Counts how long the motor has run near continuously (seconds) and silences it past 15 s.
  void DetectContinuousVibration(float seconds);
  // Runs the effect down by dt frames and sends the motor its commands.
  void UpdateActuators(float dt);

  int8_t GetPort() const { return m_port; }
  void SetPort(int8_t port) { m_port = port; }
  const ActuatorEffect& GetActuator(int actuator) const { return m_actuators[actuator]; }

 private:
  void StartPulse(ActuatorEffect& fx);

  ActuatorEffect m_actuators[kNumActuators] = {};
  EVENT_ENTRY m_events[kNumInputEvents] = {};
  PadInputState m_state = {};
  int8_t m_port = kNoGamePort;
  int32_t m_continuousBlock = 0;
  int32_t m_vibrating = 0;
  float m_continuousTime = 0.0f;
  float m_gapTime = 0.0f;
  float m_coolDown = 0.0f;
};

class CDeviceManager {
 public:
  static constexpr int kMaxDevices = 4;
  // g_port_state_cur and g_port_state_prev values.
  static constexpr int32_t kPortEmpty = 0;
  static constexpr int32_t kPortController = 2;

  // Latches the pads (at most once per retrace), follows plugging and refreshes the devices.
  void Update();
  // Binds the port (-1: none) to the device, resets and refreshes it and recounts the devices
  // (those from 0 up to the first without a port).
  void SetGamePort(int device, int8_t port);
  int GetNumDevices() const { return m_numDevices; }
  int GetMaxDevices() const { return kMaxDevices; }
  int GetNumPorts() const { return CGcDevice::MAX_NUM_PORTS; }
  // -1 for a device without a port or outside 0-3.
  int GetPortNum(int device) const;
  // Null unless the device's port is active.
  const PadInputState* GetDeviceState(int device) const;
  // A port at most 3 whose current state is a controller.
  bool IsActive(int8_t port) const;
  // kPortEmpty or kPortController; -1 for a port above 3.
  int32_t GetCurrentState(int8_t port) const;
  EVENT_ENTRY* GetEventTable(int device);
  const EVENT_ENTRY* GetEventTable(int device) const;
  void UpdateActuators(float dt);
  // Forwards to the device's SetActuatorFX. 1.
  int SetActuatorState(int device, uint8_t effect, uint8_t actuator, float level, float duration);
  bool ControllersChanged() const { return m_controllersChanged != 0; }
  const CGcDevice& GetDevice(int device) const { return m_devices[device & 3]; }

 protected:
  CGcDevice m_devices[kMaxDevices];
  uint8_t m_numDevices = 0;
  int32_t m_controllersChanged = 1;
  uint32_t m_lastLatchRetrace = 0;
  bool m_latchedOnce = false;

 private:
  void CountDevices();
};

// The ports' states as of the last and the one before (kPortEmpty or kPortController).
extern int32_t g_port_state_cur[CGcDevice::MAX_NUM_PORTS];
extern int32_t g_port_state_prev[CGcDevice::MAX_NUM_PORTS];
