// The pcode of geometry primitives and the render path every material shares. A pcode is a byte
// program the model exporter writes per primitive: which fields go into the frame's volatile
// buffer, which scratch blocks to reserve there, the primitive's display list, its variation
// and its switches. ProcessPCode runs it at the start of each render-function call and works
// out, against the last primitive drawn, whether the material or computation block changed.
//
// A pcode carries no length: CheckPCode checks one against the bytes that hold it and against
// its render method and material once, where the primitive is loaded; ProcessPCode still
// refuses any field, entry, block or switch its material lacks, so a pcode that ends inside its
// bytes never makes it read or write outside the primitive, its fields and the statics.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfxlib/rendermethod.h"
#include "platform/gx/gx.h"

namespace QelGL {
class GeoPrimState;
}

namespace QelGLInternal {

enum PCodeOp : uint8_t {
  kPCodeEnd = 0,
  kPCodeNop = 1,
  kPCodeVariation = 2,       // field u8, step s32
  kPCodeUpload = 3,          // {field u8, element size u8} until field 0xFF, two-byte end
  kPCodeEnableBlock = 4,     // block u8
  kPCodeConstantBlocks = 5,  // {count u16, element size u8} until count 0, three-byte end
  kPCodeVariableBlocks = 6,  // {field u8, element size u8} until field 0xFF, two-byte end
  kPCodeDisplayList = 7,     // address u32, size u32
  kPCodeSwitch = 8,          // switch u8
  kPCodeFirstInvalid = 9,
};

// Length of the fixed-length opcodes 0 to 9; 0 where the length varies.
extern const uint8_t pcodestride[10];

inline constexpr int kNumBlocks = 8;
inline constexpr int kNumSwitches = 24;
// One opcode may need this much of the volatile buffer before it waits and starts over.
inline constexpr uint32_t kVolatileReserve = 20480;
inline constexpr uint32_t kVolatileAlignment = 32;

// Counts the rewinds of the volatile buffer: a material's copies made before the last rewind are
// overwritten, whichever material rewound.
extern uint32_t gVolatileRewinds;
// Called at every rewind; every material copies its uploads again.
inline void ForgetVolatileCopies() { ++gVolatileRewinds; }

// Variation of the model being drawn; opcode 2 moves a field by a step times it.
extern int32_t CurrentVariation;

// One render-function call's view of its primitive, filled by ProcessPCode. The render function
// fills the material's part (identifier to block arrays) first.
struct PCodeData {
  QelGL::GeoPrim::Field* mFields;
  const uint8_t* mFirstVariationOp;  // null: no variation to undo
  const void* mIdentifier;
  int32_t mComputationIndex;
  uint8_t** mVolatileData;
  const void** mLastVolatileSource;
  uint32_t* mLastSourceRewind;  // gVolatileRewinds when mLastVolatileSource was last valid
  uint32_t mNumVolatiles;
  uint8_t** mConstantBlocks;
  uint8_t** mVariableBlocks;
  const uint8_t* mDefaultPCode;
  uint32_t mNumConstantBlocks;  // sizes of the two block arrays
  uint32_t mNumVariableBlocks;
  uint32_t mNumFields;         // of the primitive's render method
  const int32_t* mFieldSizes;  // bytes of one element of each field; null: the method has no table
  uint32_t mDisplayList;
  uint32_t mDisplayListSize;
  uint32_t mBlockEnable[kNumBlocks];
  uint32_t mSwitch[kNumSwitches];
  bool mStateChanged;
  bool mNewMaterial;
  bool mUnchanged;  // nothing needs sending: the display list may be called as it is
  bool mUsesDefaultPCode;
};

// What a material last sent, kept between its calls.
struct StaticData {
  uint32_t mIndicesPerVertex;
  QelGL::GeoPrimState* mState;
  uint32_t mVertexMask;
  uint32_t mLastSwitch[kNumSwitches];
  bool mDescriptorSet;
  bool mVertexColour;
};

// The statics a material keeps beside its render method, one set per material type `Material`
// (which declares `static const uint8_t gDefaultPCode[]`).
template <class Material, uint32_t kVolatiles, uint32_t kConstantBlocks, uint32_t kVariableBlocks>
struct MaterialStatics {
  static constexpr uint32_t gNumVolatiles = kVolatiles;
  static inline uint32_t gIdentifier;  // only its address counts
  static inline uint8_t* gVolatileData[kVolatiles ? kVolatiles : 1];
  static inline const void* gLastVolatileSource[kVolatiles ? kVolatiles : 1];
  static inline uint32_t gLastSourceRewind;
  static inline uint8_t* gNoUploadsConstantSize[kConstantBlocks ? kConstantBlocks : 1];
  static inline uint8_t* gNoUploadsVariableSize[kVariableBlocks ? kVariableBlocks : 1];
  static inline StaticData gStaticData;

  // Step 1 of every render function.
  static void Fill(PCodeData& data) {
    data.mIdentifier = &gIdentifier;
    data.mVolatileData = gVolatileData;
    data.mLastVolatileSource = gLastVolatileSource;
    data.mLastSourceRewind = &gLastSourceRewind;
    data.mNumVolatiles = gNumVolatiles;
    data.mConstantBlocks = gNoUploadsConstantSize;
    data.mNumConstantBlocks = kConstantBlocks;
    data.mVariableBlocks = gNoUploadsVariableSize;
    data.mNumVariableBlocks = kVariableBlocks;
    data.mDefaultPCode = Material::gDefaultPCode;
  }
};

// Runs the primitive's pcode (or the material's default) and fills the rest of `data`.
// `computationField` is the index of the field holding the computation index, -1 when none.
void ProcessPCode(PCodeData& data, QelGL::GeoPrim* prim, int computationField);

// Moves the fields back that the run of opcode 2 at `mFirstVariationOp` moved; a variation
// after another opcode stays.
void UndoVariation(const PCodeData& data);

// What a pcode may name: the primitive's fields and the material's arrays.
struct PCodeLimits {
  uint32_t numFields;
  uint32_t numVolatiles;
  uint32_t numConstantBlocks;
  uint32_t numVariableBlocks;
  // Bytes of one element of each field: an upload's element size may not exceed its field's,
  // and a variable-size block's field must hold its 8-byte record. Null: sizes go unchecked.
  const int32_t* fieldSizes;
  // Asked about each display list the pcode names (address and size as stored); false refuses
  // the pcode. Null: display lists go unchecked.
  bool (*displayListFits)(uint32_t address, uint32_t size, const void* context) = nullptr;
  const void* context = nullptr;
};
// Limits that only check that the program ends inside its bytes.
inline constexpr PCodeLimits kAnyPCode = {256, 65, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr};

// True when the pcode ends with opcode 0 inside its `size` bytes, every operand lies inside
// them, and every field, entry, block and switch is within the limits; false with a debug print
// naming the first fault. Opcodes from 9 are refused.
bool CheckPCode(const uint8_t* pcode, size_t size, const PCodeLimits& limits);

// The switch that makes the attribute's indices 8-bit; -1 for attributes without one.
int IndexSizeSwitch(GXAttr attribute);

}  // namespace QelGLInternal
