// Holds only what the scripted gags, the levels of detail, the global AI and the soldiers' brains
// call so far: the manager's life-cycle calls are noted in the AI's call log.
#pragma once

#include <cstdint>
#include <optional>

#include "ai/calllog.h"
#include "corelib/math_vector.h"

namespace AI {
class IAIObject;
class ObjectiveController;
}  // namespace AI

// A squad of the level. No squads exist yet: only the calls its callers make.
class Gps {
 public:
  // Sets the behaviour of the squad of that key; an unknown squad is left alone.
  static void SetBehavior(uint32_t squadKey, uint32_t behaviourKey);
  // Passes the level-of-detail setting to the squads' members. The call is counted.
  static void UpdateMembersLOD();
  static int s_numMemberLODUpdates;
};

// An agent's membership of its squad. No squads move yet: the micro objective and the threat
// direction are where a test puts them (the micro objective, until then, is where the member
// stands), and no squad has an objective controller.
class GpsMemberController {
 public:
  GpsMemberController(uint32_t squadId, AI::IAIObject* agent) : m_squadId(squadId), m_pAgent(agent) {}
  // Until the squad gives the member a spot, the member's stable position.
  CVector3 GetMicroObjective() const;
  // The direction the squad expects its threat from: radians about z, 0 facing +y.
  float GetThreatDirection() const { return m_threatDirection; }
  // The squad's objective controller; null while the squad has none.
  AI::ObjectiveController* GetObjectiveController() const { return nullptr; }
  // The squad's numbered properties (0 the radius about the micro objective, 2 the length a walk
  // is clipped to...); 0 past the known ones.
  float GetProperty(unsigned i) const { return i < kNumProperties ? m_properties[i] : 0.0f; }
  float GetPropertySquared(unsigned i) const { return GetProperty(i) * GetProperty(i); }
  static constexpr unsigned kNumProperties = 5;
  uint32_t m_squadId;
  AI::IAIObject* m_pAgent;
  std::optional<CVector3> m_microObjective;
  float m_threatDirection = 0.0f;
  float m_properties[kNumProperties] = {};
};

// The squads of the level; one instance, made at class set-up.
class GpsManager {
 public:
  static void Create();
  // Null before Create.
  static GpsManager* GetSingleton() { return s_pInstance; }
  static void Init() { AI::CallLog::Record("GpsManager::Init"); }
  static void Reset() { AI::CallLog::Record("GpsManager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("GpsManager::Shutdown"); }
  static void Update(float /*frames*/) { AI::CallLog::Record("GpsManager::Update"); }
  // A new controller for the agent, owned by the caller; null when none can be made.
  static GpsMemberController* RegisterNPCSquadMember(uint32_t squadId, AI::IAIObject* agent);
  // The squad of that id (the CRC-32 of its name); null when there is none, as always so far.
  static Gps* GetSquad(unsigned /*id*/) { return nullptr; }

 private:
  static GpsManager* s_pInstance;
};
