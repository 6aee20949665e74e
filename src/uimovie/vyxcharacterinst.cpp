/*
 * Makes the instances of placed characters, keeps their script-side state, and draws and measures
 * them. Create picks the instance class from the character's kind, while VyxDrawInstance and
 * VyxInstanceBounds choose by the holder's type, so the two must agree for the casts there to
 * hold. Sprites and buttons pass drawing and bounds on to their display list; shapes, static text
 * and morphs draw from the character record, and text fields use the instance's own string and
 * rectangle. Colour and matrix changes sit between a push and a pop on the rendering context, so
 * they don't reach what is drawn next.
 */
#include "uimovie/vyxcharacterinst.h"

#include <strings.h>

#include "uimovie/memberindex_local.h"
#include "uimovie/nativehash.h"
#include "uimovie/stringpool.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxbuiltins.h"
#include "uimovie/vyxcharacter_local.h"
#include "uimovie/vyxcih.h"
#include "uimovie/vyxmovieclip_local.h"
#include "uimovie/vyxtextfield.h"
#include "uimovie/vyxvalue_local.h"

// Each filled slot owns a reference, which CleanNativeFunctions gives back; null marks an empty
// slot.
VyxValue* VyxCharacterInst::spMethods[kMethodCount] = {};

void* VyxCharacterInst::operator new(size_t size) { return VyxAllocObject(unsigned(size)); }
void VyxCharacterInst::operator delete(void* block, size_t size) { gVyxFuncs.memFreeSized(block, unsigned(size)); }

namespace {

struct KindEntry {
  uint32_t kind;
  uint32_t holderType;
};
// The kinds a placement makes an instance for, and the holder type of each.
constexpr KindEntry kPlacedKinds[] = {
    {kVyxCharShape, kVyxTypeCIHShape},   {kVyxCharEditText, kVyxTypeCIHTextField},
    {kVyxCharButton, kVyxTypeCIHButton}, {kVyxCharSprite, kVyxTypeCIHSprite},
    {kVyxCharMorph, kVyxTypeCIHMorph},   {kVyxCharStaticText, kVyxTypeCIHStaticText},
    {kVyxCharMovie, kVyxTypeCIHMovie},
};

// A null holder counts as type 0, the same value HolderTypeFor gives for a kind without a holder.
bool IsTimelineHolder(const VyxCIH* holder) {
  const uint32_t type = holder ? holder->getVtblIndex() : 0;
  return type == kVyxTypeCIHSprite || type == kVyxTypeCIHMovie;
}

}  // namespace

// Returns 0 for a kind missing from the table. The movie kind has a holder type here although
// Create refuses it, since a movie's root instance is built from its file instead.
uint32_t VyxCharacterInst::HolderTypeFor(uint32_t kind) {
  for (const KindEntry& entry : kPlacedKinds) {
    if (entry.kind == kind) return entry.holderType;
  }
  return 0;
}

VyxCharacterInst* VyxCharacterInst::Create(VyxCharacter* character, VyxCIH* parent) {
  if (!character) return nullptr;
  VyxCharacterInst* instance = nullptr;
  switch (uint32_t(character->type)) {
    case kVyxCharShape:
      instance = new VyxCharacterShapeInst(character);
      break;
    case kVyxCharEditText:
      instance = new VyxCharacterTextInst(character);
      break;
    case kVyxCharButton:
      instance = new VyxCharacterButtonInst(character);
      break;
    case kVyxCharSprite:
      instance = new VyxCharacterSpriteInst(character);
      break;
    case kVyxCharMorph:
      instance = new VyxCharacterMorphInst(character);
      break;
    case kVyxCharStaticText:
      instance = new VyxCharacterStaticTextInst(character);
      break;
    default:
      // Fonts, sounds, bitmaps and movies are never placed.
      return nullptr;
  }
  // The holder type is tested first because only sprite and movie holders carry an instance that
  // this cast fits. Without such a parent m_creationFrame keeps its initial value.
  if (IsTimelineHolder(parent) && !parent->isUndefined()) {
    if (auto* sprite = static_cast<VyxCharacterSpriteInstBase*>(parent->getInstance())) {
      instance->m_creationFrame = sprite->getCurrentFrame();
    }
  }
  return instance;
}

void VyxCharacterInst::CleanNativeFunctions() {
  for (VyxValue*& method : spMethods) {
    VyxValue* held = method;
    // The slot is emptied before the release, so anything the release sets off finds null rather
    // than a dying value.
    method = nullptr;
    if (held) held->Release();
  }
}

VyxCharacterInst::~VyxCharacterInst() { delete m_members; }

// Lets go of what the members refer to but keeps the table itself, which the destructor deletes.
void VyxCharacterInst::DestroyGCPointers() {
  if (m_members) m_members->DestroyGCPointers();
  m_destroyed = 1;
}

VyxCharacterSpriteInstBase::VyxCharacterSpriteInstBase(VyxCharacter* character) : VyxCharacterInst(character) {
  m_members = new VyxNativeHash(8);
  if (gpGlobalMovieclipPrototype) m_members->Set(&StringPool::saConstant[kVyxStrProto], gpGlobalMovieclipPrototype);
}

// Only a record made by NewScriptCharacter belongs to the instance and is freed; any other
// character is part of a movie and must be left alone.
VyxCharacterSpriteInstBase::~VyxCharacterSpriteInstBase() {
  if (m_scriptCreated == 1 && m_character) gVyxFuncs.memFree(m_character);
  m_character = nullptr;
}

void VyxCharacterSpriteInstBase::PreDestroy() { m_displayList.PreDestroy(); }

namespace {

struct HandlerEntry {
  const char* name;
  uint32_t flag;
};
constexpr HandlerEntry kButtonHandlers[] = {
    {"onPress", kVyxEventPress},       {"onRelease", kVyxEventRelease}, {"onReleaseOutside", kVyxEventReleaseOutside},
    {"onRollOver", kVyxEventRollOver}, {"onRollOut", kVyxEventRollOut}, {"onDragOut", kVyxEventDragOut},
    {"onDragOver", kVyxEventDragOver}, {"onLoad", kVyxEventLoad},       {"onUnload", kVyxEventUnload},
};

// An empty timeline record: kind, owner, frame count, frames, labels.
constexpr unsigned kScriptCharacterSize = kVyxMovieTimeline + kVyxTimelineSize;

}  // namespace

// Returns the member's number when it lies from kEventMemberFirst to kEventMemberLast, and 0 for a
// null name, an unknown name or a member outside that range.
int VyxCharacterSpriteInstBase::EventMemberNumber(const QelStringC* name) {
  const VyxMemberIndexEntry* entry = name ? SpriteMembersIndex::in_word_set(name->c_str(), name->GetLength()) : nullptr;
  return entry && entry->number >= kEventMemberFirst && entry->number <= kEventMemberLast ? entry->number : 0;
}

// Setting an event member enters the holder in the pool's key event set. Removing one returns
// early and leaves the holder in the set.
void VyxCharacterSpriteInstBase::updateObjectMethods(const QelStringC* name, VyxCIH* holder, int removing) {
  if (removing || !gpPool) return;
  const int number = EventMemberNumber(name);
  if (number >= kEventMemberFirst && number <= kEventMemberLast) gpPool->addToKeyEventSet(holder);
}

// The caller owns the returned record until TakeScriptCharacter hands it to an instance. Zeroing
// every byte is what makes the timeline empty, with no frames and no labels; only kind and owner
// are then filled in.
VyxCharacter* VyxCharacterSpriteInstBase::NewScriptCharacter(VyxCharacter* owner) {
  auto* record = static_cast<unsigned char*>(gVyxFuncs.memAlloc(kScriptCharacterSize));
  for (unsigned i = 0; i < kScriptCharacterSize; ++i) record[i] = 0;
  auto* character = reinterpret_cast<VyxCharacter*>(record);
  character->type = kVyxCharSprite;
  character->owner.Set(owner);
  return character;
}

// From here on the destructor frees the record. The old pointer is simply overwritten, so the
// instance must not already own a script-made record.
void VyxCharacterSpriteInstBase::TakeScriptCharacter(VyxCharacter* character) {
  m_character = character;
  m_scriptCreated = 1;
}

// Builds a new empty record with the same owner instead of sharing the source's, because each
// instance frees its own and a shared one would be freed twice.
void VyxCharacterSpriteInstBase::CopyScriptCreatedFrom(const VyxCharacterSpriteInstBase& source) {
  if (source.m_scriptCreated != 1 || !source.m_character) return;
  TakeScriptCharacter(NewScriptCharacter(source.m_character->owner.get()));
}

void VyxCharacterButtonInst::PreDestroy() { m_displayList.PreDestroy(); }

// Matches without regard to case, so "onpress" finds onPress. An unknown or null name gives 0,
// which leaves the mask in updateObjectMethods unchanged.
uint32_t VyxCharacterButtonInst::HandlerFlag(const QelStringC* name) {
  if (!name) return 0;
  for (const HandlerEntry& entry : kButtonHandlers) {
    if (strcasecmp(name->c_str(), entry.name) == 0) return entry.flag;
  }
  return 0;
}

void VyxCharacterButtonInst::updateObjectMethods(const QelStringC* name, VyxCIH*, int removing) {
  const uint32_t flag = HandlerFlag(name);
  // With press and release set, removing onPress clears just that bit and leaves release.
  m_buttonHandlers = removing ? (m_buttonHandlers & ~flag) : (m_buttonHandlers | flag);
}

namespace {

// Stands for "no previous record", so that the first record compares as a new position.
constexpr float kNoPosition = -100000000.0f;
// Stored advances are in twentieths of the unit used for record positions: 240 moves the pen by
// 12.
constexpr float kAdvanceScale = 0.05f;

// The glyph shapes of the font that entry `index` of `character`'s movie names; null when it
// names no font.
const Ptr32<VyxCharacter>* FontGlyphs(const VyxCharacter* character, int32_t index, uint32_t* count) {
  const auto* font = VyxCharacterAs<VyxFontRecord>(VyxOwnerCharacter(character, index), kVyxCharFont);
  if (!font) return nullptr;
  const auto* glyphs = VyxRecordAt<Ptr32<VyxCharacter>>(font->glyphs.get(), font->glyphCount);
  // The count is written only along with a non-null result, so the caller has to start it at 0.
  if (glyphs) *count = font->glyphCount;
  return glyphs;
}

// Draws a record's glyphs from the pen advance `advance` (only measures when `draw` is false) and
// returns the advance after them.
float DrawTextRecord(VyxRenderingContext* context, const VyxCharacter* character, const VyxTextRecord& record,
                     float advance, VyxMaskRenderOperation operation, bool draw) {
  uint32_t fontGlyphCount = 0;
  const Ptr32<VyxCharacter>* fontGlyphs = draw ? FontGlyphs(character, record.font, &fontGlyphCount) : nullptr;
  const int32_t count = record.glyphCount;
  // The sign is tested before the cast, since a negative count would turn into a huge size_t.
  const auto* glyphs = count > 0 ? VyxRecordAt<VyxGlyphEntry>(record.glyphs.get(), size_t(count)) : nullptr;
  if (!glyphs) return advance;
  const float height = record.height;
  for (int32_t i = 0; i < count; ++i) {
    const int index = glyphs[i].index;
    // The height scales the glyph only; the advance is added to x as it is. A record at x 100 with
    // the pen at 12 puts its glyph at 112.
    const VyxMatrix glyphMatrix{height, 0, 0, height, record.x + advance, record.y};
    // A font that is missing or a glyph past its glyphs draws nothing.
    if (fontGlyphs && index >= 0 && uint32_t(index) < fontGlyphCount) {
      if (const VyxCharacter* shape = fontGlyphs[index].get()) shape->render(context, operation, &glyphMatrix);
    }
    // The pen moves on even when nothing was drawn, which keeps later glyphs in place. Advances of
    // 240 and 200 leave it at 12 + 10 = 22.
    advance += float(glyphs[i].advance) * kAdvanceScale;
  }
  return advance;
}

void DrawStaticText(VyxRenderingContext* context, const VyxCharacter* character, VyxMaskRenderOperation operation) {
  const auto* text = VyxCharacterAs<VyxStaticTextRecord>(character, kVyxCharStaticText);
  // Leaving on a failed push also skips the pop at the end, so the matrix stack stays balanced.
  if (!text || !context->pushVertexMatrix()) return;
  const VyxMatrix textMatrix = text->matrix.get();
  context->appendVertexMatrix(&textMatrix);
  const uint32_t count = text->recordCount;
  const auto* records = VyxRecordAt<VyxTextRecord>(text->records.get(), count);
  float previousX = kNoPosition, previousY = kNoPosition, advance = 0;
  for (uint32_t r = 0; records && r < count; ++r) {
    const VyxTextRecord& record = records[r];
    // Records that repeat the previous position continue its line, for instance after a change of
    // font or colour. If the first at (10, 30) ends with the pen at 22, a second at (10, 30)
    // starts at x 32, while one at (10, 50) starts again at x 10.
    if (float(record.x) != previousX || float(record.y) != previousY) advance = 0;
    previousX = record.x;
    previousY = record.y;
    // When the colour push fails the record is still measured, so a following record at the same
    // position starts where it should.
    const bool draw = context->pushColourTransform();
    if (draw) {
      const VyxCXForm cxform = record.cxform.get();
      context->appendColourTransform(&cxform);
    }
    advance = DrawTextRecord(context, character, record, advance, operation, draw);
    if (draw) context->popColourTransform();
  }
  context->popVertexMatrix();
}

// Blends by drawing both end shapes, start first and end over it, with opposite weights: a ratio
// of 0.25 gives the start 0.75 and the end 0.25. No outline in between is computed.
void DrawMorph(VyxRenderingContext* context, const VyxCharacter* character, float ratio,
               VyxMaskRenderOperation operation) {
  const auto* morph = VyxCharacterAs<VyxMorphRecord>(character, kVyxCharMorph);
  if (!morph || !context->pushColourTransform()) return;
  VyxCXForm& current = context->CurrentColourTransform();
  const struct {
    const VyxCharacter* shape;
    float alpha;
  } parts[] = {{morph->start.get(), 1 - ratio}, {morph->end.get(), ratio}};
  for (const auto& part : parts) {
    current.multiply[0] = part.alpha;
    // The weight is written straight into the current transform, replacing its value, so the game
    // has to be told by hand before each shape is drawn.
    if (gVyxFuncs.SetColourTransform) gVyxFuncs.SetColourTransform(&current);
    if (part.shape) part.shape->render(context, operation, nullptr);
  }
  context->popColourTransform();
}

}  // namespace

// An empty holder or an unlisted type draws nothing. The holder's type alone decides the casts
// below.
void VyxDrawInstance(VyxRenderingContext* context, VyxCIH* holder, VyxMaskRenderOperation operation) {
  VyxCharacterInst* instance = holder->getInstance();
  if (!instance) return;
  switch (holder->getVtblIndex()) {
    case kVyxTypeCIHShape:
      if (instance->getCharacter()) instance->getCharacter()->render(context, operation, nullptr);
      break;
    case kVyxTypeCIHSprite:
    case kVyxTypeCIHMovie:
    case kVyxTypeCIHButton:
      holder->getDisplayList()->render(context, operation);
      break;
    case kVyxTypeCIHTextField: {
      void* string = static_cast<VyxCharacterTextInst*>(instance)->DrawableString();
      if (string && gVyxFuncs.drawString) gVyxFuncs.drawString(string, operation);
      break;
    }
    case kVyxTypeCIHStaticText:
      DrawStaticText(context, instance->getCharacter(), operation);
      break;
    case kVyxTypeCIHMorph:
      DrawMorph(context, instance->getCharacter(), static_cast<VyxCharacterMorphInst*>(instance)->m_ratio, operation);
      break;
    default:
      break;
  }
}

// The rectangle is left as given for an empty holder, a morph or an unlisted type, so the caller
// must set it up beforehand.
void VyxInstanceBounds(VyxRenderingContext* context, VyxCIH* holder, VyxRect* rect) {
  VyxCharacterInst* instance = holder->getInstance();
  if (!instance) return;
  switch (holder->getVtblIndex()) {
    case kVyxTypeCIHSprite:
    case kVyxTypeCIHMovie:
    case kVyxTypeCIHButton:
      holder->getDisplayList()->_getBoundingRect(context, rect);
      break;
    case kVyxTypeCIHTextField:
      // A text field is measured by the instance's own rectangle, not by its character record.
      context->expandBoundingRect(rect, &static_cast<VyxCharacterTextInst*>(instance)->m_rect);
      break;
    case kVyxTypeCIHShape:
    case kVyxTypeCIHStaticText:
      if (instance->getCharacter()) instance->getCharacter()->_getBoundingRect(context, rect, nullptr);
      break;
    default:
      break;
  }
}
