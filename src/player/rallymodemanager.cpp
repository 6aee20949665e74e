/*
 * Turns a player's queued deeds into meter points and runs the meter through its three states.
 * Update scores the queue while Inactive or Active: ProcessQueue pays the deeds,
 * StartOrExtendStreak joins kills that follow closely, and ResolveKills pays the streak once its
 * window closes. A full meter turns Ready, and there Update does nothing until SetState is asked
 * for Active. OnActivate then starts the slow motion, filters, sound and music that OnDeactivate
 * ends on the way back to Inactive. Init has to come first, since SetState needs the owner and the
 * enabled flag.
 */
#include "player/rallymodemanager.h"

#include <algorithm>
#include <cmath>

#include "ai/dialoguemanager.h"
#include "corelib/color.h"
#include "corelib/sysprint.h"
#include "game_logic/gameplaystatmanager.h"
#include "game_logic/multiplayernarrator.h"
#include "game_logic/slowqrv.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/leveldata.h"
#include "gfx/bloomfilter.h"
#include "gfx/blurfilter.h"
#include "input/inputmanager.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playersquad.h"
#include "player/playerweaponobject.h"
#include "sound/busslots.h"
#include "sound/musiccontrol.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/rallymeter.h"
#include "weapons/weapon.h"

namespace {

// The deeds the queue scores (gameplay statistics categories).
enum : int {
  kDeedHeadShot = 1,
  kDeedKill = 2,
  kDeedNemesis = 3,
  kDeedSecondaryObjective = 4,
  kDeedMeleeKill = 6,
  kDeedAllyHealed = 10,
  kDeedTank = 15,
};

// Sub-entries of the "Rally" statistics category.
enum : int {
  kRallyStatHeadshots = 0,
  kRallyStatMelee = 1,
  // Streaks of 2, 3, 4 and 5 or more kills use entries 2 to 5, counted up from this one, so the
  // next named entry, 6, stays clear of them.
  kRallyStatDoubleKills = 2,
  kRallyStatNemesis = 6,
};

// What a deed earns: its tuning points (scaled by the weapon's rally factor for shots), the
// "Rally" statistic it counts and the meter's award indicator (-1: none).
struct DeedScore {
  int deed;
  // A pointer to member, read when the deed is scored, so a changed tuning value counts from the
  // next deed on.
  float PlayerTuning::*points;
  bool byWeapon;
  int rallyStat;
  int award;
};
// Award indicators 2 to 5 do not appear here because ResolveKills uses them for streaks.
constexpr DeedScore kDeedScores[] = {
    {kDeedHeadShot, &PlayerTuning::m_rallyHeadShotPoints, true, kRallyStatHeadshots, 8},
    {kDeedKill, &PlayerTuning::m_rallyKillPoints, true, -1, -1},
    {kDeedNemesis, &PlayerTuning::m_rallyNemesisPoints, false, kRallyStatNemesis, 9},
    {kDeedSecondaryObjective, &PlayerTuning::m_rallySecondaryObjectivePoints, false, -1, 1},
    {kDeedMeleeKill, &PlayerTuning::m_rallyMeleeKillPoints, false, kRallyStatMelee, 7},
    {kDeedAllyHealed, &PlayerTuning::m_rallyHealAllyPoints, false, -1, -1},
    {kDeedTank, &PlayerTuning::m_rallyTankKillPoints, false, -1, -1},
};

// Null for a category without a row; ProcessQueue then skips the deed.
const DeedScore* ScoreOf(int deed) {
  for (const DeedScore& s : kDeedScores)
    if (s.deed == deed) return &s;
  return nullptr;
}

// The narrator's general messages for a multiplayer double kill and head shot.
constexpr int kNarratorDoubleKill = 8;
constexpr int kNarratorHeadShot = 9;

// The ramp is passed for both ends of the slow motion. OnDeactivate stops it with SlowQRV_Stop
// instead of waiting for the hold to run out.
constexpr float kSlowMotionRamp = 160.0f;
constexpr float kSlowMotionHold = 90000.0f;
constexpr float kSlowMotionScale = 0.75f;
constexpr uint32_t kRallyBus = 0x77b281fc;
constexpr int kRallyBusSlot = 1;
constexpr uint32_t kRallyStartAlias = 0x86720766;
constexpr uint32_t kRallyEndAlias = 0x8c865bea;
constexpr uint32_t kHeartbeatAlias = 0xa19425d9;
constexpr int kRallyMusicStarts = 9;
constexpr int kRallyMusicEnds = 10;
constexpr int32_t kRallyVoiceCall = 32;
// Rumble effects: 1 starts the ramp up, 2 the ramp down.
constexpr int kRumbleRallyOn = 1;
constexpr int kRumbleRallyOff = 2;

// The level's rally look. The level data keeps it in unnamed slots 124 to 147, in the order the
// bloom (intensity, mode, colour, fade-in and fade-out frames), the blur (its two amounts, spacing,
// opacity, two switches, colour, time, fade-out seconds and third switch) and the field-of-view
// stages (angle, then threshold and rate of each stage) are read here.
struct RallyLook {
  int bloomIntensity, bloomMode, bloomFadeIn, bloomFadeOut;
  CColor bloomColour;
  int blurAmount, blurSteps, blurOpacity;
  float blurSpacing;
  bool blurSwitch1, blurSwitch2, blurSwitch3;
  CColor blurColour;
  float blurTime, blurFadeOut;
  float fovAngle, stage1Points, stage1Rate, stage2Points, stage2Rate;
};

// Gives the level's slots names and types: the switches become true for a nonzero value, and both
// colours get an alpha of 255 because only red, green and blue are read from the level.
RallyLook LookOf(const Level::LevelSpecificData& d) {
  RallyLook l{};
  l.bloomIntensity = d.m_field124;
  l.bloomMode = d.m_field125;
  l.bloomColour = {ColourByte(d.m_rallyBloomR), ColourByte(d.m_rallyBloomG), ColourByte(d.m_rallyBloomB), 255};
  l.bloomFadeIn = d.m_field129;
  l.bloomFadeOut = d.m_field130;
  l.blurAmount = d.m_field131;
  l.blurSteps = d.m_field132;
  l.blurSpacing = d.m_field133;
  l.blurOpacity = d.m_field134;
  l.blurSwitch1 = d.m_field135 != 0;
  l.blurSwitch2 = d.m_field136 != 0;
  l.blurColour = {ColourByte(d.m_rallyBlurR), ColourByte(d.m_rallyBlurG), ColourByte(d.m_rallyBlurB), 255};
  l.blurTime = d.m_field140;
  l.blurFadeOut = d.m_field141;
  l.blurSwitch3 = d.m_field142 != 0;
  l.fovAngle = d.m_rallyFOVAngle;
  l.stage1Points = d.m_field144;
  l.stage1Rate = d.m_field145;
  l.stage2Points = d.m_field146;
  l.stage2Rate = d.m_field147;
  return l;
}

}  // namespace

// m_queue has no initialiser in the class, so the entries get their -1 here.
RallyModeManager::RallyModeManager() { ClearQueue(); }

void RallyModeManager::Init(Player* player) {
  m_player = player;
  m_enabled = 1;
  Reset();
}

// Writes the state directly instead of through SetState, so a disabled manager, multiplayer or a
// shell shock cannot refuse it, and OnDeactivate does not run.
void RallyModeManager::Reset() {
  m_state = RALLY_INACTIVE;
  m_points = 0.0f;
  m_streakTimer = 0.0f;
  m_oneShotKills = 0;
  m_fovStage1Done = 0;
  m_fovStage2Done = 0;
  m_streakKills = 0;
  ClearQueue();
}

void RallyModeManager::ClearQueue() {
  std::fill(std::begin(m_queue), std::end(m_queue), -1);
  m_queueCount = 0;
}

void RallyModeManager::AddToRallyQueue(int category) {
  // A dropped deed is lost altogether: no points, no statistic and no part in a streak. The queue
  // can fill up while Ready, because Update does not empty it then.
  if (m_queueCount >= kMaxQueued) {
    SysPrintMsg("Rally Event Queue Full!!\n");
    return;
  }
  m_queue[m_queueCount++] = category;
}

// With 95 points, adding 10 gives 100 and the other 5 are lost; with 5 points, adding -20 gives 0.
void RallyModeManager::AddRallyPoints(float points) { m_points = std::clamp(m_points + points, 0.0f, MaxPoints()); }

float RallyModeManager::GetPlayerReceiveDamage() const {
  return m_state == RALLY_ACTIVE ? g_playerTuning.m_rallyDamageScale : 1.0f;
}

bool RallyModeManager::TakeOneShotKill() {
  if (m_oneShotKills <= 0) return false;
  --m_oneShotKills;
  return true;
}

// Asked when the queue is scored, so the factor is that of the weapon in hand at that moment, not
// the one held when the deed was queued.
float RallyModeManager::WeaponMultiplier() const {
  const PlayerWeaponObject* weapon = m_player ? m_player->GetCurrentPlayerWeapon() : nullptr;
  return weapon ? weapon->GetRallyFactor() : 1.0f;
}

void RallyModeManager::CountRallyStat(int sub) const {
  if (m_player) GetLevelStats(m_player->GetPlayerIndex()).Notify(STAT_RALLY, sub, 1);
}

void RallyModeManager::TriggerAward(int indicator) {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  if (hud::RallyMeter* meter = hud ? hud->GetRallyMeter() : nullptr) meter->TriggerRallyAwardIndicator(indicator);
}

// ---- Earning ----

int RallyModeManager::ProcessQueue() {
  int kills = 0;
  for (int i = 0; i < m_queueCount; ++i) {
    // The deeds are paid in the order they were queued, and the same category queued twice is paid
    // twice.
    const DeedScore* score = ScoreOf(m_queue[i]);
    if (!score) continue;
    const float points = g_playerTuning.*score->points;
    AddRallyPoints(score->byWeapon ? points * WeaponMultiplier() : points);
    // Only this category feeds the streak; a melee or tank deed alone earns its own points but
    // does not lengthen it.
    if (score->deed == kDeedKill) ++kills;
    if (score->deed == kDeedHeadShot && g_GameSettings.IsMultiplayer())
      MultiPlayerNarrator::BroadcastGeneralMessage(kNarratorHeadShot);
    if (score->rallyStat >= 0) CountRallyStat(score->rallyStat);
    if (score->award >= 0) TriggerAward(score->award);
  }
  return kills;
}

// Takes the kills of one pass. A running timer means the streak is still open; a timer at zero
// means ResolveKills has closed it and the next kill begins a new one.
void RallyModeManager::StartOrExtendStreak(int kills) {
  if (kills == 0) return;
  if (m_streakTimer > 0.0f) {
    m_streakKills += kills;
    m_streakTimer = kStreakWindowSeconds;
    // An extension pays the new length of the streak at once, on top of the deed's own points:
    // three kills in separate passes add 0, then 2, then 3. ResolveKills pays the closing bonus
    // separately.
    AddRallyPoints(float(m_streakKills));
    return;
  }
  // The streak before is counted only now, when the next one begins: 2 double ... 5+ quintuple.
  if (m_streakKills >= 2) CountRallyStat(kRallyStatDoubleKills + std::min(m_streakKills, 5) - 2);
  // Kills that open a streak in the same pass count together, so two at once start it at length 2
  // without the extension points.
  m_streakKills = kills;
  m_streakTimer = kStreakWindowSeconds;
}

// Closes the streak when its window runs out. It runs after StartOrExtendStreak in the same pass,
// so a kill in this pass renews the window before time is taken off. m_streakKills is kept for the
// statistic counted when the next streak begins.
void RallyModeManager::ResolveKills(float dt) {
  if (m_streakTimer <= 0.0f) return;
  m_streakTimer -= dt / kFramesPerSecond;
  if (m_streakTimer > 0.0f) return;
  m_streakTimer = 0.0f;
  const int n = m_streakKills;
  // A lone kill has earned its deed points already and gets no bonus.
  if (n < 2) return;
  const PlayerTuning& t = g_playerTuning;
  // The value for five kills or more: a streak of 6 earns the quadruple points plus twice the
  // points per further kill. The branches below replace it for 2, 3 and 4.
  float points = t.m_rallyQuadrupleKillPoints + float(n - 4) * t.m_rallyPointsPerKillBeyondFour;
  if (n == 2) {
    points = t.m_rallyDoubleKillPoints;
    if (g_GameSettings.IsMultiplayer()) MultiPlayerNarrator::BroadcastGeneralMessage(kNarratorDoubleKill);
  } else if (n == 3) {
    points = t.m_rallyTripleKillPoints;
  } else if (n == 4) {
    points = t.m_rallyQuadrupleKillPoints;
  }
  AddRallyPoints(points);
  // Streaks of five kills or more share indicator 5.
  TriggerAward(std::min(n, 5));
}

// The kills from the queue have to reach the streak before its timer is advanced, and the queue is
// emptied last so that no deed is paid twice.
void RallyModeManager::AccumulatePoints(float dt) {
  StartOrExtendStreak(ProcessQueue());
  ResolveKills(dt);
  ClearQueue();
}

// ---- The frame ----

void RallyModeManager::Update(float dt) {
  switch (m_state) {
    case RALLY_INACTIVE:
      AccumulatePoints(dt);
      if (m_points >= MaxPoints()) {
        m_points = MaxPoints();
        SetState(RALLY_READY);
        // Counted once, when the meter really turns Ready: a refused change (multiplayer, a shell
        // shock playing) would otherwise count it again every frame.
        if (m_state == RALLY_READY && m_player)
          GetLevelStats(m_player->GetPlayerIndex()).Notify(STAT_RALLY_BAR_FILLED, 0, 1);
      }
      break;
    // Waiting for the trigger, the streak timer stands still too, and new deeds stay queued until
    // OnActivate throws them away.
    case RALLY_READY:
      break;
    case RALLY_ACTIVE:
      ProcessActive(dt);
      m_points = std::min(m_points, MaxPoints());
      break;
  }
}

// Drains the meter first and scores the new deeds last, so deeds can prolong a rally. When the
// meter empties in this frame, the deeds still queued count toward the next one.
void RallyModeManager::ProcessActive(float dt) {
  const float seconds = dt / kFramesPerSecond;
  m_points -= FallOffRate() * seconds;
  if (m_points <= 0.0f) {
    m_points = 0.0f;
    SetState(RALLY_INACTIVE);
  }
  // Still runs in the frame that empties the meter, so a stage with a threshold of zero or more
  // that has not yet run gets its turn.
  UpdateFOVStages();
  UpdateHeartbeat(seconds);
  AccumulatePoints(dt);
}

// Stage 1 moves to the level's angle as the points fall to its threshold, stage 2 back to the
// default. The flags hold each to once per activation, because deeds can lift the points above a
// threshold again. If both are due in one frame, the return to the default is requested last.
void RallyModeManager::UpdateFOVStages() {
  const Level::LevelSpecificData* level = Level::GetLevelData();
  if (!level || !m_player) return;
  const RallyLook look = LookOf(*level);
  if (m_points <= look.stage1Points && !m_fovStage1Done) {
    m_fovStage1Done = 1;
    m_player->TransitionFOV(look.fovAngle, look.stage1Rate);
  }
  if (m_points <= look.stage2Points && !m_fovStage2Done) {
    m_fovStage2Done = 1;
    m_player->TransitionFOV(g_playerTuning.m_defaultFov, look.stage2Rate);
  }
}

// The faster the player moves, the sooner and higher the next beat.
void RallyModeManager::UpdateHeartbeat(float seconds) {
  m_heartbeatTimer -= seconds;
  if (m_heartbeatTimer >= 0.0f || !m_player) return;
  const CVector3 v = m_player->GetWorldLinearVelocity();
  const float speed = std::sqrt(v.x * v.x + v.y * v.y);  // units per frame
  // Standing still gives 0.9 seconds to the next beat; at 0.1 units per frame it is 0.4 seconds.
  // Adding to the timer instead of setting it carries over the time by which this beat was late.
  m_heartbeatTimer += 0.9f - 5.0f * speed;
  m_player->PlaySoundAlias(kHeartbeatAlias, 0.9f + 2.0f * speed);
}

// ---- States ----

void RallyModeManager::SetState(int state) {
  // The range is checked before the cast, so the switch in the other overload only meets its three
  // named states.
  if (state < RALLY_INACTIVE || state > RALLY_ACTIVE) return;
  SetState(ERallyModeState(state));
}

void RallyModeManager::SetState(ERallyModeState state) {
  if (state == m_state || !m_enabled || !m_player || g_GameSettings.IsMultiplayer()) return;
  // StartShellShock refuses in turn while a rally is Active, so the two effects, which both push
  // bloom and blur, do not start over each other.
  if (m_player->GetShellShockManager().GetState() != ShellShockManager::SHELLSHOCK_INACTIVE) return;
  switch (state) {
    case RALLY_INACTIVE:
      // Has to look at the old state before it is overwritten: leaving Ready has no effects to
      // undo.
      if (m_state == RALLY_ACTIVE) OnDeactivate();
      m_state = RALLY_INACTIVE;
      ApplyNotConsumingAmmo();
      break;
    case RALLY_READY:
      if (m_state != RALLY_INACTIVE) return;
      m_state = RALLY_READY;
      break;
    case RALLY_ACTIVE:
      if (m_state != RALLY_READY) return;
      OnActivate();
      m_state = RALLY_ACTIVE;
      // Reads m_state, so it has to follow the assignment.
      ApplyNotConsumingAmmo();
      break;
  }
  m_player->DirtyRallyMode();
}

// Writes false as well as true, which is how the end of a rally takes the switch off. Only the
// current weapon is touched; another one taken up later keeps its setting until this runs again.
void RallyModeManager::ApplyNotConsumingAmmo() {
  CWeapon* weapon = m_player ? m_player->GetCurrentWeapon() : nullptr;
  if (!weapon) return;
  weapon->SetNotConsumingAmmo(m_state == RALLY_ACTIVE && weapon->m_uWeaponKind != 1 &&
                              g_playerTuning.m_rallyNoAmmoUsed);
}

// Called by SetState alone, which has already checked that m_player is set.
void RallyModeManager::OnActivate() {
  const int index = m_player->GetPlayerIndex();
  SlowQRV_Start(kSlowMotionRamp, kSlowMotionHold, kSlowMotionRamp, kSlowMotionScale, nullptr);
  const Level::LevelSpecificData* level = Level::GetLevelData();
  const RallyLook look = level ? LookOf(*level) : RallyLook{};
  // Each filter is popped at the end only when this push went on: a filter already held by
  // another effect refuses the push and keeps its entry.
  m_bloomPushed = false;
  if (CBloomFilter* bloom = CBloomFilter::GetSingleton()) {
    // Comparing the depth before and after shows whether the push was accepted: from 1 to 2 it
    // was, from 1 to 1 it was not, and then OnDeactivate must leave the stack alone.
    const int before = bloom->GetStackDepth(index);
    bloom->Set(index, look.bloomIntensity, look.bloomColour, look.bloomMode, look.bloomFadeIn, true);
    m_bloomPushed = bloom->GetStackDepth(index) > before;
  }
  g_inputMgr.SetFeedback(index, kRumbleRallyOn, 0, 1.0f, 1.0f);
  m_blurPushed = false;
  if (CBlurFilter* blur = CBlurFilter::GetSingleton()) {
    const int before = blur->GetStackDepth(index);
    blur->Set(index, look.blurAmount, look.blurColour, look.blurSteps, look.blurSpacing, look.blurOpacity,
              look.blurSwitch1, look.blurSwitch2, look.blurSwitch3, look.blurTime, true);
    m_blurPushed = blur->GetStackDepth(index) > before;
  }
  if (CSoldierObject* mate = PlayerSquad::Instance().GetClosestSquadMemberToPosition(WorldPosition(*m_player)))
    AI::DialogueManager::PlayAID(kRallyVoiceCall, mate);
  ActivateBus(kRallyBus, kRallyBusSlot);
  m_player->PlaySoundAlias(kRallyStartAlias, 1.0f);
  MUSIC_SendEvent(kRallyMusicStarts);
  m_fovStage1Done = 0;
  m_fovStage2Done = 0;
  // Drops the deeds that piled up while Ready, so they do not refill the meter as it starts to
  // drain.
  ClearQueue();
}

// Undoes what OnActivate started. The bus and its slot have to be the same pair as there.
void RallyModeManager::OnDeactivate() {
  const int index = m_player->GetPlayerIndex();
  m_oneShotKills = 0;
  SlowQRV_Stop();
  const Level::LevelSpecificData* level = Level::GetLevelData();
  const RallyLook look = level ? LookOf(*level) : RallyLook{};
  if (CBloomFilter* bloom = CBloomFilter::GetSingleton(); bloom && m_bloomPushed) bloom->Pop(index, look.bloomFadeOut);
  if (CBlurFilter* blur = CBlurFilter::GetSingleton(); blur && m_blurPushed) blur->Pop(index, look.blurFadeOut);
  // Cleared so that a later end cannot pop an entry this activation did not push.
  m_bloomPushed = m_blurPushed = false;
  g_inputMgr.SetFeedback(index, kRumbleRallyOff, 0, 1.0f, 1.0f);
  DeactivateBus(kRallyBus, kRallyBusSlot);
  MUSIC_SendEvent(kRallyMusicEnds);
  m_player->PlaySoundAlias(kRallyEndAlias, 1.0f);
}
