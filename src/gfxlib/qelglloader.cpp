/*
 * Loads modules from images in memory, one QelGLLoader per image address. LoadFromMemory finds the
 * loader in g_mapByPointer or builds one, whose constructor makes a DynamicLoader and runs Link;
 * Release deletes it with the last reference. Link collects names and addresses in an InitMap and
 * swaps TARConstructor into the constructor pool while the module resolves. QelGLResolveSymbol and
 * TARConstructor read that map through g_pQelGLInitMap, which is set only during Link, so two
 * links must not overlap. A separate list queues DynamicLoaders until ReleaseDynamicLoaders.
 */
#include "gfxlib/qelglloader.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "corelib/byteorder.h"
#include "corelib/sysprint.h"
#include "system/alloc.h"
#include "system/serialize.h"

namespace Dornal {

namespace {

constexpr const char* kTARType = "QelGL::TAR";
constexpr const char* kTARPrefix = "qrv_tar";
constexpr size_t kTARPrefixLength = 7;
constexpr size_t kTARRecord = 88;
// Has to be a power of two with kBucketMask one below it, since the mask picks one of as many
// buckets as there are entries.
constexpr int kInitEntries = 4096;
constexpr uint32_t kBucketMask = 4095;  // the hash's low 12 bits

// The stored description of a "qrv_tar" texture object (big-endian fields).
constexpr size_t kTARImageName = 4;
constexpr size_t kTARLodBias = 8;
constexpr size_t kTARMipMode = 24;
constexpr size_t kTARClampU = 28;
constexpr size_t kTARClampV = 32;
constexpr size_t kTARFilter = 36;

// Names to addresses while one module links.
struct InitMap {
  struct Entry {
    int32_t hash;
    void* address;
    int next;  // -1 ends a chain
  };
  Entry entries[kInitEntries];
  int buckets[kInitEntries];
  int count = 0;

  InitMap() {
    for (int& b : buckets) b = -1;
  }
  void Add(const std::string& name, void* address) {
    if (count == kInitEntries) {
      SysPrintMsg("QelGLLoader: more than %d link names, %s left out\n", kInitEntries, name.c_str());
      return;
    }
    const int32_t hash = HashClassName(name.c_str());
    const uint32_t bucket = uint32_t(hash) & kBucketMask;
    // The entry takes over the old chain head before it becomes the head, so of two names with
    // equal hashes the later one is found.
    entries[count] = {hash, address, buckets[bucket]};
    buckets[bucket] = count++;
  }
  // Only hashes are kept, so the full 32-bit value decides and the bucket merely narrows the
  // search. The address is left alone when nothing matches.
  bool Find(const char* name, void*& address) const {
    const int32_t hash = HashClassName(name);
    for (int i = buckets[uint32_t(hash) & kBucketMask]; i >= 0; i = entries[i].next) {
      if (entries[i].hash == hash) {
        address = entries[i].address;
        return true;
      }
    }
    return false;
  }
};

struct KillNode {
  KillNode* next;
  QelGL::DynamicLoader* loader;
};

std::unordered_map<void*, QelGLLoader*> g_mapByPointer;
InitMap* g_pQelGLInitMap = nullptr;
QelGL::TypeConstructor s_previousTARConstructor = nullptr;
KillNode* g_LoaderKillList = nullptr;

// Records look their images up by the name the library registers them under.
std::string ImageName(const void* fourChars) {
  char name[QelGL::DynamicLoader::kShapeSymbolSize];
  QelGL::DynamicLoader::MakeShapeSymbol(static_cast<const char*>(fourChars), name);
  return name;
}

// A loader that goes before the batch release must not be released by it afterwards.
void ForgetQueuedRelease(const QelGL::DynamicLoader* loader) {
  // After a removal the link stays where it is and already points at the next node, so a loader
  // queued twice in a row is taken out both times.
  for (KillNode** link = &g_LoaderKillList; *link;) {
    KillNode* node = *link;
    if (node->loader != loader) {
      link = &node->next;
      continue;
    }
    *link = node->next;
    ZNK_free(node);
  }
}

}  // namespace

QelGLLoader::QelGLLoader(void* image, unsigned int size, bool ownsData, void* extra, const void* imageSet,
                         unsigned int extraSize)
    : m_ownsData(ownsData), m_image(image) {
  void* memory = ZNK_alloc(ZNK_LABEL, sizeof(QelGL::DynamicLoader), ZNK_ALLOC_STD);
  if (memory) m_loader = new (memory) QelGL::DynamicLoader(image, size, extra, true, QelGLResolveSymbol, extraSize);
  if (m_loader && m_loader->IsValid()) {
    Link(imageSet);
    // A file that did not link in full is not loaded.
    if (!m_loader->HasFailed()) return;
  }
  // Also reached when memory for the loader ran out. The object lives on with a null m_loader, and
  // LoadFromMemory still returns it.
  SysPrintMsg("QelGLLoader: the module at %p cannot be loaded\n", image);
  if (m_loader) {
    m_loader->~DynamicLoader();
    ZNK_free(m_loader);
    m_loader = nullptr;
  }
  if (m_ownsData) ZNK_free(image);
  m_image = nullptr;
}

QelGLLoader::~QelGLLoader() {
  if (m_loader) {
    ForgetQueuedRelease(m_loader);
    m_loader->~DynamicLoader();
    ZNK_free(m_loader);
  }
  if (m_ownsData) ZNK_free(m_image);
  // Searched by value, which also finds a failed load, whose m_image is null and no longer gives
  // the key.
  for (auto it = g_mapByPointer.begin(); it != g_mapByPointer.end(); ++it) {
    if (it->second == this) {
      g_mapByPointer.erase(it);
      break;
    }
  }
}

void QelGLLoader::Link(const void* imageSet) {
  auto* map = new InitMap;
  g_pQelGLInitMap = map;
  int iterator = 0;
  QelGL::DynamicLoader::Symbol symbol{};
  while (m_loader->GetNextSymbol(kTARType, iterator, symbol)) {
    if (symbol.name && symbol.address && std::strncmp(symbol.name, kTARPrefix, kTARPrefixLength) == 0) {
      map->Add(std::string("RUNTIME_ALLOC::") + symbol.name, symbol.address);
    }
  }
  if (imageSet) {
    const int images = SHAPE_count(imageSet);
    for (int i = 0; i < images; ++i) {
      char name[256] = {};
      SHAPE_name(imageSet, i, name);
      // ImageName also builds the name TARConstructor looks up, so both sides spell an image
      // alike.
      map->Add(ImageName(name), SHAPE_image(imageSet, i));
    }
  }
  // Our texture constructor for the length of this link only. The pool keeps a second pair under
  // a name already present, so the old pair goes out while ours is in.
  QelGL::ConstructorPool& pool = QelGL::DynamicLoader::gConsPool;
  s_previousTARConstructor = pool.FindConstructor(kTARType);
  QelGL::TypeDestructor destructor = pool.FindDestructor(kTARType);
  pool.RemoveType(kTARType);
  pool.AddType(kTARType, TARConstructor, destructor);
  m_loader->Resolve();
  pool.RemoveType(kTARType);
  if (s_previousTARConstructor || destructor) pool.AddType(kTARType, s_previousTARConstructor, destructor);
  // Cleared before the map is deleted, so a later lookup finds no map instead of freed memory.
  g_pQelGLInitMap = nullptr;
  delete map;
}

QelGLLoader* QelGLLoader::LoadFromMemory(void* image, unsigned int size, const void* imageSet) {
  return LoadFromMemory(image, size, nullptr, imageSet);
}

QelGLLoader* QelGLLoader::LoadFromMemory(void* image, unsigned int size, void* extra, const void* imageSet) {
  return LoadFromMemory(image, size, extra, 0, imageSet);
}

QelGLLoader* QelGLLoader::LoadFromMemory(void* image, unsigned int size, void* extra, unsigned int extraSize,
                                         const void* imageSet) {
  // The index operator makes a null slot for a new address. A known address returns the existing
  // loader and ignores the other arguments; each call adds a reference and needs its own Release.
  // The image block stays the caller's, as ownsData is false.
  QelGLLoader*& slot = g_mapByPointer[image];
  if (!slot) slot = new QelGLLoader(image, size, false, extra, imageSet, extraSize);
  slot->AddRef();
  return slot;
}

void QelGLLoader::Release() {
  if (--m_refCount <= 0) delete this;
}

void QelGLLoader::AddDynamicLoaderToRelease(QelGL::DynamicLoader* loader) {
  auto* node = static_cast<KillNode*>(ZNK_alloc(ZNK_LABEL, sizeof(KillNode), ZNK_ALLOC_STD));
  if (!node) return;
  node->loader = loader;
  node->next = g_LoaderKillList;
  g_LoaderKillList = node;
}

void QelGLLoader::ReleaseDynamicLoaders() {
  while (KillNode* node = g_LoaderKillList) {
    // The node is off the list before Release runs, so the list stays whole if that call queues or
    // forgets another loader; one queued meanwhile is handled by this same loop.
    g_LoaderKillList = node->next;
    if (node->loader) node->loader->Release();
    ZNK_free(node);
  }
}

// Forgets the addresses without deleting the loaders; a later load of the same image makes a new
// one.
void QelGLLoader::Shutdown() { g_mapByPointer.clear(); }

void* QelGLLoader::QelGLResolveSymbol(const char* name, bool& found) {
  void* address = nullptr;
  found = g_pQelGLInitMap && name && g_pQelGLInitMap->Find(name, address);
  return found ? address : nullptr;
}

void QelGLLoader::TARConstructor(void* object, QelGL::DynamicLoader* loader, const char* name) {
  if (!object) return;
  if (!name || std::strncmp(name, kTARPrefix, kTARPrefixLength) != 0) {
    if (s_previousTARConstructor) s_previousTARConstructor(object, loader, name);
    return;
  }
  uint8_t saved[kTARRecord];
  // The object is built over its own description, so the record has to be copied out first.
  std::memcpy(saved, object, kTARRecord);
  const std::string imageName = ImageName(saved + kTARImageName);
  void* image = nullptr;
  // The names gathered for this link come first, then the global symbol pool, then the loader
  // passed in.
  bool found = g_pQelGLInitMap && g_pQelGLInitMap->Find(imageName.c_str(), image);
  if (!found) image = QelGL::DynamicLoader::gSymbolPool.Search(imageName.c_str(), found);
  if (!found && loader) found = loader->GetAddr(QelGL::DynamicLoader::ShapeType, imageName.c_str(), image);
  // A null image shows the library's fallback image.
  auto* tar = new (object) QelGL::TAR(found ? static_cast<const SHAPE*>(image) : nullptr);
  QelGL::TARExtension::SetClampModeU(tar, int(corelib::LoadBE<int32_t>(saved + kTARClampU)));
  QelGL::TARExtension::SetClampModeV(tar, int(corelib::LoadBE<int32_t>(saved + kTARClampV)));
  tar->SetFilterMode(int(corelib::LoadBE<int32_t>(saved + kTARFilter)));
  tar->SetMIPMAPMode(int(corelib::LoadBE<int32_t>(saved + kTARMipMode)));
  tar->SetMIPMAPLODBias(corelib::LoadBE<float>(saved + kTARLodBias));
}

}  // namespace Dornal
