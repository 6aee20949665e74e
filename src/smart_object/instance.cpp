/*
 * Drives one placed object from its current state. Events arrive at HandleEventOrMessage, which
 * answers a few ids itself and hands the rest to the state machine; StateTransition then runs a
 * transition's action text, and EnteredState rebuilds look, body and AI parts through UpdateState.
 * Bullets and other damage end in TakeDamage, whose threshold events go back through the same
 * event entry, so a hit can change the state while it is still being handled. Initialize must run
 * before the object has a definition or hit points, and SetSpawnObject must come before it if the
 * spawner's trigger is to be used. Each frame PostUpdate brings node, body and render node into
 * agreement.
 */
#include "smart_object/instance.h"

#include <cstdint>
#include <cstring>

#include "ai/runtimerig.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsobject.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "character/skeleton.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/loophooks.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/profile.h"
#include "object/motiondatascenenode.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"
#include "smart_object/action_local.h"
#include "smart_object/definition.h"
#include "smart_object/definitionhandler.h"
#include "smart_object/smartobjectmanager.h"
#include "smart_object/spawn_local.h"
#include "smart_object/targetable_local.h"
#include "sound/impactsound.h"
#include "staticmesh/staticmesh.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "volume/collision.h"

namespace SmartObject {

namespace {

// The longest action line that is run whole; StateTransition's buffer adds one byte for the
// terminator.
constexpr int kMaxStatementLength = 511;
// Frames of 1/59.94 s to seconds.
constexpr float kSecondsPerFrame = 0.016683351f;
// Surface type of a hit on an object without a body part.
constexpr int kDefaultSurfaceType = 41;
// Motion types as the collision instance numbers them. Bullets push a body unless it is key-framed
// or fixed.
constexpr int kMotionDynamic = 1;
constexpr int kMotionKeyFramed = 6;
constexpr int kMotionFixed = 7;
// Collision id of key-framed objects whose state says "collides with everything".
constexpr EClsnId kKeyFramedAllId = EClsnId(30);

// Passes a missing state on as missing properties, so callers need one null test instead of two.
const Properties* PropertiesOf(const State* state) { return state ? &state->GetProperties() : nullptr; }

}  // namespace

Instance::Instance() {
  // The machine reports back through this context, so it is set before Initialize gives the
  // machine a state.
  m_machine.SetContext(*this);
  Manager::AddInstance(this);
}

Instance::~Instance() {
  // The manager was given a raw pointer in the constructor, so it must drop it before the members
  // go.
  Manager::RemoveInstance(this);
  // Normally gone with MarkForDestruction; an instance destroyed with its pool leaves here.
  EventReceivers::Remove(*this);
  // The rig manager makes and destroys collections; the raw pointer here is nulled so that nothing
  // uses it afterwards.
  if (m_pRigCollection) AI::RuntimeRig::RigManager::GetSingleton().DestroyCollection(m_pRigCollection);
  m_pRigCollection = nullptr;
  // The motion player holds this instance as its event receiver, so the link is cut while the
  // instance still exists.
  ReleaseMotionNode();
  // The tracker is registered by raw pointer and must leave the registry before it is freed.
  if (m_pProximityTracker) UnRegisterProximityTracker(m_pProximityTracker.get());
  m_pProximityTracker.reset();
  ReleaseLook();
  m_pTargetable.reset();
  if (m_pScriptObjectOwner) {
    // The behaviour object outlives its carrier; it must not point at it any more.
    BSObject* object = m_pScriptObjectOwner->m_pBSObject;
    // The back pointer is cleared only if it still names this owner; an object that has since
    // moved to another carrier keeps its new one.
    if (object && object->m_pOwner == m_pScriptObjectOwner.get()) object->m_pOwner = nullptr;
    m_pScriptObjectOwner.reset();
  }
}

// --- set-up -------------------------------------------------------------------------------

void Instance::Initialize(uint32_t definitionId, TriggerObject* trigger, int stateIndex) {
  // This fallback finds a trigger only if SetSpawnObject was called earlier and the spawner still
  // exists.
  if (!trigger) trigger = GetSpawnTrigger();
  m_pScriptObjectOwner = std::make_unique<BSGO_Dummy>();
  m_pScriptObjectOwner->m_node.Set(this);
  // Without any trigger no script object is created here and the instance does not join the event
  // receivers.
  if (trigger) {
    CreateBSObject("SmartObject", &m_pScriptObjectOwner->m_pBSObject, m_pScriptObjectOwner.get(), trigger);
    EventReceivers::Add(*this);
  }

  DefinitionHandler* handler = Manager::GetDefinitionHandler();
  m_pDefinition = handler ? handler->GetDefinition(definitionId) : nullptr;
  if (!m_pDefinition) {
    SysPrintMsg("SmartObject: no definition %08x; the instance stays without one\n", definitionId);
    return;
  }

  State* state = stateIndex == -1 ? m_pDefinition->GetInitialState() : m_pDefinition->GetState(stateIndex);
  if (state && state->GetLSMState()) {
    m_machine.SetState(state->GetLSMState());
    // Applies the first state's look, body and AI parts explicitly, before the initial event can
    // move the machine on.
    UpdateState(state);
  } else {
    SysPrintMsg("SmartObject: definition %08x has no state %d\n", definitionId, stateIndex);
  }
  // Hit points are filled before the initial event is sent, so whatever that event sets off
  // already sees full health.
  m_hitPoints = float(m_pDefinition->GetHitPoints());
  // Remembered so that the next StateTransition can tell whether the state being left blocked A*.
  m_bPrevDisablesAStar = state ? state->GetProperties().DisablesAStar() : 0;
  if (m_bPrevDisablesAStar && LoopQueryState() == LOOPSTATE_UPDATE) Manager::UpdateInstances();
  // A definition may leave its first state on this event.
  SendSelf(kEventInitialize);
}

void Instance::SetSpawnObject(SpawnSmartObject& spawner) {
  m_spawnObject.Set(&spawner);
  CMatrix m;
  // Without a trigger, node and body keep the transforms they have.
  if (TriggerObject* trigger = spawner.GetTrigger()) {
    trigger->GetMatrix(m);
    SetTMLocalToWorld(m);
    // Node and body hold separate transforms; placing only the node would leave the body behind.
    m_collision.SetTransform(m);
  }
}

TriggerObject* Instance::GetSpawnTrigger() const {
  // The link is weak, so it has to be tested on each use: the spawner may be gone before the
  // instance.
  SpawnSmartObject* spawner = m_spawnObject.Get();
  return spawner ? spawner->GetTrigger() : nullptr;
}

// --- states -------------------------------------------------------------------------------

State* Instance::GetState() const {
  const LeanStateMachine::State* current = m_machine.GetState();
  // The cast relies on the definition having stored a SmartObject::State as the user data of each
  // machine state.
  return current ? static_cast<State*>(current->userData) : nullptr;
}

// Entering a state through the machine applies it by the same route as Initialize.
void Instance::EnteredState(State* state) { UpdateState(state); }

void Instance::UpdateState(State* state) {
  if (!state) return;
  // The look comes first, while the body is still the previous state's, so UpdateVisualState can
  // take the render transform from that body. The collision step may then replace or destroy it.
  UpdateVisualState(*state);
  UpdateCollisionState(*state);
  UpdateAIState(*state);
}

void Instance::StateTransition(State::Transition* transition) {
  if (!transition) return;
  // The action text is a list of statements separated by newlines. Empty lines are skipped: "a",
  // an empty line and "b" run as two statements.
  if (const char* text = transition->GetAction()) {
    char line[kMaxStatementLength + 1];
    while (*text) {
      const char* end = std::strchr(text, '\n');
      size_t length = end ? size_t(end - text) : std::strlen(text);
      if (length > 0) {
        // An overlong line is cut, not split. Of 600 characters the first 511 are run, and the
        // text pointer still moves on by 600, so the tail is never taken for a statement of its
        // own.
        size_t kept = length < size_t(kMaxStatementLength) ? length : size_t(kMaxStatementLength);
        std::memcpy(line, text, kept);
        line[kept] = '\0';
        ExecuteAction(line);
      }
      text += length;
      if (*text == '\n') ++text;
    }
  }
  // A transition without a target state counts as not blocking A*.
  const State* target = transition->GetTransitionToState();
  int disables = target ? target->GetProperties().DisablesAStar() : 0;
  // Instances are refreshed if either side blocks A*, which covers both entering and leaving a
  // blocking state. From 0 to 0 nothing is called; from 1 to 0 or 0 to 1 it is.
  if (m_bPrevDisablesAStar || disables) Manager::UpdateInstances();
  m_bPrevDisablesAStar = disables;
}

void Instance::ExecuteAction(const char* statement) { Action::ExecuteStatement(*this, statement); }

bool Instance::IsRigid() const {
  const State* state = GetState();
  // False before the first state is set, as well as for skinned looks and states without a mesh.
  return state && state->GetMeshType() == State::kMeshRigid;
}

bool Instance::ReceivesIrradiance() const {
  const Properties* p = PropertiesOf(GetState());
  return p && p->ReceivesIrradianceLighting();
}

void Instance::ReleaseLook() {
  // The rigid render node was initialised with a raw pointer to the static mesh, so it has to go
  // before the mesh does.
  if (m_pRenderNode) RenderNodeFactory::DeallocateRenderNode(m_pRenderNode);
  m_pRenderNode = nullptr;
  m_pStaticMesh.reset();
  m_skinnedMesh.reset();
}

// A skinned look stands the state's skeleton at its still pose; a state whose skeleton data was
// refused at load leaves the instance's skeleton unbound, without joints.
void Instance::BindSkeleton(const State& state) {
  // The skeleton is made on first need and bound again for later skinned states; only a rigid look
  // drops it.
  if (!m_pSkeleton) m_pSkeleton = std::make_unique<Dornal::Character::Skeleton>();
  m_pSkeleton->Bind(state.GetSkeletonData());
}

const CMatrix* Instance::GetSkeletonMatrices(const Dornal::Anim::Pose::Mask* mask) const {
  return m_pSkeleton ? m_pSkeleton->GetMatrices(mask) : nullptr;
}

const CMatrix* Instance::GetSkeletonMatrix(int joint) const {
  return m_pSkeleton ? m_pSkeleton->GetMatrix(joint) : nullptr;
}

void Instance::UpdateVisualState(State& state) {
  const Properties& p = state.GetProperties();
  const bool rigid = state.GetMeshType() == State::kMeshRigid;
  const bool skinned = state.GetMeshType() == State::kMeshSkinned;
  const State::LOD* lod0 = state.GetLOD(0);
  void* meshData = nullptr;
  uint32_t meshDataSize = 0;
  std::shared_ptr<Dornal::Anim::Pose::Mesh> skinnedMesh;
  // Mesh data held by the state itself wins over that of LOD 0.
  if (rigid && state.GetMeshData()) {
    meshData = state.GetMeshData();
    meshDataSize = state.GetMeshDataSize();
  } else if (rigid && lod0) {
    meshData = lod0->GetMeshData();
    meshDataSize = lod0->GetMeshDataSize();
  }
  if (skinned && lod0) skinnedMesh = lod0->GetSkeletalMesh();

  // Only LOD 0 is ever shown.
  bool changes = true;
  // A state with neither LODs nor mesh data leaves `changes` true, so the previous look is
  // released and nothing takes its place.
  if (state.GetNumberOfLODs() > 0 || state.GetMeshData()) {
    // The same data pointer means the same look: mesh and render node are kept across the state
    // change instead of being rebuilt.
    if (rigid && m_pStaticMesh && m_pStaticMesh->GetMeshData() == meshData) changes = false;
    if (skinned && skinnedMesh == m_skinnedMesh) changes = false;
  }

  if (changes) {
    ReleaseLook();
    if (meshData) {
      // A rigid look has no joints; dropping the skeleton makes FindJoint answer -1 again.
      m_pSkeleton.reset();
      m_pStaticMesh = std::make_unique<CStaticMesh>(meshData, meshDataSize);
      m_pRenderNode = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kRigidRenderNode);
      // Allocation can fail when the pool is exhausted. The instance then runs on without a render
      // node, which is why the other methods test the pointer before using it.
      if (CRigidRenderNode* node = m_pRenderNode ? m_pRenderNode->AsRigidRenderNode() : nullptr) {
        node->Init(m_pStaticMesh.get());
        // Fading begins at the definition's distance and ends kFadeOutLength further out.
        float fade = m_pDefinition ? m_pDefinition->GetFadeOutDistance() : Definition::kDefaultFadeOutDistance;
        node->SetDistanceFadeValues(fade, fade + Definition::kFadeOutLength);
      } else {
        SysPrintMsg("Warning: failed to create SOB rigid render node (pool is full)!\n");
      }
    } else if (skinnedMesh) {
      // The skeleton is bound before the render node gets this instance as its host, because the
      // host answers the node's joint queries from it.
      BindSkeleton(state);
      m_pRenderNode = RenderNodeFactory::AllocateRenderNode(RenderNodeFactory::kSkinnedRenderNode);
      if (CSkinnedRenderNode* node = m_pRenderNode ? m_pRenderNode->AsSkinnedRenderNode() : nullptr) {
        node->Init(this);  // enters the scene
        node->BindMeshLOD(skinnedMesh, CSkinnedRenderNode::SKIN_LOD_0);
      }
      EnableDynamicLighting(p.ReceivesDynamicLighting() != 0);
      EnableIrradianceLighting(p.ReceivesIrradianceLighting() != 0);
      m_skinnedMesh = skinnedMesh;
    }
  }
  // Gives the render node a transform at once from the existing body; otherwise it has to wait for
  // PostUpdate to write one.
  if (m_pRenderNode && m_collision.GetBody()) m_collision.GetTransform(m_pRenderNode->m_TM);
  UpdateProximity(state);
}

void Instance::UpdateProximity(State& state) {
  const Properties& p = state.GetProperties();
  ProximityTracker::MessageType type;
  // Motion data takes precedence: a state with both motion data and irradiance lighting is tracked
  // as the moving kind. A state with neither needs no tracker and loses the one it had.
  if (p.GetMotionData()) {
    type = ProximityTracker::MSG_SOLDIER_OR_VEHICLE;
  } else if (p.ReceivesIrradianceLighting()) {
    type = ProximityTracker::MSG_OTHER;
  } else {
    if (m_pProximityTracker) UnRegisterProximityTracker(m_pProximityTracker.get());
    m_pProximityTracker.reset();
    return;
  }
  // An existing tracker is reused and only its message type is set anew, so it is not registered
  // twice.
  EnsureProximityTracker().Set(this, type);
  // Makes the next BeginUpdate force one trigger check, so volumes the object already stands in
  // are evaluated for the new state.
  m_bFirstUpdateProximityCheck = 1;
}

ProximityTracker& Instance::EnsureProximityTracker() {
  if (!m_pProximityTracker) {
    m_pProximityTracker = std::make_unique<ProximityTracker>();
    // Each registration here is matched by an unregistration wherever the tracker is reset.
    RegisterProximityTracker(m_pProximityTracker.get());
  }
  return *m_pProximityTracker;
}

void Instance::UpdateCollisionState(State& state) {
  const Properties& p = state.GetProperties();
  // Box extents: rigid looks would take the mesh's centre and basis, which the mesh does not
  // give yet; like skinned looks they use the unit axes about the origin.
  const Physics::StaticObject::CollisionInstance::Extents extents{
      CVector3(0.0f, 0.0f, 0.0f), CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 1.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f)};
  if (p.IsCollisionEnabled()) {
    uint8_t shape = p.GetCollisionShape();
    // Any shape value outside the known ones falls back to a box.
    if (shape != Properties::kShapeSphere && shape != Properties::kShapeCapsule && shape != Properties::kShapeCustom)
      shape = Properties::kShapeBox;
    const Physics::StaticObject::CollisionInstance::Attributes attributes{p.GetMass(), p.GetFriction(),
                                                                          p.GetRestitution(), 1};
    // The body is created at the node's present transform, so a state change does not move the
    // object.
    m_collision.Create(extents, attributes, Physics::StaticObject::CollisionInstance::Shape(shape), GetTMLocalToWorld(),
                       p.GetCollisionShapeDef(), this);
  } else {
    m_collision.Destroy();
  }
  // The physics engine moves a dynamic body, while a key-framed one follows the node; PostUpdate
  // picks the copy direction from the same property.
  m_collision.SetMotionType(p.IsControlledByPhysKit() ? kMotionDynamic : kMotionKeyFramed);
  EClsnId id = EClsnId(p.GetCollisionId());
  // The general id is swapped only for bodies that physics does not drive; a dynamic body keeps
  // it.
  if (id == CLSN_ID_ALL && !p.IsControlledByPhysKit()) id = kKeyFramedAllId;
  SetCollisionId(id);

  // An earlier state's motion node is given up before a new one is made, so none is left
  // behind untracked.
  if (m_pMotionNode) ReleaseMotionNode();
  if (MotionData* motion = p.GetMotionData()) {
    auto* node = new MotionDataSceneNode;
    // A relative ride starts from where the instance stands.
    node->SetStartingLocalToParent(GetTMLocalToWorld());
    // The node starts at the instance's own world transform, so attaching below causes no jump.
    node->SetTMLocalToWorld(GetTMLocalToWorld());
    CScene::Add(*node);
    MotionDataPlayer* player = node->GetMotionPlayer();
    player->SetMotion(motion);
    player->SetMode(MotionDataPlayer::Mode(p.GetAnimationEndMode()));
    player->SetMethod(MotionDataPlayer::kMethodCatmullRom);
    // The player reports the end of the motion to this instance, which leads to
    // OnRootAnimationEnd. ReleaseMotionNode has to undo this link.
    player->SetEventReceiver(this);
    // Overrides the choice made above: during a ride the motion node moves the object, even in a
    // state that otherwise allows physics control.
    m_collision.SetMotionType(kMotionKeyFramed);
    Attach(*node, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::KEEP_WORLD);
    // Kept as a raw pointer; ReleaseMotionNode is the one place that gives the node up.
    m_pMotionNode = node;
  }
}

void Instance::ReleaseMotionNode() {
  if (!m_pMotionNode) return;
  // Detaches only if the motion node is still the parent, so a parent set since then is left
  // alone.
  if (GetParent() == m_pMotionNode) Detach();
  m_pMotionNode->GetMotionPlayer()->SetEventReceiver(nullptr);
  m_pMotionNode->MarkForDestruction(1);
  // Nulling the pointer makes further calls harmless; the end of the motion, MarkForDestruction
  // and the destructor may all come here.
  m_pMotionNode = nullptr;
}

void Instance::UpdateAIState(State& state) {
  const Properties& p = state.GetProperties();
  AI::RuntimeRig::RigManager& rigs = AI::RuntimeRig::RigManager::GetSingleton();
  // The collection survives a state change when the id is unchanged. Going from id 5 to 5 keeps
  // it, 5 to 7 replaces it, and 5 to 0 only destroys it.
  if (m_pRigCollection && m_rigCollectionId != p.GetRigCollisionId()) {
    rigs.DestroyCollection(m_pRigCollection);
    m_pRigCollection = nullptr;
    m_rigCollectionId = 0;
  }
  if (p.GetRigCollisionId() && !m_pRigCollection) {
    m_pRigCollection = rigs.CreateCollection(p.GetRigCollisionId());
    if (m_pRigCollection) {
      CMatrix m;
      m.GetSlot(0);
      BSObject* object = GetScriptObject();
      // The rig is placed by the script object's trigger, not by the instance's own transform.
      if (object && object->m_pTrigger) object->m_pTrigger->GetMatrix(m);
      m_pRigCollection->SetLocalToWorld(m);
      m_pRigCollection->SetFlags(2);
      m_pRigCollection->SetEventReceiver(this);
      // The id is recorded only on success. After a failed creation the pointer stays null, so the
      // next state update tries again.
      m_rigCollectionId = p.GetRigCollisionId();
    }
  }
  if (p.IsTargetable()) {
    // A Targetable that already exists is kept when one targetable state follows another.
    if (!m_pTargetable) {
      m_pTargetable = std::make_unique<Targetable>();
      m_pTargetable->SetOwner(this);
    }
  } else {
    m_pTargetable.reset();
  }
}

// --- events and damage --------------------------------------------------------------------

void Instance::SendSelf(uint32_t id) {
  // The event lives on the stack and is handled before this call returns, so the caller must
  // expect the state to have changed afterwards.
  SimpleEvent event(id);
  HandleEventOrMessage(event);
}

void Instance::HandleEventOrMessage(IEvent& event) {
  const uint32_t id = event.GetUID();
  // This test stands before the definition check, so a delayed gag action also resumes on an
  // instance without a definition.
  if (m_pAwaitedGag && id == m_awaitedNextActionId) {
    CScriptedGag* gag = m_pAwaitedGag;
    SetCurrentGag(*gag, m_awaitedIndex);
    // The wait is cleared before NextAction runs, because the next action may call
    // NextActionDelayed and start a new wait; clearing afterwards would wipe that one.
    m_awaitedNextActionId = 0;
    m_pAwaitedGag = nullptr;
    m_awaitedIndex = -1;
    gag->NextAction(*this, CurrentIndex());
    return;
  }
  // An instance without a definition has no hit points and no states to change.
  if (!m_pDefinition) return;
  if (id == kEventDamageTimerExpired) {
    // The delayed explosion deals exactly what is left: with 37 hit points remaining, 37 are
    // taken, provided that exceeds the definition's minimum hit.
    TakeDamage(m_hitPoints);
  } else if (id == MotionDataPlayer::kEventEndReached) {
    OnRootAnimationEnd();
  } else if (id == DamageEvent::kEventId) {
    // The cast guards against an event that carries the damage id but is of another class; such an
    // event is ignored.
    if (auto* damage = dynamic_cast<DamageEvent*>(&event)) TakeDamage(damage->GetDamage());
  } else if (id == kEventShowCompassBead || id == kEventRemoveCompassBead) {
    OnCompassEvent(event);
  } else {
    // Everything not answered above may trigger a transition in the current state.
    m_machine.HandleEventOrMessage(event);
  }
}

void Instance::OnCompassEvent(const IEvent& event) {
  CHeadsUpDisplay* hud = CHeadsUpDisplay::ms_pActiveHUD;
  hud::Compass* compass = hud ? hud->GetCompass() : nullptr;
  if (!compass) return;
  // Adding and removing derive the same id from the object's address, so no bead handle needs
  // storing.
  const uint32_t beadId = uint32_t(reinterpret_cast<uintptr_t>(this));
  if (event.GetUID() == kEventRemoveCompassBead) {
    compass->RemoveCompassBead(beadId);
    return;
  }
  // The sender's data word is the bead kind itself, not a pointer to it.
  const int kind = int(reinterpret_cast<intptr_t>(event.GetData()));
  CVector3 position;
  GetPosition(position);
  compass->AddCompassBead(beadId, kind, position, 0, this);
}

void Instance::OnRootAnimationEnd() {
  // The node has played out and nothing else owns it: it is given up, the instance staying
  // where the ride left it.
  ReleaseMotionNode();
  // The message goes out only after the old node is released. It may lead to a state that makes a
  // new motion node, which a later release would destroy.
  const Properties* p = PropertiesOf(GetState());
  if (p && p->GetAnimationEndMessage()) SendSelf(p->GetAnimationEndMessage());
}

void Instance::TakeDamage(float amount) {
  if (!m_pDefinition) return;
  // A hit must exceed the minimum: with a minimum of 10, a hit of 10 does nothing and 11 counts.
  // An object at zero or below takes no more damage, so its thresholds cannot fire again.
  if (amount <= float(m_pDefinition->GetMinimumHit()) || !(m_hitPoints > 0.0f)) return;
  const float old = m_hitPoints;
  m_hitPoints -= amount;
  const float total = float(m_pDefinition->GetHitPoints());
  // Exact comparison works because untouched hit points were set from this same integer.
  const bool full = old == total;
  // Highest threshold first; a threshold passed by an earlier hit lies above `old` and stays
  // quiet.
  for (int i = m_pDefinition->GetNumberOfHitPointThresholdEvents() - 1; i >= 0; --i) {
    const HitPointThresholdEvent* e = m_pDefinition->GetHitPointThresholdEvent(i);
    if (!e) continue;
    const float threshold = e->GetThreshold();
    const float level = threshold * total;
    // A level that is reached exactly counts as passed: falling to 50 fires the threshold at 50.
    if (level < m_hitPoints) break;
    // A threshold of 1.0 has its level at full health, which is never below `old` on the first
    // hit. It is recognised by lying within about 0.003 of 1 and fires on the first hit from full
    // health.
    const float rest = 1.0f - threshold;
    if (level < old || (full && rest * rest < 0.00001f)) SendSelf(e->GetEventNameCRC());
  }
}

// Restores health without sending events; after a reset the thresholds can fire again.
void Instance::ResetHealth() { m_hitPoints = m_pDefinition ? float(m_pDefinition->GetHitPoints()) : 0.0f; }

void Instance::HandleDamage(const DamageEvent& event) {
  if (!m_pDefinition) return;
  TriggerObject* trigger = GetSpawnTrigger();
  // Only an explosion that would use up all remaining hit points is delayed, and only if the
  // spawning trigger asks for it; weaker ones go straight to TakeDamage.
  if (event.IsExplosion() && event.GetDamage() >= m_hitPoints && trigger &&
      trigger->GetFlexProp().GetBool(int(kPropExplosionDelay))) {
    // The first such explosion starts the timer. Later ones are swallowed while they still meet
    // the condition, so they neither restart the countdown nor add damage.
    if (!m_bExplosionDelayStarted) {
      m_bExplosionDelayStarted = 1;
      float ticks = float(trigger->GetFlexProp().GetInt(int(kPropExplosionDelayTicks)));
      m_explosionDelayTimer.Reset(ticks, kEventDamageTimerExpired, this);
    }
    return;
  }
  TakeDamage(event.GetDamage());
}

void Instance::OnCollision(const CCollision& /*collision*/) { SendSelf(kEventCollision); }

void Instance::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  SceneNode* shooter = bullet.GetFiredBy();
  // An object's own shots pass through it without impact or damage.
  if (shooter == this) {
    bullet.Penetrate(collision);
    return;
  }
  // The impact reads the body's parts, so it comes before the damage, which may change the state
  // and replace or destroy the body.
  DoImpact(bullet, collision);
  DamageEvent damage;
  damage.InitializeAsBulletDamage(shooter, this, 0.0f, bullet, collision);
  const Properties* p = PropertiesOf(GetState());
  // Read before any damage is dealt, so the answer belongs to the state that was hit.
  const bool shootThrough = p && p->IsShootThrough();
  if (bullet.AsProjectile()) {
    const int motion = m_collision.GetMotionType();
    if (m_collision.GetBody() && motion != kMotionFixed && motion != kMotionKeyFramed) {
      // An inactive body is woken first so that the impulse can take effect.
      if (!m_collision.IsActive()) m_collision.ForceActivate();
      CVector3 v;
      bullet.GetVelocity(v);
      // The impulse is velocity times ten times damage: at damage 20 a velocity of (3, 0, 0) gives
      // (600, 0, 0).
      const float scale = bullet.GetDamage() * 10.0f;
      const SClsnContact* contact = collision.GetContact(0);
      // Without a contact the bullet's last hit point serves as the place of the push.
      CVector3 point = contact ? contact->m_vPoint : bullet.m_vLastHitPoint;
      m_collision.ApplyPointImpulse(CVector3(v.x * scale, v.y * scale, v.z * scale), point);
    }
    if (shootThrough) bullet.Penetrate(collision);
    const int team = p ? p->GetTeam() : 0;
    // Friendly fire is dropped only when a shooter exists and both share a non-zero team. Team 0
    // objects and shots without a shooter always let the damage through.
    if (!shooter || team == 0 || shooter->GetTeam() != team) {
      damage.SetDamage(bullet.GetDamage());
      // Bullet damage takes the event route to TakeDamage, so the explosion delay in HandleDamage
      // does not apply to it.
      HandleEventOrMessage(damage);
    }
  } else if (bullet.AsThrown() && shootThrough) {
    // A thrown object does a fixed 100 damage, with no team test, and only to shoot-through
    // states; on others it leaves just the impact.
    damage.SetDamage(100.0f);
    HandleEventOrMessage(damage);
    bullet.Penetrate(collision);
  }
}

void Instance::DoImpact(CBullet& bullet, const CCollision& collision) {
  const Physics::StaticObject::CollisionPartInfo* part = nullptr;
  // The collision's shape data selects the part that was hit, and the part supplies the surface
  // sound.
  if (m_collision.GetBody()) part = m_collision.GetPart(int(collision.m_uShapeData));
  CreateImpactParticles(bullet, collision);
  PlayBackgroundImpactSound(&bullet, part ? int(part->impactSound) : kDefaultSurfaceType);
}

void Instance::CreateImpactParticles(CBullet& bullet, const CCollision& collision) {
  // Thrown objects make an impact sound but no particles.
  if (!bullet.AsProjectile() || !m_collision.GetBody()) return;
  const Physics::StaticObject::CollisionPartInfo* part = m_collision.GetPart(int(collision.m_uShapeData));
  // A particle id of 0 means the part has no impact effect.
  if (!part || part->impactParticle == 0) return;
  IParticleSystem* ps = CPSManager::Create(part->impactParticle, true);
  if (!ps) return;
  CMatrix m;
  m.GetSlot(0);
  collision.BuildImpactMatrix(m, 0);
  ps->SetTMLocalToWorld(m);
}

// --- per frame ----------------------------------------------------------------------------

void Instance::BeginUpdate(float ticks) {
  static qProfileScope s_scope("SmartObject");
  qProfile profile(s_scope);
  SceneNode::BeginUpdate(ticks);
  // Runs once after each state update that set a tracker, not every frame.
  if (m_bFirstUpdateProximityCheck && m_pProximityTracker) {
    ForceUpdateProximityTriggerStatus(m_pProximityTracker.get());
    m_bFirstUpdateProximityCheck = 0;
  }
  // Positions may have changed since the last frame, so the cached distance is discarded and
  // computed anew; later callers this frame then get the stored value.
  InvalidateDistanceToClosestAvatar();
  GetDistanceSquaredToClosestAvatar();
  if (IsRigid() && m_pRenderNode) {
    // The fader counts in seconds: 30 ticks become about 0.5.
    if (CRigidRenderNode* node = m_pRenderNode->AsRigidRenderNode()) node->UpdateFader(ticks * kSecondsPerFrame);
  }
  if (ReceivesIrradiance() && m_pRenderNode) m_pRenderNode->UpdateLightVolumeRn(ticks);
}

void Instance::PostUpdate(float ticks) {
  static qProfileScope s_scope("SmartObject");
  qProfile profile(s_scope);
  SceneNode::PostUpdate(ticks);
  const Properties* p = PropertiesOf(GetState());
  if (m_collision.GetBody()) {
    // Under physics control the body leads and the node copies it; otherwise the node leads and
    // the body is driven towards it.
    if (p && p->IsControlledByPhysKit()) {
      CMatrix m;
      m_collision.GetTransform(m);
      SetTMLocalToWorld(m);
    } else if (ticks > 0.0f) {
      // The second argument is the update rate: 1 tick gives 59.94 per second, 2 ticks 29.97. The
      // test above keeps a zero tick count out of the division.
      m_collision.ApplyKeyFrame(GetTMLocalToWorld(), kFramesPerSecond / ticks);
    }
  }
  // Comes last so that it sees the transform physics may just have written to the node.
  if (m_pRenderNode) m_pRenderNode->m_TM = GetTMLocalToWorld();
}

float Instance::GetDistanceSquaredToClosestAvatar() {
  if (m_bClosestAvatarValid) return m_closestAvatarDistanceSq;
  // Zero doubles as "none found yet", and it is also the result when no player has a camera.
  float best = 0.0f;
  CVector3 here;
  GetPosition(here);
  for (int i = 0; i < g_GameSettings.GetNumPlayers(); ++i) {
    IAvatarContext* avatar = CScene::GetAvatar(i);
    CCamera* camera = avatar ? avatar->GetCamera() : nullptr;
    if (!camera) continue;
    const CMatrix& m = camera->GetTMLocalToWorld();
    // Height is left out: a camera 3 and 4 units away along x and y gives 25, however far above it
    // is.
    float dx = m.m[3][0] - here.x, dy = m.m[3][1] - here.y;
    float d = dx * dx + dy * dy;
    if (d < best || best == 0.0f) best = d;
  }
  m_closestAvatarDistanceSq = best;
  m_bClosestAvatarValid = 1;
  return best;
}

// --- looks and placement ------------------------------------------------------------------

void Instance::SobSetDrawEnabled(bool enabled) {
  // The flag lives on the render node, so the call has no effect without one, and a rebuilt look
  // does not inherit it.
  if (m_pRenderNode) m_pRenderNode->m_bDrawEnabled = enabled ? 1 : 0;
}

bool Instance::IsDrawEnabled() const { return m_pRenderNode && m_pRenderNode->m_bDrawEnabled != 0; }

void Instance::FadeOut(float a, float b) {
  if (IsRigid() && m_pRenderNode) {
    if (CRigidRenderNode* node = m_pRenderNode->AsRigidRenderNode()) node->FadeOut(a, b);
  }
}

void Instance::FadeIn(float a, float b) {
  if (IsRigid() && m_pRenderNode) {
    if (CRigidRenderNode* node = m_pRenderNode->AsRigidRenderNode()) node->FadeIn(a, b);
  }
}

void Instance::SetDistanceFadeValues(float start, float end) {
  // For rigid looks only. The values hold until UpdateVisualState builds a new look and sets the
  // definition's distances again.
  if (!m_pStaticMesh || !m_pRenderNode) return;
  if (CRigidRenderNode* node = m_pRenderNode->AsRigidRenderNode()) node->SetDistanceFadeValues(start, end);
}

void Instance::SetIsPushable(bool pushable) {
  Physics::StaticObject::CollisionInstance::Attributes a{};
  // Attributes are written as a whole, so the current ones are read first to preserve mass,
  // friction and restitution.
  m_collision.GetAttributes(a);
  a.pushable = pushable ? 1 : 0;
  m_collision.SetAttributes(a);
}

void Instance::SetCollisionId(EClsnId id) {
  // The scene node's id and the body's filter are kept in step; changing only one would make them
  // disagree.
  m_eClsnId = id;
  m_collision.SetCollisionFilterInfo(id);
}

void Instance::AttachToSceneNode(SceneNode& parent, InheritFromParent::Type inherit, KeepTransform::Type keep) {
  // During a ride the instance hangs under its motion node, so that node is attached to the new
  // parent instead and the ride goes on relative to it.
  if (m_pMotionNode)
    m_pMotionNode->Attach(parent, inherit, keep);
  else
    Attach(parent, inherit, keep);
}

void Instance::SetPosition(const CVector3& position) {
  SceneNode::SetPosition(position);
  // Moves the body along at once instead of leaving it to the next PostUpdate.
  m_collision.SetTransform(GetTMLocalToWorld());
}

void Instance::GetPosition(CVector3& out) const {
  const CMatrix& m = GetTMLocalToWorld();
  out = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// The cast selects the const overload; without it this method would call itself without end.
void Instance::GetPosition(CVector3& out) { static_cast<const Instance*>(this)->GetPosition(out); }

void Instance::GetMatrix(CMatrix& out) { out = GetTMLocalToWorld(); }

CVector3 Instance::GetWorldLinearVelocity() const { return m_collision.GetLinearVelocity(); }

// Only a skinned look has a skeleton, and so joints.
int Instance::FindJoint(const char* name) const { return m_pSkeleton ? m_pSkeleton->FindJoint(name) : -1; }
int Instance::FindJoint(unsigned crc) const { return m_pSkeleton ? m_pSkeleton->FindJoint(crc) : -1; }

int Instance::GetAttachPointMatrix(unsigned int point, CMatrix& out) {
  // A rigid mesh looks up its own attach points; a skinned look treats the same number as a
  // joint's name CRC. The result is 1 when found and 0 otherwise.
  if (m_pStaticMesh) return m_pStaticMesh->FindAttachPoint(point, out) ? 1 : 0;
  const int joint = FindJoint(point);
  const CMatrix* matrix = joint == -1 ? nullptr : GetSkeletonMatrix(joint);
  if (!matrix) return 0;
  out = *matrix;
  return 1;
}

void Instance::EnterLightVolume(unsigned short volume) {
  // Needs both a lit state and a render node; light volumes are tracked by the node, not here.
  if (ReceivesIrradiance() && m_pRenderNode) m_pRenderNode->EnterLightVolumeRn(volume);
}

void Instance::ExitLightVolume(unsigned short volume) {
  if (ReceivesIrradiance() && m_pRenderNode) m_pRenderNode->ExitLightVolumeRn(volume);
}

CLightVolume* Instance::GetLightVolume(const CVector3& position) {
  if (ReceivesIrradiance() && m_pRenderNode) return m_pRenderNode->GetLightVolumeRn(position);
  return nullptr;
}

// The mesh does not read its material animations yet, so a look has none to start, stop or
// step.
void Instance::StartAllMaterialAnimations() {}
void Instance::StopAllMaterialAnimations() {}
void Instance::StepAllMaterialAnimations() {}

void Instance::SetMessageTimer(float seconds, uint32_t message) {
  // Timers count frames, so 2 seconds become 119.88.
  m_messageTimer.Reset(seconds * kFramesPerSecond, message, this);
}

// --- script object, names and groups ------------------------------------------------------

BSObject* Instance::GetScriptObject() const {
  // The owner exists only from Initialize on, so before that there is no script object.
  return m_pScriptObjectOwner ? m_pScriptObjectOwner->m_pBSObject : nullptr;
}

BSObject* Instance::GetBSObject() const { return GetScriptObject(); }
BSObject* Instance::GetBSObject() { return GetScriptObject(); }

const char* Instance::GetName() const {
  SpawnSmartObject* spawner = m_spawnObject.Get();
  return spawner ? spawner->GetName() : "n/a";
}

int Instance::GetNumBroadcastGroups() const {
  SpawnSmartObject* spawner = m_spawnObject.Get();
  return spawner ? spawner->GetNumBroadcastGroups() : 0;
}

uint32_t Instance::GetBroadcastGroup(int index) const {
  SpawnSmartObject* spawner = m_spawnObject.Get();
  return spawner ? spawner->GetBroadcastGroup(index) : 0;
}

// --- gags ---------------------------------------------------------------------------------

void Instance::NextActionDelayed(float frames) {
  // Stores which gag and index are waiting, since others may become current before the timer runs
  // out; HandleEventOrMessage puts them back when this id arrives.
  m_awaitedNextActionId = kEventWaitTimerExpired;
  m_pAwaitedGag = GetCurrentGag();
  m_awaitedIndex = GetCurrentIndex();
  m_nextActionTimer.Reset(frames, kEventWaitTimerExpired, this);
}

void Instance::StopGag() {
  // The wait is dropped only if it belongs to the gag being stopped. Left in place, its timer
  // would later call NextAction on a gag that has already ended.
  if (m_pAwaitedGag && m_pAwaitedGag == GetCurrentGag()) {
    m_nextActionTimer.Cancel();
    m_awaitedNextActionId = 0;
    m_pAwaitedGag = nullptr;
    m_awaitedIndex = -1;
  }
  EndGag();
}

// --- end of life --------------------------------------------------------------------------

void Instance::RemoveObservers() {
  EventReceivers::Remove(*this);
  if (m_pProximityTracker) UnRegisterProximityTracker(m_pProximityTracker.get());
  m_pProximityTracker.reset();
  // Only the node is given back here; the meshes stay until the destructor calls ReleaseLook,
  // which accepts a null node.
  if (m_pRenderNode) RenderNodeFactory::DeallocateRenderNode(m_pRenderNode);
  m_pRenderNode = nullptr;
  CScene::Remove(*this);
}

void Instance::MarkForDestruction(int frames) {
  // Goes first, so the instance is detached from its ride and the player stops reporting to it
  // before it leaves the scene. The destructor may repeat these steps, as the pointers are null by
  // then.
  ReleaseMotionNode();
  RemoveObservers();
  SceneNode::MarkForDestruction(frames);
}

void Instance::Destroy() { IGO_Destroy(); }

}  // namespace SmartObject
