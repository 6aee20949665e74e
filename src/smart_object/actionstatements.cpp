// The 30 actions of the smart-object action language, each filed under the CRC-32 of its
// class name. The table is defined here, ahead of the actions, so that it exists when their
// static constructors file them.

#include <strings.h>

#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/animlight.h"
#include "display/animlightmanager.h"
#include "gamescripts/projectilegenerator.h"
#include "gfx/billboardmanager.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "object/motiondatascenenode.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "smart_object/action_local.h"
#include "smart_object/instance.h"
#include "smart_object/smartobjectregistry.h"
#include "sound/soundaliasevent.h"
#include "sound/soundman.h"
#include "statemachine/eventreceiver.h"
#include "weapons/explosion.h"

namespace SmartObject {

ActionTable g_sobActions;

namespace {

uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }

// The joint id of an attachment: the CRC-32 of the joint name, 0 when there is none.
uint32_t JointId(const char* joint) { return RegistryNameId(joint); }

CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);
  return m;
}

// The child follows both the position and the orientation of its parent; joint is a CRC-32 id,
// with 0 for no named joint. Particle systems, lights, billboards, the player and the instance
// itself are attached this way, so a change here reaches all of them.
void Attach(SceneNode& child, SceneNode& parent, uint32_t joint) {
  child.Attach(parent, InheritFromParent::POSITION_AND_ORIENTATION, joint);
}

// Climbs from node to the top of the tree. The node itself is compared first, so root counts as
// part of its own subtree; a null node gives false. The climb ends at a match or a null parent, so
// it relies on a parent chain without loops.
bool IsInSubtree(const SceneNode* node, const SceneNode& root) {
  for (; node; node = node->GetParent()) {
    if (node == &root) return true;
  }
  return false;
}

}  // namespace

// The class name is turned into a string and hashed, so renaming an action changes the id it is
// filed under, and scripts that use the old name no longer find it. SOB_ACTION(StartSound, 2, 3)
// gives a class filed under the CRC-32 of "StartSound" that reports a minimum of 2 arguments and a
// maximum of 3.
#define SOB_ACTION(Name, Min, Max)                                      \
  class Name final : public Action {                                    \
   public:                                                              \
    Name() : Action(Qel::CRC32::CalcString(#Name)) {}                   \
    void Execute(Instance& instance, const char* const* args) override; \
    int GetMaxNumArguments() const override { return Max; }             \
    int GetMinNumArguments() const override { return Min; }             \
  };

// Where the two numbers differ, the last arguments are optional. The bodies below read them
// without looking at a count: StartParticles needs two but reads args[2] as well, so the caller
// has to supply an array with an entry for each argument up to the maximum.
SOB_ACTION(SendMessages, 2, 2)
SOB_ACTION(DestroySelf, 0, 0)
SOB_ACTION(StartParticles, 2, 3)
SOB_ACTION(StopParticles, 1, 1)
SOB_ACTION(StartSound, 2, 3)
SOB_ACTION(StopSound, 1, 1)
SOB_ACTION(AttachMMG, 7, 11)
SOB_ACTION(DetachMMG, 0, 0)
SOB_ACTION(AttachTo, 1, 2)
SOB_ACTION(DetachFromParent, 1, 1)
SOB_ACTION(AttachPlayer, 0, 1)
SOB_ACTION(DetachPlayer, 0, 0)
SOB_ACTION(CreateAnimLight, 2, 3)
SOB_ACTION(DestroyAnimLight, 1, 1)
SOB_ACTION(CreateBillboard, 2, 3)
SOB_ACTION(DestroyBillboard, 1, 1)
SOB_ACTION(AttachProjectileGenerator, 1, 2)
SOB_ACTION(MarkAsDestroyed, 0, 0)
SOB_ACTION(ResetPosition, 0, 0)
SOB_ACTION(ResetPositionAndOrientation, 0, 0)
SOB_ACTION(ResetOrientation, 0, 0)
SOB_ACTION(ResetHitpoints, 0, 0)
SOB_ACTION(CreateExplosion, 1, 2)
SOB_ACTION(StartActionScript, 1, 1)
SOB_ACTION(StartEffectsPackage, 1, 1)
SOB_ACTION(StopEffectsPackage, 0, 0)
SOB_ACTION(MaterialAnimation_Start, 0, 0)
SOB_ACTION(MaterialAnimation_Stop, 0, 0)
SOB_ACTION(MaterialAnimation_AdvanceFrame, 0, 0)
SOB_ACTION(MessageOnTimer, 2, 2)

#undef SOB_ACTION

// --- messages -----------------------------------------------------------------------------

namespace {

// Sends one message to the groups that targets stands for. A property reference begins with a
// marker character, which the + 1 skips so that the bare property name is hashed; other text is
// hashed whole as the name of a single group. Without a sender there is no object to read the list
// from, so a reference then sends nothing, while a named group is still sent the message with a
// null sender.
void SendOne(uint32_t message, const char* targets, BSObject* sender) {
  if (IsPropertyReference(targets)) {
    // The groups of the sender's own list property of that name.
    if (sender) BSSendMessageToList(message, *sender, nullptr, nullptr, Crc(targets + 1));
  } else {
    BSSendMessageToGroup(message, int(Crc(targets)), sender, nullptr, nullptr, nullptr);
  }
}

}  // namespace

// The two arguments look in different places: a reference in args[0] is resolved through the spawn
// trigger, one in args[1] on the sender by SendOne. A list of three messages with a plain group
// name makes three sends to that group, in list order; a null list sends nothing.
void SendMessages::Execute(Instance& instance, const char* const* args) {
  BSObject* sender = static_cast<IEventReceiver&>(instance).GetBSObject();
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  if (IsPropertyReference(args[0])) {
    const FlexPropList* messages = ActionArgumentToList(args[0], trigger);
    if (!messages) return;
    for (int i = 0; i < messages->GetCount(); ++i) SendOne(messages->Get(i), args[1], sender);
  } else {
    SendOne(Crc(args[0]), args[1], sender);
  }
}

void DestroySelf::Execute(Instance& instance, const char* const*) { instance.MarkForDestruction(1); }

// --- particles, sounds, lights and billboards ---------------------------------------------

void StartParticles::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const char* file = ActionArgumentToString(args[0], trigger);
  const char* name = ActionArgumentToString(args[1], trigger);
  const char* joint = ActionArgumentToString(args[2], trigger);
  const uint32_t nameId = RegistryNameId(name);
  // The test comes before the creation, so a refused duplicate leaves no stray particle system
  // behind. Without a name the id is 0 and the test is skipped: several unnamed effects can run at
  // once, but StopParticles cannot reach them.
  if (nameId && Registry::ParticleExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to add duplicate particle system!\n");
    return;
  }
  IParticleSystem* ps = CPSManager::Create(GetBaseNameCRC(file), false);
  if (!ps) return;
  Attach(*ps, instance, JointId(joint));
  // Effects that end by themselves are never filed.
  if (nameId && ps->IsEternal()) Registry::Particle(nameId, instance) = ps;
}

void StopParticles::Execute(Instance& instance, const char* const* args) {
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[0], instance.GetSpawnTrigger()));
  // StartParticles files eternal effects only, so naming one that ends by itself also leads to
  // this message, unless an eternal one is filed under the same name.
  if (!nameId || !Registry::ParticleExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to remove non-existent particle system!\n");
    return;
  }
  // Fetching the pointer also takes the entry out of the registry, which frees the name for
  // another StartParticles and leaves no pointer there to a system that is ending.
  if (IParticleSystem* ps = Registry::GetParticleAndRemove(nameId, instance)) ps->Stop();
}

void StartSound::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const uint32_t alias = uint32_t(ActionArgumentToInt(args[0], trigger));
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[1], trigger));
  ActionArgumentToString(args[2], trigger);  // read, without effect
  // Alias 0 starts no sound. It is dropped before the duplicate test, so it prints no error even
  // when the name is already taken.
  if (alias == 0) return;
  if (nameId && Registry::SoundExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to add duplicate sound!\n");
    return;
  }
  SceneNodeSoundEmitter emitter;
  emitter.SetSceneNode(&instance);
  // The event is given the address of the emitter, so the emitter is declared first: locals are
  // destroyed in reverse order, and it therefore outlives the event.
  SoundAliasEvent event(alias, 1.0f, &emitter);
  const uint32_t handle = event.SendEvent();
  // What is filed is the handle returned by the send, not a pointer; StopSound later passes that
  // number to the sound manager. An unnamed sound loses its handle here and cannot be stopped by
  // StopSound.
  if (nameId) Registry::Sound(nameId, instance) = handle;
}

void StopSound::Execute(Instance& instance, const char* const* args) {
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[0], instance.GetSpawnTrigger()));
  if (!nameId || !Registry::SoundExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to remove non-existent sound!\n");
    return;
  }
  Velmora::SoundMan::Instance().RemoveSound(Registry::GetSoundAndRemove(nameId, instance));
}

void CreateAnimLight::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const char* type = ActionArgumentToString(args[0], trigger);
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[1], trigger));
  const char* joint = ActionArgumentToString(args[2], trigger);
  // Unlike the tests for particles and sounds, this one also runs for id 0. That does not block
  // unnamed lights, because nothing is filed under 0 at the end of this method.
  if (Registry::AnimLightExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to add duplicate anim light!\n");
    return;
  }
  // The type is hashed as written, whereas particle systems and billboards are looked up by the
  // CRC of a file's base name.
  CAnimLight* light = CAnimLightManager::GetSingleton().CreateAnimLight(Crc(type), Identity());
  if (!light) return;
  Attach(*light, instance, JointId(joint));
  if (nameId) Registry::AnimLight(nameId, instance) = light;
}

void DestroyAnimLight::Execute(Instance& instance, const char* const* args) {
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[0], instance.GetSpawnTrigger()));
  if (!Registry::AnimLightExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to remove non-existent anim light!\n");
    return;
  }
  // The entry leaves the registry before the manager destroys the light, so the registry is not
  // left holding a pointer to a destroyed object. DestroyBillboard keeps the same order.
  if (CAnimLight* light = Registry::GetAnimLightAndRemove(nameId, instance))
    CAnimLightManager::GetSingleton().DestroyAnimLight(*light);
}

void CreateBillboard::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const char* file = ActionArgumentToString(args[0], trigger);
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[1], trigger));
  const char* joint = ActionArgumentToString(args[2], trigger);
  if (Registry::BillboardExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to add duplicate billboard!\n");
    return;
  }
  CBillboard* billboard = CBillboardManager::GetSingleton().CreateBillboard(GetBaseNameCRC(file), Identity());
  if (!billboard) return;
  // A billboard is not a scene node itself but may have one. Without a node it stays unattached,
  // yet it is still filed below so that DestroyBillboard can find it.
  if (SceneNode* node = billboard->GetSceneNode()) Attach(*node, instance, JointId(joint));
  if (nameId) Registry::Billboard(nameId, instance) = billboard;
}

void DestroyBillboard::Execute(Instance& instance, const char* const* args) {
  const uint32_t nameId = RegistryNameId(ActionArgumentToString(args[0], instance.GetSpawnTrigger()));
  if (!Registry::BillboardExists(nameId, instance)) {
    SysPrintMsg("Sobfuncs: ERROR - Attempting to remove non-existent billboard!\n");
    return;
  }
  if (CBillboard* billboard = Registry::GetBillboardAndRemove(nameId, instance))
    CBillboardManager::GetSingleton().DestroyBillboard(*billboard);
}

// --- attachment ---------------------------------------------------------------------------

void AttachMMG::Execute(Instance&, const char* const*) {}
void DetachMMG::Execute(Instance&, const char* const*) {}

void AttachTo::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const char* wanted = ActionArgumentToString(args[0], trigger);
  const uint32_t joint = JointId(ActionArgumentToString(args[1], trigger));
  // The last match wins. It is found before anything moves, so the walk never sees a tree
  // that it changes itself; the instance's own subtree is no parent for it.
  SceneNode* parent = nullptr;
  for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
    SceneNode* node = it.Get();
    const char* name = node->GetName();
    // The match ignores case, so "truck" finds "Truck"; nodes without a name are passed over
    // because strcasecmp needs two real strings. Hanging the instance under itself or a descendant
    // would close a loop in the parent chain, which IsInSubtree could then climb without end.
    if (name && strcasecmp(name, wanted) == 0 && !IsInSubtree(node, instance)) parent = node;
  }
  if (!parent) return;
  // When there is a motion node, that node is attached to the new parent in place of the instance.
  // DetachFromParent makes the same choice, and the two have to stay in step for one to undo the
  // other.
  MotionDataSceneNode* motion = instance.GetMotionNode();
  if (!motion) {
    Attach(instance, *parent, joint);
    return;
  }
  CMatrix m = Identity();
  // The joint's matrix is taken from the new parent and becomes the starting local matrix of the
  // motion node, so the root motion begins at the joint.
  parent->GetAttachPointMatrix(joint, m);
  Attach(*motion, *parent, joint);
  motion->SetStartingLocalToParent(m);
}

void DetachFromParent::Execute(Instance& instance, const char* const*) {
  if (MotionDataSceneNode* motion = instance.GetMotionNode())
    motion->Detach();
  else
    instance.Detach();
}

void AttachPlayer::Execute(Instance& instance, const char* const* args) {
  const uint32_t joint = JointId(ActionArgumentToString(args[0], instance.GetSpawnTrigger()));
  IAvatarContext* avatar = CScene::GetAvatar(0);
  SceneNode* node = avatar ? avatar->GetSceneNode() : nullptr;
  // Without an avatar or its node the method leaves before touching a control flag, so the player
  // is never locked without being attached.
  if (!node) return;
  Attach(*node, instance, joint);
  // These three settings belong together: DetachPlayer reverses each one, so a flag added here
  // needs its counterpart there.
  avatar->Enable(IAvatarContext::kControlAttached);
  avatar->Enable(IAvatarContext::kControlLocked);
  avatar->Disable(IAvatarContext::kControlMove);
}

void DetachPlayer::Execute(Instance& instance, const char* const*) {
  IAvatarContext* avatar = CScene::GetAvatar(0);
  SceneNode* node = avatar ? avatar->GetSceneNode() : nullptr;
  // Only the instance that is the player's direct parent may release the player. A DetachPlayer on
  // another smart object prints the message and leaves the attachment and the control flags alone.
  if (!node || node->GetParent() != &instance) {
    SysPrintMsg("SOBAction: DetachPlayer: Player not attached to this SOB.\n");
    return;
  }
  node->Detach();
  avatar->Disable(IAvatarContext::kControlAttached);
  avatar->Disable(IAvatarContext::kControlLocked);
  avatar->Enable(IAvatarContext::kControlMove);
}

namespace {

// Handed to the per-object callback of the group walk, cleared afterwards.
Instance* s_pGeneratorInstance = nullptr;
// The group walk calls back with the object and nothing else, so the instance and this joint id
// travel in statics. They hold the data of one walk at a time; a walk started inside another would
// overwrite them.
uint32_t s_generatorJoint = 0;

// Called for each object of a group, which may hold objects of other kinds. Those without state
// machines or with another game class name are skipped, and the cast then confirms that state
// machine 0 really is a generator before it is used.
void AttachGenerator(BSObject* object) {
  if (!object || !object->m_pStateMachines || !s_pGeneratorInstance) return;
  if (std::strcmp(object->m_pStateMachines->GetGameClassName(), ProjectileGenerator::kClassName) != 0) return;
  if (auto* generator = dynamic_cast<ProjectileGenerator*>(object->m_pStateMachines->GetStateMachine(0)))
    generator->AttachToSOB(*s_pGeneratorInstance, s_generatorJoint);
}

}  // namespace

void AttachProjectileGenerator::Execute(Instance& instance, const char* const* args) {
  // A plain group name is not accepted here, unlike in SendMessages: the groups have to come from
  // a list property reached through the spawn trigger.
  if (!IsPropertyReference(args[0])) return;
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const FlexPropList* groups = ActionArgumentToList(args[0], trigger);
  if (!groups) return;
  s_pGeneratorInstance = &instance;
  s_generatorJoint = JointId(ActionArgumentToString(args[1], trigger));
  // The statics are set before this loop because AttachGenerator reads them during the walk. An
  // object that belongs to two of the listed groups is handed to it twice.
  for (int i = 0; i < groups->GetCount(); ++i) EventReceivers::IterateOnGroupObjects(groups->Get(i), AttachGenerator);
  // With the pointer cleared, AttachGenerator does nothing if called outside this walk, and no
  // pointer to the instance is kept after the action.
  s_pGeneratorInstance = nullptr;
  s_generatorJoint = 0;
}

// --- placement, health, explosions --------------------------------------------------------

void MarkAsDestroyed::Execute(Instance&, const char* const*) {}

void ResetPosition::Execute(Instance& instance, const char* const*) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  if (!trigger) return;
  CVector3 p;
  // The position is read from the trigger when the action runs, not remembered from the spawn. An
  // instance without a spawn trigger stays where it is, as in the two resets that follow.
  trigger->GetPosition(p);
  instance.SetPosition(p);
}

void ResetPositionAndOrientation::Execute(Instance& instance, const char* const*) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  if (!trigger) return;
  CMatrix m;
  trigger->GetMatrix(m);
  instance.SetTMLocalToWorld(m);
}

void ResetOrientation::Execute(Instance& instance, const char* const*) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  if (!trigger) return;
  CMatrix m;
  trigger->GetMatrix(m);
  CVector3 here;
  instance.GetPosition(here);
  // The trigger's matrix carries the trigger's position too. Writing the instance's current
  // position over it leaves the orientation as the only thing taken from the trigger.
  m.SetPos(here);
  instance.SetTMLocalToParent(m);
}

void ResetHitpoints::Execute(Instance& instance, const char* const*) { instance.ResetHealth(); }

void CreateExplosion::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const int type = ActionArgumentToInt(args[0], trigger);
  const uint32_t joint = JointId(ActionArgumentToString(args[1], trigger));
  CMatrix point = Identity();
  instance.GetAttachPointMatrix(joint, point);
  CMatrix world;
  // The joint's matrix is relative to the instance, so it is combined with the instance's world
  // matrix, and row 3 of the result holds the position. For an unrotated instance at (10, 0, 5)
  // and a joint at (0, 2, 0) the explosion is placed at (10, 2, 5).
  world.Multiply(point, instance.GetTMLocalToWorld());
  CExplosion explosion(CExplosion::ExplosionType(type), CVector3(world.m[3][0], world.m[3][1], world.m[3][2]));
  // The source is set before Activate so that it is already known when the explosion goes off. The
  // object is a local and is gone when the method returns.
  explosion.m_pSource = &instance;
  explosion.Activate();
}

// --- gags, material animations, timers ----------------------------------------------------

void StartActionScript::Execute(Instance& instance, const char* const* args) {
  const char* name = ActionArgumentToString(args[0], instance.GetSpawnTrigger());
  // An empty name starts nothing, and StartEffectsPackage treats an empty file the same way.
  if (name[0]) instance.StartGag(name, 0);
}

void StartEffectsPackage::Execute(Instance& instance, const char* const* args) {
  const char* file = ActionArgumentToString(args[0], instance.GetSpawnTrigger());
  // Here the gag is chosen by a number, the CRC of the file's base name, where StartActionScript
  // passes the name itself.
  if (file[0]) instance.StartGag(int(GetBaseNameCRC(file)), 0);
}

// No name is passed on, so a statement cannot choose between a gag from StartActionScript and one
// from StartEffectsPackage.
void StopEffectsPackage::Execute(Instance& instance, const char* const*) { instance.StopGag(); }

// This action and the next two take no arguments and address the instance's material animations
// together; a script cannot single one out.
void MaterialAnimation_Start::Execute(Instance& instance, const char* const*) { instance.StartAllMaterialAnimations(); }

void MaterialAnimation_Stop::Execute(Instance& instance, const char* const*) { instance.StopAllMaterialAnimations(); }

void MaterialAnimation_AdvanceFrame::Execute(Instance& instance, const char* const*) {
  instance.StepAllMaterialAnimations();
}

void MessageOnTimer::Execute(Instance& instance, const char* const* args) {
  const TriggerObject* trigger = instance.GetSpawnTrigger();
  const float seconds = ActionArgumentToFloat(args[0], trigger);
  // The message name is resolved and hashed now and the timer is given only the id, so a later
  // change to the trigger's property does not alter a message already waiting.
  instance.SetMessageTimer(seconds, Crc(ActionArgumentToString(args[1], trigger)));
}

// The action objects, in the order of the language's table.
SendMessages g_SobAction_SendMessages;
// The code here does not use these objects by name; their construction is what files the actions,
// so removing one takes its action out of the language.
DestroySelf g_SobAction_DestroySelf;
StartParticles g_SobAction_StartParticles;
StopParticles g_SobAction_StopParticles;
StartSound g_SobAction_StartSound;
StopSound g_SobAction_StopSound;
AttachMMG g_SobAction_AttachMMG;
DetachMMG g_SobAction_DetachMMG;
AttachTo g_SobAction_AttachTo;
DetachFromParent g_SobAction_DetachFromParent;
AttachPlayer g_SobAction_AttachPlayer;
DetachPlayer g_SobAction_DetachPlayer;
CreateAnimLight g_SobAction_CreateAnimLight;
DestroyAnimLight g_SobAction_DestroyAnimLight;
CreateBillboard g_SobAction_CreateBillboard;
DestroyBillboard g_SobAction_DestroyBillboard;
AttachProjectileGenerator g_SobAction_AttachProjectileGenerator;
MarkAsDestroyed g_SobAction_MarkAsDestroyed;
ResetPosition g_SobAction_ResetPosition;
ResetPositionAndOrientation g_SobAction_ResetPositionAndOrientation;
ResetOrientation g_SobAction_ResetOrientation;
ResetHitpoints g_SobAction_ResetHitpoints;
CreateExplosion g_SobAction_CreateExplosion;
StartActionScript g_SobAction_StartActionScript;
StartEffectsPackage g_SobAction_StartEffectsPackage;
StopEffectsPackage g_SobAction_StopEffectsPackage;
MaterialAnimation_Start g_SobAction_MaterialAnimation_Start;
MaterialAnimation_Stop g_SobAction_MaterialAnimation_Stop;
MaterialAnimation_AdvanceFrame g_SobAction_MaterialAnimation_AdvanceFrame;
// A further action needs a SOB_ACTION line, an Execute body and an object in this list; without
// the object it compiles but is never filed.
MessageOnTimer g_SobAction_MessageOnTimer;

}  // namespace SmartObject
