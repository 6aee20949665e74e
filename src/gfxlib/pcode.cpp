/*
 * Runs the small byte program attached to a primitive before it is drawn, and checks such programs
 * in advance. ProcessPCode resets the material's per-draw record, runs the program through
 * Interpreter and works out what changed since the previous primitive; UndoVariation later takes
 * back the pointer shifts the program made. Upload and block instructions take space from one
 * shared volatile buffer, which starts over when full, so remembered copies are tied to
 * gVolatileRewinds. CheckPCode walks the same encoding with bounds, and its rules must stay in
 * step with the interpreter's.
 */
#include "gfxlib/pcode.h"

#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/services.h"

namespace QelGLInternal {

// Instruction lengths by opcode, counting the opcode byte itself. The entries for opcodes 3, 5 and
// 6 are 0 because those instructions carry lists, whose length is found by walking to the end
// mark.
const uint8_t pcodestride[10] = {1, 1, 6, 0, 2, 0, 0, 9, 2, 0};
// Multiplies the step of each variation instruction. It must hold the same value in UndoVariation
// as it did in ProcessPCode, or the subtraction will not cancel the addition.
int32_t CurrentVariation = 0;
// A material's remembered sources count only while its own stored value equals this one; see
// ForgetStaleCopies.
uint32_t gVolatileRewinds = 0;

namespace {

using QelGL::GCBuffer;
using QelGL::GeoPrim;
using QelGL::RenderContextExtension;

// Because this value ends a list, field 255 can never be named in one.
constexpr uint8_t kFieldListEnd = 0xFF;
// Caps an upload list even when the material has more slots. Interpreter and CheckPCode both apply
// it, so they accept the same lists.
constexpr uint32_t kMaxUploadEntries = 65;
// A variable-size block's field holds a record whose second word is the element count.
constexpr uint32_t kVariableBlockRecordBytes = 8;

// Bytes of one element of field `f`; unlimited without a size table.
uint32_t FieldSize(const int32_t* sizes, uint32_t f) {
  // The largest value lets any one-byte element size through, while a negative table entry counts
  // as 0 bytes, which only an element size of 0 fits.
  if (!sizes) return 0xFFFFFFFFu;
  return sizes[f] < 0 ? 0 : uint32_t(sizes[f]);
}

// An upload copies `elementSize` bytes per element and a variable-size block reads its field's
// 8-byte record: both stay inside the field only when its elements are that large.
bool FitsField(uint8_t op, uint32_t elementSize, uint32_t fieldSize) {
  return op == kPCodeUpload ? elementSize <= fieldSize : fieldSize >= kVariableBlockRecordBytes;
}

// The mask works only for a power-of-two alignment. With 32, a size of 33 becomes 64 and 32 stays
// 32. The sum is 64-bit so that a huge element count cannot wrap to a small size.
uint64_t RoundUp32(uint64_t bytes) { return (bytes + kVolatileAlignment - 1) & ~uint64_t(kVolatileAlignment - 1); }

uint8_t* AlignUp(uint8_t* p) {
  // Only the distance to the next boundary is added, so the result is still derived from p; an
  // aligned pointer moves by 0.
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return p + (((a + kVolatileAlignment - 1) & ~uintptr_t(kVolatileAlignment - 1)) - a);
}

// Bytes from the buffer's current pointer to its end; 0 when alignment took it past the end.
uint64_t SpaceLeft(const GCBuffer& b) {
  const uint8_t* end = b.mbegin + b.msize;
  return b.mcurrent < end ? uint64_t(end - b.mcurrent) : 0;
}

// A pair list of opcode 3 or 6, read in place: {field, element size} until field 0xFF.
struct FieldList {
  const uint8_t* entries;
  uint32_t count;
  const uint8_t* next;  // the instruction after the list's end mark

  // The end mark fills a whole pair, hence the final step of 2. For the bytes 3, 2, 12, 5, 8,
  // 0xFF, 0 the count is 2 and `next` is op + 7.
  static FieldList At(const uint8_t* op) {
    FieldList list{op + 1, 0, nullptr};
    const uint8_t* q = list.entries;
    while (q[0] != kFieldListEnd) q += 2, ++list.count;
    list.next = q + 2;
    return list;
  }
  uint8_t Field(uint32_t i) const { return entries[2 * i]; }
  uint8_t ElementSize(uint32_t i) const { return entries[2 * i + 1]; }
};

// Triples of opcode 5: {count u16, element size u8} until count 0.
struct BlockList {
  const uint8_t* entries;
  uint32_t count;
  const uint8_t* next;

  // The end mark is a full triple whose third byte is ignored. For the bytes 5, 0, 10, 12, 0, 0, 0
  // the count is 1 and `next` is op + 7.
  static BlockList At(const uint8_t* op) {
    BlockList list{op + 1, 0, nullptr};
    const uint8_t* q = list.entries;
    while (corelib::LoadBE<uint16_t>(q) != 0) q += 3, ++list.count;
    list.next = q + 3;
    return list;
  }
  // The block's size rounded up, so that blocks laid end to end from an aligned start all stay
  // aligned. A count of 10 with element size 12 gives 120, which a 32-byte alignment makes 128.
  uint64_t Bytes(uint32_t i) const {
    const uint8_t* e = entries + 3 * i;
    return RoundUp32(uint64_t(corelib::LoadBE<uint16_t>(e)) * e[2]);
  }
};

// Forgets the material's copies when the buffer was rewound since it made them.
void ForgetStaleCopies(PCodeData& data) {
  // A material without a stored rewind value does not take part. Nulling a source makes the next
  // upload see a different pointer and copy the field again.
  if (!data.mLastSourceRewind || *data.mLastSourceRewind == gVolatileRewinds) return;
  for (uint32_t i = 0; i < data.mNumVolatiles; ++i) data.mLastVolatileSource[i] = nullptr;
  *data.mLastSourceRewind = gVolatileRewinds;
}

// One run over one program. The buffer is looked up once, at construction. A handler that refuses
// its instruction still lets the program go on with the next one.
class Interpreter {
 public:
  explicit Interpreter(PCodeData& data) : m_data(data), m_buffer(RenderContextExtension::GetCurrentVolatileBuffer()) {}

  // There is no size to stop at: the program must reach an end opcode or an unknown one.
  // CheckPCode, which is given the size, tests for the end opcode.
  void Run(const uint8_t* p) {
    for (;;) {
      const uint8_t op = *p;
      switch (op) {
        case kPCodeEnd:
          return;
        case kPCodeVariation:
          Variation(p);
          p += pcodestride[op];
          break;
        case kPCodeUpload:
          p = Upload(p);
          break;
        case kPCodeEnableBlock:
          EnableBlock(p[1]);
          p += pcodestride[op];
          break;
        case kPCodeConstantBlocks:
          p = ConstantBlocks(p);
          break;
        case kPCodeVariableBlocks:
          p = VariableBlocks(p);
          break;
        case kPCodeDisplayList:
          // Only recorded here, for whoever draws the primitive after ProcessPCode returns.
          m_data.mDisplayList = corelib::LoadBE<uint32_t>(p + 1);
          m_data.mDisplayListSize = corelib::LoadBE<uint32_t>(p + 5);
          p += pcodestride[op];
          break;
        case kPCodeSwitch:
          RaiseSwitch(p[1]);
          p += pcodestride[op];
          break;
        case kPCodeNop:
          p += pcodestride[op];
          break;
        default:
          // Opcode 9's length of 0 would loop for ever; the rest are no pcode at all.
          QelGL::PrintMessage(0, "ProcessPCode: opcode %u is not pcode; the program ends here\n", unsigned(op));
          return;
      }
    }
  }

 private:
  bool ValidField(uint32_t f) const { return f < m_data.mNumFields; }
  GeoPrim::Field& FieldAt(uint32_t f) const { return m_data.mFields[f]; }

  // Shifts the field's pointer inside the primitive itself, so later instructions read the shifted
  // data and the change lasts until UndoVariation. With a step of 96, variation 2 adds 192;
  // variation -1 adds 0xFFFFFFA0, which wraps to a subtraction of 96.
  void Variation(const uint8_t* op) {
    // The run to undo starts at the first opcode 2, refused or not; the undo skips the refused.
    if (!m_data.mFirstVariationOp) m_data.mFirstVariationOp = op;
    const uint8_t f = op[1];
    if (!ValidField(f)) {
      QelGL::PrintMessage(0, "ProcessPCode: variation of field %u, which the primitive lacks\n", unsigned(f));
      return;
    }
    // A 32-bit product and sum, as the addresses are.
    const uint32_t step = corelib::LoadBE<uint32_t>(op + 2) * uint32_t(CurrentVariation);
    FieldAt(f).data.setRaw(FieldAt(f).data.raw() + step);
  }

  void EnableBlock(uint8_t n) {
    if (n >= kNumBlocks) {
      QelGL::PrintMessage(0, "ProcessPCode: there is no computation block %u\n", unsigned(n));
      return;
    }
    // Matters when the material is the same as last time: its blocks then start disabled, and
    // enabling one means the draw differs even if the computation index does not.
    m_data.mBlockEnable[n] = 1;
    m_data.mUnchanged = false;
  }

  void RaiseSwitch(uint8_t n) {
    if (n >= kNumSwitches) {
      QelGL::PrintMessage(0, "ProcessPCode: there is no switch %u\n", unsigned(n));
      return;
    }
    m_data.mSwitch[n] = 1;
  }

  // The fields of a list exist, have data where they have bytes, are large enough for what `op`
  // reads of them, and fit `entries` slots.
  bool ValidFieldList(uint8_t op, const FieldList& list, uint32_t slots, const char* what) const {
    // The handlers use the entry number as an index into the material's arrays, so a longer list
    // would write past them.
    if (list.count > slots) {
      QelGL::PrintMessage(0, "ProcessPCode: %u %s entries, the material has %u\n", list.count, what, slots);
      return false;
    }
    for (uint32_t i = 0; i < list.count; ++i) {
      if (!ValidField(list.Field(i))) {
        QelGL::PrintMessage(0, "ProcessPCode: %s entry names field %u, which the primitive lacks\n", what,
                            unsigned(list.Field(i)));
        return false;
      }
      const GeoPrim::Field& field = FieldAt(list.Field(i));
      // A field with no data and a count of 0 passes, since an upload of it copies nothing.
      if (!field.data && field.count != 0u) {
        QelGL::PrintMessage(0, "ProcessPCode: %s entry names field %u, which has no data\n", what,
                            unsigned(list.Field(i)));
        return false;
      }
      const uint32_t fieldSize = FieldSize(m_data.mFieldSizes, list.Field(i));
      if (!FitsField(op, list.ElementSize(i), fieldSize)) {
        QelGL::PrintMessage(0, "ProcessPCode: %s entry of element size %u names field %u of %u bytes\n", what,
                            unsigned(list.ElementSize(i)), unsigned(list.Field(i)), fieldSize);
        return false;
      }
    }
    return true;
  }

  // Waits for the processor and starts the buffer over. Copies made before, by any material, are
  // forgotten: the data there will be overwritten.
  void Rewind() {
    // The wait comes first because pending draws may still read the bytes about to be reused. This
    // material's own records are refreshed last, so that a recount right after sees them as
    // forgotten.
    RenderContextExtension::WaitForDrawsToComplete();
    m_buffer->mcurrent = AlignUp(m_buffer->mbegin);
    ForgetVolatileCopies();
    ForgetStaleCopies(m_data);
  }

  // The check every opcode 3, 5 and 6 starts with; false without a buffer.
  bool PrepareSpace() {
    if (!m_buffer || !m_buffer->mbegin) {
      QelGL::PrintMessage(0, "ProcessPCode: no volatile buffer\n");
      return false;
    }
    // Uploads leave the pointer wherever their data ended, so it is aligned again here.
    m_buffer->mcurrent = AlignUp(m_buffer->mcurrent);
    const uint64_t used = uint64_t(m_buffer->mcurrent - m_buffer->mbegin);
    // Starts over as soon as the used part reaches into the reserve at the end, even if the coming
    // instruction would still fit. Callers must size their data after this, since a rewind changes
    // what an upload has to copy.
    if (used > uint32_t(m_buffer->msize - kVolatileReserve)) Rewind();
    return true;
  }

  // When `bytes` do not fit, rewinds once more (unless at the start already); false when they
  // do not fit the whole buffer.
  template <class Recount>
  bool MakeRoom(uint64_t& bytes, Recount recount) {
    // `bytes` is updated for the caller because a rewind can raise it. If fields of 100 and 200
    // bytes are listed and the first was already copied, 200 are asked for; after the rewind both
    // must be copied, so the recount gives 300.
    if (bytes <= SpaceLeft(*m_buffer)) return true;
    if (m_buffer->mcurrent != AlignUp(m_buffer->mbegin)) {
      Rewind();
      bytes = recount();
      if (bytes <= SpaceLeft(*m_buffer)) return true;
    }
    QelGL::PrintMessage(0, "ProcessPCode: %llu bytes do not fit the volatile buffer; skipped\n",
                        static_cast<unsigned long long>(bytes));
    return false;
  }

  // Counts only fields whose pointer differs from the slot's last source. Contents are not
  // compared: data rewritten in place at the same address still counts as copied until the record
  // is forgotten.
  uint64_t UploadBytes(const FieldList& list) const {
    uint64_t sum = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
      const GeoPrim::Field& field = FieldAt(list.Field(i));
      if (m_data.mLastVolatileSource[i] != field.data.get()) sum += uint64_t(field.count) * list.ElementSize(i);
    }
    return sum;
  }

  const uint8_t* Upload(const uint8_t* op) {
    const FieldList list = FieldList::At(op);
    const uint32_t slots = m_data.mNumVolatiles < kMaxUploadEntries ? m_data.mNumVolatiles : kMaxUploadEntries;
    if (!ValidFieldList(kPCodeUpload, list, slots, "upload") || !PrepareSpace()) return list.next;
    // After a change of material each slot's record is dropped, so each listed field that has data
    // is copied again.
    if (m_data.mNewMaterial)
      for (uint32_t i = 0; i < m_data.mNumVolatiles; ++i) m_data.mLastVolatileSource[i] = nullptr;
    uint64_t sum = UploadBytes(list);
    if (!MakeRoom(sum, [&] { return UploadBytes(list); })) return list.next;
    // Nothing to copy: the slots keep the addresses of their earlier copies.
    if (sum == 0) return list.next;

    uint8_t* const start = m_buffer->mcurrent;
    uint32_t at = 0;
    // Addresses are assigned in a first pass and sources recorded in the second. Both passes must
    // skip the same entries, so recording a source here would make the copy loop pass over it.
    // Fields are packed without gaps: 10 elements of 12 bytes and 4 of 8 land at offsets 0 and
    // 120, with a sum of 152.
    for (uint32_t i = 0; i < list.count; ++i) {
      const GeoPrim::Field& field = FieldAt(list.Field(i));
      if (m_data.mLastVolatileSource[i] == field.data.get()) continue;
      m_data.mVolatileData[i] = start + at;
      at += field.count * list.ElementSize(i);
    }
    RenderContextExtension::StartDataStuffing(start, uint32_t(sum));
    for (uint32_t i = 0; i < list.count; ++i) {
      const GeoPrim::Field& field = FieldAt(list.Field(i));
      if (m_data.mLastVolatileSource[i] == field.data.get()) continue;
      RenderContextExtension::StuffData(field.data.get(), field.count * list.ElementSize(i));
      m_data.mLastVolatileSource[i] = field.data.get();
    }
    RenderContextExtension::StopDataStuffing();
    m_buffer->mcurrent = start + sum;
    return list.next;
  }

  // Gives each block its start and moves the current pointer past all of them.
  template <class BlockBytes>
  void Reserve(uint8_t** starts, uint32_t count, BlockBytes blockBytes, uint64_t total) {
    // Only hands out addresses; the blocks' contents are not written here. `total` must equal the
    // sum of blockBytes over the same list.
    uint64_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
      starts[i] = m_buffer->mcurrent + at;
      at += blockBytes(i);
    }
    m_buffer->mcurrent += total;
  }

  const uint8_t* ConstantBlocks(const uint8_t* op) {
    const BlockList list = BlockList::At(op);
    // Tested before PrepareSpace, so a refused list never causes a rewind.
    if (list.count > m_data.mNumConstantBlocks) {
      QelGL::PrintMessage(0, "ProcessPCode: %u constant-size blocks, the material has %u\n", list.count,
                          m_data.mNumConstantBlocks);
      return list.next;
    }
    if (!PrepareSpace()) return list.next;
    auto total = [&] {
      uint64_t sum = 0;
      for (uint32_t i = 0; i < list.count; ++i) sum += list.Bytes(i);
      return sum;
    };
    uint64_t bytes = total();
    if (!MakeRoom(bytes, total)) return list.next;
    Reserve(
        m_data.mConstantBlocks, list.count, [&](uint32_t i) { return list.Bytes(i); }, bytes);
    return list.next;
  }

  // A variable block's size: the element size times the count in the second word of its field.
  uint64_t VariableBlockBytes(const FieldList& list, uint32_t i) const {
    // Reads the field as the variations before this instruction left it. A missing record gives an
    // empty block; a count of 5 with element size 16 gives 80 bytes, or 96 at an alignment of 32.
    const auto* record = static_cast<const uint8_t*>(FieldAt(list.Field(i)).data.get());
    const uint32_t count = record ? corelib::LoadBE<uint32_t>(record + 4) : 0;
    return RoundUp32(uint64_t(count) * list.ElementSize(i));
  }

  const uint8_t* VariableBlocks(const uint8_t* op) {
    const FieldList list = FieldList::At(op);
    // The list is validated first because sizing a block reads 8 bytes through the field's
    // pointer.
    if (!ValidFieldList(kPCodeVariableBlocks, list, m_data.mNumVariableBlocks, "variable-size block") ||
        !PrepareSpace())
      return list.next;
    auto total = [&] {
      uint64_t sum = 0;
      for (uint32_t i = 0; i < list.count; ++i) sum += VariableBlockBytes(list, i);
      return sum;
    };
    uint64_t bytes = total();
    if (!MakeRoom(bytes, total)) return list.next;
    Reserve(
        m_data.mVariableBlocks, list.count, [&](uint32_t i) { return VariableBlockBytes(list, i); }, bytes);
    return list.next;
  }

  PCodeData& m_data;
  GCBuffer* m_buffer;
};

// The field's first two bytes as a signed number, so 0xFFFF gives -1. A field number of -1 means
// the primitive has none and yields 0, as do an invalid field and one without data.
int32_t ComputationIndex(const PCodeData& data, int computationField) {
  if (computationField == -1) return 0;
  if (computationField < 0 || uint32_t(computationField) >= data.mNumFields) {
    QelGL::PrintMessage(0, "ProcessPCode: there is no computation field %d\n", computationField);
    return 0;
  }
  const auto* value = static_cast<const uint8_t*>(data.mFields[computationField].data.get());
  return value ? int16_t(corelib::LoadBE<uint16_t>(value)) : 0;
}

}  // namespace

// Fills `data` for the draw of `prim`, which must not be null. Variations stay applied on return:
// call UndoVariation with the same `data` before processing the primitive again, or the shifts add
// up.
void ProcessPCode(PCodeData& data, GeoPrim* prim, int computationField) {
  data.mFields = prim->GetFields();
  // Without a render method there are no fields, so any instruction naming one is refused.
  data.mNumFields = prim->m_renderMethod ? prim->m_renderMethod->GetNumFields() : 0;
  data.mFieldSizes = prim->m_renderMethod ? prim->m_renderMethod->GetFieldSizes() : nullptr;
  data.mUsesDefaultPCode = false;
  // Compared with the material processed just before, then stored at once for the next call.
  data.mNewMaterial = data.mIdentifier != GeoPrim::gLastIdentifier;
  GeoPrim::gLastIdentifier = data.mIdentifier;
  data.mUnchanged = true;
  std::memset(data.mSwitch, 0, sizeof data.mSwitch);
  // A new material starts with its blocks all enabled; a repeated one starts with none, and the
  // program enables those it needs.
  for (uint32_t& enable : data.mBlockEnable) enable = data.mNewMaterial ? 1 : 0;
  // The function left behind by an earlier material runs once at the change and is then dropped.
  if (data.mNewMaterial && QelGL::RenderMethod::gCleanUpFunction) {
    QelGL::RenderMethod::gCleanUpFunction();
    QelGL::RenderMethod::gCleanUpFunction = nullptr;
  }

  // The primitive's own program takes precedence over the material's default. With neither,
  // nothing runs, yet the flags below are still worked out.
  const uint8_t* program = prim->m_pcode.get();
  if (!program) {
    program = data.mDefaultPCode;
    data.mUsesDefaultPCode = true;
  }
  data.mFirstVariationOp = nullptr;
  // Another material may have rewound the buffer since this one last ran, so its records are
  // checked before any upload relies on them.
  ForgetStaleCopies(data);
  if (program) Interpreter(data).Run(program);

  // Read after the program has run, so a variation of the computation field affects the index.
  data.mComputationIndex = ComputationIndex(data, computationField);
  data.mStateChanged = data.mNewMaterial || data.mComputationIndex != GeoPrim::gLastCompBlockIdx;
  // Stays true only if the program enabled no block and both the material and the computation
  // index match the previous primitive's.
  if (data.mUnchanged) data.mUnchanged = !data.mStateChanged;
  GeoPrim::gLastCompBlockIdx = data.mComputationIndex;
}

// Walks the unbroken run of variation instructions from the first one and subtracts what each
// added. The first other opcode ends the walk, so a program must keep its variations together.
// Without any variation the start is null and nothing happens.
void UndoVariation(const PCodeData& data) {
  for (const uint8_t* op = data.mFirstVariationOp; op && *op == kPCodeVariation; op += pcodestride[kPCodeVariation]) {
    const uint8_t f = op[1];
    if (f >= data.mNumFields) continue;  // refused when it ran
    const uint32_t step = corelib::LoadBE<uint32_t>(op + 2) * uint32_t(CurrentVariation);
    data.mFields[f].data.setRaw(data.mFields[f].data.raw() - step);
  }
}

namespace {

// Returns false so that a check can report and fail in one statement.
bool Refuse(const char* why, unsigned value, size_t at) {
  QelGL::PrintMessage(0, "CheckPCode: %s %u at byte %zu\n", why, value, at);
  return false;
}

}  // namespace

// Applies the interpreter's limits without running anything, and succeeds only on reaching an end
// opcode within `size`. Conditions that depend on the moment of drawing, such as a field having
// data or the buffer having room, are left to the interpreter.
bool CheckPCode(const uint8_t* pcode, size_t size, const PCodeLimits& limits) {
  corelib::ByteReader r(pcode, size);
  for (;;) {
    const size_t at = r.Offset();
    uint8_t op = 0;
    if (!r.ReadBE(op)) return Refuse("no end before byte", unsigned(size), at);
    switch (op) {
      case kPCodeEnd:
        return true;
      case kPCodeNop:
        break;
      case kPCodeVariation: {
        const uint8_t f = r.U8();
        r.U32BE();
        // Operands are read first and tested once together; their values are used only after this
        // passes.
        if (!r.Ok()) return Refuse("a cut variation, opcode", op, at);
        if (f >= limits.numFields) return Refuse("a variation of a field the primitive lacks:", f, at);
        break;
      }
      case kPCodeUpload:
      case kPCodeVariableBlocks: {
        const uint32_t slots = op == kPCodeUpload
                                   ? (limits.numVolatiles < kMaxUploadEntries ? limits.numVolatiles : kMaxUploadEntries)
                                   : limits.numVariableBlocks;
        uint32_t entries = 0;
        for (;;) {
          const uint8_t f = r.U8();
          const uint8_t elementSize = r.U8();
          if (!r.Ok()) return Refuse("a cut field list of opcode", op, at);
          // Tested after both bytes of the pair are read, because the interpreter steps over a
          // two-byte end mark. A program cut right after 0xFF is therefore refused.
          if (f == kFieldListEnd) break;
          if (f >= limits.numFields) return Refuse("a field list naming a field the primitive lacks:", f, at);
          if (!FitsField(op, elementSize, FieldSize(limits.fieldSizes, f)))
            return Refuse("a field list naming a field too small for its element size, field", f, at);
          // With 2 slots, two entries pass and the third is refused.
          if (++entries > slots) return Refuse("more entries than the material has, opcode", op, at);
        }
        break;
      }
      case kPCodeEnableBlock:
      case kPCodeSwitch: {
        const uint8_t n = r.U8();
        if (!r.Ok()) return Refuse("a cut opcode", op, at);
        if (n >= (op == kPCodeSwitch ? kNumSwitches : kNumBlocks))
          return Refuse("a block or switch out of range:", n, at);
        break;
      }
      case kPCodeConstantBlocks: {
        uint32_t entries = 0;
        for (;;) {
          // The end mark is a whole triple here too, so its third byte must exist even when the
          // count is 0.
          const uint16_t count = r.U16BE();
          r.U8();
          if (!r.Ok()) return Refuse("a cut block list of opcode", op, at);
          if (count == 0) break;
          if (++entries > limits.numConstantBlocks) return Refuse("more blocks than the material has, opcode", op, at);
        }
        break;
      }
      case kPCodeDisplayList: {
        const uint32_t address = r.U32BE();
        const uint32_t bytes = r.U32BE();
        if (!r.Ok()) return Refuse("a cut display list, opcode", op, at);
        // The caller decides which range is valid through its callback and context; without a
        // callback only the presence of the operands is checked.
        if (limits.displayListFits && !limits.displayListFits(address, bytes, limits.context))
          return Refuse("a display list outside its file, of bytes", bytes, at);
        break;
      }
      default:
        // Stricter than the interpreter, which ends the program at such an opcode and keeps what
        // ran before it.
        return Refuse("no pcode: opcode", op, at);
    }
  }
}

namespace {

struct IndexSwitch {
  GXAttr attribute;
  int number;
};

// The numbers jump from 11 to 14 between the normal and the first colour, so they are listed
// rather than computed from the attribute.
constexpr IndexSwitch kIndexSwitches[] = {
    {GX_VA_POS, 10},  {GX_VA_NRM, 11},  {GX_VA_CLR0, 14}, {GX_VA_CLR1, 15}, {GX_VA_TEX0, 16}, {GX_VA_TEX1, 17},
    {GX_VA_TEX2, 18}, {GX_VA_TEX3, 19}, {GX_VA_TEX4, 20}, {GX_VA_TEX5, 21}, {GX_VA_TEX6, 22}, {GX_VA_TEX7, 23},
};

}  // namespace

// GX_VA_TEX3 gives 19. An attribute outside the table gives -1, which a caller must rule out
// before using the result as a switch number.
int IndexSizeSwitch(GXAttr attribute) {
  for (const IndexSwitch& s : kIndexSwitches)
    if (s.attribute == attribute) return s.number;
  return -1;
}

}  // namespace QelGLInternal
