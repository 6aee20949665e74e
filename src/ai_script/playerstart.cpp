/*
 * Chooses the trigger object at which an avatar appears and moves the avatar's scene node there.
 * FindPlayerStarts gathers the trigger indices of the starts; RestartPlayer resets the shared
 * distance array, has ChooseMultiplayerStart fill it in for multiplayer levels, and copies the
 * chosen start's matrix to the node. A chosen start is a position in the list of starts and
 * becomes a trigger index only at that last step.
 */
#include "ai_script/playerstart.h"

#include <cfloat>

#include "ai_script/triggerobject.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "game_logic/mputilities.h"
#include "gamerecords/gamesettings.h"
#include "player/player.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"

int g_playerStartIndices[kMaxPlayerStarts];
int g_numPlayerStarts = 0;

namespace {

// Integer field of a start: the team it belongs to.
constexpr int32_t kStartTeamKey = 0x11d3633a;
// Team value that takes starts of every map variation.
constexpr int kAnyVariationTeam = 3;
// The random draw is among this many of the farthest starts.
constexpr int kPicks = 3;

// Parallel to g_playerStartIndices. FLT_MAX marks a start that is no candidate or has no other
// living avatar, 0 one already picked; Farthest skips both.
float g_playerDistances[kMaxPlayerStarts];

CVector3 WorldPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Distance from the point to the nearest living avatar of the scene other than `self`; the
// largest float when there is none.
float NearestOtherLivingAvatar(const IAvatarContext& self, const CVector3& point) {
  float nearest = FLT_MAX;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* other = CScene::GetAvatar(i);
    SceneNode* node = CScene::GetAvatarNode(i);
    // The negated comparison also skips an avatar whose health is NaN.
    if (!other || other == &self || !node || !(other->GetHealth() > 0.0f)) continue;
    float d = WorldPosition(*node).Distance(point);
    if (d < nearest) nearest = d;
  }
  return nearest;
}

// The list position of the start that is farthest from the others (first wins ties) among
// those that have an avatar around; -1 when none has.
int Farthest() {
  int best = -1;
  for (int i = 0; i < g_numPlayerStarts; ++i) {
    float d = g_playerDistances[i];
    // The test of best < 0 comes first, so the array is not read at -1.
    if (d > 0.0f && d < FLT_MAX && (best < 0 || d > g_playerDistances[best])) best = i;
  }
  return best;
}

// Needs every distance set to FLT_MAX beforehand: starts filtered out here are not written and
// would otherwise compete with values from an earlier call.
int ChooseMultiplayerStart(const IAvatarContext& avatar, int team, int variation) {
  int lastUsable = -1;
  for (int i = 0; i < g_numPlayerStarts; ++i) {
    TriggerObject* start = GetTrigger(g_playerStartIndices[i]);
    if (!start || start->GetFlexProp().GetInt(kStartTeamKey) != team) continue;
    if (!MPUtilities::IsObjectInMapVariation(start, variation) && team != kAnyVariationTeam) continue;
    lastUsable = i;
    CVector3 position;
    start->GetPosition(position);
    g_playerDistances[i] = NearestOtherLivingAvatar(avatar, position);
  }
  int picks[kPicks];
  int numPicks = 0;
  for (int k = 0; k < kPicks; ++k) {
    int pick = Farthest();
    if (pick < 0) break;
    picks[numPicks++] = pick;
    // Zero takes the start out of the next round, so the picks differ. With distances 5, 40, 12
    // and 30 the picks are positions 1, 3 and 2, and position 0 cannot be drawn.
    g_playerDistances[pick] = 0.0f;
  }
  if (numPicks > 0) return picks[MathFunRandomUI32Raw() % uint32_t(numPicks)];
  if (lastUsable < 0) {
    SysPrintMsg("RestartPlayer: no start of team %d; using the first start\n", team);
    return 0;
  }
  // Reached when starts matched but none got a usable distance, for instance when no other avatar
  // is alive.
  SysPrintMsg("No valid starts found!  Using start (%d) team (%d) ... \n", lastUsable, team);
  return lastUsable;
}

}  // namespace

void FindPlayerStarts() {
  // A level without starts keeps the count at 0 and is scanned again on the next call.
  if (g_numPlayerStarts > 0) return;
  for (int i = 0; i < GetNumTriggers(); ++i) {
    if (!GetTrigger(i)->IsPlayerSpawnPoint()) continue;
    g_playerStartIndices[g_numPlayerStarts++] = i;
    // Tested right after storing, so a 65th start is never written.
    if (g_numPlayerStarts == kMaxPlayerStarts) {
      SysPrintMsg("Player Starts Limit reached!\n");
      return;
    }
  }
}

void RestartPlayer(IAvatarContext& avatar, unsigned char team, bool /*unused*/) {
  const int variation = g_GameSettings.GetMapVariation();
  FindPlayerStarts();
  if (g_numPlayerStarts == 0) {
    SysPrintMsg("RestartPlayer: the level has no player start; the avatar stays where it is\n");
    return;
  }
  for (int i = 0; i < g_numPlayerStarts; ++i) g_playerDistances[i] = FLT_MAX;

  // Shell and single-player levels keep position 0, the first start in trigger order.
  int chosen = 0;
  if (!g_GameSettings.CurrentLevelIsShell() && g_GameSettings.IsMultiplayer())
    chosen = ChooseMultiplayerStart(avatar, team, variation);

  SceneNode* node = avatar.GetSceneNode();
  TriggerObject* start = GetTrigger(g_playerStartIndices[chosen]);
  if (!node || !start) {
    SysPrintMsg("RestartPlayer: no scene node or start to place; the avatar stays where it is\n");
    return;
  }
  CMatrix placement;
  start->GetMatrix(placement);
  node->SetTMLocalToWorld(placement);
  if (Player* player = avatar.AsPlayer()) player->PlayerTeleported();
}

int GetPlayerSpawnPointId(IAvatarContext* avatar) {
  const uint32_t flags = g_GameSettings.Core()->m_gameFlags;
  const uint32_t teamGame = SCoreGameSettings::kMultiplayer | SCoreGameSettings::kTeamGame;
  // Both flags must be set; a multiplayer game without teams gives 0.
  if (!avatar || (flags & teamGame) != teamGame) return 0;
  const int team = avatar->GetTeamEnum();
  return (team == 1 || team == 2) ? team : 0;
}
