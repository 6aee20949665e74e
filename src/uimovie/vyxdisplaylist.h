// Holds only what the holders and their drawing need so far.
#pragma once
// VyxDisplayList: the depth-ordered holders a sprite, button or movie shows, kept through the
// holders' previous and next links in ascending depth (a holder linked in at a depth already
// taken goes before the entries of that depth). The list holds one reference on each entry.
// Drawing walks the entries with the masks among them; frame controls and seeking come with
// the display lists' own work.

#include <cstdint>

#include "uimovie/vyxrenderingcontext.h"

class VyxCIH;
class VyxNativeHash;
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
  // Links `holder` in at `depth` and adds the list's reference to it.
  void insert(int depth, VyxCIH* holder);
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

  // Places a new instance of `character` at `depth` (replacing what is there when `replace`),
  // named `name`, under `parent`; null when the kind has no instance. Sprites and buttons join
  // the scheduler's new-instance list; a button enters its up state.
  // A given colour transform, matrix or clip-action set replaces the holder's; a new sprite gets
  // its initialize and construct clip events (with `fireConstruct`) and its class.
  VyxCIH* placeObject(int depth, VyxCharacter* character, const char* name, VyxCIH* parent, bool replace, int clipDepth,
                      const VyxCXForm* cxform, const VyxMatrix* matrix, float ratio, const void* clipActions = nullptr,
                      bool fireConstruct = true);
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
  // The placement's changes to a holder already on the list.
  static void modifyObject(VyxCIH* holder, const VyxCXForm* cxform, const VyxMatrix* matrix, const void* clipActions,
                           float ratio);
  // Takes a holder off the list: its name leaves its parent's members, then the holder empties.
  void removeObject(VyxCIH* holder);
  void removeObject(int depth);
  // Advances the defined sprite, button and movie entries one frame each, in depth order.
  void tick();
  // Removes every entry; with `force` each is also emptied.
  void clear(bool force);

 private:
  VyxDisplayListState* m_state;
};
