/*
 * Gives scripts a Sound object whose attachSound picks a sound from its movie's export list and
 * whose start passes it to the host's startSound callback. The constructor fixes the movie once,
 * from the creating clip's character; attachSound and start both ask LoadedMovie and do nothing
 * without a resolved, unreleased file. start also needs an earlier attachSound that found a sound.
 * Scripts reach the methods through objectMemberLookup.
 */
#include "uimovie/vyxsound_local.h"

#include <strings.h>

#include <cstring>

#include "uimovie/memberindex_local.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxnativefunction_local.h"

VyxNativeFunction* VyxSound::psMethod_attachSound = nullptr;
VyxNativeFunction* VyxSound::psMethod_start = nullptr;
VyxNativeFunction* VyxSound::psMethod_stop = nullptr;

namespace {

// The numbers are positions in kMethods counted from 1: "start" has 2 and takes kMethods[1], so
// both tables must change together.
constexpr VyxMemberIndexEntry kSoundMembers[] = {{"attachSound", 1}, {"start", 2}, {"stop", 3}};
constexpr VyxMemberIndex sSoundMembers(kSoundMembers);

// By member number, from 1.
const VyxMethodSlot kMethods[] = {
    {&VyxSound::psMethod_attachSound, VyxSound::sMethod_attachSound},
    {&VyxSound::psMethod_start, VyxSound::sMethod_start},
    {&VyxSound::psMethod_stop, VyxSound::sMethod_stop},
};

VyxSound* AsSound(VyxValue* v) {
  return v && !v->isUndefined() && v->getVtblIndex() == kVyxTypeSound ? static_cast<VyxSound*>(v) : nullptr;
}

// The export name at `name` when the whole text lies inside the movie's image; null otherwise.
const char* ImageText(const VyxFile* movie, const char* name) {
  // With a 100-byte image, a name at offset 98 passes only if byte 98 or 99 is zero; without that
  // test the strcasecmp in attachSound could read past the image.
  const unsigned char* begin = movie->m_image;
  const unsigned char* end = begin + movie->m_imageSize;
  const auto* at = reinterpret_cast<const unsigned char*>(name);
  if (!name || at < begin || at >= end) return nullptr;
  return std::memchr(at, 0, size_t(end - at)) ? name : nullptr;
}

}  // namespace

const VyxMemberIndexEntry* SoundMembersIndex::in_word_set(const char* name, unsigned int length) {
  return sSoundMembers.in_word_set(name, length);
}

VyxSound::VyxSound(VyxValue* instance) : VyxObject(kVyxTypeSound, 8) {
  VyxCIH* holder = VyxCIH::FromValue(instance);
  const VyxCharacter* character = holder ? holder->getCharacter() : nullptr;
  // Without a character or a loader m_movie stays empty, and attachSound and start then return
  // early for the object's whole life.
  if (character && gpLoader) m_movie = VyxSharedPtr<VyxFile>(gpLoader->FileHolding(character));
}

VyxValue* VyxSound::objectMemberLookup(VyxValue* self, const QelStringC* name) {
  if (!self || !name) return nullptr;
  const VyxMemberIndexEntry* entry = SoundMembersIndex::in_word_set(name->c_str(), name->GetLength());
  return entry ? kMethods[entry->number - 1].Get() : nullptr;
}

void VyxSound::CleanNativeFunctions() {
  for (const VyxMethodSlot& m : kMethods) m.Release();
}

const VyxFile* VyxSound::LoadedMovie() const {
  const VyxFile* movie = m_movie.get();
  return movie && movie->IsResolved() && !movie->m_released ? movie : nullptr;
}

VyxValue* VyxSound::sMethod_attachSound(VyxValue* self, int argCount) {
  VyxSound* sound = AsSound(self);
  const VyxFile* movie = sound ? sound->LoadedMovie() : nullptr;
  if (!movie || argCount < 1) return gpUndefinedValue;
  QelStringC wanted;
  VyxNativeArgument(0, argCount)->toString(wanted);
  const auto* main = VyxRecordAt<VyxMainRecord>(movie->GetMainCharacter());
  const auto* exports = main ? VyxRecordAt<VyxExportRecord>(main->exports.get(), main->exportCount) : nullptr;
  const uint32_t count = exports ? uint32_t(main->exportCount) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = ImageText(movie, exports[i].name.get());
    if (!name || strcasecmp(name, wanted.c_str()) != 0) continue;
    const VyxCharacter* character = VyxOwnerCharacter(&main->head, exports[i].id);
    // The first matching name ends the search even when it is no sound, since the break stands
    // outside this test; a later export of the same name is not tried.
    if (const auto* record = VyxCharacterAs<VyxSoundRecord>(character, kVyxCharSound)) {
      // Handle and name change together. The name kept is the export's own spelling: a script's
      // "CLICK" that matches "click" hands "click" to the host.
      sound->m_sound = record->handle.get();
      sound->m_exportName = QelStringC(name);
    }
    break;
  }
  return gpUndefinedValue;
}

VyxValue* VyxSound::sMethod_start(VyxValue* self, int) {
  VyxSound* sound = AsSound(self);
  // A movie given back has freed its sounds: its handle is not handed out again.
  if (!sound || !sound->m_sound || !sound->LoadedMovie() || !gVyxFuncs.startSound) return gpUndefinedValue;
  gVyxFuncs.startSound(sound->m_sound, sound->m_exportName.c_str());
  return gpUndefinedValue;
}

VyxValue* VyxSound::sMethod_stop(VyxValue*, int) { return gpUndefinedValue; }
