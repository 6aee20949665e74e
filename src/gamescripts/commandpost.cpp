/*
 * Keeps a list of the avatars standing at a command post and resupplies them frame by frame.
 * Activate and Deactivate messages add and remove records; BeginUpdate then drops the dying,
 * clears the served flags, runs the health, ammunition and grenade passes, and lets the icon step
 * and the reordering read the flags those passes set. Ammunition and grenades have a timer each
 * but share one flag and one icon. MPObject has only the model creation and the scene membership
 * in common with the post.
 */
#include "gamescripts/commandpost_local.h"

#include <algorithm>
#include <cmath>

#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/objectivebase.h"
#include "gamescripts/objectiveelimination.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "statemachine/esmtimer.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudobject.h"
#include "weapons/weapon.h"

namespace {

const BSObjectClassInfo s_commandPostClass(CommandPost::kClassKey, CommandPostConstructor,
                                           BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_mpObjectClass(MPObject::kClassKey, MPObjectConstructor, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;

// Does nothing without a trigger or with a missing or empty model name. The model is asked for by
// the CRC of its name, and a failure is only printed, so the owner goes on without a model.
void CreateMechanicModel(BSObject* object) {
  TriggerObject* trigger = object ? object->m_pTrigger : nullptr;
  if (!trigger) return;
  const char* model = trigger->GetFlexProp().GetString(int(CommandPostKey::kChildType));
  if (!model || !model[0]) return;
  if (!CreateObject(trigger, CommandPostKey::kDestructableClass, int(GetBaseNameCRC(model)), nullptr))
    SysPrintMsg("%s: its mechanic model %s could not be made\n", trigger->GetName(), model);
}

// The avatar a zone message carries as its second object; null for anything else.
IAvatarContext* MessageAvatar(const IEvent& event) {
  const BSMessageEvent* message = event.AsBSMessageEvent();
  return message ? GetAvatarFromBSObject(message->m_pOther) : nullptr;
}

HudObject* ViewObject(IAvatarContext* avatar, int id) {
  CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
  CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr;
  return hud ? hud->GetHudManager().GetObject(id) : nullptr;
}

void ShowIcon(IAvatarContext* avatar, int id) {
  HudObject* icon = ViewObject(avatar, id);
  if (!icon) return;
  icon->StopFade();
  icon->SetVisibility(true);
}

// UpdateHUDResupplyIcons asks for this in every frame a listed avatar is not served. The IsFading
// test lets a running fade finish; without it the fade would start over each frame.
void HideIcon(IAvatarContext* avatar, int id) {
  HudObject* icon = ViewObject(avatar, id);
  if (icon && !icon->IsFading()) icon->StartOneShotFade(CommandPost::kIconFadeFrames);
}

bool IsAlive(const IAvatarContext* avatar) { return avatar->GetHealth() != 0.0f; }

int ClipSize(const CWeapon* weapon) { return weapon->GetProperties() ? weapon->GetProperties()->m_clipSize : 0; }

// Rounds a weapon keeps loaded and in reserve.
int Carried(const CWeapon* weapon) { return weapon->m_reserveAmmo + weapon->m_roundsInClip; }

}  // namespace

// ---- Command post ----

using CP = CommandPost;

const CP::Transition CP::s_transitions_Inactive[] = {
    {kLevelStartMessage, nullptr, &s_state_Ready, CP::Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CP::Transition CP::s_transitions_Ready[] = {
    {kActivate, nullptr, &s_state_Ready, CP::Action_OnPlayerEnter, nullptr},
    {kDeactivate, nullptr, &s_state_Ready, CP::Action_OnPlayerExit, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const CP::State CP::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive, nullptr, nullptr, nullptr};
const CP::State CP::s_state_Ready = {"Ready", nullptr, s_transitions_Ready, nullptr, nullptr, nullptr};

CommandPost::CommandPost(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {
  const FlexProp props = ScriptProps(object);
  const uint32_t team = props.GetEnum(int(kTeamKey));
  // A team value other than the two teams becomes TEAM_NONE, which Serves treats as open to
  // everyone.
  m_team = team == TEAM_1 || team == TEAM_2 ? ETeam(team) : TEAM_NONE;
  // The rates are turned from seconds into frames. Were kFramesPerSecond 60, a property of 30
  // would give 0.5 a frame; the cast to float keeps that fraction.
  m_healthPerFrame = float(props.GetInt(int(kHealthPerSecond))) / ESM::Timer::kFramesPerSecond;
  const float rate = float(props.GetInt(int(kResupplyRate))) / ESM::Timer::kFramesPerSecond;
  m_ammoClipsPerFrame = rate;
  m_grenadeClipsPerFrame = rate;
  m_records.reserve(kReservedRecords);
  CScene::Add(*this);
  CreateMechanicModel(object);
}

CommandPost::~CommandPost() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

bool CommandPost::Serves(const IAvatarContext* avatar) const {
  return m_team == TEAM_NONE || avatar->GetTeamEnum() == m_team;
}

// Adds a record without looking for an earlier one, so two overlapping zones give an avatar two
// records, one for each leave message to come.
void CommandPost::OnCommandPostEnter(IAvatarContext* avatar) {
  if (!avatar || !Serves(avatar)) return;
  m_records.push_back({avatar, false, false});
  const ObjectiveElimination* elimination = ObjectiveElimination::m_pInstance;
  // The general of an elimination match is resupplied like the others but gets no class-change
  // action.
  const bool isGeneral = g_GameSettings.m_mpObjectiveType == kEliminationObjective && elimination &&
                         elimination->GetGeneralAvatar() == avatar;
  if (!isGeneral) avatar->AddNextClassChangeCSA();
  if (DoesNeedHealth(avatar) || DoesNeedAmmoPrimary(avatar) || DoesNeedAmmoSecondary(avatar) ||
      DoesNeedGrenades(avatar))
    ObjectiveServices::Get().globalSound(kNeedSound);
}

// One leave removes one record, so an avatar in two overlapping zones of the post stays listed.
void CommandPost::OnCommandPostExit(IAvatarContext* avatar) {
  if (!avatar || !Serves(avatar)) return;
  auto it = std::find_if(m_records.begin(), m_records.end(), [avatar](const Record& r) { return r.avatar == avatar; });
  if (it != m_records.end()) m_records.erase(it);
  avatar->RemoveNextClassChangeCSA();
  // The frame update touches the icons of listed avatars only, so they have to be faded out here.
  HideHUDAmmoResupplyIcon(avatar);
  HideHUDHealthResupplyIcon(avatar);
}

bool CommandPost::DoesNeedHealth(IAvatarContext* avatar) { return avatar->GetHealth() < avatar->GetHealthMax(); }

// Only the reserve is compared: a half-empty clip with a full reserve needs nothing. A missing
// weapon needs nothing either.
bool CommandPost::DoesNeedAmmoPrimary(IAvatarContext* avatar) {
  const CWeapon* weapon = avatar->GetPrimaryWeapon();
  return weapon && weapon->m_reserveAmmo < weapon->GetMaxReserveAmo();
}

bool CommandPost::DoesNeedAmmoSecondary(IAvatarContext* avatar) {
  const CWeapon* weapon = avatar->GetSecondaryWeapon();
  return weapon && weapon->m_reserveAmmo < weapon->GetMaxReserveAmo();
}

// Loaded rounds count here, unlike for the other weapons: 1 loaded and 3 in reserve against a
// maximum of 5 make 4, so grenades are needed.
bool CommandPost::DoesNeedGrenades(IAvatarContext* avatar) {
  const CWeapon* weapon = avatar->GetGrenadeWeapon();
  return weapon && Carried(weapon) < weapon->GetMaxAmo();
}

void CommandPost::RemoveDeadPlayersFromList() {
  std::erase_if(m_records, [](const Record& r) { return r.avatar->IsDying(); });
}

size_t CommandPost::FirstRecordOf(const IAvatarContext* avatar) const {
  for (size_t i = 0; i < m_records.size(); ++i)
    if (m_records[i].avatar == avatar) return i;
  return m_records.size();
}

void CommandPost::ServeHealth() {
  // One living, wounded avatar is enough to start the pass, which then serves every living avatar
  // on the list, unhurt ones included, and so lights their health icons too.
  const bool anyWounded = std::any_of(m_records.begin(), m_records.end(),
                                      [](const Record& r) { return DoesNeedHealth(r.avatar) && IsAlive(r.avatar); });
  if (!anyWounded) return;
  for (size_t i = 0; i < m_records.size(); ++i) {
    Record& r = m_records[i];
    const size_t first = FirstRecordOf(r.avatar);
    // A repeated avatar gets no second helping but takes over the flag of its first record. With
    // differing flags, the icon step would show the icon for one record and hide it for the other
    // in the same frame.
    if (first < i) {
      r.healthServed = m_records[first].healthServed;
      continue;
    }
    if (!IsAlive(r.avatar)) continue;
    r.avatar->ModifyHealth(m_healthPerFrame);
    r.healthServed = true;
  }
}

// No weapon holds more rounds than a 16-bit count, so more clips than that change nothing; the
// bound keeps a large rate or a long wait from overflowing the conversion.
int CommandPost::ClipsFor(float timer, float clipsPerFrame) {
  // Rounds to the nearest whole clip, so a clip is due from one half on. At 0.125 clips a frame, 3
  // frames give 0.375 + 0.5, floored to 0, and 4 frames give 0.5 + 0.5, which is 1.
  const double clips = std::floor(double(timer) * double(clipsPerFrame) + 0.5);
  return int(std::clamp(clips, -1.0, double(kMaxClips)));
}

// The reserve is capped by the weapon anyway; adding no more than the room keeps the 16-bit
// count from wrapping on a large clip count.
void CommandPost::FillWeapon(IAvatarContext* avatar, CWeapon* weapon, int64_t amount) {
  const int64_t room = std::max(0, weapon->GetMaxReserveAmo() - weapon->m_reserveAmmo);
  weapon->AddAmo(int16_t(std::min(amount, room)), weapon != avatar->GetCurrentWeapon());
}

// Until a clip is due this returns false and lets the timer run on. Once one is due, the timer
// restarts from 0 even when nobody took a round, and any fraction beyond the whole clips is
// dropped.
bool CommandPost::ServeAmmo() {
  const int clips = ClipsFor(m_ammoTimer, m_ammoClipsPerFrame);
  if (clips <= 0) return false;
  for (size_t i = 0; i < m_records.size(); ++i) {
    Record& r = m_records[i];
    const size_t first = FirstRecordOf(r.avatar);
    if (first < i) {
      r.ammoServed = r.ammoServed || m_records[first].ammoServed;
      continue;
    }
    // The secondary weapon gets its turn only when the primary is missing or has a full reserve,
    // so one pass fills at most one weapon for each avatar.
    CWeapon* weapon = DoesNeedAmmoPrimary(r.avatar) ? r.avatar->GetPrimaryWeapon() : r.avatar->GetSecondaryWeapon();
    if (!weapon) continue;
    const int missing = weapon->GetMaxReserveAmo() - weapon->m_reserveAmmo;
    if (missing <= 0) continue;
    const int clip = ClipSize(weapon);
    // With a clip of 30, 20 missing rounds are filled exactly. With 45 missing, one clip adds 30,
    // while two make 60, which FillWeapon cuts to 45. The 64-bit product cannot overflow at
    // kMaxClips.
    FillWeapon(r.avatar, weapon, missing < clip ? missing : int64_t(clips) * clip);
    r.ammoServed = true;
  }
  m_ammoTimer = 0.0f;
  return true;
}

bool CommandPost::ServeGrenades() {
  const int clips = ClipsFor(m_grenadeTimer, m_grenadeClipsPerFrame);
  if (clips <= 0) return false;
  for (size_t i = 0; i < m_records.size(); ++i) {
    Record& r = m_records[i];
    const size_t first = FirstRecordOf(r.avatar);
    if (first < i) {
      // The or keeps a flag already set by ServeAmmo in this frame, since both passes write to the
      // same one.
      r.ammoServed = r.ammoServed || m_records[first].ammoServed;
      continue;
    }
    CWeapon* grenades = r.avatar->GetGrenadeWeapon();
    if (!grenades || Carried(grenades) >= grenades->GetMaxAmo()) continue;
    FillWeapon(r.avatar, grenades, int64_t(clips) * ClipSize(grenades));
    r.ammoServed = true;
  }
  m_grenadeTimer = 0.0f;
  return true;
}

// Ammunition is flagged only in the frame a clip is handed out. From the next frame on the icon
// fades over kIconFadeFrames, and the next clip stops that fade and shows it again.
void CommandPost::UpdateHUDResupplyIcons() {
  for (const Record& r : m_records) {
    if (r.healthServed)
      ShowHUDHealthResupplyIcon(r.avatar);
    else
      HideHUDHealthResupplyIcon(r.avatar);
    if (r.ammoServed)
      ShowHUDAmmoResupplyIcon(r.avatar);
    else
      HideHUDAmmoResupplyIcon(r.avatar);
  }
}

// Unserved records move to the front and both groups keep their order: with A and C served, A B C
// D becomes B D A C.
void CommandPost::MoveServedPlayersToListEnd() {
  std::stable_partition(m_records.begin(), m_records.end(),
                        [](const Record& r) { return !r.healthServed && !r.ammoServed; });
}

void CommandPost::ShowHUDHealthResupplyIcon(IAvatarContext* avatar) { ShowIcon(avatar, kHealthIcon); }
void CommandPost::ShowHUDAmmoResupplyIcon(IAvatarContext* avatar) { ShowIcon(avatar, kAmmoIcon); }
void CommandPost::HideHUDHealthResupplyIcon(IAvatarContext* avatar) { HideIcon(avatar, kHealthIcon); }
void CommandPost::HideHUDAmmoResupplyIcon(IAvatarContext* avatar) { HideIcon(avatar, kAmmoIcon); }

void CommandPost::BeginUpdate(float frames) {
  SceneNode::BeginUpdate(frames);
  m_healthTimer += frames;
  m_ammoTimer += frames;
  m_grenadeTimer += frames;
  // Comes before the passes so that they serve no dying avatar.
  RemoveDeadPlayersFromList();
  // Health is served every frame, not by its timer.
  m_healthTimer = 0.0f;
  // The flags describe one frame only. The passes skip avatars they do not serve, so without this
  // reset an old flag would keep an icon lit.
  for (Record& r : m_records) r.healthServed = r.ammoServed = false;
  ServeHealth();
  ServeAmmo();
  ServeGrenades();
  UpdateHUDResupplyIcons();
  MoveServedPlayersToListEnd();
}

void CommandPost::Action_Initialize(Context&, const IEvent&, const Transition&) {}

void CommandPost::Action_OnPlayerEnter(Context& c, const IEvent& e, const Transition&) {
  if (IAvatarContext* avatar = MessageAvatar(e)) Self(c).OnCommandPostEnter(avatar);
}

void CommandPost::Action_OnPlayerExit(Context& c, const IEvent& e, const Transition&) {
  if (IAvatarContext* avatar = MessageAvatar(e)) Self(c).OnCommandPostExit(avatar);
}

void CommandPost::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// ---- Multiplayer object ----

const MPObject::Transition MPObject::s_transitions_Inactive[] = {
    {kLevelStartMessage, nullptr, &s_state_Active, MPObject::Action_Initialize, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const MPObject::State MPObject::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                    nullptr,    nullptr, nullptr};
// There is no transition table here, so after level start the object has no row for a further
// event.
const MPObject::State MPObject::s_state_Active = {"Active", nullptr, nullptr, nullptr, nullptr, nullptr};

MPObject::MPObject(BSObject* object) : LSMContextBase(object, &s_state_Inactive) {
  CScene::Add(*this);
  CreateMechanicModel(object);
}

MPObject::~MPObject() {
  if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
}

void MPObject::Action_Initialize(Context&, const IEvent&, const Transition&) {}
void MPObject::Action_DoNothing(Context&, const IEvent&, const Transition&) {}

// ---- Creation ----

bool CommandPostConstructor(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<CommandPost>(object, classKey, msg, data);
}

bool MPObjectConstructor(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<MPObject>(object, classKey, msg, data);
}

int CommandPost_ReferenceClasses() {
  return (s_commandPostClass.m_crc == CommandPost::kClassKey ? 1 : 0) +
         (s_mpObjectClass.m_crc == MPObject::kClassKey ? 1 : 0);
}
