#pragma once
// Runtime rigs: spots in the level where a character does one scripted thing (cover, a scene, a
// mounted gun), with their definitions and entry and exit aliases, the collections that group
// them, the queries that find them along the navigation areas, and the manager that loads them
// from the level's resource stream and makes copies and single rigs at run time.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ai/areapathnode_local.h"
#include "ai/calllog_local.h"
#include "corelib/math_matrix.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"
#include "statemachine/event.h"
#include "statemachine/eventreceiver.h"

class SceneNode;
class SoldierAI;

namespace AI {
class IAIObject;
}

namespace AI::RuntimeRig {

class ICSPoint;
class IRigInstance;
class MMGPoint;
class RigController;
class RigInstancePrivate;
class RigCollectionPrivate;
struct RigDefinition;

// A rig type: the CRC-32 of its name.
using Type = uint32_t;
inline constexpr Type kRigTypeMelee = 0x0e2654a5;
inline constexpr Type kRigTypeCover = 0x4cc9a9c1;
inline constexpr Type kRigTypeAmbientICS = 0x7f250622;
inline constexpr Type kRigTypeMMG = 0x2a6c22fa;
inline constexpr Type kRigTypeFixedFire = 0xb6817d76;
inline constexpr Type kRigTypeHitReaction = 0xbf324eed;
inline constexpr Type kRigTypeStandAndFireICS = 0xe5764c5c;
inline constexpr Type kRigTypeDeathFromAbove = 0xdcad68d1;

// Bits of a rig's flag word.
inline constexpr unsigned kRigFlagHooked = 0x2;  // filed in the navigation area under the rig
inline constexpr unsigned kRigFlagLoaded = 0x4;
inline constexpr unsigned kRigFlagDynamic = 0x8;
inline constexpr unsigned kRigFlagTemplate = 0x10;
inline constexpr unsigned kRigFlagSpecial = 0x20;
inline constexpr unsigned kRigFlagCollide = 0x80;
inline constexpr unsigned kRigFlagsFullVisibilityLeft = 0x1800;    // bits 11-12
inline constexpr unsigned kRigFlagsFullVisibilityRight = 0x60000;  // bits 17-18
inline constexpr unsigned kRigFlagLowCover = 0x2000;               // a cover the soldier crouches behind
inline constexpr unsigned kRigFlagLeft = 0x80000;
inline constexpr unsigned kRigFlagRight = 0x100000;
inline constexpr unsigned kRigFlagBack = 0x200000;

// Protocol bits: which animation protocols a rig's definition supports.
namespace Protocols {
using Flag = unsigned;
}
inline constexpr unsigned kProtocolFlagCover = 0x400000;
inline constexpr unsigned kProtocolFlagStationary = 0x800000;
inline constexpr unsigned kProtocolFlagAnimationAction = kProtocolFlagStationary;
inline constexpr unsigned kProtocolFlagHitReaction = 0x1000000;
inline constexpr unsigned kProtocolFlagDeath = 0x2000000;
inline constexpr unsigned kProtocolFlagMelee = 0x4000000;
inline constexpr unsigned kProtocolFlagLocomotionICS = 0x8000000;
inline constexpr unsigned kProtocolFlagMMG = 0x10000000;
inline constexpr unsigned kProtocolFlagAgony = 0x20000000;

// Bits of an alias's flag word: where the alias stands relative to its rig.
inline constexpr unsigned kAliasFlagHookIntoAStar = 0x40;
inline constexpr unsigned kAliasFlagFront = 0x2000;
inline constexpr unsigned kAliasFlagCentre = 0x4000;
inline constexpr unsigned kAliasFlagLeft = 0x80000;
inline constexpr unsigned kAliasFlagRight = 0x100000;
inline constexpr unsigned kAliasFlagBack = 0x200000;

// A definition has at most this many entries, and as many exits.
inline constexpr uint32_t kMaxAliases = 16;

// A pose from which a character walks into a rig, or where it stands after leaving it, relative
// to the rig (x to the rig's right, y to its front, z up).
struct AliasDefinition {
  CQuaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  CVector3 position{0.0f, 0.0f, 0.0f};
  RigDefinition* definition = nullptr;
  uint32_t flags = 0;
  uint32_t corePose = 0;
  uint32_t animation = 0;
  uint32_t definitionName = 0;  // the owner's name as the resource gives it
};

struct RigDefinition {
  AliasDefinition* entries = nullptr;  // this definition's slice of the manager's entry aliases
  AliasDefinition* exits = nullptr;
  float radius = 0.0f;
  uint32_t name = 0;
  uint32_t flags = 0;  // given to every rig of the definition
  Type type = 0;
  uint32_t animationPackage = 0;
  uint32_t entryCount = 0;
  uint32_t exitCount = 0;
  uint32_t entriesFilled = 0;
  uint32_t exitsFilled = 0;
};

// An entry or exit of a rig placed in the world: where the soldier stands, facing which way, and
// the animation and core pose it plays through.
struct RigAlias {
  // How a path reaches an alias: 2 lets the walk keep its own speed.
  enum LocomotionType : int32_t { kLocomotionType0 = 0, kLocomotionType1 = 1, kLocomotionType2 = 2 };

  CVector3 position{0.0f, 0.0f, 0.0f};
  CQuaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint32_t flags = 0;
  uint32_t animation = 0;
  uint32_t corePose = 0;
};

struct RigAliasQuery {
  RigAlias aliases[kMaxAliases];
  uint32_t count = 0;
};

// A pointer to a rig that clears itself when the rig goes, for an owner that made the rig and may
// outlive it: the rig manager's reset destroys every rig made at run time without asking their
// owners. A rig has at most one handle; a second handle taking the rig clears the first.
class RigHandle {
 public:
  RigHandle() = default;
  ~RigHandle() { Reset(); }
  RigHandle(const RigHandle&) = delete;
  RigHandle& operator=(const RigHandle&) = delete;

  // Watches the rig (null: none), leaving any earlier one.
  void Set(IRigInstance* rig);
  void Reset() { Set(nullptr); }
  IRigInstance* Get() const { return m_pRig; }

 private:
  friend class IRigInstance;
  IRigInstance* m_pRig = nullptr;
};

// One rig: where it stands, its definition, who holds it and who hears its events, its
// neighbours, and its links in its navigation area's object list.
class IRigInstance : public AI::Pathfinding::IAreaPathNodeObject {
 public:
  static constexpr uint32_t kAreaObjectType = 0x7369cabc;  // CRC-32 of "RuntimeRig"
  enum Neighbor : int32_t { kNeighborLeft = 0, kNeighborRight = 1 };

  // A rig of a definition of its own with this type and animation package, no radius and no
  // aliases: for owners that place rigs without the level's definitions.
  IRigInstance(Type type, unsigned animPackage);
  // Clears the query cache, takes the rig out of its area, clears its handle, and tells the
  // controllers that hold it, stand in it or own it, each once: the holder through RigDestroyed,
  // the others (whose hold the rig's going does not break) through ForgetRig.
  ~IRigInstance() override;
  IRigInstance(const IRigInstance&) = delete;
  IRigInstance& operator=(const IRigInstance&) = delete;

  uint32_t PNO_GetType() const override { return kAreaObjectType; }
  CVector3 PNO_GetPosition() const override { return m_position; }
  void PNO_SetNext(IAreaPathNodeObject* next) override { m_pAreaNext = next; }
  void PNO_SetPrev(IAreaPathNodeObject* prev) override { m_pAreaPrev = prev; }
  IAreaPathNodeObject* PNO_GetNext() const override { return m_pAreaNext; }
  IAreaPathNodeObject* PNO_GetPrev() const override { return m_pAreaPrev; }

  // A copy of a template is placed by its template's offset in the given frame. Placing does not
  // re-file the rig in the navigation areas: owners set kRigFlagHooked afterwards.
  void SetPosition(const CVector3& position);
  void SetLocalToWorld(const CMatrix& m);
  unsigned GetAnimPackage() const;
  Type GetType() const;
  const CVector3& GetPosition() const { return m_position; }
  const CQuaternion& GetRotation() const { return m_rotation; }
  // The angle about z of its placement, radians.
  float GetOrientation() const;
  IRigInstance* GetNeighbor(Neighbor side) const { return m_pNeighbors[side]; }
  void SetNeighbor(Neighbor side, IRigInstance* rig) { m_pNeighbors[side] = rig; }
  // The definition's aliases placed by the rig's position and rotation.
  void GetEntries(RigAliasQuery& out) const;
  void GetExits(RigAliasQuery& out) const;
  // Setting kRigFlagHooked (again too) files the rig in the area under it; clearing it takes the
  // rig out.
  void SetFlags(unsigned flags);
  void RemoveFlags(unsigned flags);
  unsigned GetFlags() const { return m_flags; }
  // The controller that holds the rig; null while it is free. Returns the previous one.
  RigController* GetLockedBy() const { return m_pLockedBy; }
  RigController* SetLockedBy(RigController* controller);
  // The controller whose current rig this is; null when none stands in it. Kept by the
  // controllers, so that a rig going while a character stands in it unlocked is not left behind.
  RigController* GetUsedBy() const { return m_pUsedBy; }
  void SetUsedBy(RigController* controller) { m_pUsedBy = controller; }
  // The controller that made this rig as one of its special rigs; null for others.
  RigController* GetOwnedBy() const { return m_pOwnedBy; }
  void SetOwnedBy(RigController* controller) { m_pOwnedBy = controller; }
  // Where the rig's events go; null when nothing listens. Returns the previous one.
  IEventReceiver* GetEventReceiver() const { return m_pReceiver; }
  IEventReceiver* SetEventReceiver(IEventReceiver* receiver);
  float GetRadius() const;
  void DebugDraw(uint32_t /*colour*/) const {}
  const char* GetDebugName() const { return nullptr; }
  // The chain of rigs locked together with this one.
  void LinkLockedRig(IRigInstance* rig) { m_pLinkLockedRig = rig; }
  IRigInstance* GetLinkLockedRig() const { return m_pLinkLockedRig; }
  void ClearLinkLockedRig() { m_pLinkLockedRig = nullptr; }

  uint32_t GetName() const { return m_name; }
  const RigDefinition* GetDefinition() const { return m_pDefinition; }

 protected:
  IRigInstance();
  void GetAliases(const AliasDefinition* aliases, uint32_t count, RigAliasQuery& out) const;
  void HookIntoAStar();
  void UnhookFromAStar();

  uint32_t m_name = 0;
  unsigned m_flags = 0;
  RigInstancePrivate* m_pTemplate = nullptr;
  CQuaternion m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  IRigInstance* m_pNeighbors[2] = {};
  RigController* m_pLockedBy = nullptr;
  IEventReceiver* m_pReceiver = nullptr;
  RigDefinition* m_pDefinition = nullptr;
  IRigInstance* m_pLinkLockedRig = nullptr;
  IAreaPathNodeObject* m_pAreaNext = nullptr;
  IAreaPathNodeObject* m_pAreaPrev = nullptr;
  RigController* m_pUsedBy = nullptr;
  RigController* m_pOwnedBy = nullptr;

 private:
  friend class RigHandle;
  std::unique_ptr<RigDefinition> m_pOwnDefinition;
  RigHandle* m_pHandle = nullptr;
};

// The rigs of one collection: a level's named group, or a copy of a template group that an
// object carries about.
class IRigCollection {
 public:
  virtual ~IRigCollection() = default;
  // Places every rig by its template's offset in this frame and re-files the hooked ones.
  void SetLocalToWorld(const CMatrix& m);
  // These apply to the collection and every rig of it.
  void SetFlags(unsigned flags);
  void RemoveFlags(unsigned flags);
  void SetEventReceiver(IEventReceiver* receiver);
  unsigned GetFlags() const { return m_flags; }
  uint32_t GetId() const { return m_name; }
  IEventReceiver* GetEventReceiver() const { return m_pReceiver; }
  const CVector3& GetPosition() const { return m_position; }
  void DebugDraw(const CVector3& /*at*/, float /*radius*/, uint32_t /*colour*/) const {}
  // The first rig; the rest follow through RigInstancePrivate::GetNext.
  RigInstancePrivate* GetFirstRig() const { return m_pFirstRig; }
  int GetNumRigs() const;

 protected:
  uint32_t m_name = 0;
  unsigned m_flags = 0;
  float m_value = 0.0f;  // read from the resource; nothing uses it
  CQuaternion m_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  RigCollectionPrivate* m_pNextDynamic = nullptr;
  RigInstancePrivate* m_pFirstRig = nullptr;
  int32_t m_intValue = 0;  // read from the resource; nothing uses it
  IEventReceiver* m_pReceiver = nullptr;
};

// A search for rigs around a point, filled by the caller and by the search.
struct RigQuery {
  static constexpr int kTableSize = 257;
  // The type that takes every rig.
  static constexpr uint32_t kTypeAny = 0x99561ebe;
  // 1: the query may be served from, and stored into, the query cache.
  using CACHE_USE = uint32_t;

  RigQuery() = default;
  // The result pointers name the query's own tables.
  RigQuery(const RigQuery&) = delete;
  RigQuery& operator=(const RigQuery&) = delete;

  // The next result of the type from `index`, leaving `index` behind it; null when none is left.
  // With wrap the walk goes round from the end to 0 and stops when it comes back to `start`
  // (not at the first read while `first` is true); it never reads more than count entries.
  IRigInstance* GetRigOfType(uint32_t& index, Type rigType, bool wrap, uint32_t start, bool first) const;
  // Reads the cached query's tables from now on.
  void ReferenceThisQuery(RigQuery& cached);
  // Centre, limits, type, count and tables of `from`; the result pointers stay on the own tables.
  void CopyFrom(const RigQuery& from);

  CVector3 position{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;               // ground-plane distance from the position
  float maximumPathDistance = 0.0f;  // path distance from the position
  uint32_t type = 0;                 // rig type; kTypeAny takes every type
  uint32_t maximum = 256;
  uint32_t cacheUse = 0;
  uint32_t count = 0;
  IRigInstance** results = ownResults;
  float* distances = ownDistances;
  IRigInstance* ownResults[kTableSize] = {};
  float ownDistances[kTableSize] = {};
};

// Rig events: one word of payload after the event's own.
inline constexpr uint32_t kRigEnterEventUID = 0xf1014d1d;
inline constexpr uint32_t kRigExitEventUID = 0x9cd82900;
inline constexpr uint32_t kRigLockEventUID = 0x622e6b27;
inline constexpr uint32_t kRigUnlockEventUID = 0x936de6fc;
inline constexpr uint32_t kQueryICSEventUID = 0x480947d2;
inline constexpr uint32_t kQueryMMGEventUID = 0x93febc31;
inline constexpr uint32_t kQueryCreativeRigEventUID = 0xc3b1af65;

// An event whose payload is one pointer.
template <uint32_t UID, class Payload>
class RigPayloadEvent : public IEvent {
 public:
  explicit RigPayloadEvent(Payload* payload) : m_pPayload(payload) {}
  uint32_t GetUID() const override { return UID; }
  const void* GetData() const override { return m_pPayload; }
  Payload* GetPayload() const { return m_pPayload; }

 private:
  Payload* m_pPayload;
};

// The soldier entering or leaving a rig (null when the controller serves none).
using RigEnterEvent = RigPayloadEvent<kRigEnterEventUID, SoldierAI>;
using RigExitEvent = RigPayloadEvent<kRigExitEventUID, SoldierAI>;
// The controller that locks or unlocks a rig.
using RigLockEvent = RigPayloadEvent<kRigLockEventUID, RigController>;
using RigUnlockEvent = RigPayloadEvent<kRigUnlockEventUID, RigController>;

// Asks a rig's owner whether it is an ICS point: the point writes itself into the answer.
class QueryICSEvent : public IEvent {
 public:
  uint32_t GetUID() const override { return kQueryICSEventUID; }
  const void* GetData() const override { return m_pPoint; }
  void Answer(ICSPoint* point) const { m_pPoint = point; }
  ICSPoint* GetPoint() const { return m_pPoint; }

 private:
  mutable ICSPoint* m_pPoint = nullptr;
};

// Asks a rig's owner whether it is a mounted gun: the gun point writes itself into the answer.
class QueryMMGEvent : public IEvent {
 public:
  uint32_t GetUID() const override { return kQueryMMGEventUID; }
  const void* GetData() const override { return m_pPoint; }
  void Answer(MMGPoint* point) const { m_pPoint = point; }
  MMGPoint* GetPoint() const { return m_pPoint; }

 private:
  mutable MMGPoint* m_pPoint = nullptr;
};

// What the receiver answers to the query event (QueryICSEvent, QueryMMGEvent): the point that wrote
// itself into it; null when there is no receiver or it does not answer.
template <class Query>
auto PointAnswering(IEventReceiver* receiver) -> decltype(std::declval<const Query&>().GetPoint()) {
  if (!receiver) return nullptr;
  Query query;
  receiver->HandleEventOrMessage(query);
  return query.GetPoint();
}

// A character's hold on rigs: the rig it uses now (the current rig) and the rigs it keeps locked,
// each lock with the free rigs that overlap it linked behind it (a chain). Locking never steals.
class RigController {
 public:
  RigController() = default;
  // Lets go of the current rig and of every chain still locked, so no rig calls this controller
  // back after it is gone.
  virtual ~RigController();
  RigController(const RigController&) = delete;
  RigController& operator=(const RigController&) = delete;

  // A rig this controller holds is going: it is cut out of whichever of the
  // controller's chains holds it; the current rig going unlocks its chain and leaves the
  // controller rigless, and a locked rig not yet entered releases its chain.
  virtual void RigDestroyed(IRigInstance* rig);
  // A rig this controller stands in without holding it, or owns, is going: the controller only
  // drops its pointer to it. Nothing is unlocked, and no soldier hears of it: the rig may be going
  // in the middle of the controller's own SetRig (a point that destroys its rig when the soldier
  // leaves), or at a restart that keeps the soldier.
  virtual void ForgetRig(IRigInstance* rig);
  // The rig others meet this character at hand to hand; null for a controller without one.
  virtual IRigInstance* GetMeleeRig() { return nullptr; }
  // Makes the rig (null: none) current; a null rig runs CurrentRigIsNull.
  virtual void SetRig(IRigInstance* rig);
  virtual void CreateSpecialRigs() {}
  virtual void DestroySpecialRigs() {}
  virtual void CurrentRigIsNull() {}
  // The current rig when its flags hold every bit of the mask; null otherwise.
  virtual IRigInstance* GetRigOfProtocol(unsigned mask, AI::IAIObject* agent);

  // Null while the character is in no rig.
  IRigInstance* GetRig() const { return m_pRig; }

  // A rig someone holds stays theirs; a free one is locked with every free rig overlapping it.
  void LockRig(IRigInstance* rig);
  // Releases the chain from this rig on, whoever holds it.
  void UnLockRig(IRigInstance* rig);
  // Locks the free rigs within the rig's radius (ground plane) and 1.5 times it in path
  // distance, linked behind it in result order.
  void LockOverlappingRigs(IRigInstance* rig);
  // Unlocks the current rig's chain and leaves the controller rigless.
  void DestroyCurrentRig();

  // The entry points of the actions and tactics.
  void ActionLockRig(IRigInstance* rig) { LockRig(rig); }
  // The current rig stays locked.
  void ActionUnLockRig(IRigInstance* rig);
  // Without force, the current rig again changes nothing; otherwise the current rig is unlocked
  // and the given one (null: none) becomes current.
  void ActionSetRig(IRigInstance* rig, bool force);

  // The entry (or exit) of the rig that best suits a walk arriving from (or leaving towards)
  // `from`: among the usable aliases whose core pose suits the locomotion type, the nearest in the
  // ground plane; the first alias when none qualifies. False when the rig has none.
  bool GetBestAlias(bool entries, const CVector3& from, RigAlias::LocomotionType locomotion, const IRigInstance* rig,
                    RigAlias& out) const;
  // On a cover, a side alias needs the rig's side bit and a neighbour on that side that is free
  // or held by this controller; a back alias needs the back bit. Every alias of other rigs.
  bool IsAliasUsable(const IRigInstance* rig, const RigAlias& alias) const;

  // The rigs locked by LockRig whose chains this controller still holds, oldest first.
  const std::vector<IRigInstance*>& GetLockedChains() const { return m_lockedChains; }

 protected:
  // Stores the current rig and keeps the rigs' used-by marks.
  void StoreCurrentRig(IRigInstance* rig);
  // Places a special rig, if any, at the node's world matrix.
  static void PlaceAt(IRigInstance* rig, const SceneNode* node);
  // Unlocks every chain this controller still holds.
  void ReleaseLockedChains();

 private:
  enum ForgetMode { kDetachFromChain, kCutOutOfChain };
  // Takes the rig out of this controller's chains: a chain's first rig is forgotten (its chain
  // stays linked behind it). A rig inside a chain is cut out of it (the rest stays linked), or
  // detached with the rigs behind it. True when it began a chain.
  bool ForgetLockedRig(IRigInstance* rig, ForgetMode mode);

  IRigInstance* m_pRig = nullptr;
  std::vector<IRigInstance*> m_lockedChains;
};

// The rig controller of a computer soldier: its special rigs (two fixed-fire rigs, a third one and
// the melee rig, made from the level's definitions at Init, any of them missing when the level
// lacks the definition) belong to it alone; the owners of the rigs it enters and leaves hear of
// it while a level runs.
class RigControllerNPC : public RigController {
 public:
  static constexpr uint32_t kFixedFireRigDefinition = 0x619a7533;
  static constexpr uint32_t kThirdRigDefinition = 0x3ce7aa84;
  static constexpr uint32_t kMeleeRigDefinition = 0xea576166;

  RigControllerNPC() = default;
  ~RigControllerNPC() override;
  void Init(AI::IAIObject* ai);
  // The first of the current rig, fixed-fire rig A and the third special rig whose flags hold every
  // bit of the mask; a free special rig is first placed where the soldier stands. Null when none.
  IRigInstance* GetRigOfProtocol(unsigned mask, AI::IAIObject* agent) override;
  // Fixed-fire rig A, or B while A is current, placed at m; null without it.
  IRigInstance* GetFixedFireRigAtDestination(const CMatrix& m);
  IRigInstance* GetMeleeRig() override { return m_pMeleeRig; }
  // Interrupts the soldier's AI first, unless the running action plays on without the rig: then
  // only the actions queued behind it go. A special rig that goes is forgotten too.
  void RigDestroyed(IRigInstance* rig) override;
  // A special rig that goes is forgotten too; the AI goes on.
  void ForgetRig(IRigInstance* rig) override;
  void SetRig(IRigInstance* rig) override;
  // The soldier's animation forgets any rig it was asked to play.
  void CurrentRigIsNull() override;
  void CreateSpecialRigs() override;
  void DestroySpecialRigs() override;

  IRigInstance* m_pFixedFireRigA = nullptr;
  IRigInstance* m_pFixedFireRigB = nullptr;
  IRigInstance* m_pSpecialRig = nullptr;
  IRigInstance* m_pMeleeRig = nullptr;
  AI::IAIObject* m_pAI = nullptr;

 private:
  SoldierAI* Soldier() const;
  void ForgetSpecialRig(const IRigInstance* rig);
  // True when the soldier's running action forgot the going rig and plays on; what was queued
  // behind it is dropped.
  bool LetRunningActionOutlive(IRigInstance* rig);
};

// The player's rig controller: its body rig follows the player (re-placed only after a move of
// more than about 0.7 in the ground plane) and keeps soldiers out of the player's spot.
class RigControllerPlayer : public RigController {
 public:
  static constexpr uint32_t kBodyRigDefinition = 0x9d3c9d6c;
  static constexpr uint32_t kMeleeRigDefinition = 0xea576166;
  // A move of the player beyond this (squared, ground plane) re-places the body rig.
  static constexpr float kBodyRigMoveSquared = 0.5f;

  RigControllerPlayer() = default;
  ~RigControllerPlayer() override;
  void Init() { m_pBodyRig = nullptr; }
  // Makes the special rigs (those of an earlier start go first); the body rig goes where the
  // avatar stands, locked and current.
  void Start(SceneNode* avatar);
  // Unlocks the current rig; the next Update that finds the player moved locks it again.
  void Reset();
  void Update(SceneNode* avatar);
  IRigInstance* GetMeleeRig() override { return m_pMeleeRig; }
  // A special rig that goes is forgotten too.
  void RigDestroyed(IRigInstance* rig) override;
  void ForgetRig(IRigInstance* rig) override;
  void CreateSpecialRigs() override;
  void DestroySpecialRigs() override;

  IRigInstance* m_pBodyRig = nullptr;
  IRigInstance* m_pMeleeRig = nullptr;

 private:
  void ForgetSpecialRig(const IRigInstance* rig);
};

}  // namespace AI::RuntimeRig

namespace AI {

// A rig of type "Cover" seen as protection: whether it stands between a soldier and its threat.
class CoverPoint {
 public:
  // 1 when the threat tested is the local player's avatar, 0 otherwise.
  using CoverTest = int32_t;

  CoverPoint() = default;
  explicit CoverPoint(RuntimeRig::IRigInstance* rig) : m_pRig(rig) {}
  void Init(RuntimeRig::IRigInstance* rig) { m_pRig = rig; }
  RuntimeRig::IRigInstance* GetRig() const { return m_pRig; }
  // Against the soldier's last computed target, else against its squad's threat direction. A low
  // cover is useless against a target closer than 5 in the ground plane.
  bool IsUseful(SoldierAI* soldier) const;
  // Protected when the heading lies strictly within the cover's arc about its orientation.
  bool WillProtectFromAngle(float heading, CoverTest test) const;
  bool WillProtectFromPosition(const CVector3& threat, CoverTest test) const;

 private:
  RuntimeRig::IRigInstance* m_pRig = nullptr;
};

}  // namespace AI

namespace AI::RuntimeRig {

// The level's rigs: the resource handler of the six rig resource types, the fix-up after loading,
// rigs and collections made at run time, and queries with their two-entry cache.
class RigManager {
 public:
  virtual ~RigManager() = default;
  // Creates the manager and registers its resource types; true when it exists.
  static bool InitClass();
  // The fix-up of the loaded rigs, after the level's stream has been read.
  static void Startup();
  // Destroys every rig and collection made at run time.
  static void Reset();
  // Reset, then frees everything loaded so that the next level starts empty.
  static void Shutdown();
  static RigManager& GetSingleton();
  static RigManager* GetSingletonPtr() { return &GetSingleton(); }

  // A copy of the loaded template collection of that name, not placed and not hooked; null when
  // the level lacks it.
  virtual IRigCollection* CreateCollection(uint32_t name) = 0;
  // Only collections made by CreateCollection; others and null are ignored.
  virtual void DestroyCollection(IRigCollection* collection) = 0;
  // A new rig of the definition of that name, not placed and not hooked; null when the level has
  // no such definition.
  virtual IRigInstance* CreateRig(uint32_t definition) = 0;
  // Only rigs made by CreateRig; others and null are ignored.
  virtual void DestroyRig(IRigInstance* rig) = 0;
  virtual void DebugDraw(const CVector3& /*at*/, float /*radius*/, uint32_t /*colour*/) {}
  // Fills the query with the hooked rigs of its type within its radius (ground plane) and its
  // path distance, searching along the navigation areas. A cacheable query takes every type.
  virtual void RunQuery(RigQuery& query) = 0;
  virtual void ClearQueryCache() = 0;
  // Around a tactic search, so that the rigs it looks at stay.
  virtual void LockDestruction() = 0;
  virtual bool CanDestroy() const = 0;
  virtual void UnLockDestruction() = 0;
  // 0 when the level has no such definition.
  virtual uint32_t GetAssociatedAnimationPackage(uint32_t definition) const = 0;

  // The alias's direction bits from its position relative to the rig.
  static void CalculateAliasDefinitionFlags(AliasDefinition& alias);
};

}  // namespace AI::RuntimeRig
