// Holds only what the holders and the linker need so far.
#pragma once
// Character instances: the per-placement state of a character shown by a holder. A sprite
// instance (also the root instance of a loaded movie) keeps its current frame and whether its
// load events are still to run; its display list comes with the display lists.

#include <cstddef>

struct VyxCharacter;

class VyxCharacterInst {
 public:
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  explicit VyxCharacterInst(VyxCharacter* character) : m_character(character) {}
  virtual ~VyxCharacterInst() = default;
  VyxCharacterInst(const VyxCharacterInst&) = delete;
  VyxCharacterInst& operator=(const VyxCharacterInst&) = delete;

  virtual void PreDestroy() {}
  virtual void DestroyGCPointers() {}
  VyxCharacter* getCharacter() const { return m_character; }

 private:
  VyxCharacter* m_character;
};

class VyxCharacterSpriteInstBase : public VyxCharacterInst {
 public:
  using VyxCharacterInst::VyxCharacterInst;

  int getCurrentFrame() const { return m_currentFrame; }
  void setCurrentFrame(int frame) { m_currentFrame = frame; }
  bool getLoadPending() const { return m_loadPending; }
  void setLoadPending(bool pending) { m_loadPending = pending; }

 private:
  int m_currentFrame = 0;
  bool m_loadPending = false;
};
