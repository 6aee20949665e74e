/*
 * Holds the running level's node tree and drives its simulation and drawing. Each tree change
 * becomes a command that runs at once, or waits in a queue while the scene is locked, so Update
 * and Draw can walk the tree without links changing under them. Update runs its passes in a fixed
 * order and lets queued changes in between them. Draw gathers the visible lights and projectors,
 * has everything file its draw commands, then executes the bins. Render nodes stand apart from the
 * tree: pooled rigid and skinned ones carry a flag, the others form a linked list.
 */
#include "scene/scene.h"

#include <algorithm>

#include "compartment/worldobject.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfx/fog.h"
#include "gfx/shadowmanager.h"
#include "gfxlib/profile.h"
#include "object/gameobjectfactory.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"
#include "player/playerweaponobject.h"
#include "scene/bullet.h"
#include "scene/rendernode.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/skinnedrendernode.h"
#include "scene/skybox.h"

CScene CScene::g_scene;
SSceneHooks CScene::s_hooks;
float CScene::s_lasttime = 0.0f;
int CScene::s_normalize = 0;

namespace {

// One frame of 1/59.94 s, in seconds.
constexpr float kSecondsPerFrame = 0.01668335f;
// Caps a step at about 0.1 s (6 * 0.01668), so after a long stall the game runs slow instead of
// taking one huge step.
constexpr float kMaxTicks = 6.0f;
constexpr float kNormalizePeriod = 0.33333334f;

CMatrix Identity() {
  CMatrix m;
  m.GetSlot(0);
  return m;
}

CVector3 WorldPosition(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Draws the live nodes of a render-node pool that are in the scene, in slot order.
template <class Node>
void DrawPool(GameObjectFactory& pool, CDrawContext& context) {
  for (GameObjectFactory::Iterator it = pool.Begin(); !it.IsDone(); ++it) {
    if (it->serial == 0 || !it->object) continue;
    Node* node = static_cast<Node*>(it->object);
    // The flag is all that Add and Remove change for a pooled node, so it alone decides whether a
    // live one is drawn.
    if (node->m_bInScene) node->Draw(context);
  }
}

}  // namespace

CScene::CScene() : m_pRoot(&m_rootNode) {}

// ---- Tree changes ---------------------------------------------------------------------------

void CScene::Queue(SceneNode* node, void* object, SceneNode* parent, ModOperation operation, const CMatrix* matrix,
                   uint8_t inherit, uint8_t keep) {
  CScene& s = g_scene;
  SModCommand now;
  // One piece of code fills both cases: c points at the local command, which runs at the end of
  // this function, or at a queue slot, which waits for Unlock.
  SModCommand* c = &now;
  if (s.m_bLocked) {
    if (s.m_nCommands >= kMaxCommands) {
      SysPrintMsg("CScene: more than %d scene changes queued while locked; change refused\n", kMaxCommands);
      return;
    }
    c = &s.m_aCommands[s.m_nCommands++];
  }
  // The matrix is copied because the caller's may be gone by Unlock. Node, object and parent stay
  // bare pointers, so whatever is queued must still exist when the queue runs.
  c->m_matrix = matrix ? *matrix : Identity();
  c->m_pNode = node;
  c->m_pObject = object;
  c->m_pParent = parent;
  c->m_pfnOperation = operation;
  c->m_eInherit = inherit;
  c->m_eKeep = keep;
  if (c == &now) operation(now);
}

void CScene::Add(SceneNode& node, SceneNode* parent) {
  if (node.IsTheRootNode()) return;
  Queue(&node, nullptr, parent, AddNode_now, nullptr, 0, 0);
}

// Unlike Add, this also moves a node that already has a place in the tree.
void CScene::Attach(SceneNode& node, SceneNode& parent, InheritFromParent::Type inherit, KeepTransform::Type keep,
                    const CMatrix& localToParent) {
  Queue(&node, nullptr, &parent, AttachNode_now, &localToParent, static_cast<uint8_t>(inherit),
        static_cast<uint8_t>(keep));
}

void CScene::Remove(SceneNode& node) {
  if (node.IsTheRootNode()) return;
  Queue(&node, nullptr, g_scene.m_pRoot, RemoveNode_now, nullptr, 0, 0);
}

void CScene::AddAvatar(SceneNode* node) { Queue(node, nullptr, g_scene.m_pRoot, AddAvatar_now, nullptr, 0, 0); }

void CScene::AddCamera(CCamera* camera) { Queue(nullptr, camera, g_scene.m_pRoot, AddCamera_now, nullptr, 0, 0); }

void CScene::SetWorld(CWorldObject* world) { SetWorld(world, world); }

void CScene::SetWorld(CWorldObject* world, SceneNode* worldNode) {
  Queue(worldNode, world, g_scene.m_pRoot, SetWorld_now, nullptr, 0, 0);
}

void CScene::SetSkyBox(CSkyBox* skyBox) { Queue(nullptr, skyBox, g_scene.m_pRoot, SetSkyBox_now, nullptr, 0, 0); }

// Inserts at the front, so siblings are walked newest first: adding A, B and C gives C, B, A. It
// does not undo an earlier link; a node that still has siblings must go through UnlinkFromSiblings
// first, or their chain breaks.
void CScene::LinkFirstChild(SceneNode& node, SceneNode& parent) {
  node.m_pParent = &parent;
  node.m_pPrevSibling = nullptr;
  node.m_pNextSibling = parent.m_pFirstChild;
  if (parent.m_pFirstChild) parent.m_pFirstChild->m_pPrevSibling = &node;
  parent.m_pFirstChild = &node;
}

// Closes the gap among the siblings but leaves m_pParent and the children as they are; the caller
// sets those. A node with no links passes through unchanged.
void CScene::UnlinkFromSiblings(SceneNode& node) {
  if (node.m_pPrevSibling) {
    node.m_pPrevSibling->m_pNextSibling = node.m_pNextSibling;
  } else if (node.m_pParent && node.m_pParent->m_pFirstChild == &node) {
    node.m_pParent->m_pFirstChild = node.m_pNextSibling;
  }
  if (node.m_pNextSibling) node.m_pNextSibling->m_pPrevSibling = node.m_pPrevSibling;
  node.m_pPrevSibling = nullptr;
  node.m_pNextSibling = nullptr;
}

void CScene::RemoveFromList(std::vector<SceneNode*>& list, SceneNode& node) {
  auto it = std::find(list.begin(), list.end(), &node);
  if (it != list.end()) list.erase(it);
}

void CScene::AddNode_now(const SModCommand& c) {
  CScene& s = g_scene;
  SceneNode& node = *c.m_pNode;
  // A node already in the tree keeps its place (an effect its creator added is placed again by
  // its user): linking it a second time would break its siblings' chain and the light list.
  if (IsNodeInScene(node)) return;
  LinkFirstChild(node, c.m_pParent ? *c.m_pParent : *s.m_pRoot);
  if (node.AsLight()) {
    s.m_lights.push_back(&node);
  } else if (node.AsProjector()) {
    s.m_projectors.push_back(&node);
  }
}

void CScene::AttachNode_now(const SModCommand& c) {
  CScene& s = g_scene;
  SceneNode& node = *c.m_pNode;
  node.SetSubject(c.m_pParent);
  SceneNode& target = c.m_pParent ? *c.m_pParent : *s.m_pRoot;
  // Under the same parent the node keeps its place among its siblings, and only the transform mode
  // and matrix change.
  if (node.m_pParent != &target) {
    UnlinkFromSiblings(node);
    LinkFirstChild(node, target);
  }
  node.m_eInherit = static_cast<InheritFromParent::Type>(c.m_eInherit);
  if (c.m_eKeep == KeepTransform::USE_LOCAL) {
    node.SetTMLocalToParent(c.m_matrix);
  } else {
    // Here the command's matrix is ignored and the node stays where it is in the world. The copy
    // keeps the setter from being handed a reference to the very member it may rewrite.
    CMatrix world = node.m_TMLocalToWorld;
    node.SetTMLocalToWorld(world);
  }
}

// Removes only this node: its children move up to its parent, or to the root if it has none. Front
// insertion reverses them, so children A, B, C taken out from beside X leave C, B, A, X under the
// parent.
void CScene::TakeOutOfTree(SceneNode& node) {
  CScene& s = g_scene;
  SceneNode& newParent = node.m_pParent ? *node.m_pParent : *s.m_pRoot;
  UnlinkFromSiblings(node);
  while (SceneNode* child = node.m_pFirstChild) {
    // The head must advance before the child is linked, because LinkFirstChild overwrites the
    // child's m_pNextSibling.
    node.m_pFirstChild = child->m_pNextSibling;
    LinkFirstChild(*child, newParent);
  }
  node.m_pParent = nullptr;
  node.m_pFirstChild = nullptr;
  node.m_pPrevSibling = nullptr;
  node.m_pNextSibling = nullptr;
}

void CScene::RemoveNode_now(const SModCommand& c) {
  CScene& s = g_scene;
  SceneNode& node = *c.m_pNode;
  // Makes a second removal harmless, for instance when two requests for the same node were queued
  // in one locked period.
  if (!IsNodeInScene(node)) return;
  TakeOutOfTree(node);
  if (node.AsLight()) {
    RemoveFromList(s.m_lights, node);
  } else if (node.AsProjector()) {
    RemoveFromList(s.m_projectors, node);
  }
}

void CScene::AddAvatar_now(const SModCommand& c) {
  CScene& s = g_scene;
  if (!c.m_pNode) return;
  if (s.m_nAvatars >= kMaxAvatars) {
    SysPrintMsg("CScene: more than %d avatars; avatar refused\n", kMaxAvatars);
    return;
  }
  // The two arrays run in parallel: one index names the same avatar in both.
  s.m_apAvatars[s.m_nAvatars] = c.m_pNode->AsAvatarContext();
  s.m_apAvatarNodes[s.m_nAvatars] = c.m_pNode;
  ++s.m_nAvatars;
  // There is no check for an existing link here, so an avatar's node must not be in the tree yet.
  LinkFirstChild(*c.m_pNode, *c.m_pParent);
}

void CScene::AddCamera_now(const SModCommand& c) {
  CScene& s = g_scene;
  if (s.m_nCameras >= kMaxCameras) {
    SysPrintMsg("CScene: more than %d cameras; camera refused\n", kMaxCameras);
    return;
  }
  // The camera is only entered in the slots, not linked into the tree. The cast from void* holds
  // because AddCamera stored a CCamera pointer.
  s.m_apCameras[s.m_nCameras++] = static_cast<CCamera*>(c.m_pObject);
}

void CScene::SetWorld_now(const SModCommand& c) {
  CScene& s = g_scene;
  CWorldObject* world = static_cast<CWorldObject*>(c.m_pObject);
  // A repeated world returns before its node is looked at, so the same world with a different node
  // changes nothing.
  if (world == s.m_pWorld) return;
  if (s.m_pWorldNode && IsNodeInScene(*s.m_pWorldNode)) TakeOutOfTree(*s.m_pWorldNode);
  if (c.m_pNode) LinkFirstChild(*c.m_pNode, *c.m_pParent);
  s.m_pWorld = world;
  s.m_pWorldNode = c.m_pNode;
}

void CScene::SetSkyBox_now(const SModCommand& c) { g_scene.m_pSkyBox = static_cast<CSkyBox*>(c.m_pObject); }

// ---- Render nodes ---------------------------------------------------------------------------

void CScene::Add(IRenderNode& node) {
  node.m_bInScene = 1;
  if (!node.AsRigidRenderNode() && !node.AsSkinnedRenderNode()) AddRenderNode_now(node);
}

void CScene::Remove(IRenderNode& node) {
  node.m_bInScene = 0;
  if (!node.AsRigidRenderNode() && !node.AsSkinnedRenderNode()) RemoveRenderNode_now(node);
}

// Appends at the tail, so listed nodes draw in the order they were added.
void CScene::AddRenderNode_now(IRenderNode& node) {
  CScene& s = g_scene;
  if (IsNodeInScene(node)) return;
  node.m_pNextInScene = nullptr;
  node.m_pPrevInScene = s.m_pLastRenderNode;
  if (s.m_pLastRenderNode) {
    s.m_pLastRenderNode->m_pNextInScene = &node;
  } else {
    s.m_pFirstRenderNode = &node;
  }
  s.m_pLastRenderNode = &node;
  ++s.m_nRenderNodes;
}

void CScene::RemoveRenderNode_now(IRenderNode& node) {
  CScene& s = g_scene;
  if (!IsNodeInScene(node)) return;
  if (node.m_pPrevInScene) {
    node.m_pPrevInScene->m_pNextInScene = node.m_pNextInScene;
  } else {
    s.m_pFirstRenderNode = node.m_pNextInScene;
  }
  if (node.m_pNextInScene) {
    node.m_pNextInScene->m_pPrevInScene = node.m_pPrevInScene;
  } else {
    s.m_pLastRenderNode = node.m_pPrevInScene;
  }
  node.m_pNextInScene = nullptr;
  node.m_pPrevInScene = nullptr;
  --s.m_nRenderNodes;
}

// ---- Queries --------------------------------------------------------------------------------

bool CScene::IsNodeInScene(const SceneNode& node) {
  for (const SceneNode* n = &node; n; n = n->m_pParent) {
    if (n == g_scene.m_pRoot) return true;
  }
  return false;
}

bool CScene::IsNodeInScene(const IRenderNode& node) {
  const CScene& s = g_scene;
  // A node alone in the list has no neighbours and both its links are null; the first and last
  // pointers catch that case.
  return s.m_pFirstRenderNode == &node || s.m_pLastRenderNode == &node || node.m_pNextInScene || node.m_pPrevInScene;
}

IAvatarContext* CScene::GetAvatar(int index) {
  // Bounded by the array's size, not by m_nAvatars, so entries kept across a Reset can still be
  // read while the count is 0.
  return index >= 0 && index < kMaxAvatars ? g_scene.m_apAvatars[index] : nullptr;
}

SceneNode* CScene::GetAvatarNode(int index) {
  return index >= 0 && index < kMaxAvatars ? g_scene.m_apAvatarNodes[index] : nullptr;
}

Player* CScene::GetAvatarPlayer(int index) {
  SceneNode* node = GetAvatarNode(index);
  return node ? node->AsPlayer() : nullptr;
}

CCamera* CScene::GetCamera(int index) {
  return index >= 0 && index < kMaxCameras ? g_scene.m_apCameras[index] : nullptr;
}

SceneNode* CScene::FindClosestAvatarNode(const CVector3& position) {
  const CScene& s = g_scene;
  if (s.m_nAvatars == 1) return s.m_apAvatarNodes[0];
  SceneNode* best = nullptr;
  float bestDistance = 0.0f;
  for (int i = 0; i < s.m_nAvatars; ++i) {
    float d = WorldPosition(*s.m_apAvatarNodes[i]).DistanceSquared(position);
    if (!best || d < bestDistance) {
      best = s.m_apAvatarNodes[i];
      bestDistance = d;
    }
  }
  return best;
}

IAvatarContext* CScene::FindClosestAvatar(const CVector3& position) {
  SceneNode* node = FindClosestAvatarNode(position);
  return node ? node->AsAvatarContext() : nullptr;
}

SceneNode* CScene::GetActiveLight(int index) {
  // Bounded by the count, because slots beyond it may still hold lights of an earlier view.
  return index >= 0 && index < g_scene.m_nActiveLights ? g_scene.m_apActiveLights[index] : nullptr;
}

SceneNode* CScene::GetActiveProjector(int index) {
  return index >= 0 && index < g_scene.m_nActiveProjectors ? g_scene.m_apActiveProjectors[index] : nullptr;
}

// ---- Life cycle -----------------------------------------------------------------------------

void CScene::Lock() { g_scene.m_bLocked = 1; }

// The lock is a flag, not a depth count: after two Lock calls the first Unlock already opens the
// scene, so locked sections must not be nested.
void CScene::Unlock() {
  CScene& s = g_scene;
  // Cleared before the loop, so that a change requested by a running command executes directly and
  // does not get appended to the queue being worked through.
  s.m_bLocked = 0;
  const int count = s.m_nCommands;
  for (int i = 0; i < count; ++i) s.m_aCommands[i].m_pfnOperation(s.m_aCommands[i]);
  s.m_nCommands = 0;
}

int CScene::GetPhysicsSubSteps(float ticks, float& stepSeconds) {
  // Integer division keeps each sub-step under 2 ticks. For 6 ticks this gives 6 / 2 + 1 = 4
  // sub-steps of 1.5 ticks, about 0.025 s each; for 1.9 ticks it gives a single one.
  int n = static_cast<int>(ticks) / 2 + 1;
  stepSeconds = ticks / static_cast<float>(n) * kSecondsPerFrame;
  return n;
}

void CScene::Update(float ticks) {
  QPROFILE("Update Scene");
  float now = s_hooks.m_pfnGameTime ? s_hooks.m_pfnGameTime() : 0.0f;
  s_normalize = 0;
  // Raises s_normalize for one update about every third of a second, roughly one step in 20 at 60
  // steps a second. Without a game-time hook the time reads 0 and the flag stays down.
  if (now - s_lasttime >= kNormalizePeriod) {
    s_lasttime = now;
    s_normalize = 1;
  }
  if (ticks == 0.0f) return;
  ticks = std::min(ticks, kMaxTicks);
  if (s_hooks.m_pfnLODUpdate) s_hooks.m_pfnLODUpdate(ticks);
  // One lock spans everything up to the physics step, so BeginUpdate and UpdateAI walk the same
  // tree. A node added meanwhile enters at the Unlock below and is first met by the later passes,
  // without a BeginUpdate in this step.
  Lock();
  {
    QPROFILE("Begin");
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) (*it)->BeginUpdate(ticks);
    if (g_scene.m_pSkyBox) g_scene.m_pSkyBox->BeginUpdate(ticks);
  }
  {
    QPROFILE("AI");
    if (s_hooks.m_pfnGlobalAIUpdate) s_hooks.m_pfnGlobalAIUpdate(ticks);
  }
  {
    QPROFILE("Object Update");
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) (*it)->UpdateAI(ticks);
  }
  {
    QPROFILE("PhysKitUpdate");
    float step = 0.0f;
    const int n = GetPhysicsSubSteps(ticks, step);
    if (hkWorld* world = Physics::g_phkWorld) {
      for (int i = 0; i < n; ++i) world->stepDeltaTime(step);
    }
  }
  Unlock();
  Lock();
  {
    QPROFILE("Post");
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
      // Bullets are held back: their PostUpdate comes in the last pass, after the collision pass
      // has dealt with this step's flight.
      if (!(*it)->AsBullet()) (*it)->PostUpdate(ticks);
    }
  }
  Unlock();
  Lock();
  {
    QPROFILE("Fast Collision");
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
      CBullet* bullet = (*it)->AsBullet();
      if (!bullet) continue;
      QPROFILE("Fast Collision: Bullet");
      // A projectile is handled only while in flight. A bullet that is neither projectile nor
      // thrown skips collision but still gets its PostUpdate below.
      if (bullet->AsProjectile()) {
        if (bullet->IsInFlight()) UpdateProjectileBullet(*bullet, ticks);
      } else if (bullet->AsThrown()) {
        UpdateThrownBullet(*bullet, ticks);
      }
    }
  }
  Unlock();
  Lock();
  {
    QPROFILE("CommitBulletUpdate");
    for (CSceneTreeNodeIter it; !it.IsDone(); ++it) {
      if ((*it)->AsBullet()) (*it)->PostUpdate(ticks);
    }
  }
  Unlock();
}

void GlowRenderbinInitFunc(void* /*arg*/) {}
void GlowRenderbinCleanup(void* /*arg*/) {}

void CScene::PointContextAtActiveLists(CDrawContext& context) {
  CScene& s = g_scene;
  // The counts go in by address, so the context can be pointed at the lists before they are filled
  // and still see the final numbers.
  context.SetActiveLights(s.m_apActiveLights, &s.m_nActiveLights);
  context.SetActiveProjectors(s.m_apActiveProjectors, &s.m_nActiveProjectors);
}

void CScene::SetUpShadows(CDrawContext& context) {
  QPROFILE("SetUpShadows");
  PointContextAtActiveLists(context);
  context.SetFog(&g_fog[0]);
  CShadowManager::GetSingleton()->Clear();
}

// Appends the visible nodes of the list; beyond the array's room the rest are left out.
int CScene::CollectVisible(const std::vector<SceneNode*>& list, CDrawContext& context, SceneNode** active,
                           const char* what) {
  int count = 0;
  for (SceneNode* node : list) {
    if (!node->IsVisible(context)) continue;
    // Tested after visibility, so the message appears only when a 129th visible node turns up;
    // exactly 128 pass silently. Nodes added earliest win the room.
    if (count >= kMaxActive) {
      SysPrintMsg("CScene::Draw: more than %d visible %s; the rest are left out of this view\n", kMaxActive, what);
      break;
    }
    active[count++] = node;
  }
  return count;
}

void CScene::InstallBinCallbacks(CDrawContext& context) {
  context.SetBinCallbacks(RENDERBIN_SKY_GLOW, GlowRenderbinInitFunc, GlowRenderbinCleanup, nullptr, nullptr);
  context.SetBinCallbacks(RENDERBIN_GLOW, GlowRenderbinInitFunc, GlowRenderbinCleanup, nullptr, nullptr);
  context.SetBinCallbacks(RENDERBIN_PLAYER_WEAPON, PlayerWeaponObject::InitPlayerWeaponRenderBin,
                          PlayerWeaponObject::CleanupPlayerWeaponRenderBin, nullptr, nullptr);
  context.SetBinCallbacks(RENDERBIN_PLAYER_WEAPON_CARD, PlayerWeaponObject::InitPlayerWeaponCardRenderBin,
                          PlayerWeaponObject::CleanupPlayerWeaponCardRenderBin, nullptr, nullptr);
}

void CScene::DrawRenderNodes(CDrawContext& context) {
  QPROFILE("Draw render nodes");
  {
    QPROFILE("RigidBody draw");
    DrawPool<CRigidRenderNode>(RenderNodeFactory::GetRigidRenderNodeFactory(), context);
  }
  {
    QPROFILE("Skinned draw");
    DrawPool<CSkinnedRenderNode>(RenderNodeFactory::GetSkinnedRenderNodeFactory(), context);
  }
  {
    QPROFILE("Unsorted draws");
    // The next link is read after Draw returns. A node removed from the list by its own Draw would
    // have a null link, and the walk would end early.
    for (IRenderNode* node = g_scene.m_pFirstRenderNode; node; node = node->m_pNextInScene) node->Draw(context);
  }
}

void CScene::Draw(CDrawContext& context, CFog& fog) {
  CScene& s = g_scene;
  PointContextAtActiveLists(context);
  context.SetFog(&fog);
  // Zeroed before the LOD hook and the visibility tests, so neither sees the previous view's
  // lights through the context.
  s.m_nActiveLights = 0;
  s.m_nActiveProjectors = 0;
  if (s_hooks.m_pfnLODDraw) s_hooks.m_pfnLODDraw(context);
  SetUpShadows(context);
  {
    QPROFILE("DetermineActiveLights");
    s.m_nActiveLights = CollectVisible(s.m_lights, context, s.m_apActiveLights, "lights");
  }
  {
    QPROFILE("DetermineActiveProjectors");
    s.m_nActiveProjectors = CollectVisible(s.m_projectors, context, s.m_apActiveProjectors, "projectors");
  }
  // Held until the bins have run, so tree changes asked for while filing or executing commands
  // wait until this view is finished.
  Lock();
  context.InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  InstallBinCallbacks(context);
  if (s.m_pSkyBox) s.m_pSkyBox->Draw(context);
  DrawRenderNodes(context);
  CShadowManager::GetSingleton()->DrawShadows(context);
  if (s.m_pWorld) s.m_pWorld->DrawProjectors(context);
  context.ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  Unlock();
}

// Children and later siblings go first, so each node is childless when removed and nothing is
// moved up on the way. The recursion also deepens with every sibling, not just with every level.
// Call it unlocked: under a lock the removals would only be queued.
void CScene::EmptyGraphTree(SceneNode* node) {
  if (!node) return;
  EmptyGraphTree(node->m_pFirstChild);
  EmptyGraphTree(node->m_pNextSibling);
  Remove(*node);
}

void CScene::Reset() {
  CScene& s = g_scene;
  s_lasttime = 0.0f;
  EmptyGraphTree(s.m_pRoot->m_pFirstChild);
  while (s.m_pFirstRenderNode) Remove(*s.m_pFirstRenderNode);
  s.m_pWorld = nullptr;
  s.m_pWorldNode = nullptr;
  s.m_lights.clear();
  s.m_projectors.clear();
  s.m_pFirstRenderNode = nullptr;
  s.m_pLastRenderNode = nullptr;
  s.m_nRenderNodes = 0;
  s.m_nCameras = 0;
  s.m_nAvatars = 0;
  s.m_nActiveLights = 0;
  s.m_nActiveProjectors = 0;
  // Changes still waiting in the queue are dropped, not run.
  s.m_nCommands = 0;
}

void CScene::ForgetEntries(const SceneNode& gone) {
  // The node is being destroyed: its links are the scene's to undo.
  SceneNode& node = const_cast<SceneNode&>(gone);
  CScene& s = g_scene;
  // Every slot is searched, whatever the count says, because Reset zeroes the counts while the
  // entries stay. The reference lets the match be nulled in place.
  for (CCamera*& camera : s.m_apCameras) {
    // Compares as SceneNode pointers, since a camera's own address may differ from that of its
    // SceneNode base.
    if (camera && static_cast<const SceneNode*>(camera) == &node) camera = nullptr;
  }
  for (int i = 0; i < kMaxAvatars; ++i) {
    if (s.m_apAvatarNodes[i] != &node) continue;
    s.m_apAvatarNodes[i] = nullptr;
    s.m_apAvatars[i] = nullptr;
  }
  if (s.m_pWorldNode == &node) {
    s.m_pWorld = nullptr;
    s.m_pWorldNode = nullptr;
  }
  // A node deleted while still linked (a pool freed at the level's end) leaves no link behind:
  // its children move up to its parent, or lose their parent outside the scene, before the
  // observers that go with it (its children among them) hear of its loss and walk the tree.
  if (&node == s.m_pRoot) return;
  if (IsNodeInScene(node)) {
    TakeOutOfTree(node);
    return;
  }
  UnlinkFromSiblings(node);
  node.m_pParent = nullptr;
  // Each child loses its sibling links along with its parent; otherwise the former siblings would
  // stay chained together with no parent holding the chain.
  while (SceneNode* child = node.m_pFirstChild) {
    node.m_pFirstChild = child->m_pNextSibling;
    child->m_pParent = nullptr;
    child->m_pPrevSibling = nullptr;
    child->m_pNextSibling = nullptr;
  }
}

void CScene::Shutdown() {
  CScene& s = g_scene;
  EmptyGraphTree(s.m_pRoot->m_pFirstChild);
  while (s.m_pFirstRenderNode) Remove(*s.m_pFirstRenderNode);
  Reset();
  // Each deleted node clears its own entries (and any other entry holding it) on the way out.
  for (CCamera* camera : s.m_apCameras) delete camera;
  // Each turn reads the slot afresh, so an entry cleared by an earlier delete comes up null, and
  // deleting null does nothing.
  for (SceneNode* avatar : s.m_apAvatarNodes) delete avatar;
}

// Goes down to the first child, else to the next sibling of the node or of its nearest ancestor
// that has one. With A (child A1) and B under the root, the step from A1 climbs to A and moves on
// to B; after B it climbs past the root and ends. The climb does not stop at the starting node, so
// a walk begun inside the tree continues into what follows that subtree.
CSceneTreeNodeIter& CSceneTreeNodeIter::operator++() {
  SceneNode* n = m_pCurrent;
  if (!n) return *this;
  if (n->m_pFirstChild) {
    m_pCurrent = n->m_pFirstChild;
    return *this;
  }
  while (n && !n->m_pNextSibling) n = n->m_pParent;
  m_pCurrent = n ? n->m_pNextSibling : nullptr;
  return *this;
}
