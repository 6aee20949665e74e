#pragma once
// Character instances: the per-placement state of a character that a holder shows, one class per
// kind (shape, sprite, button, edit text, static text, morph; the movie root is
// VyxCharacterAnimationInst). Records come from slot 0 and go back through slot 2 with their
// size. Their teardown is PreDestroy, DestroyGCPointers, then the destructor, in that order.

#include <cstddef>
#include <cstdint>

#include "uimovie/vyxdisplaylist_local.h"
#include "uimovie/vyxtransforms.h"

struct VyxCharacter;
class VyxCIH;
class VyxNativeHash;
class VyxValue;
class QelStringC;

// Clip-event flags of clip-action records and of the events that clips receive.
enum VyxClipEventFlags : uint32_t {
  kVyxEventLoad = 0x1,
  kVyxEventEnterFrame = 0x2,
  kVyxEventUnload = 0x4,
  kVyxEventMouseMove = 0x8,
  kVyxEventMouseDown = 0x10,
  kVyxEventMouseUp = 0x20,
  kVyxEventKeyDown = 0x40,
  kVyxEventKeyUp = 0x80,
  kVyxEventData = 0x100,
  kVyxEventInitialize = 0x200,
  kVyxEventPress = 0x400,
  kVyxEventRelease = 0x800,
  kVyxEventReleaseOutside = 0x1000,
  kVyxEventRollOver = 0x2000,
  kVyxEventRollOut = 0x4000,
  kVyxEventDragOver = 0x8000,
  kVyxEventDragOut = 0x10000,
  kVyxEventKeyPress = 0x20000,
  kVyxEventConstruct = 0x40000,
  kVyxEventMouseWheel = 0x80000,
};

class VyxCharacterInst {
 public:
  // The MovieClip method objects, made on their first lookup and kept for the runtime's life.
  static constexpr int kMethodCount = 27;
  static VyxValue* spMethods[kMethodCount];

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  explicit VyxCharacterInst(VyxCharacter* character) : m_character(character) {}
  VyxCharacterInst(const VyxCharacterInst&) = delete;
  VyxCharacterInst& operator=(const VyxCharacterInst&) = delete;

  // The instance of `character`'s kind for a holder under `parent`, or null for a kind that is
  // never placed (font, sound, bitmap, movie) and for a character outside every image.
  static VyxCharacterInst* Create(VyxCharacter* character, VyxCIH* parent);
  // Holder type index (12-18) of a character kind; 0 for a kind that is never placed.
  static uint32_t HolderTypeFor(uint32_t kind);
  // Releases the MovieClip method objects (the runtime's shutdown).
  static void CleanNativeFunctions();

  virtual void PreDestroy() {}
  // Destroys `members` when there is one.
  virtual ~VyxCharacterInst();
  // Releases the values of `members`; `destroyed` becomes 1.
  virtual void DestroyGCPointers();

  VyxCharacter* getCharacter() const { return m_character; }
  void setCharacter(VyxCharacter* character) { m_character = character; }
  VyxNativeHash* getMembers() const { return m_members; }

  int32_t m_clipDepth = -1;      // the greatest depth this instance masks; -1: no mask
  int32_t m_creationFrame = -1;  // the parent timeline's frame at placement; -1 without one
  int32_t m_destroyed = 0;

 protected:
  VyxCharacter* m_character;
  VyxNativeHash* m_members = nullptr;  // sprites and movies only
};

// What a sprite and a movie root share: the frame counter, the flags, the clip actions of the
// placement, the child display list and the member table.
class VyxCharacterSpriteInstBase : public VyxCharacterInst {
 public:
  enum SpriteFlags : uint32_t {
    kPlaying = 0x40,
    kLoadPending = 0x80,
    kCustomRenderMask = 0x30,  // 0 not yet known, 1 custom control, 2 ordinary sprite
    kCustomRenderShift = 4,
  };
  static constexpr int kEventMemberFirst = 200;
  static constexpr int kEventMemberLast = 217;

  // Current frame -1, playing, a member table whose __proto__ is the MovieClip prototype.
  explicit VyxCharacterSpriteInstBase(VyxCharacter* character);
  // Frees a script-created clip's own character record; the child list empties.
  ~VyxCharacterSpriteInstBase() override;
  // The child display list empties.
  void PreDestroy() override;

  // A member was set (removing 0) or removed on the clip of `holder`: setting an event member
  // enters the holder into the scheduler's key-event set, once.
  void updateObjectMethods(const QelStringC* name, VyxCIH* holder, int removing);
  // The MovieClip member number of an event member name (200-217, letter case as written), or 0.
  static int EventMemberNumber(const QelStringC* name);

  // A new empty sprite record (kind 5, no frames) owned by the movie `owner`, from slot 0: the
  // character of a clip that scripts create.
  static VyxCharacter* NewScriptCharacter(VyxCharacter* owner);
  // Marks this clip as script-created, owning `character`.
  void TakeScriptCharacter(VyxCharacter* character);
  // A copy of a script-created clip takes a record of its own, so each copy frees only its own.
  void CopyScriptCreatedFrom(const VyxCharacterSpriteInstBase& source);

  int getCurrentFrame() const { return m_currentFrame; }
  void setCurrentFrame(int frame) { m_currentFrame = frame; }
  bool getLoadPending() const { return (m_spriteFlags & kLoadPending) != 0; }
  void setLoadPending(bool pending) { SetFlag(kLoadPending, pending); }
  bool isPlaying() const { return (m_spriteFlags & kPlaying) != 0; }
  void setPlaying(bool playing) { SetFlag(kPlaying, playing); }
  int CustomRenderState() const { return int((m_spriteFlags & kCustomRenderMask) >> kCustomRenderShift); }
  void SetCustomRenderState(int state) {
    m_spriteFlags =
        (m_spriteFlags & ~uint32_t(kCustomRenderMask)) | (uint32_t(state) << kCustomRenderShift & kCustomRenderMask);
  }
  VyxDisplayList& getDisplayList() { return m_displayList; }

  int32_t m_currentFrame = -1;
  uint32_t m_spriteFlags = kPlaying;
  const void* m_clipActions = nullptr;  // the placement's clip-action set in its image, or null
  int32_t m_queuedFrame = 0;
  int32_t m_scriptCreated = 0;

 private:
  void SetFlag(uint32_t flag, bool on) { m_spriteFlags = on ? (m_spriteFlags | flag) : (m_spriteFlags & ~flag); }

  VyxDisplayList m_displayList;
};

class VyxCharacterSpriteInst final : public VyxCharacterSpriteInstBase {
 public:
  using VyxCharacterSpriteInstBase::VyxCharacterSpriteInstBase;
};

class VyxCharacterButtonInst final : public VyxCharacterInst {
 public:
  enum ButtonState : uint32_t { kUp = 1, kOver = 2, kDown = 4, kHitTest = 8 };

  using VyxCharacterInst::VyxCharacterInst;
  // The state's display list empties.
  void PreDestroy() override;

  // A handler member was set or removed: its button event flag follows it. Names are compared
  // without regard to letter case.
  void updateObjectMethods(const QelStringC* name, VyxCIH* holder, int removing);
  // The button event flag of a handler name, or 0.
  static uint32_t HandlerFlag(const QelStringC* name);

  VyxDisplayList& getDisplayList() { return m_displayList; }

  uint32_t m_buttonHandlers = 0;
  uint32_t m_buttonState = 0;  // 0 before the first state change

 private:
  VyxDisplayList m_displayList;
};

class VyxCharacterShapeInst final : public VyxCharacterInst {
 public:
  using VyxCharacterInst::VyxCharacterInst;
};

class VyxCharacterStaticTextInst final : public VyxCharacterInst {
 public:
  using VyxCharacterInst::VyxCharacterInst;
};

class VyxCharacterMorphInst final : public VyxCharacterInst {
 public:
  using VyxCharacterInst::VyxCharacterInst;
  float m_ratio = 0;  // 0 start shape, 1 end shape
};

// Drawing and measuring one instance by its kind, under the holder's transforms already applied.
void VyxDrawInstance(VyxRenderingContext* context, VyxCIH* holder, VyxMaskRenderOperation operation);
void VyxInstanceBounds(VyxRenderingContext* context, VyxCIH* holder, VyxRect* rect);
