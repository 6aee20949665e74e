/*
 * Takes movie records from request to linked state. Load creates a record, Update asks the game
 * for its data, CompleteLoad resolves what the game hands back, and LinkReadyFile links it and
 * announces it to the linker. The list holds plain pointers, while callers and importing images
 * hold the counted references, so a record leaves the list when its last reference goes. The
 * game's data is returned either at that moment or earlier through CancelPreloadedAnimation, with
 * m_released preventing a second return.
 */
#include "uimovie/vyxloader.h"

#include <cstring>
#include <vector>

#include "uimovie/vyx.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimation.h"
#include "uimovie/vyxlinker_local.h"

VyxLoader* gpLoader = nullptr;

namespace {

// The comparison takes in kVyxFileShownByZombie, so a movie kept by a zombie still satisfies
// imports and new loads.
bool Linked(const VyxFile* file) { return file->m_state >= kVyxFileLinked; }

// The names of the movies that a resolved record imports.
std::vector<QelStringC> ImportNames(const VyxFile* file) {
  std::vector<QelStringC> names;
  if (!file->IsResolved()) return names;
  const VyxImageWords image = file->Image();
  const uint32_t imports = image.OffsetAt(file->m_main + kVyxMovieImports);
  for (uint32_t i = 0; i < image.Stored(file->m_main + kVyxMovieImportCount); ++i) {
    // The name is read at the start of an import record: for i = 2 that is two record sizes past
    // the start of the import table.
    names.emplace_back(image.Pointer<const char>(imports + i * kVyxImportSize));
  }
  return names;
}

void FreeGameData(void* loadHandle) {
  if (gVyxFuncs.FreeAnimation) gVyxFuncs.FreeAnimation(loadHandle);
}

// Gives a resolved record's image back in its stored form, then the game's data.
void UnloadImage(VyxFile* file) {
  VyxImageWords image = file->Image();
  // Must come before the game's data is freed, since it still works on the image. The last
  // argument says whether Link has been applied on top of Resolve and has to be undone too.
  VyxCharacterAnimation::Unresolve(image, file->m_main, Linked(file));
  FreeGameData(file->m_loadHandle);
  file->m_loadHandle = nullptr;
}

}  // namespace

void* VyxFile::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxFile::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
void* VyxLoader::operator new(size_t size) noexcept { return gVyxFuncs.memAlloc(unsigned(size)); }
void VyxLoader::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

int VyxSharedPtrIncRef(VyxFile* file) { return ++file->m_refCount; }
int VyxSharedPtrDecRef(VyxFile* file) { return --file->m_refCount; }

void VyxSharedPtrDelete(VyxFile* file) {
  // The record leaves the list before its image is unloaded, so nothing that runs during the
  // unload can find it by name and take a new reference.
  if (gpLoader && file->m_listed) gpLoader->Invalidate(file);
  if (file->IsResolved() && !file->m_released) UnloadImage(file);
  delete file;
}

VyxLoader::~VyxLoader() {
  // The list holds no references: pinning every record first keeps each one alive while the
  // images that import it give their references back.
  std::vector<VyxSharedPtr<VyxFile>> pinned;
  for (VyxFile* file : Files()) pinned.emplace_back(file);
  for (VyxSharedPtr<VyxFile>& file : pinned) CancelPreloadedAnimation(file->m_name);
  // Records that nobody else holds are deleted here. Their data is already back with the game, and
  // m_released keeps the deletion from unloading it again.
  pinned.clear();
  // Records that somebody still holds outlive the loader outside any list.
  while (m_head) Invalidate(m_head->file);
}

VyxFile* VyxLoader::findFile(const char* name) const {
  const size_t length = std::strlen(name);
  for (Node* node = m_head; node; node = node->next) {
    const QelStringC& other = node->file->m_name;
    // Names match exactly, case included: "Intro" and "intro" are two records.
    if (other.GetLength() == length && std::memcmp(other.c_str(), name, length) == 0) return node->file;
  }
  return nullptr;
}

std::vector<VyxFile*> VyxLoader::Files() const {
  std::vector<VyxFile*> files;
  for (Node* node = m_head; node; node = node->next) files.push_back(node->file);
  return files;
}

VyxSharedPtr<VyxFile> VyxLoader::Load(const char* name) {
  // A record in any state is shared, so a movie that is still loading or was rejected is not
  // requested again while its record lives.
  if (VyxFile* file = findFile(name)) return VyxSharedPtr<VyxFile>(file);
  VyxFile* file = new VyxFile(name);
  m_head = new (gVyxFuncs.memAlloc(sizeof(Node))) Node{file, m_head};
  // This is the new record's first reference. A caller that drops it without sharing it deletes
  // the record before the game is ever asked.
  return VyxSharedPtr<VyxFile>(file);
}

VyxSharedPtr<VyxFile> VyxLoader::IsLoaded(const char* name) const {
  VyxFile* file = findFile(name);
  return VyxSharedPtr<VyxFile>(file && Linked(file) ? file : nullptr);
}

bool VyxLoader::AllImportsAvailable(const VyxFile* file) const {
  for (const QelStringC& name : ImportNames(file)) {
    if (!IsLoaded(name)) return false;
  }
  return true;
}

VyxFile* VyxLoader::FileHolding(const void* address) const {
  const unsigned char* at = static_cast<const unsigned char*>(address);
  for (Node* node = m_head; node; node = node->next) {
    const VyxFile* file = node->file;
    // The end is exclusive: an image of 512 bytes holds offsets 0 to 511.
    if (file->IsResolved() && at >= file->m_image && at < file->m_image + file->m_imageSize) return node->file;
  }
  return nullptr;
}

void VyxLoader::notify(VyxFile* file) { GlobalNotificationFunction(file); }

void VyxLoader::Invalidate(VyxFile* file) {
  for (Node** link = &m_head; *link; link = &(*link)->next) {
    Node* node = *link;
    if (node->file != file) continue;
    *link = node->next;
    // Frees the list node alone; the record belongs to its references. Calling this for a record
    // that is no longer listed changes nothing.
    gVyxFuncs.memFree(node);
    break;
  }
  file->m_listed = false;
}

// Links the first record whose imports are all linked; false when none is ready.
bool VyxLoader::LinkReadyFile() {
  for (Node* node = m_head; node; node = node->next) {
    VyxFile* file = node->file;
    if (file->m_state != kVyxFileResolved || !AllImportsAvailable(file)) continue;
    // The state changes before Link and the announcement, so code reached from either already sees
    // the movie as linked.
    file->m_state = kVyxFileLinked;
    VyxImageWords image = file->Image();
    VyxCharacterAnimation::Link(image, file->m_main, file->m_loadHandle);
    notify(file);
    // One link per call, because it can make a record earlier in the list ready. With A before B
    // and A importing B, the first call passes over A and links B, and the second links A.
    return true;
  }
  return false;
}

void VyxLoader::Update() {
  // The game may complete a load inside the request, which adds records for its imports and
  // may delete the record: each request starts the walk again from the head.
  for (bool asked = true; asked;) {
    asked = false;
    for (Node* node = m_head; node; node = node->next) {
      if (node->file->m_state != kVyxFileRequested) continue;
      VyxSharedPtr<VyxFile> file(node->file);
      // Must be set before the request: CompleteLoad accepts a record in this state alone, and the
      // game may call it from inside. It also stops the restarted walk from asking for the same
      // record again.
      file->m_state = kVyxFileLoading;
      if (gVyxFuncs.LoadAnimation) gVyxFuncs.LoadAnimation(file->m_name, file);
      asked = true;
      break;
    }
  }
  while (LinkReadyFile()) {
  }
}

void VyxLoader::CompleteLoad(VyxFile* file, unsigned char* image, uint32_t imageSize, unsigned char* constFile,
                             uint32_t constSize, void* loadHandle) {
  if (!file || !image || file->m_state != kVyxFileLoading) return;
  for (Node* node = m_head; node; node = node->next) {
    // The same image memory means that another record has already resolved it in place, so this is
    // settled before Resolve could run on it a second time.
    if (node->file == file || node->file->m_image != image) continue;
    const VyxSharedPtr<VyxFile> pinned(file);  // the swap may drop the last other reference
    if (gpLinker) gpLinker->SwapOut(file, node->file);
    // The duplicate never received an image, so deleting it later unloads nothing, and the next
    // Load of its name makes a new record.
    Invalidate(file);
    return;
  }
  VyxImageWords words(image, imageSize);
  uint32_t main = 0;
  const char* fault = VyxCharacterAnimation::Resolve(words, VyxConstFile{constFile, constSize}, loadHandle, &main);
  if (fault) {
    if (gVyxFuncs.DebugPrint) gVyxFuncs.DebugPrint("movie \"%s\" rejected: %s\n", file->m_name.c_str(), fault);
    FreeGameData(loadHandle);
  } else {
    file->m_state = kVyxFileResolved;
    file->m_image = image;
    file->m_imageSize = imageSize;
    file->m_main = main;
    file->m_loadHandle = loadHandle;
  }
  // The constant table is needed during Resolve alone and goes back whether the movie was accepted
  // or rejected.
  if (gVyxFuncs.FreeConstantTable) gVyxFuncs.FreeConstantTable(constFile);
}

void VyxLoader::ReleaseData(VyxFile* file) {
  if (file->m_released) return;
  // Set before unloading, which can drop references between movies, so a nested call or a deletion
  // finds the data already dealt with.
  file->m_released = true;
  if (file->IsResolved()) {
    UnloadImage(file);
  } else if (file->m_state == kVyxFileLoading && file->m_loadHandle) {
    FreeGameData(file->m_loadHandle);
    file->m_loadHandle = nullptr;
  }
}

void VyxLoader::CancelPreloadedAnimation(const char* name) {
  VyxSharedPtr<VyxFile> file(findFile(name));
  // Ends the recursion. If A and B import each other, A is released, then B, and the second visit
  // to A returns here.
  if (!file || file->m_released) return;
  // Collected before ReleaseData, because the names are reached through the image that it gives
  // back.
  const std::vector<QelStringC> imports = ImportNames(file.get());
  ReleaseData(file.get());
  // Each record is given back once, so movies that import each other end.
  for (const QelStringC& import : imports) CancelPreloadedAnimation(import);
}
