#pragma once
// The exchangeable part of a squad that decides where its members stand. The base holds the
// squad and the kind and answers every question with the defaults a squad without a proper
// behaviour gets; the behaviours proper override what they know better.

#include <cstdint>

#include "corelib/math_vector.h"

class Gps;
class Player;
class CVehicle;

enum GpsBehaviorEnum : int32_t {
  kGpsSquadBhv = 0,
  kGpsPathingGruntBhv = 1,
  kGpsPlatformerBhv = 2,
  kGpsVehicleBhv = 3,
  kGpsNoBehavior = 5,  // a behaviour's kind before Init
};

// What a squad tells its behaviour.
enum GpsMessage : int32_t {
  kGpsMemberRegistered = 1,
  kGpsMemberUnregistered = 2,
  kGpsPlayerRegistered = 3,
  kGpsObjectiveChanged = 4,
  kGpsBehaviorSet = 5,
};

class GpsBehavior {
 public:
  // Flags of the current objective point that the behaviours read.
  static constexpr uint32_t kPointIgnoreThreats = 0x2;  // for a vehicle: hold fire
  static constexpr uint32_t kPointAvoidVehicles = 0x4;
  static constexpr uint32_t kPointAvoidPlayers = 0x8;
  static constexpr uint32_t kPointMoveTogether = 0x10;
  static constexpr uint32_t kPointRush = 0x20;  // moves together too

  GpsBehavior() = default;
  GpsBehavior(const GpsBehavior&) = delete;
  GpsBehavior& operator=(const GpsBehavior&) = delete;
  virtual ~GpsBehavior() = default;

  virtual void Init(Gps* squad, GpsBehaviorEnum kind);
  // dt is the AI time step in frames.
  virtual void Update(float dt) = 0;
  // Radians about z, 0 facing +y: the direction of the squad's current objective.
  virtual float GetThreatDirection() const;
  virtual bool IsEngaging() const { return false; }
  virtual void RegisterPlayer(Player* /*player*/) {}
  virtual Player* GetRegisteredPlayer() { return nullptr; }
  // Command codes are the squad's (Gps::SquadCommand).
  virtual void HandlePlayerSquadCommand(int32_t /*command*/, const CVector3& /*position*/) {}
  virtual CVector3 GetCurrentPosition() const { return CVector3(0.0f, 0.0f, 0.0f); }
  virtual bool IsEmpty() const;
  // The last member's team; 0 without members.
  virtual int GetSide() const;
  virtual bool IsPlayerSquad() const { return false; }
  virtual void ProceedGpsMessage(GpsMessage message) = 0;
  virtual void CollideWithVehicle(CVehicle* /*vehicle*/) {}
  virtual void CollideWithPlayer(Player* /*player*/) {}

  // The scene's player for a player squad, else the first member's position; (0, 0, 0) when
  // neither is there.
  CVector3 ComputeSquadPosition() const;
  // Where the first member's game object stands; the origin without one.
  CVector3 FirstMemberPosition() const;
  // The member settings of the current objective point, passed on to every member.
  void UpdateMemberProperties();

  GpsBehaviorEnum GetKind() const { return m_kind; }
  Gps* GetSquad() const { return m_pSquad; }

 protected:
  Gps* m_pSquad = nullptr;
  GpsBehaviorEnum m_kind = kGpsNoBehavior;
};

// A new behaviour of the kind (0 to 3), not yet initialised; null for another kind.
GpsBehavior* CreateGpsBehavior(GpsBehaviorEnum kind);
