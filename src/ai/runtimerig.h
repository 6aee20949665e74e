// Holds only what the smart objects, the soldiers, the global AI and the combat tactics need so far:
// the global AI's and the brain's calls on the rig manager are noted in the AI's call log; rig
// queries search the rigs placed with the manager, in the ground plane only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/areapathnode.h"
#include "ai/calllog.h"
#include "corelib/math_matrix.h"
#include "corelib/math_quaternion.h"
#include "corelib/math_vector.h"

class IEventReceiver;
class SoldierAI;

namespace AI {
class IAIObject;
}

namespace AI::RuntimeRig {

class RigController;

// The AI rigs of one rig collection type, placed on an object.
class IRigCollection {
 public:
  explicit IRigCollection(uint32_t id) : m_id(id) { m_localToWorld.GetSlot(0); }
  void SetLocalToWorld(const CMatrix& m) { m_localToWorld = m; }
  void SetFlags(unsigned flags) { m_flags = flags; }
  void SetEventReceiver(IEventReceiver* receiver) { m_pReceiver = receiver; }

  uint32_t GetId() const { return m_id; }
  const CMatrix& GetLocalToWorld() const { return m_localToWorld; }
  unsigned GetFlags() const { return m_flags; }
  IEventReceiver* GetEventReceiver() const { return m_pReceiver; }

 private:
  uint32_t m_id;
  CMatrix m_localToWorld;
  unsigned m_flags = 0;
  IEventReceiver* m_pReceiver = nullptr;
};

// Bits of a rig's flag word.
inline constexpr unsigned kRigFlagCollide = 0x80;
inline constexpr unsigned kRigFlagsFullVisibilityLeft = 0x1800;    // bits 11-12
inline constexpr unsigned kRigFlagsFullVisibilityRight = 0x60000;  // bits 17-18
// Rig type CRCs.
inline constexpr uint32_t kRigTypeMelee = 0x0e2654a5;
inline constexpr uint32_t kRigTypeCover = 0x4cc9a9c1;
inline constexpr uint32_t kRigTypeFixedFire = 0xb6817d76;
inline constexpr uint32_t kRigTypeHitReaction = 0xbf324eed;

// One placed rig: where a soldier stands to play its animation package. The stand-in keeps its
// placement, type, package and flags, and its links in its navigation area's object list.
class IRigInstance : public AI::Pathfinding::IAreaPathNodeObject {
 public:
  static constexpr uint32_t kAreaObjectType = 0x7369cabc;  // CRC-32 of "RuntimeRig"
  enum Neighbor : int32_t { kNeighborLeft = 0, kNeighborRight = 1 };

  IRigInstance(uint32_t type, unsigned animPackage) : m_type(type), m_animPackage(animPackage) {
    m_localToWorld.GetSlot(0);
  }
  uint32_t PNO_GetType() const override { return kAreaObjectType; }
  CVector3 PNO_GetPosition() const override { return GetPosition(); }
  void PNO_SetNext(IAreaPathNodeObject* next) override { m_pAreaNext = next; }
  void PNO_SetPrev(IAreaPathNodeObject* prev) override { m_pAreaPrev = prev; }
  IAreaPathNodeObject* PNO_GetNext() const override { return m_pAreaNext; }
  IAreaPathNodeObject* PNO_GetPrev() const override { return m_pAreaPrev; }
  void SetPosition(const CVector3& position) { m_localToWorld.SetPos(position); }
  void SetLocalToWorld(const CMatrix& m) { m_localToWorld = m; }
  CVector3 GetPosition() const {
    return CVector3(m_localToWorld.m[3][0], m_localToWorld.m[3][1], m_localToWorld.m[3][2]);
  }
  const CMatrix& GetRotation() const { return m_localToWorld; }
  // The angle about z of its placement, radians.
  float GetOrientation() const {
    float x, y, z;
    m_localToWorld.ToEulerXYZ(x, y, z);
    return z;
  }
  uint32_t GetType() const { return m_type; }
  unsigned GetAnimPackage() const { return m_animPackage; }
  void SetFlags(unsigned flags) { m_flags |= flags; }
  void RemoveFlags(unsigned flags) { m_flags &= ~flags; }
  unsigned GetFlags() const { return m_flags; }
  // Where the rig's animation events go; null when nothing listens.
  void SetEventReceiver(IEventReceiver* receiver) { m_pReceiver = receiver; }
  IEventReceiver* GetEventReceiver() const { return m_pReceiver; }
  // The controller that holds the rig; null while it is free.
  RigController* GetLockedBy() const { return m_pLockedBy; }
  void SetLockedBy(RigController* controller) { m_pLockedBy = controller; }
  // The covers chained to this one; null at the chain's end.
  IRigInstance* GetNeighbor(Neighbor side) const { return m_pNeighbors[side]; }
  void SetNeighbor(Neighbor side, IRigInstance* rig) { m_pNeighbors[side] = rig; }

 private:
  IRigInstance* m_pNeighbors[2] = {};
  uint32_t m_type;
  unsigned m_animPackage;
  unsigned m_flags = 0;
  IEventReceiver* m_pReceiver = nullptr;
  RigController* m_pLockedBy = nullptr;
  CMatrix m_localToWorld;
  IAreaPathNodeObject* m_pAreaNext = nullptr;
  IAreaPathNodeObject* m_pAreaPrev = nullptr;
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

// The protocol flag of the rigs an animation action trigger plays at.
inline constexpr unsigned kProtocolFlagAnimationAction = 0x800000;
// Rig flag and protocol flags of a soldier's rigs.
inline constexpr unsigned kRigFlagHooked = 0x2;  // in the navigation graph
inline constexpr unsigned kRigFlagSpecial = 0x20;
inline constexpr unsigned kRigFlagLowCover = 0x2000;  // a cover the soldier crouches behind
inline constexpr unsigned kProtocolFlagCover = 0x400000;
inline constexpr unsigned kProtocolFlagStationary = 0x800000;
inline constexpr unsigned kProtocolFlagHitReaction = 0x1000000;
inline constexpr unsigned kProtocolFlagDeath = 0x2000000;

// The rig a soldier occupies and the rigs it holds locked. The stand-in locks single rigs (no
// overlapping rigs, no lock events).
class RigController {
 public:
  virtual ~RigController() = default;
  // The rig others meet this character at hand to hand; null for a controller without one.
  virtual IRigInstance* GetMeleeRig() { return nullptr; }
  // Null while the soldier is in no rig.
  IRigInstance* GetRig() const { return m_pRig; }
  void SetRig(IRigInstance* rig) { m_pRig = rig; }

  // A rig someone holds stays theirs.
  void ActionLockRig(IRigInstance* rig);
  // The current rig stays locked.
  void ActionUnLockRig(IRigInstance* rig);
  // Without force, the current rig again changes nothing; otherwise the current rig is unlocked
  // and the given one (null: none) becomes current.
  void ActionSetRig(IRigInstance* rig, bool force);
  // The current rig when its flags hold every bit of the mask; null otherwise.
  virtual IRigInstance* GetRigOfProtocol(unsigned mask, AI::IAIObject* agent);
  // The entry (or exit) of the rig that best suits a path arriving from (or leaving towards)
  // `toward`, written to `out`; false when none fits. The stand-in's rigs have no aliases, so
  // none fits.
  bool GetBestAlias(bool entry, const CVector3& toward, RigAlias::LocomotionType locomotion, IRigInstance* rig,
                    RigAlias& out) const;

 private:
  IRigInstance* m_pRig = nullptr;
};

// The rig controller of a computer soldier. Its special rigs belong to the soldier alone and are
// made from rig definitions of the level; the stand-in makes none: they are the rigs given to it
// (not owned), and any of them may be missing.
class RigControllerNPC : public RigController {
 public:
  void Init(SoldierAI* soldier) {
    m_pSoldier = soldier;
    CallLog::Record("RigControllerNPC::Init");
  }
  // The first of the current rig, fixed-fire rig A and the third special rig whose flags hold every
  // bit of the mask; a free special rig is first placed where the soldier stands. Null when none.
  IRigInstance* GetRigOfProtocol(unsigned mask, AI::IAIObject* agent) override;
  // Fixed-fire rig A, or B while A is current, placed at m; null without it.
  IRigInstance* GetFixedFireRigAtDestination(const CMatrix& m);
  IRigInstance* GetMeleeRig() override { return m_pMeleeRig; }

  SoldierAI* m_pSoldier = nullptr;
  IRigInstance* m_pFixedFireRigA = nullptr;
  IRigInstance* m_pFixedFireRigB = nullptr;
  IRigInstance* m_pSpecialRig = nullptr;
  IRigInstance* m_pMeleeRig = nullptr;
};

// An interaction point of a rig; the stand-in keeps the position a soldier there looks at.
class ICSPoint {
 public:
  void SetTrackingTargetPosition(const CVector3& position) { m_tracking = position; }
  void GetTrackingTargetPosition(CVector3& out) const { out = m_tracking; }

 private:
  CVector3 m_tracking{0.0f, 0.0f, 0.0f};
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

class RigManager {
 public:
  static RigManager& GetSingleton();
  static void InitClass() { CallLog::Record("RigManager::InitClass"); }
  static void Reset() { CallLog::Record("RigManager::Reset"); }
  static void Shutdown() { CallLog::Record("RigManager::Shutdown"); }
  // Around a tactic search: the queries' cache is emptied and rigs are kept from destruction.
  static void ClearQueryCache() { CallLog::Record("RigManager::ClearQueryCache"); }
  static void LockDestruction() { CallLog::Record("RigManager::LockDestruction"); }
  static void UnLockDestruction() { CallLog::Record("RigManager::UnLockDestruction"); }
  // A collection of the rig collection type; the manager keeps it until DestroyCollection.
  IRigCollection* CreateCollection(uint32_t id);
  // Null is ignored.
  void DestroyCollection(IRigCollection* collection);
  int GetNumCollections() const { return int(m_collections.size()); }
  // Fills the query's results with the placed rigs of its type within its radius of its position
  // (ground plane), nearest first, at most its maximum. A cacheable query takes every type.
  void RunQuery(RigQuery& query) const;
  // A rig that queries find until it is taken away again; not owned.
  void PlaceRig(IRigInstance* rig);
  void RemoveRig(IRigInstance* rig);

 private:
  std::vector<std::unique_ptr<IRigCollection>> m_collections;
  std::vector<IRigInstance*> m_placedRigs;
};

}  // namespace AI::RuntimeRig
