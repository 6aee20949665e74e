#pragma once
// VyxDisplayList: the depth-ordered holders a sprite, button or movie shows (and, for the
// scheduler's root list, the levels), kept through the holders' previous and next links in
// ascending depth (a holder linked in at a depth already taken goes before the entries of that
// depth). The list holds one reference on each entry. Depths 0 to 16383 belong to the timeline;
// scripts place above them, and a frame jump leaves those in place.
//
// The head of the entries is the state itself: a previous link of null stands for it, so no
// value is made that never shows anything.

#include <cstdint>

#include "uimovie/vyxrenderingcontext.h"
#include "uimovie/vyxvalue_local.h"

class VyxCIH;
class VyxCharacterInst;
class VyxNativeHash;
class QelStringC;
class VyxPseudoDisplayList;
struct VyxPseudoCIH_t;
struct VyxCharacter;
struct VyxRect;
class VyxValue;

class VyxDisplayListState {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  VyxDisplayListState() = default;
  VyxDisplayListState(const VyxDisplayListState&) = delete;
  VyxDisplayListState& operator=(const VyxDisplayListState&) = delete;

  VyxCIH* First() const { return m_first; }
  // The entry at exactly `depth`, or null.
  VyxCIH* findInst(int depth) const;
  // With a `name`, the first undefined entry (one scripts keep after it left the stage) named
  // exactly `name`; otherwise, or when none is, the entry at exactly `depth` (null when none).
  // `previous`: the entry after which `depth` belongs, null for the head.
  void findInst(int depth, const QelStringC* name, VyxCIH** previous, VyxCIH** found) const;
  // A new holder of `type` owning `instance` (empty name, identity transforms, no parent),
  // linked in at `depth`.
  VyxCIH* insert(int depth, VyxVirtualFunctionTable_Indices type, VyxCharacterInst* instance);
  // Links `holder` (on no list) in at `depth` and adds the list's reference to it.
  void insert(int depth, VyxCIH* holder);
  // Links `holder` (on no list) after `after` (null: first) and adds the list's reference to it.
  void insert(VyxCIH* after, VyxCIH* holder);
  // Unlinks `holder` (no reference change); nothing when it is not on this list.
  void remove(VyxCIH* holder);
  void RegisterReferences() const;

 private:
  VyxCIH* m_first = nullptr;
};

class VyxDisplayList {
 public:
  // Masks active at once while one list is drawn; a further one is not drawn, nor what it covers.
  static constexpr int kMaxMasks = 32;

  VyxDisplayList();
  // Empties the list without a force (each entry removed with its unload events).
  ~VyxDisplayList();
  VyxDisplayList(const VyxDisplayList&) = delete;
  VyxDisplayList& operator=(const VyxDisplayList&) = delete;

  // Null after PreDestroy.
  VyxDisplayListState* getState() const { return m_state; }
  // Empties the list and lets go of its state.
  void PreDestroy();

  // Draws every entry in depth order; a mask (clip depth 0 or more) is written with operation 1
  // and released with operation -1 once the entries it covers are drawn.
  void render(VyxRenderingContext* context, VyxMaskRenderOperation operation) const;
  // Widens `rect` by every defined entry that is neither a bare holder nor a mask.
  void _getBoundingRect(VyxRenderingContext* context, VyxRect* rect) const;
  // Draws one holder under its matrix and colour transform.
  static void _drawCharacterInst(VyxRenderingContext* context, VyxCIH* holder, VyxMaskRenderOperation operation);

  // Places `character` at `depth` under `parent`, or changes `existing` when given. Without
  // `existing`, instantiateCharacter gives the holder (a defined one already at the depth is
  // kept without `replace`); null when it gives none. A given colour transform, matrix or
  // clip-action set replaces the holder's, a morph takes `ratio`. A new instance joins the set
  // caches (a sprite with its initialize and construct events), takes the members of a defined
  // `initObject` as variables when it is a sprite or movie, and gets its registered class.
  VyxCIH* placeObject(VyxCIH* existing, int depth, VyxCharacter* character, const char* name, VyxCIH* parent,
                      bool replace, int clipDepth, const VyxCXForm* cxform, const VyxMatrix* matrix,
                      const void* clipActions, float ratio, VyxValue* initObject = nullptr);
  // Finds or makes the holder for a placement: a defined entry found at `depth` is kept (unless
  // `replace`, which removes it), an undefined entry named `name` is revived with the new
  // instance, else a new holder is made. Null (nothing placed) for a character without an
  // instance kind. `isNew` tells whether an instance was made.
  VyxCIH* instantiateCharacter(int depth, VyxCharacter* character, const char* name, VyxCIH* parent, bool replace,
                               int clipDepth, bool* isNew);
  // Places a pseudo entry's character under `holder`, replacing what is at its depth; the new
  // holder's creation frame is the entry's.
  VyxCIH* placeObject(VyxPseudoCIH_t* entry, VyxCIH* holder);

  // Merges the pseudo list of a jump into this list: entries that belong at the target frame
  // stay (their transforms refreshed unless a script moved them), missing ones are made, and,
  // going back, ones that no longer belong go. Depths above 16383 stay untouched.
  void mergeState(VyxPseudoDisplayList& pseudoList, VyxNativeHash* members, bool forward);
  void AddToDisplayList(VyxNativeHash* members, VyxPseudoCIH_t* entry, VyxCIH* holder);
  void RemoveFromDisplayList(VyxNativeHash* members, VyxCIH* holder);
  void ReplaceDisplyListItem(VyxNativeHash* members, VyxCIH* old, VyxPseudoCIH_t* entry, VyxCIH* holder);
  // A new instance joins the scheduler's sets: a button its button set; a sprite not yet in the
  // key-event set gets its initialize and construct events (with `fireConstruct`) and joins that
  // set when its clip actions react to keys.
  static void _addToSetCaches(VyxCIH* holder, bool fireConstruct);
  // Takes a holder off the list: its name leaves its parent's members, then the holder empties.
  void removeObject(VyxCIH* holder);
  void removeObject(int depth);
  // Removes the entry at the holder's depth.
  void removeClonedObject(VyxCIH* holder);
  // Advances the defined sprite, button and movie entries one frame each, in depth order.
  void tick();
  // Removes every entry; with `force` each is also emptied.
  void clear(bool force);

 private:
  VyxDisplayListState* m_state;
};
