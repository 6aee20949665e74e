// Holds only what the squads and the player's squad need so far: the four behaviours exist with
// the answers that need no formation, path or objective point; where the members go is not
// decided yet, and each behaviour keeps the messages it is told.
#pragma once

#include <vector>

#include "ai/gpsbehavior.h"

// The messages a behaviour was told, oldest first.
class GpsMessageLog {
 public:
  void Note(GpsMessage message) { m_heard.push_back(message); }
  const std::vector<GpsMessage>& Heard() const { return m_heard; }

 private:
  std::vector<GpsMessage> m_heard;
};

class SquadBhv : public GpsBehavior, public GpsMessageLog {
 public:
  void Update(float /*dt*/) override {}
  void RegisterPlayer(Player* player) override { m_pPlayer = player; }
  Player* GetRegisteredPlayer() override { return m_pPlayer; }
  // Command 0 is ignored; the ordered position is kept as given.
  void HandlePlayerSquadCommand(int32_t command, const CVector3& position) override;
  CVector3 GetCurrentPosition() const override { return m_squadPosition; }
  bool IsEmpty() const override { return !m_pPlayer && GpsBehavior::IsEmpty(); }
  int GetSide() const override;
  bool IsPlayerSquad() const override { return m_pPlayer != nullptr; }
  void ProceedGpsMessage(GpsMessage message) override { Note(message); }

  int32_t GetCurrentCommand() const { return m_currentCommand; }
  const CVector3& GetOrderedPosition() const { return m_orderedPosition; }

  // Where the squad stands; nothing moves it yet.
  CVector3 m_squadPosition{0.0f, 0.0f, 0.0f};

 private:
  Player* m_pPlayer = nullptr;
  int32_t m_currentCommand = 1;
  CVector3 m_orderedPosition{0.0f, 0.0f, 0.0f};
};

class PathingGruntBhv : public GpsBehavior, public GpsMessageLog {
 public:
  void Update(float /*dt*/) override {}
  CVector3 GetCurrentPosition() const override { return m_squadPosition; }
  void ProceedGpsMessage(GpsMessage message) override { Note(message); }
  CVector3 m_squadPosition{0.0f, 0.0f, 0.0f};
};

class PlatformerBhv : public PathingGruntBhv {};

class VehicleBhv : public GpsBehavior, public GpsMessageLog {
 public:
  void Update(float /*dt*/) override {}
  CVector3 GetCurrentPosition() const override { return m_squadPosition; }
  void ProceedGpsMessage(GpsMessage message) override { Note(message); }
  CVector3 m_squadPosition{0.0f, 0.0f, 0.0f};
};
