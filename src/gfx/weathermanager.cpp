/*
 * Gives each player rain, snow or similar weather by starting and stopping particle systems as
 * scripts or level code ask for other definitions. Level objects first file weather nodes under
 * the CRC of their names; interior requests look those nodes up, while exterior requests name
 * particle definitions directly. Per-player state remembers the definition id shown in each slot,
 * and requests are compared with those ids so that a repeated one doesn't restart anything. The
 * manager lives from Startup to Shutdown, and nodes that arrive outside that span are dropped.
 */
#include "gfx/weathermanager.h"

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "gfx/psmanager.h"
#include "scene/rendernode.h"
#include "scene/scene.h"

WeatherManager* WeatherManager::spWeatherSingleton = nullptr;

namespace {

// The particle files of a "WeatherNode" level object.
constexpr uint32_t kParticleSystem1Key = 0x2DC72F83;
constexpr uint32_t kParticleSystem2Key = 0xB4CE7E39;

const PropertyCreationCallbackObject s_weatherNodeCallback("WeatherNode", WeatherManager::_HandleWeatherNodeProperty);

// Weather falls in its player's view alone.
void ShowOnlyToPlayer(IParticleSystem& system, int player) {
  IRenderNode* node = system.GetRenderNode();
  if (!node) return;
  node->m_bViewportFilter = 1;
  node->m_bOnlyInViewport = 1;
  node->m_uViewport = uint8_t(player);
}

// Exterior systems ride on the player's avatar (position only); interior ones stand at their node.
struct Placing {
  int player;
  const WeatherNode* node;  // null: exterior
};

// The slot's next system of the definition (nothing for 0); once made, the slot shows the
// definition.
void MakeWeatherSystem(WeatherState::SystemLimiter& limiter, uint32_t& slotId, unsigned defId, const Placing& at) {
  if (defId == 0) return;
  IParticleSystem* system = limiter.CreateSystem(defId);
  if (!system) return;
  if (at.node) {
    system->SetTMLocalToWorld(at.node->GetWorldTrans());
  } else if (SceneNode* avatar = CScene::GetAvatarNode(at.player)) {
    CMatrix identity;
    identity.GetSlot(0);
    system->Attach(*avatar, InheritFromParent::POSITION_ONLY, identity);
  }
  ShowOnlyToPlayer(*system, at.player);
  slotId = defId;
}

}  // namespace

// ---- One player's weather.

IParticleSystem* WeatherState::SystemLimiter::CreateSystem(unsigned defId) {
  const int slot = m_current == 1 ? 0 : 1;
  if (IParticleSystem* oldest = m_systems[slot].Get()) oldest->Terminate();
  IParticleSystem* system = CPSManager::Create(defId, true);
  m_systems[slot].Set(system);
  m_current = slot;
  return system;
}

// The id decides whether there is anything to stop, so repeated calls do nothing. The system stays
// in its limiter while it fades, and the next CreateSystem uses the other entry.
void WeatherState::DeactivatePrimarySystem(unsigned slot) {
  if (slot >= unsigned(kNumSlots) || m_primaryIds[slot] == 0) return;
  if (IParticleSystem* system = m_primary[slot].GetCurrent()) system->DeActivate();
  m_primaryIds[slot] = 0;
}

void WeatherState::DeactivateSecondarySystem(unsigned slot) {
  if (slot >= unsigned(kNumSlots) || m_secondaryIds[slot] == 0) return;
  if (IParticleSystem* system = m_secondary[slot].GetCurrent()) system->DeActivate();
  m_secondaryIds[slot] = 0;
}

void WeatherState::DeactivateParticleSystemsAndReset() {
  for (unsigned slot = 0; slot < unsigned(kNumSlots); ++slot) {
    DeactivatePrimarySystem(slot);
    DeactivateSecondarySystem(slot);
  }
}

// ---- The manager.

void WeatherManager::Startup() {
  // Deleting a leftover manager first makes a second Startup without Shutdown harmless; its
  // weather is deactivated by the destructor.
  delete spWeatherSingleton;
  display::ScopedAllocLabel label("gfx/WeatherManager");
  spWeatherSingleton = new WeatherManager;
}

void WeatherManager::Reset() {
  Shutdown();
  Startup();
}

void WeatherManager::Shutdown() {
  delete spWeatherSingleton;
  spWeatherSingleton = nullptr;
}

// Deactivates rather than terminates, so the systems can fade out after the manager has gone; the
// state holds them by weak pointers alone.
WeatherManager::~WeatherManager() {
  for (WeatherState& state : m_states) state.DeactivateParticleSystemsAndReset();
}

bool WeatherManager::IsPlayer(int player) {
  if (player >= 0 && player < kNumPlayers) return true;
  SysPrintMsg("WeatherManager: no player %d\n", player);
  return false;
}

void WeatherManager::SetExteriorWeather(int player, unsigned primaryId, unsigned secondaryId) {
  if (!IsPlayer(player)) return;
  WeatherState& state = m_states[player];
  // The mode is part of the comparison, because interior weather can hold the same ids in slot 0.
  if (state.m_mode == WeatherState::kExterior && state.m_primaryIds[0] == primaryId &&
      state.m_secondaryIds[0] == secondaryId)
    return;
  if (primaryId == 0 && secondaryId == 0) {
    state.DeactivateParticleSystemsAndReset();
    state.m_mode = WeatherState::kNone;
    return;
  }
  const Placing exterior{player, nullptr};
  // The two halves change separately: going from exterior ids 7 and 0 to 7 and 9 leaves the
  // primary system running and starts just the secondary.
  if (primaryId != state.m_primaryIds[0]) {
    state.DeactivatePrimarySystem(0);
    MakeWeatherSystem(state.m_primary[0], state.m_primaryIds[0], primaryId, exterior);
  }
  if (secondaryId != state.m_secondaryIds[0]) {
    state.DeactivateSecondarySystem(0);
    MakeWeatherSystem(state.m_secondary[0], state.m_secondaryIds[0], secondaryId, exterior);
  }
  state.m_mode = WeatherState::kExterior;
}

void WeatherManager::SetInteriorWeather(int player, unsigned node0, unsigned node1, unsigned node2, unsigned node3,
                                        unsigned node4) {
  if (!IsPlayer(player)) return;
  WeatherState& state = m_states[player];
  // Id 0 and unknown ids both become null here, and count as a node with no definitions in the
  // comparison below.
  const WeatherNode* nodes[WeatherState::kNumSlots] = {_FindWeatherNode(node0), _FindWeatherNode(node1),
                                                       _FindWeatherNode(node2), _FindWeatherNode(node3),
                                                       _FindWeatherNode(node4)};
  bool same = state.m_mode == WeatherState::kInterior;
  for (int slot = 0; slot < WeatherState::kNumSlots && same; ++slot) {
    const uint32_t primary = nodes[slot] ? nodes[slot]->GetParticleDefCrc1() : 0;
    const uint32_t secondary = nodes[slot] ? nodes[slot]->GetParticleDefCrc2() : 0;
    same = state.m_primaryIds[slot] == primary && state.m_secondaryIds[slot] == secondary;
  }
  if (same) return;
  // Unlike exterior weather, one differing slot stops every slot, and the loop then makes them all
  // anew.
  state.DeactivateParticleSystemsAndReset();
  bool requested = false;
  for (int slot = 0; slot < WeatherState::kNumSlots; ++slot) {
    const WeatherNode* node = nodes[slot];
    if (!node) continue;
    const Placing interior{player, node};
    MakeWeatherSystem(state.m_primary[slot], state.m_primaryIds[slot], node->GetParticleDefCrc1(), interior);
    MakeWeatherSystem(state.m_secondary[slot], state.m_secondaryIds[slot], node->GetParticleDefCrc2(), interior);
    // Counts what was asked for, not what was made: if the particle manager refuses, the mode is
    // still interior, but the zero ids left behind make the next identical call try again.
    requested = requested || node->GetParticleDefCrc1() != 0 || node->GetParticleDefCrc2() != 0;
  }
  state.m_mode = requested ? WeatherState::kInterior : WeatherState::kNone;
}

// Stores a copy, so the caller's node may be a local. Map entries don't move on insertion, so
// pointers from _FindWeatherNode stay valid as more nodes are added.
void WeatherManager::_AddWeatherNode(unsigned id, const WeatherNode& node) { m_nodes.emplace(id, node); }

const WeatherNode* WeatherManager::_FindWeatherNode(unsigned id) const {
  if (id == 0) return nullptr;
  auto found = m_nodes.find(id);
  return found == m_nodes.end() ? nullptr : &found->second;
}

void WeatherManager::_HandleWeatherNodeProperty(TriggerObject* trigger) {
  if (!trigger) return;
  if (!spWeatherSingleton) {
    SysPrintMsg("WeatherManager: weather node outside a level\n");
    return;
  }
  const char* name = trigger->GetName();
  WeatherNode node;
  trigger->GetMatrix(node.placement);
  // The CRC of the particle file's base name serves as the definition id that is later passed to
  // CreateSystem.
  node.particleDefCrc1 = GetBaseNameCRC(trigger->GetFlexProp().GetString(int(kParticleSystem1Key)));
  node.particleDefCrc2 = GetBaseNameCRC(trigger->GetFlexProp().GetString(int(kParticleSystem2Key)));
  // Objects with the same name share an id, and the first one filed is kept.
  spWeatherSingleton->_AddWeatherNode(Qel::CRC32::CalcString(name ? name : ""), node);
}
