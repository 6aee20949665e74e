/*
 * Reads arms definitions from resource streams and runs the animated arms objects built on them.
 * The handler gets a count through Notify, then fills one record per resource through
 * BeginResource, ProcessField and EndResource; a record can be looked up only once it has ended.
 * InitClass has to run before any definition can be found. An arms object takes its record in
 * InitProperties, and Init then joins it to its owner, its viewport and the scene. Hands and spine
 * animations both go through SetAnimationState, which keeps a separate completion callback for
 * each.
 */
#include "player/playerarms.h"

#include <cstdio>
#include <new>

#include "anim/control/gamelua.h"
#include "anim/posemesh.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "object/animobjectfactoryprivate.h"
#include "player/player.h"
#include "player/playerweaponobject.h"
#include "scene/scene.h"
#include "scene/skinnedrendernode.h"

namespace ResourceManager {

namespace {

using Field = Velmora::ResourceManager::Field;

constexpr uint32_t kFieldSkeleton = 0xddd8a92a;
constexpr uint32_t kFieldSkinnedMesh = 0x1aaa4372;
constexpr uint32_t kFieldTexture = 0x82660d72;
constexpr uint32_t kFieldAnimFolder = 0x795a6533;
constexpr uint32_t kFieldValue4 = 0xb752f473;

// Assigning a fresh record also drops the slot's shared reference to a mesh, so nothing of an
// earlier use shows through in fields the new resource leaves out.
void ResetRecord(PlayerArmsDefStruct& def) { def = PlayerArmsDefStruct(); }

}  // namespace

PlayerArmsHandler::~PlayerArmsHandler() { Shutdown(); }

void PlayerArmsHandler::Notify(const Id& /*type*/, const Velmora::ResourceManager::NotifyParams& params) {
  SysPrintMsg("PlayerArmsHandler::Notify() %d\n", params.count);
  Shutdown();
  if (params.count <= 0) return;
  m_pDefs = new (std::nothrow) PlayerArmsDefStruct[params.count];
  if (!m_pDefs) {
    SysPrintMsg("PlayerArmsHandler: no memory for %d definitions\n", params.count);
    return;
  }
  // Set only after the allocation succeeds. While it is zero, Current() gives null and
  // BeginResource refuses every resource.
  m_count = params.count;
}

// Prepares the slot at m_current without advancing it. The record stays invisible to
// GetPlayerArmsDef until EndResource counts it.
bool PlayerArmsHandler::BeginResource(const Id& type, int id) {
  PlayerArmsDefStruct* def = Current();
  if (!def) {
    SysPrintMsg("PlayerArmsHandler: definition %08x beyond the %d announced; ignored\n", unsigned(id), m_count);
    return false;
  }
  ResetRecord(*def);
  def->m_defId = uint32_t(id);
  def->m_typeId = type.GetValue();
  // Textures gather per resource; left uncleared, those of the previous resource would be bound to
  // this one's mesh.
  m_textures.Clear();
  m_staticMeshes.Clear();
  return true;
}

void PlayerArmsHandler::ProcessField(const Id& /*type*/, int /*id*/, const Field& field) {
  PlayerArmsDefStruct* def = Current();
  if (!def) return;
  switch (field.GetID()) {
    case kFieldSkeleton:
      def->m_pSkeleton = DefinitionAssets::LoadSkeleton(field, def->m_skeletonSize);
      return;
    case kFieldSkinnedMesh:
      def->m_skinnedMesh = DefinitionAssets::LoadSkinnedMesh(field, def->m_skinnedMeshSize);
      return;
    case kFieldTexture:
      // Only collected here. Binding waits for EndResource, so a texture field may come before the
      // mesh field.
      m_textures.Append(field, "PlayerArmsHandler", "textures", def->m_defId);
      return;
    case kFieldAnimFolder: {
      const char* text = field.GetString();
      // Keeps at most 31 characters and the terminator; a null string becomes an empty folder.
      std::snprintf(def->m_animFolder, sizeof def->m_animFolder, "%s", text ? text : "");
      return;
    }
    case kFieldValue4:
      def->m_value4 = field.GetInt32();
      return;
    default:
      return;
  }
}

void PlayerArmsHandler::EndResource(const Id& /*type*/, int /*id*/) {
  PlayerArmsDefStruct* def = Current();
  if (!def) return;
  if (def->m_skinnedMesh) m_textures.BindTextures(*def->m_skinnedMesh);
  // Publishes the record: lookups scan below m_current, and the next resource takes the following
  // slot.
  ++m_current;
}

// Linear search in which the first record wins if two share an id. The id is compared as 32
// unsigned bits, so -1 matches 0xffffffff. The pointer leads into the handler's array and ends
// with the next Notify or Shutdown.
PlayerArmsDefStruct* PlayerArmsHandler::GetPlayerArmsDef(int id) const {
  for (int i = 0; i < m_current; ++i)
    if (m_pDefs[i].m_defId == uint32_t(id)) return &m_pDefs[i];
  return nullptr;
}

void PlayerArmsHandler::Shutdown() {
  // Runs over m_count rather than m_current, so a record that was begun but not ended gives up its
  // mesh too.
  for (int i = m_count - 1; i >= 0; --i) m_pDefs[i].m_skinnedMesh.reset();
  delete[] m_pDefs;
  // Null and zero counts make lookups and Current() return null, and let a second Shutdown, such
  // as the destructor's, pass without effect.
  m_pDefs = nullptr;
  m_count = 0;
  m_current = 0;
}

}  // namespace ResourceManager

namespace {

ResourceManager::PlayerArmsHandler* s_pPlayerArmsHandler = nullptr;

constexpr int kRenderBinArms = 34;
constexpr int kRenderBinArmsCard = 35;
constexpr float kIdleSpineBlend = 0.15f;
// Includes character_root and JO_meatShieldCam, the two joints Player::AnimateHeadHook reads, so
// spine animations cover the joints that carry the camera.
constexpr const char* kSpineJoints[] = {"character_root", "JO_pelvis", "JO_lumbar1", "JO_lumbar2",
                                        "JO_thoracic",    "JO_neck",   "JO_head",    "JO_meatShieldCam"};

}  // namespace

// ---- Class-wide ----

void PlayerArms::InitClass() {
  if (!s_pPlayerArmsHandler) s_pPlayerArmsHandler = new ResourceManager::PlayerArmsHandler;
  static const Velmora::ResourceManager::Id s_type("PlayerArmsType");
  Velmora::ResourceManager::Register(*s_pPlayerArmsHandler, s_type);
}

// Arms objects hold plain pointers into these records, so m_pDefinition must not be read after
// this call.
void PlayerArms::ShutdownHandler() {
  if (s_pPlayerArmsHandler) s_pPlayerArmsHandler->Shutdown();
}

ResourceManager::PlayerArmsDefStruct* PlayerArms::FindDefinition(unsigned id) {
  return s_pPlayerArmsHandler ? s_pPlayerArmsHandler->GetPlayerArmsDef(int(id)) : nullptr;
}

ResourceManager::PlayerArmsHandler* PlayerArms::GetHandler() { return s_pPlayerArmsHandler; }

// ---- Life ----

bool PlayerArms::InitProperties(int id) {
  m_pDefinition = FindDefinition(unsigned(id));
  return m_pDefinition != nullptr;
}

void PlayerArms::Init(int /*unused*/, SceneNode* owner) {
  m_pOwner = owner;
  CMatrix identity;
  SetTMLocalToWorld(identity.GetSlot(0));
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) {
    node->m_eRenderBin = kRenderBinArms;
    node->m_eSecondRenderBin = kRenderBinArmsCard;
    // Without an owner that has an avatar context, the node's viewport fields keep the values they
    // had.
    if (const IAvatarContext* player = owner ? owner->AsAvatarContext() : nullptr) {
      node->m_bViewportFilter = 1;
      node->m_bOnlyInViewport = 1;
      node->m_uViewport = uint8_t(player->GetPlayerIndex());
    }
  }
  // Has to come before the idle animation below, which plays on the partition set up here.
  InitHandPartitions();
  CScene::Add(*this, nullptr);
  m_hidden = 0;
  PlaySpineAnimation("Spine_Idle_Standing", kPartitionSpine, -1, kIdleSpineBlend);
}

void PlayerArms::InitHandPartitions() {
  m_partitionSpine.Initialize(GetSkeleton(), kSpinePartitionId, false);
  for (const char* joint : kSpineJoints) m_partitionSpine.AddJoint(joint);
  InitPartitionPose(&m_partitionSpine, false);
}

// The spine holds the whole-body pose until a spine animation plays on it.
void PlayerArms::InitPartitionPose(const Dornal::Character::Skeleton::Partition* partition, bool repeat) {
  if (Dornal::Anim::Pose::Choreographer* choreographer = GetChoreographer())
    choreographer->AddNullTask(partition, repeat);
}

void PlayerArms::Destroy() { IAnimObjectFactory::GetSingleton()->ReleaseObject(this); }

// ---- Animation ----

int PlayerArms::PlayAnimation(PlayerWeaponObject* weapon, const char* name, int /*partition*/, int doneEvent,
                              float blendTime) {
  char state[96];
  // A folder "Rifle" and the name "Reload" give "RifleHands:Reload"; with no weapon it is
  // "Hands:Reload". Text beyond 95 characters is cut.
  std::snprintf(state, sizeof state, "%sHands:%s", weapon ? weapon->GetAnimFolder() : "", name ? name : "");
  return SetAnimationState(state, doneEvent, 0, blendTime, true);
}

int PlayerArms::PlaySpineAnimation(const char* name, int partition, int doneEvent, float blendTime) {
  char state[96];
  std::snprintf(state, sizeof state, "Spine:%s", name ? name : "");
  return SetAnimationState(state, doneEvent, partition, blendTime, false);
}

// Only partition 2 selects the spine; any other value plays on the whole skeleton with the
// caller's blend time. The two channels have their own done record and receiver, so starting a
// spine animation leaves the event awaited by the hands alone. Init's idle call passes 0.15, yet
// its task is added with blend 0.
int PlayerArms::SetAnimationState(const char* state, int doneEvent, int partition, float blendTime, bool flag) {
  Dornal::Anim::Pose::Choreographer* choreographer = GetChoreographer();
  const bool spine = partition == kPartitionSpine;
  const Dornal::Character::Skeleton::Partition* on = spine ? &m_partitionSpine : nullptr;
  if (spine) choreographer->Enable(on);
  StateDone& done = spine ? m_spineDone : GetStateDone();
  done.m_eventId = doneEvent;
  done.m_pOwner = this;
  DoneReceiver& receiver = spine ? m_spineReceiver : m_handsReceiver;
  receiver.m_pDone = &done;
  // A spine animation cuts in: a blend would fight the whole-body pose beneath it.
  const float blend = spine ? 0.0f : blendTime;
  if (!choreographer->AddTask(state, nullptr, on, &receiver, flag, blend)) {
    SysPrintMsg("Missing state: %s !\r\n", state);
    return 0;
  }
  if (spine) choreographer->Enable(on);
  return 0;
}

// ---- Joints ----

const CMatrix* PlayerArms::GetBoneMatrix(unsigned jointCrc) const {
  const int joint = GetSkeleton()->FindJoint(jointCrc);
  return joint < 0 ? nullptr : GetSkeletonMatrix(joint);
}

bool PlayerArms::GetBoneMatrix(const char* joint, CMatrix& out) const {
  const CMatrix* matrix = GetBoneMatrix(Qel::CRC32::CalcString(joint));
  if (!matrix) return false;
  out = *matrix;
  return true;
}

bool PlayerArms::GetBonePosition(const char* joint, CVector3& out) const {
  CMatrix m;
  if (!GetBoneMatrix(joint, m)) return false;
  // Row 3 of the matrix holds the translation.
  out = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
  return true;
}

bool PlayerArms::GetAttachPointMatrix(const char* joint, CMatrix& out) {
  return CAnimObject::GetAttachPointMatrix(Qel::CRC32::CalcString(joint), out) != 0;
}

// ---- Frame ----

bool PlayerArms::OwnerInDeathCamera() const {
  const PlayerMP* player = m_pOwner ? m_pOwner->AsPlayerMP() : nullptr;
  return player && player->IsDeathCameraRunning();
}

void PlayerArms::BeginUpdate(float ticks) {
  SceneNode::BeginUpdate(ticks);
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->UpdateLightVolumeRn(ticks);
  // The pose freezes while the death camera runs; the base update and the light volume above still
  // go on.
  if (!OwnerInDeathCamera()) UpdateAnimation(ticks);
}

void PlayerArms::PostUpdate(float ticks) {
  CAnimObject::PostUpdate(ticks);
  // Applied on each PostUpdate, so a change to m_hidden shows from the next one.
  if (CSkinnedRenderNode* node = GetSkinnedRenderNode()) node->m_bDrawEnabled = m_hidden ? 0 : 1;
}

void PlayerArms::TriggerScriptEvent(int event, void* data) {
  CAnimObject::TriggerScriptEvent(event, data);
  if (m_pOwner) m_pOwner->TriggerScriptEvent(event, data);
}

Player* PlayerArms::GetPlayer() const { return m_pOwner ? m_pOwner->AsPlayer() : nullptr; }
// Changes the owner only; the render node keeps the viewport that Init gave it.
void PlayerArms::SetPlayer(Player* player) { m_pOwner = player; }

int32_t PlayerArms::EvaluateScript(const char* text, unsigned length, const char* name) {
  // A length that does not fit an int is passed as -1; a plain cast would turn 0x80000001 into
  // -2147483647.
  return LUAEvaluateState(this, text, length > unsigned(INT32_MAX) ? -1 : int(length), name);
}

float PlayerArms::EvaluateExpr(LuaScript& expression, const char* name) {
  return LUAEvaluateExpr(this, expression, name);
}
