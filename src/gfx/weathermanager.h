// Weather (rain, snow, dust): particle systems each shown to one player only. A player has either
// exterior weather, two systems that follow the player's avatar, or interior weather, the systems
// of up to five weather nodes placed in the level. Each slot keeps at most two systems: the
// current one and the one before, fading out; making a third ends the oldest at once.
#pragma once

#include <cstdint>
#include <map>

#include "corelib/math_matrix.h"
#include "gfx/particlesystem.h"
#include "scene/weakptr.h"

class TriggerObject;

// A place for interior weather and the two particle definitions shown there (0: none).
struct WeatherNode {
  CMatrix placement;
  uint32_t particleDefCrc1 = 0;
  uint32_t particleDefCrc2 = 0;

  const CMatrix& GetWorldTrans() const { return placement; }
  unsigned GetParticleDefCrc1() const { return particleDefCrc1; }
  unsigned GetParticleDefCrc2() const { return particleDefCrc2; }
};

class WeatherState {
 public:
  enum Mode : int32_t { kNone = 0, kExterior = 1, kInterior = 2 };
  static constexpr int kNumSlots = 5;

  // The two systems of one slot, used in turn.
  class SystemLimiter {
   public:
    // Ends the system made two calls ago at once (when it still exists), then makes a system of
    // the definition in the scene; that system, or null when the particle manager refuses.
    IParticleSystem* CreateSystem(unsigned defId);
    // The system made last (null when refused or destroyed since).
    IParticleSystem* GetCurrent() const { return m_systems[m_current].Get(); }
    // The one before it.
    IParticleSystem* GetPrevious() const { return m_systems[1 - m_current].Get(); }

   private:
    WeakPtr<IParticleSystem, SUBJECT_DESTROYED> m_systems[2];
    int m_current = 1;
  };

  // The slot's current system, when the slot shows one, stops emitting and fades out; the slot's
  // id becomes 0.
  void DeactivatePrimarySystem(unsigned slot);
  void DeactivateSecondarySystem(unsigned slot);
  // Both kinds in every slot; the mode stays.
  void DeactivateParticleSystemsAndReset();

  int32_t m_mode = kNone;
  uint32_t m_primaryIds[kNumSlots] = {};
  uint32_t m_secondaryIds[kNumSlots] = {};
  SystemLimiter m_primary[kNumSlots];
  SystemLimiter m_secondary[kNumSlots];
};

class WeatherManager {
 public:
  static constexpr int kNumPlayers = 4;

  static void InitClass() {}
  // Level load: a fresh manager, every player without weather and no nodes.
  static void Startup();
  // Level restart: the manager is made again, empty.
  static void Reset();
  // Level end: every weather system fades out and the manager goes.
  static void Shutdown();
  // Null outside a level.
  static WeatherManager* GetSingleton() { return spWeatherSingleton; }

  // Systems of the two definitions (0: none) follow the player's avatar. A player outside 0..3
  // is ignored (debug print).
  void SetExteriorWeather(int player, unsigned primaryId, unsigned secondaryId);
  // The systems of up to five nodes (by node id; 0 or an unknown id: none in that slot).
  void SetInteriorWeather(int player, unsigned node0, unsigned node1, unsigned node2, unsigned node3, unsigned node4);

  // A node under an id already filed is ignored.
  void _AddWeatherNode(unsigned id, const WeatherNode& node);
  // Null for 0 or an id without a node.
  const WeatherNode* _FindWeatherNode(unsigned id) const;
  // Player 0..3.
  const WeatherState& GetState(int player) const { return m_states[player]; }

  // The property-class callback of "WeatherNode": files the object's placement and its two
  // particle files under the CRC-32 of its name.
  static void _HandleWeatherNodeProperty(TriggerObject* trigger);

 private:
  WeatherManager() = default;
  ~WeatherManager();

  static bool IsPlayer(int player);

  WeatherState m_states[kNumPlayers];
  std::map<uint32_t, WeatherNode> m_nodes;

  static WeatherManager* spWeatherSingleton;
};
