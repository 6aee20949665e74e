/*
 * Runs an explosive charge that a player plants by holding an action and that goes off by fuse or
 * by message. The usual path is Inactive, Ready with the ghost model, Charging while a timer adds
 * up progress, then Active with the placed model and, if timed, a fuse; detonation leads back to
 * Inactive. Action taken with nobody in the volume puts the charge to Sleeping instead, where
 * kActivate detonates it. Action_Setup has to come first, since it loads the models, prompt and
 * fuse time the other steps use.
 */
#include "gamescripts/democharge_local.h"

#include "ai/hotspotpoint.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weaponscript.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "object/meshactorinstance.h"
#include "object/meshactormanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "scene/scene.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "statemachine/event.h"
#include "system/stringtable.h"
#include "userinterface/demochargemeter.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudelements.h"
#include "userinterface/stopwatchtimer.h"
#include "weapons/explosion.h"

const uint32_t ExplosionSizeCRC = 0xae54d4e6;

namespace {

const BSObjectClassInfo s_demoChargeClass(DemoCharge::kClassKey, DemoChargeLifeManager, BSObject::TYPE_STATE_MACHINES);

using namespace ScriptEvent;
using D = DemoCharge;

constexpr float kStepSize = 1.0f / float(DemoCharge::kChargeSteps);
// Ninety steps of a ninetieth fall short of 1 by rounding: half a step of slack counts as full.
constexpr float kFullCharge = 1.0f - 0.5f * kStepSize;

// The same stopwatch shows the progress of the hold and later the fuse, so the order in which the
// two write to it matters. Null without an active HUD.
hud::StopWatchTimer* HudStopWatch() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  return hud ? hud->GetStopWatchTimer() : nullptr;
}

hud::Meter* HudChargeBar() {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  hud::DemoChargeMeter* meter = hud ? hud->GetDemoChargeMeter() : nullptr;
  return meter ? meter->GetMeter() : nullptr;
}

}  // namespace

// ---- Effects ----

DemoChargeEffects& DemoChargeEffects::Real() {
  // Built on the first call and shared by the charges, so anything that belongs to one charge,
  // such as the handle of its charging sound, is kept in DemoCharge.
  static DemoChargeEffects s_effects;
  return s_effects;
}

uint32_t DemoChargeEffects::PlaySound(uint32_t alias, const CVector3& position) {
  // An alias of 0 means no sound is set; the handle 0 returned for it is what StopChargingSound
  // takes as nothing to stop.
  if (alias == 0) return 0;
  // The event is given the emitter's address, so the emitter has to live until SendEvent has
  // returned.
  PositionSoundEmitter emitter(position);
  SoundAliasEvent event(alias, 1.0f, &emitter);
  return event.SendEvent();
}

void DemoChargeEffects::StopSound(uint32_t handle) {
  if (Velmora::SoundMan* sounds = Velmora::SoundMan::Existing()) sounds->RemoveSound(handle);
}

void DemoChargeEffects::CreateParticles(uint32_t id, const CMatrix& at) {
  if (IParticleSystem* system = CPSManager::Create(id, true)) system->SetTMLocalToWorld(at);
}

void DemoChargeEffects::Explode(int32_t type, const CVector3& position) {
  CExplosion explosion(CExplosion::ExplosionType(type), position);
  explosion.Activate();
}

// ---- Tables ----

const DemoCharge::Transition DemoCharge::s_transitions_Inactive[] = {
    {kLevelStart, nullptr, &s_state_Inactive, D::Action_Setup, nullptr},
    {kStart, nullptr, &s_state_Ready, nullptr, nullptr},
    {kActivate, nullptr, &s_state_Ready, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The two kActionTaken rows have opposite guards on m_inVolume, so exactly one of them applies:
// with a player in the volume the hold begins, otherwise the charge goes straight to Sleeping.
const DemoCharge::Transition DemoCharge::s_transitions_Ready[] = {
    {kPlayerEnter, nullptr, &s_state_Ready, D::Action_OnEnterVolume, nullptr},
    {kPlayerLeave, nullptr, &s_state_Ready, D::Action_OnExitVolume, nullptr},
    {kActionLostFocus, nullptr, &s_state_Ready, D::Action_OnHoldEnd, nullptr},
    {kStop, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {kActionTaken, D::Guard_CanBeActivated, &s_state_Charging, D::Action_OnInitialActivate, nullptr},
    {kActionTaken, D::Guard_CanBePutToSleep, &s_state_Sleeping, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The kActivate that makes an inactive charge ready sets off a sleeping one.
const DemoCharge::Transition DemoCharge::s_transitions_Sleeping[] = {
    {kActivate, nullptr, &s_state_Inactive, D::Action_Detonate, nullptr},
    {kStop, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// kStop has no row here: once the charge is armed, only kDeactivate calls it off. An untimed
// charge gets no kFuseExpired from StartTimer and stays Active until it is deactivated.
const DemoCharge::Transition DemoCharge::s_transitions_Active[] = {
    {kFuseExpired, nullptr, &s_state_Inactive, D::Action_Detonate, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// Whichever row leads out of this state, the progress is zeroed, by the row's action or by
// Active's own, so a broken hold never resumes where it stopped.
const DemoCharge::Transition DemoCharge::s_transitions_Charging[] = {
    {kPlayerLeave, nullptr, &s_state_Ready, D::Action_OnExitVolume, nullptr},
    {kStop, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {kDeactivate, nullptr, &s_state_Inactive, D::Action_OnDeactivate, nullptr},
    {kActionLostFocus, nullptr, &s_state_Ready, D::Action_OnHoldEnd, nullptr},
    {kActionReleased, nullptr, &s_state_Ready, D::Action_OnHoldEnd, nullptr},
    {kPlayerDied, nullptr, &s_state_Ready, D::Action_OnHoldEnd, nullptr},
    {kChargeStep, nullptr, &s_state_Charging, D::Action_UpdateTimer, nullptr},
    {kActionHeld, D::Guard_IsCharged, &s_state_Active, nullptr, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};

const DemoCharge::State DemoCharge::s_state_Inactive = {"Inactive", nullptr, s_transitions_Inactive,
                                                        nullptr,    nullptr, nullptr};
const DemoCharge::State DemoCharge::s_state_Ready = {"Ready",           nullptr, s_transitions_Ready,
                                                     D::Action_OnReady, nullptr, nullptr};
const DemoCharge::State DemoCharge::s_state_Sleeping = {"Sleeping",        nullptr, s_transitions_Sleeping,
                                                        D::Action_OnSleep, nullptr, nullptr};
const DemoCharge::State DemoCharge::s_state_Active = {"Active", nullptr, s_transitions_Active, D::Action_OnActivate,
                                                      nullptr,  nullptr};
const DemoCharge::State DemoCharge::s_state_Charging = {"Charging", nullptr, s_transitions_Charging,
                                                        nullptr,    nullptr, nullptr};

// ---- Members ----

DemoCharge::DemoCharge(BSObject* object)
    : LSMContextBase(object, &s_state_Inactive), m_pEffects(&DemoChargeEffects::Real()) {}

DemoCharge::~DemoCharge() {
  if (m_pEffect) MeshActor::Manager::DeallocateMeshActor(*m_pEffect);
  // A charge deleted while Active never reaches the actions that give up its danger spot, so it is
  // done here.
  ForgetDangerSpot();
}

FlexProp DemoCharge::Props() const { return ScriptProps(m_pBSObject); }

CVector3 DemoCharge::Position() const {
  CVector3 position(0.0f, 0.0f, 0.0f);
  Props().GetPosition(position);
  return position;
}

CMatrix DemoCharge::Placement() const {
  CMatrix placement;
  Props().GetMatrix(placement);
  return placement;
}

// AddCSA and RemoveCSA both derive the id from the object's name, so it need not be stored, but
// two charges with the same name would have the same id.
int32_t DemoCharge::GetEntryId() const { return int32_t(Qel::CRC32::CalcString(ScriptObjectName(m_pBSObject))); }

Player* DemoCharge::ScenePlayer() {
  // The prompt and the HUD countdown go to the player of avatar 0, while the planting flag goes to
  // the player who sent the event.
  IAvatarContext* avatar = CScene::GetAvatar(0);
  return avatar ? avatar->AsPlayer() : nullptr;
}

Player* DemoCharge::GetSendingPlayer(const IEvent& event) {
  IAvatarContext* avatar = GetAvatarFromBSObject(GetEventSender(event));
  return avatar ? avatar->AsPlayer() : nullptr;
}

void DemoCharge::Post(uint32_t id) {
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

void DemoCharge::SetupTimer(float seconds) {
  // This only notes the fuse time; the fuse starts to run in StartTimer, when the charge becomes
  // Active.
  m_timed = 1;
  m_fuseTime = seconds;
}

// A restart sets the charge up again: the models it already has are placed anew, not made twice.
void DemoCharge::CreateStaticObjects(uint32_t ghost, uint32_t placed) {
  // An id of 0 leaves that model null, and the show and hide methods allow for either one being
  // absent.
  if (!m_pGhost && ghost)
    m_pGhost = StaticObjectFactory::AllocateStaticObject(int(ghost), kStaticObjectKind, -1, nullptr, nullptr, -1);
  if (!m_pPlaced && placed) {
    m_pPlaced = StaticObjectFactory::AllocateStaticObject(int(placed), kStaticObjectKind, -1, nullptr, nullptr, -1);
    if (m_pPlaced) CScene::Add(*m_pPlaced);
  }
  const CMatrix placement = Placement();
  for (CStaticObject* model : {m_pGhost, m_pPlaced}) {
    if (!model) continue;
    model->SetTMLocalToWorld(placement);
    // Both models start hidden. ShowGhost and ShowPlaced each turn one on and the other off, so
    // the two are not drawn together.
    model->StaticObjectSetDrawEnabled(false);
  }
}

void DemoCharge::LoadVFXScript(const char* name) {
  // An actor that already exists is kept, so a second setup does not allocate another. An unset
  // name or one that is no valid gag leaves the charge without this effect.
  if (m_pEffect || !name || !name[0]) return;
  const uint32_t gag = Qel::CRC32::CalcString(name);
  if (!CScriptedGag::IsValidGag(gag)) return;
  // The actor is made to stay after its gag completes, because a charge that is started again
  // executes the same one; the destructor gives it back.
  m_pEffect = MeshActor::Manager::AllocateMeshActor(int(gag), MeshActor::kKeepOnCompletion, MeshActor::kAddToScene);
}

void DemoCharge::ShowGhost() {
  if (m_pGhost) m_pGhost->StaticObjectSetDrawEnabled(true);
  if (m_pPlaced) m_pPlaced->StaticObjectSetDrawEnabled(false);
}

void DemoCharge::ShowPlaced() {
  if (m_pGhost) m_pGhost->StaticObjectSetDrawEnabled(false);
  if (m_pPlaced) m_pPlaced->StaticObjectSetDrawEnabled(true);
}

void DemoCharge::HideAllObjects() {
  if (m_pGhost) m_pGhost->StaticObjectSetDrawEnabled(false);
  if (m_pPlaced) m_pPlaced->StaticObjectSetDrawEnabled(false);
}

const char* DemoCharge::PromptText() const {
  const char* text = System::StringTable::Find(m_promptId);
  // There is no fallback property here: a missing entry warns and gives an empty prompt, never
  // null.
  if (!text) {
    SysPrintMsg("*\n*\n*\n*\n");
    SysPrintMsg("* WARNING! String table found no match for crc of 0x%x \n", unsigned(m_promptId));
    SysPrintMsg("*\n*\n*\n*\n");
    return "";
  }
  if (uint32_t(m_promptId) == kPromptTextAlias) {
    const char* replacement = Props().GetString(int(kPromptTextKey));
    if (replacement && replacement[0]) return replacement;
  }
  return text;
}

void DemoCharge::AddCSA() {
  Player* player = ScenePlayer();
  if (!player) return;
  CSAEntry entry;
  entry.Clear();
  entry.m_id = GetEntryId();
  entry.m_priority = kEntryPriority;
  entry.m_type = kEntryType;
  entry.m_iconCrc = kEntryIcon;
  entry.m_inFrontOnly = true;
  entry.m_position = Position();
  // The action's events are to reach the charge through its own level object, and from there the
  // state machine.
  entry.m_pNotify = m_pBSObject;
  entry.SetPromptText(PromptText());
  player->AddCSA(&entry);
}

void DemoCharge::RemoveCSA() const {
  if (Player* player = ScenePlayer()) player->RemoveCSA(GetEntryId());
}

// Clears the progress and both of its HUD displays but leaves m_chargeTimer as it is. A step that
// still arrives after the hold has no effect, as only Charging has a row for kChargeStep.
void DemoCharge::ResetChargeTimer() {
  m_progress = 0.0f;
  if (hud::Meter* bar = HudChargeBar()) bar->SetProgress(0.0f, true);
  if (hud::StopWatchTimer* stopwatch = HudStopWatch()) stopwatch->SetStopWatchTime(0.0f, false);
}

void DemoCharge::UpdateChargeTimer() const {
  hud::StopWatchTimer* stopwatch = HudStopWatch();
  if (!stopwatch) return;
  // The full value is 1 because the progress is a fraction: after 45 of the ninety steps the
  // stopwatch is set to about 0.5.
  stopwatch->SetupStopWatchTimer(Position(), 1.0f);
  stopwatch->SetStopWatchTime(m_progress, false);
}

// Arms a single step. When it runs out the charge gets kChargeStep, and that action has to arm the
// next one or the progress would stop.
void DemoCharge::StartChargeStep() { m_chargeTimer.Reset(kChargeStepFrames, kChargeStep, this); }

void DemoCharge::StopChargingSound() {
  if (m_chargingSound) m_pEffects->StopSound(m_chargingSound);
  // With the handle back at 0 a second call stops nothing, so the actions can call this whether or
  // not the loop is playing.
  m_chargingSound = 0;
}

void DemoCharge::PlayerStoppedUsingCSA() {
  // Ends what Action_OnInitialActivate began: the planting flag comes off and the player's script
  // is told to raise the weapon again. The player is then forgotten, so a further call does
  // nothing until another one is set.
  if (!m_pUsingPlayer) return;
  m_pUsingPlayer->Disable(kPlantingFlag);
  m_pUsingPlayer->TriggerScriptEvent(int(WeaponScriptEvent::kRaiseAfterDemoCharge), nullptr);
  m_pUsingPlayer = nullptr;
}

void DemoCharge::StartTimer() {
  // An untimed charge gets no fuse, no danger spot and no countdown.
  if (!m_timed) return;
  const FlexProp props = Props();
  const CVector3 position = Position();
  const auto type = CExplosion::ExplosionType(props.GetEnum(int(ExplosionSizeCRC)));
  // A spot left from an earlier planting is given up first, since m_dangerSpot holds just one.
  ForgetDangerSpot();
  // The spot takes its radius from the same size property that Action_Detonate explodes with, so
  // the marked area matches the blast. If the allocation fails the fuse still runs, only without a
  // spot.
  if (auto* spot = new (std::nothrow) HotSpotPoint) {
    spot->Init(position, CExplosion::GetBlastRadiusForExplosionType(type), int(kClassKey), m_fuseTime, m_pPlaced, 0);
    m_dangerSpot.Set(spot);
  }
  // The timer counts frames and m_fuseTime is in seconds, so a fuse of 5 seconds becomes five
  // times kFramesPerSecond.
  m_fuseTimer.Reset(m_fuseTime * ESM::Timer::kFramesPerSecond, kFuseExpired, this);
  // Only the HUD countdown follows, so returning here leaves the fuse running unseen.
  if (!props.GetBool(int(kShowOnHudKey))) return;
  if (Player* player = ScenePlayer()) player->SetHudTimer(m_fuseTime);
  if (hud::StopWatchTimer* stopwatch = HudStopWatch()) {
    stopwatch->SetStopWatchTime(m_fuseTime, false);
    stopwatch->SetupStopWatchTimer(position, m_fuseTime);
  }
}

void DemoCharge::ForgetDangerSpot() {
  // The spot is marked for destruction, not deleted on the spot, and the handle is then cleared so
  // that later calls find nothing.
  if (HotSpotPoint* spot = m_dangerSpot.Get()) spot->MarkForDestruction(0);
  m_dangerSpot.Reset();
}

void DemoCharge::BroadcastMessages(bool detonated) const {
  if (!m_pBSObject) return;
  // Planting and detonation each have their own pair of properties, one for the messages and one
  // for the groups; mixing the pairs would send the right messages to the wrong receivers. A
  // missing list sends nothing.
  const FlexPropList* messages = Props().GetList(int(detonated ? kOnDetonatedKey : kOnPlantedKey));
  const uint32_t groups = detonated ? kDetonatedGroupsKey : kPlantedGroupsKey;
  const int count = messages ? messages->GetCount() : 0;
  for (int i = 0; i < count; ++i) BSSendMessageToList(messages->Get(i), *m_pBSObject, nullptr, nullptr, groups);
}

void DemoCharge::PlayPlacedSound() { m_pEffects->PlaySound(Props().GetEnum(int(kPlacedSoundKey)), Position()); }

void DemoCharge::CreateParticleSystems() const {
  // The placed model's own transform is preferred to the object's, so the effects appear where the
  // model stands. Without a model the object's placement is used.
  const CMatrix at = m_pPlaced ? m_pPlaced->GetTMLocalToWorld() : Placement();
  for (uint32_t id : m_particles)
    if (id) m_pEffects->CreateParticles(id, at);
}

void DemoCharge::ActivateVFXScript() {
  if (!m_pEffect) return;
  m_pEffect->SetTMLocalToWorld(m_pPlaced ? m_pPlaced->GetTMLocalToWorld() : Placement());
  m_pEffect->Execute();
}

// ---- Actions and guards ----

void DemoCharge::Action_Setup(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  const FlexProp props = self.Props();
  // The duration property is a whole number of seconds. Without the timer property m_timed is left
  // alone, and a new charge then stays untimed.
  if (props.GetBool(int(kHasTimerKey))) self.SetupTimer(float(props.GetInt(int(kDurationKey))));
  self.m_promptId = props.GetInt(int(kAliasKey));
  self.CreateStaticObjects(GetBaseNameCRC(props.GetString(int(kGhostModelKey))),
                           GetBaseNameCRC(props.GetString(int(kPlacedModelKey))));
  for (int i = 0; i < 5; ++i) self.m_particles[i] = GetBaseNameCRC(props.GetString(int(kParticleKeys[i])));
  // Ready shows the ghost, so the models have to exist before kStart is posted. The explosion
  // effect can be loaded afterwards, as only the detonation uses it.
  if (props.GetBool(int(ScriptKey::kStartActive))) self.Post(kStart);
  self.LoadVFXScript(props.GetString(int(kExplosionEffectKey)));
}

void DemoCharge::Action_OnReady(Context& c, const IEvent&, const Transition&) { Self(c).ShowGhost(); }

void DemoCharge::Action_OnEnterVolume(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  self.AddCSA();
  // Both guards on kActionTaken and Guard_IsCharged read this flag, so it decides between charging
  // and sleeping and whether a hold can finish.
  self.m_inVolume = 1;
}

void DemoCharge::Action_OnExitVolume(Context& c, const IEvent& e, const Transition&) {
  DemoCharge& self = Self(c);
  self.StopChargingSound();
  self.ResetChargeTimer();
  self.RemoveCSA();
  self.m_inVolume = 0;
  self.m_pUsingPlayer = GetSendingPlayer(e);
  self.PlayerStoppedUsingCSA();
}

void DemoCharge::Action_OnHoldEnd(Context& c, const IEvent& e, const Transition&) {
  DemoCharge& self = Self(c);
  // The prompt is not withdrawn here, so a player still in the volume can begin a new hold, which
  // starts from zero.
  self.ResetChargeTimer();
  self.StopChargingSound();
  self.m_pUsingPlayer = GetSendingPlayer(e);
  self.PlayerStoppedUsingCSA();
}

// A charge switched off while charging also stops its charging loop, and gives up its danger
// spot: nothing else would.
void DemoCharge::Action_OnDeactivate(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  self.ResetChargeTimer();
  self.StopChargingSound();
  self.ForgetDangerSpot();
  self.RemoveCSA();
  self.HideAllObjects();
  self.PlayerStoppedUsingCSA();
}

bool DemoCharge::Guard_CanBeActivated(Context& c, const IEvent&, const Transition&) { return Self(c).m_inVolume != 0; }
bool DemoCharge::Guard_CanBePutToSleep(Context& c, const IEvent&, const Transition&) { return Self(c).m_inVolume == 0; }

void DemoCharge::Action_OnInitialActivate(Context& c, const IEvent& e, const Transition&) {
  DemoCharge& self = Self(c);
  self.ResetChargeTimer();
  // The first step is armed here; Action_UpdateTimer arms the ones after it.
  self.StartChargeStep();
  self.StopChargingSound();
  // The handle is kept because the sound has to be stopped by hand when the hold ends, is
  // completed or is called off.
  self.m_chargingSound = self.m_pEffects->PlaySound(self.Props().GetEnum(int(kChargingSoundKey)), self.Position());
  self.m_pUsingPlayer = GetSendingPlayer(e);
  // Paired with the Disable in PlayerStoppedUsingCSA, which is why the player is remembered until
  // then.
  if (self.m_pUsingPlayer) self.m_pUsingPlayer->Enable(kPlantingFlag);
}

void DemoCharge::Action_UpdateTimer(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  // The progress is not capped and can pass 1 if kActionHeld comes late, which is why the
  // full-charge test is a threshold and not an equality.
  self.m_progress += kStepSize;
  self.UpdateChargeTimer();
  self.StartChargeStep();
}

bool DemoCharge::Guard_IsCharged(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  // With ninety steps the threshold is about 0.9944: 89 steps give about 0.9889 and fail, 90 give
  // about 1 and pass. A full charge does not arm by itself; it waits for the next kActionHeld.
  if (!self.m_inVolume || self.m_progress < kFullCharge) return false;
  // This guard has a side effect: it releases the player as it lets the transition through,
  // because neither that row nor Action_OnActivate does. It should be evaluated only when a true
  // result will be acted on.
  self.PlayerStoppedUsingCSA();
  return true;
}

void DemoCharge::Action_OnActivate(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  // This has to come before StartTimer: both write to the one stopwatch, and a reset afterwards
  // would wipe the fuse countdown with 0.
  self.ResetChargeTimer();
  self.StopChargingSound();
  self.StartTimer();
  self.RemoveCSA();
  self.BroadcastMessages(false);
  self.ShowPlaced();
  self.PlayPlacedSound();
}

void DemoCharge::Action_OnSleep(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  // The same planting steps as in Action_OnActivate, but with no fuse, and no hold to clean up
  // because the charge comes straight from Ready. It then waits for kActivate.
  self.RemoveCSA();
  self.BroadcastMessages(false);
  self.ShowPlaced();
  self.PlayPlacedSound();
}

// Serves both the fuse running out in Active and kActivate in Sleeping. Afterwards the charge is
// Inactive with its models kept, so it can be started and planted again.
void DemoCharge::Action_Detonate(Context& c, const IEvent&, const Transition&) {
  DemoCharge& self = Self(c);
  const FlexProp props = self.Props();
  self.BroadcastMessages(true);
  self.HideAllObjects();
  // Hiding the placed model only turns off its drawing, so its transform can still be read here
  // and in ActivateVFXScript.
  self.CreateParticleSystems();
  self.m_pEffects->PlaySound(props.GetEnum(int(kExplosionSoundKey)), self.Position());
  self.m_pEffects->Explode(int32_t(props.GetEnum(int(ExplosionSizeCRC))), self.Position());
  self.ActivateVFXScript();
  self.ForgetDangerSpot();
  self.PlayerStoppedUsingCSA();
}

bool DemoChargeLifeManager(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data) {
  return ScriptObjectLifeManager<DemoCharge>(object, classKey, msg, data);
}

int DemoCharge_ReferenceClass() { return s_demoChargeClass.m_crc == DemoCharge::kClassKey ? 1 : 0; }
