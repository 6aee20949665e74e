// Holds only what the vehicles need so far.
#pragma once

#include <cstdint>

class SceneNode;

// The six inputs the vehicle AI's actions write into a vehicle.
struct VehicleAIInputs {
  float steer = 0.0f;
  float throttle = 0.0f;
  float turretTurn = 0.0f;
  float gunTilt = 0.0f;
  float machineGunAzimuthRate = 0.0f;
  float machineGunElevationRate = 0.0f;
};

// The AI embedded in every vehicle. The stand-in keeps what the vehicle sets and records what
// it is asked; tactics and actions are not built, so nothing is written to the inputs.
class CVehicleAI {
 public:
  // The vehicle sets and clears these bits of the flag word.
  static constexpr uint32_t kFlagMotionDrives = 0x08000000;
  static constexpr uint32_t kFlagMainGunFires = 0x04000000;
  static constexpr uint32_t kFlagMachineGunFires = 0x02000000;
  static constexpr uint32_t kFlagHoldFire = 0x01000000;  // blocks both guns
  // Set from the squad's rush flag; passed to the vehicle's acceleration rule.
  static constexpr uint32_t kFlagDriveFast = 0x00800000;
  static constexpr int kNumTimings = 7;
  // Places in the timing block: aim time, drive interval, main-gun settle time, machine-gun burst
  // time, machine-gun interval, machine-gun shot interval, main-gun minimum distance.
  static constexpr int kTimingDriveInterval = 1;
  static constexpr int kTimingMachineGunInterval = 4;

  CVehicleAI() = default;
  ~CVehicleAI() = default;

  void Init(SceneNode& vehicle, unsigned squadCrc, unsigned extra);
  void Update(float ticks);
  void ResetObjectivePath() { ++m_numObjectivePathResets; }
  int GetTeam() const { return m_team; }

  SceneNode* m_pVehicle = nullptr;
  unsigned m_squadCrc = 0;
  unsigned m_extra = 0;
  int m_team = 0;
  uint32_t m_flags = 0;
  // Filled by the vehicle from its behaviour record; read by the tactic timers and fire actions.
  float m_timings[kNumTimings] = {};

  // Recorded for tests.
  int m_numUpdates = 0;
  float m_lastUpdateTicks = 0.0f;
  int m_numObjectivePathResets = 0;
};
