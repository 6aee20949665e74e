/*
 * Reads character records straight out of a resolved movie image, and draws or measures them.
 * Record views go through one range check, which asks the loader for the image that holds an
 * address and gives null unless the whole run of records lies inside it. Callers turn that null
 * into a count of 0, a null entry or nothing drawn. A matrix handed in is in force only for the
 * length of one draw or measure call.
 */
#include "uimovie/vyxcharacter_local.h"

#include <cstdint>

#include "corelib/bytereader.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxloader.h"
#include "uimovie/vyxrenderingcontext.h"

const void* VyxRecordsAt(const void* address, size_t size, size_t count) {
  if (!address || !gpLoader) return nullptr;
  const VyxFile* file = gpLoader->FileHolding(address);
  if (!file) return nullptr;
  const std::span<const uint8_t> image(file->m_image, file->m_imageSize);
  const size_t offset = size_t(static_cast<const unsigned char*>(address) - file->m_image);
  // Tests the product before it is formed: with 12-byte records, a count above SIZE_MAX / 12 would
  // wrap to a small length and could pass the range check.
  if (count != 0 && count > SIZE_MAX / size) return nullptr;
  return corelib::RangeInside(image.size(), offset, size * count) ? address : nullptr;
}

const VyxClipActionRecord* VyxClipActions(const void* set, uint32_t* count) {
  const auto* actions = VyxRecordAt<VyxEventActionSet>(set);
  // The set itself is checked first, since its count gives the length that the check of the
  // records needs.
  const auto* records = actions ? VyxRecordAt<VyxClipActionRecord>(actions->records.get(), actions->count) : nullptr;
  *count = records ? uint32_t(actions->count) : 0;
  return records;
}

VyxCXForm VyxExpandCXForm(const uint8_t* compact) {
  VyxCXForm cxform{};
  for (int i = 0; i < 4; ++i) {
    // Bytes 0-3 multiply and bytes 4-7 add: a byte of 255 gives 1.0 and one of 51 gives 0.2.
    cxform.multiply[i] = float(compact[i]) / 255.0f;
    cxform.add[i] = float(compact[4 + i]) / 255.0f;
  }
  return cxform;
}

uint32_t VyxFrameCount(const VyxCharacter* character) {
  const auto* timeline = VyxRecordAt<VyxTimelineRecord>(character);
  if (!timeline || (timeline->head.type != kVyxCharSprite && timeline->head.type != kVyxCharMovie)) return 0;
  return timeline->frameCount;
}

const VyxCharacter* VyxOwnerCharacter(const VyxCharacter* character, int32_t index) {
  const auto* main = character ? VyxCharacterAs<VyxMainRecord>(character->owner.get(), kVyxCharMovie) : nullptr;
  if (!main || index < 0 || uint32_t(index) >= main->characterCount) return nullptr;
  const auto* table = VyxRecordAt<Ptr32<VyxCharacter>>(main->characters.get(), main->characterCount);
  // An empty slot also reads as null, so the result does not tell an empty entry from an index out
  // of range.
  return table ? table[index].get() : nullptr;
}

namespace {

// Pushes and appends `matrix` for the length of a call; nothing when none is given.
class ScopedMatrix {
 public:
  ScopedMatrix(VyxRenderingContext* context, const VyxMatrix* matrix) : m_context(matrix ? context : nullptr) {
    if (!m_context) return;
    // Only a push that succeeded is popped by the destructor, which keeps the context's matrix
    // stack balanced when the push fails.
    m_pushed = m_context->pushVertexMatrix();
    if (m_pushed) m_context->appendVertexMatrix(matrix);
  }
  ~ScopedMatrix() {
    if (m_pushed) m_context->popVertexMatrix();
  }
  ScopedMatrix(const ScopedMatrix&) = delete;
  ScopedMatrix& operator=(const ScopedMatrix&) = delete;
  // False when the matrix could not be pushed: nothing is to be drawn under it.
  bool ok() const { return !m_context || m_pushed; }

 private:
  VyxRenderingContext* m_context;
  bool m_pushed = false;
};

}  // namespace

void VyxCharacter::render(VyxRenderingContext* context, VyxMaskRenderOperation operation,
                          const VyxMatrix* matrix) const {
  const ScopedMatrix scoped(context, matrix);
  if (!scoped.ok()) return;
  const auto* shape = VyxCharacterAs<VyxShapeRecord>(this, kVyxCharShape);
  if (shape && gVyxFuncs.drawRenderingUnit) gVyxFuncs.drawRenderingUnit(shape->renderingUnit.get(), operation);
}

void VyxCharacter::_getBoundingRect(VyxRenderingContext* context, VyxRect* rect, const VyxMatrix* matrix) const {
  const ScopedMatrix scoped(context, matrix);
  if (!scoped.ok()) return;
  // Shapes and static texts both keep their bounds at 0x08.
  const auto* bounded = VyxRecordAt<VyxBoundedRecord>(this);
  if (!bounded || (bounded->head.type != kVyxCharShape && bounded->head.type != kVyxCharStaticText)) return;
  const VyxRect bounds = bounded->bounds.get();
  context->expandBoundingRect(rect, &bounds);
}
