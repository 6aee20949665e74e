// Geometry primitives and render methods. A primitive is a record laid out by model files and by
// immediate drawers: the render method that draws it, its pcode, and one {count, data} pair per
// field the render method names. A render method is a program static, one per material type;
// primitives point at it, so it is the descriptor that stands where a class would be.
#pragma once

#include <cstdint>

#include "corelib/memimage.h"
#include "platform/gx/gx.h"

namespace QelGL {

class GeoPrim;
class RenderMethod;

using RenderFunction = void (*)(GeoPrim* prim);
using CleanUpFunction = void (*)();

}  // namespace QelGL

namespace QelGLInternal {

// Newest first; the device registers every method on it by name when it starts.
extern QelGL::RenderMethod* gpRenderMethodList;

}  // namespace QelGLInternal

namespace QelGL {

// A drawing routine of one material type, made once by the material's static initialiser.
class RenderMethod {
 public:
  // `fieldNames` ends with a null pointer; `fieldSizes` runs parallel to it. Links the method
  // at the head of the list.
  RenderMethod(RenderFunction render, const char* const* fieldNames, const int32_t* fieldSizes, const char* name);

  RenderFunction GetRenderFunction() const { return m_render; }
  const char* const* GetFieldNames() const { return m_fieldNames; }
  const int32_t* GetFieldSizes() const { return m_fieldSizes; }
  // The fields every primitive of this method carries.
  uint32_t GetNumFields() const { return m_numFields; }
  const char* GetName() const { return m_name; }
  RenderMethod* GetNext() const { return m_next; }

  // The method of that name on the list, or null. Code that draws through a material it does
  // not link itself (the immediate drawers) finds it this way once the program has started.
  static RenderMethod* Find(const char* name);

  // Gives the processor the array and remembers it for IncrementArrays. An attribute outside
  // the processor's 26 is refused with a debug print.
  static void SetArray(GXAttr attribute, const void* base, uint8_t stride);
  // Moves the arrays of the indexed attributes in the current vertex mask on by n vertices:
  // position, normal, colour 0, texture 0, then colour 1 and textures 1 to 7 when any of those
  // is in the mask. Matrix indices and the normal/binormal/tangent array stay.
  static void IncrementArrays(int32_t n);

  static constexpr int kNumAttributes = 26;
  static uintptr_t gVertexArrays[kNumAttributes];
  static uint8_t gVertexStrides[kNumAttributes];
  // Left by a material whose mode the next material must not inherit; run once by the next
  // material's first primitive and after every model draw.
  static CleanUpFunction gCleanUpFunction;

 private:
  RenderFunction m_render;
  const char* const* m_fieldNames;
  const int32_t* m_fieldSizes;
  const char* m_name;
  RenderMethod* m_next;
  uint32_t m_numFields;
};

// A pointer word of a linked model file: the loader patches every relocated word in stored
// (big-endian) order, so the address is read and written through that order.
template <class T>
struct LinkedPtr {
  be<uint32_t> word;

  uint32_t raw() const { return word.get(); }
  void setRaw(uint32_t v) { word.set(v); }
  bool Set(T* p) {
    if (!Ptr32Fits(p)) {
      setRaw(0);
      return false;
    }
    setRaw(uint32_t(reinterpret_cast<uintptr_t>(p)));
    return true;
  }
  T* get() const { return reinterpret_cast<T*>(uintptr_t(raw())); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return raw() != 0; }
};
static_assert(sizeof(LinkedPtr<void>) == 4 && alignof(LinkedPtr<void>) == 1);

// A primitive as it lies in a model file. The field table follows the two pointer slots; its
// length is the render method's field count and is not stored.
class GeoPrim {
 public:
  struct Field {
    be<uint32_t> count;  // elements
    LinkedPtr<void> data;
  };

  LinkedPtr<RenderMethod> m_renderMethod;
  LinkedPtr<const uint8_t> m_pcode;  // null: the render method's default

  Field* GetFields() { return reinterpret_cast<Field*>(reinterpret_cast<uint8_t*>(this) + sizeof(GeoPrim)); }
  // Bytes a primitive of `numFields` fields takes.
  static constexpr uint32_t ImageSize(uint32_t numFields) { return sizeof(GeoPrim) + numFields * sizeof(Field); }

  // Nothing to prepare on this console: true.
  static bool Optimize(int index);

  // The material (its identifier's address) and computation index of the last primitive
  // interpreted; every model draw resets both so its first primitive sets everything up.
  static const void* gLastIdentifier;
  static int32_t gLastCompBlockIdx;
};
static_assert(sizeof(GeoPrim) == 8 && sizeof(GeoPrim::Field) == 8 && alignof(GeoPrim) == 1);

}  // namespace QelGL
