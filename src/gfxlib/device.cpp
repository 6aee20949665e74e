/*
 * Runs the life cycle of the graphics library: it fills the loader's pools, keeps the list of
 * render contexts and tracks which context is current. Init has to come before models are loaded,
 * because they link by name to the render methods it registers. Contexts sit on a singly linked
 * list threaded through their private parts; the device creates them, and removing one from the
 * list also deletes it. The current pointers are static, so the whole program shares one set
 * however many devices exist.
 */
#include "gfxlib/device.h"

#include <iterator>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/services.h"
#include "gfxlib/texturerendercontext.h"
#include "gfxlib/typehooks.h"
#include "platform/os/os.h"

namespace QelGLInternal {

QelGL::Device* DevicePrivate::gpCurrentDevice = nullptr;
QelGL::RenderContext* DevicePrivate::gpCurrentRenderContext = nullptr;
QelGL::TextureRenderContext* DevicePrivate::gpCurrentTextureRenderContext = nullptr;
QelGL::RenderContextBase* DevicePrivate::gpCurrentContext = nullptr;

void DevicePrivate::SetCurrentRenderContext(QelGL::RenderContext* context) {
  gpCurrentRenderContext = context;
  gpCurrentContext = context;
}

// The screen context pointer is left untouched while a texture context is current, which is what
// lets a later null return to it. With no screen context either, the current context becomes null.
void DevicePrivate::SetCurrentTextureRenderContext(QelGL::TextureRenderContext* context) {
  gpCurrentTextureRenderContext = context;
  gpCurrentContext = context ? static_cast<QelGL::RenderContextBase*>(context)
                             : static_cast<QelGL::RenderContextBase*>(gpCurrentRenderContext);
}

}  // namespace QelGLInternal

namespace QelGL {

namespace {

// Load and store types u8, u16, s8 and s16 in GQR2 to GQR5, scale 0: packed colours and normals
// convert to and from floats unscaled.
constexpr uint32_t kPackedLoadQuantisers[] = {0x00040004, 0x00050005, 0x00060006, 0x00070007};
constexpr uint32_t kFirstPackedQuantiser = 2;

void LoadPackedQuantisers() {
  for (uint32_t i = 0; i < std::size(kPackedLoadQuantisers); ++i)
    PPCSetGQR(kFirstPackedQuantiser + i, kPackedLoadQuantisers[i]);
}

// Models link to render methods by name.
void RegisterRenderMethods() {
  // Takes in only the methods that are on the list by now; one linked later is not registered by
  // this walk.
  for (RenderMethod* m = QelGLInternal::gpRenderMethodList; m; m = m->GetNext())
    DynamicLoader::RegisterVar(m->GetName(), m);
}

// These strings are the keys both for adding and for removing a type, so the two sides must keep
// using the same constants.
constexpr const char* kTARType = "QelGL::TAR";
constexpr const char* kModelType = "Model";
constexpr const char* kGeoPrimStateType = "QelGL::GeoPrimState";

void AddLoaderTypes() {
  DynamicLoader::gConsPool.AddType(kTARType, QelGLInternal::TARConstructor, QelGLInternal::TARDestructor);
  DynamicLoader::gConsPool.AddType(kModelType, QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
}

// The archive type appears in both pools under one name but with a different constructor pair in
// each, so it also has to be removed from both.
void AddRuntimeAllocTypes() {
  DynamicLoader::gRuntimeAllocConsPool.AddType(kGeoPrimStateType, QelGLInternal::RuntimeAllocGeoPrimStateConstructor,
                                               QelGLInternal::RuntimeAllocGeoPrimStateDestructor);
  DynamicLoader::gRuntimeAllocConsPool.AddType(kTARType, QelGLInternal::RuntimeAllocTARConstructor,
                                               QelGLInternal::RuntimeAllocTARDestructor);
}

void RemoveLoaderTypes() {
  DynamicLoader::gConsPool.RemoveType(kTARType);
  DynamicLoader::gConsPool.RemoveType(kModelType);
  DynamicLoader::gRuntimeAllocConsPool.RemoveType(kTARType);
  DynamicLoader::gRuntimeAllocConsPool.RemoveType(kGeoPrimStateType);
}

// The render-method names go with the symbol pool.
void FreeLoaderPools() {
  DynamicLoader::gSymbolPool.FreeMemory();
  DynamicLoader::gRuntimeAllocConsPool.FreeMemory();
  DynamicLoader::gConsPool.FreeMemory();
}

}  // namespace

Device::Device() : m_extension(this), m_private(this) { QelGLInternal::DevicePrivate::gpCurrentDevice = this; }

// Each pass removes the list head, which is sure to be found, so the loop ends with an empty list.
// The types are taken out while the pools still have their memory; FreeLoaderPools therefore comes
// last.
Device::~Device() {
  while (m_private.m_contextList) RemoveRenderContext(m_private.m_contextList);
  QelGLInternal::DevicePrivate::gpCurrentRenderContext = nullptr;
  QelGLInternal::DevicePrivate::gpCurrentTextureRenderContext = nullptr;
  RemoveLoaderTypes();
  QelGLInternal::SymbolUnInit();
  FreeLoaderPools();
}

bool Device::Init() {
  m_private.m_initialised = true;
  LoadPackedQuantisers();
  SymbolInit();
  // The constructor has set this already; setting it again makes the device initialised last the
  // current one.
  QelGLInternal::DevicePrivate::gpCurrentDevice = this;
  AddLoaderTypes();
  AddRuntimeAllocTypes();
  RegisterRenderMethods();
  return true;
}

RenderContext* Device::NewRenderContext() {
  RenderContext* context = new RenderContext(this);
  AddRenderContext(context);
  QelGLInternal::DevicePrivate::SetCurrentRenderContext(context);
  return context;
}

TextureRenderContext* Device::NewTextureRenderContext() {
  TextureRenderContext* context = new TextureRenderContext(this);
  AddRenderContext(context);
  return context;
}

void Device::DeleteRenderContext(RenderContext* context) {
  // Compared before the removal, because that destroys the context.
  const bool wasCurrent = context == QelGLInternal::DevicePrivate::gpCurrentRenderContext;
  if (!RemoveRenderContext(context) || !wasCurrent) return;
  RenderContext* fallback = nullptr;
  // The list runs newest first, so the first screen context met is the newest. The type check
  // passes over texture contexts and is what makes the downcast valid.
  for (RenderContextBase* c = m_private.m_contextList; c && !fallback; c = GetNextContext(c))
    if (c->GetDerivedType() == kScreenContext) fallback = static_cast<RenderContext*>(c);
  QelGLInternal::DevicePrivate::gpCurrentRenderContext = fallback;
}

void Device::AddRenderContext(RenderContextBase* context) {
  context->GetPrivate()->m_next = m_private.m_contextList;
  m_private.m_contextList = context;
}

// The link variable points at the pointer that leads to the context, either the list head or the
// previous context's m_next, so removing the head needs no special case. The successor is read
// before the delete because it is stored inside the context. A null argument matches nothing and
// is reported like an unknown context.
bool Device::RemoveRenderContext(RenderContextBase* context) {
  RenderContextBase** link = &m_private.m_contextList;
  while (*link && *link != context) link = &(*link)->GetPrivate()->m_next;
  if (!*link) {
    PrintMessage(0, "RemoveRenderContext: %p is not a context of this device\n", static_cast<void*>(context));
    return false;
  }
  *link = context->GetPrivate()->m_next;
  if (QelGLInternal::DevicePrivate::gpCurrentContext == context)
    QelGLInternal::DevicePrivate::gpCurrentContext = nullptr;
  delete context;
  return true;
}

RenderContextBase* Device::GetNextContext(const RenderContextBase* context) { return context->GetPrivate()->m_next; }

// Memory goes back through whichever free hook is installed at that moment, so the two hooks must
// be replaced as a matching pair before the library allocates anything.
void Device::SetNewOverride(QelGLInternal::AllocateFunction allocate) { QelGLInternal::QelGLMalloc = allocate; }

void Device::SetDeleteOverride(QelGLInternal::FreeFunction free) { QelGLInternal::QelGLFree = free; }

void* Device::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), nullptr);
}

void Device::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

}  // namespace QelGL

QelGLInterface QelGLInterface::s_Interface;

// Needs a device and a current screen context to exist, since both pointers are used unchecked.
void QelGLInterface::Init() {
  s_Interface.device = QelGL::Device::Get();
  s_Interface.renderContext = s_Interface.device->GetCurrentRenderContext();
  s_Interface.viewPort = s_Interface.renderContext->NewViewPort();
}
