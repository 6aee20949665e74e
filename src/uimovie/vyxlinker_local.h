#pragma once
// The linker: which holder waits for which movie. A load names a movie and a target; once the
// loader announces the movie, the next linker update creates the movie's root instance in every
// target waiting for it.

#include <cstddef>

#include "uimovie/vyxloader.h"

class VyxCIH;

// One placement, pending or done. The target is not counted: a holder cancels its entry when it
// goes.
class VyxLinkerThingy {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  VyxLinkerThingy(VyxSharedPtr<VyxFile> file, VyxCIH* target);

  int m_refCount = 0;
  VyxSharedPtr<VyxFile> m_file;
  VyxCIH* m_target;
  bool m_placed = false;
};
int VyxSharedPtrIncRef(VyxLinkerThingy* entry);
int VyxSharedPtrDecRef(VyxLinkerThingy* entry);
void VyxSharedPtrDelete(VyxLinkerThingy* entry);

class VyxLinker {
 public:
  // Null when the runtime's allocator has no room: the object is then not made.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block, size_t size);

  VyxLinker() = default;
  ~VyxLinker();
  VyxLinker(const VyxLinker&) = delete;
  VyxLinker& operator=(const VyxLinker&) = delete;

  // Starts or replaces the movie shown by the holder that `targetName` names from level 0; an
  // empty movie name only empties it. A target that scripts still use as a zombie is replaced
  // by a fresh holder in its place.
  void Load(const char* movieName, const char* targetName);
  // Announces a linked movie to the next update, once.
  void Notify(VyxFile* file);
  // Polls the loader, then places every announced movie in the targets waiting for it.
  void Update();
  // The targets waiting for `newFile` (a duplicate of `existingFile`) wait for `existingFile`.
  void SwapOut(VyxFile* newFile, VyxFile* existingFile);
  // Forgets the first entry that targets `holder`.
  void CancelLoad(VyxCIH* holder);

  // The entry that targets `holder`, or null.
  VyxLinkerThingy* EntryFor(const VyxCIH* holder) const;
  int EntryCount() const;
  int NotificationCount() const { return m_noteCount; }
  VyxFile* NotificationAt(int index) const { return m_notes[index].get(); }

 private:
  struct Node {
    VyxSharedPtr<VyxLinkerThingy> entry;
    Node* next;
  };
  void AddEntry(VyxSharedPtr<VyxFile> file, VyxCIH* target);
  void RemoveEntryFor(const VyxCIH* holder);
  VyxCIH* ReplaceZombie(VyxCIH* old);
  void PlaceWaiting(VyxFile* file);
  void Place(VyxLinkerThingy* entry);
  void ClearNotifications();

  Node* m_head = nullptr;
  int m_noteCount = 0;
  int m_noteCapacity = 2;
  VyxSharedPtr<VyxFile>* m_notes = m_inlineNotes;
  VyxSharedPtr<VyxFile> m_inlineNotes[2];
};

extern VyxLinker* gpLinker;
