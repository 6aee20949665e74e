// The world object's life: reading the streaming description, the pools, the per-step update
// and the wait for the world.
#include "compartment/worldobject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "compartment/compartment.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "display/camera.h"
#include "game_logic/game.h"
#include "game_logic/gameloop.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gfx/decalmanager.h"
#include "gfx/particlesystem.h"
#include "gfx/psmanager.h"
#include "gfxlib/profile.h"
#include "loading/streammanager.h"
#include "loading/xml/gameparser.h"
#include "physics/surfacetype.h"
#include "scene/bullet.h"
#include "scene/scene.h"
#include "sound/impactsound.h"
#include "system/alloc.h"
#include "volume/collision.h"

// A world object opens the level's stream archive, reads the grid description from it, and sets up
// the base buffers and, for a level with a grid, a fixed pool of detail slots. Each step then
// works out which cells are wanted around a point ahead of the player, serves the releases and
// then the acquires, and updates the loaded compartments. The pools are allocated once and outlive
// the compartments placed in them, which fixes the order of destruction. These three values are
// high-water marks shared by successive worlds.
int32_t CWorldObject::s_MaxAcquireRequestQueueSize = 0;
int32_t CWorldObject::s_MaxReleaseRequestQueueSize = 0;
int32_t CWorldObject::s_MaxAcquiredDetailCptsSize = 0;
// Number of UpdateVANT calls between two world steps while WaitForCompartmentsToLoad blocks.
int g_NumVANTUpdatesForExclusiveStreaming = 30;

namespace {

constexpr uint32_t kBufferFlags = 0x580;
constexpr uint32_t kSlotAlignment = 16;

uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }

// The first resource of the stream archive whose name contains the pattern; empty when none.
bool GetResourceNameByPartialName(const char* pattern, char* out, uint32_t capacity) {
  out[0] = '\0';
  const uint32_t count = StreamManager::GetNumResources();
  for (uint32_t i = 0; i < count; ++i) {
    if (StreamManager::GetResourceName(i, out, capacity) == 0 && std::strstr(out, pattern)) return true;
  }
  // The buffer holds the last name tried, which did not match; it is cleared so that a caller
  // ignoring the result doesn't take it for a find.
  out[0] = '\0';
  return false;
}

uint32_t ResourceSize(uint32_t id) {
  const int32_t size = StreamManager::GetSize(id);
  // An unknown or failed size counts as 0, which leaves the buffers made from it with their
  // padding alone.
  return size > 0 ? uint32_t(size) : 0;
}

}  // namespace

uint32_t CompStreamData::VisualId(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_numX || y >= m_numY) return 0;
  // Cells are stored row by row: with m_numX = 4, cell (2, 1) is entry 6. The test below covers a
  // description that lists fewer ids than the grid has cells.
  const size_t i = size_t(y) * size_t(m_numX) + size_t(x);
  return i < m_cellVisualIds.size() ? m_cellVisualIds[i] : 0;
}

uint32_t CompStreamData::RenderId(int x, int y) const {
  if (x < 0 || y < 0 || x >= m_numX || y >= m_numY) return 0;
  const size_t i = size_t(y) * size_t(m_numX) + size_t(x);
  return i < m_cellRenderIds.size() ? m_cellRenderIds[i] : 0;
}

CWorldObject::CWorldObject() {
  Level* level = Game::s_Game.GetLevelInfo().GetCurrentLevel();
  if (!level) {
    SysPrintMsg("CWorldObject: no current level\n");
    return;
  }
  Construct(level->GetDataPath(), level->m_campaignNumber, level->m_missionNumber);
}

CWorldObject::CWorldObject(const char* dataPath, int campaign, int mission) { Construct(dataPath, campaign, mission); }

// The order matters: the archive must be open before the description is read or a size asked for,
// and the description supplies the base visual's id and the grid.
void CWorldObject::Construct(const char* dataPath, int campaign, int mission) {
  m_acquireQueue.reserve(26);
  m_releaseQueue.reserve(26);
  m_acquiredDetails.reserve(kMaxDetails);
  // This is raw storage; no compartment is constructed here. The addresses are pushed from the
  // highest down, so the lowest one ends up at the back of the free list.
  m_pCompartmentPool =
      static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, sizeof(CCompartment) * kMaxDetails, 16, ZNK_ALLOC_STD));
  if (m_pCompartmentPool) {
    for (int i = kMaxDetails - 1; i >= 0; --i)
      m_freeCompartments.push_back(reinterpret_cast<CCompartment*>(m_pCompartmentPool + i * sizeof(CCompartment)));
  }

  char path[256];
  std::snprintf(path, sizeof path, "%s\\%s", dataPath ? dataPath : "", "asyncstr.rez");
  if (!StreamManager::OpenFile(path)) SysPrintMsg("CWorldObject: can't open %s\n", path);
  ReadStreamData();

  // The 127 extra bytes let the data start on a 128-byte boundary wherever the allocation falls;
  // the 15 of the collision buffer do the same for 16 bytes.
  m_uBaseVisualSize = ResourceSize(m_streamData.m_baseVisualId) + 127;
  m_pBaseVisualBuffer = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, m_uBaseVisualSize, kBufferFlags));

  char pattern[64], name[128];
  // Campaign 2, mission 1 looks for a name containing "2_1_C_C0.cdb".
  std::snprintf(pattern, sizeof pattern, "%d_%d_C_C0.cdb", campaign, mission);
  GetResourceNameByPartialName(pattern, name, sizeof name);
  m_streamData.m_baseCollisionId = Qel::CRC32::CalcIString(name);
  m_uBaseCollisionSize = ResourceSize(m_streamData.m_baseCollisionId) + 15;
  m_pBaseCollisionBuffer = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, m_uBaseCollisionSize, kBufferFlags));

  if (m_streamData.m_cellSize > 0.0f && m_streamData.m_numX > 0 && m_streamData.m_numY > 0) {
    m_bHasDetail = true;
    MakeSlotPool();
  }
}

void CWorldObject::ReadStreamData() {
  char name[128];
  GetResourceNameByPartialName("comp_stream_data.xml", name, sizeof name);
  const uint32_t id = Qel::CRC32::CalcIString(name);
  bool loaded = false;
  const char* text = static_cast<const char*>(StreamManager::LoadSync(id, StreamManager::PRIORITY_NORMAL, &loaded));
  if (!text) {
    SysPrintMsg("CWorldObject: no streaming description\n");
    return;
  }
  // The parser delivers its values through this pointer, so it is set only around the parse. The
  // text is released afterwards, since the reader works on the loaded resource itself.
  Xml::CompStreamDataHandler::SetCurrentCompStreamData(&m_streamData);
  Xml::BufferReader(text, ResourceSize(id), Xml::PARSE_FINAL);
  Xml::CompStreamDataHandler::SetCurrentCompStreamData(nullptr);
  StreamManager::Deref(id);
}

void CWorldObject::MakeSlotPool() {
  CompStreamData& s = m_streamData;
  uint32_t largest = 0;
  for (size_t i = 0; i < s.m_cellVisualIds.size(); ++i) {
    if (!s.m_cellVisualIds[i]) continue;
    const uint32_t raw = ResourceSize(s.m_cellVisualIds[i]);
    const uint32_t aligned = Align4(raw + 127);
    // A cell too large for a slot loses both ids and reads as an empty cell from then on. It is
    // skipped before it can raise the largest size. The message numbers cells from 1.
    if (aligned > kMinSlotSize) {
      SysPrintMsg("Compartment %d at %d bytes (after alignment) is too large!\n", int(i + 1), int(aligned));
      s.m_cellVisualIds[i] = 0;
      s.m_cellRenderIds[i] = 0;
      continue;
    }
    if (raw > largest) largest = raw;
  }
  // The cells that were kept fit kMinSlotSize with their padding included, so that minimum decides
  // the slot size. The added 127 bytes leave room to align the data inside the slot.
  m_uSlotSize = Align4(std::max(kMinSlotSize, largest) + 127);
  m_pSlotPoolBase = static_cast<uint8_t*>(
      ZNK_allocalign(ZNK_LABEL, size_t(m_uSlotSize) * kMaxDetails, kSlotAlignment, ZNK_ALLOC_STD));
  if (!m_pSlotPoolBase) {
    // Construct sets the flag before calling this, so a failed allocation takes it back and the
    // level runs on its base compartment alone.
    m_bHasDetail = false;
    return;
  }
  for (int i = kMaxDetails - 1; i >= 0; --i) m_freeSlots.push_back(m_pSlotPoolBase + size_t(i) * m_uSlotSize);
  SysPrintMsg("Detail compartments are using %d bytes of memory.\n", int(kMaxDetails * m_uSlotSize));
  m_loanSlots.reserve(kMaxDetails);
}

CWorldObject::~CWorldObject() {
  // Compartments go first, because they live in the compartment pool; the shared data and the
  // pools may be given up only after that.
  ReleaseCompartmentsSync(3);
  // Whatever the release service left (compartments drawn too recently) goes now.
  ServeReleases(true);
  if (m_pBorrowedMemory) ReturnBorrowedMemory();
  ZNK_free(m_pBaseVisualBuffer);
  ZNK_free(m_pBaseCollisionBuffer);
  ReleaseShared();
  ZNK_free(m_pSlotPoolBase);
  ZNK_free(m_pCompartmentPool);
}

void CWorldObject::ReleaseShared() {
  // The flag makes a second call do nothing, so the shared data is unloaded once per load.
  if (m_bSharedLoaded) CCompartment::UnLoadShared();
  m_bSharedLoaded = false;
}

void CWorldObject::UpdateStatistics() {
  s_MaxAcquireRequestQueueSize = std::max(s_MaxAcquireRequestQueueSize, int32_t(m_acquireQueue.size()));
  s_MaxReleaseRequestQueueSize = std::max(s_MaxReleaseRequestQueueSize, int32_t(m_releaseQueue.size()));
  s_MaxAcquiredDetailCptsSize = std::max(s_MaxAcquiredDetailCptsSize, int32_t(m_acquiredDetails.size()));
}

CVector3 CWorldObject::_LookAheadCentre(const CVector3& position, const CVector3& front, float fov, bool wide) const {
  // 70 degrees; wide screen: twice atan(tan 35 degrees x 4/3).
  const float reference = wide ? 1.5021542f : 1.2217305f;
  const float ratio = fov / reference;
  const float cell = m_streamData.m_cellSize;
  // Zooming in shifts the centre forward: at half the reference angle the shift is 0.5 x 3 = 1.5
  // cells, and from a third of it downwards it stays at 2 cells. At the reference angle or wider
  // it is 0. The front vector must have unit length for this to hold.
  const float ahead = std::clamp((1.0f - ratio) * 3.0f * cell, 0.0f, 2.0f * cell);
  return CVector3(position.x + front.x * ahead, position.y + front.y * ahead, position.z + front.z * ahead);
}

void CWorldObject::BeginUpdate(float ticks) {
  static qProfileScope s_scope("CWorldObject::BeginUpdate");
  qProfileEnter(s_scope);
  SceneNode::BeginUpdate(ticks);
  // Until the first batch of requests has drained, the player's movement makes no new ones. The
  // flag drops in the step that finds the queue empty, and that same step already looks at the
  // player's position.
  if (m_bInitialAcquirePending && m_acquireQueue.empty()) m_bInitialAcquirePending = false;
  UpdateStatistics();
  if (m_bHasDetail && !m_bInitialAcquirePending) {
    if (SceneNode* avatar = CScene::GetAvatarNode(0)) {
      // Row 3 of the matrix is the translation, here the avatar's world position.
      const CMatrix& m = avatar->GetTMLocalToWorld();
      CVector3 centre(m.m[3][0], m.m[3][1], m.m[3][2]);
      // The cells ahead of where the camera looks; without a camera, around the player.
      if (const CCamera* camera = CScene::GetCamera(0)) {
        CVector3 front;
        camera->GetForward(front);
        centre = _LookAheadCentre(centre, front, camera->m_fovX, g_GameSettings.Core()->m_wideScreen != 0);
      }
      _UpdateAcquireAndReleaseRequestsForDetailCompartments(centre);
    }
  }
  UpdateStatistics();
  // Releases are served before acquires, so what they give back can be used in the same step. The
  // statistics are taken around each service because the queues change there, and a peak would be
  // missed otherwise.
  _UpdateReleaseRequestService();
  UpdateStatistics();
  _UpdateAcquireRequestService();
  UpdateStatistics();
  if (m_bSharedLoaded) CCompartment::GetShared().BeginUpdate(ticks);
  if (m_pBaseCompartment) m_pBaseCompartment->BeginUpdate(ticks);
  for (DetailComp& d : m_acquiredDetails) d.m_pCompartment->BeginUpdate(ticks);
  qProfileLeave();
}

// Every loaded compartment: a streamed level's base draws nothing of its own where detail cells
// hold the ground, and a shadow applied to the base alone would never be seen there.
void CWorldObject::DrawProjectors(CDrawContext& context) {
  if (m_pBaseCompartment) m_pBaseCompartment->DrawProjectors(context);
  for (const DetailComp& detail : m_acquiredDetails)
    if (detail.m_pCompartment) detail.m_pCompartment->DrawProjectors(context);
}

void CWorldObject::HandleBulletCollision(CBullet& bullet, const CCollision& collision) {
  // The hit triangle belongs to the base compartment, which holds the whole collision world.
  unsigned surface = 0;
  // Without a base compartment or a known surface the hit leaves no effect, decal or sound, and
  // the bullet is not passed on.
  if (!m_pBaseCompartment || !m_pBaseCompartment->GetHitSurface(collision, surface)) return;
  const bool decal = bullet.AsProjectile() != nullptr;
  const bool through = CSurfaceType::IsShootThru(surface);
  // Particles need a projectile or a surface that can be shot through. Any other bullet on a solid
  // surface gives only the impact sound.
  if (decal || through) {
    if (const unsigned crc = CSurfaceType::GetParticleCRC(surface)) {
      if (IParticleSystem* ps = CPSManager::Create(crc, true)) {
        CMatrix m;
        m.GetSlot(0);
        collision.BuildImpactMatrix(m, 0);
        ps->SetTMLocalToWorld(m);
      }
    }
  }
  if (decal) CDecalManager::AddBulletDecal(collision, false);
  PlayBackgroundImpactSound(&bullet, int(CSurfaceType::GetSoundIndex(surface)));
  if (through) bullet.Penetrate(collision);
}

void WaitForCompartmentsToLoad() {
  if (!g_pWorld) return;
  // This first step lets the world queue its requests; without it the count could be zero and the
  // wait would end at once.
  g_pWorld->BeginUpdate(1.0f);
  while (g_pWorld->GetNumPendingAcquireRequests() > 0) {
    // The streaming work is pumped many times for each world step, and the yield gives other
    // threads a turn. The loop ends only when no acquire request is pending.
    for (int i = 0; i < g_NumVANTUpdatesForExclusiveStreaming; ++i) {
      UpdateVANT();
      std::this_thread::yield();
    }
    g_pWorld->BeginUpdate(1.0f);
  }
}
