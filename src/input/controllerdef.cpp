// Controller configurations and the tables that resolve their actions and keys.
#include "input/controllerdef.h"

#include <algorithm>
#include <iterator>

namespace {

// Actions whose bindings stay allowed while a scope is raised even on the D-pad.
constexpr uint32_t kAlwaysAllowedActions[] = {0x1719D64A, 0x5DEC57A3};

constexpr uint32_t kAnalogAxisKeys[] = {0x2CE4D5FC, 0x35FFE4BD, 0x6088BD37, 0x66ABFD35, 0x79938C76, 0x7FB0CC74,
                                        0x839CB115, 0x85BFF117, 0x9A878054, 0x9CA4C056, 0xCFF0D9DE, 0xD6EBE89F};
constexpr uint32_t kAnalogKeys[] = {0x37316073, 0x686E96CB, 0xF22F45DB};
constexpr uint32_t kDPadKeys[] = {0x00085BA5, 0x2AD9B673, 0x3EFF02A9, 0x4C41C120, 0x55793537, 0x66902CF6,
                                  0x68F49DC5, 0x7D686C56, 0x8DAA0FB0, 0xA3613C9C, 0xB2C65448, 0xD45E231B};

template <size_t N>
bool Contains(const uint32_t (&set)[N], uint32_t key) {
  return std::find(std::begin(set), std::end(set), key) != std::end(set);
}

}  // namespace

const ControlEvent g_ControlEvents[kNumControlSlots] = {
    {0x98CF0D72, 0, 12},             // stick direction
    {0x810464AD, 1, 15},             // stick direction
    {0x5991F5AE, 2, 14},             // stick direction
    {0xDDD8CA68, 3, 13},             // stick direction
    {0xF7FC9DF1, 4, 16},             // stance up, or jump
    {0xF6948CB0, 5, 17},             // stance down
    {kActionAim, 6, 23},             // aim
    {kActionShoot, 7, 21},           // shoot
    {kActionReload, 8, 22},          // reload
    {0x80C3BED0, 9, 26},             // switch weapon
    {0xF1D943E1, 10, 27},            // melee attack
    {0x312EF33A, 11, 18},            // context-sensitive action (event 210 takes the same key)
    {0xB414F855, 12, 28},            // centre view
    {0x063BF2A8, 13, 19},            // squad command, first input
    {0x557D2D67, 14, 20},            // squad command, second input
    {0xB9005A02, 15, 31},            // medkit
    {0xCD571F99, 16, 32},            // rally mode
    {kActionSwitchGrenade, 17, 30},  // switch grenade
};

const ControllerKey g_ControllerKeys[18] = {
    {0xCFF0D9DE, 18},    // main stick Y axis
    {0x35FFE4BD, 16},    // C-stick Y axis
    {0xD6EBE89F, 17},    // main stick X axis
    {0x2CE4D5FC, 15},    // C-stick X axis
    {0x49C43013, 4},     // X button
    {0xB4A6C969, 2},     // B button
    {0x686E96CB, 0},     // left trigger, analog
    {0x9261ABA8, 32},    // right trigger
    {0xA7CA513F, 16},    // Z button
    {0x3EC30085, 8},     // Y button
    {0xF003474F, 128},   // D-pad down
    {0x2DAF98D3, 1},     // A button
    {0x9FD1327F, 512},   // D-pad left
    {0x65DE0F1C, 1024},  // D-pad right
    {0x55793537, 256},   // D-pad up
    {0xB2C65448, 128},   // D-pad down
    {0xD45E231B, 512},   // D-pad left
    {0x7D686C56, 1024},  // D-pad right
};

void CGameControllerDef::Reset() { *this = CGameControllerDef(); }

void CGameControllerDef::AddKey(uint32_t action, uint32_t key) {
  if (m_numKeys >= kMaxKeys) return;
  KeyEntry& entry = m_keys[m_numKeys++];
  entry = KeyEntry{action, key, 0, 0, {}};
  if (!IsDPad(key) || Contains(kAlwaysAllowedActions, action)) entry.modes |= kModeScoped;
}

int CGameControllerDef::LookupKey(uint32_t action) const {
  for (int i = 0; i < m_numKeys; ++i) {
    if (m_keys[i].action != action) continue;
    for (const ControllerKey& k : g_ControllerKeys) {
      if (k.key == m_keys[i].key) return k.value;
    }
    return -1;
  }
  return -1;
}

int CGameControllerDef::LookupXDDKeyCRC(uint32_t action) const {
  for (int i = 0; i < m_numKeys; ++i) {
    if (m_keys[i].action == action) return int(m_keys[i].key);
  }
  return -1;
}

int CGameControllerDef::GetKeyAction(uint32_t key) const {
  for (int i = 0; i < m_numKeys; ++i) {
    if (m_keys[i].key == key) return int(m_keys[i].action);
  }
  return -1;
}

bool CGameControllerDef::IsAnalogAxis(uint32_t key) { return Contains(kAnalogAxisKeys, key); }
bool CGameControllerDef::IsAnalog(uint32_t key) { return Contains(kAnalogKeys, key); }
bool CGameControllerDef::IsDPad(uint32_t key) { return Contains(kDPadKeys, key); }

void CGameControllerDef::SetEventMapEntry(int slot, uint32_t action) {
  if (slot < 0 || slot >= kNumControlSlots) return;
  for (int i = 0; i < m_numKeys; ++i) {
    if (m_keys[i].action == action) {
      m_slots[slot] = int8_t(i);
      return;
    }
  }
}

bool CGameControllerDef::IsEventValidInMode(unsigned slot, int mode) const {
  if (mode == 0 || slot >= unsigned(kNumControlSlots) || m_slots[slot] < 0) return true;
  const uint8_t modes = m_keys[m_slots[slot]].modes;
  return (modes & uint8_t(mode)) == uint8_t(mode);
}
