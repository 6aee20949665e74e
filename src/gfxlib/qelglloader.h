#pragma once
// The loader of graphics-library model modules: one loader per module image, shared by its
// users through a reference count. While a module links, its "qrv_tar" texture objects are
// built over the images the game supplies (by name: the module's own table, the image set given,
// the global symbol pool, the module's images, else the fallback image).

#include <cstdint>

#include "gfxlib/dynamicloader.h"

namespace Dornal {

class QelGLLoader {
 public:
  // Makes the dynamic loader over the image and links the module; when the loader cannot be
  // made an owned image is freed. imageSet and extra may be null.
  QelGLLoader(void* image, unsigned int size, bool ownsData, void* extra, const void* imageSet,
              unsigned int extraSize = 0);
  ~QelGLLoader();
  QelGLLoader(const QelGLLoader&) = delete;
  QelGLLoader& operator=(const QelGLLoader&) = delete;

  // The loader already made for this image address, or a new one (not owning the image); the
  // caller gets a counted reference.
  static QelGLLoader* LoadFromMemory(void* image, unsigned int size, const void* imageSet);
  static QelGLLoader* LoadFromMemory(void* image, unsigned int size, void* extra, const void* imageSet);
  // The module in two blocks: the image, then `extra` (a relocation table of `extraSize` bytes
  // that carries the rest of the file).
  static QelGLLoader* LoadFromMemory(void* image, unsigned int size, void* extra, unsigned int extraSize,
                                     const void* imageSet);

  void AddRef() { ++m_refCount; }
  // Drops a reference; the last one destroys the loader.
  void Release();
  int RefCount() const { return m_refCount; }
  QelGL::DynamicLoader* GetDynamicLoader() const { return m_loader; }

  // Dynamic loaders whose link data is released later, in one batch.
  static void AddDynamicLoaderToRelease(QelGL::DynamicLoader* loader);
  static void ReleaseDynamicLoaders();
  // Forgets every shared loader (the loaders themselves live on).
  static void Shutdown();

  // While a module links: the address recorded under the name. Otherwise null, not found.
  static void* QelGLResolveSymbol(const char* name, bool& found);
  // The texture constructor in force while a module links.
  static void TARConstructor(void* object, QelGL::DynamicLoader* loader, const char* name);

 private:
  void Link(const void* imageSet);

  int m_refCount = 0;  // first, as every reference-counted resource
  QelGL::DynamicLoader* m_loader = nullptr;
  bool m_ownsData = false;
  void* m_image = nullptr;
};

}  // namespace Dornal
