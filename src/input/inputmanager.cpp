// Holds only what start-up, the level loading and frame loops, the level movies, the gag
// actions and the multiplayer round call so far.
#include "input/inputmanager.h"

#include <algorithm>
#include <cstdlib>

#include "corelib/pad.h"
#include "game_logic/gamesettings.h"
#include "platform/pad/pad.h"

// Built-in pairs {event, key}; a key is a mask over the game's button word.
KEYMAP g_keymap[KEYMAP_PAIRS] = {
    {0, 13},     {12, 18},    {13, 17},  {14, 15},  {15, 16},  {16, 8},   {17, 4},     {18, 1},     {210, 1},
    {21, 32},    {23, 0},     {24, 16},  {25, 15},  {26, 2},   {211, 1},  {216, 1536}, {212, 384},  {213, 13},
    {214, 2048}, {215, 2},    {33, 256}, {34, 128}, {35, 512}, {36, 13},  {37, 512},   {38, 1024},  {39, 256},
    {40, 128},   {19, 16},    {20, 64},  {27, 256}, {31, 256}, {32, 256}, {137, 2048}, {139, 256},  {140, 128},
    {141, 512},  {142, 1024}, {143, 8},  {144, 1},  {145, 4},  {146, 2},  {147, 64},   {148, 32},   {149, 64},
    {150, 32},   {152, 16},   {156, 17}, {157, 18}, {158, 15}, {159, 16}, {160, 20},   {0xffff, 0},
};

namespace {

// The pairs every multiplayer player's map starts with.
constexpr KEYMAP kConfigPairs[] = {
    {0, 13},   {137, 2048}, {139, 256}, {140, 128}, {141, 512}, {142, 1024}, {143, 8},  {144, 1},
    {145, 4},  {146, 2},    {147, 64},  {148, 32},  {149, 64},  {150, 32},   {152, 16}, {156, 17},
    {157, 18}, {158, 15},   {159, 16},  {12, 18},   {15, 16},   {14, 15},    {13, 17},  {16, 8},
    {17, 4},   {18, 1},     {210, 1},   {21, 32},   {22, 8},    {27, 16},    {23, 64},  {24, 4},
    {25, 8},   {26, 2},     {33, 256},  {34, 128},  {35, 512},  {36, 13},    {37, 512}, {38, 1024},
    {39, 256}, {40, 128},   {30, 8},    {31, 256},  {32, 256},  {29, 13},    {160, 20}, {0xffff, 0},
};

}  // namespace

KEYMAP g_config_keymap[4][KEYMAP_PAIRS] = {};
CInputManager g_inputMgr;

namespace {

// Every bit of the button word, whether or not a button sits on it.
constexpr uint32_t kAnyButton = 0xffff;
constexpr float kSecondsPerFrame = 1.0f / 59.94f;
constexpr uint16_t kEndOfMap = 0xffff;
constexpr uint16_t kUnbound = 0xffff;
// An analog trigger past this reads as its button.
constexpr int kTriggerButtonThreshold = 25;

// Event flags of the master table.
constexpr uint8_t kAnalog = 0x01;
constexpr uint8_t kEdge = 0x02;
constexpr uint8_t kCentred = 0x04;
constexpr uint8_t kChord = 0x10;

struct EventFlagRange {
  uint8_t first, last, flags;
};

// The flags every device's events start with; events not listed are level-sensitive buttons.
constexpr EventFlagRange kMasterEventTable[] = {
    {0, 0, kEdge | kChord},
    {5, 8, kEdge},
    {11, 11, kEdge},
    {12, 15, kAnalog | kCentred},
    {16, 18, kEdge},
    {20, 20, kEdge},
    {22, 22, kEdge},
    {23, 23, kAnalog},
    {24, 25, kAnalog | kCentred},
    {26, 28, kEdge},
    {29, 29, kChord},
    {31, 32, kEdge},
    {35, 35, kEdge},
    {36, 36, kEdge | kChord},
    {37, 40, kEdge},
    {41, 46, 0x0d},
    {47, 47, kEdge},
    {48, 50, 0x0d},
    {51, 62, kEdge},
    {63, 74, kAnalog},
    {75, 75, kEdge},
    {79, 109, kEdge},
    {110, 115, kAnalog | kCentred},
    {116, 124, kEdge},
    {126, 137, kEdge},
    {138, 138, kEdge | kChord},
    {139, 148, kEdge},
    {151, 155, kEdge},
    {156, 160, kAnalog | kCentred},
    {161, 168, kEdge},
    {169, 172, kAnalog | kCentred},
    {173, 173, kEdge},
    {177, 177, kEdge},
    {178, 179, kAnalog},
    {180, 184, kEdge},
    {185, 186, kAnalog},
    {187, 187, kEdge},
    {188, 191, kAnalog | kCentred},
    {192, 197, kEdge},
    {198, 199, kAnalog},
    {200, 209, kEdge},
    {211, 212, kEdge},
    {213, 213, kEdge | kChord},
    {214, 220, kEdge},
    {227, 230, 0x0d},
    {231, 236, kEdge},
};

uint8_t MasterFlags(int event) {
  for (const EventFlagRange& r : kMasterEventTable) {
    if (event >= r.first && event <= r.last) return r.flags;
  }
  return 0;
}

// The console's button bits in the game's order.
struct ButtonBit {
  uint16_t pad, game;
};
constexpr ButtonBit kButtonBits[] = {
    {PAD_BUTTON_A, 0x0001},     {PAD_BUTTON_B, 0x0002},     {PAD_BUTTON_X, 0x0004},  {PAD_BUTTON_Y, 0x0008},
    {PAD_TRIGGER_Z, 0x0010},    {PAD_BUTTON_DOWN, 0x0080},  {PAD_BUTTON_UP, 0x0100}, {PAD_BUTTON_LEFT, 0x0200},
    {PAD_BUTTON_RIGHT, 0x0400}, {PAD_BUTTON_START, 0x0800},
};
constexpr uint16_t kGameTriggerR = 0x0020;
constexpr uint16_t kGameTriggerL = 0x0040;

// The button word of a port's latched sample; the triggers from their analog values.
uint16_t GameButtons(const PADStatus& status) {
  uint16_t word = 0;
  for (const ButtonBit& b : kButtonBits) {
    if (status.button & b.pad) word |= b.game;
  }
  if (status.triggerRight > kTriggerButtonThreshold) word |= kGameTriggerR;
  if (status.triggerLeft > kTriggerButtonThreshold) word |= kGameTriggerL;
  return word;
}

// The sample of a port in the game's form: byte 2 + k is what an analog event of key k reads.
// Bytes 0 and 1 (the button word) are read through GameButtons.
constexpr int kNumStateBytes = 27;
constexpr int kFirstAnalogByte = 2;
constexpr int kMaxAnalogKey = kNumStateBytes - 1 - kFirstAnalogByte;
// Analog keys above this are the D-pad and trigger half axes, whose values are doubled.
constexpr uint16_t kLastFullAxisKey = 18;
constexpr int kAxisCentre = 128;

struct StickShape {
  float diagonalPush;  // share of the smaller axis added to both, squaring the octagonal gate
  float limit;         // the deflection that reads as full
};
constexpr StickShape kMainStick = {31.0f / 41.0f, 72.0f};
constexpr StickShape kCStick = {27.0f / 32.0f, 59.0f};

// An axis pushed away from zero and normalised to -1..1.
float ShapedAxis(float value, float push, float limit) {
  const float pushed = value < 0.0f ? value - push : value + push;
  if (pushed >= limit) return 1.0f;
  if (pushed <= -limit) return -1.0f;
  return pushed / limit;
}

void ShapeStick(int8_t x, int8_t y, const StickShape& shape, float& outX, float& outY) {
  const float fx = x;
  const float fy = y;
  const float push = std::min(std::abs(fx), std::abs(fy)) * shape.diagonalPush;
  outX = ShapedAxis(fx, push, shape.limit);
  outY = ShapedAxis(fy, push, shape.limit);
}

// Centre 128; Y is flipped so that up gives low values.
uint8_t AxisXByte(float v) { return uint8_t(int((v + 1.0f) * 127.0f + 1.0f)); }
uint8_t AxisYByte(float v) { return uint8_t(int((1.0f - v) * 127.0f + 1.0f)); }
uint8_t FullDeflection(float v) { return uint8_t(int8_t(int(v))); }
uint8_t Pressed(const PADStatus& status, uint16_t bit) { return (status.button & bit) ? 255 : 0; }
uint8_t HalfAbout128(int delta) { return uint8_t((delta >> 1) + kAxisCentre); }
// Rounds toward zero, unlike HalfAbout128: an odd negative delta comes out one higher.
uint8_t HalvedAbout128(int delta) { return uint8_t(delta / 2 + kAxisCentre); }

void BuildStateBytes(const PADStatus& status, uint8_t (&out)[kNumStateBytes]) {
  float x, y, cx, cy;
  ShapeStick(status.stickX, status.stickY, kMainStick, x, y);
  ShapeStick(status.substickX, status.substickY, kCStick, cx, cy);
  const int left = status.triggerLeft;
  const int right = status.triggerRight;
  const auto held = [&](uint16_t bit) { return (status.button & bit) ? 1 : 0; };
  out[0] = out[1] = 0;
  out[2] = status.triggerLeft;
  out[3] = status.triggerRight;
  out[4] = FullDeflection(cx);
  out[5] = FullDeflection(cy);
  out[6] = FullDeflection(x);
  out[7] = FullDeflection(y);
  const uint16_t buttons[] = {PAD_TRIGGER_Z,   PAD_BUTTON_A,    PAD_BUTTON_B,    PAD_BUTTON_X,    PAD_BUTTON_Y,
                              PAD_BUTTON_UP,   PAD_BUTTON_DOWN, PAD_BUTTON_LEFT, PAD_BUTTON_RIGHT};
  for (int i = 0; i < 9; ++i) out[8 + i] = Pressed(status, buttons[i]);
  out[17] = AxisXByte(cx);
  out[18] = AxisYByte(cy);
  out[19] = AxisXByte(x);
  out[20] = AxisYByte(y);
  out[21] = uint8_t((held(PAD_BUTTON_RIGHT) - held(PAD_BUTTON_LEFT)) * 127 + kAxisCentre);
  out[22] = uint8_t((held(PAD_BUTTON_DOWN) - held(PAD_BUTTON_UP)) * 127 + kAxisCentre);
  out[26] = HalfAbout128(right - left);
  // Without trigger difference the half axis follows the C stick.
  out[23] = out[26] == kAxisCentre ? HalvedAbout128(out[17] - kAxisCentre) : out[26];
  out[24] = HalfAbout128(left);
  out[25] = HalfAbout128(right);
}

// The value of an analog event bound to that key; 0 for a key past the sample.
int32_t AnalogValue(const uint8_t (&state)[kNumStateBytes], uint16_t key, bool centred) {
  if (key > kMaxAnalogKey) return 0;
  int32_t value = state[kFirstAnalogByte + key];
  if (centred) value -= kAxisCentre;
  if (key > kLastFullAxisKey) value *= 2;
  return centred ? std::clamp(value, -127, 127) : std::clamp(value, 0, 255);
}

bool ValidPad(int pad) { return pad >= 0 && pad < CInputManager::kNumPads; }

bool Multiplayer() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

void CopyPairs(KEYMAP* map) {
  int i = 0;
  for (const KEYMAP& pair : kConfigPairs) map[i++] = pair;
}

// The configured maps are filled before anything can read them.
const bool s_configMapsFilled = [] {
  for (auto& map : g_config_keymap) CopyPairs(map);
  return true;
}();

}  // namespace

void CInputManager::Init() { m_keymap = nullptr; }

void CInputManager::SetKeymap(int device, KEYMAP* keymap) {
  if (!Multiplayer()) {
    m_keymap = keymap;
  } else if (ValidPad(device)) {
    m_deviceKeymap[device] = keymap;
  }
}

const KEYMAP* CInputManager::GetKeymap(int device) const {
  if (!ValidPad(device)) return nullptr;
  return Multiplayer() ? m_deviceKeymap[device] : m_keymap;
}

void CInputManager::CountDevices() {
  m_numDevices = 0;
  while (m_numDevices < kNumPads && m_port[m_numDevices] != kNoPort) ++m_numDevices;
}

void CInputManager::SetController(int device, int port) {
  if (!ValidPad(device)) return;
  m_port[device] = ValidPad(port) ? port : kNoPort;
  for (Event& e : m_events[device]) e = Event{};
  CountDevices();
}

void CInputManager::SetSPLockedPort(int port) {
  SetController(0, port);
  for (int device = 1; device < kNumPads; ++device) SetController(device, kNoPort);
}

int CInputManager::GetPortNum(int device) const { return ValidPad(device) ? m_port[device] : kNoPort; }

int CInputManager::CheckControllers(bool onlyIfChanged) {
  if (onlyIfChanged && !m_controllersChanged) return m_numDevices;
  int device = 0;
  for (int port = 0; port < kNumPads; ++port) {
    if (PAD_active(port)) SetController(device++, port);
  }
  while (device < kNumPads) SetController(device++, kNoPort);
  m_controllersChanged = false;
  return m_numDevices;
}

void CInputManager::ReadEvents(int device) {
  Event* events = m_events[device];
  const int port = m_port[device];
  const PADStatus* status = port != kNoPort && PAD_active(port) ? PAD_getdataptr(port) : nullptr;
  if (!status) {
    for (int i = 0; i < kNumEvents; ++i) events[i] = Event{};
    return;
  }
  for (int i = 0; i < kNumEvents; ++i) events[i].value = 0;
  const KEYMAP* map = GetKeymap(device);
  if (!map) return;
  const uint16_t held = GameButtons(*status);
  uint8_t state[kNumStateBytes];
  BuildStateBytes(*status, state);
  for (int i = 0; i < KEYMAP_PAIRS && map[i].event != kEndOfMap; ++i) {
    const int event = map[i].event;
    if (event >= kNumEvents) continue;
    const uint8_t flags = MasterFlags(event);
    const uint16_t key = map[i].button;
    int32_t value = 0;
    if (key != kUnbound && (flags & kAnalog)) {
      value = AnalogValue(state, key, (flags & kCentred) != 0);
    } else if (key != kUnbound) {
      value = (flags & kChord) ? ((held & key) == key && key != 0) : ((held & key) != 0);
    }
    if (flags & kEdge) {
      const int32_t before = events[event].previous;
      events[event].previous = value;
      value = (value != 0 && before == 0) ? 1 : 0;
    }
    events[event].value = value;
  }
}

void CInputManager::Update(float dt) {
  PAD_update();
  bool changed = false;
  for (int port = 0; port < kNumPads; ++port) {
    const bool active = PAD_active(port) != 0;
    changed |= active != m_portActive[port];
    m_portActive[port] = active;
  }
  if (changed) m_controllersChanged = true;
  for (int device = 0; device < m_numDevices; ++device) ReadEvents(device);
  for (int pad = 0; pad < kNumPads; ++pad) {
    Feedback& f = m_feedback[pad];
    if (f.left <= 0.0f) continue;
    f.left -= dt * kSecondsPerFrame;
    if (f.left > 0.0f) continue;
    f.left = 0.0f;
    PADControlMotor(pad, PAD_MOTOR_STOP);
  }
}

float CInputManager::NormalizeAxis(int value) {
  const float scaled = static_cast<float>(value) * CNTRL_NORMALIZER;
  return std::clamp(scaled, -1.0f, 1.0f);
}

int CInputManager::GetValue(int device, int event, unsigned /*controlSlot*/, int /*mode*/) const {
  if (!ValidPad(device) || m_port[device] == kNoPort || event < 0 || event >= kNumEvents) return 0;
  return m_events[device][event].value;
}

void CInputManager::SetValueForTest(int device, int event, int value) {
  if (!ValidPad(device) || event < 0 || event >= kNumEvents) return;
  m_events[device][event].value = value;
}

void CInputManager::Reset() {
  for (auto& device : m_events) {
    for (Event& e : device) e = Event{};
  }
}

void CInputManager::SetBlockVibrations(bool block, int pad) {
  if (ValidPad(pad)) m_blocked[pad] = block;
}

void CInputManager::SetFeedback(int pad, int motorSet, int motor, float strength, float seconds) {
  if (!ValidPad(pad)) return;
  Feedback& f = m_feedback[pad];
  f = Feedback{motorSet, motor, strength, seconds, 0.0f};
  const bool rumble = strength > 0.0f && seconds > 0.0f && !m_blocked[pad];
  if (rumble) f.left = seconds;
  PADControlMotor(pad, rumble ? PAD_MOTOR_RUMBLE : PAD_MOTOR_STOP);
}

const CInputManager::Feedback* CInputManager::GetFeedback(int pad) const {
  return ValidPad(pad) ? &m_feedback[pad] : nullptr;
}

bool CInputManager::GetInputAnyDevice() const {
  if (PAD_scan(kAnyButton) != 0) return true;
  for (int device = 0; device < kNumPads; ++device) {
    for (int event = kFirstStickEvent; event <= kLastStickEvent; ++event) {
      if (GetValue(device, event, 0, 0) != 0) return true;
    }
  }
  return false;
}
bool CInputManager::IsReady(int pad) { return PAD_active(pad) != 0; }
void CInputManager::Unload() {}
