/*
 * Converts a movie image in place between its stored form, where words hold offsets and character
 * ids, and its resolved form, where they hold addresses, and runs the init actions of its
 * characters. Resolve checks the image and fixes it up; Link then swaps ids for the addresses in
 * the character table, imported characters included; Unresolve undoes both and gives back the game
 * objects and file references. The passes share the image itself as their state, so a word must be
 * read by the rule of the form it is in at that moment. Init actions leave their mark there too:
 * an id is negated once its action has run.
 */
#include "uimovie/vyxcharacteranimation.h"

#include <cstring>
#include <vector>

#include "uimovie/vyx.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxmovie_local.h"
#include "uimovie/vyxmoviecheck.h"

namespace {

constexpr int kDefaultVersion = 6;

// A count is a plain number in both forms of the image, so this may be asked at any point of
// either pass.
uint32_t Count(const VyxImageWords& image, uint32_t main) { return image.Stored(main + kVyxMovieCharacterCount); }

// The record offset of character `id` in a resolved table (0: none).
uint32_t Entry(const VyxImageWords& image, uint32_t main, uint32_t id) {
  return image.OffsetAt(image.OffsetAt(main + kVyxMovieCharacterTable) + 4 * id);
}

// A game object asked for at fix-up, kept until every one has been checked to fit its slot.
struct Handle {
  // Offset of the character record, not of its slot; HandleField gives the distance from one to
  // the other.
  uint32_t record;
  uint32_t kind;
  void* object;
};

// Works on the stored form only: the table and name words are taken as offsets, which holds until
// Fixup rewrites them.
const char* ExportNameOf(const VyxImageWords& image, uint32_t main, uint32_t id) {
  const uint32_t count = image.Stored(main + kVyxMovieExportCount);
  const uint32_t exports = image.Stored(main + kVyxMovieExports);
  const char* name = nullptr;
  for (uint32_t i = 0; i < count; ++i) {  // the last match counts
    const uint32_t entry = exports + i * kVyxExportSize;
    if (image.Stored(entry + 4) == id) name = reinterpret_cast<const char*>(image.Base() + image.Stored(entry));
  }
  return name;
}

// The object may be null, when its load callback was not set or returned nothing; it is handed to
// the free callback as it is.
void FreeHandle(uint32_t kind, void* object) {
  switch (kind) {
    case kVyxCharShape:
      if (gVyxFuncs.freeRenderingUnit) gVyxFuncs.freeRenderingUnit(object);
      break;
    case kVyxCharSound:
      if (gVyxFuncs.freeSound) gVyxFuncs.freeSound(object);
      break;
    case kVyxCharBitmap:
      if (gVyxFuncs.freeTexture) gVyxFuncs.freeTexture(object);
      break;
    default:
      break;
  }
}

// Sounds and bitmaps share one slot offset, 0x08, so the sound constant serves both; a shape keeps
// its object at 0x18.
uint32_t HandleField(uint32_t kind) { return kind == kVyxCharShape ? kVyxShapeHandle : kVyxSoundHandle; }

// Asks the game for every shape, sound and bitmap object while the image is still stored;
// false (each one freed again) when one cannot be kept in a 32-bit slot.
bool LoadHandles(const VyxImageWords& image, uint32_t main, void* loadHandle, std::vector<Handle>& handles) {
  const uint32_t table = image.Stored(main + kVyxMovieCharacterTable);
  // Entry 0 is the main movie record, which has no game object, so the walk begins at 1.
  for (uint32_t id = 1; id < Count(image, main); ++id) {
    const uint32_t record = image.Stored(table + 4 * id);
    if (record == 0) continue;
    const uint32_t kind = image.Stored(record);
    // Without its callback a kind gets no object; the slot then holds none rather than the id.
    void* object = nullptr;
    if (kind == kVyxCharShape) {
      if (gVyxFuncs.loadRenderingUnit) object = gVyxFuncs.loadRenderingUnit(loadHandle, int(id));
    } else if (kind == kVyxCharSound) {
      if (gVyxFuncs.loadSound) object = gVyxFuncs.loadSound(loadHandle, int(id), ExportNameOf(image, main, id));
    } else if (kind == kVyxCharBitmap) {
      if (gVyxFuncs.loadTexture) object = gVyxFuncs.loadTexture(loadHandle, int(id));
    } else {
      continue;
    }
    // Recorded even when null, so that Fixup overwrites the id that the slot holds in the stored
    // form.
    handles.push_back({record, kind, object});
  }
  // The fit is tested only after the game has been asked for everything, so one misfit frees the
  // full list and leaves the image unchanged.
  for (const Handle& h : handles) {
    if (Ptr32Fits(h.object)) continue;
    for (const Handle& made : handles) FreeHandle(made.kind, made.object);
    return false;
  }
  return true;
}

// The records of the movies imported, asked of the loader while the image is still stored;
// false when one cannot be kept in a 32-bit slot.
bool ImportFiles(const VyxImageWords& image, uint32_t main, std::vector<VyxSharedPtr<VyxFile>>& files) {
  if (!gpLoader) return true;
  const uint32_t imports = image.Stored(main + kVyxMovieImports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieImportCount); ++i) {
    const uint32_t name = image.Stored(imports + i * kVyxImportSize);
    // The vector holds the reference until Fixup moves it into the image; on a false return the
    // caller's vector goes out of scope and releases what was loaded.
    files.push_back(gpLoader->Load(reinterpret_cast<const char*>(image.Base() + name)));
    if (!Ptr32Fits(files.back().get())) return false;
  }
  return true;
}

// The id that the resolved movie `file` exports under `symbol`, or -1.
int ExportedId(const VyxFile* file, const char* symbol) {
  // The walk below reads table words as addresses, which they are only in a resolved image.
  if (!file || !file->IsResolved()) return -1;
  const VyxImageWords other = file->Image();
  const uint32_t exports = other.OffsetAt(file->m_main + kVyxMovieExports);
  for (uint32_t i = 0; i < other.Stored(file->m_main + kVyxMovieExportCount); ++i) {
    const char* name = other.Pointer<const char>(exports + i * kVyxExportSize);
    if (!name || std::strcmp(name, symbol) != 0) continue;
    // A class definition that has run carries its id negated.
    const int32_t id = int32_t(other.Stored(exports + i * kVyxExportSize + 4));
    // An id of -7 is given back as 7, so importers find the class whether or not its definition
    // has run.
    return id < 0 ? -id : id;
  }
  return -1;
}

void LinkImports(VyxImageWords& image, uint32_t main) {
  const uint32_t table = image.OffsetAt(main + kVyxMovieCharacterTable);
  const uint32_t imports = image.OffsetAt(main + kVyxMovieImports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieImportCount); ++i) {
    const uint32_t import = imports + i * kVyxImportSize;
    const VyxFile* file = image.Pointer<VyxFile>(import + 12);
    const int id = VyxCharacterAnimation::GetIDFromImportFile(image, main, int(i));
    unsigned char* character = nullptr;
    // An id of 0 or more also proves that the file is there and resolved, because ExportedId
    // returns -1 otherwise.
    if (id >= 0) {
      const VyxImageWords other = file->Image();
      const uint32_t otherTable = other.OffsetAt(file->m_main + kVyxMovieCharacterTable);
      if (uint32_t(id) < other.Stored(file->m_main + kVyxMovieCharacterCount)) {
        character = other.Pointer<unsigned char>(otherTable + 4 * uint32_t(id));
      }
    }
    // Written for failed lookups too: a missing file, symbol or id leaves null in the slot. For an
    // import under character id 12 the slot is 48 bytes into this movie's table.
    image.SetPointer(table + 4 * image.Stored(import + 8), character);
  }
}

// Turns the offsets inside one record into addresses. ToAddress rewrites a word and gives back the
// offset, which the loops go on with. Only action streams, here or in a timeline, can make it
// fail. Kinds that fall to the default need nothing at this stage: Fixup writes the object slots,
// and a morph's two ids wait for Link.
bool FixupCharacter(VyxImageWords& image, uint32_t record, uint32_t kind, const VyxConstFile* constFile, int* counter) {
  switch (kind) {
    case kVyxCharEditText:
      image.ToAddress(record + kVyxEditTextInitial);
      image.ToAddress(record + kVyxEditTextVariable);
      return true;
    case kVyxCharFont:
      image.ToAddress(record + kVyxFontData);
      image.ToAddress(record + kVyxFontGlyphs);
      return true;
    case kVyxCharButton: {
      image.ToAddress(record + kVyxButtonData0);
      image.ToAddress(record + kVyxButtonData1);
      image.ToAddress(record + kVyxButtonRecords);
      const uint32_t actions = image.ToAddress(record + kVyxButtonActions);
      for (uint32_t i = 0; i < image.Stored(record + kVyxButtonActionCount); ++i) {
        // The stream word is the second of the 8-byte action record, after the condition bits: for
        // action 2 it lies 20 bytes into the array.
        const uint32_t stream = image.ToAddress(actions + i * kVyxButtonActionSize + 4);
        if (!VyxActionInterpreter::resolveStream(image.Base() + stream, image.Base(), image.Size(), constFile,
                                                 counter)) {
          return false;
        }
      }
      image.ToAddress(record + kVyxButtonSounds);
      return true;
    }
    case kVyxCharSprite:
    case kVyxCharMovie:
      return VyxMovie::resolve(image, record + kVyxMovieTimeline, constFile, counter);
    case kVyxCharStaticText: {
      const uint32_t records = image.ToAddress(record + kVyxStaticTextRecords);
      for (uint32_t i = 0; i < image.Stored(record + kVyxStaticTextRecordCount); ++i) {
        // 0x34 is the last word of the 56-byte text record, its glyph list. The font word stays an
        // index into the character table.
        image.ToAddress(records + i * kVyxStaticTextRecordSize + 0x34);
      }
      return true;
    }
    default:
      return true;
  }
}

// A linked id word back to its id; an empty word stays 0.
void IdBack(VyxImageWords& image, uint32_t main, uint32_t at) {
  // The id is found by searching the character table for the address, so this must run while the
  // table still holds addresses and before the import slots are cleared.
  const unsigned char* character = image.Pointer<unsigned char>(at);
  const int id = character ? VyxCharacterAnimation::UnmapCharacter(image, main, character) : 0;
  image.SetStored(at, uint32_t(id));
}

// An id word to the address the table holds for it (an imported character's lies in its own
// movie; 0 for an empty entry).
void IdToAddress(VyxImageWords& image, uint32_t main, uint32_t at) {
  // Takes the word as an id, so it may run only once on a word between Fixup and Unresolve; a
  // second run would use an address as an index.
  const uint32_t table = image.OffsetAt(main + kVyxMovieCharacterTable);
  image.SetPointer(at, image.Pointer<unsigned char>(table + 4 * image.Stored(at)));
}

// Reverses FixupCharacter and, when `linked`, Link for one record. OffsetAt reads an address word
// without changing it, so the offset of an array is fetched before ToOffset rewrites the word that
// leads to it. Morph ids and button sounds are already done when Unresolve calls this.
void UnresolveCharacter(VyxImageWords& image, uint32_t main, uint32_t id, uint32_t record, bool linked, int* counter) {
  const uint32_t kind = image.Stored(record);
  switch (kind) {
    case kVyxCharShape:
    case kVyxCharSound:
    case kVyxCharBitmap: {
      const uint32_t at = record + HandleField(kind);
      FreeHandle(kind, image.Pointer<void>(at));
      // In the stored form the slot holds the character's own id, so that is what replaces the
      // freed object.
      image.SetStored(at, id);
      break;
    }
    case kVyxCharButton: {
      image.ToOffset(record + kVyxButtonData0);
      image.ToOffset(record + kVyxButtonData1);
      const uint32_t records = image.OffsetAt(record + kVyxButtonRecords);
      // Without a Link the words still hold ids, and searching the table for them as addresses
      // would lose them.
      if (linked) {
        for (uint32_t i = 0; i < image.Stored(record + kVyxButtonRecordCount); ++i) {
          IdBack(image, main, records + i * kVyxButtonRecordSize + 4);
        }
      }
      image.ToOffset(record + kVyxButtonRecords);
      const uint32_t actions = image.OffsetAt(record + kVyxButtonActions);
      for (uint32_t i = 0; i < image.Stored(record + kVyxButtonActionCount); ++i) {
        const uint32_t at = actions + i * kVyxButtonActionSize + 4;
        // The stream is unresolved through its address first; after ToOffset the word no longer
        // leads to it by OffsetAt.
        VyxActionInterpreter::unresolveStream(image.Base() + image.OffsetAt(at), image.Base(), image.Size(), counter);
        image.ToOffset(at);
      }
      image.ToOffset(record + kVyxButtonActions);
      break;
    }
    case kVyxCharFont: {
      image.ToOffset(record + kVyxFontData);
      const uint32_t glyphs = image.OffsetAt(record + kVyxFontGlyphs);
      if (linked) {
        for (uint32_t i = 0; i < image.Stored(record + kVyxFontGlyphCount); ++i) IdBack(image, main, glyphs + 4 * i);
      }
      image.ToOffset(record + kVyxFontGlyphs);
      break;
    }
    case kVyxCharEditText:
      image.ToOffset(record + kVyxEditTextInitial);
      image.ToOffset(record + kVyxEditTextVariable);
      break;
    case kVyxCharSprite:
    case kVyxCharMovie:
      VyxMovie::unresolve(image, record + kVyxMovieTimeline, counter);
      break;
    case kVyxCharStaticText: {
      const uint32_t records = image.OffsetAt(record + kVyxStaticTextRecords);
      for (uint32_t i = 0; i < image.Stored(record + kVyxStaticTextRecordCount); ++i) {
        image.ToOffset(records + i * kVyxStaticTextRecordSize + 0x34);
      }
      image.ToOffset(record + kVyxStaticTextRecords);
      break;
    }
    default:
      break;
  }
}

// The first init-action item of the main timeline's first frame holding `id`, or 0.
uint32_t InitActionItem(const VyxImageWords& image, uint32_t main, int32_t id) {
  const uint32_t timeline = main + kVyxMovieTimeline;
  // A movie without frames has no first frame to read, so it has no init actions.
  if (image.Stored(timeline) == 0) return 0;
  const uint32_t frame = image.OffsetAt(timeline + 4);
  const uint32_t items = image.OffsetAt(frame + 4);
  for (uint32_t i = 0; i < image.Stored(frame); ++i) {
    const uint32_t item = image.OffsetAt(items + 4 * i);
    // An item whose action has run through ExecuteInitAction carries a negated id and no longer
    // matches the positive one, which is what keeps it from running again.
    if (image.Stored(item) == kVyxControlInitAction && int32_t(image.Stored(item + 4)) == id) return item;
  }
  return 0;
}

void RunInitAction(const VyxImageWords& image, uint32_t item, VyxCIH* holder) {
  VyxActionSetup setup;
  // The saved value and the setup belong together: both go back to CleanupAfterExecution once the
  // stream has run.
  const int saved = gVyxActionInterpreter.PrepareForExecution(&setup);
  gVyxActionInterpreter.runStream(image.Pointer<const unsigned char>(item + 8), holder, -1);
  gVyxActionInterpreter.CleanupAfterExecution(saved, &setup);
}

}  // namespace

bool VyxCharacterAnimation::Fixup(VyxImageWords& image, uint32_t main, const VyxConstFile* constFile,
                                  void* loadHandle) {
  // Imports and game objects come before the first ToAddress, because both steps read the stored
  // offsets. A false return from either leaves the image as it was.
  std::vector<VyxSharedPtr<VyxFile>> files;
  if (!ImportFiles(image, main, files)) return false;
  std::vector<Handle> handles;
  if (!LoadHandles(image, main, loadHandle, handles)) return false;
  int counter = 0;
  image.SetStored(main + kVyxMovieCounter, 0);
  const uint32_t table = image.ToAddress(main + kVyxMovieCharacterTable);
  const uint32_t exports = image.ToAddress(main + kVyxMovieExports);
  // Only the name word changes; the id in the second word of the 8-byte entry stays a number.
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieExportCount); ++i) image.ToAddress(exports + i * 8);
  bool resolved = true;
  // Begins at 0 because the main movie record has a timeline and an owner word of its own to fix
  // up. A record that fails ends this loop, but the steps after it still run.
  for (uint32_t id = 0; id < Count(image, main) && resolved; ++id) {
    const uint32_t record = image.ToAddress(table + 4 * id);
    // An imported character has no record here, and its slot is filled by LinkImports.
    if (record == 0) continue;
    image.SetPointer(record + 4, image.Base() + main);
    // One counter runs through the records in table order, and its final value is stored in the
    // main record below.
    resolved = FixupCharacter(image, record, image.Stored(record), constFile, &counter);
  }
  // The handle list keeps record offsets, which the rewriting of words to addresses does not
  // change.
  for (const Handle& h : handles) image.SetPointer(h.record + HandleField(h.kind), h.object);
  const uint32_t imports = image.ToAddress(main + kVyxMovieImports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieImportCount); ++i) {
    image.ToAddress(imports + i * kVyxImportSize);
    image.ToAddress(imports + i * kVyxImportSize + 4);
    // Detach passes the reference to the image word, which owns it from here on; Unresolve adopts
    // and releases it. With no loader the list is empty and the word is left alone.
    if (i < files.size()) image.SetPointer(imports + i * kVyxImportSize + 12, files[i].Detach());
  }
  image.SetStored(main + kVyxMovieCounter, uint32_t(counter));
  return resolved;
}

const char* VyxCharacterAnimation::Resolve(VyxImageWords& image, const VyxConstFile& constFile, void* loadHandle,
                                           uint32_t* main) {
  // The check must come first: Fixup follows the image's offsets and counts with no range tests of
  // its own. Its fault text is passed on, and null means success. The offset of the main record is
  // taken from 0x14 of the constant file only after that.
  if (const char* fault = VyxCheckMovie(image.Base(), image.Size(), constFile)) return fault;
  *main = corelib::LoadBE<uint32_t>(constFile.data + 0x14);
  if (!Fixup(image, *main, &constFile, loadHandle)) return "a game object or file record outside 32-bit memory";
  return nullptr;
}

void VyxCharacterAnimation::Link(VyxImageWords& image, uint32_t main, void* loadHandle) {
  // Comes first because the loop below copies addresses out of the table, and glyphs, button
  // records and morphs may name imported characters.
  LinkImports(image, main);
  for (uint32_t id = 1; id < Count(image, main); ++id) {
    const uint32_t record = Entry(image, main, id);
    // An imported record lies in another movie's image and its ids count in that movie's table, so
    // it is not touched here.
    if (record == 0 || IsImport(image, main, id) >= 0) continue;
    switch (image.Stored(record)) {
      case kVyxCharFont: {
        const uint32_t glyphs = image.OffsetAt(record + kVyxFontGlyphs);
        for (uint32_t i = 0; i < image.Stored(record + kVyxFontGlyphCount); ++i)
          IdToAddress(image, main, glyphs + 4 * i);
        break;
      }
      case kVyxCharButton: {
        const uint32_t records = image.OffsetAt(record + kVyxButtonRecords);
        for (uint32_t i = 0; i < image.Stored(record + kVyxButtonRecordCount); ++i) {
          IdToAddress(image, main, records + i * kVyxButtonRecordSize + 4);
        }
        if (const uint32_t sounds = image.OffsetAt(record + kVyxButtonSounds)) {
          for (uint32_t i = 0; i < kVyxButtonSoundCount; ++i) {
            // An id of 0 stays 0 and means no sound; mapped through the table it would become the
            // address of the main movie record.
            if (image.Stored(sounds + 4 * i) != 0) IdToAddress(image, main, sounds + 4 * i);
          }
        }
        break;
      }
      case kVyxCharBitmap:
        if (gVyxFuncs.bindTexture)
          gVyxFuncs.bindTexture(loadHandle, int(id), image.Pointer<void>(record + kVyxBitmapHandle));
        break;
      case kVyxCharMorph:
        IdToAddress(image, main, record + kVyxMorphStart);
        IdToAddress(image, main, record + kVyxMorphEnd);
        break;
      // Other kinds have no id words to swap. Place items keep their character ids as numbers even
      // in a linked image, and ExecuteInitActions reads them so.
      default:
        break;
    }
  }
}

// Undoes Link and Fixup from the inside out: ids within records first, then the records, then the
// import slots, the table entries and last the words that lead to the tables. Each stage needs the
// later ones still resolved, since Entry, IsImport and IdBack go through those tables. `linked`
// tells whether Link has run.
void VyxCharacterAnimation::Unresolve(VyxImageWords& image, uint32_t main, bool linked) {
  const uint32_t count = Count(image, main);
  // First pass: the ids that need the whole table to be found again.
  for (uint32_t id = 1; linked && id < count; ++id) {
    const uint32_t record = Entry(image, main, id);
    if (record == 0 || IsImport(image, main, id) >= 0) continue;
    const uint32_t kind = image.Stored(record);
    if (kind == kVyxCharMorph) {
      IdBack(image, main, record + kVyxMorphStart);
      IdBack(image, main, record + kVyxMorphEnd);
    }
  }
  for (uint32_t id = 1; id < count; ++id) {
    const uint32_t record = Entry(image, main, id);
    if (record == 0 || IsImport(image, main, id) >= 0 || image.Stored(record) != kVyxCharButton) continue;
    if (const uint32_t sounds = image.OffsetAt(record + kVyxButtonSounds)) {
      for (uint32_t i = 0; linked && i < kVyxButtonSoundCount; ++i) {
        // Null stands for no sound and is already the 0 of the stored form.
        if (image.Pointer<void>(sounds + 4 * i)) IdBack(image, main, sounds + 4 * i);
      }
    }
    // Done whether linked or not, since Fixup alone has already made this word an address.
    image.ToOffset(record + kVyxButtonSounds);
  }
  int counter = 0;
  for (uint32_t id = 0; id < count; ++id) {
    const uint32_t record = Entry(image, main, id);
    if (record == 0 || IsImport(image, main, id) >= 0) continue;
    // Entry 0, the main movie, goes through here as well. The table still holds addresses,
    // imported ones included, so button records and glyphs can be mapped back.
    UnresolveCharacter(image, main, id, record, linked, &counter);
  }
  const uint32_t table = image.OffsetAt(main + kVyxMovieCharacterTable);
  const uint32_t imports = image.OffsetAt(main + kVyxMovieImports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieImportCount); ++i) {
    // Clears the address of the other movie's character. The table loop below then skips the slot
    // as empty instead of writing into that movie's record.
    image.SetStored(table + 4 * image.Stored(imports + i * kVyxImportSize + 8), 0);
    VyxFile* file = image.Pointer<VyxFile>(imports + i * kVyxImportSize + 12);
    image.SetStored(imports + i * kVyxImportSize + 12, 0);
    // Takes back the reference that Fixup detached and drops it; the word is zeroed beforehand so
    // that the image no longer names the file.
    VyxSharedPtr<VyxFile>::Adopt(file).reset();
  }
  for (uint32_t id = 0; id < count; ++id) {
    const uint32_t record = image.OffsetAt(table + 4 * id);
    if (record == 0) continue;
    // The owner is marked while the table entry still leads to the record; the entry itself turns
    // into an offset right after.
    image.SetStored(record + 4, kVyxOwnerUnresolved);
    image.ToOffset(table + 4 * id);
  }
  image.ToOffset(main + kVyxMovieCharacterTable);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieImportCount); ++i) {
    image.ToOffset(imports + i * kVyxImportSize);
    image.ToOffset(imports + i * kVyxImportSize + 4);
  }
  const uint32_t exports = image.OffsetAt(main + kVyxMovieExports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieExportCount); ++i) {
    image.ToOffset(exports + i * kVyxExportSize);
    // A class definition that has run carries its mark only while the image is resolved.
    const int32_t id = int32_t(image.Stored(exports + i * kVyxExportSize + 4));
    // An entry marked -12 becomes 12 again. Negating in 64 bits keeps the lowest 32-bit value from
    // overflowing.
    if (id < 0) image.SetStored(exports + i * kVyxExportSize + 4, uint32_t(-int64_t(id)));
  }
  image.ToOffset(main + kVyxMovieImports);
  image.ToOffset(main + kVyxMovieExports);
  image.SetStored(main + kVyxMovieCounter, 0);
}

// Gives the index of the import entry that fills table slot `id`, not an id. Index 0 is a valid
// find, so callers test for 0 or more.
int VyxCharacterAnimation::IsImport(const VyxImageWords& image, uint32_t main, uint32_t id) {
  const uint32_t imports = image.OffsetAt(main + kVyxMovieImports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieImportCount); ++i) {
    if (image.Stored(imports + i * kVyxImportSize + 8) == id) return int(i);
  }
  return -1;
}

int VyxCharacterAnimation::GetIDFromImportFile(const VyxImageWords& image, uint32_t main, int index) {
  if (index < 0 || uint32_t(index) >= image.Stored(main + kVyxMovieImportCount)) return -1;
  const uint32_t import = image.OffsetAt(main + kVyxMovieImports) + uint32_t(index) * kVyxImportSize;
  const char* symbol = image.Pointer<const char>(import + 4);
  // The id counts in the exporting movie's table, not in this one. The result is -1 for a null
  // symbol as well as for a file that is missing, unresolved or without that export.
  return symbol ? ExportedId(image.Pointer<VyxFile>(import + 12), symbol) : -1;
}

int VyxCharacterAnimation::UnmapCharacter(const VyxImageWords& image, uint32_t main, const void* character) {
  const uint32_t table = image.OffsetAt(main + kVyxMovieCharacterTable);
  // The lowest id that holds the address wins. A null address would match the first empty slot, so
  // IdBack tests for null before asking.
  for (uint32_t id = 0; id < Count(image, main); ++id) {
    if (image.Pointer<const void>(table + 4 * id) == character) return int(id);
  }
  return -1;
}

void VyxCharacterAnimation::ExecuteInitAction(VyxImageWords& image, uint32_t main, VyxCIH* holder, int32_t id) {
  // Turns away entry 0, the main movie itself, and negative ids, which mark an action already run.
  if (id <= 0) return;
  const uint32_t item = InitActionItem(image, main, id);
  if (item == 0) return;
  // The package classes are defined first, so this action finds them in place.
  ExportClassDefinitionAssets(image, main, holder);
  RunInitAction(image, item, holder);
  // Item 12 becomes -12, so a later search for 12 passes it by.
  image.SetStored(item + 4, uint32_t(-id));
}

// Runs the init actions that must come before a character is used: those of the characters placed
// in its first frame, then its own. With `id` -1 only the placed ones are run, and the timeline is
// in either case the holder's character's unless `id` names an import.
void VyxCharacterAnimation::ExecuteInitActions(VyxCIH* holder, int32_t id) {
  const VyxCharacter* character = holder ? holder->getCharacter() : nullptr;
  if (!character || !gpLoader) return;
  // The owner word points at the main record, so the file found is the movie that defines the
  // character.
  VyxFile* file = gpLoader->FileHolding(character->owner.get());
  if (!file) return;
  VyxImageWords image = file->Image();
  uint32_t main = file->m_main;
  uint32_t record = uint32_t(reinterpret_cast<const unsigned char*>(character) - image.Base());
  if (id >= 0) {
    const int import = IsImport(image, main, uint32_t(id));
    const int exported = import >= 0 ? GetIDFromImportFile(image, main, import) : -1;
    // For an import that can be found, the work moves to the exporting movie: image, main record,
    // id and record are replaced together, since an id or offset of one movie means nothing in the
    // other. If the export is not found, the original four stay.
    if (exported >= 0) {
      const uint32_t imports = image.OffsetAt(main + kVyxMovieImports);
      file = image.Pointer<VyxFile>(imports + uint32_t(import) * kVyxImportSize + 12);
      image = file->Image();
      main = file->m_main;
      id = exported;
      // An id past the table gives record 0, which the test of the kind below treats as having no
      // timeline.
      record = uint32_t(id) < Count(image, main) ? Entry(image, main, uint32_t(id)) : 0;
    }
  }
  // Only sprites and movies have a timeline.
  const uint32_t kind = record ? image.Stored(record) : 0;
  if ((kind == kVyxCharSprite || kind == kVyxCharMovie) && image.Stored(record + kVyxMovieTimeline) != 0) {
    const uint32_t frame = image.OffsetAt(record + kVyxMovieTimeline + 4);
    const uint32_t items = image.OffsetAt(frame + 4);
    for (uint32_t i = 0; i < image.Stored(frame); ++i) {
      const uint32_t item = image.OffsetAt(items + 4 * i);
      if (image.Stored(item) != kVyxControlPlace) continue;
      // The item's type word takes 4 bytes, and the flags and depth before the character id
      // another 8. An id of -1 means that the item places no new character.
      const int32_t placed = int32_t(image.Stored(item + 4 + 8));
      if (placed != -1) ExecuteInitAction(image, main, holder, placed);
    }
  }
  if (id != -1) ExecuteInitAction(image, main, holder, id);
}

void VyxCharacterAnimation::ExportClassDefinitionAssets(VyxImageWords& image, uint32_t main, VyxCIH* holder) {
  const uint32_t exports = image.OffsetAt(main + kVyxMovieExports);
  for (uint32_t i = 0; i < image.Stored(main + kVyxMovieExportCount); ++i) {
    const uint32_t entry = exports + i * kVyxExportSize;
    const int32_t id = int32_t(image.Stored(entry + 4));
    // A negative id shows that an earlier call has already defined packages from this table. It
    // ends the whole walk rather than skipping one entry.
    if (id < 0) return;
    const char* name = image.Pointer<const char>(entry);
    // The text may stand anywhere in the export name; other exports keep their ids and are not
    // marked.
    if (!name || !std::strstr(name, "__Packages.")) continue;
    if (const uint32_t item = InitActionItem(image, main, id)) RunInitAction(image, item, holder);
    // Marked even when the export has no init action, so later calls stop here. ExportedId reads
    // past the mark, and Unresolve removes it.
    image.SetStored(entry + 4, uint32_t(-int64_t(id)));
  }
}

int VyxCharacterAnimation::SignatureVersion(const VyxImageWords& image) {
  // The version is one digit after a colon at byte 8, so ten bytes are needed to read it: ':'
  // followed by '7' gives 7. An image that is shorter or has no colon there counts as version 6.
  if (image.Size() < 10 || image.Base()[8] != ':') return kDefaultVersion;
  return image.Base()[9] - '0';
}
