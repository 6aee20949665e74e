// Holds only what the asset loader and the compartments call so far: the dynamic loader's
// interface with its typed symbols, texture objects and image names. Model files are not linked yet: a loader defines
// only the symbols added to it with AddSymbol (the model-file linker will define them from the module), so in the
// program a loaded model module defines nothing.
#pragma once

#include <cstdint>

#include "gfxlib/symbolpool.h"

namespace QelGL {

class DynamicLoader;

// Asked first for every external symbol of a module: its address, and whether it was found.
using SymbolResolver = void* (*)(const char* name, bool& found);

class DynamicLoader {
 public:
  struct Symbol {
    const char* name;
    const char* type;
    void* address;
    bool definedHere;
  };

  // Over a module image in memory; with defer set, nothing is linked until Resolve.
  DynamicLoader(void* image, unsigned int size, void* extra, bool defer, SymbolResolver resolver);
  ~DynamicLoader();
  DynamicLoader(const DynamicLoader&) = delete;
  DynamicLoader& operator=(const DynamicLoader&) = delete;

  bool IsValid() const { return m_image != nullptr; }
  void Resolve();
  // Drops the loader's symbol table.
  void Release();
  // The address of the symbol of that type and name, or null.
  void* GetAddr(const char* type, const char* name) const;
  // Steps through the symbols of one type from `iterator` (start at 0); false when no more.
  bool GetNextSymbol(const char* type, int& iterator, Symbol& symbol) const;
  void* GetElfData() const { return m_image; }
  // Defines a typed symbol of the module (the texts must outlive the loader).
  void AddSymbol(const char* name, const char* type, void* address);

  static void RegisterVar(const char* name, void* data);
  static void UnRegisterVar(const char* name);
  static void* GetRegisteredVar(const char* name, bool& found);
  // Makes every image of a shape set known by name ("shape_" and the image's name) unless the
  // name is taken already; forgets those names again where they still lead to this set's images.
  static void RegisterShapes(const void* imageSet);
  static void UnRegisterShapes(const void* imageSet);

  static SymbolPool gSymbolPool;
  static ConstructorPool gConsPool;
  static RuntimeAllocConstructorPool gRuntimeAllocConsPool;

 private:
  static constexpr int kMaxSymbols = 64;
  void* m_image;
  unsigned int m_size;
  void* m_extra;
  SymbolResolver m_resolver;
  Symbol m_symbols[kMaxSymbols] = {};
  int m_numSymbols = 0;
};

// A texture object, built in place over a module's 88-byte record.
class TAR {
 public:
  explicit TAR(void* shape) : m_shape(shape) {}
  void* GetShape() const { return m_shape; }
  // Both directions.
  void SetClampMode(int mode) { m_clampU = m_clampV = mode; }
  void SetFilterMode(int mode) { m_filter = mode; }
  void SetMIPMAPMode(int mode) { m_mipmap = mode; }
  void SetMIPMAPLODBias(float bias) { m_lodBias = bias; }
  int ClampModeU() const { return m_clampU; }
  int ClampModeV() const { return m_clampV; }
  int FilterMode() const { return m_filter; }
  int MIPMAPMode() const { return m_mipmap; }
  float MIPMAPLODBias() const { return m_lodBias; }

 private:
  friend class TARExtension;
  void* m_shape;
  int m_clampU = 0;
  int m_clampV = 0;
  int m_filter = 0;
  int m_mipmap = 0;
  float m_lodBias = 0;
};
static_assert(sizeof(TAR) <= 88, "a texture object lives in its 88-byte record");

class TARExtension {
 public:
  static void SetClampModeU(TAR* tar, int mode) { tar->m_clampU = mode; }
  static void SetClampModeV(TAR* tar, int mode) { tar->m_clampV = mode; }
};

}  // namespace QelGL

// The name of image `index` of an image set; an empty name when there is none.
void SHAPE_name(const void* imageSet, int index, char* name);
// The number of images of an image set, and the address of image `index` (null when none).
int SHAPE_count(const void* imageSet);
void* SHAPE_image(const void* imageSet, int index);
