/*
 * Holds the rules and helpers that multiplayer rounds share, reading mode, teams, scores and
 * friendly-fire type from the global game settings. One group works out results from those
 * settings: who won, how damage is split, which viewport a player gets. Another applies them to
 * the scene, setting up a player's controller and camera, shaking views, driving the objective
 * timers on the HUDs and posting kill messages. The colour tables are the class's own state;
 * InitClass clears them, so it has to run before the setters fill them.
 */
#include "game_logic/mputilities.h"

#include <cstdio>

#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "input/playercontroller.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkraycast.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "system/stringtable.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudbombtimer.h"
#include "userinterface/textmessagehandler.h"

SMPColor MPUtilities::s_teamColors[kNumTeamColors];
SMPColor MPUtilities::s_playerColors[kNumPlayerColors];

// An entry that is not set afterwards reads as all zero, alpha included; kNoColor comes back just
// for an index outside the tables.
void MPUtilities::InitClass() {
  for (SMPColor& c : s_teamColors) c = SMPColor{};
  for (SMPColor& c : s_playerColors) c = SMPColor{};
}

void MPUtilities::SetTeamColor(int team, const SMPColor& color) {
  if (team < 0 || team >= kNumTeamColors) {
    SysPrintMsg("MPUtilities::SetTeamColor: no team %d\n", team);
    return;
  }
  s_teamColors[team] = color;
}

SMPColor MPUtilities::GetTeamColor(int team) {
  return team >= 0 && team < kNumTeamColors ? s_teamColors[team] : kNoColor;
}

void MPUtilities::SetPlayerColor(int player, const SMPColor& color) {
  if (player < 0 || player >= kNumPlayerColors) {
    SysPrintMsg("MPUtilities::SetPlayerColor: no player %d\n", player);
    return;
  }
  s_playerColors[player] = color;
}

SMPColor MPUtilities::GetPlayerColor(int player) {
  return player >= 0 && player < kNumPlayerColors ? s_playerColors[player] : kNoColor;
}

bool MPUtilities::IsTeamGame() { return g_GameSettings.Core()->m_gameFlags & SCoreGameSettings::kTeamGame; }

// The type is a small bit field inside the game flags: the mask isolates it and the shift brings
// it down to the number SplitFriendlyFire switches on.
int MPUtilities::GetFriendlyFireType() {
  return int((g_GameSettings.Core()->m_gameFlags & SCoreGameSettings::kFriendlyFire) >>
             SCoreGameSettings::kFriendlyFireShift);
}

// Both outputs are optional and start as no winner, so each early return leaves a defined result.
// A team game fills in the team and leaves the player at -1; a free-for-all does the reverse.
void MPUtilities::GetRoundWinner(ETeam* team, int* player) {
  if (team) *team = TEAM_NONE;
  if (player) *player = -1;
  const SCoreGameSettings* core = g_GameSettings.Core();
  if (IsTeamGame()) {
    // The face-to-face objective names its own winner through the saved winning team.
    if (g_GameSettings.m_mpObjectiveType == 3) {
      // MultiPlayerLevelEnder::BeginUpdate stores the winner in these bits when its sequence ends.
      // A value above 2 is no team and becomes TEAM_NONE.
      const uint32_t won = (g_GameSettings.GetLevelFlags() & LEVELFLAG_WINNINGTEAM) >> LEVELFLAG_WINNINGTEAM_SHIFT;
      if (team) *team = ETeam(won <= 2 ? won : 0);
      return;
    }
    const int32_t s1 = core->m_teamScores[0];
    const int32_t s2 = core->m_teamScores[1];
    if (team) *team = s1 > s2 ? TEAM_1 : s2 > s1 ? TEAM_2 : TEAM_NONE;
    return;
  }
  int best = -1;
  // The tie belongs to the current best, so a better player clears it: points of 4, 4 and 6 set it
  // at the second player and drop it at the third, who wins.
  bool tie = false;
  const int players = core->m_numPlayers > 4 ? 4 : core->m_numPlayers;
  for (int i = 0; i < players; ++i) {
    if (best < 0) {
      best = i;
      continue;
    }
    // Columns 3 and 0 are POINTS and KILLS of MPScoring::Record, so the two must be changed
    // together.
    const int32_t points = core->m_roundRecords[i][3];
    const int32_t bestPoints = core->m_roundRecords[best][3];
    if (points > bestPoints) {
      best = i;
      tie = false;
    } else if (points == bestPoints) {
      // Under objective 1 equal points stay a tie. Otherwise kills decide: at 5 points each, 3
      // kills beat 2, and equal kills are still a tie.
      if (g_GameSettings.m_mpObjectiveType == 1) {
        tie = true;
      } else {
        const int32_t kills = core->m_roundRecords[i][0];
        const int32_t bestKills = core->m_roundRecords[best][0];
        if (kills > bestKills) {
          best = i;
          tie = false;
        } else if (kills == bestKills) {
          tie = true;
        }
      }
    }
  }
  if (player) *player = tie ? -1 : best;
}

bool MPUtilities::IsObjectInMapVariation(const TriggerObject* object, int variation) {
  if (!object) return false;
  const FlexPropList* list = object->GetList(kVariationListField);
  // A list with entries decides alone; an empty one counts as no list and falls through to the
  // enum fields.
  if (list && list->GetCount() > 0) return list->Contains(variation);
  for (uint32_t field : kVariationEnumFields) {
    // The first field the object has settles the answer, even when its value differs and a later
    // field would match.
    if (!object->HasField(field)) continue;
    const int value = int(object->GetEnum(field));
    SysPrintMsg("IOIMV: %d vs. %d\n", value, variation);
    return value == variation;
  }
  return false;
}

// Both shares are zeroed first, so type 3 or an unknown type hurts nobody. Of 80 damage, type 0
// gives the victim 80, type 1 gives each side 40 and type 2 gives the attacker 80.
void MPUtilities::SplitFriendlyFire(float damage, int type, float& toVictim, float& toAttacker) {
  toVictim = 0.0f;
  toAttacker = 0.0f;
  switch (type) {
    case 0:
      toVictim = damage;
      break;
    case 1:
      toVictim = damage * 0.5f;
      toAttacker = damage * 0.5f;
      break;
    case 2:
      toAttacker = damage;
      break;
    default:
      break;
  }
}

namespace {
enum : uint32_t {
  TEXT_TEAM_KILL_LINE = 0x3f6ab284,
  TEXT_VERB_TEAM_KILL = 0x6248d061,
  TEXT_VERB_SUICIDE = 0x70296bce,
  TEXT_VERB_KILLED = 0x385fa54b,
  TEXT_FFA_KILL_LINE = 0x6a631124,
  TEXT_KILLED_BY = 0x0be08ccf,
  TEXT_KILLED_YOURSELF = 0x01dd79e6,
};

const char* Text(uint32_t id) { return System::StringTable::FindWithDefault(int32_t(id), ""); }

// A string-table text with its place-holders filled, cut to the buffer.
void Format(char* out, int size, uint32_t id, const char* a1, const char* a2 = nullptr, const char* a3 = nullptr) {
  if (!out || size <= 0) return;
  const char* text = System::StringTable::FormatLocalizedString(int32_t(id), a1, a2, a3);
  // The finished text passes through %s so that a percent sign in a player's name is printed
  // rather than read as a format. A long text is cut to size - 1 characters and still terminated.
  std::snprintf(out, size_t(size), "%s", text ? text : "");
}
}  // namespace

void MPUtilities::UpdateKillStats(int victim, int killer, bool teamKill, char* allPlayers, int allSize, char* toVictim,
                                  int victimSize) {
  const char* killerName = g_GameSettings.GetMPPlayerName(killer & 3);
  const char* victimName = g_GameSettings.GetMPPlayerName(victim & 3);
  const bool suicide = victim == killer;
  if (IsTeamGame()) {
    // Suicide is tested before teamKill, so it wins if a caller sets both. In a free-for-all
    // teamKill has no effect.
    const uint32_t verb = suicide ? TEXT_VERB_SUICIDE : teamKill ? TEXT_VERB_TEAM_KILL : TEXT_VERB_KILLED;
    Format(allPlayers, allSize, TEXT_TEAM_KILL_LINE, killerName, Text(verb), suicide ? "" : victimName);
  } else if (suicide) {
    Format(allPlayers, allSize, TEXT_VERB_SUICIDE, killerName);
  } else {
    Format(allPlayers, allSize, TEXT_FFA_KILL_LINE, killerName, victimName);
  }
  // The suicide text is looked up first so that a string table without it still yields a line, the
  // built-in English one.
  if (!suicide)
    Format(toVictim, victimSize, TEXT_KILLED_BY, killerName);
  else if (System::StringTable::Find(int32_t(TEXT_KILLED_YOURSELF)))
    Format(toVictim, victimSize, TEXT_KILLED_YOURSELF, nullptr);
  else if (toVictim && victimSize > 0)
    std::snprintf(toVictim, size_t(victimSize), "%s", "You killed yourself");
}

namespace {

constexpr float kHalfFov = 0.6108653f;  // 35 degrees
// Camera shake types of friendly fire: a hard one for whoever takes the whole damage, a light
// one when it is shared.
constexpr int kShakeHard = 3;
constexpr int kShakeLight = 0;
// Environment only: the ground the ray looks for.
constexpr uint32_t kGroundRayId = 19;
constexpr float kAboveGround = 0.2f;
constexpr float kBelowGround = 20.0f;

// The avatar's rumble and camera shake, when it is a player.
void FeelDamage(IAvatarContext* avatar, float strength, float seconds, int shake) {
  // An avatar that is null or not a player has no pad or camera to move, so callers may pass
  // either side unchecked.
  Player* player = avatar ? avatar->AsPlayer() : nullptr;
  if (!player) return;
  g_inputMgr.SetFeedback(player->GetPlayerIndex(), 0, 0, strength, seconds);
  if (CCamera* camera = player->GetCamera()) camera->StartCameraShake(CameraShakeType(shake), nullptr);
}

// Calls fn with the HUD of every player of the scene that has a camera.
template <class Fn>
void ForEachPlayerHud(Fn fn) {
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    Player* player = avatar ? avatar->AsPlayer() : nullptr;
    CCamera* camera = player ? player->GetCamera() : nullptr;
    if (camera && camera->GetHUD()) fn(*camera->GetHUD());
  }
}

}  // namespace

// The type is read once, so the split and the feedback follow the same rule. Rumble and shake
// depend on that type and not on the amount: full strength for taking all the damage, half for
// sharing it.
void MPUtilities::ProcessFriendlyFire(float damage, IAvatarContext* victim, IAvatarContext* attacker, float& toVictim,
                                      float& toAttacker) {
  const int type = GetFriendlyFireType();
  SplitFriendlyFire(damage, type, toVictim, toAttacker);
  switch (type) {
    case 0:
      FeelDamage(victim, 1.0f, 0.12f, kShakeHard);
      break;
    case 1:
      FeelDamage(victim, 0.5f, 0.06f, kShakeLight);
      FeelDamage(attacker, 0.5f, 0.06f, kShakeLight);
      break;
    case 2:
      FeelDamage(attacker, 1.0f, 0.12f, kShakeHard);
      break;
    default:
      break;
  }
}

// Each layout owns a run of ids: two stacked players get 1 and 2, a vertical split 3 and 4, three
// players 5 to 7, four 8 to 11. An index at or above the player count would run into another
// layout's ids.
int MPUtilities::GetViewportId(int numPlayers, bool verticalSplit, int index) {
  if (numPlayers < 2) return 0;
  const int base = numPlayers == 2 ? (verticalSplit ? 3 : 1) : numPlayers == 3 ? 5 : 8;
  return base + index;
}

// Team, player count and split direction come from the settings, so those must be filled in before
// this call. The controller and camera made here are handed over by pointer and not freed here;
// the camera goes to both the player and the scene.
void MPUtilities::InitializeAvatar(Player* player, int index) {
  if (!player) return;
  auto* controller = new CPlayerController(0);
  controller->SetControllerID(index);
  player->AddController(controller);
  player->SetPlayerIndex(index);
  // The avatar plays for the side its settings record holds (0 allied, 1 axis).
  player->SetTeam(g_GameSettings.Core()->m_slots[index & 3].m_team == 1 ? TEAM_2 : TEAM_1);
  const int players = g_GameSettings.GetNumPlayers();
  const int viewport = GetViewportId(players, g_GameSettings.IsVerticalSplit(), index);
  // A lone player is drawn in viewport 0, and the slot keeps whatever viewport it held.
  if (players >= 2) g_GameSettings.Core()->m_slots[index & 3].m_viewport = uint8_t(viewport);
  auto* camera = new CCamera;
  camera->GetHUD()->Initialize(viewport);
  camera->m_viewportIndex = viewport;
  // What only its owner sees (arms, weapon, their effects) is drawn in this view, and the view
  // shakes for this player.
  camera->m_playerIndex = static_cast<signed char>(index);
  camera->m_shaker.m_camera = camera;
  // Half the height in one of two stacked viewports, the widescreen ratio alone.
  if (players < 2)
    camera->SetPerspective(kHalfFov, kHalfFov * 0.5625f);
  else if (viewport == 1 || viewport == 2)
    camera->SetPerspective(kHalfFov, 0.22907448f);
  else
    camera->SetPerspective(kHalfFov, 0.45814896f);
  player->SetCamera(camera);
  CScene::AddCamera(camera);
}

// The objective countdown is the view's first bomb timer; a view whose layout has none skips.
void MPUtilities::SetObjectiveTimerVisibilityForAllPlayers(bool visible) {
  ForEachPlayerHud([visible](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetBombTimer(1)) timer->SetVisibility(visible);
  });
}

void MPUtilities::SetObjectiveTimerTicksForAllPlayers(float ticks) {
  ForEachPlayerHud([ticks](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetBombTimer(1)) timer->SetNumTicks(ticks);
  });
}

void MPUtilities::SetObjectiveTimerTeamColorForAllPlayers(ETeam team) {
  // TEAM_NONE takes entry 0 of the table, not the white fallback. The colour is copied into the
  // lambda, so each HUD gets the same one.
  const SMPColor c = GetTeamColor(team);
  ForEachPlayerHud([c](CHeadsUpDisplay& hud) {
    if (hud::HudBombTimer* timer = hud.GetBombTimer(1)) timer->SetColor(CColor{c.r, c.g, c.b, c.a});
  });
}

bool MPUtilities::RayCastToGround(const CVector3& point, CMatrix& out) {
  // Starting a little above the point lets the ray still meet ground that lies level with it or
  // just over it.
  const CVector3 from(point.x, point.y, point.z + kAboveGround);
  const CVector3 to(point.x, point.y, point.z - kBelowGround);
  hkWorldRayCastInput input;
  input.m_from = hkVector4(from.x, from.y, from.z, 0.0f);
  input.m_to = hkVector4(to.x, to.y, to.z, 0.0f);
  // Applies the filter to the child shapes inside a shape collection as well, not just to the
  // collection as a whole.
  input.m_enableShapeCollectionFilter = 1;
  input.m_filterInfo = kGroundRayId;
  hkClosestRayHitCollector collector;
  collector.reset();
  if (Physics::g_phkWorld) Physics::g_phkWorld->castRay(input, collector);
  CVector3 at = from;
  const bool hit = collector.hasHit();
  if (hit) {
    // The fraction runs from 0 at the ray's start to 1 at its end. For a point at height 5 the ray
    // goes from 5.2 to -15, so 0.5 gives 5.2 - 10.1 = -4.9.
    const float f = collector.getHit().m_hitFraction;
    at = CVector3(from.x + f * (to.x - from.x), from.y + f * (to.y - from.y), from.z + f * (to.z - from.z));
  }
  out.BuildTrans(at);
  return hit;
}

uint32_t MPUtilities::PlayGlobalSound(int alias) {
  SoundAliasEvent event(uint32_t(alias), 1.0f, nullptr);
  return event.SendEvent();
}

// The temporary event names no alias; the handle returned by PlayGlobalSound tells which sound to
// end.
void MPUtilities::StopGlobalSound(uint32_t handle) { SoundAliasEvent(0, 1.0f, nullptr).EndEvent(handle); }

void MPUtilities::UpdateKillStats(IAvatarContext* victim, IAvatarContext* killer) {
  // Without a killer nothing is shown, not even the victim's own line.
  if (!victim || !killer) return;
  // The avatars are compared first because a suicide also has equal teams and must not count as a
  // team kill.
  const bool teamKill = IsTeamGame() && victim != killer && victim->GetTeamEnum() == killer->GetTeamEnum();
  char allPlayers[256];
  char toVictim[256];
  UpdateKillStats(victim->GetPlayerIndex(), killer->GetPlayerIndex(), teamKill, allPlayers, sizeof allPlayers, toVictim,
                  sizeof toVictim);
  TextMessageHandler::AddAllPlayersMessage(TextMessageHandler::MH_GENERAL, allPlayers, nullptr);
  TextMessageHandler::AddPlayerMessage(victim, TextMessageHandler::MH_GENERAL, toVictim);
}
