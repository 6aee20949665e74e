// The dynamic loader of model files: relocatable ELF objects, little-endian as the exporter
// writes them, swapped to stored big-endian order in place, linked by name against other loaded
// files, the caller's resolver, the global symbol pool and objects built from property texts,
// and patched where they lie.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfxlib/shape.h"
#include "gfxlib/symbolpool.h"
#include "gfxlib/tar.h"

namespace QelGLInternal {
struct LoadedElf;
struct RuntimeObject;
struct DestructorEntry;
}  // namespace QelGLInternal

namespace QelGL {

// Asked for every external symbol of a file: its address, and whether it was found.
using SymbolResolver = void* (*)(const char* name, bool& found);

// Head of the list of loaded files, newest first.
extern QelGLInternal::LoadedElf* hashhead;

// The address of a symbol of this name that the file itself defined when it loaded, or null.
void* dlsym(void* object, const char* name);

class DynamicLoader {
 public:
  struct Symbol {
    const char* name;  // the plain name
    const char* type;  // "" for an untyped symbol
    void* address;     // null when the symbol has none
    bool definedHere;  // false when the loader linked it from outside the file
  };

  static constexpr const char* ModelType = "Model";
  static constexpr const char* ShapeType = "SHAPE";
  static constexpr const char* gRuntimeAllocType = "RUNTIME_ALLOC::";

  // One block; parses, links and constructs at once.
  DynamicLoader(void* image, unsigned int size, SymbolResolver resolver);
  // The file in one block or two (second may be null; its size is needed to read from it).
  // With defer set nothing is linked until Resolve.
  DynamicLoader(void* first, unsigned int size, void* second, bool defer, SymbolResolver resolver,
                unsigned int secondSize = 0);
  // Releases the object record, then runs the destructors; reports when other files still link
  // to this one.
  ~DynamicLoader();
  DynamicLoader(const DynamicLoader&) = delete;
  DynamicLoader& operator=(const DynamicLoader&) = delete;

  // False when the file was refused, or when parsing or linking went wrong (see HasFailed).
  bool IsValid() const { return !m_failed; }
  // Set by anything that leaves the file unusable: a refused file, an unknown section, no symbol
  // table, an unresolved symbol, a refused relocation. The owner treats the file as not loaded.
  bool HasFailed() const { return m_failed; }

  void Initialize(SymbolResolver resolver);
  // Links, patches and constructs; once per file. False when the file has failed.
  bool Resolve();
  void RunConstructors();
  void RunDestructors();
  // Frees the object record (symbols can no longer be looked up); constructed objects stay.
  void Release();

  int GetCount() const;
  // Null name and address outside 0 .. count - 1.
  Symbol GetSymbol(int index) const;
  // From `index` on, the next symbol of this type; index moves past it. False at the end.
  bool GetNextSymbol(const char* type, int& index, Symbol& symbol) const;
  bool GetNextAddr(const char* type, int& index, void*& address) const;
  // Through the hash chains, then the resolver; address null and false when nothing is found.
  bool GetAddr(const char* type, const char* name, void*& address) const;
  void* GetElfData() const { return m_first; }
  // The file's one or two blocks, which is where its records and what they name must lie.
  void GetImage(const uint8_t*& first, size_t& firstSize, const uint8_t*& second, size_t& secondSize) const {
    first = m_first, firstSize = m_firstSize, second = m_second, secondSize = m_second ? m_secondSize : 0;
  }
  bool DoVersionCheck() const { return true; }

  static void RegisterVar(const char* name, void* data);
  static void UnRegisterVar(const char* name);
  static void* GetRegisteredVar(const char* name, bool& found);
  // Makes every image of a shape set known by name ("shape_" and ImageName) unless the
  // name is taken already; forgets those names again where they still lead to this set's images.
  static void RegisterShapes(const void* imageSet);
  static void UnRegisterShapes(const void* imageSet);
  // The name an image is registered and looked up under: "shape_" and its name of up to four
  // characters, cut at a NUL and without the trailing spaces that pad a directory name.
  static constexpr size_t kShapeSymbolSize = 11;
  static void MakeShapeSymbol(const char* fourChars, char (&out)[kShapeSymbolSize]);
  // The name of image `index` of an archive: its long name when that has at most 4 characters,
  // else its directory name without trailing spaces (empty when the image is refused).
  static void ImageName(const void* archive, int index, char (&out)[5]);

  static SymbolPool gSymbolPool;
  static ConstructorPool gConsPool;
  static RuntimeAllocConstructorPool gRuntimeAllocConsPool;

 private:
  friend struct QelGLInternal::LoadedElf;
  void Fail();
  bool ParseImage(SymbolResolver resolver);
  void* ResolveSymbol(int index, bool& linked);
  void* RuntimeAllocate(const char* name, const char* type, bool& linked);
  void NoteLinkTo(DynamicLoader* other);
  void ForgetLinks();

  QelGLInternal::LoadedElf* m_object = nullptr;
  int32_t m_constructedCount = 0;
  int32_t m_destructorCapacity = 0;
  QelGLInternal::DestructorEntry* m_destructors = nullptr;
  QelGLInternal::RuntimeObject* m_runtimeObjects = nullptr;
  uint8_t* m_first;
  uint32_t m_firstSize;
  uint8_t* m_second;
  uint32_t m_secondSize;
  SymbolResolver m_callback;
  bool m_resolved = false;
  bool m_failed = false;

  // Files this one linked to, and how many files link to this one.
  DynamicLoader** m_linksTo = nullptr;
  int32_t m_linksToCount = 0;
  int32_t m_linksToCapacity = 0;
  int32_t m_linkedBy = 0;
  DynamicLoader* m_nextLive = nullptr;
};

}  // namespace QelGL
