// The input manager: key maps, controller assignment and rumble requests over the devices.
#include "input/inputmanager.h"

#include <algorithm>
#include <new>

#include "corelib/pad.h"
#include "corelib/sysprint.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "system/alloc.h"
#include "userinterface/pausemenu.h"
#include "userinterface/vyx/mpuihandler.h"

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

// One map per device, used in multiplayer. SetGameControllerConfiguration writes the chosen
// bindings into the device's own map, so players can differ, while single player shares g_keymap.
KEYMAP g_config_keymap[4][KEYMAP_PAIRS] = {};
CInputManager g_inputMgr;

namespace {

// Every bit of the button word, whether or not a button sits on it.
constexpr uint32_t kAnyButton = 0xffff;
// Compared with a pair's event to end a map, whereas kUnbound has the same value but is compared
// with a pair's key.
constexpr uint16_t kEndOfMap = 0xffff;
constexpr uint16_t kUnbound = 0xffff;
constexpr int kPadAxisCentre = 128;
// Analog keys above this are the D-pad and trigger half axes, whose values are doubled.
constexpr uint16_t kLastFullAxisKey = 18;
// The settings bit that keeps the front end from reassigning the controllers.
constexpr uint32_t kKeepControllerAssignment = 0x400000;

bool ValidDevice(int device) { return device >= 0 && device < CInputManager::kNumPads; }

// Without core settings the answer is false, so callers fall back to the single-player map.
bool Multiplayer() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

// Copies the closing pair as well, which ReadEvents needs to find the end. There is no bounds
// check, so kConfigPairs must not grow beyond KEYMAP_PAIRS.
void CopyPairs(KEYMAP* map) {
  int i = 0;
  for (const KEYMAP& pair : kConfigPairs) map[i++] = pair;
}

// The configured maps are filled before anything can read them.
const bool s_configMapsFilled = [] {
  for (auto& map : g_config_keymap) CopyPairs(map);
  return true;
}();

// The value of an analog event bound to that key; 0 for a key past the state.
int32_t AnalogValue(const PadInputState& state, uint16_t key, bool centred) {
  if (key >= PadInputState::kNumAnalogKeys) return 0;
  // A full stick byte of 255 gives 127 when centred. A trigger pulled to 100 is stored in its half
  // axis as 178; taking off 128 leaves 50, and doubling restores 100. The clamp catches what the
  // doubling pushes past the range, and the -128 that a byte of 0 would give.
  int32_t value = state.bytes[key];
  if (centred) value -= kPadAxisCentre;
  if (key > kLastFullAxisKey) value *= 2;
  return centred ? std::clamp(value, -127, 127) : std::clamp(value, 0, 255);
}

int32_t KeyValue(const PadInputState& state, uint8_t flags, uint16_t key) {
  // This test must come first, because as a mask the unbound key has every bit set and would match
  // whichever button is held.
  if (key == kUnbound) return 0;
  if (flags & EVENT_ANALOG) return AnalogValue(state, key, (flags & EVENT_CENTRED) != 0);
  // Event 0 has key 13, the bits of A, X and Y, and is on while those three are held together.
  // Without the chord flag one bit is enough: key 1536 of event 216 answers to left or right. The
  // test for 0 stops an empty mask from counting as held.
  if (flags & EVENT_CHORD) return (state.buttons & key) == key && key != 0;
  return (state.buttons & key) != 0;
}

// The front end assigns the controllers itself while no pad is locked and the settings allow.
bool FrontEndAssignsControllers() {
  // The core settings are tested before they are dereferenced further down.
  if (!g_GameSettings.Core() || !g_GameSettings.CurrentLevelIsShell()) return false;
  if (!Game::s_Game.GetGameFlow().m_inLevel) return false;  // loading or leaving the shell
  const SCoreGameSettings& core = *g_GameSettings.Core();
  return core.m_lockedPad == SCoreGameSettings::kNoLockedPad && !(core.m_gameFlags & kKeepControllerAssignment);
}

}  // namespace

// The clamp holds the result at full deflection when the scaled value overshoots.
float CInputManager::NormalizeAxis(int value) {
  const float scaled = static_cast<float>(value) * CNTRL_NORMALIZER;
  return std::clamp(scaled, -1.0f, 1.0f);
}

CInputManager::CInputManager() = default;

// The handlers are members of this object, so they are unregistered before they go away with it.
// The definitions need no destructor calls, as they hold plain data, and freeing the block is
// enough.
CInputManager::~CInputManager() {
  Velmora::ResourceManager::Unregister(m_configHandler);
  Velmora::ResourceManager::Unregister(m_tuningHandler);
  ZNK_free(m_definitions);
}

void CInputManager::Init() {
  m_keymap = nullptr;
  Velmora::ResourceManager::Register(m_configHandler, Velmora::ResourceManager::Id("ControllerConfigType"));
  Velmora::ResourceManager::Register(m_tuningHandler, Velmora::ResourceManager::Id("ControllerTuningType"));
}

// The devices' configuration indices are not touched. With no places allocated StoredDefinition
// returns null for them, so a device simply has no definition until new ones are loaded.
void CInputManager::Unload() {
  ZNK_free(m_definitions);
  m_definitions = nullptr;
  m_allocatedDefinitions = 0;
  m_numDefinitions = 0;
  m_configHandler.Unload();
}

// --- controller definitions ---------------------------------------------------------------------

void CInputManager::AllocateDefinitions(int count) {
  // The old definitions go first, even when the count is 0 or the allocation then fails, so
  // pointers obtained from StoredDefinition are no longer valid after this call.
  ZNK_free(m_definitions);
  m_definitions = nullptr;
  m_allocatedDefinitions = 0;
  m_numDefinitions = 0;
  if (count <= 0) return;
  void* block = ZNK_alloc(ZNK_LABEL, sizeof(CGameControllerDef) * size_t(count), ZNK_ALLOC_STD);
  if (!block) {
    SysPrintMsg("CInputManager: no memory for %d controller definitions\n", count);
    return;
  }
  m_definitions = static_cast<CGameControllerDef*>(block);
  // The block is raw memory, so the definitions are constructed in place. That gives them the
  // index -1, by which StoredDefinition recognises a place not yet filled.
  for (int i = 0; i < count; ++i) new (&m_definitions[i]) CGameControllerDef();
  m_allocatedDefinitions = count;
}

// Returns 1 when the definition was stored and 0 when it was dropped. Room must have been made
// with AllocateDefinitions beforehand, or the first test refuses it.
int CInputManager::_AddGameControllerDef(const CGameControllerDef& def) {
  if (m_numDefinitions >= m_allocatedDefinitions) return 0;
  // The index says where the definition goes; one outside the room allocated has no place.
  if (def.m_index < 0 || def.m_index >= m_allocatedDefinitions) {
    SysPrintMsg("CInputManager: controller configuration %d dropped: its index %d is not below %d\n", def.m_resource,
                def.m_index, m_allocatedDefinitions);
    return 0;
  }
  m_definitions[def.m_index] = def;
  ++m_numDefinitions;
  return 1;
}

const CGameControllerDef* CInputManager::StoredDefinition(int configuration) const {
  if (configuration < 0 || configuration >= m_allocatedDefinitions) return nullptr;
  const CGameControllerDef& def = m_definitions[configuration];
  // A filled place holds its own position as its index, so an empty one, at -1, fails the
  // comparison.
  return def.m_index == configuration ? &def : nullptr;
}

const CGameControllerDef* CInputManager::GetCurrentControllerDefinition(int device) const {
  return ValidDevice(device) ? StoredDefinition(m_configIndex[device]) : nullptr;
}

// Turns the definition's bindings into 18 key values, one per control slot, and has them written
// into the key map in use. The slot bindings are stored in the definition itself, so devices that
// choose the same configuration share them.
void CInputManager::SetGameControllerConfiguration(int configuration, int device) {
  if (!ValidDevice(device)) return;
  if (!StoredDefinition(configuration)) {
    SysPrintMsg("CInputManager: no controller configuration %d; device %d keeps its bindings\n", configuration, device);
    return;
  }
  CGameControllerDef& def = m_definitions[configuration];
  // Left uninitialised on purpose of the loop below: the rows of g_ControlEvents name slots 0 to
  // 17 once each, so the loop fills the whole array. A row removed there would leave a slot
  // undefined.
  be<int16_t> values[kNumControlSlots];
  for (const ControlEvent& row : g_ControlEvents) {
    const int value = def.LookupKey(row.action);
    values[row.slot] = int16_t(value);
    // An action without a usable key keeps its slot as it was. A slot at -1 makes
    // IsEventValidInMode allow it in whatever mode.
    if (value != -1) def.SetEventMapEntry(row.slot, row.action);
  }
  CGameSettings::ButtonArrayToKeymap(values, Multiplayer() ? g_config_keymap[device] : g_keymap);
  // Must precede the call below, which finds the definition through this index.
  m_configIndex[device] = int16_t(configuration);
  UpdateButtonEventTypes(device);
}

void CInputManager::UpdateButtonEventTypes(int device) {
  if (!GetEventTable(device) || m_numDefinitions == 0) return;
  for (const ControlEvent& row : g_ControlEvents) UpdateEventKeyType(row.action, row.event, device);
}

// Matches an event's flags to the kind of key now bound to it, so that KeyValue reads the key as a
// byte index or as a button mask. Aim, event 23, starts as analog in the master table; bound to a
// plain button it loses that bit, while its other flags, such as edge or chord, survive.
void CInputManager::UpdateEventKeyType(uint32_t action, int event, int device) {
  EVENT_ENTRY* events = GetEventTable(device);
  const CGameControllerDef* def = GetCurrentControllerDefinition(device);
  if (!events || !def || event < 0 || event >= kNumEvents) return;
  uint8_t& flags = events[event].flags;
  flags &= uint8_t(~(EVENT_ANALOG | EVENT_CENTRED));
  // A missing binding comes back as -1 and turns into 0xFFFFFFFF, which is in neither key list, so
  // the event is treated as a button.
  const uint32_t key = uint32_t(def->LookupXDDKeyCRC(action));
  if (CGameControllerDef::IsAnalogAxis(key)) {
    flags |= EVENT_ANALOG | EVENT_CENTRED;
  } else if (CGameControllerDef::IsAnalog(key)) {
    flags |= EVENT_ANALOG;
  }
}

// Keeps the pointer and copies nothing, so the map must outlive its use here. In single player the
// device number is ignored.
void CInputManager::SetKeymap(int device, KEYMAP* keymap) {
  if (!Multiplayer()) {
    m_keymap = keymap;
  } else if (ValidDevice(device)) {
    m_deviceKeymap[device] = keymap;
  }
}

const KEYMAP* CInputManager::GetKeymap(int device) const {
  if (!ValidDevice(device)) return nullptr;
  return Multiplayer() ? m_deviceKeymap[device] : m_keymap;
}

void CInputManager::SetSPLockedPort(int port) {
  SetController(0, port);
  for (int device = 1; device < kNumPads; ++device) SetController(device, kNoPort);
}

// Hands out devices from 0 upward: the slots' pads first in the multiplayer shell, then the
// remaining active ports in ascending order, then no port for the rest. With slot pads 2 and 0 and
// four active ports, the devices get 2, 0, 1 and 3.
void CInputManager::AssignControllers() {
  bool taken[CGcDevice::MAX_NUM_PORTS] = {};
  int device = 0;
  if (CMPUIHandler::m_bIsMPShell && g_GameSettings.Core()) {
    // The players' slots keep their pads, in slot order.
    const int slots = std::min<int>(g_GameSettings.GetNumPlayers(), kNumPads);
    for (int slot = 0; slot < slots; ++slot) {
      const int pad = g_GameSettings.GetSlotPad(slot);
      SetController(device++, pad);
      // Marks the pad so that the loop below does not give the same port to a second device. A
      // slot without a valid pad still uses up its device number.
      if (pad >= 0 && pad < CGcDevice::MAX_NUM_PORTS) taken[pad] = true;
    }
  }
  for (int port = 0; port < CGcDevice::MAX_NUM_PORTS && device < kNumPads; ++port) {
    if (!taken[port] && IsActive(int8_t(port))) SetController(device++, port);
  }
  while (device < kNumPads) SetController(device++, kNoPort);
}

// With false it reassigns regardless; with true it waits for the flag that CDeviceManager::Update
// raises. The result is the device count after the assignment.
int CInputManager::CheckControllers(bool onlyIfChanged) {
  if (!onlyIfChanged || m_controllersChanged) {
    AssignControllers();
    m_controllersChanged = 0;
  }
  return m_numDevices;
}

bool CInputManager::IsAnyControllerAttached() const {
  for (int port = 0; port < GetNumPorts(); ++port) {
    if (IsActive(int8_t(port))) return true;
  }
  return false;
}

// Walks the key map pair by pair and writes the result into the event table, from which GetValue
// answers until the next update. An event that has no pair in the map stays at 0.
void CInputManager::ReadEvents(int device) {
  EVENT_ENTRY* events = GetEventTable(device);
  if (!events) return;
  const PadInputState* state = GetDeviceState(device);
  if (!state) {
    // The previous values are cleared too, so a button held when the pad returns counts as a new
    // press.
    for (int i = 0; i < kNumEvents; ++i) events[i].value = events[i].previous = 0;
    return;
  }
  // The previous values are kept here, as the edge test below compares against them.
  for (int i = 0; i < kNumEvents; ++i) events[i].value = 0;
  if (Multiplayer()) m_keymap = m_deviceKeymap[device];
  const KEYMAP* map = m_keymap;
  if (!map) return;
  for (int i = 0; i < KEYMAP_PAIRS && map[i].event != kEndOfMap; ++i) {
    if (map[i].event >= kNumEvents) continue;
    EVENT_ENTRY& e = events[map[i].event];
    int32_t value = KeyValue(*state, e.flags, map[i].button);
    if (e.flags & EVENT_EDGE) {
      // The raw value is remembered rather than the edge, so a button held for two updates and
      // then released gives 1, 0, 0.
      const int32_t before = e.previous;
      e.previous = value;
      value = (value != 0 && before == 0) ? 1 : 0;
    }
    e.value = value;
  }
}

void CInputManager::Update(float dt) {
  CDeviceManager::Update();
  // Reassignment can change ports and the device count, so it comes after the ports are polled and
  // before the events are read.
  if (FrontEndAssignsControllers()) CheckControllers(true);
  for (int device = 0; device < m_numDevices; ++device) ReadEvents(device);
  UpdateActuators(dt);
}

// The slot matters just when a mode is given. In scoped mode a slot bound to a D-pad key without
// the scoped flag yields 0, though the event table still holds the real value. A device without a
// definition is not filtered.
int CInputManager::GetValue(int device, int event, unsigned controlSlot, int mode) const {
  const EVENT_ENTRY* events = GetEventTable(device);
  if (!events || event < 0 || event >= kNumEvents) return 0;
  if (mode != 0) {
    const CGameControllerDef* def = GetCurrentControllerDefinition(device);
    if (def && !def->IsEventValidInMode(controlSlot, mode)) return 0;
  }
  return events[event].value;
}

// Writes past the key map, and the value lasts until ReadEvents next runs for the device.
void CInputManager::SetValueForTest(int device, int event, int value) {
  EVENT_ENTRY* events = GetEventTable(device);
  if (events && event >= 0 && event < kNumEvents) events[event].value = value;
}

void CInputManager::Reset() {
  // Goes through the whole device array rather than the counted devices, and leaves the event
  // flags alone.
  for (CGcDevice& d : m_devices) {
    if (EVENT_ENTRY* events = d.GetEventTable()) {
      for (int i = 0; i < kNumEvents; ++i) events[i].value = events[i].previous = 0;
    }
  }
}

bool CInputManager::GetInputAnyDevice() const {
  // Buttons are asked of the pad layer directly, so they count even on a port that no device is
  // bound to. The sticks come from the event tables, where a device without a port reads as 0.
  if (PAD_scan(kAnyButton) != 0) return true;
  for (int device = 0; device < kNumPads; ++device) {
    for (int event = kFirstStickEvent; event <= kLastStickEvent; ++event) {
      if (GetValue(device, event, 0, 0) != 0) return true;
    }
  }
  return false;
}

void CInputManager::SetFeedback(int device, int effect, int actuator, float level, float seconds) {
  if (g_PauseScreen.m_pauseType) return;
  // With a single player in a multiplayer game, requests for other devices go to device 0.
  if (Multiplayer() && g_GameSettings.GetNumPlayers() <= 1) device = 0;
  // A block drops stop requests as well as new effects.
  if (!ValidDevice(device) || m_blockVibrations[device] || m_masterBlockVibrations[device]) return;
  SetActuatorState(device, uint8_t(effect), uint8_t(actuator), level, seconds);
}

// Holds back later requests but lets an effect already running finish.
void CInputManager::SetBlockVibrations(bool block, int device) {
  if (ValidDevice(device)) m_blockVibrations[device] = block;
}

void CInputManager::SetMasterBlockVibrations(bool block, int device) {
  if (!ValidDevice(device)) return;
  m_masterBlockVibrations[device] = block;
  // Stops the device directly, because SetFeedback would now refuse the request.
  if (block) m_devices[device].StopActuators();
}

void CInputManager::StopAllVibrations() {
  for (int device = 0; device < kNumPads; ++device) {
    SetFeedback(device, 0, 0, 0.0f, 1.0f);
    SetFeedback(device, 0, 1, 0.0f, 1.0f);
  }
  // Steps the actuators by one frame at once, so that the stop commands go out now instead of with
  // the next Update.
  UpdateActuators(1.0f);
}
