#pragma once
// The load-time passes over a whole movie image, run on its main movie record (character 0):
// Fixup turns offsets into addresses, makes every owner word point at the main record, asks the
// game for the objects behind shapes, sounds and bitmaps, and resolves every timeline and
// action stream; Link turns the character ids that characters hold into addresses; Unresolve
// undoes both and frees the game's objects, leaving the stored form. The image must have passed
// VyxCheckMovie.

#include <cstdint>

class VyxCIH;

#include "uimovie/vyxactioninterpreter.h"
#include "uimovie/vyximagewords_local.h"

namespace VyxCharacterAnimation {

// Checks the stored movie against its constant table, then fixes it up; the main record's
// offset goes to `main`. Null when loaded, else the first fault, with nothing written.
const char* Resolve(VyxImageWords& image, const VyxConstFile& constFile, void* loadHandle, uint32_t* main);

// The main record's image offset is `main`. False, with nothing written and every object the
// game gave back freed, when a handle of the game lies at or above 4 GiB; false as
// VyxMovie::resolve is otherwise. Each import gets a reference to its movie's record from the
// loader, when there is one.
bool Fixup(VyxImageWords& image, uint32_t main, const VyxConstFile* constFile, void* loadHandle);
// Fills the characters that imports name from the exports of the movies imported (an unknown
// symbol leaves its entry empty), then turns the ids held by fonts, buttons and morphs into addresses and binds the
// bitmaps; the characters that imports fill are left to their own movie.
void Link(VyxImageWords& image, uint32_t main, void* loadHandle);
// `linked`: Link has run since Fixup.
void Unresolve(VyxImageWords& image, uint32_t main, bool linked);

// The index of the import that fills `id`, or -1 (resolved image).
int IsImport(const VyxImageWords& image, uint32_t main, uint32_t id);
// The id that the movie of import `index` exports under the import's symbol, or -1 (also while
// that movie is not resolved).
int GetIDFromImportFile(const VyxImageWords& image, uint32_t main, int index);
// The id under which the resolved character table holds `character`, or -1.
int UnmapCharacter(const VyxImageWords& image, uint32_t main, const void* character);
// Runs the init actions that placing character `id` in `holder` calls for: those of the
// characters placed by the first frame of the placed timeline, then its own. The placed
// character is looked up in the holder's movie, or in the movie that exports it when an import
// fills `id`. Holders whose movie the loader does not hold run nothing.
void ExecuteInitActions(VyxCIH* holder, int32_t id);
// Runs the init action of character `id` once: the first init-action item of the main
// timeline's first frame with that (positive) id, after the movie's class definitions, as a
// stream of `holder`; its id is then negated.
void ExecuteInitAction(VyxImageWords& image, uint32_t main, VyxCIH* holder, int32_t id);
// Runs every class definition ("__Packages." exports) once, in export order, through the init
// action of its id; each export's id is negated. Nothing runs once the first one has.
void ExportClassDefinitionAssets(VyxImageWords& image, uint32_t main, VyxCIH* holder);

// The script version of the signature: the digit after ':' at bytes 8-9, else 6.
int SignatureVersion(const VyxImageWords& image);

}  // namespace VyxCharacterAnimation
