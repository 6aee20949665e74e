#pragma once
// The scene of the running level: the tree of scene nodes under a root node, the avatars,
// cameras, lights and projectors, the world object, the sky box and the render nodes the
// scene draws itself. One static instance; main thread only. While the scene walks its tree
// it is locked, and tree changes asked for meanwhile are queued and applied at Unlock.

#include <cstdint>
#include <vector>

#include "corelib/math_matrix.h"
#include "scene/scenenode.h"

class CBullet;
class CCamera;
class CDrawContext;
class CFog;
class CSkyBox;
class CWorldObject;
class IAvatarContext;
class IRenderNode;
class Player;
struct hkWorldRayCastOutput;
class hkVector4;

// What the scene calls in the subsystems above it. A hook left null is skipped (game time
// then reads 0; the multiplayer test answers false).
struct SSceneHooks {
  float (*m_pfnGameTime)() = nullptr;  // game time in seconds
  void (*m_pfnLODUpdate)(float ticks) = nullptr;
  void (*m_pfnLODDraw)(CDrawContext& context) = nullptr;
  void (*m_pfnGlobalAIUpdate)(float ticks) = nullptr;
  bool (*m_pfnIsMultiplayer)() = nullptr;
  // Multiplayer only: whether a thrown bullet flying from `from` to `to` meets a hit location
  // of the avatar body `body` (explosion damage from the bullet's shooter). Null: it does.
  bool (*m_pfnThrownHitsAvatarBody)(CBullet& bullet, SceneNode& body, const CVector3& from,
                                    const CVector3& to) = nullptr;
};

class CScene {
 public:
  static constexpr int kMaxCommands = 512;
  static constexpr int kMaxCameras = 4;
  static constexpr int kMaxAvatars = 4;
  static constexpr int kMaxActive = 128;

  struct SModCommand;
  using ModOperation = void (*)(const SModCommand&);

  // One queued modification.
  struct SModCommand {
    CMatrix m_matrix;  // parent-relative matrix of attachments; identity otherwise
    SceneNode* m_pNode;
    void* m_pObject;       // the camera, world object or sky box of those commands
    SceneNode* m_pParent;  // the root for operations that take no parent
    ModOperation m_pfnOperation;
    uint8_t m_eInherit;
    uint8_t m_eKeep;
  };

  // Tree changes: run at once, or queued while locked. Beyond 512 queued commands in one
  // locked period a change is refused with a debug print. Adding or removing the root, and
  // adding a node already in the tree, are ignored.
  static void Add(SceneNode& node, SceneNode* parent = nullptr);
  static void Attach(SceneNode& node, SceneNode& parent, InheritFromParent::Type inherit, KeepTransform::Type keep,
                     const CMatrix& localToParent);
  static void Remove(SceneNode& node);
  // At most four avatars and four cameras; more are refused with a debug print.
  static void AddAvatar(SceneNode* node);
  static void AddCamera(CCamera* camera);
  // The world object becomes a top-level node, so every step begins with its streaming update.
  static void SetWorld(CWorldObject* world);
  // The same with the node that stands for the world in the tree given apart (null: none).
  static void SetWorld(CWorldObject* world, SceneNode* worldNode);
  static void SetSkyBox(CSkyBox* skyBox);

  // Render nodes: never deferred; must not be added or removed inside the unsorted walk.
  static void Add(IRenderNode& node);
  static void Remove(IRenderNode& node);

  static bool IsNodeInScene(const SceneNode& node);
  static bool IsNodeInScene(const IRenderNode& node);
  static SceneNode* GetRoot() { return g_scene.m_pRoot; }
  // Entries of an index outside 0..3 are null.
  static IAvatarContext* GetAvatar(int index);
  static SceneNode* GetAvatarNode(int index);
  static Player* GetAvatarPlayer(int index);
  static CCamera* GetCamera(int index);
  static int GetNumAvatars() { return g_scene.m_nAvatars; }
  static int GetNumCameras() { return g_scene.m_nCameras; }
  // One avatar: that one; else the nearest by squared distance (first wins ties); null with none.
  static SceneNode* FindClosestAvatarNode(const CVector3& position);
  static IAvatarContext* FindClosestAvatar(const CVector3& position);
  static CWorldObject* GetWorld() { return g_scene.m_pWorld; }
  static CSkyBox* GetSkyBox() { return g_scene.m_pSkyBox; }
  static int GetNumLights() { return static_cast<int>(g_scene.m_lights.size()); }
  static int GetNumProjectors() { return static_cast<int>(g_scene.m_projectors.size()); }
  static int GetNumRenderNodes() { return g_scene.m_nRenderNodes; }
  static IRenderNode* GetFirstRenderNode() { return g_scene.m_pFirstRenderNode; }
  // The lights and projectors that passed the visibility test in the current Draw.
  static int GetNumActiveLights() { return g_scene.m_nActiveLights; }
  static SceneNode* GetActiveLight(int index);
  static int GetNumActiveProjectors() { return g_scene.m_nActiveProjectors; }
  static SceneNode* GetActiveProjector(int index);
  static bool IsLocked() { return g_scene.m_bLocked != 0; }
  static int GetNumQueuedCommands() { return g_scene.m_nCommands; }

  static void Lock();
  // Runs the queued commands in order; commands they issue run at once.
  static void Unlock();
  // The simulation step; ticks in frames of 1/59.94 s (clamped to 6).
  static void Update(float ticks);
  // Draws one view: finds the lights and projectors in view (at most 128 each; the rest are
  // left out with a debug print), lets the sky box and every render node in the scene file
  // their draw commands into the context's render bins, then runs the bins.
  static void Draw(CDrawContext& context, CFog& fog);
  // Points the context at the scene's active lists and the global fog; empties the shadow casters.
  static void SetUpShadows(CDrawContext& context);
  // A restart empties the tree and the counts but keeps the camera and avatar entries, which
  // the restart adds again; Shutdown deletes the entries still set.
  static void Reset();
  static void Shutdown();
  static void EmptyGraphTree(SceneNode* node);
  // Clears every camera and avatar entry that holds the node (called as a node is destroyed), so
  // no entry outlives its object.
  static void ForgetEntries(const SceneNode& node);

  // Physics sub-steps of one simulation step: their number, and each one's length in seconds.
  static int GetPhysicsSubSteps(float ticks, float& stepSeconds);

  // The fast collision pass (called by Update only).
  static void UpdateProjectileBullet(CBullet& projectile, float ticks);
  static void UpdateThrownBullet(CBullet& thrown, float ticks);
  // Turns a ray hit into a collision handed to the bullet's OnCollision. Nothing happens for
  // a hit on an object without an owning scene node.
  static void ResolveCollision(CBullet& bullet, const hkWorldRayCastOutput& hit, hkVector4& hitPoint, float ticks);

  static void SetHooks(const SSceneHooks& hooks) { s_hooks = hooks; }
  static const SSceneHooks& GetHooks() { return s_hooks; }

  static float s_lasttime;  // game time of the last re-orthonormalisation
  static int s_normalize;   // read by SceneNode::BeginUpdate

 private:
  CScene();

  static void Queue(SceneNode* node, void* object, SceneNode* parent, ModOperation operation, const CMatrix* matrix,
                    uint8_t inherit, uint8_t keep);
  static void AddNode_now(const SModCommand& c);
  static void AttachNode_now(const SModCommand& c);
  static void RemoveNode_now(const SModCommand& c);
  static void AddAvatar_now(const SModCommand& c);
  static void AddCamera_now(const SModCommand& c);
  static void SetWorld_now(const SModCommand& c);
  static void SetSkyBox_now(const SModCommand& c);
  static void PointContextAtActiveLists(CDrawContext& context);
  static int CollectVisible(const std::vector<SceneNode*>& list, CDrawContext& context, SceneNode** active,
                            const char* what);
  static void InstallBinCallbacks(CDrawContext& context);
  static void DrawRenderNodes(CDrawContext& context);
  static void AddRenderNode_now(IRenderNode& node);
  static void RemoveRenderNode_now(IRenderNode& node);
  static void TakeOutOfTree(SceneNode& node);
  static void LinkFirstChild(SceneNode& node, SceneNode& parent);
  static void UnlinkFromSiblings(SceneNode& node);
  static void RemoveFromList(std::vector<SceneNode*>& list, SceneNode& node);

  RootNode m_rootNode;
  SceneNode* m_pRoot;
  CWorldObject* m_pWorld = nullptr;
  SceneNode* m_pWorldNode = nullptr;
  CCamera* m_apCameras[kMaxCameras] = {};
  IAvatarContext* m_apAvatars[kMaxAvatars] = {};
  SceneNode* m_apAvatarNodes[kMaxAvatars] = {};
  CSkyBox* m_pSkyBox = nullptr;
  // Lights and projectors of the tree, in the order added.
  std::vector<SceneNode*> m_lights;
  std::vector<SceneNode*> m_projectors;
  IRenderNode* m_pFirstRenderNode = nullptr;
  IRenderNode* m_pLastRenderNode = nullptr;
  int m_nRenderNodes = 0;
  int m_bLocked = 0;
  int m_nCameras = 0;
  int m_nAvatars = 0;
  SceneNode* m_apActiveLights[kMaxActive] = {};
  int m_nActiveLights = 0;
  SceneNode* m_apActiveProjectors[kMaxActive] = {};
  int m_nActiveProjectors = 0;
  SModCommand m_aCommands[kMaxCommands];
  int m_nCommands = 0;

  static CScene g_scene;
  static SSceneHooks s_hooks;
};

// Callbacks of the glow bins (28, 29) that the scene installs for every view; glow needs no
// set-up of its own.
void GlowRenderbinInitFunc(void* arg);
void GlowRenderbinCleanup(void* arg);

// Pre-order walk of the scene tree from a node (the root first).
class CSceneTreeNodeIter {
 public:
  explicit CSceneTreeNodeIter(SceneNode* start = CScene::GetRoot()) : m_pCurrent(start) {}
  SceneNode* operator*() const { return m_pCurrent; }
  SceneNode* Get() const { return m_pCurrent; }
  bool IsDone() const { return m_pCurrent == nullptr; }
  CSceneTreeNodeIter& operator++();

 private:
  SceneNode* m_pCurrent;
};
