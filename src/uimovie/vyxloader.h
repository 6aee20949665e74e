#pragma once
// Movie files by name: one record per movie (VyxFile), shared through counted pointers, and the
// loader that asks the game to read each one, resolves it when the game hands the data back,
// links it once every movie it imports is linked, and announces it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uimovie/qelstring.h"
#include "uimovie/vyximagewords_local.h"

class VyxFile;
int VyxSharedPtrIncRef(VyxFile* file);
int VyxSharedPtrDecRef(VyxFile* file);  // the new count
void VyxSharedPtrDelete(VyxFile* file);

// A counted reference: copying adds one, resetting or destroying drops one and deletes the
// object when none is left.
template <class T>
class VyxSharedPtr {
 public:
  VyxSharedPtr() = default;
  explicit VyxSharedPtr(T* p) : m_p(p) {
    if (m_p) VyxSharedPtrIncRef(m_p);
  }
  VyxSharedPtr(const VyxSharedPtr& other) : VyxSharedPtr(other.m_p) {}
  VyxSharedPtr(VyxSharedPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  VyxSharedPtr& operator=(const VyxSharedPtr& other) {
    if (other.m_p) VyxSharedPtrIncRef(other.m_p);
    reset();
    m_p = other.m_p;
    return *this;
  }
  VyxSharedPtr& operator=(VyxSharedPtr&& other) noexcept {
    if (this != &other) {
      reset();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }
  ~VyxSharedPtr() { reset(); }

  void reset() {
    T* p = m_p;
    m_p = nullptr;
    if (p && VyxSharedPtrDecRef(p) == 0) VyxSharedPtrDelete(p);
  }
  // Gives up the reference without dropping it (it is kept in an image word).
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  // Takes over a reference that was detached.
  static VyxSharedPtr Adopt(T* p) {
    VyxSharedPtr ptr;
    ptr.m_p = p;
    return ptr;
  }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};

enum VyxFileState : int {
  kVyxFileRequested = 1,
  kVyxFileLoading = 2,
  kVyxFileResolved = 3,  // waiting for its imports
  kVyxFileLinked = 4,
  kVyxFileShownByZombie = 5,  // linked, still shown by a replaced holder that scripts keep
};

class VyxFile {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  explicit VyxFile(const char* name) : m_name(name) {}

  bool IsResolved() const { return m_state >= kVyxFileResolved && m_image; }
  VyxImageWords Image() const { return VyxImageWords(m_image, m_imageSize); }
  unsigned char* GetMainCharacter() const { return m_image ? m_image + m_main : nullptr; }

  int m_refCount = 0;
  QelStringC m_name;
  int m_state = kVyxFileRequested;
  unsigned char* m_image = nullptr;
  uint32_t m_imageSize = 0;
  uint32_t m_main = 0;  // image offset of the main movie record
  void* m_loadHandle = nullptr;
  bool m_listed = true;     // in the loader's list
  bool m_released = false;  // its image and the game's data were given back at shutdown
};

class VyxLoader {
 public:
  // Null when the runtime's allocator has no room: the object is then not made.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block, size_t size);

  VyxLoader() = default;
  // Gives every record's data back, each once (movies that import each other included), and
  // deletes the records nobody else holds.
  ~VyxLoader();
  VyxLoader(const VyxLoader&) = delete;
  VyxLoader& operator=(const VyxLoader&) = delete;

  // The record of `name`, made (state 1, newest first) when there is none.
  VyxSharedPtr<VyxFile> Load(const char* name);
  // The record of `name` when it is linked, else null.
  VyxSharedPtr<VyxFile> IsLoaded(const char* name) const;
  VyxFile* findFile(const char* name) const;
  // Every record in list order (newest first).
  std::vector<VyxFile*> Files() const;
  // Asks the game for requested movies and links resolved ones whose imports are all linked,
  // walking again after each link.
  void Update();
  // The game hands a movie's data back. The movie is checked before anything is written; a
  // rejected one stays in state 2 with the game's data freed and the fault printed. An image
  // that another record already holds makes `file` a duplicate, which leaves the list; the
  // targets waiting for it wait for that record.
  void CompleteLoad(VyxFile* file, unsigned char* image, uint32_t imageSize, unsigned char* constFile,
                    uint32_t constSize, void* loadHandle);
  bool AllImportsAvailable(const VyxFile* file) const;
  // The resolved record whose image holds `address`, or null.
  VyxFile* FileHolding(const void* address) const;
  void notify(VyxFile* file);
  void Invalidate(VyxFile* file);
  // Gives back the data of the record of `name` and, through its imports, of every movie it
  // reaches; each record once.
  void CancelPreloadedAnimation(const char* name);

 private:
  struct Node {
    VyxFile* file;
    Node* next;
  };
  // A record's data back to the game: a pending load's handle, or the resolved image.
  void ReleaseData(VyxFile* file);
  bool LinkReadyFile();

  Node* m_head = nullptr;
};

extern VyxLoader* gpLoader;
// Hands each linked movie to the linker's notification vector (nothing while there is no
// linker).
void GlobalNotificationFunction(VyxFile* file);
