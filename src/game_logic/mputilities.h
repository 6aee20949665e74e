#pragma once
// Multiplayer utilities: teams and their colours, the round winner, friendly fire, kill
// messages and map variations (which level objects take part in a round).

#include <cstdint>

class CMatrix;
class IAvatarContext;
class Player;
class TriggerObject;
struct CVector3;

enum ETeam : int { TEAM_NONE = 0, TEAM_1 = 1, TEAM_2 = 2 };

struct SMPColor {
  uint8_t r = 0, g = 0, b = 0, a = 0;
};

class MPUtilities {
 public:
  static constexpr uint32_t kVariationListField = 0x4f64f13b;
  static constexpr uint32_t kVariationEnumFields[3] = {0x642b7628, 0xc3cd7a18, 0x64d20921};

  static constexpr int kNumTeamColors = 3;  // teams 0 (none) to 2
  static constexpr int kNumPlayerColors = 4;
  // Opaque white: the colour of a team or player the tables do not hold.
  static constexpr SMPColor kNoColor{255, 255, 255, 255};

  // Zeroes the colours.
  static void InitClass();
  // A team outside 0-2 or a player outside 0-3 is ignored (debug print); the layout data that
  // feeds these setters is not trusted to stay in range.
  static void SetTeamColor(int team, const SMPColor& color);
  static void SetPlayerColor(int player, const SMPColor& color);
  // kNoColor for an index outside the table.
  static SMPColor GetTeamColor(int team);
  static SMPColor GetPlayerColor(int player);

  // The round's winning team (team games) or player index (free-for-all); TEAM_NONE and -1
  // on a tie.
  static void GetRoundWinner(ETeam* team, int* player);
  // The variation list when the object has one, else the first of its variation enum fields;
  // an object with none of them is in no variation.
  static bool IsObjectInMapVariation(const TriggerObject* object, int variation);
  // Splits damage between victim and attacker by the settings' friendly-fire type (0 victim,
  // 1 half each, 2 attacker, 3 nobody); the players who take damage feel it in their pad and
  // camera. Either avatar may be null.
  static void ProcessFriendlyFire(float damage, IAvatarContext* victim, IAvatarContext* attacker, float& toVictim,
                                  float& toAttacker);
  static void SplitFriendlyFire(float damage, int friendlyFireType, float& toVictim, float& toAttacker);
  static int GetFriendlyFireType();
  // The kill line shown to all players, and the victim's own line (texts from the string
  // tables, formatted with the players' names).
  static void UpdateKillStats(int victim, int killer, bool teamKill, char* allPlayers, int allSize, char* toVictim,
                              int victimSize);
  // Shows those lines: the kill line to every player, the victim's own line to the victim.
  static void UpdateKillStats(IAvatarContext* victim, IAvatarContext* killer);
  static bool IsTeamGame();

  // Gives the player its pad controller, index, split-screen viewport (kept in its player slot)
  // and a camera with its HUD, added to the scene.
  static void InitializeAvatar(Player* player, int index);
  // The split-screen viewport of a player: 0 alone, else the layout's base plus the index.
  static int GetViewportId(int numPlayers, bool verticalSplit, int index);
  // The objective (bomb) timer of every player's HUD.
  static void SetObjectiveTimerVisibilityForAllPlayers(bool visible);
  static void SetObjectiveTimerTicksForAllPlayers(float ticks);
  static void SetObjectiveTimerTeamColorForAllPlayers(ETeam team);
  // The ground under a point: a ray from 0.2 above it to 20 below it (environment only). The
  // matrix has no rotation and stands at the hit, or at the ray's start when nothing is hit
  // (or no physics world exists). True on a hit.
  static bool RayCastToGround(const CVector3& point, CMatrix& out);
  // A sound without a position at volume 1.0; its handle, 0 when it did not start.
  static uint32_t PlayGlobalSound(int alias);
  static void StopGlobalSound(uint32_t handle);

 private:
  static SMPColor s_teamColors[kNumTeamColors];
  static SMPColor s_playerColors[kNumPlayerColors];
};
