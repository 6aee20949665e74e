#pragma once
// The four behaviours a squad may have. `SquadBhv` moves its squad in formation, step by step
// along paths, engages enemy squads, follows the player's orders and keeps its members clear of
// vehicles and of the player; `PathingGruntBhv` keeps the members' starting layout and shifts it
// to each objective; `PlatformerBhv` sends every member to the objective point itself;
// `VehicleBhv` drives a squad made of one AI vehicle.

#include <cstdint>

#include "ai/gpsbehavior_local.h"
#include "ai/squadposition_local.h"

class SquadBhv : public GpsBehavior {
 public:
  // How far members keep from a vehicle: the clearance blends from behind to in front with the
  // direction from the vehicle, and a member stepping aside goes the margin beyond it.
  struct VehicleAvoidanceData {
    float period;  // seconds between checks
    float behind;
    float inFront;  // also how far ahead the check reaches
    float margin;
  };
  static const VehicleAvoidanceData s_vehicleAvoidanceData;
  static const VehicleAvoidanceData s_playerSquadVehicleAvoidanceData;
  static const VehicleAvoidanceData s_motionlessVehicleAvoidanceData;

  void Update(float dt) override;
  float GetThreatDirection() const override { return m_squadPosition.GetFacingAngle(); }
  bool IsEngaging() const override { return m_lastMoveResult == SquadPosition::kMoveEngaging; }
  void RegisterPlayer(Player* player) override { m_pPlayer = player; }
  Player* GetRegisteredPlayer() override { return m_pPlayer; }
  // Command 0 is ignored; the formation follows at the next recompute.
  void HandlePlayerSquadCommand(int32_t command, const CVector3& position) override;
  CVector3 GetCurrentPosition() const override { return m_squadPosition.GetPosition(); }
  bool IsEmpty() const override { return !m_pPlayer && GpsBehavior::IsEmpty(); }
  int GetSide() const override;
  bool IsPlayerSquad() const override { return m_pPlayer != nullptr; }
  void ProceedGpsMessage(GpsMessage message) override;
  void CollideWithVehicle(CVehicle* vehicle) override;
  void CollideWithPlayer(Player* player) override;

  void InitSquadFormation();
  void MoveSquadFormation();
  void ComputeSquadFormation();
  void RunSquadBehaviour();
  bool CanMoveSquad() const;
  bool IsSquadLocked();
  bool SquadMoveTogether() const;
  void SetupNewMicroObjectives();
  void ComputeNextMicroObjectives();
  void GetObjectivePositionOrientation(CVector3& position, CVector3& facing) const;
  // True when the micro-objective `microObjective` of the member at `memberPosition` had to
  // step out of the vehicle's way; it then holds the new spot.
  bool CollideWithVehicle(const VehicleAvoidanceData& data, CVehicle* vehicle, const CVector3& memberPosition,
                          CVector3& microObjective) const;
  // True when the micro-objective was too close to the player; it then holds the spot beside him.
  bool CollideWithPlayer(Player* player, CVector3& microObjective) const;

  int32_t GetCurrentCommand() const { return m_currentCommand; }
  const CVector3& GetOrderedPosition() const { return m_orderedPosition; }
  // 0 before the formation is set up, 1 after, then a SquadPosition::MoveResult.
  int32_t GetLastMoveResult() const { return m_lastMoveResult; }
  float GetTimeSinceLastMove() const { return m_timeSinceLastMove; }
  bool IsFormationInitialised() const { return m_formationInitialised; }
  SquadPosition& GetSquadPosition() { return m_squadPosition; }

 private:
  // Seconds a squad waits after its last step before the next.
  float WaitAfterLastMove() const;
  const VehicleAvoidanceData& AvoidanceDataFor(CVehicle* vehicle) const;
  void CountDownAvoidance(float seconds);

  bool m_formationInitialised = false;
  bool m_recomputeFormation = false;
  bool m_move = false;
  bool m_updateMemberProperties = false;
  SquadPosition m_squadPosition;
  Player* m_pPlayer = nullptr;
  int32_t m_currentCommand = 1;
  float m_timeSinceLastMove = 0.0f;
  int32_t m_lastMoveResult = 0;
  CVector3 m_orderedPosition{0.0f, 0.0f, 0.0f};
  float m_vehicleAvoidanceCountdown = 0.0f;
  float m_playerAvoidanceCountdown = 0.0f;
};

class PathingGruntBhv : public GpsBehavior {
 public:
  void Update(float dt) override;
  CVector3 GetCurrentPosition() const override { return m_squadPosition; }
  void ProceedGpsMessage(GpsMessage message) override;
  // Every member's micro-objective for the current objective point.
  virtual void SetupSquadObjective();

 protected:
  CVector3 m_squadPosition{0.0f, 0.0f, 0.0f};
  bool m_setupObjective = false;
  bool m_updateMemberProperties = false;
};

class PlatformerBhv : public PathingGruntBhv {
 public:
  void SetupSquadObjective() override;
};

class VehicleBhv : public GpsBehavior {
 public:
  void Update(float dt) override;
  CVector3 GetCurrentPosition() const override { return m_squadPosition; }
  void ProceedGpsMessage(GpsMessage /*message*/) override {}
  bool IsPositionKnown() const { return m_positionKnown; }

 private:
  CVector3 m_squadPosition{0.0f, 0.0f, 0.0f};
  bool m_positionKnown = false;
};
