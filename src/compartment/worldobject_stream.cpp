// Streaming of the world's cells: which cells are wanted, the acquire and release queues and
// the load and cancel state machines that serve them, one asynchronous read at a time.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "compartment/compartment.h"
#include "compartment/worldobject.h"
#include "display/camera.h"
#include "gfxlib/rendercontext.h"
#include "loading/streammanager.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/vmheap.h"

namespace {

// The one read in flight: its buffer and outcome, set by the read's completion.
void* spAsyncResourceBuffer = nullptr;
// Both flags false means the read has not reported yet. One pair serves every request, so only the
// request at the head of the queue may have a read running.
std::atomic<bool> sAsyncResourceLoadCompleted{false};
std::atomic<bool> sAsyncResourceLoadCancelled{false};

// Walks round the edge of the ring from one corner, centre left out.
constexpr DetailCell DETAIL_CELL_OFFSETS_FROM_ORIGIN_3X3_RING[8] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                                    {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
// Outer edge only. With the centre and the inner ring this makes 1 + 8 + 16 = 25 cells, which is
// kMaxDetails.
constexpr DetailCell DETAIL_CELL_OFFSETS_FROM_ORIGIN_5X5_RING[16] = {
    {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2}, {2, -1}, {2, 0},  {2, 1},
    {2, 2},   {1, 2},   {0, 2},  {-1, 2}, {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}};

// Render archives larger than this go to the virtual memory over auxiliary RAM.
constexpr uint32_t kArchiveInMainMemoryMax = 65536;

// The world frees the archive buffers itself.
void _NullRtcArchiveBufferDeallocator(void*) {}

// A failed read leaves the completed flag false, so the load states stay where they are until the
// request service sees the cancelled flag.
void AsyncResourceCallback(void*, uint32_t, bool ok) {
  if (ok) {
    sAsyncResourceLoadCompleted = true;
  } else {
    sAsyncResourceLoadCancelled = true;
  }
}

// The flags are cleared before the read is issued; clearing them afterwards could wipe out a
// completion that had already been reported.
void StartAsyncLoadInBuffer(uint32_t id, void* buffer) {
  spAsyncResourceBuffer = buffer;
  sAsyncResourceLoadCompleted = false;
  sAsyncResourceLoadCancelled = false;
  StreamManager::LoadAsyncInBuffer(id, buffer, &AsyncResourceCallback);
}

// The alignment must be a power of two for the mask to work. With 128, 0x1001 becomes 0x1080,
// while 0x1080 stays as it is.
uint8_t* RoundUpPointer(uint8_t* p, uintptr_t alignment) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + alignment - 1) & ~(alignment - 1));
}

// Degrees between the camera's front and the direction to the cell's centre, on X and Y.
float AngleToCamera(const CompStreamData& s, const DetailCell& cell, const CVector3& camera, const CVector3& front) {
  const float cx = float(cell.x) * s.m_cellSize + s.m_minX + s.m_cellSize * 0.5f;
  const float cy = float(cell.y) * s.m_cellSize + s.m_minY + s.m_cellSize * 0.5f;
  const float dx = cx - camera.x, dy = cy - camera.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // Almost on top of the cell's centre there is no usable direction; 0 ranks the cell first and
  // avoids a division by zero.
  if (d < 1.0f) return 0.0f;
  const float f = std::sqrt(front.x * front.x + front.y * front.y);
  // A camera looking nearly straight up or down has no heading on the ground, so every cell gets 0
  // and the sort keeps the order it had.
  if (f < 0.1f) return 0.0f;
  // Rounding can push the dot product slightly past 1, where acos gives NaN and the sort's
  // comparison would no longer be consistent.
  const float dot = std::clamp((dx / d) * (front.x / f) + (dy / d) * (front.y / f), -1.0f, 1.0f);
  return std::acos(dot) * (180.0f / 3.14159265358979f);
}

}  // namespace

// The frame is read as drawing goes off. While the compartment stays undrawn, a second request for
// it carries the same frame and compares equal, which is how QueueRelease recognises duplicates.
ReleaseRequest::ReleaseRequest(EType type, CCompartment* compartment)
    : m_type(type), m_pCompartment(compartment), m_frame(compartment ? compartment->GetLastDrawnFrame() : 0) {
  if (compartment) compartment->EnableDrawing(false);
}

// The result runs from the centre outwards, and that order decides the loading order wherever
// angles tie. While a loan suspends detail the result is empty, which makes the update queue every
// loaded cell for release.
std::vector<DetailCell> CWorldObject::_ComputeSetOfDetailCellsToAcquire(const CVector3& position,
                                                                        unsigned flags) const {
  std::vector<DetailCell> cells;
  cells.reserve(kMaxDetails);
  if (m_uBorrowFlags & BORROW_SUSPEND_DETAIL) return cells;
  const CompStreamData& s = m_streamData;
  // Written as a negated test so that a NaN size is turned away as well as zero or a negative one.
  if (!(s.m_cellSize > 0.0f)) return cells;
  // Truncation toward zero: up to a cell below the grid's origin still gives 0.
  const float fx = (position.x - s.m_minX) / s.m_cellSize, fy = (position.y - s.m_minY) / s.m_cellSize;
  // Converting a NaN or a huge float to int is undefined. The 1e9 bound also leaves room to add
  // the ring offsets.
  if (!(std::fabs(fx) < 1e9f) || !(std::fabs(fy) < 1e9f)) return cells;
  const int x = int(fx), y = int(fy);
  auto take = [&](int cx, int cy) {
    // Id 0 covers cells outside the grid as well as cells without data, so the rings may run over
    // the edge unchecked.
    if (s.VisualId(cx, cy) != 0) cells.push_back({cx, cy});
  };
  if (flags & (ACQUIRE_CENTRE | ACQUIRE_RING3 | ACQUIRE_RING5)) take(x, y);
  if (flags & ACQUIRE_RING3)
    for (const DetailCell& o : DETAIL_CELL_OFFSETS_FROM_ORIGIN_3X3_RING) take(x + o.x, y + o.y);
  if (flags & ACQUIRE_RING5)
    for (const DetailCell& o : DETAIL_CELL_OFFSETS_FROM_ORIGIN_5X5_RING) take(x + o.x, y + o.y);
  return cells;
}

// The collision id stays 0: a detail request goes from load state 5 straight to 9 and never reads
// collision.
AcquireRequest CWorldObject::MakeDetailRequest(const DetailCell& cell) const {
  AcquireRequest r;
  r.m_type = AcquireRequest::DETAIL;
  r.m_cell = cell;
  r.m_visualId = m_streamData.VisualId(cell.x, cell.y);
  r.m_renderId = m_streamData.RenderId(cell.x, cell.y);
  return r;
}

// A matching request that is being cancelled does not count as a duplicate. It will give up its
// buffers, so a cell wanted again needs a fresh request behind it.
void CWorldObject::QueueAcquire(AcquireRequest request) {
  for (const AcquireRequest& q : m_acquireQueue)
    if (q == request && q.m_cancelState == 0) return;
  m_acquireQueue.push_back(std::move(request));
}

void CWorldObject::QueueRelease(const ReleaseRequest& request) {
  if (std::find(m_releaseQueue.begin(), m_releaseQueue.end(), request) != m_releaseQueue.end()) return;
  m_releaseQueue.push_back(request);
}

// Only fills the queue; the reads are started later by _UpdateAcquireRequestService. The base is
// queued ahead of the cells from the same call.
void CWorldObject::AcquireCompartmentsAsync(unsigned flags, const CVector3& position) {
  if (!m_bSharedLoaded) {
    CCompartment::LoadShared();
    m_bSharedLoaded = true;
  } else {
    CCompartment::ReInitSharedRenderNode();
  }
  if (flags & ACQUIRE_BASE) {
    AcquireRequest r;
    r.m_type = AcquireRequest::BASE;
    r.m_visualId = m_streamData.m_baseVisualId;
    r.m_renderId = m_streamData.m_baseRenderId;
    r.m_collisionId = m_streamData.m_baseCollisionId;
    QueueAcquire(std::move(r));
  }
  if ((flags & (ACQUIRE_CENTRE | ACQUIRE_RING3 | ACQUIRE_RING5)) && m_bHasDetail) {
    for (const DetailCell& cell : _ComputeSetOfDetailCellsToAcquire(position, flags))
      QueueAcquire(MakeDetailRequest(cell));
  }
  m_bInitialAcquirePending = true;
}

// Brings both queues in line with the cells wanted now: rescue cells awaiting release, queue
// releases for unwanted ones, drop or cancel unwanted loads, then request what is lacking. Cells
// already loaded or queued are left alone, so it can be called repeatedly with the same centre.
void CWorldObject::_UpdateAcquireAndReleaseRequestsForDetailCompartments(const CVector3& centre) {
  const std::vector<DetailCell> wanted =
      _ComputeSetOfDetailCellsToAcquire(centre, ACQUIRE_CENTRE | ACQUIRE_RING3 | ACQUIRE_RING5);
  auto isWanted = [&](const DetailCell& c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); };

  // A cell wanted again before its release ran stays loaded.
  for (const DetailCell& cell : wanted) {
    for (auto it = m_releaseQueue.begin(); it != m_releaseQueue.end(); ++it) {
      CCompartment* c = it->m_pCompartment;
      if (it->m_type == ReleaseRequest::DETAIL && c && c->GetCellX() == cell.x && c->GetCellY() == cell.y) {
        // Making the release request switched drawing off, so it has to be switched on again here.
        c->EnableDrawing(true);
        m_releaseQueue.erase(it);
        break;
      }
    }
  }
  // A queued compartment stays in m_acquiredDetails, and keeps its slot, until the release is
  // served. It therefore comes up here on each update, and QueueRelease drops the repeat.
  for (const DetailComp& d : m_acquiredDetails)
    if (!isWanted(d.m_cell)) QueueRelease(ReleaseRequest(ReleaseRequest::DETAIL, d.m_pCompartment));
  for (auto it = m_acquireQueue.begin(); it != m_acquireQueue.end();) {
    if (it->m_type == AcquireRequest::DETAIL && !isWanted(it->m_cell)) {
      // In load state 0 a request holds no slot, buffer or read, so it can simply be erased. Later
      // states have to go through the cancel states.
      if (it->m_loadState == 0) {
        it = m_acquireQueue.erase(it);
        continue;
      }
      // A cancel already under way must not be set back to its first state.
      if (it->m_cancelState == 0) it->m_cancelState = 1;
    }
    ++it;
  }
  for (const DetailCell& cell : wanted) {
    const bool have = std::any_of(m_acquiredDetails.begin(), m_acquiredDetails.end(),
                                  [&](const DetailComp& d) { return d.m_cell == cell; });
    if (!have) QueueAcquire(MakeDetailRequest(cell));
  }
  if (m_acquireQueue.size() <= 1) return;
  // The request being served stays first; the rest go by angle to the camera.
  const CCamera* camera = CScene::GetCamera(0);
  if (!camera) return;
  CVector3 front;
  camera->GetForward(front);
  const CVector3 eye = camera->GetPosition();
  // The service works on the front request only, and a started one may have a read running into
  // its buffers. Putting another in front would let that one reset the shared read flags.
  auto first = m_acquireQueue.begin() + (m_acquireQueue.front().m_loadState != 0 ? 1 : 0);
  std::stable_sort(first, m_acquireQueue.end(), [&](const AcquireRequest& a, const AcquireRequest& b) {
    return AngleToCamera(m_streamData, a.m_cell, eye, front) < AngleToCamera(m_streamData, b.m_cell, eye, front);
  });
}

// The pool holds raw storage, so the object is constructed in place and ReturnPooledCompartment
// calls the destructor by hand; delete would try to free part of the pool.
CCompartment* CWorldObject::TakePooledCompartment() {
  if (m_freeCompartments.empty()) return nullptr;
  CCompartment* c = m_freeCompartments.back();
  m_freeCompartments.pop_back();
  ++m_iCompartmentsUsed;
  return new (c) CCompartment;
}

void CWorldObject::ReturnPooledCompartment(CCompartment* c) {
  c->~CCompartment();
  m_freeCompartments.push_back(c);
  --m_iCompartmentsUsed;
}

// Null when all slots are loaded or lent out; the load state that asked simply tries again on a
// later call.
uint8_t* CWorldObject::TakeSlot() {
  if (m_freeSlots.empty()) return nullptr;
  uint8_t* slot = m_freeSlots.back();
  m_freeSlots.pop_back();
  return slot;
}

void CWorldObject::ReturnSlot(uint8_t* slot) {
  if (slot) m_freeSlots.push_back(slot);
}

// The bytes left after rounding up. A 144000-byte slot whose address ends in 0x10 is used from
// 0x80, losing 112 bytes and leaving 143888.
uint32_t CWorldObject::VisualCapacity(const AcquireRequest& r) const {
  // The visual buffer was rounded up to 128 inside a buffer 127 bytes larger than the data.
  const uint8_t* start = r.m_type == AcquireRequest::BASE ? m_pBaseVisualBuffer : r.m_pDetailSlot;
  const uint32_t size = r.m_type == AcquireRequest::BASE ? m_uBaseVisualSize : m_uSlotSize;
  return size - uint32_t(r.m_pVisualBuffer - start);
}

void CWorldObject::FreeArchive(AcquireRequest& r) {
  // The render file lets go of the buffer first; its registered deallocator does nothing, so the
  // free below is the one that releases the memory.
  r.m_renderFile.DeallocateArchiveBuffer();
  // Blocks of the virtual-memory heap go back to their class through the same call.
  ZNK_free(r.m_pArchiveBuffer);
  r.m_pArchiveBuffer = nullptr;
}

// Only a detail's slot goes back to a pool. The base visual buffer belongs to the world and is
// just forgotten here.
void CWorldObject::ReturnVisualBuffer(AcquireRequest& r) {
  if (r.m_type == AcquireRequest::DETAIL) ReturnSlot(r.m_pDetailSlot);
  r.m_pDetailSlot = nullptr;
  r.m_pVisualBuffer = nullptr;
}

// A break moves on to the next state within the same call, while returning false waits for a later
// call, which resumes at the stored state. Details pass through 0 to 5 and then 9; the base also
// reads its collision in 6 to 8.
bool CWorldObject::RunLoadStates(AcquireRequest& r) {
  const bool base = r.m_type == AcquireRequest::BASE;
  for (;;) {
    switch (r.m_loadState) {
      case 0:
        // A new base waits until the old one has been released. A detail waits while all 25 pooled
        // compartments are in use, so state 5 can count on finding one.
        if (base ? m_pBaseCompartment != nullptr : m_iCompartmentsUsed > kMaxDetails - 1) return false;
        r.m_loadState = 1;
        break;
      case 1: {
        uint8_t* buffer = base ? m_pBaseVisualBuffer : (r.m_pDetailSlot = TakeSlot());
        if (!buffer) return false;  // a slot comes back with the next release
        r.m_pVisualBuffer = RoundUpPointer(buffer, 128);
        StartAsyncLoadInBuffer(r.m_visualId, r.m_pVisualBuffer);
        r.m_loadState = 2;
        return false;
      }
      case 2:
        if (!sAsyncResourceLoadCompleted) return false;
        r.m_loadState = 3;
        break;
      case 3: {
        // At least one byte, so that an absent or empty resource does not lead to a zero or
        // negative allocation.
        const int32_t size = std::max<int32_t>(StreamManager::GetSize(r.m_renderId), 1);
        if (uint32_t(size) > kArchiveInMainMemoryMax)
          r.m_pArchiveBuffer =
              static_cast<uint8_t*>(VirtualMemory::GetSingleton().Alloc(ZNK_LABEL, size, ZNK_ALLOC_STD));
        // Without the virtual-memory heap the archive goes to main memory.
        if (!r.m_pArchiveBuffer)
          r.m_pArchiveBuffer = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size_t(size), ZNK_ALLOC_STD));
        // Stays in state 3 with its visual buffer held, and tries the allocation again on the next
        // call.
        if (!r.m_pArchiveBuffer) return false;
        r.m_renderFile.SetArchiveBuffer(reinterpret_cast<char*>(r.m_pArchiveBuffer), uint32_t(size),
                                        _NullRtcArchiveBufferDeallocator);
        StartAsyncLoadInBuffer(r.m_renderId, r.m_pArchiveBuffer);
        r.m_loadState = 4;
        return false;
      }
      case 4:
        if (!sAsyncResourceLoadCompleted) return false;
        r.m_renderFile.Dearchive();
        r.m_loadState = 5;
        return false;
      case 5: {
        CCompartment* c = base ? new CCompartment : TakePooledCompartment();
        r.m_pCompartment = c;
        if (base) {
          c->Init(-1, -1, 0);
        } else {
          c->SetFadeParameters(m_streamData.m_viewFadeStart, m_streamData.m_viewFadeEnd);
          // The last argument numbers the cell from 1, as the base uses 0. Cell (3, 2) in a grid
          // 10 wide gives 3 + 2 * 10 + 1 = 24.
          c->Init(r.m_cell.x, r.m_cell.y, r.m_cell.x + r.m_cell.y * m_streamData.m_numX + 1);
        }
        // InitVisual is given the render file that lies over the archive, so the archive may be
        // freed only after it.
        c->InitVisual(r.m_pVisualBuffer, VisualCapacity(r), &r.m_renderFile);
        // Kept hidden until state 9; the base still has its collision to load.
        c->EnableDrawing(false);
        FreeArchive(r);
        r.m_loadState = base ? 6 : 9;
        if (base) return false;
        break;
      }
      case 6:
        r.m_pCollisionBuffer = RoundUpPointer(m_pBaseCollisionBuffer, 16);
        StartAsyncLoadInBuffer(r.m_collisionId, r.m_pCollisionBuffer);
        r.m_loadState = 7;
        return false;
      case 7:
        if (!sAsyncResourceLoadCompleted) return false;
        r.m_loadState = 8;
        break;
      case 8:
        // The size passed is what remains of the collision buffer after its start was rounded up
        // to 16.
        r.m_pCompartment->InitCollision(reinterpret_cast<CdbForPhysKit*>(r.m_pCollisionBuffer),
                                        m_uBaseCollisionSize - uint32_t(r.m_pCollisionBuffer - m_pBaseCollisionBuffer));
        r.m_loadState = 9;
        break;
      case 9:
        if (base) {
          m_pBaseCompartment = r.m_pCompartment;
        } else {
          // From here the list owns the compartment and its slot, and the finished request can be
          // erased without giving anything back.
          m_acquiredDetails.push_back({r.m_pCompartment, r.m_pDetailSlot, r.m_cell});
        }
        r.m_pCompartment->EnableDrawing(true);
        return true;
      default:
        return true;
    }
  }
}

// Serves the head request only. A cancelled head keeps its place until clean-up is done, so no
// other request can start a read while its own may still be running.
void CWorldObject::_UpdateAcquireRequestService() {
  if (m_acquireQueue.empty()) return;
  AcquireRequest& head = m_acquireQueue.front();
  if (head.m_cancelState != 0) {
    if (_HandleAcquireRequestCancelled(head, CANCEL_ASYNC)) m_acquireQueue.erase(m_acquireQueue.begin());
    return;
  }
  // The cancelled flag counts only in the three states that wait for a read. A request held up in
  // state 0 or 1 may still see the flag left by an earlier read.
  if (RunLoadStates(head)) {
    m_acquireQueue.erase(m_acquireQueue.begin());
  } else if (sAsyncResourceLoadCancelled && (head.m_loadState == 2 || head.m_loadState == 4 || head.m_loadState == 7)) {
    // A read that was refused or cancelled ends the request; the next step cleans it up.
    head.m_cancelState = 1;
  }
}

// The load state stays frozen during a cancel and tells what the request holds. CANCEL_SYNC runs
// through to state 4 in one call; CANCEL_ASYNC may return false and has to be called again.
bool CWorldObject::_HandleAcquireRequestCancelled(AcquireRequest& r, EAcquireCancel mode) {
  for (;;) {
    const int load = r.m_loadState;
    switch (r.m_cancelState) {
      case 1: {
        const bool reading = load == 2 || load == 4 || load == 7;
        // A read that has failed also passes through state 2, which lets it go on at once because
        // the cancelled flag is set.
        if (reading && !sAsyncResourceLoadCompleted) {
          if (mode == CANCEL_SYNC)
            StreamManager::Dequeue(load == 4 ? r.m_renderId : load == 7 ? r.m_collisionId : r.m_visualId);
          r.m_cancelState = 2;
        } else {
          // Nothing outstanding: what the request holds is given back.
          r.m_cancelState = 3;
        }
        break;
      }
      case 2:
        // The dequeued read reports itself cancelled at once; an asynchronous cancel waits for
        // the read to finish before its buffer can be given back.
        if (mode == CANCEL_ASYNC && !sAsyncResourceLoadCompleted && !sAsyncResourceLoadCancelled) return false;
        r.m_cancelState = 3;
        break;
      case 3:
        // States 0 and 1 match no branch, since a request waiting there holds nothing yet.
        if (load == 2 || load == 3) {
          ReturnVisualBuffer(r);
        } else if (load == 4 || load == 5) {
          ReturnVisualBuffer(r);
          FreeArchive(r);
        } else if (load == 6 || load == 7 || load == 8) {
          // Only the base reaches these states, and its compartment was made with new, so it is
          // deleted rather than returned to the pool.
          delete r.m_pCompartment;
          r.m_pCompartment = nullptr;
          FreeArchive(r);
          r.m_pVisualBuffer = nullptr;
          r.m_pCollisionBuffer = nullptr;
        }
        r.m_cancelState = 4;
        break;
      default:
        return true;
    }
  }
}

void CWorldObject::_ClearAcquireRequestQueueSync() {
  // Only the head can have passed load state 0, so the other requests hold nothing and can be
  // cleared away. Setting its cancel state back to 1 also takes over an asynchronous cancel that
  // was still waiting for its read.
  if (!m_acquireQueue.empty() && m_acquireQueue.front().m_loadState != 0) {
    AcquireRequest& head = m_acquireQueue.front();
    head.m_cancelState = 1;
    _HandleAcquireRequestCancelled(head, CANCEL_SYNC);
  }
  m_acquireQueue.clear();
}

void CWorldObject::_UpdateReleaseRequestService() { ServeReleases(false); }

void CWorldObject::ServeReleases(bool all) {
  // A compartment last drawn in frame 100 is kept in frame 101 and released in 102. The sum in the
  // test is made in 64 bits so that it cannot wrap near the top of the counter.
  const uint32_t now = QelGL::RenderContext::gCurrentFrameNumber;
  for (auto it = m_releaseQueue.begin(); it != m_releaseQueue.end();) {
    // A compartment is released only once it has not been drawn for two frames.
    if (!all && uint64_t(it->m_frame) + 2 > now) {
      ++it;
      continue;
    }
    if (it->m_type == ReleaseRequest::BASE) {
      // Deletes the base only if it is still the current one, so an outdated request cannot free
      // its pointer again.
      if (m_pBaseCompartment == it->m_pCompartment) {
        delete m_pBaseCompartment;
        m_pBaseCompartment = nullptr;
      }
    } else {
      auto d = std::find_if(m_acquiredDetails.begin(), m_acquiredDetails.end(),
                            [&](const DetailComp& x) { return x.m_pCompartment == it->m_pCompartment; });
      if (d != m_acquiredDetails.end()) {
        // The compartment's visuals lie in the slot, so it is destroyed before the slot returns to
        // the pool. The entry is erased last because both calls read from it.
        ReturnPooledCompartment(d->m_pCompartment);
        ReturnSlot(d->m_pSlot);
        m_acquiredDetails.erase(d);
      }
    }
    it = m_releaseQueue.erase(it);
  }
}

void CWorldObject::ReleaseCompartmentsSync(unsigned flags) {
  // Pending loads go first; otherwise the service could bring in compartments again after their
  // release.
  _ClearAcquireRequestQueueSync();
  if ((flags & 1) && m_pBaseCompartment) QueueRelease(ReleaseRequest(ReleaseRequest::BASE, m_pBaseCompartment));
  if ((flags & 2) && m_bHasDetail) {
    for (const DetailComp& d : m_acquiredDetails)
      QueueRelease(ReleaseRequest(ReleaseRequest::DETAIL, d.m_pCompartment));
  }
  // The two-frame rule holds here too: whatever was drawn more recently stays queued, with drawing
  // off, for a later run of the release service.
  _UpdateReleaseRequestService();
}
