#pragma once
// VyxCIH: the script value of a placed character (a character-instance holder, type indices 12
// to 19 by kind: 12 shape, 13 sprite, 14 button, 15 text field, 16 static text, 17 morph,
// 18 movie, 19 bare holder). It carries what a placement gives (depth, name, matrix, colour
// transform, parent) and owns the kind's instance record. It is collected, never queued on the
// release vector, and made with a GC-root count of 1.
//
// Procedural properties (_x, _rotation, _alpha ...) are kept in their script units in a block of
// 12 floats made on first use; setting one rebuilds the matrix and colour transform from the
// whole block.

#include <cstdint>

#include "uimovie/qelstring.h"
#include "uimovie/vyxrenderingcontext.h"
#include "uimovie/vyxvalue_local.h"

class VyxNativeHash;
class VyxCharacterInst;
class VyxDisplayList;
class VyxDisplayListState;
struct VyxCharacter;

// Indexes of the procedural block.
enum VyxProceduralProperty : int {
  kVyxPropX = 0,
  kVyxPropY = 1,
  kVyxPropXScale = 2,
  kVyxPropYScale = 3,
  kVyxPropRotation = 6,
  kVyxPropAlpha = 7,
  kVyxPropRed = 8,
  kVyxPropGreen = 9,
  kVyxPropBlue = 10,
  kVyxPropVisible = 11,
  kVyxPropCount = 12,
};

class VyxCIH : public VyxValueGC {
 public:
  // Removal states of holderFlags bits 12-13.
  enum RemovalState : int { kLive = 0, kZombie = 1, kRemoved = 2 };
  // Depths that scripts give are stored above the timeline's.
  static constexpr int kScriptDepthBase = 0x4000;

  // A live holder of kind `type` (12-19) under `parent` (counted; null for a level root), with
  // the identity matrix and colour transform.
  VyxCIH(VyxVirtualFunctionTable_Indices type, VyxCIH* parent, const char* name);
  // Frees the procedural block, empties the holder, leaves its display list unless it is a
  // zombie.
  ~VyxCIH() override;

  // A zombie keeps its last reference: the zombie vector holds it.
  void Release() override;
  // The instance's member table; null for an undefined or bare holder and for one without
  // instance (a sprite or movie holder made without instance keeps a table of its own).
  VyxNativeHash* GetNativeHashVirtual() override;
  bool ContainsNativeHashVirtual() override { return GetNativeHashVirtual() != nullptr; }
  bool getHasClass() override { return (m_holderFlags & kHasClassBit) != 0; }
  void setHasClass(int hasClass) override;
  // The MovieClip members answer these.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;
  int objectMemberSet(VyxValue* self, const QelStringC* name, VyxValue* value) override;
  void PreDestroy() override;
  void DestroyGCPointers() override;
  void RegisterReferences() override;

  // The holder value behind `v`, or null when `v` is not a holder.
  static VyxCIH* FromValue(VyxValue* v);

  VyxCIH* getParent() const { return m_parent; }
  const QelStringC& getName() const { return m_name; }
  void setName(const char* name) { m_name = QelStringC(name); }
  // The nearest defined movie (18) or bare holder (19) from this holder up; null when none.
  VyxCIH* getRootAnimation();

  // The character record its character instance shows; null when the clip has no character
  // instance (it was unloaded).
  VyxCharacter* getCharacter() const { return m_character; }
  void setCharacter(VyxCharacter* character) { m_character = character; }
  // The character instance the holder owns; null when it has none.
  VyxCharacterInst* getInstance() const { return m_instance; }
  // Takes ownership of `instance` (destroying the one it had) and shows its character.
  void setInstance(VyxCharacterInst* instance);
  // A kind change (12-19); a sprite or movie holder without instance gets its own member table.
  void setType(VyxVirtualFunctionTable_Indices type);
  int getDepth() const { return m_depth; }
  void setDepth(int depth) { m_depth = depth; }
  // Moves the holder under `parent` (counted; null for a level root).
  void setParent(VyxCIH* parent);
  VyxCIH* getNext() const { return m_next; }
  VyxCIH* getPrev() const { return m_prev; }
  // The display-list state the holder is linked into; null when it is on none.
  VyxDisplayListState* getList() const { return m_list; }
  int getCreationFrame() const { return m_creationFrame; }
  void setCreationFrame(int frame) { m_creationFrame = frame; }

  VyxMatrix& getMatrix() { return m_matrix; }
  void setMatrix(const VyxMatrix& matrix) { m_matrix = matrix; }
  VyxCXForm& getCXForm() { return m_cxform; }
  void setCXForm(const VyxCXForm& cxform) { m_cxform = cxform; }
  // The instance's clip depth; -1 without an instance.
  int getClipDepth() const;
  // The child display list of a sprite or movie, or the state list of a button; null otherwise.
  VyxDisplayList* getDisplayList() const;

  // The procedural block, made from the matrix and colour transform when it does not exist.
  void setupProceduralProperty();
  // Index `index` of the block, which must exist.
  float getProceduralProperty(int index) const { return m_procedural[index]; }
  bool hasProceduralBlock() const { return m_procedural != nullptr; }
  // Stores `value` at `index` (0-11) and rebuilds the transforms from the block; `changed`
  // becomes the procedural-change bit (a script moved the holder).
  void setProceduralProperty(int index, float value, bool changed);
  bool getProceduralChanged() const { return (m_holderFlags & kProceduralBit) != 0; }

  // Left and top 1e9, right and bottom -1e9, grown by the holder's bounds in its parent's space:
  // an empty holder gives left > right.
  void getBoundingRect(VyxRect* rect);
  // Widens `rect` by this holder's bounds under its matrix; nothing for a bare holder.
  void _getBoundingRect(VyxRenderingContext* context, VyxRect* rect);
  // Draws the instance (its matrix and colour transform are already applied); nothing when
  // hidden.
  void render(VyxRenderingContext* context, const void* clipTransform, VyxMaskRenderOperation operation);

  // Queues or runs the clip events of `eventFlags` (one flag): the placement's clip actions, and
  // with `withMethods` the handler members. True when anything was queued or run.
  bool queueClipEvents(uint32_t eventFlags, uint32_t input, bool withMethods);
  // Advances a sprite or movie one frame and queues its events; a button's state list ticks.
  void tick();
  // Goes to `frame` (0-based); nothing below 0, at or past the frame count, or on the current
  // frame.
  void jumpToFrame(int frame);
  // A button shows the children of `state` (1 up, 2 over, 4 down, 8 hit test); nothing when it
  // is in that state already.
  void gotoState(uint32_t state);
  // Gives a placed sprite or movie its class: the one registered under the name that its movie
  // exports its character as.
  void associateInstToClass();
  // Taken off its display list: emptied with unload events; a holder that scripts still use
  // reads as undefined from now on. Releases the list's reference.
  void Remove();
  // Empties the holder: its instance is destroyed, or, for a movie other than level 0's that
  // scripts still use, the holder becomes a zombie on the zombie vector and keeps it. Nothing
  // for a zombie or an undefined holder.
  void ClearCIH(bool runUnload);

  int getRemovalState() const { return (m_holderFlags >> kRemovalShift) & 3; }
  void setRemovalState(int state);
  unsigned getZombieCount() const { return m_zombieCount; }
  void incZombieCount() { ++m_zombieCount; }
  // The zombies nobody uses any more go when a count reaches 0.
  void decZombieCount();
  // Destroys the character instance (the holder's GC-root count becomes 0): PreDestroy,
  // DestroyGCPointers, then its destructor.
  void DestroyInstance();

  // A member of this clip changed: the event-method bindings of its instance follow it.
  void updateObjectMethods(const QelStringC* name, int removing);

 private:
  friend class VyxDisplayListState;
  friend class VyxDisplayList;

  // The zombie test of emptying: true when the holder went onto the zombie vector.
  bool BecomesZombie();
  bool IsTimeline() const;
  void RebuildFromProcedural();
  void RenderCustomControl(VyxRenderingContext* context, VyxMaskRenderOperation operation);
  void RunClipActionNow(const unsigned char* stream, uint32_t eventFlags);
  void QueueEventMethods(uint32_t eventFlags, uint32_t input);
  void RunUnloadMember();
  void LeaveSchedulerSets();

  static constexpr int kRemovalShift = 12;
  static constexpr uint16_t kRemovalMask = 3u << kRemovalShift;
  static constexpr uint16_t kHasClassBit = 1u << 14;
  static constexpr uint16_t kProceduralBit = 1u << 15;

  int m_depth = 0;
  QelStringC m_name;
  VyxMatrix m_matrix{1, 0, 0, 1, 0, 0};
  VyxCXForm m_cxform{{1, 1, 1, 1}, {0, 0, 0, 0}};
  float* m_procedural = nullptr;
  VyxCIH* m_parent;
  VyxCharacterInst* m_instance = nullptr;
  VyxCIH* m_prev = nullptr;
  VyxCIH* m_next = nullptr;
  VyxDisplayListState* m_list = nullptr;  // the state this holder is linked into
  int m_creationFrame = -1;
  uint16_t m_zombieCount = 0;
  uint16_t m_holderFlags = 0;
  VyxCharacter* m_character = nullptr;
  VyxNativeHash* m_members = nullptr;  // only for a sprite or movie holder made without instance
};
