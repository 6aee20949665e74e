// The sky box singleton and what it takes from the level data.
#include "scene/skybox.h"

#include "corelib/sysprint.h"
#include "display/drawcontext.h"
#include "display/screen.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"

namespace {

// Raw storage rather than a CSkyBox object, so no constructor runs at program start; the sky's
// lifetime begins only when CreateInstance builds one here.
alignas(CSkyBox) unsigned char SkyBoxSingletonBuf[sizeof(CSkyBox)];
bool msbAllocated = false;
bool mspInitialized = false;
CSkyBox* mspSingleton = nullptr;

}  // namespace

void* CSkyBox::operator new(size_t size) noexcept {
  // Because this operator is noexcept, a null result makes the new expression skip the constructor
  // and yield null, so an occupied buffer is never built over. The size test also refuses a
  // derived class too big for the buffer.
  if (msbAllocated || size > sizeof SkyBoxSingletonBuf) return nullptr;
  msbAllocated = true;
  return SkyBoxSingletonBuf;
}

void CSkyBox::operator delete(void* p) noexcept {
  if (p == SkyBoxSingletonBuf) msbAllocated = false;
}

void CSkyBox::InitClass() { mspInitialized = true; }

CSkyBox* CSkyBox::CreateInstance(CScreen* screen) {
  if (!mspInitialized) return nullptr;
  // The old sky has to go first: it holds the only buffer, so new would return null. Its
  // destructor also switches screen clearing back on, which the new constructor then decides
  // afresh.
  DestroyInstance();
  mspSingleton = new CSkyBox(screen);
  return mspSingleton;
}

void CSkyBox::DestroyInstance() {
  // Deleting null does nothing, so this may be called when there is no sky.
  delete mspSingleton;
  mspSingleton = nullptr;
}

CSkyBox* CSkyBox::GetInstance() { return mspSingleton; }

namespace {

// The sky is neither lit nor fogged.
void InitMesh(CAnyStaticMesh& holder, const AssetRef& asset) {
  holder.InitMesh(asset.data, asset.size);
  holder.ptr()->EnableLighting(false);
  holder.ptr()->EnableFogging(false);
}

void ClearZBufferCommand(CDrawContext& context, void** /*data*/) { context.ClearZBuffer(); }

}  // namespace

CSkyBox::CSkyBox(CScreen* screen) : m_pScreen(screen) {
  m_skyMatrix.GetSlot(0);
  const Level::LevelSpecificData* data = Level::GetLevelData();
  if (!data || !data->m_field6.data) {
    SysPrintMsg("WARNING: no skybox mesh specified in level .xdd file. Skybox drawing is disabled.\n");
    m_bDrawEnabled = false;
    if (m_pScreen) m_pScreen->SetClear(true);
    return;
  }
  // The sky covers the whole picture: the screen need not be cleared.
  if (m_pScreen) m_pScreen->SetClear(false);
  m_bDrawEnabled = true;
  m_skyMatrix.SetPos(CVector3(data->m_skyBoxX, data->m_skyBoxY, data->m_skyBoxZ));
  InitMesh(m_mesh[0], data->m_field6);
  if (data->m_field7.data) {
    m_bHasSecondMesh = true;
    InitMesh(m_mesh[1], data->m_field7);
  }
}

CSkyBox::~CSkyBox() {
  // With the sky gone nothing is sure to cover the picture, so the screen must clear itself again.
  if (m_pScreen) m_pScreen->SetClear(true);
}

void CSkyBox::BeginUpdate(float ticks) {
  SceneNode::BeginUpdate(ticks);
  for (CAnyStaticMesh& mesh : m_mesh) {
    if (CStaticMesh* m = mesh.ptr()) m->Update(ticks);
  }
}

void CSkyBox::Draw(CDrawContext& context) {
  if (!m_bDrawEnabled) return;
  // The camera's position: the translation of the inverse of the view matrix.
  CMatrix cameraToWorld;
  cameraToWorld.FastInverse(context.GetViewMatrix());
  const CMatrix m = GetDrawMatrix(CVector3(cameraToWorld.m[3][0], cameraToWorld.m[3][1], cameraToWorld.m[3][2]));
  for (CAnyStaticMesh& mesh : m_mesh) {
    if (CStaticMesh* sky = mesh.ptr())
      sky->Draw(m, context, 0, 1, RENDERBIN_SKY_OPAQUE, RENDERBIN_SKY_TRANSLUCENT, RENDERBIN_SKY_GLOW);
  }
  // Everything after the sky, and the first-person weapon after the world, draws over it.
  for (ERenderBins bin : {RENDERBIN_SKY_ZCLEAR, RENDERBIN_WEAPON_ZCLEAR}) {
    CDrawContext::DrawCommandElement* clear = context.AllocateEmptyDrawCommand();
    // A command that cannot be allocated drops only its own clear; the other bin is still tried.
    if (!clear) continue;
    clear->m_sortKey = 0.0f;
    clear->m_execute = ClearZBufferCommand;
    context.AddPreAllocatedCommand(bin, clear);
  }
}

CMatrix CSkyBox::GetDrawMatrix(const CVector3& camera) const {
  CMatrix m = m_skyMatrix;
  // Only the position changes, so turning the camera never turns the sky. A sky offset of (0, 0,
  // -10) with the camera at (100, 50, 2) gives (100, 50, -8).
  const CVector3 p(m.m[3][0] + camera.x, m.m[3][1] + camera.y, m.m[3][2] + camera.z);
  m.SetPos(p);
  return m;
}
