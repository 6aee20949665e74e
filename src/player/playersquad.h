#pragma once
// The link between the human player and the AI squad that follows him in the campaign: which
// squad is his, who is in it and who stands nearest, his squad orders turned into squad commands
// with a voice call from the nearest squad mate, and the recall of a squad left too far behind.

#include <cstdint>

#include "corelib/math_vector.h"

class CSoldierObject;
class Gps;
class Player;

class PlayerSquad {
 public:
  // The player's orders; other values send nothing.
  enum SquadCommand : int32_t {
    kCommandPlayerOrder = 3,
    kCommandMoveTo = 4,  // to the position given
    kCommandComeBack = 5,
  };
  // 1: the squad mate speaks the order's voice call; any other value: silent.
  enum PlayAIDState : int32_t { kSilent = 0, kSpeak = 1 };

  // The recall: a squad this far away (squared, 20 m) is far; a far squad is called back at
  // most this often.
  static constexpr float kFarDistanceSquared = 400.0f;
  static constexpr float kRecallSeconds = 10.0f;

  static void InitClass() {}
  // Per-level start-up during loading.
  static void Startup() {}
  // No squad, control enabled.
  static void Reset();
  static void Shutdown() { Reset(); }
  static PlayerSquad& Instance();

  // 0 without a squad.
  int GetNumSoldiersInSquad() const;
  // The soldier object of member i; null outside 0 .. GetNumSoldiersInSquad() - 1 or for a
  // member that is no soldier.
  CSoldierObject* operator[](int i) const;
  // False for null.
  bool IsSoldierInSquad(const CSoldierObject* soldier) const;
  // The member nearest to p (the first of equals); null without members.
  CSoldierObject* GetClosestSquadMemberToPosition(const CVector3& p) const;
  // Control is allowed and the squad has a member.
  bool IsCombatSquadControlEnabled() const { return m_controlEnabled != 0 && GetNumSoldiersInSquad() > 0; }
  void SetCombatSquadControl(bool on) { m_controlEnabled = on ? 1 : 0; }

  // Nothing when s is already the squad. The scene's player joins s, which is told to come back
  // silently and counts as far, so that the first spoken recall waits for the recall timer.
  void AttachPlayerToSquad(Gps* s);
  // Clears the members' follow fields, takes the player out of s and forgets the squad.
  void DetachPlayerFromSquad(Gps* s);
  // Nothing without a squad.
  void SendSquadCommand(SquadCommand c, PlayAIDState v, const CVector3& p);
  // The automatic recall; seconds.
  void Update(float dt, Player* player);

  Gps* GetSquad() const { return m_squad; }
  // The squad went away with the level: nothing is left to detach from.
  void ForgetSquad() { m_squad = nullptr; }
  bool IsSquadFar() const { return m_squadFar != 0; }
  float GetRecallTimer() const { return m_recallTimer; }

 private:
  Gps* m_squad = nullptr;
  int32_t m_controlEnabled = 1;
  int32_t m_squadFar = 0;
  float m_recallTimer = 0.0f;
};

// The one player squad, made at program start.
extern PlayerSquad g_PlayerSquad;
