/*
 * Reads a loaded movie's script version and frame duration from its file image, with fixed
 * fallbacks of 6 and 0 when the file is gone or unresolved.
 */
#include "uimovie/vyxcharacteranimationinst_local.h"

#include <utility>

#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcharacteranimation.h"

// The base is built before m_file, so file is still whole when its main character is read.
VyxCharacterAnimationInst::VyxCharacterAnimationInst(VyxSharedPtr<VyxFile> file)
    : VyxCharacterSpriteInstBase(reinterpret_cast<VyxCharacter*>(file->GetMainCharacter())), m_file(std::move(file)) {}

int VyxCharacterAnimationInst::getSwfVersion() const {
  return m_file && m_file->IsResolved() ? VyxCharacterAnimation::SignatureVersion(m_file->Image()) : 6;
}

void VyxCharacterAnimationInst::PreDestroy() { VyxCharacterSpriteInstBase::PreDestroy(); }

unsigned VyxCharacterAnimationInst::FrameDuration() const {
  if (!m_file || !m_file->IsResolved()) return 0;
  return m_file->Image().Stored(m_file->m_main + kVyxMovieFrameDuration);
}
