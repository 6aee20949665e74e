/*
 * Keeps each context's viewports on a linked list from creation to deletion, takes context memory
 * from the library's allocation hooks, and holds the starting values of the alpha and texture
 * overrides.
 */
#include "gfxlib/rendercontextbase.h"

#include "gfxlib/allochooks.h"
#include "gfxlib/services.h"
#include "gfxlib/viewport.h"

namespace QelGL {

bool RenderContextExtensionBase::gEnableDestinationAlpha = false;
AlphaWritesOverride RenderContextExtensionBase::gOverrideAlphaWrites = kAlphaWritesNotOverridden;
float RenderContextExtensionBase::gOverrideMipmapLODBias = 0.0f;
RenderContextExtensionBase::FilterModeOverride RenderContextExtensionBase::gOverrideFilterMode = -1;
RenderContextExtensionBase::MipMapModeOverride RenderContextExtensionBase::gOverrideMipMapMode = -1;
// Unlike the overrides above, this one starts in force, at four samples.
RenderContextExtensionBase::AnisotropyOverride RenderContextExtensionBase::gOverrideMaxAniso = 2;

void RenderContextBase::DeleteAllViewPorts() {
  while (m_private->m_viewPortList) DeleteViewPort(m_private->m_viewPortList);
}

ViewPort* RenderContextBase::NewViewPort() {
  ViewPort* viewPort = new ViewPort(this);
  viewPort->next = m_private->m_viewPortList;
  m_private->m_viewPortList = viewPort;
  return viewPort;
}

void RenderContextBase::DeleteViewPort(ViewPort* viewPort) {
  // Walking by the address of each link lets the head and inner entries be unlinked alike.
  ViewPort** link = &m_private->m_viewPortList;
  while (*link && *link != viewPort) link = &(*link)->next;
  if (!*link) {
    QelGL::PrintMessage(0, "DeleteViewPort: %p is not a viewport of this context\n", static_cast<void*>(viewPort));
    return;
  }
  *link = viewPort->next;
  // Otherwise the context would keep pointing at freed memory.
  if (m_private->m_currentViewPort == viewPort) m_private->m_currentViewPort = nullptr;
  delete viewPort;
}

void* RenderContextBase::operator new(std::size_t size) {
  return QelGLInternal::QelGLMalloc(static_cast<uint32_t>(size), nullptr);
}

// The virtual destructor makes this size that of the derived context.
void RenderContextBase::operator delete(void* memory, std::size_t size) {
  QelGLInternal::QelGLFree(memory, static_cast<uint32_t>(size));
}

}  // namespace QelGL
