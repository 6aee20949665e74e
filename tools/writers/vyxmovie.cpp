/*
 * Writes a movie description out as one image plus a separate constant table. Build checks the
 * ids, writes the signature, main record and character table, then the main timeline, the
 * characters by id, the imports and exports, and last the texts. Records usually go out before the
 * data they point at, so their offset words start as 0 and are patched once the target's position
 * is known; an offset left at 0 means there is no such data. The methods share one byte writer,
 * text pool and constant table, and streams are assembled as they are reached, so the order of
 * writing is part of the result.
 */
#include "writers/vyxmovie.h"

#include <algorithm>

#include "writers/bytewriter.h"
#include "writers/vyxactions.h"
#include "writers/vyxconsttable.h"
#include "writers/vyxtextpool.h"

namespace tools {

namespace {

constexpr char kSignature[] = "VYXIMAGE";
// Character ids are 16-bit in the movie text; the table is one word per id.
constexpr int32_t kMaxCharacters = 65536;

// Good for one Build only: that call clears m_out, but the byte writer, text pool, constant table
// and stream counter carry on from whatever they already hold.
class MovieWriter {
 public:
  MovieWriter(VyxMovieImage& out, std::string* error) : m_out(out), m_error(error) {}
  bool Build(const VyxMovieDef& movie);

 private:
  bool Fail(const std::string& message) {
    if (m_error) *m_error = message;
    return false;
  }
  uint32_t Here() const { return uint32_t(m_w.Size()); }
  // Reserves a word to be patched with an offset later.
  size_t Slot() {
    size_t at = m_w.Size();
    m_w.BE<uint32_t>(0);
    return at;
  }
  // Points a reserved word at the next byte to be written. Where the target needs alignment, Align
  // has to come first, or the offset would name the padding instead of the data.
  void PatchHere(size_t slot) { m_w.PatchBE<uint32_t>(slot, Here()); }

  void Rect(const VyxRectDef& r) { m_w.BE(r.left).BE(r.top).BE(r.right).BE(r.bottom); }
  template <size_t N>
  void Floats(const std::array<float, N>& values) {
    for (float v : values) m_w.BE(v);
  }

  bool Stream(const VyxActionsDef& actions, size_t slot, const std::string& where);
  bool Timeline(const VyxTimelineDef& frames, size_t partAt, const std::string& where);
  bool Item(const VyxFrameItemDef& item, const std::string& where);
  bool Place(const VyxPlaceDef& place, const std::string& where);
  bool Character(int32_t id, const VyxCharacterDef& character);
  bool Button(const VyxButtonDef& button, const std::string& where);
  void StaticText(const VyxStaticTextDef& text);
  void ImportsAndExports(const VyxMovieDef& movie);

  VyxMovieImage& m_out;
  std::string* m_error;
  ByteWriter m_w;
  VyxTextPool m_texts;
  VyxConstTable m_constants;
  int m_streams = 0;
  size_t m_main = 0;
};

// A count given in the movie wins; otherwise it is one past the highest id, and never below 1
// because id 0 is the movie. Characters 1 and 5 with an import at 7 give 8. The sums are 64-bit so
// that adding 1 to the largest 32-bit id cannot overflow.
int64_t CharacterCount(const VyxMovieDef& movie) {
  int64_t count = 1;
  if (!movie.characters.empty()) count = std::max(count, int64_t(movie.characters.rbegin()->first) + 1);
  for (const VyxImportDef& import : movie.imports) count = std::max(count, int64_t(import.id) + 1);
  return movie.characterCount > 0 ? movie.characterCount : count;
}

bool MovieWriter::Stream(const VyxActionsDef& actions, size_t slot, const std::string& where) {
  // The previous stream may have ended at an odd offset, so the alignment comes before both the
  // patch and the recorded field.
  m_w.Align(4);
  PatchHere(slot);
  // Streams are named by the order in which they are written, so "stream0" is the first one
  // reached in the main timeline, if it has any. Moving a call to Stream renumbers the fields as
  // well as the constant items.
  m_out.fields["stream" + std::to_string(m_streams++)] = Here();
  std::string message;
  if (!AssembleVyxActions(actions.source, m_w, m_texts, m_constants, &message, actions.firstLine)) {
    return Fail(where + ": " + message);
  }
  return true;
}

// The VyxMovie part: frame count, frame array, label table (made at resolve).
// `partAt` holds 12 zero bytes already written.
bool MovieWriter::Timeline(const VyxTimelineDef& frames, size_t partAt, const std::string& where) {
  // The part is three words: the count here, the frame array's offset at partAt + 4, and a last
  // word that stays zero. Without frames the array offset stays zero too.
  m_w.PatchBE<uint32_t>(partAt, uint32_t(frames.size()));
  if (frames.empty()) return true;
  m_w.Align(4);
  PatchHere(partAt + 4);
  // The frame array must be contiguous, so its count and offset pairs are all written first and
  // the item arrays follow. The slots are kept by frame index for the second pass.
  std::vector<size_t> itemArrays;
  for (const VyxFrameDef& frame : frames) {
    m_w.BE<uint32_t>(uint32_t(frame.items.size()));
    itemArrays.push_back(Slot());
  }
  for (size_t f = 0; f < frames.size(); ++f) {
    const auto& items = frames[f].items;
    if (items.empty()) continue;
    m_w.Align(4);
    PatchHere(itemArrays[f]);
    std::vector<size_t> itemSlots;
    for (size_t i = 0; i < items.size(); ++i) itemSlots.push_back(Slot());
    for (size_t i = 0; i < items.size(); ++i) {
      m_w.Align(4);
      PatchHere(itemSlots[i]);
      // Each item is finished, with its clip actions and streams, before the next one starts. This
      // depth-first order gives the constant items the numbering the fix-up expects; writing all
      // items first and their streams later would change it.
      if (!Item(items[i], where + " frame " + std::to_string(f) + " item " + std::to_string(i))) return false;
    }
  }
  return true;
}

bool MovieWriter::Item(const VyxFrameItemDef& item, const std::string& where) {
  m_w.BE<uint32_t>(item.type);
  switch (item.type) {
    case kVyxItemActions: {
      size_t slot = Slot();
      return Stream(item.actions, slot, where);
    }
    case kVyxItemLabel:
      m_texts.Ref(m_w, item.label);
      return true;
    case kVyxItemPlace:
      return Place(item.place, where);
    case kVyxItemRemove:
    case kVyxItemBackground:
    case kVyxItemStartSound:
      m_w.BE<int32_t>(item.value);
      return true;
    case kVyxItemInitAction: {
      m_w.BE<int32_t>(item.value);
      size_t slot = Slot();
      return Stream(item.actions, slot, where);
    }
    default:
      return true;
  }
}

bool MovieWriter::Place(const VyxPlaceDef& p, const std::string& where) {
  // Each bit tells whether the field was given, not whether its value differs from the default: an
  // explicit identity matrix still sets the matrix bit. A move with a character and nothing else
  // gives 0x01 | 0x02 = 0x03.
  uint32_t flags = (p.move ? kVyxPlaceMove : 0) | (p.character ? kVyxPlaceCharacter : 0) |
                   (p.matrix ? kVyxPlaceMatrix : 0) | (p.cxform ? kVyxPlaceCXForm : 0) |
                   (p.ratio ? kVyxPlaceRatio : 0) | (p.name ? kVyxPlaceName : 0) |
                   (p.clipDepth ? kVyxPlaceClipDepth : 0) | (p.clipActions ? kVyxPlaceClipActions : 0);
  m_w.BE<uint32_t>(p.flags.value_or(flags)).BE<int32_t>(p.depth).BE<int32_t>(p.character.value_or(-1));
  Floats(p.matrix.value_or(kVyxIdentityMatrix));
  for (uint8_t b : p.cxform.value_or(kVyxIdentityCompactCXForm)) m_w.U8(b);
  m_w.BE<float>(p.ratio.value_or(0.0f));
  m_texts.Ref(m_w, p.name);
  m_w.BE<int32_t>(p.clipDepth.value_or(-1));
  size_t setSlot = Slot();
  // Absent and empty clip actions differ. Absent leaves the set offset at 0; an empty list still
  // writes a set, with count 0 and a zero array offset, and has its flag bit set.
  if (!p.clipActions) return true;
  PatchHere(setSlot);
  const auto& records = *p.clipActions;
  m_w.BE<uint32_t>(uint32_t(records.size()));
  size_t recordArray = Slot();
  if (records.empty()) return true;
  PatchHere(recordArray);
  std::vector<size_t> streamSlots;
  // The records have a fixed size and must lie side by side, so the streams, whose length varies,
  // wait until the whole array is out.
  for (const VyxClipActionDef& record : records) {
    m_w.BE<uint32_t>(record.events).BE<uint32_t>(record.keyCode);
    streamSlots.push_back(Slot());
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (!Stream(records[i].actions, streamSlots[i], where + " clip action " + std::to_string(i))) return false;
  }
  return true;
}

bool MovieWriter::Button(const VyxButtonDef& b, const std::string& where) {
  // The type and owner words already fill 0x00-0x07, so this is 28 zero bytes and the next word
  // lands at 0x24.
  m_w.Fill(0x24 - 0x08);                // 0x08-0x20: nothing the runtime reads
  m_w.BE<uint32_t>(0).BE<uint32_t>(0);  // 0x24, 0x28: offsets of data no reader looks into; none
  m_w.BE<uint32_t>(uint32_t(b.records.size()));
  size_t recordArray = Slot();
  m_w.BE<uint32_t>(uint32_t(b.actions.size()));
  size_t actionArray = Slot();
  size_t soundRecord = Slot();
  if (!b.records.empty()) {
    PatchHere(recordArray);
    for (const VyxButtonRecordDef& r : b.records) {
      m_w.BE<uint32_t>(r.states).BE<int32_t>(r.character).BE<uint32_t>(r.word);
      Floats(r.matrix);
      Floats(r.cxform);
    }
  }
  if (b.sounds) {
    PatchHere(soundRecord);
    for (int32_t id : *b.sounds) m_w.BE<int32_t>(id);
  }
  if (b.actions.empty()) return true;
  PatchHere(actionArray);
  std::vector<size_t> streamSlots;
  for (const VyxButtonActionDef& a : b.actions) {
    // The key code takes seven bits above the low nine: conditions 1 with key 13 give 1 | (13 <<
    // 9) = 0x1a01. The mask keeps a larger key from spilling past bit 15.
    m_w.BE<uint32_t>(a.conditions | ((a.keyCode & 0x7f) << 9));
    streamSlots.push_back(Slot());
  }
  for (size_t i = 0; i < b.actions.size(); ++i) {
    if (!Stream(b.actions[i].actions, streamSlots[i], where + " action " + std::to_string(i))) return false;
  }
  return true;
}

// Works in two passes like the button actions: all records first, then the glyph runs, each glyph
// being two 16-bit values, so the writer stays on a multiple of four.
void MovieWriter::StaticText(const VyxStaticTextDef& t) {
  Rect(t.bounds);
  Floats(t.matrix);
  m_w.BE<uint32_t>(uint32_t(t.records.size()));
  size_t recordArray = Slot();
  if (t.records.empty()) return;
  PatchHere(recordArray);
  std::vector<size_t> glyphSlots;
  for (const VyxTextRecordDef& r : t.records) {
    m_w.BE<int32_t>(r.font);
    Floats(r.cxform);
    m_w.BE(r.x).BE(r.y).BE(r.height).BE<uint32_t>(uint32_t(r.glyphs.size()));
    glyphSlots.push_back(Slot());
  }
  for (size_t i = 0; i < t.records.size(); ++i) {
    // A record without glyphs keeps offset 0 next to its count of 0.
    if (t.records[i].glyphs.empty()) continue;
    PatchHere(glyphSlots[i]);
    for (const VyxGlyphDef& g : t.records[i].glyphs) m_w.BE<int16_t>(g.index).BE<int16_t>(g.advance);
  }
}

// Writes the type and owner words, then the body for the kind held. The alignment done here is
// what Build allows for when it fills in the character table.
bool MovieWriter::Character(int32_t id, const VyxCharacterDef& character) {
  std::string where = "character " + std::to_string(id);
  m_w.Align(4);
  m_out.fields["char" + std::to_string(id)] = Here();
  m_w.BE<uint32_t>(VyxCharacterType(character)).BE<uint32_t>(kVyxOwnerMark);
  if (auto* shape = std::get_if<VyxShapeDef>(&character)) {
    Rect(shape->bounds);
    m_w.BE<int32_t>(id);
  } else if (auto* text = std::get_if<VyxEditTextDef>(&character)) {
    Rect(text->bounds);
    m_w.BE<int32_t>(text->fontIndex).BE<uint32_t>(text->align).BE<uint32_t>(text->colour).BE<float>(text->size);
    for (uint32_t word : text->words) m_w.BE<uint32_t>(word);
    m_texts.Ref(m_w, text->text);
    m_texts.Ref(m_w, text->variable);
  } else if (auto* font = std::get_if<VyxFontDef>(&character)) {
    m_texts.Ref(m_w, font->name);
    m_w.BE<uint32_t>(uint32_t(font->glyphs.size()));
    size_t glyphArray = Slot();
    if (!font->glyphs.empty()) {
      PatchHere(glyphArray);
      for (int32_t glyph : font->glyphs) m_w.BE<int32_t>(glyph);
    }
  } else if (auto* button = std::get_if<VyxButtonDef>(&character)) {
    return Button(*button, where);
  } else if (auto* sprite = std::get_if<VyxSpriteDef>(&character)) {
    // Timeline patches these 12 bytes in place, just as it does for the part inside the main
    // record, so a sprite and the movie share the same layout.
    size_t partAt = m_w.Size();
    m_w.Fill(12);
    return Timeline(sprite->frames, partAt, where);
  } else if (std::holds_alternative<VyxSoundDef>(character) || std::holds_alternative<VyxBitmapDef>(character)) {
    m_w.BE<int32_t>(id);
  } else if (auto* morph = std::get_if<VyxMorphDef>(&character)) {
    m_w.BE<int32_t>(morph->start).BE<int32_t>(morph->end);
  } else if (auto* stext = std::get_if<VyxStaticTextDef>(&character)) {
    StaticText(*stext);
  }
  return true;
}

// The counts are already in the main record; only the two array offsets are patched here, and they
// stay 0 for empty lists.
void MovieWriter::ImportsAndExports(const VyxMovieDef& movie) {
  m_w.Align(4);
  if (!movie.imports.empty()) {
    m_w.PatchBE<uint32_t>(m_main + kVyxMainImports, Here());
    m_out.fields["imports"] = Here();
    for (const VyxImportDef& import : movie.imports) {
      m_texts.Ref(m_w, import.movie);
      m_texts.Ref(m_w, import.symbol);
      m_w.BE<int32_t>(import.id).BE<uint32_t>(0);
    }
  }
  if (!movie.exports.empty()) {
    m_w.PatchBE<uint32_t>(m_main + kVyxMainExports, Here());
    m_out.fields["exports"] = Here();
    for (const VyxExportDef& e : movie.exports) {
      m_texts.Ref(m_w, e.name);
      m_w.BE<int32_t>(e.id);
    }
  }
}

bool MovieWriter::Build(const VyxMovieDef& movie) {
  if (movie.version && (*movie.version < 0 || *movie.version > 9)) return Fail("version must be a digit 0-9");
  for (const auto& [id, character] : movie.characters) {
    if (id < 1) return Fail("character ids start at 1 (0 is the movie itself)");
  }
  // Ids index the character table directly, so each one must be below the count. The highest id
  // that fits is 65535, which gives a count of exactly 65536.
  int64_t count = CharacterCount(movie);
  if (count > kMaxCharacters) return Fail("more than " + std::to_string(kMaxCharacters) + " characters");
  if (!movie.characters.empty() && movie.characters.rbegin()->first >= count)
    return Fail("character id beyond the count");
  for (const VyxImportDef& import : movie.imports) {
    if (import.id < 1 || import.id >= count || movie.characters.count(import.id)) {
      return Fail("import id " + std::to_string(import.id) + " is not a free character id");
    }
  }
  // Cleared only after the checks, so a movie refused above leaves the caller's output as it was.
  // A stream that fails later leaves fields filled in but no image.
  m_out = {};
  m_w.Text(kSignature);
  if (movie.version) {
    m_w.U8(':').U8(uint8_t('0' + *movie.version));
  } else {
    m_w.U8(0).U8(0);
  }
  // Eight signature bytes and two version bytes make 10, so the main record starts at 12.
  m_w.Align(4);

  m_main = m_w.Size();
  m_out.fields["main"] = Here();
  // The words from here to the resolution counter must match the kVyxMain offsets in the header,
  // which ImportsAndExports uses for its patches.
  m_w.BE<uint32_t>(9).BE<uint32_t>(kVyxOwnerMark);
  size_t timelineAt = m_w.Size();
  m_w.Fill(12);  // the VyxMovie part, written with the timeline below
  m_w.BE<uint32_t>(uint32_t(count));
  size_t tableSlot = Slot();
  m_w.BE<uint32_t>(0).BE<uint32_t>(0).BE<uint32_t>(movie.frameDuration);
  m_w.BE<uint32_t>(uint32_t(movie.imports.size())).BE<uint32_t>(0);
  m_w.BE<uint32_t>(uint32_t(movie.exports.size())).BE<uint32_t>(0);
  m_w.BE<uint32_t>(0);  // resolution counter

  PatchHere(tableSlot);
  m_out.fields["chartable"] = Here();
  std::vector<size_t> entries;
  // The vector's index is the character id, so entry 0 points back at the main record. Ids that
  // are imported or unused keep a zero entry.
  entries.push_back(Slot());
  m_w.PatchBE<uint32_t>(entries[0], uint32_t(m_main));
  for (int32_t id = 1; id < count; ++id) entries.push_back(Slot());

  // Character 0's timeline comes first: its streams are the first that the fix-up resolves.
  if (!Timeline(movie.frames, timelineAt, "main timeline")) return false;
  for (const auto& [id, character] : movie.characters) {
    size_t at = m_w.Size();
    if (!Character(id, character)) return false;
    // Character aligns before it writes, so the start taken above is rounded up in the same way:
    // 0x4d becomes 0x50.
    m_w.PatchBE<uint32_t>(entries[id], uint32_t((at + 3) & ~size_t(3)));
  }
  ImportsAndExports(movie);
  // The texts go out after the imports and exports, which still add names to the pool.
  m_texts.Flush(m_w);
  m_w.Align(4);
  m_out.image = m_w.Take();
  m_out.constants = m_constants.Build(uint32_t(m_main));
  m_out.fields["const.items"] = kVyxConstHeaderSize;
  return true;
}

}  // namespace

uint32_t VyxCharacterType(const VyxCharacterDef& character) {
  // Indexed by the position of the alternative in VyxCharacterDef, so the two lists must change
  // together. Static text is at index 8 and gives 10, since 9 is the movie's own type.
  static constexpr uint32_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  return kTypes[character.index()];
}

bool BuildVyxMovie(const VyxMovieDef& movie, VyxMovieImage& out, std::string* error) {
  MovieWriter writer(out, error);
  return writer.Build(movie);
}

}  // namespace tools
