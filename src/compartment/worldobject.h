#pragma once
// The level's streamed world: the base compartment (coarse visuals and all collision) and a
// grid of detail cells loaded and released around the point the player is about to look at,
// one asynchronous read at a time from the level's "asyncstr.rez". Its detail-cell memory can
// be lent to movies, loading screens and the UI.

#include <cstdint>
#include <vector>

#include "corelib/math_vector.h"
#include "display/rtcfile.h"
#include "scene/scenenode.h"

class CCompartment;
class CExplosion;

// The level's streaming description ("comp_stream_data.xml").
struct CompStreamData {
  uint32_t m_baseVisualId = 0;
  uint32_t m_baseRenderId = 0;
  uint32_t m_baseCollisionId = 0;
  float m_viewFadeStart = 0.0f;
  float m_viewFadeEnd = 0.0f;
  float m_cellSize = 0.0f;
  int32_t m_numX = 0;
  int32_t m_numY = 0;
  float m_minX = 0.0f, m_minY = 0.0f, m_maxX = 0.0f, m_maxY = 0.0f;
  // One entry per Cell element, at most the capacity that `cells` gave.
  std::vector<uint32_t> m_cellVisualIds;
  std::vector<uint32_t> m_cellRenderIds;
  uint32_t m_cellCapacity = 0;

  // Cell (x, y)'s ids; 0 for a cell outside the grid or beyond the listed cells.
  uint32_t VisualId(int x, int y) const;
  uint32_t RenderId(int x, int y) const;
};

namespace Xml {
namespace CompStreamDataHandler {
// The record that the next parse fills (null: elements are not claimed).
void SetCurrentCompStreamData(CompStreamData* data);
}  // namespace CompStreamDataHandler
}  // namespace Xml

struct DetailCell {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const DetailCell&) const = default;
};

struct DetailComp {
  CCompartment* m_pCompartment;
  uint8_t* m_pSlot;
  DetailCell m_cell;
};

struct AcquireRequest {
  enum EType : int32_t { BASE = 0, DETAIL = 1 };
  EType m_type = BASE;
  DetailCell m_cell;
  uint32_t m_visualId = 0;
  uint32_t m_renderId = 0;
  uint32_t m_collisionId = 0;
  int32_t m_loadState = 0;    // 0..9
  int32_t m_cancelState = 0;  // 0 none, 1 requested, 2 waiting for the read, 3 clean-up, 4 done
  CCompartment* m_pCompartment = nullptr;
  uint8_t* m_pDetailSlot = nullptr;
  uint8_t* m_pVisualBuffer = nullptr;
  uint8_t* m_pArchiveBuffer = nullptr;
  uint8_t* m_pCollisionBuffer = nullptr;
  CRtcFile m_renderFile;  // over the archive buffer while the compartment's models are made

  bool operator==(const AcquireRequest& o) const { return m_type == o.m_type && m_visualId == o.m_visualId; }
};

struct ReleaseRequest {
  enum EType : int32_t { BASE = 0, DETAIL = 1 };
  // Switches the compartment's drawing off.
  ReleaseRequest(EType type, CCompartment* compartment);
  EType m_type;
  CCompartment* m_pCompartment;
  uint32_t m_frame;  // the compartment's last-drawn frame when the request was made
  bool operator==(const ReleaseRequest&) const = default;
};

class CWorldObject;

// A loan of the world's memory, polled by the borrower until it is ready.
struct BorrowMemToken {
  bool m_bAcquired = false;
  uint8_t** m_ppBorrowedMem = nullptr;
  CWorldObject* m_pWorld = nullptr;

  // Completes the loan when possible (runs the world's release service once); true when ready.
  bool FinalizeMemoryAcquire();
  uint8_t* GetBorrowedMem() const { return m_ppBorrowedMem ? *m_ppBorrowedMem : nullptr; }
};

class CWorldObject : public SceneNode {
 public:
  static constexpr int kMaxDetails = 25;
  static constexpr uint32_t kMinSlotSize = 144000;

  enum EBorrowFlags : uint32_t { BORROW_SUSPEND_DETAIL = 1 };
  enum EAcquireCancel : int32_t { CANCEL_ASYNC = 0, CANCEL_SYNC = 1 };
  // Flags of AcquireCompartmentsAsync.
  enum : uint32_t { ACQUIRE_BASE = 1, ACQUIRE_CENTRE = 2, ACQUIRE_RING3 = 4, ACQUIRE_RING5 = 8 };

  // The current level's world (its data path, campaign and mission numbers).
  CWorldObject();
  // The world of the level whose folder, campaign and mission numbers are given.
  CWorldObject(const char* dataPath, int campaign, int mission);
  ~CWorldObject() override;

  void AcquireCompartmentsAsync(unsigned flags, const CVector3& position);
  void ReleaseCompartmentsSync(unsigned flags);
  void BeginUpdate(float ticks) override;
  int GetNumPendingAcquireRequests() const { return int(m_acquireQueue.size()); }
  float GetProgressValue() const { return 100.0f / float(GetNumPendingAcquireRequests() + 1); }
  void ReleaseShared();
  void DrawProjectors(CDrawContext& context);
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  // The streamed world has no pieces a blast can break: an explosion leaves it as it was.
  void HandleExplosion(const CExplosion& /*explosion*/) {}
  bool IsVisible(CDrawContext&) const override { return true; }
  EClsnId GetCollisionId() const override { return EClsnId(1); }
  CWorldObject* AsWorldObject() override { return this; }
  const CWorldObject* AsWorldObject() const override { return this; }

  // Memory loans. A loan larger than the detail slot pool is refused: the token holds no
  // memory and FinalizeMemoryAcquire answers false.
  BorrowMemToken BorrowMemory(EBorrowFlags flags, int size);
  void ReturnBorrowedMemory();

  // The cells wanted around a position (centre, then the 3 x 3 ring, then the 5 x 5 ring).
  std::vector<DetailCell> _ComputeSetOfDetailCellsToAcquire(const CVector3& position, unsigned flags) const;
  // The streaming centre: the avatar's position moved along the camera's front, further the
  // narrower the field of view (radians), up to two cells.
  CVector3 _LookAheadCentre(const CVector3& position, const CVector3& front, float fov, bool wide) const;
  void _UpdateAcquireAndReleaseRequestsForDetailCompartments(const CVector3& centre);
  void _UpdateAcquireRequestService();
  void _UpdateReleaseRequestService();

  const CompStreamData& GetStreamData() const { return m_streamData; }
  bool HasDetail() const { return m_bHasDetail; }
  CCompartment* GetBaseCompartment() const { return m_pBaseCompartment; }
  const std::vector<DetailComp>& GetAcquiredDetails() const { return m_acquiredDetails; }
  const std::vector<AcquireRequest>& GetAcquireQueue() const { return m_acquireQueue; }
  const std::vector<ReleaseRequest>& GetReleaseQueue() const { return m_releaseQueue; }
  uint32_t GetSlotSize() const { return m_uSlotSize; }
  int GetFreeSlotCount() const { return int(m_freeSlots.size()); }
  int GetCompartmentsInUse() const { return m_iCompartmentsUsed; }
  uint32_t GetBorrowFlags() const { return m_uBorrowFlags; }

  static int32_t s_MaxAcquireRequestQueueSize;
  static int32_t s_MaxReleaseRequestQueueSize;
  static int32_t s_MaxAcquiredDetailCptsSize;

 private:
  friend struct BorrowMemToken;

  void Construct(const char* dataPath, int campaign, int mission);
  void ReadStreamData();
  void MakeSlotPool();
  void UpdateStatistics();
  // Releases the queued compartments not drawn for two frames; all of them when `all`.
  void ServeReleases(bool all);
  void QueueAcquire(AcquireRequest request);
  void QueueRelease(const ReleaseRequest& request);
  AcquireRequest MakeDetailRequest(const DetailCell& cell) const;
  // Runs the head request's load states until one waits; true when the request is finished.
  bool RunLoadStates(AcquireRequest& r);
  // Advances the cancel states; true once done (state 4).
  bool _HandleAcquireRequestCancelled(AcquireRequest& r, EAcquireCancel mode);
  void _ClearAcquireRequestQueueSync();
  void FreeArchive(AcquireRequest& r);
  void ReturnVisualBuffer(AcquireRequest& r);
  CCompartment* TakePooledCompartment();
  void ReturnPooledCompartment(CCompartment* c);
  uint8_t* TakeSlot();
  void ReturnSlot(uint8_t* slot);
  uint32_t VisualCapacity(const AcquireRequest& r) const;

  CompStreamData m_streamData;
  CCompartment* m_pBaseCompartment = nullptr;
  uint8_t* m_pBaseVisualBuffer = nullptr;
  uint32_t m_uBaseVisualSize = 0;
  uint8_t* m_pBaseCollisionBuffer = nullptr;
  uint32_t m_uBaseCollisionSize = 0;
  bool m_bHasDetail = false;
  // Compartment pool: storage for 25 detail compartments.
  uint8_t* m_pCompartmentPool = nullptr;
  std::vector<CCompartment*> m_freeCompartments;
  int m_iCompartmentsUsed = 0;
  // Detail slot pool: 25 slots of one size; the lowest slot is handed out first.
  uint32_t m_uSlotSize = 0;
  std::vector<uint8_t*> m_freeSlots;
  std::vector<DetailComp> m_acquiredDetails;
  bool m_bInitialAcquirePending = false;
  uint32_t m_uBorrowFlags = 0;
  uint8_t* m_pSlotPoolBase = nullptr;
  uint8_t* m_pBorrowedMemory = nullptr;
  std::vector<uint8_t*> m_loanSlots;
  std::vector<AcquireRequest> m_acquireQueue;
  std::vector<ReleaseRequest> m_releaseQueue;
  bool m_bSharedLoaded = false;
};

// Runs the world until its acquire queue is empty.
void WaitForCompartmentsToLoad();

extern int g_NumVANTUpdatesForExclusiveStreaming;
