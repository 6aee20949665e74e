/*
 * Connects movie files with the holders that are to show them. Load empties a target and records
 * an entry for it. Files that are ready gather in a small notification array, either from the
 * loader or straight from Load when the movie is already linked. Update polls the loader, places
 * the waiting entries of the announced files, clears the announcements and then runs the pool's
 * actions. A placed entry stays in the list with its flag set, and so keeps its reference on the
 * file until the holder is loaded again or cancelled.
 */
#include "uimovie/vyxlinker_local.h"

#include <new>
#include <utility>

#include "uimovie/nativehash.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxcharacteranimationinst_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxdisplaylist_local.h"

VyxLinker* gpLinker = nullptr;

void GlobalNotificationFunction(VyxFile* file) {
  if (gpLinker) gpLinker->Notify(file);
}

void* VyxLinkerThingy::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxLinkerThingy::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }
void* VyxLinker::operator new(size_t size) noexcept { return gVyxFuncs.memAlloc(unsigned(size)); }
void VyxLinker::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

VyxLinkerThingy::VyxLinkerThingy(VyxSharedPtr<VyxFile> file, VyxCIH* target)
    : m_file(std::move(file)), m_target(target) {}

int VyxSharedPtrIncRef(VyxLinkerThingy* entry) { return ++entry->m_refCount; }
int VyxSharedPtrDecRef(VyxLinkerThingy* entry) { return --entry->m_refCount; }
void VyxSharedPtrDelete(VyxLinkerThingy* entry) { delete entry; }

VyxLinker::~VyxLinker() {
  while (m_head) {
    Node* node = m_head;
    m_head = node->next;
    // Nodes are built by placement new in memory from the runtime's allocator, so the destructor,
    // which drops the entry's reference, and the free are separate steps.
    node->~Node();
    gVyxFuncs.memFree(node);
  }
  ClearNotifications();
  // ClearNotifications has left every slot null, so a grown array can be freed without running
  // destructors. The inline array is a member and must not be freed.
  if (m_notes != m_inlineNotes) gVyxFuncs.memFree(m_notes);
}

// Puts the entry at the head without looking for an older one. Load and SwapOut remove the
// holder's entry first, which keeps a holder to one entry.
void VyxLinker::AddEntry(VyxSharedPtr<VyxFile> file, VyxCIH* target) {
  VyxSharedPtr<VyxLinkerThingy> entry(new VyxLinkerThingy(std::move(file), target));
  m_head = new (gVyxFuncs.memAlloc(sizeof(Node))) Node{std::move(entry), m_head};
}

void VyxLinker::RemoveEntryFor(const VyxCIH* holder) {
  // Walks the links rather than the nodes, so removing the head needs no special case.
  for (Node** link = &m_head; *link; link = &(*link)->next) {
    Node* node = *link;
    if (node->entry->m_target != holder) continue;
    *link = node->next;
    node->~Node();
    gVyxFuncs.memFree(node);
    return;
  }
}

VyxLinkerThingy* VyxLinker::EntryFor(const VyxCIH* holder) const {
  for (Node* node = m_head; node; node = node->next) {
    if (node->entry->m_target == holder) return node->entry.get();
  }
  return nullptr;
}

int VyxLinker::EntryCount() const {
  int count = 0;
  for (Node* node = m_head; node; node = node->next) ++count;
  return count;
}

void VyxLinker::CancelLoad(VyxCIH* holder) { RemoveEntryFor(holder); }

void VyxLinker::Notify(VyxFile* file) {
  for (int i = 0; i < m_noteCount; ++i) {
    if (m_notes[i].get() == file) return;
  }
  if (m_noteCount == m_noteCapacity) {
    const int grown = m_noteCapacity * 2;
    auto* notes = static_cast<VyxSharedPtr<VyxFile>*>(gVyxFuncs.memAlloc(unsigned(sizeof(*m_notes) * size_t(grown))));
    // The new memory is raw, and move assignment first resets the slot it writes to. The slots
    // must therefore be constructed as null pointers before anything is moved in.
    for (int i = 0; i < grown; ++i) new (&notes[i]) VyxSharedPtr<VyxFile>();
    for (int i = 0; i < m_noteCount; ++i) notes[i] = std::move(m_notes[i]);
    if (m_notes != m_inlineNotes) {
      // A heap array needs its slots destroyed by hand. Inline slots are left null by the moves
      // and end with the linker.
      for (int i = 0; i < m_noteCapacity; ++i) m_notes[i].~VyxSharedPtr();
      gVyxFuncs.memFree(m_notes);
    }
    m_notes = notes;
    m_noteCapacity = grown;
  }
  m_notes[m_noteCount++] = VyxSharedPtr<VyxFile>(file);
}

void VyxLinker::ClearNotifications() {
  while (m_noteCount > 0) m_notes[--m_noteCount].reset();
}

void VyxLinker::SwapOut(VyxFile* newFile, VyxFile* existingFile) {
  Notify(existingFile);
  VyxCIH* holder = nullptr;
  for (Node* node = m_head; node; node = node->next) {
    if (node->entry->m_file.get() != newFile) continue;
    holder = node->entry->m_target;
    break;
  }
  if (!holder) return;
  // The replacement entry starts with m_placed false, so the existing file, announced above, is
  // placed in the holder by an update. Removing the old entry drops its reference on the new file,
  // which CompleteLoad pins for this reason.
  RemoveEntryFor(holder);
  AddEntry(VyxSharedPtr<VyxFile>(existingFile), holder);
}

// A fresh bare holder takes the place of `old`, which scripts keep as a zombie showing its movie.
VyxCIH* VyxLinker::ReplaceZombie(VyxCIH* old) {
  if (VyxLinkerThingy* entry = EntryFor(old)) {
    if (entry->m_file->m_state != kVyxFileShownByZombie) {
      // The zombie's instance keeps the file; the zombie update sets it back to linked.
      entry->m_file->m_state = kVyxFileShownByZombie;
      RemoveEntryFor(old);
    }
  }
  VyxCIH* parent = old->getParent();
  auto* fresh = new VyxCIH(kVyxTypeCIHBare, parent, old->getName().c_str());
  fresh->setDepth(old->getDepth());
  if (parent) {
    VyxNativeHash* members = parent->GetNativeHashVirtual();
    // The name now leads scripts to the fresh holder. A holder without a name has no member to
    // redirect.
    if (members && old->getName().GetLength()) members->Set(&old->getName(), fresh);
    old->setParent(nullptr);
  }
  // The fresh holder takes the old one's place among its neighbours (the parent's display list,
  // or the root display list for a level); the list's reference on the old holder stays with the
  // zombie vector.
  if (VyxDisplayListState* list = old->getList()) {
    // The neighbour must be read before the removal, since it marks the place where the fresh
    // holder goes in.
    VyxCIH* previous = old->getPrev();
    list->remove(old);
    list->insert(previous, fresh);
  }
  return fresh;
}

void VyxLinker::Load(const char* movieName, const char* targetName) {
  VyxValue* level0 = _VyxGetAnimationAtLevel(0);
  if (!level0 || !targetName) return;
  const QelStringC name(targetName);
  VyxCIH* target = VyxCIH::FromValue(gVyxActionInterpreter.getVariable(level0, level0, &name, 1, 1, 0));
  if (!target || target->isUndefined()) return;
  VyxSharedPtr<VyxFile> file;
  if (movieName && movieName[0] && gpLoader) {
    // The loader announces a file just once, when it links it. A movie that is already linked must
    // be announced here, or its new entry would go on waiting; any other movie is announced by the
    // loader later.
    file = gpLoader->IsLoaded(movieName);
    if (file) {
      Notify(file.get());
    } else {
      file = gpLoader->Load(movieName);
    }
  }
  // The file reference is taken before the target is cleared and its old entry removed, so
  // reloading the same movie does not delete its record in between.
  target->ClearCIH(true);
  // Tested after ClearCIH, which may leave the target a zombie, and before RemoveEntryFor, because
  // ReplaceZombie still looks up the old holder's entry.
  if (target->getRemovalState() == VyxCIH::kZombie) target = ReplaceZombie(target);
  target->setInstance(nullptr);
  target->setType(kVyxTypeCIHBare);
  RemoveEntryFor(target);
  if (file) AddEntry(std::move(file), target);
}

void VyxLinker::Place(VyxLinkerThingy* entry) {
  // Set before anything else, so the early return for a zombie target also counts as done.
  // Otherwise PlaceWaiting would find the same entry again without end.
  entry->m_placed = true;
  VyxCIH* target = entry->m_target;
  target->ClearCIH(true);
  // A target that became a zombie meanwhile keeps the movie it shows.
  if (target->getRemovalState() == VyxCIH::kZombie || target->isUndefined()) return;
  auto* instance = new VyxCharacterAnimationInst(entry->m_file);
  // The first movie placed while the version is 0 decides it; later ones leave a nonzero version
  // alone.
  if (VyxGetSwfVersion() == 0) VyxSetSwfVersion(instance->getSwfVersion());
  target->setInstance(instance);
  target->setType(kVyxTypeCIHMovie);
  target->setIsDefined(1);
  instance->setCurrentFrame(-1);
  instance->setLoadPending(true);
  target->tick();
  if (gVyxFuncs.LoadAnimationCompleted) {
    gVyxFuncs.LoadAnimationCompleted(entry->m_file->m_name.c_str(), target->getName().c_str());
  }
}

void VyxLinker::PlaceWaiting(VyxFile* file) {
  // Placing can run scripts that change the list: each placement starts again from the head,
  // which finds the next entry still waiting (newest first).
  for (bool placed = true; placed;) {
    placed = false;
    for (Node* node = m_head; node; node = node->next) {
      if (node->entry->m_file.get() != file || node->entry->m_placed) continue;
      // A script run by the placement may load something else into this target and remove the
      // entry from the list. This counted copy keeps the entry, and the file name Place reports at
      // its end, alive.
      VyxSharedPtr<VyxLinkerThingy> entry = node->entry;
      Place(entry.get());
      placed = true;
      break;
    }
  }
}

void VyxLinker::Update() {
  // Polling first lets a movie that links now be placed in this same update.
  if (gpLoader) gpLoader->Update();
  const bool announced = m_noteCount > 0;
  for (int i = 0; i < m_noteCount; ++i) {
    // The array may grow and move while scripts run, so the file is held by a copy instead of a
    // reference into it. The count is read again on each pass, so a file newly announced during
    // placing is reached too.
    VyxSharedPtr<VyxFile> file = m_notes[i];
    PlaceWaiting(file.get());
  }
  if (announced) ClearNotifications();
  if (gpPool) gpPool->runActions();
}
