// Holds only what start-up, the frame loop, the scene's draw, the volumes and the sky box need so far.
#include "display/drawcontext.h"

#include "corelib/sysprint.h"
#include "display/camera.h"
#include "gfxlib/profile.h"

CDrawContext::CDrawContext() : m_pCommandPool(new DrawCommandElement[kMaxCommands]) {
  m_viewMatrix.GetSlot(0);
  m_projectionMatrix.GetSlot(0);
  for (CPlane& plane : m_frustumPlanes) plane = CPlane{CVector3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f};
}

CDrawContext::~CDrawContext() { delete[] m_pCommandPool; }

void CDrawContext::SetCamera(CCamera* camera) {
  m_pCamera = camera;
  if (!camera) return;
  m_viewMatrix.FastInverse(camera->GetTMLocalToWorld());
  for (int i = 0; i < kNumFrustumPlanes; ++i) m_frustumPlanes[i] = camera->m_frustum.m_planes[i];
}

void CDrawContext::Begin(int /*flag*/) {}
void CDrawContext::End() {}

void CDrawContext::ClearZBuffer() { ++m_nZBufferClears; }

bool CDrawContext::IsSphereInView(const CVector3& centre, float radius) const {
  for (const CPlane& plane : m_frustumPlanes) {
    if (plane.normal.Dot(centre) - plane.distance - radius > 0.0f) return false;
  }
  return true;
}

void CDrawContext::SetFrustumPlanes(const CPlane (&planes)[kNumFrustumPlanes]) {
  for (int i = 0; i < kNumFrustumPlanes; ++i) m_frustumPlanes[i] = planes[i];
}

const CPlane& CDrawContext::GetFrustumPlane(int index) const {
  return m_frustumPlanes[index >= 0 && index < kNumFrustumPlanes ? index : 0];
}

CDrawContext::DrawCommandElement* CDrawContext::AllocateEmptyDrawCommand() {
  if (m_nCommandsUsed >= kMaxCommands) {
    // Once per view: the objects that find the pool empty are simply not drawn in it.
    if (m_nCommandsUsed == kMaxCommands) {
      SysPrintMsg("CDrawContext: all %d draw commands of this view are used; further draws refused\n", kMaxCommands);
      ++m_nCommandsUsed;
    }
    return nullptr;
  }
  DrawCommandElement* command = &m_pCommandPool[m_nCommandsUsed++];
  command->m_sortKey = 0.0f;
  command->m_sortKey2 = 0.0f;
  for (void*& word : command->m_data) word = nullptr;
  command->m_next = nullptr;
  return command;
}

void CDrawContext::AddPreAllocatedCommand(int bin, DrawCommandElement* command) {
  if (!command) return;
  if (!IsValidBin(bin)) {
    SysPrintMsg("CDrawContext: render bin %d does not exist; draw command refused\n", bin);
    return;
  }
  SBin& b = m_bins[bin];
  command->m_next = nullptr;
  if (b.m_pLast) {
    b.m_pLast->m_next = command;
  } else {
    b.m_pFirst = command;
  }
  b.m_pLast = command;
  ++b.m_nCount;
}

void CDrawContext::EmptyBin(int bin) { m_bins[bin] = SBin{}; }

void CDrawContext::InitCommands(ECommandType type) {
  if (type == COMMANDS_FIRST_BIN) {
    // The other bins may still hold commands of the pool, so it is not handed back here.
    EmptyBin(0);
    return;
  }
  for (int bin = 0; bin < kNumRenderBins; ++bin) EmptyBin(bin);
  m_nCommandsUsed = 0;
}

void CDrawContext::ExecCommands(ECommandType type) {
  QPROFILE("Execute Render Commands");
  DrawCommandElement* const previous = m_pCurrentCommand;
  const int bins = type == COMMANDS_FIRST_BIN ? 1 : kNumRenderBins;
  for (int bin = 0; bin < bins; ++bin) {
    if (!m_bins[bin].m_pFirst) continue;
    const RenderBinCallbacks& callbacks = m_binCallbacks[bin];
    if (callbacks.m_init) callbacks.m_init(callbacks.m_initArg);
    for (DrawCommandElement* command = m_bins[bin].m_pFirst; command; command = command->m_next) {
      m_pCurrentCommand = command;
      if (command->m_execute) command->m_execute(*this, &command->m_data[0]);
    }
    if (callbacks.m_cleanup) callbacks.m_cleanup(callbacks.m_cleanupArg);
  }
  m_pCurrentCommand = previous;
}

int CDrawContext::GetNumCommands(int bin) const { return IsValidBin(bin) ? m_bins[bin].m_nCount : 0; }

void CDrawContext::SetBinCallbacks(int bin, BinCallback init, BinCallback cleanup, void* initArg, void* cleanupArg) {
  if (!IsValidBin(bin)) {
    SysPrintMsg("CDrawContext: render bin %d does not exist; callbacks refused\n", bin);
    return;
  }
  m_binCallbacks[bin] = RenderBinCallbacks{init, cleanup, initArg, cleanupArg};
}

CDrawContext::RenderBinCallbacks CDrawContext::GetBinCallbacks(int bin) const {
  return IsValidBin(bin) ? m_binCallbacks[bin] : RenderBinCallbacks{};
}

SceneNode* CDrawContext::GetActiveLight(int index) const {
  return m_ppActiveLights && index >= 0 && index < GetNumActiveLights() ? m_ppActiveLights[index] : nullptr;
}

SceneNode* CDrawContext::GetActiveProjector(int index) const {
  return m_ppActiveProjectors && index >= 0 && index < GetNumActiveProjectors() ? m_ppActiveProjectors[index] : nullptr;
}

void CDrawContext::SetProjectedRect(float minX, float minY, float maxX, float maxY) {
  m_projMinX = minX;
  m_projMinY = minY;
  m_projMaxX = maxX;
  m_projMaxY = maxY;
}

void CDrawContext::GetProjectedRect(float& minX, float& minY, float& maxX, float& maxY) const {
  minX = m_projMinX;
  minY = m_projMinY;
  maxX = m_projMaxX;
  maxY = m_projMaxY;
}

QelGL::TAR* CDrawContext::GetShadowTexture(int slot) const {
  return slot >= 0 && slot < kNumShadowTextures ? m_apShadowTextures[slot] : nullptr;
}

void CDrawContext::SetShadowTexture(int slot, QelGL::TAR* texture) {
  if (slot >= 0 && slot < kNumShadowTextures) m_apShadowTextures[slot] = texture;
}
