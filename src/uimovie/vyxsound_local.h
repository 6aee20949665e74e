#pragma once
// VyxSound: the Sound object (type 21). It plays sounds that the movie of its creating clip
// exports: attachSound finds the handle the game's sound loader gave that export at fix-up, and
// start hands it to the game (slot 23). stop does nothing; there is no playing state.
//
// The object holds a counted reference to its movie's file and its own copy of the export name,
// so neither dangles once the movie is unloaded; a movie whose image was given back starts
// nothing.

#include "uimovie/qelstring.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxobject_local.h"

class VyxNativeFunction;

class VyxSound final : public VyxObject {
 public:
  // A Sound for the movie that owns the character of `instance` (the holder the creating stream
  // runs on); none when the holder shows no character of a loaded movie.
  explicit VyxSound(VyxValue* instance);

  // attachSound, start and stop (names as written); null for other names and a null `self`.
  VyxValue* objectMemberLookup(VyxValue* self, const QelStringC* name) override;

  // Null until a sound is attached.
  void* getSound() const { return m_sound; }
  const QelStringC& getExportName() const { return m_exportName; }

  static void CleanNativeFunctions();
  // The first export of the movie whose name equals the text in any letter case, when it names a
  // sound character; otherwise (and without an argument) the attachment stays as it was.
  static VyxValue* sMethod_attachSound(VyxValue* self, int argCount);
  // Starts the attached sound again; arguments are ignored.
  static VyxValue* sMethod_start(VyxValue* self, int argCount);
  static VyxValue* sMethod_stop(VyxValue* self, int argCount);

  static VyxNativeFunction* psMethod_attachSound;
  static VyxNativeFunction* psMethod_start;
  static VyxNativeFunction* psMethod_stop;

 private:
  // The movie's file while its image is in place, else null.
  const VyxFile* LoadedMovie() const;

  VyxSharedPtr<VyxFile> m_movie;
  void* m_sound = nullptr;
  QelStringC m_exportName;
};

struct SoundMembersIndex {
  static const struct VyxMemberIndexEntry* in_word_set(const char* name, unsigned int length);
};
