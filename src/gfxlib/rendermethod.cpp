/*
 * Keeps a linked list of drawing routines that can be found by name, and a record of the vertex
 * arrays last given to the processor. Constructing a method puts it on the list, and Find walks
 * that list. SetArray records base and stride per attribute; IncrementArrays reads the record
 * back, moves the bases and hands them over again, so it knows nothing of an array that was set by
 * calling GXSetArray directly.
 */
#include "gfxlib/rendermethod.h"

#include <cstring>

#include "gfxlib/geoprimstate.h"
#include "gfxlib/services.h"

namespace QelGLInternal {

// Set to null at load time, before any constructor runs, so methods that are statics in different
// source files can link themselves in whatever order they are initialised.
QelGL::RenderMethod* gpRenderMethodList = nullptr;

}  // namespace QelGLInternal

namespace QelGL {

uintptr_t RenderMethod::gVertexArrays[RenderMethod::kNumAttributes];
uint8_t RenderMethod::gVertexStrides[RenderMethod::kNumAttributes];
CleanUpFunction RenderMethod::gCleanUpFunction = nullptr;
const void* GeoPrim::gLastIdentifier = nullptr;
int32_t GeoPrim::gLastCompBlockIdx = -1;

namespace {

// A null table counts as no fields, so a method may be made without any.
uint32_t CountNames(const char* const* names) {
  uint32_t n = 0;
  while (names && names[n]) ++n;
  return n;
}

}  // namespace

RenderMethod::RenderMethod(RenderFunction render, const char* const* fieldNames, const int32_t* fieldSizes,
                           const char* name)
    : m_render(render),
      m_fieldNames(fieldNames),
      m_fieldSizes(fieldSizes),
      m_name(name),
      m_next(QelGLInternal::gpRenderMethodList),
      m_numFields(CountNames(fieldNames)) {
  // m_next took the old head in the initialiser list above, so replacing the head here loses
  // nothing.
  QelGLInternal::gpRenderMethodList = this;
}

RenderMethod* RenderMethod::Find(const char* name) {
  if (!name) return nullptr;
  // Of two methods with the same name, the one constructed later is found.
  for (RenderMethod* m = QelGLInternal::gpRenderMethodList; m; m = m->m_next)
    if (m->m_name && std::strcmp(m->m_name, name) == 0) return m;
  return nullptr;
}

void RenderMethod::SetArray(GXAttr attribute, const void* base, uint8_t stride) {
  // The unsigned cast turns a negative attribute into a huge number, so one comparison refuses
  // both ends.
  if (uint32_t(attribute) >= uint32_t(kNumAttributes)) {
    PrintMessage(0, "RenderMethod::SetArray: there is no attribute %u\n", unsigned(attribute));
    return;
  }
  GXSetArray(attribute, base, stride);
  gVertexArrays[attribute] = reinterpret_cast<uintptr_t>(base);
  gVertexStrides[attribute] = stride;
}

namespace {

struct MovedArray {
  uint32_t maskBit;
  GXAttr attribute;
};

// In the order the arrays move; the second group only when one of its bits is set.
constexpr MovedArray kFirstArrays[] = {{GeoPrimStateExtension::kPositionBit, GX_VA_POS},
                                       {GeoPrimStateExtension::kNormalBit, GX_VA_NRM},
                                       {GeoPrimStateExtension::kColour0Bit, GX_VA_CLR0},
                                       {GeoPrimStateExtension::kTexture0Bit, GX_VA_TEX0}};
constexpr MovedArray kSecondArrays[] = {
    {GeoPrimStateExtension::kColour1Bit, GX_VA_CLR1},       {GeoPrimStateExtension::kTexture0Bit << 1, GX_VA_TEX1},
    {GeoPrimStateExtension::kTexture0Bit << 2, GX_VA_TEX2}, {GeoPrimStateExtension::kTexture0Bit << 3, GX_VA_TEX3},
    {GeoPrimStateExtension::kTexture0Bit << 4, GX_VA_TEX4}, {GeoPrimStateExtension::kTexture0Bit << 5, GX_VA_TEX5},
    {GeoPrimStateExtension::kTexture0Bit << 6, GX_VA_TEX6}, {GeoPrimStateExtension::kTexture0Bit << 7, GX_VA_TEX7}};
// Bits 13 and 15 to 21, eight like the rows above. A row whose bit is missing here would be
// skipped whenever no other bit of the group is set.
constexpr uint32_t kSecondGroupBits = 0x3FA000;

// The moved base is stored, so successive calls add up. A negative n steps back: n = -3 with
// stride 12 adds -36, which unsigned wrapping turns into a subtraction.
void MoveArray(GXAttr attribute, int32_t n) {
  uintptr_t& base = RenderMethod::gVertexArrays[attribute];
  const uint8_t stride = RenderMethod::gVertexStrides[attribute];
  base += uintptr_t(intptr_t(n) * stride);
  GXSetArray(attribute, reinterpret_cast<const void*>(base), stride);
}

}  // namespace

void RenderMethod::IncrementArrays(int32_t n) {
  uint32_t mask = 0, type = 0;
  GeoPrimStateExtension::GetCurrentVertex(mask, type);
  for (const MovedArray& a : kFirstArrays)
    if (mask & a.maskBit) MoveArray(a.attribute, n);
  if (!(mask & kSecondGroupBits)) return;
  for (const MovedArray& a : kSecondArrays)
    if (mask & a.maskBit) MoveArray(a.attribute, n);
}

bool GeoPrim::Optimize(int /*index*/) { return true; }

}  // namespace QelGL
