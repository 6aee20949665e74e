// Models: the drawable records a model file lays out (found as symbols of type "Model" and used
// in place once the loader has linked them), and dynamic models that code assembles from
// primitives at run time. Every word of a record is stored big-endian, pointers included.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corelib/coords.h"
#include "gfxlib/rendermethod.h"

struct SHAPE;

namespace QelGL {

class DynamicLoader;
class TAR;
class DrawArray;

// A list of {address, value} words that select a variation of a model.
class Variation {
 public:
  struct Pair {
    LinkedPtr<be<uint32_t>> address;
    be<uint32_t> value;
  };
  be<int32_t> m_count;

  Pair* GetPairs() { return reinterpret_cast<Pair*>(reinterpret_cast<uint8_t*>(this) + 4); }
};

class Model {
 public:
  static constexpr uint32_t kImageSize = 224;
  // Texture objects that exist once per variation lie this far apart.
  static constexpr int32_t kVariationStride = 96;
  static constexpr unsigned kNumSelectors = 16;

  class Variable {
   public:
    const char* GetName() const { return m_name.get(); }
    void* GetData() const { return m_data.get(); }
    bool IsModifiable() const { return (m_flags.get() & 3u) != 0; }

    LinkedPtr<const char> m_name;
    be<uint16_t> m_unread0;
    be<uint16_t> m_flags;
    be<uint32_t> m_unread1;
    LinkedPtr<void> m_data;
  };
  static_assert(sizeof(Variable) == 16);

  // The variables in name order, so names sharing a prefix lie together.
  class VariableTable {
   public:
    using iterator = Variable*;
    VariableTable(Variable* first, uint32_t count) : m_begin(first), m_count(first ? count : 0) {}
    iterator begin() const { return m_begin; }
    iterator end() const { return m_begin + m_count; }
    uint32_t size() const { return m_count; }
    // The first variable whose name begins with `prefix`; end() when none.
    iterator find_first(const char* prefix) const;
    // One past the last variable whose name begins with `prefix`; end() when none.
    iterator find_end(const char* prefix) const;
    // The variable of exactly that name; end() when none.
    iterator find(const char* name) const;

   private:
    Variable* m_begin;
    uint32_t m_count;
  };

  // The texture objects of one image, with the variation they are seen at.
  class ModelShape {
   public:
    class TAR_iterator {
     public:
      TAR_iterator(const be<uint32_t>* tars, int32_t position, int32_t count, int32_t variationOffset,
                   const uint8_t* bits)
          : m_tars(tars), m_position(position), m_count(count), m_variationOffset(variationOffset), m_bits(bits) {}
      TAR* operator*() const;
      TAR_iterator& operator++() {
        ++m_position;
        return *this;
      }
      bool operator==(const TAR_iterator& o) const { return m_position == o.m_position && m_tars == o.m_tars; }
      bool operator!=(const TAR_iterator& o) const { return !(*this == o); }

     private:
      const be<uint32_t>* m_tars;
      int32_t m_position;
      int32_t m_count;
      int32_t m_variationOffset;
      const uint8_t* m_bits;  // the bit set's bits, after its 16-bit count
    };
  };

  struct TARList {
    const char* name = nullptr;
    int32_t count = 0;
    int32_t variationOffset = 0;
    const be<uint32_t>* tars = nullptr;
    const uint8_t* bits = nullptr;

    ModelShape::TAR_iterator begin() const { return {tars, 0, count, variationOffset, bits}; }
    ModelShape::TAR_iterator end() const { return {tars, count, count, variationOffset, bits}; }
  };

  // Walks the model-shape records up to the one with a null name.
  class ModelShape_iterator {
   public:
    ModelShape_iterator(const uint8_t* record, int32_t variationOffset)
        : m_record(record), m_variationOffset(variationOffset) {}
    TARList operator*() const;
    ModelShape_iterator& operator++();
    bool AtEnd() const;

   private:
    const uint8_t* m_record;
    int32_t m_variationOffset;
  };

  // Draws the model and its children with `model` as the model matrix; `selector` is the bit of
  // the part masks that picks the parts drawn (16 and above pick none).
  void Draw(const MATRIX4& model, unsigned int selector);
  static void Patch(Variation* patches);
  void Optimize();
  // Waits for the graphics processor when the model was drawn this frame or the last.
  void CheckIfSafeToDelete();

  VariableTable GetVariables() const;
  TARList GetTARList(const char* name) const;
  ModelShape_iterator FirstModelShape() const;
  static void SetTexture(const TARList& list, SHAPE* shape);
  void SetTexture(const char* name, SHAPE* shape);
  // Swaps every texture to the archive's image of the same name; null swaps all to null.
  void SetTextures(const char* archive);

  // The model's own matrix, as drawn on its own or as a child with its own matrix.
  MATRIX4 GetOwnMatrix() const;
  int32_t GetNumParts() const { return m_numParts; }
  uint16_t GetPartMask(int32_t part) const;

  // A geometry is a part seen from the world: its entry of the part table. The first word is
  // where its box (minimum corner, then maximum corner) lies, counted from the entry's start;
  // the second is the part mask, whose bit 0 draws it with selector 0 and bit k with projector
  // k - 1.
  struct Geometry {
    be<uint16_t> m_boxOffset;
    be<uint16_t> m_flags;

    void GetBox(float min[3], float max[3]) const;
  };
  static_assert(sizeof(Geometry) == 4);
  // As many geometries as parts.
  uint32_t GetGeometryCount() const;
  // Null at or above the geometry count.
  Geometry* GetGeometry(uint32_t index) const;
  // The part's name; null outside the name table or without one.
  const char* GetGeometryName(uint32_t index) const;
  // The image name of model-shape record `index`; null past the last record.
  const char* GetTextureName(uint32_t index) const;
  uint32_t GetLastDrawFrame() const { return m_lastDrawFrame; }
  bool IsDrawEnabled() const { return m_drawEnable.get() != 0; }

  LinkedPtr<Variable> m_variables;
  be<uint32_t> m_numVariables;
  be<uint32_t> m_unread8;
  be<float> m_matrix[4][4];
  uint8_t m_unread76[32];
  be<float> m_boxMin[3];
  be<uint32_t> m_unread120;
  be<float> m_boxMax[3];
  be<uint32_t> m_unread136;
  be<float> m_sphereCentre[3];
  be<float> m_sphereRadius;
  be<int32_t> m_numParts;
  LinkedPtr<LinkedPtr<const char>> m_partNames;
  LinkedPtr<Model> m_childrenParentMatrix;
  LinkedPtr<Model> m_childrenOwnMatrix;
  LinkedPtr<Model> m_childrenCombined;
  LinkedPtr<Model> m_nextSibling;
  uint8_t m_unread180[8];
  LinkedPtr<uint8_t> m_modelShapes;
  be<int32_t> m_variationIndex;
  LinkedPtr<uint8_t> m_partTable;
  be<uint32_t> m_drawEnable;
  LinkedPtr<be<uint32_t>> m_primitives;
  LinkedPtr<Variation> m_variation;
  uint8_t m_unread212[8];
  be<uint32_t> m_lastDrawFrame;

 private:
  void DrawPrimitives(unsigned int selector);
};
static_assert(sizeof(Model) == Model::kImageSize);

// A list of primitives put together at run time and drawn with its own matrix.
class DynamicModel {
 public:
  DynamicModel();
  ~DynamicModel();
  DynamicModel(const DynamicModel&) = delete;
  DynamicModel& operator=(const DynamicModel&) = delete;

  // The primitive's slot; -1 when the arrays could not grow.
  int AddGeoPrim(GeoPrim* prim);
  void SetModelMatrix(const MATRIX4& m) { m_matrix = m; }
  void Draw();

  int GetCapacity() const { return m_capacity; }
  int GetCount() const { return m_count; }

 private:
  MATRIX4 m_matrix;
  int32_t m_capacity = 0;
  int32_t m_count = 0;
  GeoPrim** m_prims = nullptr;
  // Parallel to the primitives; the array drawers that fill it are not built yet, so every
  // slot stays null and draws its bare primitive.
  DrawArray** m_drawers = nullptr;
};

}  // namespace QelGL

namespace QelGLInternal {

// Where a model's record and everything it names must lie: the loaded file's bytes.
struct ModelImage {
  const uint8_t* first = nullptr;
  size_t firstSize = 0;
  const uint8_t* second = nullptr;
  size_t secondSize = 0;

  // True when [p, p + n) lies inside one of the blocks.
  bool Holds(const void* p, size_t n) const;
  // Bytes from p to the end of its block; 0 outside both.
  size_t BytesFrom(const void* p) const;
};

// Checks the record once: its lists, tables, chains and primitives lie inside the image and
// name registered render methods and sound pcode. False with the reason in `why`.
bool CheckModel(const QelGL::Model& model, const ModelImage& image, const char*& why);

}  // namespace QelGLInternal
