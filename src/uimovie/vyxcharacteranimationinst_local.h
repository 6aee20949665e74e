#pragma once
// VyxCharacterAnimationInst: the root instance of a loaded movie, a sprite instance over the
// movie's main record. It keeps its movie file alive and carries the part of a frame that the
// last update left over.

#include "uimovie/vyxcharacterinst.h"
#include "uimovie/vyxloader.h"

class VyxCharacterAnimationInst : public VyxCharacterSpriteInstBase {
 public:
  explicit VyxCharacterAnimationInst(VyxSharedPtr<VyxFile> file);

  // The script version in the movie's signature.
  int getSwfVersion() const;
  // Empties the movie's display list.
  void PreDestroy() override;

  VyxFile* getFile() const { return m_file.get(); }
  // Drops the file reference ahead of the instance (a zombie's movie is let go first).
  void ReleaseFile() { m_file.reset(); }
  // The frame duration of the movie in milliseconds; 0 once the file is let go.
  unsigned FrameDuration() const;
  unsigned m_remainder = 0;  // milliseconds below one frame left by the last update

 private:
  VyxSharedPtr<VyxFile> m_file;
};
