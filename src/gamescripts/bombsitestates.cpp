// The six states of a bomb site's inner machine and what they share.
#include <algorithm>

#include "display/screen.h"
#include "game_logic/multiplayerobjectivesmgr.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/bombsitestatemachine.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/scriptids.h"
#include "player/csaentry.h"
#include "scene/iavatarcontext.h"

namespace {

using namespace BombSiteKey;

constexpr float kTenSecondsLeft = 10.0f;
// Partial plants decay, and partly defused bombs recover, at a quarter of the acting rate.
constexpr float kIdleRate = 0.25f;
constexpr float kFlashPeriod = 0.5f;
constexpr CColor kPlantedFlash = {255, 255, 0, 200};
constexpr CColor kStopFlash = {255, 255, 255, 255};

// The mode is read from the settings at every call and nothing is cached here, so the states
// follow the mode that is set when they run.
int ObjectiveType() { return int(g_GameSettings.m_mpObjectiveType); }
ETeam TeamOf(const IAvatarContext* avatar) { return ObjectiveBaseClass::PlayerTeam(avatar); }
bool RoundEnding() { return ObjectiveServices::Get().isRoundEnding(); }
// m_players is filled in order of arrival, but m_prone is indexed by player index. An index
// outside 0 to 3 gives -1, which callers must test before touching m_prone.
int SlotOf(const IAvatarContext* avatar) {
  const int index = avatar->GetPlayerIndex();
  return index >= 0 && index < BombSiteStateData::kMaxPlayers ? index : -1;
}

// Does nothing once a round end is under way, so the first win stands if two sites finish close
// together.
void EndRoundFor(ETeam winner, float delay) {
  const ObjectiveServices& s = ObjectiveServices::Get();
  if (!s.isRoundEnding()) s.endRound(winner, -1, delay, true, true);
}

}  // namespace

// ---- Shared by every state ----

BombSiteState& BombSiteState::ApplyStateTransition(BombSiteState& target, IAvatarContext* who, int /*kind*/) {
  // The order matters. The actor is set first because the target's OnEnterState reads it, as when
  // planting records its planter. The planting and defusing exits clear the actor, so a player
  // passed while leaving those two would be lost; they pass null. The machine's current state
  // changes last, so during both hooks it still names the old state.
  if (who) m_data.m_actor = who;
  OnExitState();
  target.OnEnterState();
  m_data.m_machine.SetCurrentState(target);
  return target;
}

// Posture is compared with the flag from the last look, so a prompt changes on the frame a player
// goes down or gets up and is not sent again every frame. Players without a slot are passed over.
BombSiteState& BombSiteState::UpdateState(float frames) {
  for (IAvatarContext* player : m_data.m_players) {
    if (!player) continue;
    const int slot = SlotOf(player);
    if (slot < 0) continue;
    const bool prone = player->IsProne();
    if (!m_data.m_prone[slot] && prone) {
      m_data.m_prone[slot] = true;
      RemoveCSA(player);
    } else if (m_data.m_prone[slot] && !prone) {
      m_data.m_prone[slot] = false;
      // The state's own hook chooses the prompt, since the right text depends on the player's team
      // and on how far the plant has gone.
      OnEnterBombSite(player);
    }
  }
  return OnUpdateState(frames);
}

BombSiteState& BombSiteState::EnterBombSite(IAvatarContext* avatar) {
  if (!avatar || IsBombSiteDisabled(&m_data.m_machine)) return *this;
  // A player already listed is not added twice, but still goes on to the prompt below, so a
  // repeated enter event does no harm to the list.
  if (!IsInBombSite(avatar)) {
    IAvatarContext** free = std::find(std::begin(m_data.m_players), std::end(m_data.m_players), nullptr);
    if (free != std::end(m_data.m_players)) *free = avatar;
  }
  // Storing the posture now keeps the next UpdateState from seeing a change that did not happen. A
  // player who crawls in gets no prompt, as AddCSA refuses prone players, and receives it from
  // UpdateState on standing up.
  if (const int slot = SlotOf(avatar); slot >= 0) m_data.m_prone[slot] = avatar->IsProne();
  return OnEnterBombSite(avatar);
}

// Unlike entering, leaving is handled even while the site is disabled, so the list does not keep a
// player who has gone. The prone flag may go stale here because the next entry overwrites it.
BombSiteState& BombSiteState::ExitBombSite(IAvatarContext* avatar) {
  if (!avatar) return *this;
  std::replace(std::begin(m_data.m_players), std::end(m_data.m_players), avatar, static_cast<IAvatarContext*>(nullptr));
  RemoveCSA(avatar);
  return OnExitBombSite(avatar);
}

// The machine may answer with another state, and that answer is what gets entered.
// ApplyStateTransition runs on the state being left, which lets planting and defusing announce a
// completed action before their exit clears the actor.
BombSiteState& BombSiteState::RequestStateTransition(BombSiteState& target, IAvatarContext* who, int kind) {
  BombSiteState& granted = m_data.m_machine.RequestStateTransition(target, who, kind);
  return ApplyStateTransition(granted, who, kind);
}

IAvatarContext* BombSiteState::FindFirstPlayerHoldingAction(ETeam team) {
  for (IAvatarContext*& slot : m_data.m_players) {
    IAvatarContext* player = slot;
    if (!player) continue;
    // Tested before the team, so a search for one team also drops dying players of the other. The
    // scan stops at the first match, and later slots stay unchecked until another search.
    if (IsDying(player)) {
      std::replace(std::begin(m_data.m_players), std::end(m_data.m_players), player,
                   static_cast<IAvatarContext*>(nullptr));
      continue;
    }
    if (team != TEAM_NONE && TeamOf(player) != team) continue;
    if (!IsHoldingAction(player) || player->IsProne()) continue;
    // Holding the input is not enough: the context action the player currently has must be of the
    // site's type, so holding it for some other kind of action does not start a plant or defuse.
    const CSAEntry* action = player->GetCSA();
    if (action && action->m_type == kCSAType) return player;
  }
  return nullptr;
}

bool BombSiteState::IsInBombSite(const IAvatarContext* avatar) const {
  return avatar &&
         std::find(std::begin(m_data.m_players), std::end(m_data.m_players), avatar) != std::end(m_data.m_players);
}

void BombSiteState::AddCSA(IAvatarContext* player, const char* text) {
  if (!player || player->IsProne()) return;
  CSAEntry entry;
  // The site key serves as the entry's id, and RemoveCSA withdraws by the same key. The two must
  // stay in step or prompts would be left behind.
  entry.m_id = int32_t(m_data.SiteKey());
  entry.m_priority = kCSAPriority;
  entry.m_type = kCSAType;
  if (text) entry.SetPromptText(text);
  // An empty text differs from a null one: "" sets a blank prompt but no key, while null leaves
  // both at the entry's defaults. The acting states pass "" for a player already at work.
  if (text && *text) entry.m_key = kCSAKey;
  entry.m_position = m_data.SitePosition();
  entry.m_inFrontOnly = true;
  player->AddCSA(&entry);
}

void BombSiteState::RemoveCSA(IAvatarContext* player) {
  if (player) player->RemoveCSA(int32_t(m_data.SiteKey()));
}

void BombSiteState::AddTeamCSA(ETeam team, const char* text) {
  for (IAvatarContext* player : m_data.m_players)
    if (player && TeamOf(player) == team) AddCSA(player, text);
}

void BombSiteState::RemoveTeamCSA(ETeam team) {
  for (IAvatarContext* player : m_data.m_players)
    if (player && TeamOf(player) == team) RemoveCSA(player);
}

bool BombSiteState::CheckIfBombPlantedTickerExpired() const { return m_data.m_fuseElapsed >= m_data.m_fuseTime; }

void BombSiteState::Explode(IAvatarContext* instigator) { m_data.m_machine.Explode(instigator); }

const char* BombSiteState::PlantText() const { return BombSiteServices::Get().text(kTextPlant); }
const char* BombSiteState::DefuseText() const { return BombSiteServices::Get().text(kTextDefuse); }

// The flag belongs to the bomber team's manager and not to this site, so a plant at one site is
// seen by the team's other sites. Outside a bomb run the answer is false.
bool BombSiteState::BombRunTeamPlanted() const {
  const MultiPlayerObjectivesMgr* objectives = MultiPlayerObjectivesMgr::GetInstance(m_data.m_bomberTeam);
  return m_data.m_bombRun && objectives && objectives->IsBombPlanted();
}

// Goes below zero if the fuse keeps counting after it has run out, which happens in the planted
// state while a round end is under way.
float BombSiteState::RemainingFuse() const { return m_data.m_fuseTime - m_data.m_fuseElapsed; }

// The planted countdown: the site's air-strike timer in the air-strike mode, else the bomber
// team's timer.
void BombSiteState::SetBombTimerTicks(float ticks) const {
  const BombSiteServices& s = BombSiteServices::Get();
  if (ObjectiveType() != kObjectiveTypeAirStrike)
    s.teamTimerTicks(m_data.m_bomberTeam, ticks);
  else if (IsAirStrikeTimerIndex(m_data.m_siteIndex))
    s.airStrikeTimerTicks(m_data.m_siteIndex, ticks);
}

// ---- Nothing planted, or a partly planted bomb ----

BombSiteState& BombNotPlantedState::OnEnterState() {
  m_data.m_actor = nullptr;
  m_data.m_planter = nullptr;
  m_data.m_fuseElapsed = 0.0f;
  AddTeamCSA(m_data.m_bomberTeam, PlantText());
  // Progress is not reset on entry. A plant given up at 60 of 150 frames arrives here with a
  // fraction of 0.4, so defenders are offered the chance to undo it.
  if (m_data.PlantFraction() > 0.0f && !BombRunTeamPlanted()) AddTeamCSA(m_data.m_defenderTeam, DefuseText());
  m_data.m_machine.SendToList(kSiteReset, kMessageList);
  // With this cleared, the next completed plant counts as a new one and gets the full announcement
  // and timer set-up in PlantingBombState::ApplyStateTransition.
  m_data.m_ticking = false;
  return *this;
}

BombSiteState& BombNotPlantedState::OnExitState() {
  RemoveTeamCSA(m_data.m_bomberTeam);
  RemoveTeamCSA(m_data.m_defenderTeam);
  return *this;
}

BombSiteState& BombNotPlantedState::OnUpdateState(float frames) {
  // Once the team's one bomb is down, this site idles: no decay, no planting and no prompts.
  // Withdrawing them on every update also catches players who were prompted before the plant
  // happened elsewhere.
  if (BombRunTeamPlanted()) {
    RemoveTeamCSA(m_data.m_bomberTeam);
    RemoveTeamCSA(m_data.m_defenderTeam);
    return *this;
  }
  // The decay stops at nothing planted, so that the next plant starts from there.
  if (m_data.PlantFraction() > 0.0f) m_data.m_progress = std::max(0.0f, m_data.m_progress - frames * kIdleRate);
  // Attackers are looked for first, so if both teams hold the action on the same frame, the
  // attacker is the one considered. The decay above has already run: 60 frames of progress lose
  // 0.25 per frame and are gone after 240.
  IAvatarContext* holder = FindFirstPlayerHoldingAction(m_data.m_bomberTeam);
  if (!holder) holder = FindFirstPlayerHoldingAction(m_data.m_defenderTeam);
  if (!holder || !holder->IsMultiplayerPlayer()) return *this;
  if (TeamOf(holder) == m_data.m_bomberTeam) {
    if (!m_data.m_bombRun || holder->HasBomb())
      return RequestStateTransition(m_data.m_planting, holder, BOMBSITE_PLAIN);
    return *this;
  }
  // Without any progress there is nothing to undo, and a defender's hold is ignored. Otherwise the
  // defusing state is entered with the fuse not ticking, which it later uses to tell this case
  // from a live bomb.
  if (m_data.PlantFraction() > 0.0f) return RequestStateTransition(m_data.m_defusing, holder, BOMBSITE_PLAIN);
  return *this;
}

BombSiteState& BombNotPlantedState::OnEnterBombSite(IAvatarContext* avatar) {
  if (!avatar->IsMultiplayerPlayer()) return *this;
  if (TeamOf(avatar) == m_data.m_bomberTeam) {
    if (!m_data.m_bombRun || avatar->HasBomb()) AddCSA(avatar, PlantText());
  } else if (!BombRunTeamPlanted() && m_data.PlantFraction() > 0.0f) {
    AddCSA(avatar, DefuseText());
  }
  return *this;
}

// ---- Planting ----

BombSiteState& PlantingBombState::OnEnterState() {
  const BombSiteServices& s = BombSiteServices::Get();
  IAvatarContext* actor = m_data.m_actor;
  // Recorded on every entry, so a player who restores a partly defused bomb replaces the earlier
  // planter and is the one named for the explosion.
  m_data.m_planter = actor;
  if (actor) {
    s.showStopwatch(actor, m_data.SitePosition(), m_data.PlantFraction(), false);
    LowerPlayerWeapon(actor);
    // The exit of the previous state has just withdrawn the prompt. This puts an entry back for
    // the acting player, without text or key.
    AddCSA(actor, "");
  }
  m_soundHandle = s.playSound(kSoundPlanting);
  return *this;
}

BombSiteState& PlantingBombState::OnExitState() {
  const BombSiteServices& s = BombSiteServices::Get();
  if (IAvatarContext* actor = m_data.m_actor) {
    s.hideStopwatch(actor);
    RaisePlayerWeapon(actor);
    RemoveCSA(actor);
  }
  if (m_soundHandle) s.stopSound(m_soundHandle);
  m_soundHandle = 0;
  // Cleared after the clean-up above, which needs it. Teammates and the actor get their next
  // prompts from the following state's OnEnterState, since the exit runs first.
  m_data.m_actor = nullptr;
  return *this;
}

BombSiteState& PlantingBombState::OnUpdateState(float frames) {
  IAvatarContext* actor = m_data.m_actor;
  // A partly defused bomb being planted again keeps ticking.
  if (m_data.m_ticking) m_data.m_fuseElapsed += frames;
  m_data.m_progress += frames;
  // Giving up is tested before completion, so letting go on the very frame that fills the plant
  // time still aborts. A ticking bomb goes back to planted with its fuse running; otherwise the
  // partial plant is left to decay.
  if (actor && (IsDying(actor) || !IsHoldingAction(actor) || !IsInBombSite(actor)))
    return RequestStateTransition(
        m_data.m_ticking ? static_cast<BombSiteState&>(m_data.m_planted) : m_data.m_notPlanted, nullptr,
        BOMBSITE_ABORTED);
  if (actor) BombSiteServices::Get().stopwatchTime(actor, m_data.PlantFraction(), false);
  if (m_data.m_progress >= m_data.m_plantTime)
    return RequestStateTransition(m_data.m_planted, nullptr, BOMBSITE_COMPLETED);
  // Asked for again on each frame that stays in this state. The returns above skip it, so a player
  // who stops or finishes is not frozen on that frame.
  if (actor) actor->RequestFreezeInput();
  return *this;
}

BombSiteState& PlantingBombState::ApplyStateTransition(BombSiteState& target, IAvatarContext* who, int kind) {
  // Restoring a partly defused bomb also completes, but its fuse is already ticking, so timers and
  // narration are not started afresh. This block must come before the base call, which clears the
  // actor used here and, through the planted state's entry, sets m_ticking.
  if (kind == BOMBSITE_COMPLETED && !m_data.m_ticking) {
    const BombSiteServices& s = BombSiteServices::Get();
    const ObjectiveServices& o = ObjectiveServices::Get();
    const bool airStrike = ObjectiveType() == kObjectiveTypeAirStrike;
    const bool ownTimer = IsAirStrikeTimerIndex(m_data.m_siteIndex);
    if (!airStrike)
      s.animateTimer(m_data.m_actor, m_data.m_bomberTeam, -1);
    else if (ownTimer)
      s.animateTimer(m_data.m_actor, m_data.m_bomberTeam, m_data.m_siteIndex);
    if (ObjectiveType() == kObjectiveTypeFace2Face) o.teamNarration(kNarrateBombPlanted, m_data.m_defenderTeam);
    if (airStrike) s.generalNarration(kNarrateBombPlanted);
    if (!airStrike) {
      s.teamTimerTicks(m_data.m_bomberTeam, m_data.m_fuseTime);
      const SMPColor c = MPUtilities::GetTeamColor(m_data.m_defenderTeam);
      s.teamTimerColour(m_data.m_bomberTeam, CColor{c.r, c.g, c.b, c.a});
    } else if (ownTimer) {
      s.airStrikeTimerTicks(m_data.m_siteIndex, m_data.m_fuseTime);
      s.airStrikeTimerColour(m_data.m_siteIndex, m_data.m_defenderTeam);
    }
    o.flashBead(m_data.SiteKey(), -1.0f, kFlashPeriod, kPlantedFlash);
    // The carrier gives up the bomb here, so the same bomb cannot start a plant at another site.
    if (m_data.m_bombRun && m_data.m_planter) m_data.m_planter->SetHasBomb(false);
  }
  return BombSiteState::ApplyStateTransition(target, who, kind);
}

// ---- Planted and ticking ----

BombSiteState& BombPlantedState::OnEnterState() {
  // The fuse is not reset on entry. Coming back from an abandoned defuse therefore continues the
  // same countdown.
  m_data.m_actor = nullptr;
  m_announced = false;
  BombSiteServices::Get().playSound(kSoundPlanted);
  AddTeamCSA(m_data.m_defenderTeam, DefuseText());
  if (!m_data.IsFullyPlanted()) AddTeamCSA(m_data.m_bomberTeam, PlantText());
  m_data.m_machine.SendToList(kBombPlanted, kMessageList);
  m_data.m_ticking = true;
  // This is the flag BombRunTeamPlanted reads, and it is what puts the team's other sites to rest
  // in a bomb run.
  if (m_data.m_bombRun)
    if (MultiPlayerObjectivesMgr* objectives = MultiPlayerObjectivesMgr::GetInstance(m_data.m_bomberTeam))
      objectives->SetBombPlanted(true);
  return *this;
}

BombSiteState& BombPlantedState::OnExitState() {
  RemoveTeamCSA(m_data.m_bomberTeam);
  RemoveTeamCSA(m_data.m_defenderTeam);
  return *this;
}

BombSiteState& BombPlantedState::OnUpdateState(float frames) {
  m_data.m_fuseElapsed += frames;
  // The fuse counts frames, so it is turned into seconds first. At 30 ticks per second, 299 frames
  // left give 9.97 and trigger the warning, while 300 give exactly 10 and do not.
  if (!m_announced && RemainingFuse() / CScreen::m_sTickPerSecond < kTenSecondsLeft) {
    m_announced = true;
    if (ObjectiveType() == kObjectiveTypeFace2Face)
      ObjectiveServices::Get().teamNarration(kNarrateTenSeconds, m_data.m_defenderTeam);
    if (ObjectiveType() == kObjectiveTypeAirStrike) BombSiteServices::Get().generalNarration(kNarrateTenSeconds);
  }
  // A partly defused bomb recovers, up to fully planted.
  if (!m_data.IsFullyPlanted())
    m_data.m_progress = std::min(m_data.m_plantTime, m_data.m_progress + frames * kIdleRate);
  SetBombTimerTicks(RemainingFuse());
  // Defenders are looked for first here, the reverse of the not-planted state. The fuse is tested
  // last, so a defender who starts on the frame it expires still enters the defusing state, which
  // makes its own expiry test.
  IAvatarContext* holder = FindFirstPlayerHoldingAction(m_data.m_defenderTeam);
  if (!holder) holder = FindFirstPlayerHoldingAction(m_data.m_bomberTeam);
  if (holder && TeamOf(holder) == m_data.m_defenderTeam)
    return RequestStateTransition(m_data.m_defusing, holder, BOMBSITE_PLAIN);
  // Any holder left at this point is not a defender. Planting again makes sense only while some of
  // the progress has been defused away.
  if (holder && !m_data.IsFullyPlanted()) return RequestStateTransition(m_data.m_planting, holder, BOMBSITE_PLAIN);
  if (CheckIfBombPlantedTickerExpired() && !RoundEnding())
    return RequestStateTransition(m_data.m_bombersWin, nullptr, BOMBSITE_PLAIN);
  return *this;
}

BombSiteState& BombPlantedState::OnEnterBombSite(IAvatarContext* avatar) {
  if (TeamOf(avatar) == m_data.m_defenderTeam)
    AddCSA(avatar, DefuseText());
  else if (!m_data.IsFullyPlanted())
    AddCSA(avatar, PlantText());
  return *this;
}

// ---- Defusing ----

BombSiteState& DefusingBombState::OnEnterState() {
  const BombSiteServices& s = BombSiteServices::Get();
  if (IAvatarContext* actor = m_data.m_actor) {
    s.showStopwatch(actor, m_data.SitePosition(), m_data.PlantFraction(), true);
    LowerPlayerWeapon(actor);
    AddCSA(actor, "");
  }
  s.playSound(kSoundDefusing);
  return *this;
}

BombSiteState& DefusingBombState::OnExitState() {
  if (IAvatarContext* actor = m_data.m_actor) {
    BombSiteServices::Get().hideStopwatch(actor);
    RaisePlayerWeapon(actor);
    RemoveCSA(actor);
  }
  m_data.m_actor = nullptr;
  return *this;
}

BombSiteState& DefusingBombState::OnUpdateState(float frames) {
  IAvatarContext* actor = m_data.m_actor;
  // Nothing left to undo below nothing planted.
  m_data.m_progress = std::max(0.0f, m_data.m_progress - frames);
  if (m_data.m_ticking) {
    m_data.m_fuseElapsed += frames;
    BombSiteServices::Get().teamTimerTicks(m_data.m_bomberTeam, RemainingFuse());
  }
  BombSiteState& back = m_data.m_ticking ? static_cast<BombSiteState&>(m_data.m_planted) : m_data.m_notPlanted;
  if (actor && (IsDying(actor) || !IsHoldingAction(actor) || !IsInBombSite(actor)))
    return RequestStateTransition(back, nullptr, BOMBSITE_ABORTED);
  if (actor) BombSiteServices::Get().stopwatchTime(actor, m_data.PlantFraction(), true);
  // Tested before the fuse, so a defuse that finishes on the frame the fuse expires counts as
  // defused. A bomb that was not ticking returns as a plain transition and skips the defused
  // announcement. A live one ends a bomb run for the defenders, and in other modes leaves the site
  // open for another plant.
  if (m_data.PlantFraction() <= 0.0f) {
    if (!m_data.m_ticking) return RequestStateTransition(m_data.m_notPlanted, nullptr, BOMBSITE_PLAIN);
    BombSiteState& next = m_data.m_bombRun ? static_cast<BombSiteState&>(m_data.m_defusersWin) : m_data.m_notPlanted;
    return RequestStateTransition(next, nullptr, BOMBSITE_COMPLETED);
  }
  if (CheckIfBombPlantedTickerExpired() && !RoundEnding())
    return RequestStateTransition(m_data.m_bombersWin, nullptr, BOMBSITE_PLAIN);
  if (actor) actor->RequestFreezeInput();
  return *this;
}

BombSiteState& DefusingBombState::ApplyStateTransition(BombSiteState& target, IAvatarContext* who, int kind) {
  // Among this state's transitions, only the defusing of a ticking bomb carries this kind; giving
  // up, undoing a partial plant and running out of time do not.
  if (kind == BOMBSITE_COMPLETED) {
    const BombSiteServices& s = BombSiteServices::Get();
    s.playSound(kSoundDefused);
    if (ObjectiveType() == kObjectiveTypeFace2Face)
      ObjectiveServices::Get().teamNarration(kNarrateBombDefused, m_data.m_defenderTeam);
    if (ObjectiveType() == kObjectiveTypeAirStrike) s.generalNarration(kNarrateBombDefused);
    const MultiPlayerObjectivesMgr* objectives = MultiPlayerObjectivesMgr::GetInstance(m_data.m_bomberTeam);
    if (m_data.m_bombRun || (objectives && objectives->GetNumObjectives() == 1))
      s.teamTimerTicks(m_data.m_bomberTeam, 0.0f);
    else if (IsAirStrikeTimerIndex(m_data.m_siteIndex))
      s.airStrikeTimerTicks(m_data.m_siteIndex, 0.0f);
    ObjectiveServices::Get().flashBead(m_data.SiteKey(), 0.0f, kFlashPeriod, kStopFlash);
  }
  return BombSiteState::ApplyStateTransition(target, who, kind);
}

// ---- The ends ----

BombSiteState& BombersWinState::OnEnterState() {
  m_data.m_machine.SendToList(kDetonate, kMessageList);
  return *this;
}

BombSiteState& BombersWinState::OnUpdateState(float) {
  // The work below runs once although the state stays current. If a round end is already under
  // way, the pending mark is kept and nothing explodes.
  if (!m_pending || RoundEnding()) return *this;
  m_pending = false;
  IAvatarContext* planter = m_data.m_planter;
  Explode(planter && planter->IsMultiplayerPlayer() ? planter : nullptr);
  m_data.m_machine.StartExplosionParticles();
  ObjectiveServices::Get().removeBead(m_data.SiteKey());
  // Stays false when the team has no manager, in which case only a bomb run goes on to end the
  // round.
  bool allDone = false;
  if (MultiPlayerObjectivesMgr* objectives = MultiPlayerObjectivesMgr::GetInstance(m_data.m_bomberTeam))
    objectives->ObjectiveComplete(m_data.SiteKey(), allDone);
  // Outside a bomb run, the attackers must complete all their objectives. With two sites, the
  // first explosion returns here and the second one ends the round.
  if (!allDone && !m_data.m_bombRun) return *this;
  if (ObjectiveType() == kObjectiveTypeAirStrike) m_data.m_machine.SendToList(ScriptEvent::kActivate, kAirStrikeList);
  // Naming the winner disables the other sites: from then on their EnterBombSite ignores players.
  g_pWinningStateMachine = &m_data.m_machine;
  EndRoundFor(m_data.m_bomberTeam, m_data.m_roundEndDelay);
  return *this;
}

// Reached after a defuse in a bomb run, where the single bomb is spent and the defenders have won.
// As in the bombers' state, the mark lets this run once.
BombSiteState& DefusersWinState::OnUpdateState(float) {
  if (!m_pending) return *this;
  m_pending = false;
  ObjectiveServices::Get().removeBead(m_data.SiteKey());
  g_pWinningStateMachine = &m_data.m_machine;
  EndRoundFor(m_data.m_defenderTeam, m_data.m_roundEndDelay);
  return *this;
}
