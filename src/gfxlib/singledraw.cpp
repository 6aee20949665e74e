// The Begin/AddVertex/End drawers over an array drawer.
#include "gfxlib/singledraw.h"

#include "gfxlib/allochooks.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"
#include "gfxlib/viewport.h"

namespace QelGLInternal {

using QelGL::RenderContextExtension;

namespace {

// Collects vertices one at a time in three buffers in main memory and draws them through an array
// drawer, whose primitive names those buffers as its fields. Init must succeed first, since
// vertices added before it are dropped. Begin waits for the graphics processor and marks the
// buffers as written, AppendVertex fills them, and End stores them and draws. That written mark
// and the vertex count are the state the steps share. A full batch is drawn in the middle of a
// run, and strips continue from its last vertices.
constexpr const char* kColourTag = "QelGL::SingleDraw Colour Buf";
constexpr const char* kUVTag = "QelGL::SingleDraw UV     Buf";

template <class T>
T* AllocateBuffer(const char* tag) {
  return static_cast<T*>(QelGLMalloc(SingleDrawer::kBatchVertices * sizeof(T), tag));
}

template <class T>
void FreeBuffer(T*& buffer) {
  // The size must match the one AllocateBuffer asked for, so both derive it from T: 192 * 12 =
  // 2304 bytes for coordinates. Nulling the pointer lets the destructor run after a failed
  // InitDrawer without freeing twice.
  if (buffer) QelGLFree(buffer, SingleDrawer::kBatchVertices * sizeof(T));
  buffer = nullptr;
}

}  // namespace

// Only stores the primitive's address: it is a member of the derived drawer, not yet constructed
// at this point. InitDrawer is the first to read it.
SingleDrawer::SingleDrawer(QelGL::GeoPrim* prim, int32_t primitiveType, bool textured)
    : m_primitiveType(primitiveType), m_prim(prim), m_textured(textured) {}

SingleDrawer::~SingleDrawer() { FreeBuffers(); }

void* SingleDrawer::operator new(std::size_t size) {
  return QelGLMalloc(static_cast<uint32_t>(size), "QelGL::SingleDraw");
}

void SingleDrawer::operator delete(void* memory, std::size_t size) { QelGLFree(memory, static_cast<uint32_t>(size)); }

void SingleDrawer::FreeBuffers() {
  FreeBuffer(m_coordinates);
  FreeBuffer(m_colours);
  FreeBuffer(m_uvs);
}

bool SingleDrawer::InitDrawer(const char* method, const char* coordinateTag) {
  if (m_initialised) return true;
  if (!m_prim->m_renderMethod) {
    QelGL::RenderMethod* found = QelGL::RenderMethod::Find(method);
    if (!found || !m_prim->m_renderMethod.Set(found)) {
      QelGL::PrintMessage(0, "SingleDraw::Init: no render method %s\n", method);
      return false;
    }
  }
  m_coordinates = AllocateBuffer<StoredCoord>(coordinateTag);
  m_colours = AllocateBuffer<QelGL::Colour>(kColourTag);
  if (m_textured) m_uvs = AllocateBuffer<StoredUV>(kUVTag);
  if (!m_coordinates || !m_colours || (m_textured && !m_uvs)) {
    QelGL::PrintMessage(0, "SingleDraw::Init: no memory for the vertex buffers\n");
    // m_initialised stays false, so a later Init may try again from null pointers.
    FreeBuffers();
    return false;
  }
  m_state.SetPrimitiveType(QelGL::PrimitiveType(m_primitiveType));
  QelGL::DrawArray& a = m_drawArray;
  bool bound = a.SetGeoPrim(m_prim);
  a.SetPrimitiveType(QelGL::PrimitiveType(m_primitiveType));
  bound = bound && a.SetParamName("Parameters");
  bound = bound && a.SetVar("Coordinates", m_coordinates, sizeof(StoredCoord), -1);
  bound = bound && a.SetVar("Colours", m_colours, sizeof(QelGL::Colour), -1);
  if (m_textured) {
    bound = bound && a.SetVar("UV", m_uvs, sizeof(StoredUV), -1);
    // No texture until SetTexture binds one; the render block skips a null texture.
    bound = bound && a.SetVar("Texture", nullptr, 0, 1);
  }
  // The render block takes its vertex count from the first word of this record.
  bound = bound && a.SetVar("Parameters", m_parameters, 0, 1);
  bound = bound && a.SetVar("State", &m_state, 0, 1);
  bound = bound && a.SetVar("MVMatrix", QelGL::ViewPort::gpModelViewProjectionMatrix, 0, 1);
  if (!bound) {
    QelGL::PrintMessage(0, "SingleDraw::Init: the primitive's fields could not be bound\n");
    FreeBuffers();
    return false;
  }
  m_vertexCount = 0;
  m_initialised = true;
  return true;
}

void SingleDrawer::Begin(QelGL::PrimitiveType type) {
  if (type != m_primitiveType) {
    InternalFlush();
    m_primitiveType = type;
    if (QelGL::PrimitiveOverlap(type) >= 0) m_drawArray.SetPrimitiveType(type);
    // The render block reads its primitive from this state, so it has to follow every change of
    // type.
    m_state.SetPrimitiveType(type);
  }
  // The processor has read every vertex queued so far: the buffers may be written again.
  RenderContextExtension::WaitForDrawsToComplete();
  m_drawArray.mBuffersWritten = 1;
}

void SingleDrawer::AppendVertex(const COORD3& position, const QelGL::Colour& colour, const COORD2* uv) {
  if (!m_initialised) return;
  // Tested before the write, so exactly 192 vertices wait for End and only the 193rd forces a
  // draw.
  if (m_vertexCount == kBatchVertices) DrawFullBuffer();
  StoredCoord& c = m_coordinates[m_vertexCount];
  c.x = position.x;
  c.y = position.y;
  c.z = position.z;
  m_colours[m_vertexCount] = colour;
  if (m_uvs && uv) {
    m_uvs[m_vertexCount].u = uv->x;
    m_uvs[m_vertexCount].v = uv->y;
  }
  ++m_vertexCount;
}

void SingleDrawer::DrawFullBuffer() {
  // The vertices must reach memory before the draw is queued, because the processor reads them
  // from there.
  if (m_drawArray.mBuffersWritten) m_drawArray.StoreWrittenBuffers();
  m_drawArray.mBuffersWritten = 0;
  m_drawArray.DrawBatches(m_vertexCount);
  m_vertexCount = 0;
  // The carry-over and the next vertices overwrite the front of the buffers, so the queued draw
  // must have finished reading them.
  RenderContextExtension::WaitForDrawsToComplete();
  m_drawArray.mBuffersWritten = 1;
  CarryOverStripEnd();
}

// A strip goes on from the last two vertices drawn, a line strip from the last one.
void SingleDrawer::CarryOverStripEnd() {
  // For a triangle strip, vertices 190 and 191 move to slots 0 and 1 and the count becomes 2. As
  // 190 is even, the winding order carries on unchanged. Separate points, lines, triangles and
  // quads need nothing, since 192 divides evenly by 1, 2, 3 and 4.
  const int first = m_primitiveType == GX_TRIANGLESTRIP ? kBatchVertices - 2
                    : m_primitiveType == GX_LINESTRIP   ? kBatchVertices - 1
                                                        : kBatchVertices;
  for (int from = first; from < kBatchVertices; ++from, ++m_vertexCount) {
    m_coordinates[m_vertexCount] = m_coordinates[from];
    m_colours[m_vertexCount] = m_colours[from];
    if (m_uvs) m_uvs[m_vertexCount] = m_uvs[from];
  }
}

void SingleDrawer::End() {
  if (m_drawArray.mBuffersWritten) m_drawArray.StoreWrittenBuffers();
  m_drawArray.mBuffersWritten = 0;
  if (m_initialised) m_drawArray.DrawBatches(m_vertexCount);
  m_vertexCount = 0;
}

void SingleDrawer::InternalFlush() {
  if (m_initialised && !m_drawArray.mBuffersWritten) m_drawArray.DrawBatches(m_vertexCount);
  m_vertexCount = 0;
}

}  // namespace QelGLInternal

namespace QelGL {

DrawGouraud::DrawGouraud() : SingleDrawer(&m_geoPrim.prim, GX_POINTS, false) {}

bool DrawGouraud::Init() { return InitDrawer(kSingleDrawGouraudMethod, "QelGL::SingleDraw Coord Buf"); }

DrawTextured::DrawTextured() : SingleDrawer(&m_geoPrim.prim, GX_TRIANGLESTRIP, true) {}

bool DrawTextured::Init() { return InitDrawer(kSingleDrawTextureMethod, "QelGL::SingleDraw Coord  Buf"); }

void DrawTextured::SetTexture(TAR* texture) {
  // Between Begin and End the buffers are marked written, so pending vertices are dropped here,
  // not drawn with the old texture: set the texture before Begin.
  InternalFlush();
  m_drawArray.SetVar("Texture", texture, 0, 1);
}

}  // namespace QelGL
