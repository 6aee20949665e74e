// The devices: samples into the game's form, the master event flags, rumble effects with their
// pulses and the continuous-vibration guard, and the port bookkeeping of the device manager.
#include "input/devicemgr_local.h"

#include <algorithm>
#include <cstdlib>

#include "corelib/pad.h"
#include "platform/pad/pad.h"
#include "platform/vi/vi.h"
#include "scene/icontrolled.h"
#include "userinterface/pausemenu.h"

// CDeviceManager::Update copies this array into g_port_state_prev before it looks at the ports, so
// a difference between the two marks a plug or unplug seen in that one update.
int32_t g_port_state_cur[CGcDevice::MAX_NUM_PORTS] = {};
int32_t g_port_state_prev[CGcDevice::MAX_NUM_PORTS] = {};

namespace {

// Both ends are inclusive. A byte is wide enough because the highest event number is 238.
struct EventFlagRange {
  uint8_t first, last, flags;
};

constexpr uint8_t kAnalogCentred = EVENT_ANALOG | EVENT_CENTRED;
constexpr uint8_t kEdgeChord = EVENT_EDGE | EVENT_CHORD;
constexpr uint8_t kMarkedAxis = EVENT_ANALOG | EVENT_CENTRED | EVENT_MARKED;

// The flags every device's events start with; events not listed are level-sensitive buttons.
constexpr EventFlagRange kMasterEventTable[] = {
    {0, 0, kEdgeChord},         {5, 8, EVENT_EDGE},         {11, 11, EVENT_EDGE},       {12, 15, kAnalogCentred},
    {16, 18, EVENT_EDGE},       {20, 20, EVENT_EDGE},       {22, 22, EVENT_EDGE},       {23, 23, EVENT_ANALOG},
    {24, 25, kAnalogCentred},   {26, 28, EVENT_EDGE},       {29, 29, EVENT_CHORD},      {31, 32, EVENT_EDGE},
    {35, 35, EVENT_EDGE},       {36, 36, kEdgeChord},       {37, 40, EVENT_EDGE},       {41, 46, kMarkedAxis},
    {47, 47, EVENT_EDGE},       {48, 50, kMarkedAxis},      {51, 62, EVENT_EDGE},       {63, 74, EVENT_ANALOG},
    {75, 75, EVENT_EDGE},       {79, 109, EVENT_EDGE},      {110, 115, kAnalogCentred}, {116, 124, EVENT_EDGE},
    {126, 137, EVENT_EDGE},     {138, 138, kEdgeChord},     {139, 148, EVENT_EDGE},     {151, 155, EVENT_EDGE},
    {156, 160, kAnalogCentred}, {161, 168, EVENT_EDGE},     {169, 172, kAnalogCentred}, {173, 173, EVENT_EDGE},
    {177, 177, EVENT_EDGE},     {178, 179, EVENT_ANALOG},   {180, 184, EVENT_EDGE},     {185, 186, EVENT_ANALOG},
    {187, 187, EVENT_EDGE},     {188, 191, kAnalogCentred}, {192, 197, EVENT_EDGE},     {198, 199, EVENT_ANALOG},
    {200, 209, EVENT_EDGE},     {211, 212, EVENT_EDGE},     {213, 213, kEdgeChord},     {214, 220, EVENT_EDGE},
    {227, 230, kMarkedAxis},    {231, 236, EVENT_EDGE},
};

// Searches the table from the top and takes the first row that holds the event. An event in no
// row, such as 1 or 19, gets 0 and then reads as 1 for as long as a bit of its key mask is held.
uint8_t MasterFlags(int event) {
  for (const EventFlagRange& r : kMasterEventTable) {
    if (event >= r.first && event <= r.last) return r.flags;
  }
  return 0;
}

// The console's button bits in the game's order; the triggers come from their analog values.
struct ButtonBit {
  uint16_t pad, game;
};
constexpr ButtonBit kButtonBits[] = {
    {PAD_BUTTON_A, PADINPUT_A},         {PAD_BUTTON_B, PADINPUT_B},       {PAD_BUTTON_X, PADINPUT_X},
    {PAD_BUTTON_Y, PADINPUT_Y},         {PAD_TRIGGER_Z, PADINPUT_Z},      {PAD_BUTTON_DOWN, PADINPUT_DOWN},
    {PAD_BUTTON_UP, PADINPUT_UP},       {PAD_BUTTON_LEFT, PADINPUT_LEFT}, {PAD_BUTTON_RIGHT, PADINPUT_RIGHT},
    {PAD_BUTTON_START, PADINPUT_START},
};
// An analog trigger past this reads as its button.
constexpr int kTriggerButtonThreshold = 25;

// Button bits are translated one by one because the two layouts differ. The triggers compare with
// a strict greater-than, so a pull of 25 is still released and 26 is pressed.
uint16_t GameButtons(const PADStatus& status) {
  uint16_t word = 0;
  for (const ButtonBit& b : kButtonBits) {
    if (status.button & b.pad) word |= b.game;
  }
  if (status.triggerRight > kTriggerButtonThreshold) word |= PADINPUT_TRIGGER_R;
  if (status.triggerLeft > kTriggerButtonThreshold) word |= PADINPUT_TRIGGER_L;
  return word;
}

constexpr int kAxisCentre = 128;

// The share and the limit belong together: on a 45 degree diagonal the main stick at 41, 41 gets a
// push of 31 and reaches 72, and the C stick at 32, 32 gets 27 and reaches 59. Changing one number
// alone makes diagonals fall short of full deflection or reach it early.
struct StickShape {
  float diagonalPush;  // share of the smaller axis added to both, squaring the octagonal gate
  float limit;         // the deflection that reads as full
};
constexpr StickShape kMainStick = {31.0f / 41.0f, 72.0f};
constexpr StickShape kCStick = {27.0f / 32.0f, 59.0f};

// An axis pushed away from zero and normalised to -1..1.
float ShapedAxis(float value, float push, float limit) {
  // Zero takes the positive branch, which is harmless because the push is a share of the smaller
  // axis and so is zero too when this axis rests.
  const float pushed = value < 0.0f ? value - push : value + push;
  // The clamp keeps the result within -1..1, the range the byte conversions below rely on: 1
  // becomes 255 in AxisXByte, and a larger value would wrap around.
  if (pushed >= limit) return 1.0f;
  if (pushed <= -limit) return -1.0f;
  return pushed / limit;
}

// The push comes from the smaller axis, so a stick moved along one axis is left alone: 72, 0 gives
// 1, 0. On the diagonal 41, -41 both axes gain 31 in their own direction and give 1, -1.
void ShapeStick(int8_t x, int8_t y, const StickShape& shape, float& outX, float& outY) {
  const float fx = x;
  const float fy = y;
  const float push = std::min(std::abs(fx), std::abs(fy)) * shape.diagonalPush;
  outX = ShapedAxis(fx, push, shape.limit);
  outY = ShapedAxis(fy, push, shape.limit);
}

// Centre 128; Y is flipped so that up gives low values.
uint8_t AxisXByte(float v) { return uint8_t(int((v + 1.0f) * 127.0f + 1.0f)); }
// Up, at 1, gives 1; rest gives 128; down, at -1, gives 255. The D-pad's Y byte follows the same
// direction.
uint8_t AxisYByte(float v) { return uint8_t(int((1.0f - v) * 127.0f + 1.0f)); }
uint8_t FullDeflection(float v) { return uint8_t(int8_t(int(v))); }
uint8_t Pressed(const PADStatus& status, uint16_t bit) { return (status.button & bit) ? 255 : 0; }
// The shift rounds down, which makes the whole range of a trigger difference fit a byte: -255
// becomes -128 and gives 0, while 255 becomes 127 and gives 255.
uint8_t HalfAbout128(int delta) { return uint8_t((delta >> 1) + kAxisCentre); }
// Rounds toward zero, unlike HalfAbout128: an odd negative delta comes out one higher.
uint8_t HalvedAbout128(int delta) { return uint8_t(delta / 2 + kAxisCentre); }

// Byte offsets of the state, less the two of the button word.
enum : int {
  kLeftTrigger = 0,
  kRightTrigger = 1,
  kCStickFullX = 2,
  kCStickFullY = 3,
  kStickFullX = 4,
  kStickFullY = 5,
  // Nine button bytes start here and fill 6 to 14, in the order of the buttons array in
  // BuildInputState, so the C stick's byte has to follow at 15.
  kFirstButtonByte = 6,
  // The values 15 to 18 are also the stick keys in g_ControllerKeys and in the built-in key maps,
  // so renumbering them here means changing those tables too.
  kCStickX = 15,
  kCStickY = 16,
  kStickX = 17,
  kStickY = 18,
  // From this byte on, AnalogValue in the input manager doubles the reading. A byte moved across
  // the border between 18 and 19 would change its scale there.
  kDPadX = 19,
  kDPadY = 20,
  kTriggerOrCStick = 21,
  kLeftHalf = 22,
  kRightHalf = 23,
  kTriggerDifference = 24,
};

// Rebuilds the whole state from one console sample, keeping nothing of the former one. The sticks
// are shaped first, since both their full-deflection bytes and their axis bytes come from the
// shaped values.
void BuildInputState(const PADStatus& status, PadInputState& out) {
  float x, y, cx, cy;
  ShapeStick(status.stickX, status.stickY, kMainStick, x, y);
  ShapeStick(status.substickX, status.substickY, kCStick, cx, cy);
  const int left = status.triggerLeft;
  const int right = status.triggerRight;
  const auto held = [&](uint16_t bit) { return (status.button & bit) ? 1 : 0; };
  uint8_t* b = out.bytes;
  out.buttons = GameButtons(status);
  b[kLeftTrigger] = status.triggerLeft;
  b[kRightTrigger] = status.triggerRight;
  b[kCStickFullX] = FullDeflection(cx);
  b[kCStickFullY] = FullDeflection(cy);
  b[kStickFullX] = FullDeflection(x);
  b[kStickFullY] = FullDeflection(y);
  const uint16_t buttons[] = {PAD_TRIGGER_Z, PAD_BUTTON_A,    PAD_BUTTON_B,    PAD_BUTTON_X,    PAD_BUTTON_Y,
                              PAD_BUTTON_UP, PAD_BUTTON_DOWN, PAD_BUTTON_LEFT, PAD_BUTTON_RIGHT};
  for (int i = 0; i < 9; ++i) b[kFirstButtonByte + i] = Pressed(status, buttons[i]);
  b[kCStickX] = AxisXByte(cx);
  b[kCStickY] = AxisYByte(cy);
  b[kStickX] = AxisXByte(x);
  b[kStickY] = AxisYByte(y);
  // Opposite directions held together cancel out to 128. Right alone gives 255 and left alone
  // gives 1.
  b[kDPadX] = uint8_t((held(PAD_BUTTON_RIGHT) - held(PAD_BUTTON_LEFT)) * 127 + kAxisCentre);
  b[kDPadY] = uint8_t((held(PAD_BUTTON_DOWN) - held(PAD_BUTTON_UP)) * 127 + kAxisCentre);
  // This byte and the C stick's X byte must be written before kTriggerOrCStick, which is computed
  // from both. With the left trigger at 0 and the right at 200 it holds 228; a right trigger ahead
  // by just 1 still gives 128 and counts as no difference.
  b[kTriggerDifference] = HalfAbout128(right - left);
  // Without trigger difference the half axis follows the C stick.
  b[kTriggerOrCStick] =
      b[kTriggerDifference] == kAxisCentre ? HalvedAbout128(b[kCStickX] - kAxisCentre) : b[kTriggerDifference];
  // A released trigger gives 128 and a full pull of 255 gives 255, so the two half axes use the
  // upper half of the byte range.
  b[kLeftHalf] = HalfAbout128(left);
  b[kRightHalf] = HalfAbout128(right);
}

// What a started effect stores.
struct EffectStart {
  // SetActuatorFX takes the first row whose inclusive range holds the requested effect. A request
  // above 13 matches no row and leaves the running effect untouched.
  uint8_t first, last;
  int32_t storedAs;  // -1: the effect number itself
  float level;       // < 0: from the caller (see LevelFrom)
  bool firstActuatorOnly;
};
// The two negative levels are markers compared for exact equality, so a fixed level in the table
// has to stay at zero or above.
constexpr float kCallersLevel = -1.0f;
constexpr float kCallersFraction = -2.0f;  // level × 255, truncated
constexpr EffectStart kEffectStarts[] = {
    {0, 0, -1, 0.0f, true},            // stop
    {1, 2, -1, kCallersLevel, false},  // ramp up, ramp down (a 0..1 level)
    {3, 8, 10, 177.0f, false},         //
    {9, 9, -1, 100.0f, false},         //
    {10, 10, -1, 177.0f, false},       //
    {11, 12, -1, 255.0f, false},       // continuous
    {13, 13, -1, kCallersFraction, true},
};

constexpr float kPulseSeconds = 0.1f;
// This is 255 divided by the pulse length, so the level sets the on part of a pulse: 255 fills the
// whole 0.1 s, and 177 gives about 0.069 s on and 0.031 s off.
constexpr float kPulseLevelPerSecond = 2550.0f;
constexpr float kContinuousLimit = 15.0f;
constexpr float kCoolDown = 5.0f;
// The off part of a pulse is at most 0.1 s, well below this limit, so a pulsed rumble counts as
// one unbroken run for the guard.
constexpr float kGapLimit = 0.5f;

// Moves the level between 75 and 75 plus 180 times the effect's level. With level 1 and a duration
// of 2 s, effect 1 starts at 75, passes 165 after one second and ends at 255; effect 2 runs the
// other way. The duration test guards the division.
int RampLevel(const ActuatorEffect& fx) {
  const float span = fx.level * 180.0f;
  const int left = fx.duration > 0.0f ? int(span * fx.remaining / fx.duration) : 0;
  if (fx.effect == 1) return int(span) + 75 - left;
  return left + 75;
}

}  // namespace

// --- CGcDevice -------------------------------------------------------------------------------

int CGcDevice::Reset() {
  // The port and the actuators are left as they are, so a caller that wants the rumble ended must
  // stop it separately. Flags set by CInputManager::UpdateEventKeyType return to the master
  // values, and with the previous values at 0 a button still held reads as newly pressed.
  for (int i = 0; i < kNumInputEvents; ++i) m_events[i] = EVENT_ENTRY{MasterFlags(i), 0, 0};
  m_state = PadInputState{};
  m_continuousBlock = 0;
  m_vibrating = 0;
  m_continuousTime = 0.0f;
  m_gapTime = 0.0f;
  m_coolDown = 0.0f;
  return 1;
}

// When the pad layer has no data for the port, the last state stays in place.
void CGcDevice::Update() {
  if (m_port == kNoGamePort) return;
  const PADStatus* status = PAD_getdataptr(m_port);
  if (status) BuildInputState(*status, m_state);
}

const PadInputState* CGcDevice::GetInputState() const {
  return m_port != kNoGamePort && PAD_active(m_port) ? &m_state : nullptr;
}

EVENT_ENTRY* CGcDevice::GetEventTable() { return m_port == kNoGamePort ? nullptr : m_events; }
const EVENT_ENTRY* CGcDevice::GetEventTable() const { return m_port == kNoGamePort ? nullptr : m_events; }

// A new effect replaces the one in progress without waiting for it. Nothing is sent to the motor
// here; that is left to UpdateActuators.
int CGcDevice::SetActuatorFX(uint8_t effect, uint8_t actuator, float level, float duration) {
  if (actuator >= kNumActuators) return 0;
  for (const EffectStart& e : kEffectStarts) {
    if (effect < e.first || effect > e.last) continue;
    // Effects 0 and 13 return here for actuator 1, which keeps what it had.
    if (e.firstActuatorOnly && actuator != 0) return 0;
    ActuatorEffect& fx = m_actuators[actuator];
    fx.effect = e.storedAs < 0 ? effect : e.storedAs;
    fx.level = e.level == kCallersLevel ? level : e.level == kCallersFraction ? float(int(level * 255.0f)) : e.level;
    fx.duration = duration;
    fx.remaining = duration;
    // With both pulse times at 0, the next UpdateActuators takes its off branch, finds the time
    // used up and starts the first pulse at once.
    fx.onTime = 0.0f;
    fx.offTime = 0.0f;
    fx.active = 1;
    return 0;
  }
  return 0;
}

void CGcDevice::StopActuators() {
  SetActuatorFX(0, 0, 0.0f, 0.0f);
  SetActuatorFX(0, 1, 0.0f, 0.0f);
}

// Works in two phases: it adds up the length of a run until that passes the limit, then counts
// just the cool-down, whatever the motor flag says. It reads the flag as the previous update left
// it, because UpdateActuators calls it before stepping the effect.
void CGcDevice::DetectContinuousVibration(float seconds) {
  const bool motorOn = m_actuators[0].motorOn != 0;
  if (m_continuousTime > kContinuousLimit) {
    m_coolDown += seconds;
    if (m_coolDown > kCoolDown) {
      m_vibrating = 0;
      m_gapTime = 0.0f;
      m_continuousTime = 0.0f;
      m_coolDown = 0.0f;
    }
    // The block is also set in the call that ends the cool-down. The counters are zero by then, so
    // the following call takes the normal path and lifts it.
    m_continuousBlock = 1;
    return;
  }
  // A pause in the rumble ends the run once it exceeds the gap limit. A gap of 0.3 s is bridged
  // and itself adds 0.3 s to the run, while one past 0.5 s sets the run back to 0.
  if (m_vibrating && !motorOn) {
    m_gapTime += seconds;
    if (m_gapTime > kGapLimit) {
      m_vibrating = 0;
      m_gapTime = 0.0f;
    }
  } else {
    m_gapTime = 0.0f;
  }
  if (motorOn || m_vibrating) {
    m_continuousTime += seconds;
    if (m_continuousTime > kContinuousLimit) {
      m_continuousBlock = 1;
    } else {
      m_vibrating = 1;
      m_continuousBlock = 0;
    }
  } else {
    m_continuousTime = 0.0f;
    m_continuousBlock = 0;
  }
}

// Ramps are evaluated afresh at the start of a pulse, so their strength changes in steps of one
// pulse.
void CGcDevice::StartPulse(ActuatorEffect& fx) {
  int level = fx.effect == 1 || fx.effect == 2 ? RampLevel(fx) : int(fx.level);
  // Near the top the pulse becomes solid: the off time comes out as 0, and UpdateActuators then
  // sends no stop between pulses.
  if (level > 230) level = 255;
  if (level < 25) level = 0;
  fx.onTime = float(level) / kPulseLevelPerSecond;
  fx.offTime = kPulseSeconds - fx.onTime;
  fx.motorOn = 1;
}

// One step handles the guard, the pause, the effect's remaining time and the current pulse, in
// that order. Just the first actuator is stepped, and the motor command comes last, when the
// guard's verdict and the new motor flag are both known.
void CGcDevice::UpdateActuators(float dt) {
  if (m_port == kNoGamePort) return;
  const PADStatus* status = PAD_getdataptr(m_port);
  // A sample that failed leaves the rumble as it is for this frame.
  if (!status || status->err != PAD_ERR_NONE) return;
  const float t = dt * IControlled::kSecondsPerFrame;
  ActuatorEffect& fx = m_actuators[0];
  // The guard counts on while paused or idle, so that a cool-down ends on time.
  DetectContinuousVibration(t);
  // Clearing the flag makes the stop go out once per pause. The effect's times stand still
  // meanwhile, and the motor comes back with the next pulse after the pause.
  if (g_PauseScreen.m_pauseType) {
    if (fx.motorOn) {
      fx.motorOn = 0;
      PADControlMotor(m_port, PAD_MOTOR_STOP_HARD);
    }
    return;
  }
  if (!fx.active) return;
  bool changed = false;
  // The end is judged by the time left before this step, so an effect whose time runs out here
  // ends in the next update, and one started with a duration of 0 ends in its first.
  const float before = fx.remaining;
  fx.remaining -= t;
  if (before <= 0.0f || fx.effect == 0) {
    fx.motorOn = 0;
    fx.active = 0;
    changed = true;
  } else if (fx.onTime > 0.0f) {
    fx.onTime -= t;
    if (fx.onTime <= 0.0f) {
      fx.onTime = 0.0f;
      // A pulse without an off part keeps the motor running, which avoids a stop and restart
      // between solid pulses.
      if (fx.offTime > 0.0f) {
        fx.motorOn = 0;
        changed = true;
      }
    }
  } else {
    fx.offTime -= t;
    if (fx.offTime <= 0.0f) {
      StartPulse(fx);
      changed = true;
    }
  }
  // While blocked, the stop is repeated in each update that has an active effect. The effect
  // itself keeps running down, so it may be over before the block lifts.
  if (m_continuousBlock) {
    PADControlMotor(m_port, PAD_MOTOR_STOP_HARD);
  } else if (changed) {
    // A command goes out just when the motor flag was set or cleared above. A requested stop
    // brakes hard, while an effect that ran out or a pulse's off part uses the plain stop.
    PADControlMotor(m_port, fx.motorOn ? PAD_MOTOR_RUMBLE : fx.effect == 0 ? PAD_MOTOR_STOP_HARD : PAD_MOTOR_STOP);
  }
}

// --- CDeviceManager --------------------------------------------------------------------------

void CDeviceManager::CountDevices() {
  // Counting ends at the first gap: with ports 0, -1, 2, -1 the result is 1, and device 2 is
  // neither refreshed nor driven by the manager's loops.
  m_numDevices = 0;
  while (m_numDevices < kMaxDevices && m_devices[m_numDevices].GetPort() != kNoGamePort) ++m_numDevices;
}

// The port must be set before the refresh, which samples it, and the reset between them clears
// what the former port left. A port outside 0-3 unbinds the device.
void CDeviceManager::SetGamePort(int device, int8_t port) {
  if (device < 0 || device >= kMaxDevices) return;
  CGcDevice& d = m_devices[device];
  d.SetPort(port >= 0 && port < CGcDevice::MAX_NUM_PORTS ? port : kNoGamePort);
  d.Reset();
  d.Update();
  CountDevices();
}

int CDeviceManager::GetPortNum(int device) const {
  return device >= 0 && device < kMaxDevices ? m_devices[device].GetPort() : kNoGamePort;
}

const PadInputState* CDeviceManager::GetDeviceState(int device) const {
  return device >= 0 && device < kMaxDevices ? m_devices[device].GetInputState() : nullptr;
}

bool CDeviceManager::IsActive(int8_t port) const {
  return port >= 0 && port < CGcDevice::MAX_NUM_PORTS && g_port_state_cur[port] == kPortController;
}

int32_t CDeviceManager::GetCurrentState(int8_t port) const {
  return port >= 0 && port < CGcDevice::MAX_NUM_PORTS ? g_port_state_cur[port] : -1;
}

EVENT_ENTRY* CDeviceManager::GetEventTable(int device) {
  return device >= 0 && device < kMaxDevices ? m_devices[device].GetEventTable() : nullptr;
}

const EVENT_ENTRY* CDeviceManager::GetEventTable(int device) const {
  return device >= 0 && device < kMaxDevices ? m_devices[device].GetEventTable() : nullptr;
}

void CDeviceManager::Update() {
  // Several updates within one retrace share one sample.
  const uint32_t retrace = VIGetRetraceCount();
  // The extra flag makes the very first call sample the pads even if the retrace count still
  // equals the initial 0.
  if (!m_latchedOnce || retrace != m_lastLatchRetrace) {
    PAD_update();
    m_lastLatchRetrace = retrace;
    m_latchedOnce = true;
  }
  // The copy has to finish before the loop below changes the current states, or a change would be
  // lost.
  for (int port = 0; port < CGcDevice::MAX_NUM_PORTS; ++port) g_port_state_prev[port] = g_port_state_cur[port];
  for (int port = 0; port < CGcDevice::MAX_NUM_PORTS; ++port) {
    if (!PAD_active(port)) {
      g_port_state_cur[port] = kPortEmpty;
      continue;
    }
    if (g_port_state_cur[port] == kPortEmpty) {
      // A controller newly seen: its rumble stopped and the device of its number reset.
      m_devices[port].StopActuators();
      m_devices[port].Reset();
    }
    // Set after the test for an empty port, since that test recognises a new controller by the old
    // value.
    g_port_state_cur[port] = kPortController;
  }
  for (int device = 0; device < m_numDevices; ++device) {
    CGcDevice& d = m_devices[device];
    d.Update();
    if (d.GetPort() != kNoGamePort && !PAD_active(d.GetPort())) g_port_state_cur[d.GetPort()] = kPortEmpty;
  }
  int controllers = 0;
  bool differs = false;
  for (int port = 0; port < CGcDevice::MAX_NUM_PORTS; ++port) {
    differs |= g_port_state_cur[port] != g_port_state_prev[port];
    controllers += g_port_state_cur[port] == kPortController;
  }
  // The flag is raised here and cleared by CInputManager::CheckControllers. It is raised again in
  // each update while the count of controllers differs from the bound devices, for example two
  // pads with one device, or while there is no controller.
  if (differs || controllers != m_numDevices || controllers == 0) m_controllersChanged = 1;
}

void CDeviceManager::UpdateActuators(float dt) {
  for (int device = 0; device < m_numDevices; ++device) m_devices[device].UpdateActuators(dt);
}

// A device outside 0-3 is ignored, and the result is 1 even then.
int CDeviceManager::SetActuatorState(int device, uint8_t effect, uint8_t actuator, float level, float duration) {
  if (device >= 0 && device < kMaxDevices) m_devices[device].SetActuatorFX(effect, actuator, level, duration);
  return 1;
}
