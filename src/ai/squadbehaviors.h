// Holds only what the squads and the player's squad need so far: the four behaviours exist with
// the answers that need no formation, path or objective point; where the members go is not
// decided yet, and each behaviour keeps the messages it is told.
#pragma once

#include <optional>
#include <vector>

#include "ai/gpsbehavior.h"

// The last messages a behaviour was told, oldest first; a level-long squad keeps only the latest.
class GpsMessageLog {
 public:
  static constexpr size_t kKept = 64;
  void Note(GpsMessage message) {
    if (m_heard.size() == kKept) m_heard.erase(m_heard.begin());
    m_heard.push_back(message);
  }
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
  CVector3 GetCurrentPosition() const override { return m_squadPosition ? *m_squadPosition : FirstMemberPosition(); }
  bool IsEmpty() const override { return !m_pPlayer && GpsBehavior::IsEmpty(); }
  int GetSide() const override;
  bool IsPlayerSquad() const override { return m_pPlayer != nullptr; }
  void ProceedGpsMessage(GpsMessage message) override { Note(message); }

  int32_t GetCurrentCommand() const { return m_currentCommand; }
  const CVector3& GetOrderedPosition() const { return m_orderedPosition; }

  // Where the squad stands when told; until formations move it, where its first member stands.
  std::optional<CVector3> m_squadPosition;

 private:
  Player* m_pPlayer = nullptr;
  int32_t m_currentCommand = 1;
  CVector3 m_orderedPosition{0.0f, 0.0f, 0.0f};
};

class PathingGruntBhv : public GpsBehavior, public GpsMessageLog {
 public:
  void Update(float /*dt*/) override {}
  CVector3 GetCurrentPosition() const override { return m_squadPosition ? *m_squadPosition : FirstMemberPosition(); }
  void ProceedGpsMessage(GpsMessage message) override { Note(message); }
  std::optional<CVector3> m_squadPosition;
};

class PlatformerBhv : public PathingGruntBhv {};

class VehicleBhv : public GpsBehavior, public GpsMessageLog {
 public:
  void Update(float /*dt*/) override {}
  CVector3 GetCurrentPosition() const override { return m_squadPosition ? *m_squadPosition : FirstMemberPosition(); }
  void ProceedGpsMessage(GpsMessage message) override { Note(message); }
  std::optional<CVector3> m_squadPosition;
};
